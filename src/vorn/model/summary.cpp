/*
 * Builds the PdfDocument record that a report keeps, reading a document that is already loaded.
 * normalize first takes facts from the trailer: the encryption state and permissions, the trailer
 * keys, the ID, the version and the object count. For an encrypted document it stops there.
 * Otherwise it resolves the catalog and hands it to helpers for Info, XMP, output intents, pages
 * and fonts. References are followed only to limits.max_reference_depth. A resolution error, or a
 * stream that passes the decoded-size ceiling, ends the run as an error. Other damage is either
 * recorded in a field of the summary or leaves the entry out.
 */
#include "vorn/model/summary.hpp"

#include <set>

#include "vorn/core/quoted.hpp"
#include "vorn/core/text_format.hpp"
#include "vorn/model/decoders.hpp"

namespace vorn {

namespace {

// trailer_has_encrypt, encryption_permissions and normalize all read the entry through this
// helper, so each of them sees the renamed key when the reader has hidden it.
std::optional<PdfObject> trailer_encrypt_entry(const LoadedDocument& doc) {
    // A document that needs a user password is loaded with its Encrypt key renamed.
    return doc.trailer().get(doc.encryption_hidden() ? "EncrypX" : "Encrypt");
}

}  // namespace

bool trailer_has_encrypt(const LoadedDocument& doc) {
    const auto e = trailer_encrypt_entry(doc);
    if (!e || e->is_null()) return false;
    // A direct value of any type other than null counts as present, whether or not it is a
    // dictionary.
    if (!e->is_reference()) return true;
    // Only one level is followed. A target that is itself a non-null reference still counts as
    // present.
    const auto target = doc.object(e->reference_id());
    // A reference to a missing object reads as null, like the reader's own lookup.
    return target.has_value() && !target->is_null();
}

std::optional<std::vector<ByteString>> extract_trailer_id(const LoadedDocument& doc) {
    const auto id = doc.trailer().get("ID");
    // The ID must be an array of exactly two elements. Any other length, or a non-array, gives no
    // ID at all rather than a partial one.
    if (!id || !id->is_array() || id->size() != 2) return std::nullopt;
    std::vector<ByteString> out;
    for (std::size_t i = 0; i < 2; ++i) {
        const auto s = id->at(i).as_string();
        // If either element does not read as a string, the whole ID is dropped. The elements are
        // read as they stand, without resolve_optional.
        if (!s) return std::nullopt;
        out.push_back(*s);
    }
    return out;
}

std::pair<DocumentMetadata, std::optional<PdfObjectId>> extract_info(const LoadedDocument& doc,
                                                                     const SafetyLimits& limits) {
    DocumentMetadata info;
    std::optional<PdfObjectId> info_object;
    const auto entry = doc.trailer().get("Info");
    if (!entry) return {info, info_object};
    // The id is recorded whenever Info is a reference, even when that reference later fails to
    // resolve to a dictionary.
    if (entry->is_reference()) info_object = entry->reference_id();
    auto dict = resolve_optional(doc, *entry, limits.max_reference_depth);
    // This function returns no Result, so a failed resolution, a missing object or a
    // non-dictionary all give an empty map, the same as an absent Info entry.
    if (!dict || !dict->has_value() || !(*dict)->is_dictionary()) return {info, info_object};
    static constexpr const char* kKeys[] = {"Title",        "Author",  "Subject",
                                            "Keywords",     "Creator", "Producer",
                                            "CreationDate", "ModDate", "Trapped"};
    for (const char* key : kKeys) {
        const std::string_view k = key;
        // The six free-text keys are "converting". For the two dates and Trapped, a non-string
        // value is skipped, and a string keeps any trailing NUL. For example, a Trapped written as
        // a name is left out of the map.
        const bool converting = k != "CreationDate" && k != "ModDate" && k != "Trapped";
        auto value = resolved_entry(doc, **dict, k, limits.max_reference_depth);
        // Resolution errors on single entries leave the key out.
        if (!value || !value->has_value() || (*value)->is_null()) continue;
        const PdfObject& v = **value;
        std::string text;
        if (const auto s = v.as_string()) {
            text = decode_text_string(*s);
            // Only one trailing NUL is removed. A Title that decodes to "Report\0\0" is kept as
            // "Report\0".
            if (converting && !text.empty() && text.back() == '\0') text.pop_back();
        } else if (converting) {
            // A non-string value in a text key, such as a number, is kept as its display text
            // instead of being dropped.
            text = object_display_text(v);
        } else {
            continue;
        }
        info.emplace(std::string(k), std::move(text));
    }
    return {info, info_object};
}

Result<CatalogMetadataStream> inspect_catalog_metadata(const LoadedDocument& doc,
                                                       const Catalog* catalog,
                                                       const SafetyLimits& limits) {
    CatalogMetadataStream flags;
    if (!catalog) return flags;
    const auto entry = catalog->dictionary.get("Metadata");
    if (!entry) return flags;
    // present is set as soon as the key exists, before resolution. So a Metadata entry that
    // resolves to nothing still reports present with is_stream false.
    flags.present = true;
    auto resolved = resolve_optional(doc, *entry, limits.max_reference_depth);
    // Unlike Info, a resolution error here ends the run.
    if (!resolved) return std::move(resolved).error();
    if (!resolved->has_value() || !(*resolved)->is_stream()) return flags;
    const PdfObject& stream = **resolved;
    flags.is_stream = true;
    const auto type = stream.get("Type");
    flags.type_is_metadata = type && type->is_name("Metadata");
    const auto subtype = stream.get("Subtype");
    flags.subtype_is_xml = subtype && subtype->is_name("XML");
    const auto filter = stream.get("Filter");
    // Only a non-null Filter entry is checked for. Its filter names are not examined.
    flags.has_filter = filter && !filter->is_null();
    return flags;
}

namespace {

// Decodes a metadata stream under the decoded-size ceiling and parses its packet; only the
// ceiling is a run error.
Status parse_metadata_stream(const LoadedDocument& doc, const PdfObject& stream,
                             const SafetyLimits& limits, const XmpParser& parse_xmp,
                             std::optional<XmpMetadata>& xmp,
                             std::optional<std::string>& parse_error) {
    auto bytes = doc.decode_stream(stream, limits.max_decoded_stream_size);
    if (!bytes) {
        // Only the ceiling becomes a run error. Any other decode failure is recorded and the run
        // goes on.
        if (bytes.error().ceiling_exceeded) {
            return PdfError::xmp_decode_limit(bytes.error().message);
        }
        parse_error = "could not decode XMP stream: " + bytes.error().message;
        // A failed decode leaves xmp empty and fills parse_error.
        return {};
    }
    auto parsed = parse_xmp(*bytes);
    // After a successful decode, exactly one of xmp and parse_error is set.
    if (parsed) {
        xmp = std::move(*parsed);
    } else {
        parse_error = std::move(parsed).error();
    }
    return {};
}

}  // namespace

Result<XmpExtraction> extract_xmp(const LoadedDocument& doc, const Catalog* catalog,
                                  const SafetyLimits& limits, const XmpParser& parse_xmp) {
    XmpExtraction out;
    if (!catalog) return out;
    const auto entry = catalog->dictionary.get("Metadata");
    if (!entry) return out;
    // The id is taken before resolution, so a dangling reference still reports its object id
    // together with the parse error below.
    if (entry->is_reference()) out.object_id = entry->reference_id();
    auto resolved = resolve_optional(doc, *entry, limits.max_reference_depth);
    if (!resolved) return std::move(resolved).error();
    // A reference to a missing object is recorded as a parse error, not as a run error.
    if (!resolved->has_value()) {
        out.parse_error =
            PdfError::unexpected_object("Metadata reference does not resolve to an object")
                .display();
        return out;
    }
    if (!(*resolved)->is_stream()) {
        out.parse_error = PdfError::unexpected_object("Metadata is not a stream").display();
        return out;
    }
    if (Status s = parse_metadata_stream(doc, **resolved, limits, parse_xmp, out.xmp,
                                         out.parse_error);
        !s) {
        return std::move(s).error();
    }
    return out;
}

Result<std::vector<ObjectXmpPacket>> extract_object_xmp_packets(
    const LoadedDocument& doc, std::optional<PdfObjectId> catalog_metadata,
    const SafetyLimits& limits, const XmpParser& parse_xmp) {
    std::set<PdfObjectId> streams;
    for (const PdfObjectId& id : doc.object_ids()) {
        const auto object = doc.object(id);
        // has_dictionary lets streams through as well as dictionaries, so a stream's own /Metadata
        // is collected too.
        if (!object || !object->has_dictionary()) continue;
        const auto entry = object->get("Metadata");
        // A metadata stream is always an indirect object.
        if (!entry || !entry->is_reference()) continue;
        const PdfObjectId stream = entry->reference_id();
        // std::set removes duplicates and orders the ids. When catalog_metadata is empty, the
        // comparison never matches, so every stream is kept, the catalog's own included.
        if (stream != catalog_metadata) streams.insert(stream);
    }
    std::vector<ObjectXmpPacket> packets;
    for (const PdfObjectId& id : streams) {
        const auto stream = doc.object(id);
        // Ids that name a missing object or a non-stream are dropped without a packet.
        if (!stream || !stream->is_stream()) continue;
        ObjectXmpPacket packet{id, std::nullopt, std::nullopt};
        if (Status s = parse_metadata_stream(doc, *stream, limits, parse_xmp, packet.xmp,
                                             packet.parse_error);
            !s) {
            // The first stream over the ceiling ends the whole extraction, discarding packets
            // already parsed.
            return std::move(s).error();
        }
        packets.push_back(std::move(packet));
    }
    return packets;
}

Result<OutputIntentSummary> inspect_output_intent(const LoadedDocument& doc,
                                                  const PdfObject& element,
                                                  const SafetyLimits& limits) {
    const std::uint64_t depth = limits.max_reference_depth;
    OutputIntentSummary s;
    if (element.is_reference()) s.object_id = element.reference_id();
    auto resolved = resolve_optional(doc, element, depth);
    if (!resolved) return std::move(resolved).error();
    // An element that is not a dictionary returns with only object_id set and is_dictionary_based
    // false.
    if (!resolved->has_value() || !(*resolved)->has_dictionary()) return s;
    const PdfObject& dict = **resolved;
    s.is_dictionary_based = true;
    if (const auto subtype = dict.get("S")) {
        // subtype_present stays true even when /S does not resolve to a name, in which case
        // subtype is left unset.
        s.subtype_present = true;
        auto name = resolve_optional(doc, *subtype, depth);
        if (!name) return std::move(name).error();
        if (name->has_value()) {
            if (const auto n = (*name)->as_name()) s.subtype = signature(*n);
        }
    }
    auto ref = has_non_null_entry(doc, dict, "DestOutputProfileRef", depth);
    if (!ref) return std::move(ref).error();
    // The reference entry is recorded only as present or not. It is not resolved further.
    s.dest_output_profile_ref_present = *ref;
    const auto profile_entry = dict.get("DestOutputProfile");
    // Without DestOutputProfile the summary ends here, and all of the profile fields stay unset.
    if (!profile_entry) return s;
    s.dest_output_profile_present = true;
    if (profile_entry->is_reference()) s.dest_output_profile_id = profile_entry->reference_id();
    auto profile = resolve_optional(doc, *profile_entry, depth);
    if (!profile) return std::move(profile).error();
    if (!profile->has_value() || !(*profile)->is_stream()) return s;
    const PdfObject& stream = **profile;
    s.dest_output_profile_is_stream = true;
    auto bytes = doc.decode_stream(stream, limits.max_decoded_stream_size);
    if (bytes) {
        // The header is parsed from the decoded bytes. What IccHeader::parse does with short input
        // decides the result.
        s.dest_output_profile_header = IccHeader::parse(*bytes);
        return s;
    }
    if (bytes.error().ceiling_exceeded) return PdfError::icc_decode_limit(bytes.error().message);
    // Some writers store profiles hex-encoded with parameters the reader refuses; the plain
    // hexadecimal decoder still gets at the header.
    auto hex = decode_ascii_hex_stream(doc, stream, limits.max_decoded_stream_size);
    // Both the outer result and the inner one must succeed before the header is parsed.
    if (hex && *hex) {
        s.dest_output_profile_header = IccHeader::parse(**hex);
    } else {
        // If the fallback itself failed at the outer level, the first decode's message is reported
        // instead of the fallback's.
        const std::string reason = hex ? hex->error().message : bytes.error().message;
        s.dest_output_profile_decode_error =
            "could not decode ICC output profile stream: " + reason;
    }
    return s;
}

Result<OutputIntentsSummary> extract_output_intents(const LoadedDocument& doc,
                                                    const Catalog* catalog,
                                                    const SafetyLimits& limits) {
    OutputIntentsSummary out;
    if (!catalog) return out;
    const auto entry = catalog->dictionary.get("OutputIntents");
    if (!entry) return out;
    // present is set before resolution. A non-array value gives present true with is_array false
    // and no entries.
    out.present = true;
    auto resolved = resolve_optional(doc, *entry, limits.max_reference_depth);
    if (!resolved) return std::move(resolved).error();
    if (!resolved->has_value() || !(*resolved)->is_array()) return out;
    out.is_array = true;
    const PdfObject& array = **resolved;
    const std::size_t n = array.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Entries keep the array's order, and entries that are not dictionaries are included. The
        // first run error from any entry ends the whole summary.
        auto intent = inspect_output_intent(doc, array.at(i), limits);
        if (!intent) return std::move(intent).error();
        out.entries.push_back(std::move(*intent));
    }
    return out;
}

