#include "vorn/engine/loading.hpp"

#include <optional>
#include <string>

#include "vorn/metadata/xmp_packet.hpp"
#include "vorn/model/summary.hpp"
#include "vorn/syntax/repairs.hpp"

namespace vorn {

namespace {

// Objects whose whole value is written as a reference ("5 0 obj 6 0 R endobj"): the
// reader cannot represent them, so the raw scan tells the loaded document where they point.
std::map<std::uint64_t, PdfObjectId> reference_objects(const RawScanIndex& scan) {
    std::map<std::uint64_t, PdfObjectId> out;
    for (const auto& [offset, location] : scan.objects) {
        if (!location.value) continue;
        const RawReference* ref = location.value->reference();
        if (!ref || ref->object_number > UINT32_MAX || ref->generation > UINT16_MAX) continue;
        out.emplace(offset, PdfObjectId{static_cast<std::uint32_t>(ref->object_number),
                                        static_cast<std::uint16_t>(ref->generation)});
    }
    return out;
}

// The objects the loaded document may serve from the scan's parse instead of the reader's
// (of a stream, its dictionary: the reader holds the data): no whole value written as a
// reference, and nothing in the value that the reader may read otherwise.
// The objects of object streams are parsed by the loader under the scan's own parse limits.
ScannedObjects scanned_objects(const RawScanIndex& scan, const SafetyLimits& limits) {
    ScannedObjects out;
    const RawParser parser = RawParser::for_limits({}, 0, limits);
    out.depth_limit = parser.maximum_depth;
    out.node_limit = parser.maximum_nodes;
    out.at_offsets.reserve(scan.objects.size());
    for (const auto& [offset, location] : scan.objects) {
        if (!location.value || !location.value_regular) continue;
        if (location.value->reference() != nullptr) continue;
        out.at_offsets.push_back(
            ScannedObject{offset, location.id, location.value, location.stream.has_value()});
    }
    return out;
}

// Within how many bytes of the start a header may follow junk, and of the end the last
// end-of-file marker may be followed by junk, for the purpose of naming what is wrong.
constexpr std::size_t kMarkerWindow = 1024;

// The reader's offset of the cross-reference data named by the last "startxref", when that
// keyword is followed by a number.
std::optional<std::size_t> startxref_offset(ByteView bytes) {
    const auto at = bytes.rfind("startxref");
    if (at == ByteView::npos) return std::nullopt;
    std::size_t i = at + 9;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\r' || bytes[i] == '\n' ||
                                bytes[i] == '\t' || bytes[i] == '\f' || bytes[i] == '\0')) {
        ++i;
    }
    std::size_t offset = 0;
    const std::size_t first = i;
    for (; i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9' && i - first < 19; ++i) {
        offset = offset * 10 + static_cast<std::size_t>(bytes[i] - '0');
    }
    if (i == first) return std::nullopt;
    return offset;
}

bool holds_cross_reference_at(ByteView bytes, std::size_t offset) {
    if (offset >= bytes.size()) return false;
    const ByteView from = bytes.substr(offset, 64);
    // A table starts with its keyword; a stream with "N G obj", which starts with a digit.
    return from.starts_with("xref") || (!from.empty() && from[0] >= '0' && from[0] <= '9');
}

}  // namespace

std::string describe_unreadable_input(ByteView bytes) {
    if (bytes.empty()) return "empty file (0 bytes)";
    if (bytes.substr(0, kMarkerWindow).find("%PDF-") == ByteView::npos) {
        return "not a PDF (no %PDF- header)";
    }
    const std::size_t tail = bytes.size() > kMarkerWindow ? bytes.size() - kMarkerWindow : 0;
    if (bytes.substr(tail).find("%%EOF") == ByteView::npos) {
        return "truncated file (no %%EOF marker at its end)";
    }
    const auto offset = startxref_offset(bytes);
    if (!offset) return "cross-reference data not found (no startxref)";
    if (!holds_cross_reference_at(bytes, *offset)) {
        return "damaged cross-reference data (startxref points to no cross-reference section)";
    }
    return "damaged file structure";
}

Result<std::unique_ptr<LoadedDocument>> load_document(ByteView bytes, const SafetyLimits& limits,
                                                      const RawScanIndex& raw_scan,
                                                      bool serve_scanned) {
    const auto refs = reference_objects(raw_scan);
    std::optional<ScannedObjects> scanned;
    if (serve_scanned) scanned = scanned_objects(raw_scan, limits);
    const std::uint64_t ceiling = limits.max_decoded_stream_size;
    // Only the scan of these very bytes describes them; a repaired copy has its own below.
    auto load = [&](ByteView data, std::shared_ptr<const ByteString> owned, LoadMode mode) {
        return LoadedDocument::load(data, std::move(owned), mode, ceiling, refs, scanned);
    };

    // Repairs of damaged bytes that the reader would otherwise refuse; none for sound input.
    auto repaired = repair_for_reader(bytes);
    if (!repaired) {
        auto strict = load(bytes, nullptr, LoadMode::Strict);
        if (strict || !strict.error().reader.invalid_indirect_object) return strict;
        auto lenient = load(bytes, nullptr, LoadMode::Lenient);
        if (lenient) return lenient;
        return strict;
    }

    auto copy = std::make_shared<const ByteString>(std::move(*repaired));
    // Repairs move bytes, so the copy's objects are located by a scan of the copy itself.
    auto copy_scan = scan_raw_index(*copy, limits);
    if (!copy_scan) return std::move(copy_scan).error();
    const auto copy_refs = reference_objects(*copy_scan);
    std::optional<ScannedObjects> copy_scanned;
    if (serve_scanned) copy_scanned = scanned_objects(*copy_scan, limits);
    auto load_copy = [&](LoadMode mode) {
        return LoadedDocument::load(*copy, copy, mode, ceiling, copy_refs, copy_scanned);
    };
    auto repaired_strict = load_copy(LoadMode::Strict);
    if (repaired_strict) return repaired_strict;

    const auto header = bytes.find("%PDF-");
    if (header != ByteView::npos && header != 0) {
        auto lenient = load(bytes, nullptr, LoadMode::Lenient);
        if (lenient) return lenient;
        return load(bytes, nullptr, LoadMode::Strict);
    }
    auto strict = load(bytes, nullptr, LoadMode::Strict);
    if (strict || !strict.error().reader.invalid_indirect_object) return strict;
    auto lenient = load(bytes, nullptr, LoadMode::Lenient);
    if (lenient) return lenient;
    auto repaired_lenient = load_copy(LoadMode::Lenient);
    if (repaired_lenient) return repaired_lenient;
    return strict;
}

