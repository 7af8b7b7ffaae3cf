#pragma once
// What the units of the reader layer share and nothing else may see: the conversions between
// the reader's handles and our ids and kinds, the decode through the reader's pipelines, and
// the parse of object streams by which a strict load serves scanned objects. This header
// includes the reader library's headers; only the reader layer includes it (see reader.hpp).

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "vorn/model/reader.hpp"

namespace vorn {

// The friend of PdfObject through which the layer's units build views.
struct ReaderAccess {
    static PdfObject wrap_child(QPDFObjectHandle h, bool references_may_be_null = true);
    static PdfObject wrap_value(QPDFObjectHandle h, std::optional<PdfObjectId> id,
                                bool references_may_be_null = true);
    // A view of `value`, which lives within the parse that `owner` shares.
    static PdfObject wrap_scanned(const std::shared_ptr<const RawValue>& owner,
                                  const RawValue& value, bool references_may_be_null);
};

inline PdfObjectId id_of(const QPDFObjGen& og) {
    const int num = og.getObj();
    const int gen = og.getGen();
    return PdfObjectId{static_cast<std::uint32_t>(num < 0 ? 0 : num),
                       static_cast<std::uint16_t>(gen < 0 ? 0 : (gen > 65535 ? 65535 : gen))};
}

inline ObjectKind kind_of(QPDFObjectHandle& h) {
    try {
        switch (h.getTypeCode()) {
            case ::ot_boolean:
                return ObjectKind::Boolean;
            case ::ot_integer:
                return ObjectKind::Integer;
            case ::ot_real:
                return ObjectKind::Real;
            case ::ot_name:
                return ObjectKind::Name;
            case ::ot_string:
                return ObjectKind::String;
            case ::ot_array:
                return ObjectKind::Array;
            case ::ot_dictionary:
                return ObjectKind::Dictionary;
            case ::ot_stream:
                return ObjectKind::Stream;
            default:
                return ObjectKind::Null;
        }
    } catch (...) {
        return ObjectKind::Null;
    }
}

// Served values hold only references the reader can number (see RawParser::irregular).
inline PdfObjectId id_of(const RawReference& ref) {
    return PdfObjectId{static_cast<std::uint32_t>(ref.object_number),
                       static_cast<std::uint16_t>(ref.generation)};
}

// Decodes a stream of any reader document through its filters, under the ceiling
// (loaded_document.cpp).
Result<ByteString, DecodeFailure> pipe_decoded(QPDFObjectHandle& stream, std::uint64_t ceiling);

// The values of the objects an object stream holds, read by our own parse, by object number
// (scanned_objects.cpp); empty where the reader is left to parse the stream itself.
std::map<int, std::shared_ptr<const RawValue>> object_stream_values(
    QPDF& q, int stream_number, const std::map<QPDFObjGen, QPDFXRefEntry>& table,
    const ScannedObjects& limits, std::uint64_t ceiling);

// Whether a reference written in a value names an object outside `ids` (sorted): the reader
// reads such a reference as null (scanned_objects.cpp).
bool names_unknown_object(const RawValue& value, const std::vector<PdfObjectId>& ids);
// The same for a value the reader parsed; references are not followed, so nothing is parsed.
bool names_unknown_object(QPDFObjectHandle h, const std::vector<PdfObjectId>& ids, int depth);

}  // namespace vorn