Result<bool> font_is_embedded(const LoadedDocument& doc, const PdfObject& font,
                              const SafetyLimits& limits) {
    auto descriptor = resolved_entry(doc, font, "FontDescriptor", limits.max_reference_depth);
    if (!descriptor) return std::move(descriptor).error();
    // A font without a directly resolvable FontDescriptor dictionary, such as one whose descriptor
    // lies in a descendant font, counts as not embedded.
    if (!descriptor->has_value() || !(*descriptor)->is_dictionary()) return false;
    const PdfObject& d = **descriptor;
    // Only the presence of a key is checked, so a FontFile entry that is null or broken still
    // counts as embedded.
    return d.has_key("FontFile") || d.has_key("FontFile2") || d.has_key("FontFile3");
}

Result<FontSummary> summarize_fonts(const LoadedDocument& doc, const SafetyLimits& limits) {
    FontSummary summary;
    // Every object is scanned whether or not a page reaches it. Each dictionary with Type /Font is
    // counted once.
    for (const PdfObjectId& id : doc.object_ids()) {
        const auto object = doc.object(id);
        if (!object || !object->has_dictionary()) continue;
        const auto type = object->get("Type");
        if (!type || !type->is_name("Font")) continue;
        ++summary.total;
        auto embedded = font_is_embedded(doc, *object, limits);
        if (!embedded) return std::move(embedded).error();
        if (*embedded) ++summary.embedded;
    }
    return summary;
}