namespace {

// The catalog's pages and the document summary. An encrypted document has no pages and is
// summarised from its trailer alone, unless `decrypted_content` asks for the content the
// reader decrypted.
Status summarise(ValidationPreparation& preparation, const SafetyLimits& limits,
                 bool decrypted_content) {
    const LoadedDocument& d = *preparation.document;
    std::optional<std::vector<PageEntry>> pages;
    if (!trailer_has_encrypt(d) || (decrypted_content && d.encryption().decrypted)) {
        auto catalog = resolve_catalog(d, limits);
        if (!catalog) return std::move(catalog).error();
        pages.emplace();
        if (catalog->has_value()) {
            auto collected = collect_pages(d, **catalog, limits);
            if (!collected) return std::move(collected).error();
            pages = std::move(*collected);
        }
    }
    std::optional<std::uint64_t> page_count;
    if (pages) page_count = pages->size();
    auto normalized = normalize(d, limits, page_count, preparation.with_font_summary, parse_xmp,
                                decrypted_content);
    if (!normalized) return std::move(normalized).error();
    preparation.normalized = std::move(*normalized);
    preparation.pages = std::move(pages);
    return {};
}

}  // namespace

Result<ValidationPreparation> prepare_for_validation_with_font_summary(ByteView bytes,
                                                                       const SafetyLimits& limits,
                                                                       bool with_font_summary) {
    if (bytes.size() > limits.max_input_size) {
        return PdfError::input_too_large(bytes.size(), limits.max_input_size);
    }
    auto scan = scan_raw_index(bytes, limits);
    if (!scan) return std::move(scan).error();
    if (auto s = scan->enforce_object_limit(limits); !s) return std::move(s).error();

    auto doc = load_document(bytes, limits, *scan);
    if (!doc) {
        PdfError error = std::move(doc).error();
        // The reader's own words name a symptom deep in its parse ("can't find startxref");
        // a person needs the plain cause first.
        if (error.kind == PdfErrorKind::Parse && !error.is_safety_limit()) {
            error.reader.message =
                describe_unreadable_input(bytes) + "; reader: " + error.reader.message;
        }
        return error;
    }
    const LoadedDocument& d = **doc;
    if (d.object_count() > limits.max_object_count) {
        return PdfError::too_many_objects(d.object_count(), limits.max_object_count);
    }

    ValidationPreparation preparation{PdfDocument{}, std::move(*doc), std::move(*scan),
                                      std::nullopt, with_font_summary};
    if (Status s = summarise(preparation, limits, false); !s) return std::move(s).error();
    return preparation;
}

Status open_encrypted_document(ValidationPreparation& preparation, const SafetyLimits& limits) {
    if (!preparation.normalized.encrypted_content_unavailable) return {};
    if (!preparation.document->encryption().decrypted) return {};
    return summarise(preparation, limits, true);
}

Status settle_encrypted_document(ValidationPreparation& preparation, ValidationProfile profile) {
    PdfDocument& document = preparation.normalized;
    if (!document.encrypted) return {};
    if (is_pdfua(profile)) {
        if (!document.encrypted_content_unavailable) return {};
        return PdfError::parse(ReaderError{
            "the document is encrypted and opens only with a user password, so it cannot be "
            "validated",
            false, false});
    }
    // PDF/A forbids encryption outright (ISO 19005-1 6.1.3, 19005-2 and 19005-3 6.1.3): that
    // one finding is the whole verdict, whatever the content would show.
    document.encrypted_content_unavailable = true;
    return {};
}

Status attach_object_metadata(ValidationPreparation& preparation, const SafetyLimits& limits,
                              ValidationProfile profile) {
    PdfDocument& document = preparation.normalized;
    if (is_pdfua(profile) || document.encrypted_content_unavailable) return {};
    const LoadedDocument& doc = *preparation.document;
    // Read from the catalog's packet once, when the first other packet needs it.
    std::optional<XmpDocumentContext> context;
    const XmpParser parse = [&](std::string_view bytes) {
        if (!context) {
            context.emplace();
            std::optional<PdfObject> stream;
            if (document.xmp && document.xmp_object) stream = doc.object(*document.xmp_object);
            // It decoded under the same ceiling when the summary was built.
            if (stream && stream->is_stream()) {
                auto catalog_bytes = doc.decode_stream(*stream, limits.max_decoded_stream_size);
                if (catalog_bytes) context = xmp_document_context(*catalog_bytes);
            }
        }
        return parse_object_xmp(bytes, *context);
    };
    auto packets = extract_object_xmp_packets(doc, document.xmp_object, limits, parse);
    if (!packets) return std::move(packets).error();
    document.object_xmp_packets = std::move(*packets);
    return {};
}

}  // namespace vorn
