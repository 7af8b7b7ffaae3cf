#pragma once
// Language identifiers: the three tag grammars (PDF/A-1, PDF/A-2 and PDF/A-3, PDF/UA-1) and
// the check of one dictionary's /Lang entry against a grammar. The callers decide where the
// check runs (the catalog, structure elements, marked-content property lists) and which list
// a finding goes to; whether a missing language matters is decided by the rules.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vorn/core/findings.hpp"
#include "vorn/model/reader.hpp"

namespace vorn {

enum class LanguageGrammar : std::uint8_t { PdfA1, PdfA23, PdfUa1 };

// PDF/A-1: subtags of 1 to 8 ASCII letters; the empty text is accepted.
bool is_language_tag(std::string_view text);
// PDF/A-2 and PDF/A-3: a first subtag of letters, later subtags of letters or digits; the
// empty text is accepted.
bool is_language_tag_pdfa23(std::string_view text);
// PDF/UA-1: as PDF/A-2 and PDF/A-3, but the empty text is rejected.
bool is_language_tag_pdfua1(std::string_view text);
bool is_language_tag_in(std::string_view text, LanguageGrammar grammar);

// The finding for a decoded /Lang text that `grammar` rejects; `context` names the
// dictionary ("document catalog", "structure element", ...).
std::optional<RuleFailure> language_tag_failure(std::string_view decoded_text,
                                                LanguageGrammar grammar, std::string_view context,
                                                std::optional<PdfObjectId> object_id);

// The decoded text of the dictionary's /Lang when it resolves to a string. A value of another
// type, a dangling reference and a reference chain that cannot be followed all give nothing:
// an unreadable /Lang is no tag to judge.
std::optional<std::string> dictionary_language_text(const LoadedDocument& document,
                                                    const PdfObject& dictionary,
                                                    std::uint64_t maximum_depth);

std::optional<RuleFailure> inspect_dictionary_with(
    const LoadedDocument& document, std::uint64_t maximum_depth, const PdfObject& dictionary,
    std::optional<PdfObjectId> object_id, std::string_view context, LanguageGrammar grammar);

}  // namespace vorn
