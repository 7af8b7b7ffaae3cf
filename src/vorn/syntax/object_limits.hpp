#pragma once
// The implementation limits PDF/A carries over from the format: 32-bit integers, bounded reals
// (with a minimum magnitude from PDF/A-2 on), bounded strings, names, arrays and dictionaries,
// and a bounded number of indirect objects. Values are judged where they are written: in the
// raw file as the raw scanner read them (so a value counts as written, not as the object
// reader rounded it), in objects only the reader reaches (object streams), and in content
// operands. This unit collects the findings and turns them into the limit rules.
//
// Content operands are checked here but collected by the content executor; names, tiny reals
// and literal-string lengths of content come from the executor's raw content pass. The
// hexadecimal-string flags of the same raw walk belong to the file-structure unit.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "vorn/core/bytes.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/core/limits.hpp"
#include "vorn/core/profile.hpp"
#include "vorn/model/reader.hpp"
#include "vorn/syntax/raw_scanner.hpp"

namespace vorn {

struct ContentExecutionSummary;

// File-level findings: one id per offending value, in walk order, so that an object with
// three overlong strings appears three times. Ids only, no texts: a file full of offending
// values stays small. Trailer values are entered under object 0, generation 0.
struct ObjectLimitsSummary {
    std::vector<PdfObjectId> out_of_range_integers;
    std::vector<PdfObjectId> out_of_range_reals;         // PDF/A-1 range
    std::vector<PdfObjectId> out_of_range_reals_pdfa_2;  // PDF/A-2/3 range
    std::vector<PdfObjectId> underflow_reals_pdfa_2;
    std::vector<PdfObjectId> overlong_strings;           // PDF/A-1 length
    std::vector<PdfObjectId> overlong_strings_pdfa_2;    // PDF/A-2/3 length
    std::vector<PdfObjectId> overlong_names;
    std::vector<PdfObjectId> oversized_arrays;
    std::vector<PdfObjectId> oversized_dictionaries;
    bool too_many_indirect_objects = false;
};

// One raw value and everything nested in it. A dictionary counts a key written twice once,
// with its last value, as a reader would read it.
void collect_value_findings(const RawValue& value, PdfObjectId id, ObjectLimitsSummary& summary);

// The same for an object of the reader (whose integers are 64-bit and whose reals are judged
// as 32-bit floats); a stream's dictionary is checked, its data is not. References are not
// followed: the referenced object is judged under its own id.
void collect_reader_value_findings(const PdfObject& object, PdfObjectId id,
                                   ObjectLimitsSummary& summary);

// One content operand and everything nested in it, described as "{context}/{operator}" and
// carrying the content stream's id when it is an indirect object.
void collect_content_object_limit_findings(const RawValue& operand, std::string_view context,
                                           ByteView op, std::optional<PdfObjectId> object_id,
                                           ContentExecutionSummary& content);

// The file-level walk: the objects the reader's cross-reference data places at a byte offset
// (judged in their raw form, under the entry's id), then the reader's other objects, the
// indirect-object count and every revision's trailer. `header_offset` is where "%PDF-"
// starts; the reader's offsets count from there.
ObjectLimitsSummary inspect_object_limits(ByteView bytes, std::uint64_t header_offset,
                                          const RawScanIndex& raw_scan,
                                          const LoadedDocument& document,
                                          const SafetyLimits& limits);

// The limit rules of the PDF/A profiles.
void validate_object_limits(ValidationProfile profile, const ObjectLimitsSummary& limits,
                            const ContentExecutionSummary& content, ValidationFailures& failures);

}  // namespace vorn