std::optional<std::uint64_t> encryption_permissions(const LoadedDocument& doc,
                                                    const SafetyLimits& limits) {
    const auto entry = trailer_encrypt_entry(doc);
    if (!entry) return std::nullopt;
    auto dictionary = resolve_optional(doc, *entry, limits.max_reference_depth);
    // Resolution errors are swallowed here and give no value, so normalize can fall back to the
    // reader's own permissions.
    if (!dictionary || !dictionary->has_value() || !(*dictionary)->has_dictionary()) {
        return std::nullopt;
    }
    auto p = resolved_integer(doc, **dictionary, "P", limits.max_reference_depth);
    if (!p || !p->has_value()) return std::nullopt;
    // The permission flags are a signed 32-bit value (ISO 32000-1 Table 21); keep its bits.
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(**p));
}

Result<PdfDocument> normalize(const LoadedDocument& doc, const SafetyLimits& limits,
                              std::optional<std::uint64_t> page_count, bool with_font_summary,
                              const XmpParser& parse_xmp, bool read_decrypted_content) {
    PdfDocument d;
    // Each of the following trailer facts is filled in before the early return, so even a document
    // that needs a password reports them.
    d.catalog_reference = root_reference_id(doc);
    const EncryptionState enc = doc.encryption();
    const bool encrypt_entry = trailer_has_encrypt(doc);
    // A document counts as encrypted either when the trailer names Encrypt or when the reader
    // decrypted it.
    d.encrypted = encrypt_entry || enc.decrypted;
    // Read from the encryption dictionary itself, which stays readable when the content needs
    // a password; the reader's value stands in only when the dictionary gives none.
    d.encryption_permissions = encryption_permissions(doc, limits);
    if (!d.encryption_permissions) d.encryption_permissions = enc.permissions;
    d.encryption_dictionary_object = enc.dictionary;
    // When the reader names no dictionary object, the trailer's reference supplies it. A direct
    // dictionary leaves the field empty.
    if (!d.encryption_dictionary_object) {
        const auto e = trailer_encrypt_entry(doc);
        if (e && e->is_reference()) d.encryption_dictionary_object = e->reference_id();
    }
    for (const auto& key : doc.trailer_keys()) {
        d.trailer_keys.push_back(
            utf8_lossy(doc.encryption_hidden() && key == "EncrypX" ? ByteString("Encrypt") : key));
    }
    d.trailer_id = extract_trailer_id(doc);
    d.version = doc.version();
    d.object_count = doc.object_count();
    // The content is read only when the caller asks for it and the reader has actually decrypted
    // the document. Without an Encrypt entry, the reader's state alone does not stop the run.
    if (encrypt_entry && !(read_decrypted_content && enc.decrypted)) {
        d.encrypted_content_unavailable = true;
        return d;
    }

    auto catalog = resolve_catalog(doc, limits);
    if (!catalog) return std::move(catalog).error();
    // A catalog that does not resolve is not an error. With cat null, each helper below returns
    // its empty form.
    const Catalog* cat = catalog->has_value() ? &**catalog : nullptr;

    auto [info, info_object] = extract_info(doc, limits);
    d.info = std::move(info);
    d.info_object = info_object;

    auto metadata = inspect_catalog_metadata(doc, cat, limits);
    if (!metadata) return std::move(metadata).error();
    d.catalog_metadata = *metadata;
    auto xmp = extract_xmp(doc, cat, limits, parse_xmp);
    if (!xmp) return std::move(xmp).error();
    d.xmp = std::move(xmp->xmp);
    d.xmp_object = xmp->object_id;
    d.xmp_parse_error = std::move(xmp->parse_error);

    auto intents = extract_output_intents(doc, cat, limits);
    if (!intents) return std::move(intents).error();
    d.output_intents_summary = std::move(*intents);

    // A page count from the caller skips collect_pages. With neither a count nor a catalog,
    // page_count keeps its default.
    if (page_count) {
        d.page_count = *page_count;
    } else if (cat) {
        auto pages = collect_pages(doc, *cat, limits);
        if (!pages) return std::move(pages).error();
        d.page_count = pages->size();
    }
    if (with_font_summary) {
        auto fonts = summarize_fonts(doc, limits);
        if (!fonts) return std::move(fonts).error();
        d.fonts = *fonts;
    }
    d.catalog_present = cat != nullptr;
    return d;
}

}  // namespace vorn
