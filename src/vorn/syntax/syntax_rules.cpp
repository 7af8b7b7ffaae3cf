/*
 * Turns the summaries produced by the syntax and content units into rule failures for a validation
 * profile. PDF/UA profiles skip every function here except validate_pdfua_header. The PDF/A-1 and
 * PDF/A-2/3 profiles differ in which header test, numeric and string limits, filter list and
 * signature rules apply. Lists of objects become one failure entry each, counting every object
 * through push_list or an equivalent lambda, and flags become one entry with no object through
 * push_flag. Nothing is pushed for an empty list or a false flag, so calling these functions on a
 * clean summary adds no failures.
 */
#include "vorn/syntax/syntax_rules.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "vorn/core/aggregation.hpp"
#include "vorn/core/text_format.hpp"

namespace vorn {
namespace {

// Adds one entry for the whole list, with the list size as its count and the ids as its
// occurrences.
void push_list(const std::vector<PdfObjectId>& ids, const char* rule_id, const char* message,
               ValidationFailures& failures) {
    if (ids.empty()) return;
    failures.push_objects(failure(rule_id, message, only(std::span<const PdfObjectId>(ids)),
                                  FailureCategory::Conformance),
                          ids.size(), ids);
}

// A true flag adds one entry with no object attached.
void push_flag(bool flag, const char* rule_id, const char* message, ValidationFailures& failures) {
    if (!flag) return;
    failures.push(failure(rule_id, message, std::nullopt, FailureCategory::Conformance));
}

}  // namespace

void validate_header(ValidationProfile profile, const HeaderSummary& header,
                     ValidationFailures& failures) {
    // PDF/UA has its own header rule, so none of the three checks below run for it.
    if (is_pdfua(profile)) return;
    // The header test depends on the profile. The binary-comment and post-%%EOF checks that follow
    // apply to every PDF/A profile, and each adds its own entry.
    const bool valid =
        is_pdfa_1(profile) ? header.has_valid_header : header.has_valid_pdfa23_header;
    if (!valid) {
        failures.push(failure("PDFA1B-HEADER-001",
                              "the file must start with a PDF header in the form %PDF-n.m",
                              std::nullopt, FailureCategory::Conformance));
    }
    if (!header.has_binary_comment) {
        failures.push(failure("PDFA1B-HEADER-BINARY-COMMENT-001",
                              "the PDF header must be immediately followed by a comment with "
                              "four bytes above 127",
                              std::nullopt, FailureCategory::Conformance));
    }
    if (header.has_post_eof_data) {
        failures.push(failure("PDFA1B-POST-EOF-DATA-001", "data follows the last %%EOF marker",
                              std::nullopt, FailureCategory::Conformance));
    }
}

bool trailer_id_fails(ValidationProfile profile, const HeaderSummary& header,
                      const PdfDocument& document) {
    if (is_pdfua(profile)) return false;
    const auto absent_or_empty = [](const std::optional<ByteString>& id) {
        return !id || id->empty();
    };
    // For PDF/A-1, an empty ID counts as present. In a linearized file only the first-page trailer
    // matters. Otherwise the rule fails only when both the last trailer and the document trailer
    // lack an ID.
    if (is_pdfa_1(profile)) {
        if (header.is_linearized) return !header.first_linearized_trailer_id;
        return !header.last_trailer_id && !document.trailer_id;
    }
    // For PDF/A-2/3, an empty ID counts the same as a missing one.
    if (header.is_linearized) return absent_or_empty(header.first_linearized_trailer_id);
    return absent_or_empty(header.last_trailer_id);
}

bool linearized_trailer_id_fails(ValidationProfile profile, const HeaderSummary& header) {
    // Only PDF/A-1 linearized files with a last-trailer ID are judged. A missing first-page ID
    // then differs from that ID and fails.
    if (!is_pdfa_1(profile) || !header.is_linearized || !header.last_trailer_id) return false;
    return header.first_linearized_trailer_id != header.last_trailer_id;
}

void validate_trailer_id(ValidationProfile profile, const HeaderSummary& header,
                         const PdfDocument& document, ValidationFailures& failures) {
    if (!trailer_id_fails(profile, header, document)) return;
    failures.push(failure("PDFA1B-TRAILER-ID-001",
                          "the applicable document trailer does not contain an ID entry",
                          std::nullopt, FailureCategory::Conformance));
}

void validate_linearized_trailer_id(ValidationProfile profile, const HeaderSummary& header,
                                    ValidationFailures& failures) {
    if (!linearized_trailer_id_fails(profile, header)) return;
    failures.push(failure("PDFA1B-LINEARIZED-TRAILER-ID-001",
                          "the first-page and last trailer ID values differ in a linearized PDF",
                          std::nullopt, FailureCategory::Conformance));
}

void validate_pdfua_header(const HeaderSummary& header, ValidationFailures& failures) {
    // The same header predicate as the PDF/A-2/3 check is used.
    if (header.has_valid_pdfa23_header) return;
    failures.push(failure("PDFUA1-HEADER-001",
                          "the file header must match %PDF-1.n with n between 0 and 7",
                          std::nullopt, FailureCategory::Conformance));
}

void validate_object_limits(ValidationProfile profile, const ObjectLimitsSummary& limits,
                            const ContentLimitFindings& content, ValidationFailures& failures) {
    if (is_pdfua(profile)) return;
    const bool pdfa_1 = is_pdfa_1(profile);
    // Behaves the same as push_list, kept local to this function.
    const auto fixed = [&failures](const std::vector<PdfObjectId>& ids, const char* rule_id,
                                   const char* message) {
        if (ids.empty()) return;
        failures.push_objects(failure(rule_id, message, only(std::span<const PdfObjectId>(ids)),
                                      FailureCategory::Conformance),
                              ids.size(), ids);
    };

    // The integer and name rules apply to every PDF/A profile. The real and string limits switch
    // lists by profile.
    fixed(limits.out_of_range_integers, "PDFA1B-INTEGER-RANGE-001",
          "an integer is outside the inclusive PDF/A-1 range");
    fixed(pdfa_1 ? limits.out_of_range_reals : limits.out_of_range_reals_pdfa_2,
          "PDFA1B-REAL-RANGE-001", "a real number is outside the inclusive PDF/A range");
    fixed(pdfa_1 ? limits.overlong_strings : limits.overlong_strings_pdfa_2,
          "PDFA1B-STRING-LENGTH-001", "a string exceeds the PDF/A string-length limit");
    fixed(limits.overlong_names, "PDFA1B-NAME-LENGTH-001",
          "a name exceeds the 127-byte PDF/A-1 limit");
    // Array and dictionary size limits are checked only for PDF/A-1.
    if (pdfa_1) {
        fixed(limits.oversized_arrays, "PDFA1B-ARRAY-LENGTH-001",
              "an array exceeds the 8,191-entry PDF/A-1 limit");
        fixed(limits.oversized_dictionaries, "PDFA1B-DICTIONARY-LENGTH-001",
              "a dictionary exceeds the 4,095-entry PDF/A-1 limit");
    }

    // Content findings are entries of their own, with the first finding's text.
    aggregate_failures_with_location(content.out_of_range_integers, "PDFA1B-INTEGER-RANGE-001",
                                     std::nullopt, failures);
    // Content findings choose between the PDF/A-1 and PDF/A-2/3 lists on the same basis as the
    // file-level ones above.
    if (pdfa_1) {
        aggregate_failures_with_location(content.out_of_range_reals, "PDFA1B-REAL-RANGE-001",
                                         std::nullopt, failures);
        aggregate_failures_with_location(content.overlong_strings, "PDFA1B-STRING-LENGTH-001",
                                         std::nullopt, failures);
    } else {
        aggregate_failures_with_location(content.out_of_range_reals_pdfa_2, "PDFA1B-REAL-RANGE-001",
                                         std::nullopt, failures);
        aggregate_failures_with_location(content.overlong_strings_pdfa_2,
                                         "PDFA1B-STRING-LENGTH-001", std::nullopt, failures);
    }
    aggregate_failures_with_location(content.overlong_names, "PDFA1B-NAME-LENGTH-001", std::nullopt,
                                     failures);

    // File-level and content underflows form one entry. For example, file-level [5 0] and two
    // content findings give a count of 3 and object 5 0. With no file-level ids, the first content
    // finding's object is used.
    if (!pdfa_1) {
        const auto& file_level = limits.underflow_reals_pdfa_2;
        const auto& in_content = content.underflow_reals_pdfa_2;
        if (!file_level.empty() || !in_content.empty()) {
            const std::optional<PdfObjectId> object_id =
                !file_level.empty() ? std::optional<PdfObjectId>(file_level.front())
                                    : in_content.front().object_id;
            const std::string message =
                "a real number is nonzero but closer to zero than the PDF/A-2/3 minimum";
            std::vector<RuleFailure> each;
            // Occurrences are collected only when the failures keep them. The count is set either
            // way.
            if (failures.keep_occurrences) {
                for (const PdfObjectId& id : file_level) each.push_back(RuleFailure{message, id, {}});
                each.insert(each.end(), in_content.begin(), in_content.end());
            }
            failures.push_findings(
                failure("PDFA1B-REAL-MINIMUM-001", message, object_id,
                        FailureCategory::Conformance),
                saturating_add(file_level.size(), in_content.size()), each);
        }
    }

    if (limits.too_many_indirect_objects) {
        failures.push(failure("PDFA1B-INDIRECT-OBJECT-COUNT-001",
                              "the document exceeds the 8,388,607 indirect-object PDF/A-1 limit",
                              std::nullopt, FailureCategory::Conformance));
    }
}

// The filter, signature and inline-image rules split by profile. The xref-stream and
// subsection-spacing rules apply only to PDF/A-1. The hex-string, xref end-of-line, object syntax,
// stream length and stream end-of-line rules apply to every PDF/A profile.
void validate_stream_safety(ValidationProfile profile, const StreamSafetySummary& summary,
                            const ContentStreamFindings& content, ValidationFailures& failures) {
    if (is_pdfua(profile)) return;
    const bool pdfa_1 = is_pdfa_1(profile);

    // All external-data streams share one message. For example, stream 4 0 with F and stream 7 0
    // with F and FFilter give "stream object 4 0 contains F; stream object 7 0 contains F,
    // FFilter".
    if (!summary.external_stream_entries.empty()) {
        std::string message;
        for (const StreamFailure& entry : summary.external_stream_entries) {
            if (!message.empty()) message += "; ";
            std::string keys;
            for (const std::string& key : entry.keys) {
                if (!keys.empty()) keys += ", ";
                keys += key;
            }
            message += format_text("stream object {} {} contains {}", entry.object_id.object_number,
                                   entry.object_id.generation, keys);
        }
        // The entry names an object only when exactly one stream is listed.
        const std::optional<PdfObjectId> object_id =
            summary.external_stream_entries.size() == 1
                ? std::optional<PdfObjectId>(summary.external_stream_entries.front().object_id)
                : std::nullopt;
        std::vector<PdfObjectId> streams;
        for (const auto& entry : summary.external_stream_entries) {
            streams.push_back(entry.object_id);
        }
        failures.push_objects(failure("PDFA1B-STREAM-EXTERNAL-DATA-001", std::move(message),
                                      object_id, FailureCategory::Conformance),
                              summary.external_stream_entries.size(), streams);
    }

    // PDF/A-1 reports only LZWDecode. PDF/A-2/3 report the broader invalid-filter list, which
    // already includes LZWDecode.
    if (pdfa_1) {
        push_list(summary.lzw_filters, "PDFA1B-STREAM-LZW-001",
                  "a parsed stream declares the forbidden LZWDecode filter", failures);
    } else {
        push_list(summary.invalid_filters_pdfa2, "PDFA1B-STREAM-FILTER-001",
                  "a parsed stream declares a filter that PDF/A-2 and PDF/A-3 do not permit, "
                  "including LZWDecode",
                  failures);
        push_list(summary.invalid_signature_byte_ranges, "PDFA1B-SIGNATURE-BYTERANGE-001",
                  "a signature /ByteRange does not cover the complete PDF except for its "
                  "signature contents",
                  failures);
        push_list(summary.invalid_signature_certificates, "PDFA1B-SIGNATURE-CERTIFICATE-001",
                  "a parsed PKCS#7 signature does not contain a signing certificate", failures);
        push_list(summary.invalid_signature_signer_counts, "PDFA1B-SIGNATURE-SIGNER-COUNT-001",
                  "a parsed PKCS#7 signature does not contain exactly one signer", failures);
        if (content.inline_image_invalid_filter_context) {
            failures.push(failure("PDFA1B-INLINE-IMAGE-FILTER-001",
                                  format_text("{} declares a filter that PDF/A-2 and PDF/A-3 do "
                                              "not permit",
                                              *content.inline_image_invalid_filter_context),
                                  std::nullopt, FailureCategory::Conformance));
        }
    }

    // The count is at least 1, so a stream section found only among the revisions, with no object
    // of Type XRef, still counts once.
    if (pdfa_1 && (summary.has_xref_stream || !summary.xref_streams.empty())) {
        failures.push_objects(
            failure("PDFA1B-XREF-STREAM-001", "the document contains an xref stream",
                    only(std::span<const PdfObjectId>(summary.xref_streams)),
                    FailureCategory::Conformance),
            std::max<std::uint64_t>(summary.xref_streams.size(), 1), summary.xref_streams);
    }
    // The file-level and content hex-string flags combine into a single entry per rule.
    push_flag(summary.has_odd_hex_string || content.has_odd_hex_string,
              "PDFA1B-HEX-STRING-LENGTH-001",
              "a hexadecimal string contains an odd number of non-whitespace characters", failures);
    push_flag(summary.has_non_hex_character || content.has_non_hex_character,
              "PDFA1B-HEX-STRING-CHARACTERS-001",
              "a hexadecimal string contains a non-hexadecimal character", failures);
    // Subsection spacing is judged only for PDF/A-1, while the xref end-of-line rule below applies
    // to every PDF/A profile.
    push_flag(pdfa_1 && summary.has_invalid_xref_subsection_spacing,
              "PDFA1B-XREF-SUBSECTION-SPACING-001",
              "an xref subsection header does not separate its numbers with one SPACE character",
              failures);
    push_flag(summary.has_invalid_xref_eol, "PDFA1B-XREF-EOL-001",
              "the xref keyword is not followed by exactly one EOL marker", failures);
    push_flag(summary.has_invalid_indirect_object_syntax, "PDFA1B-INDIRECT-OBJECT-SYNTAX-001",
              "an indirect object header or endobj keyword has invalid PDF/A-1 spacing", failures);
    push_list(summary.invalid_lengths, "PDFA1B-STREAM-LENGTH-001",
              "a stream /Length does not match its raw content length", failures);
    push_list(summary.invalid_eol_markers, "PDFA1B-STREAM-EOL-001",
              "a stream has invalid EOL markers around stream data", failures);
}

void validate_unicode_names(ValidationProfile profile, std::span<const RuleFailure> names,
                            std::span<const RuleFailure> structure_types,
                            ValidationFailures& failures) {
    // Checked only for PDF/A-2 and PDF/A-3. Name findings and structure-type findings are reported
    // under one rule.
    if (!is_pdfa_2_or_3(profile)) return;
    aggregate_failures(joined_findings(names, structure_types), "PDFA1B-UNICODE-NAME-001",
                       failures);
}

}  // namespace vorn
