#pragma once
// The implementation limits PDF/A carries over from the format: 32-bit integers, bounded reals
// (with a minimum magnitude from PDF/A-2 on), bounded strings, names, arrays and dictionaries,
// and a bounded number of indirect objects. Values are judged where they are written: in the
// raw file as the raw scanner read them (so a value counts as written, not as the object
// reader rounded it), in objects only the reader reaches (object streams), and in content
// operands. This unit collects the findings; syntax_rules.cpp turns them into the limit rules.
//
// Content operands are judged by the content executor against the limits declared here (the
// operand walk and the raw content pass); their findings come back as ContentLimitFindings.
// The hexadecimal-string flags of the file-level raw walk belong to the file-structure unit.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/core/bytes.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/core/limits.hpp"
#include "vorn/core/profile.hpp"
#include "vorn/core/result.hpp"
#include "vorn/model/reader.hpp"
#include "vorn/syntax/raw_scanner.hpp"

namespace vorn {

// The PDF/A implementation limits, shared with the content executor's operand checks.
namespace pdfa_limits {
inline constexpr RawInteger kMinInteger = -2147483648LL;
inline constexpr RawInteger kMaxInteger = 2147483647LL;
inline constexpr double kMaxRealPdfa1 = 32767.0;
inline constexpr double kMaxRealPdfa2 = 3.403e+38;
inline constexpr double kMinRealPdfa2 = 1.175e-38;
inline constexpr std::uint64_t kMaxNameLength = 127;
inline constexpr std::uint64_t kMaxStringPdfa1 = 65535;
inline constexpr std::uint64_t kMaxStringPdfa2 = 32767;
inline constexpr std::size_t kMaxArrayLength = 8191;
inline constexpr std::size_t kMaxDictionaryEntries = 4095;
inline constexpr std::uint64_t kMaxIndirectObjects = 8388607;
}  // namespace pdfa_limits

bool integer_out_of_range(RawInteger value);
// The value as a 32-bit float, the width readers of the format keep reals in.
float to_float32(double value);
// The shortest decimal that reads back as the same float, without exponent.
std::string format_float32(float value);
// Decimal digits of any 64-bit value, the most negative included.
std::string integer_text(RawInteger value);

// Limit findings in content, with texts that name the content context and operator. The
// content executor fills them; the limit rules below report them as entries of their own.
struct ContentLimitFindings {
    std::vector<RuleFailure> out_of_range_integers;
    std::vector<RuleFailure> out_of_range_reals;         // PDF/A-1 range
    std::vector<RuleFailure> out_of_range_reals_pdfa_2;  // PDF/A-2/3 range
    std::vector<RuleFailure> underflow_reals_pdfa_2;
    std::vector<RuleFailure> overlong_names;
    std::vector<RuleFailure> overlong_strings;
    std::vector<RuleFailure> overlong_strings_pdfa_2;
};

// File-level findings: one id per offending value, in walk order, so that an object with
// three overlong strings appears three times. Ids only, no texts: a file full of offending
// values stays small. Trailer values are entered under object 0, generation 0.
struct ObjectLimitsSummary {
    std::vector<PdfObjectId> out_of_range_integers;
    std::vector<PdfObjectId> out_of_range_reals;         // PDF/A-1 range
    std::vector<PdfObjectId> out_of_range_reals_pdfa_2;  // PDF/A-2/3 range
    std::vector<PdfObjectId> underflow_reals_pdfa_2;
    std::vector<PdfObjectId> overlong_strings;         // PDF/A-1 length
    std::vector<PdfObjectId> overlong_strings_pdfa_2;  // PDF/A-2/3 length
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

// The file-level walk: the objects the reader's cross-reference data places at a byte offset
// (judged in their raw form, under the entry's id), then the reader's other objects, the
// indirect-object count and every revision's trailer. `header_offset` is where "%PDF-"
// starts; the reader's offsets count from there.
ObjectLimitsSummary inspect_object_limits(ByteView bytes, std::uint64_t header_offset,
                                          const RawScanIndex& raw_scan,
                                          const LoadedDocument& document,
                                          const SafetyLimits& limits);

// PostScript calculator functions (FunctionType 4) write their numbers in the stream data,
// as operands of a small program; the limits on integers and reals cover them as well
// (ISO 19005-1 6.1.12). Each offending number is entered under the function's id. A function
// whose data decodes beyond `max_decoded_stream_size` ends the run; one that does not decode
// at all is left to the stream rules.
Status inspect_calculator_functions(std::uint64_t header_offset, const RawScanIndex& raw_scan,
                                    const LoadedDocument& document, const SafetyLimits& limits,
                                    ObjectLimitsSummary& summary);

// The numbers of a PostScript calculator program, judged as the limits judge written values.
void collect_calculator_findings(ByteView program, PdfObjectId id, ObjectLimitsSummary& summary);

}  // namespace vorn
