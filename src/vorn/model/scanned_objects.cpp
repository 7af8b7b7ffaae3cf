// The serving of scanned objects: the parse of object streams by which a strict load serves
// their objects from our own parse, and the test of whether a value may lead to null, which
// decides whether our views may stand in for the reader's (see LoadedDocument::load).

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <algorithm>
#include <new>
#include <set>

#include "vorn/model/reader.hpp"
#include "vorn/model/reader_internal.hpp"

namespace vorn {
namespace {

// The values of the objects an object stream holds, read by our own parse, by object number:
// only where the reader would read the same, that is a well-formed stream whose header holds
// plain numbers, objects that the cross-reference table places in this stream, and values
// without anything the reader may read otherwise. Anything else is left to the reader,
// which then parses the stream itself as before, with its own findings and failures.
std::map<int, std::shared_ptr<const RawValue>> read_object_stream_values(
    QPDF& q, int stream_number, const std::map<QPDFObjGen, QPDFXRefEntry>& table,
    const ScannedObjects& limits, std::uint64_t ceiling) {
    std::map<int, std::shared_ptr<const RawValue>> out;
    QPDFObjectHandle stream = q.getObjectByID(stream_number, 0);
    if (!stream.isStream()) return out;
    QPDFObjectHandle dict = stream.getDict();
    QPDFObjectHandle type = dict.getKey("/Type");
    QPDFObjectHandle count = dict.getKey("/N");
    QPDFObjectHandle first = dict.getKey("/First");
    if (!type.isNameAndEquals("/ObjStm") || !count.isInteger() || !first.isInteger()) return out;
    const long long n = count.getIntValue();
    const long long first_offset = first.getIntValue();
    if (n < 0 || first_offset < 0) return out;
    auto decoded = pipe_decoded(stream, ceiling);
    if (!decoded) return out;
    const ByteString& data = *decoded;
    if (static_cast<unsigned long long>(first_offset) > data.size()) return out;

    // The header: N pairs of object number and offset, plain digits apart.
    std::size_t pos = 0;
    const auto number = [&]() -> std::optional<std::uint64_t> {
        while (pos < data.size() && is_pdf_whitespace(data[pos])) ++pos;
        const std::size_t start = pos;
        std::uint64_t value = 0;
        while (pos < data.size() && data[pos] >= '0' && data[pos] <= '9' && pos - start < 10) {
            value = value * 10 + static_cast<std::uint64_t>(data[pos] - '0');
            ++pos;
        }
        if (pos == start || (pos < data.size() && !is_pdf_boundary(data[pos]))) {
            return std::nullopt;
        }
        return value;
    };
    std::set<int> numbers;
    std::vector<std::pair<std::uint64_t, int>> slots;  // offset, object number
    for (long long i = 0; i < n; ++i) {
        const auto object = number();
        const auto offset = number();
        if (!object || !offset || *object > INT32_MAX) return {};
        if (!numbers.insert(static_cast<int>(*object)).second) return {};
        slots.emplace_back(*offset, static_cast<int>(*object));
    }
    // Each object must end before the next one starts: then every byte is parsed once at
    // most, however the header arranges its offsets.
    std::sort(slots.begin(), slots.end());
    const auto base = static_cast<std::uint64_t>(first_offset);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const auto [offset, object] = slots[i];
        const auto entry = table.find(QPDFObjGen(object, 0));
        if (entry == table.end() || entry->second.getType() != 2 ||
            entry->second.getObjStreamNumber() != stream_number) {
            continue;
        }
        const std::uint64_t at = offset + base;
        if (at >= data.size()) continue;
        const std::uint64_t next =
            i + 1 < slots.size() ? slots[i + 1].first + base : data.size();
        RawParser parser(data, at, limits.depth_limit, limits.node_limit);
        auto value = parser.parse_value(0);
        if (parser.position > next) return {};
        if (!value || parser.irregular || value->reference() != nullptr) continue;
        out.emplace(object, std::make_shared<const RawValue>(std::move(*value)));
    }
    return out;
}

}  // namespace

std::map<int, std::shared_ptr<const RawValue>> object_stream_values(
    QPDF& q, int stream_number, const std::map<QPDFObjGen, QPDFXRefEntry>& table,
    const ScannedObjects& limits, std::uint64_t ceiling) {
    try {
        return read_object_stream_values(q, stream_number, table, limits, ceiling);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        return {};  // the reader meets the same trouble when it parses the stream itself
    }
}

bool names_unknown_object(const RawValue& value, const std::vector<PdfObjectId>& ids) {
    if (const RawReference* ref = value.reference()) {
        return !std::binary_search(ids.begin(), ids.end(), id_of(*ref));
    }
    if (const RawArray* array = value.array()) {
        for (const auto& item : array->items) {
            if (names_unknown_object(item, ids)) return true;
        }
    }
    if (const RawDictionary* dict = value.dictionary()) {
        for (const auto& [key, item] : dict->entries) {
            if (names_unknown_object(item, ids)) return true;
        }
    }
    return false;
}

bool names_unknown_object(QPDFObjectHandle h, const std::vector<PdfObjectId>& ids, int depth) {
    if (depth > 512) return true;  // unknown: keep the lookup that needs no answer
    if (depth > 0 && h.isIndirect()) {
        return !std::binary_search(ids.begin(), ids.end(), id_of(h.getObjGen()));
    }
    if (h.isStream()) h = h.getDict();
    if (h.isArray()) {
        for (auto& item : h.getArrayAsVector()) {
            if (names_unknown_object(item, ids, depth + 1)) return true;
        }
    } else if (h.isDictionary()) {
        for (auto& [key, item] : h.getDictAsMap()) {
            if (names_unknown_object(item, ids, depth + 1)) return true;
        }
    }
    return false;
}

}  // namespace vorn
