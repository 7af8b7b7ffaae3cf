#pragma once
// The marked-content bookkeeping of the content executor: the stack of open marked-content
// sequences with what each declares (artifact, MCID, ActualText, Lang), the property list a
// sequence takes its entries from, and the tagging findings of PDF/UA content that depend
// only on that stack. Executing operators and resolving resources stay with the executor.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vorn/core/bytes.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/model/reader.hpp"
#include "vorn/structure/structure_findings.hpp"
#include "vorn/model/raw_value.hpp"

namespace vorn {

struct MarkedContent {
    bool actual_text_present = false;
    bool lang_present = false;
    std::optional<std::int64_t> mcid;
    bool is_artifact = false;
    bool is_tagged_content = false;
};

// A property list of marked content, inline in the content or taken from the resources.
struct PropertyList {
    const RawDictionary* inline_dictionary = nullptr;
    std::optional<PdfObject> resource;

    // The key is present with a value other than null.
    bool has(ByteView key) const;
    // The decoded text of /Lang when it is (or, in the resources, resolves to) a string.
    std::optional<std::string> language_text(const LoadedDocument& document,
                                             std::uint64_t maximum_depth) const;
};

class MarkedContentStack {
public:
    void push(const MarkedContent& m) { open_.push_back(m); }
    // An unbalanced EMC closes nothing.
    void pop() {
        if (!open_.empty()) open_.pop_back();
    }
    void clear() { open_.clear(); }

    bool inside_artifact() const;
    bool inside_tagged_content() const;
    bool actual_text_present() const;
    // The MCID of the innermost sequence that has one.
    std::optional<std::int64_t> innermost_mcid() const;
    // Text here has a language: a Lang on an enclosing sequence, the structure element of
    // the innermost MCID on this page, or else the catalog's.
    bool language_applies(std::optional<PdfObjectId> page, const TaggedTextLanguage* tagged,
                          bool catalog_has_language) const;

private:
    std::vector<MarkedContent> open_;
};

// Content that paints and is neither an artifact nor tagged; `what` names the kind of
// content ("text", "path painting", ...). `summarise` as push_finding takes it.
void record_untagged_content(const MarkedContentStack& marked, const std::string& context,
                             std::optional<PdfObjectId> object_id, const char* what,
                             std::vector<RuleFailure>& out, bool summarise = false);
// An /Artifact sequence opened inside tagged content.
void record_artifact_if_nested(const MarkedContentStack& marked, const std::string& context,
                               std::optional<PdfObjectId> object_id, std::vector<RuleFailure>& out);
// Tagged content (a sequence with an MCID) opened inside an /Artifact sequence.
void record_tagged_content_if_nested_in_artifact(const MarkedContentStack& marked,
                                                 const std::string& context,
                                                 std::optional<PdfObjectId> object_id,
                                                 std::vector<RuleFailure>& out);

}  // namespace vorn
