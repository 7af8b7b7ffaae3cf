/*
 * Compares Info dictionary entries with their XMP counterparts and pushes one Metadata failure per
 * disagreeing entry, naming the information dictionary. validate_info_consistency walks the
 * entries in a fixed order. Title, Subject, Keywords, Creator and Producer go through
 * compare_field with exact byte equality. Author is judged inline because it also depends on the
 * count of dc:creator containers. The two dates go through compare_date, which uses
 * dates_equivalent and skips dates already flagged as malformed.
 */
#include "vorn/metadata/info_consistency.hpp"

#include "vorn/core/quoted.hpp"
#include "vorn/core/text_format.hpp"
#include "vorn/metadata/predefined_schemas.hpp"
#include "vorn/metadata/xmp_dates.hpp"
#include "vorn/metadata/xmp_namespaces.hpp"

namespace vorn {

namespace {

bool texts_equal(std::string_view info, std::string_view xmp) { return info == xmp; }

// The member pointer picks which XmpMetadata list to read. A static empty vector stands in when
// there is no packet, so the returned reference stays valid and a present Info entry still fails
// against zero values.
const std::vector<std::string>& values_or_none(const PdfDocument& document,
                                               std::vector<std::string> XmpMetadata::*field) {
    static const std::vector<std::string> none;
    return document.xmp ? (*document.xmp).*field : none;
}

void compare_date(const PdfDocument& document, std::string_view info_key,
                  const std::vector<std::string>& xmp_values, std::string_view property,
                  std::string_view rule_id, std::string_view xmp_name, ValidationFailures& out) {
    // Unlike the text entries, a date entry with no packet or no XMP date produces nothing here;
    // only a present, well-formed XMP date is compared.
    if (!document.xmp || xmp_values.empty()) return;
    // A malformed XMP date is the predefined value-shape rule's finding, not a disagreement.
    const std::string malformed = braced_name(ns::xmp, property) + " (date)";
    // The key matches the "{namespace}name (date)" text that the predefined value-type check
    // records for this property.
    if (document.xmp->invalid_predefined_xmp_value_types.contains(malformed)) return;
    compare_field(document, info_key, xmp_values, rule_id, xmp_name, out, dates_equivalent);
}

}  // namespace

void compare_field(const PdfDocument& document, std::string_view info_key,
                   const std::vector<std::string>& xmp_values, std::string_view rule_id,
                   std::string_view xmp_name, ValidationFailures& out,
                   bool (*matches)(std::string_view info, std::string_view xmp)) {
    // The lookup is by exact key; an Info dictionary without this entry produces no finding
    // whatever XMP holds.
    const auto entry = document.info.find(std::string(info_key));
    if (entry == document.info.end()) return;
    // Info Title "Report" against ["Report"] passes. Against ["Report", "Report"] or an empty
    // list, it is reported.
    if (xmp_values.size() == 1 && matches(entry->second, xmp_values.front())) return;
    out.push(failure(std::string(rule_id),
                     format_text("Info {} {} is not equivalent to {} {}", info_key,
                                 quote_text(entry->second), xmp_name, quote_list(xmp_values)),
                     document.info_object, FailureCategory::Metadata));
}

void validate_info_consistency(const PdfDocument& document, ValidationFailures& out) {
    compare_field(document, "Title", values_or_none(document, &XmpMetadata::title_x_default),
                  "PDFA1B-INFO-TITLE-001", "dc:title['x-default']", out, texts_equal);

    // Author has its own message: it names the dc:creator list, or its absence.
    const auto author = document.info.find("Author");
    if (author != document.info.end()) {
        const XmpMetadata* xmp = document.xmp ? &*document.xmp : nullptr;
        // Agreement needs one dc:creator container holding exactly one entry that equals Author
        // byte for byte; two containers fail even if each holds the same name.
        const bool agrees = xmp && xmp->creator_container_count == 1 && xmp->creators.size() == 1 &&
                            xmp->creators.front() == author->second;
        if (!agrees) {
            // nullopt when there is no packet, so the message can show an absent list differently
            // from an empty one.
            const std::optional<std::vector<std::string>> creators =
                xmp ? std::optional(xmp->creators) : std::nullopt;
            out.push(failure("PDFA1B-INFO-AUTHOR-001",
                             format_text("Info Author {} does not equal the sole dc:creator "
                                         "entry {}",
                                         quote_text(author->second), option_quote_list(creators)),
                             document.info_object, FailureCategory::Metadata));
        }
    }

    compare_field(document, "Subject",
                  values_or_none(document, &XmpMetadata::description_x_default),
                  "PDFA1B-INFO-SUBJECT-001", "dc:description['x-default']", out, texts_equal);
    compare_field(document, "Keywords", values_or_none(document, &XmpMetadata::keywords),
                  "PDFA1B-INFO-KEYWORDS-001", "pdf:Keywords", out, texts_equal);
    compare_field(document, "Creator", values_or_none(document, &XmpMetadata::creator_tools),
                  "PDFA1B-INFO-CREATOR-001", "xmp:CreatorTool", out, texts_equal);
    compare_field(document, "Producer", values_or_none(document, &XmpMetadata::producers),
                  "PDFA1B-INFO-PRODUCER-001", "pdf:Producer", out, texts_equal);
    // compare_date takes the XMP property name before the rule id, the reverse of compare_field's
    // order.
    compare_date(document, "CreationDate", values_or_none(document, &XmpMetadata::create_dates),
                 "CreateDate", "PDFA1B-INFO-CREATIONDATE-001", "xmp:CreateDate", out);
    compare_date(document, "ModDate", values_or_none(document, &XmpMetadata::modify_dates),
                 "ModifyDate", "PDFA1B-INFO-MODDATE-001", "xmp:ModifyDate", out);
}

}  // namespace vorn
