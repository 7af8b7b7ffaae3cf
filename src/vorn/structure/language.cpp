/*
 * Validates /Lang values against three hyphen-separated subtag grammars and turns a mismatch into
 * a RuleFailure. The grammars differ in whether empty text passes and whether subtags after the
 * first may hold digits. dictionary_language_text reads and decodes a dictionary's /Lang string,
 * and inspect_dictionary_with feeds it into the grammar check.
 */
#include "vorn/structure/language.hpp"

#include "vorn/core/text_format.hpp"
#include "vorn/model/decoders.hpp"
#include "vorn/model/resolution.hpp"

namespace vorn {
namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Subtags split at every hyphen, each of 1 to 8 characters: letters only in the first,
// letters (and digits when `digits_after_first`) in the others.
bool matches_subtags(std::string_view text, bool digits_after_first) {
    std::size_t index = 0;
    std::size_t start = 0;
    while (true) {
        // With no further hyphen the last subtag takes the rest of the text, so "en-US" gives "en"
        // and then "US".
        const std::size_t end = text.find('-', start);
        const std::string_view subtag = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // An empty subtag catches a leading, trailing or doubled hyphen, as in "-en", "en-" or
        // "en--US".
        if (subtag.empty() || subtag.size() > 8) return false;
        for (const char c : subtag) {
            // Digits are barred from the first subtag in every grammar, so "en-1996" passes where
            // digits are allowed but "1996-en" never does. The PdfA1 grammar rejects both.
            const bool allowed =
                is_ascii_letter(c) || (digits_after_first && index > 0 && is_ascii_digit(c));
            if (!allowed) return false;
        }
        if (end == std::string_view::npos) return true;
        start = end + 1;
        ++index;
    }
}

}  // namespace

bool is_language_tag(std::string_view text) { return text.empty() || matches_subtags(text, false); }

bool is_language_tag_pdfa23(std::string_view text) {
    return text.empty() || matches_subtags(text, true);
}

bool is_language_tag_pdfua1(std::string_view text) {
    // Unlike the other two grammars, this one rejects empty text.
    return !text.empty() && matches_subtags(text, true);
}

bool is_language_tag_in(std::string_view text, LanguageGrammar grammar) {
    switch (grammar) {
        case LanguageGrammar::PdfA1:
            return is_language_tag(text);
        case LanguageGrammar::PdfA23:
            return is_language_tag_pdfa23(text);
        case LanguageGrammar::PdfUa1:
            return is_language_tag_pdfua1(text);
    }
    // Reached only for a value outside the three enumerators, which fails.
    return false;
}

std::optional<RuleFailure> language_tag_failure(std::string_view decoded_text,
                                                LanguageGrammar grammar, std::string_view context,
                                                std::optional<PdfObjectId> object_id) {
    if (is_language_tag_in(decoded_text, grammar)) return std::nullopt;
    return RuleFailure{format_text("{} /Lang is not an RFC 1766 language identifier", context),
                       object_id};
}

std::optional<std::string> dictionary_language_text(const LoadedDocument& document,
                                                    const PdfObject& dictionary,
                                                    std::uint64_t maximum_depth) {
    const auto entry = dictionary.get("Lang");
    if (!entry) return std::nullopt;
    auto resolved = resolve_optional(document, *entry, maximum_depth);
    // A failed resolution, a missing target or a non-string /Lang all read as no language, so no
    // finding is made for them.
    if (!resolved || !resolved->has_value()) return std::nullopt;
    const auto bytes = (*resolved)->as_string();
    if (!bytes) return std::nullopt;
    return decode_text_string(*bytes);
}

std::optional<RuleFailure> inspect_dictionary_with(
    const LoadedDocument& document, std::uint64_t maximum_depth, const PdfObject& dictionary,
    std::optional<PdfObjectId> object_id, std::string_view context, LanguageGrammar grammar) {
    const auto text = dictionary_language_text(document, dictionary, maximum_depth);
    // A dictionary without readable /Lang text produces no finding.
    if (!text) return std::nullopt;
    return language_tag_failure(*text, grammar, context, object_id);
}

}  // namespace vorn
