/*
 * Answers questions about the stack of open marked-content sequences and turns its state into
 * PDF/UA tagging findings. PropertyList reads a sequence's entries either from an inline
 * dictionary in the content or from a resources object, never both. The stack's predicates scan
 * every open sequence, so a flag on any enclosing sequence holds for everything nested inside it.
 * The record_ functions only read the stack and append to the caller's list.
 */
#include "vorn/content/marked_content.hpp"

#include <algorithm>

#include "vorn/core/text_format.hpp"
#include "vorn/model/decoders.hpp"
#include "vorn/model/resolution.hpp"
#include "vorn/structure/language.hpp"

namespace vorn {

// When an inline dictionary is set, the resource is never consulted. Duplicate keys are all
// scanned, so any one non-null occurrence makes the key present.
bool PropertyList::has(ByteView key) const {
    if (inline_dictionary) {
        for (const auto& [k, v] : inline_dictionary->entries) {
            if (k == key && !v.is(RawValueKind::Null)) return true;
        }
        return false;
    }
    return resource && contains_key(*resource, key);
}

std::optional<std::string> PropertyList::language_text(const LoadedDocument& document,
                                                       std::uint64_t maximum_depth) const {
    // The loop keeps overwriting `text`, so with duplicate /Lang keys the last one decides.
    if (inline_dictionary) {
        const RawString* text = nullptr;
        for (const auto& [k, v] : inline_dictionary->entries) {
            if (k == "Lang") text = v.string();
        }
        if (!text) return std::nullopt;
        return decode_text_string(text->bytes);
    }
    if (!resource) return std::nullopt;
    return dictionary_language_text(document, *resource, maximum_depth);
}

bool MarkedContentStack::inside_artifact() const {
    return std::any_of(open_.begin(), open_.end(),
                       [](const MarkedContent& m) { return m.is_artifact; });
}

bool MarkedContentStack::inside_tagged_content() const {
    return std::any_of(open_.begin(), open_.end(),
                       [](const MarkedContent& m) { return m.is_tagged_content; });
}

bool MarkedContentStack::actual_text_present() const {
    return std::any_of(open_.begin(), open_.end(),
                       [](const MarkedContent& m) { return m.actual_text_present; });
}

// Walks from the back, the innermost sequence, outward: for open sequences [MCID 3, none], the
// result is 3.
std::optional<std::int64_t> MarkedContentStack::innermost_mcid() const {
    for (auto m = open_.rbegin(); m != open_.rend(); ++m) {
        if (m->mcid) return m->mcid;
    }
    return std::nullopt;
}

// Precedence is any enclosing Lang, then the tagged-language entry for (page, innermost MCID),
// then the catalog.
bool MarkedContentStack::language_applies(std::optional<PdfObjectId> page,
                                          const TaggedTextLanguage* tagged,
                                          bool catalog_has_language) const {
    if (std::any_of(open_.begin(), open_.end(),
                    [](const MarkedContent& m) { return m.lang_present; })) {
        return true;
    }
    // Without a page the answer is false, even when the catalog has a language.
    if (!page) return false;
    if (const auto mcid = innermost_mcid()) {
        if (tagged && tagged->count({*page, *mcid})) return true;
    }
    return catalog_has_language;
}

void record_untagged_content(const MarkedContentStack& marked, const std::string& context,
                             std::optional<PdfObjectId> object_id, const char* what,
                             std::vector<RuleFailure>& out, bool summarise) {
    // One artifact or tagged sequence anywhere on the stack is enough to suppress the finding,
    // however deeply the content is nested.
    if (marked.inside_artifact() || marked.inside_tagged_content()) return;
    push_finding_parts(
        out, {context, " contains ", what, " that is neither /Artifact nor tagged real content"},
        object_id, summarise);
}

void record_artifact_if_nested(const MarkedContentStack& marked, const std::string& context,
                               std::optional<PdfObjectId> object_id,
                               std::vector<RuleFailure>& out) {
    if (!marked.inside_tagged_content()) return;
    out.push_back(RuleFailure{
        format_text("{} contains /Artifact marked content inside tagged content", context),
        object_id});
}

void record_tagged_content_if_nested_in_artifact(const MarkedContentStack& marked,
                                                 const std::string& context,
                                                 std::optional<PdfObjectId> object_id,
                                                 std::vector<RuleFailure>& out) {
    if (!marked.inside_artifact()) return;
    out.push_back(RuleFailure{
        format_text("{} contains tagged content inside /Artifact marked content", context),
        object_id});
}

}  // namespace vorn
