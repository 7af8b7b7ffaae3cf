/*
 * Checks embedded-file specifications in two ways, a walk of the EmbeddedFiles name tree
 * (NameTreeWalk) and a scan of every indirect object whose dictionary has /EF (Scanner), and both
 * write into one EmbeddedFileFindings. The walk recurses through /Kids and visits each value of a
 * /Names array. It counts nodes and values against the object limit, and an ancestor set stops
 * cycles. The scanner checks file names and associations for each specification, then examines its
 * /EF streams for a MIME /Subtype and, through the caller's check, for a conforming embedded PDF,
 * caching verdicts by stream id. collect_associations has to run before the scan because its id
 * set is what marks a specification as associated.
 */
#include "vorn/structure/embedded_files.hpp"

#include <map>
#include <string>
#include <utility>

#include "vorn/core/text_format.hpp"
#include "vorn/structure/file_specs.hpp"

namespace vorn {

namespace {

// State for one walk: ancestors holds only the reference ids on the current path, inserted before
// descending and erased after. A node reached through two different /Kids arrays is therefore
// walked twice, but a cycle stops. steps counts across the whole walk.
struct NameTreeWalk {
    const LoadedDocument& doc;
    const SafetyLimits& limits;
    NameTreeChecks checks;
    EmbeddedFileFindings& out;
    std::set<PdfObjectId> ancestors;
    std::uint64_t steps = 0;

    // Nodes and the entries of their /Names arrays both count against the object limit: a
    // node shared by many /Kids arrays is walked once per reference, and a long /Names array
    // in it must not be read that many times over.
    Status count_step() {
        // Saturating, so the counter cannot wrap back to a small value. With max_object_count
        // 1000, the 1001st node or /Names value fails.
        steps = saturating_add(steps, 1);
        if (steps > limits.max_object_count) {
            return PdfError::too_many_objects(steps, limits.max_object_count);
        }
        return {};
    }

    Status walk(const PdfObject& node, std::uint64_t depth) {
        // Depth is checked before a step is counted, so a node nested too deep fails even when
        // step budget remains.
        if (depth > limits.max_reference_depth) {
            return PdfError::reference_depth(limits.max_reference_depth);
        }
        if (Status s = count_step(); !s) return s;
        // A direct node has no id, so it is walked without the cycle guard.
        if (!node.is_reference()) return walk_node(node, depth);
        const PdfObjectId id = node.reference_id();
        // An id already on the current path is a cycle: the branch ends with success rather than
        // an error.
        if (!ancestors.insert(id).second) return {};
        Status status = walk_node(node, depth);
        // Erased once the subtree is done, so the same node under a sibling branch is still
        // walked.
        ancestors.erase(id);
        return status;
    }

    Status walk_node(const PdfObject& node, std::uint64_t depth) {
        const std::uint64_t max_depth = limits.max_reference_depth;
        auto resolved = resolve_optional(doc, node, max_depth);
        if (!resolved) return std::move(resolved).error();
        // A dangling reference or a non-dictionary node adds nothing and is not an error.
        if (!resolved->has_value() || !(*resolved)->has_dictionary()) return {};
        const PdfObject& dict = **resolved;

        auto names = resolved_entry(doc, dict, "Names", max_depth);
        if (!names) return std::move(names).error();
        if (names->has_value() && (*names)->is_array()) {
            const PdfObject& array = **names;
            // /Names alternates keys and values, so only odd indices are values. For [k0 v0 k1
            // v1], i takes 1 and then 3, and a trailing key with no value is never read.
            for (std::size_t i = 1; i < array.size(); i += 2) {
                if (Status s = count_step(); !s) return s;
                if (Status s = value(array.at(i)); !s) return s;
            }
        }

        auto kids = resolved_entry(doc, dict, "Kids", max_depth);
        if (!kids) return std::move(kids).error();
        // A leaf without /Kids ends here. Depth grows by one per /Kids level, not per reference
        // hop.
        if (!kids->has_value() || !(*kids)->is_array()) return {};
        const PdfObject& array = **kids;
        for (std::size_t i = 0; i < array.size(); ++i) {
            if (Status s = walk(array.at(i), depth + 1); !s) return s;
        }
        return {};
    }

    // Runs each enabled check on one name-tree value, so a single value may produce two findings.
    Status value(const PdfObject& value) {
        const std::uint64_t max_depth = limits.max_reference_depth;
        if (checks.file_names) {
            auto spec = resolve_optional(doc, value, max_depth);
            if (!spec) return std::move(spec).error();
            // Only specifications that embed (have /EF) are held to the file-name rule. The
            // finding carries no id because the value may be direct.
            if (spec->has_value() && (*spec)->is_dictionary() && contains_key(**spec, "EF")) {
                auto file = has_non_empty_string_entry(doc, **spec, "F", max_depth);
                if (!file) return std::move(file).error();
                // /UF is looked up only when /F passed, so a missing or empty /F, /UF or both
                // records a single finding.
                bool both = *file;
                if (both) {
                    auto unicode = has_non_empty_string_entry(doc, **spec, "UF", max_depth);
                    if (!unicode) return std::move(unicode).error();
                    both = *unicode;
                }
                if (!both) {
                    out.file_specs_missing_or_empty_f_or_uf.push_back(RuleFailure{
                        "embedded-file specification is missing or has an empty /F or /UF", {}});
                }
            }
        }
        if (checks.file_specs) {
            auto finding = inspect_file_spec(
                doc, value, "file specification in the EmbeddedFiles name tree", limits);
            if (!finding) return std::move(finding).error();
            if (finding->has_value()) {
                out.file_specs_with_embedded_files.push_back(std::move(**finding));
            }
        }
        return {};
    }
};

// Each half of type/subtype may hold only ASCII letters, digits and + - . _ bytes, so "text/plain"
// passes while "text/plain; charset=utf-8" fails at the ';' and the space.
bool is_mime_part_byte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.' || c == '_';
}

bool is_mime_part(ByteView part) {
    // An empty half fails, which rejects "text/" and "/plain".
    if (part.empty()) return false;
    for (const char c : part) {
        if (!is_mime_part_byte(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// The embedded-file scan, one specification at a time.
class Scanner {
public:
    // depth_ is taken once from limits and bounds every resolution the scanner makes. associated_
    // and check_ are held by reference and must outlive the scanner.
    Scanner(const LoadedDocument& doc, const SafetyLimits& limits, EmbeddedFileScan scan,
            const std::set<PdfObjectId>& associated, const EmbeddedDocumentCheck& check,
            EmbeddedFileFindings& out)
        : doc_(doc),
          limits_(limits),
          depth_(limits.max_reference_depth),
          scan_(scan),
          associated_(associated),
          check_(check),
          out_(out) {}

    Status specification(PdfObjectId id, const PdfObject& spec);

private:
    Status stream(PdfObjectId id, std::string_view key, const PdfObject& value,
                  std::optional<PdfObjectId> stream_id);
    Result<bool> conforming_document(const PdfObject& value, std::optional<PdfObjectId> stream_id);

    const LoadedDocument& doc_;
    const SafetyLimits& limits_;
    std::uint64_t depth_;
    EmbeddedFileScan scan_;
    const std::set<PdfObjectId>& associated_;
    const EmbeddedDocumentCheck& check_;
    EmbeddedFileFindings& out_;
    // Verdicts on embedded streams already validated, by stream id.
    std::map<PdfObjectId, bool> verdicts_;
};

// Each enabled check adds its own finding. Only the stream checks need /EF resolved, so they come
// last and are skipped entirely when scan_.streams is off, which also skips the MIME and
// conformance checks.
Status Scanner::specification(PdfObjectId id, const PdfObject& spec) {
    // Presence only: an empty /F passes here and is caught by file_names_non_empty.
    if (scan_.file_names_present && !(contains_key(spec, "F") && contains_key(spec, "UF"))) {
        out_.file_specs_missing_f_or_uf.push_back(
            RuleFailure{"embedded-file specification is missing /F or /UF", id});
    }
    if (scan_.file_names_non_empty) {
        auto file = has_non_empty_string_entry(doc_, spec, "F", depth_);
        if (!file) return std::move(file).error();
        bool both = *file;
        if (both) {
            auto unicode = has_non_empty_string_entry(doc_, spec, "UF", depth_);
            if (!unicode) return std::move(unicode).error();
            both = *unicode;
        }
        if (!both) {
            out_.file_specs_missing_or_empty_f_or_uf.push_back(RuleFailure{
                "embedded-file specification is missing or has an empty /F or /UF", id});
        }
    }
    if (scan_.associations) {
        auto relationship = resolved_name(doc_, spec, "AFRelationship", depth_);
        if (!relationship) return std::move(relationship).error();
        if (!relationship->has_value()) {
            out_.file_specs_missing_af_relationship.push_back(
                RuleFailure{"associated-file specification is missing /AFRelationship", id});
        }
        // Matched by this object's id against the ids that collect_associations gathered from /AF
        // values.
        if (associated_.count(id) == 0) {
            out_.file_specs_not_associated.push_back(RuleFailure{
                "embedded-file specification is not referenced by an /AF association", id});
        }
    }
    if (!scan_.streams) return {};
    auto ef = resolved_entry(doc_, spec, "EF", depth_);
    if (!ef) return std::move(ef).error();
    if (!ef->has_value() || !(*ef)->is_dictionary()) return {};
    // /F and /UF are inspected separately, so a stream lacking a MIME type under both keys yields
    // two findings. The same stream id under both keys is decoded and validated only once, through
    // verdicts_.
    for (const std::string_view key : {"F", "UF"}) {
        const auto entry = (*ef)->get(key);
        // A key missing from /EF is simply skipped.
        if (!entry) continue;
        auto value = resolve_optional(doc_, *entry, depth_);
        if (!value) return std::move(value).error();
        if (!value->has_value()) continue;
        std::optional<PdfObjectId> stream_id;
        // Only an indirect stream has an id to cache its verdict under. A direct one is validated
        // on each visit.
        if (entry->is_reference()) stream_id = entry->reference_id();
        if (Status s = stream(id, key, **value, stream_id); !s) return s;
    }
    return {};
}

Status Scanner::stream(PdfObjectId id, std::string_view key, const PdfObject& value,
                       std::optional<PdfObjectId> stream_id) {
    if (scan_.associations) {
        bool mime = false;
        // A non-stream value, a missing /Subtype or a non-name /Subtype all count as having no
        // valid MIME type.
        if (value.is_stream()) {
            if (const auto subtype = value.get("Subtype")) {
                const auto name = subtype->as_name();
                mime = name && is_mime_type(*name);
            }
        }
        if (!mime) {
            out_.embedded_files_with_invalid_mime.push_back(RuleFailure{
                format_text("embedded-file stream /{} has no valid MIME /Subtype", key), id});
        }
    }
    if (scan_.conforming_documents) {
        auto conforming = conforming_document(value, stream_id);
        if (!conforming) return std::move(conforming).error();
        if (!*conforming) {
            out_.embedded_files_not_pdfa.push_back(RuleFailure{
                format_text("embedded-file stream /{} is not a valid PDF/A-1 or PDF/A-2 document",
                            key),
                id});
        }
    }
    return {};
}

Result<bool> Scanner::conforming_document(const PdfObject& value,
                                          std::optional<PdfObjectId> stream_id) {
    // A non-stream cannot hold a document, so it is judged non-conforming without decoding and
    // without caching.
    if (!value.is_stream()) return false;
    if (stream_id) {
        if (const auto it = verdicts_.find(*stream_id); it != verdicts_.end()) return it->second;
    }
    auto decoded = doc_.decode_stream(value, limits_.max_decoded_stream_size);
    bool verdict = false;
    // Any decode failure other than exceeding the size ceiling just leaves the verdict false.
    // Exceeding the ceiling aborts the whole scan, and nothing is cached.
    if (!decoded) {
        if (decoded.error().ceiling_exceeded) {
            return PdfError::content_decode_limit(limits_.max_decoded_stream_size);
        }
    } else if (decoded->size() >= 5 && decoded->compare(0, 5, "%PDF-") == 0 && check_) {
        auto conforms = check_(*decoded);
        if (!conforms) return std::move(conforms).error();
        verdict = *conforms;
    }
    // Both true and false verdicts are stored, so a second key naming the same stream is not
    // decoded again.
    if (stream_id) verdicts_[*stream_id] = verdict;
    return verdict;
}

}  // namespace

Status inspect_name_tree(const LoadedDocument& doc, const PdfObject& node,
                         const SafetyLimits& limits, NameTreeChecks checks,
                         EmbeddedFileFindings& out) {
    // Each call starts a fresh walk with no ancestors and a zero step count, so separate trees do
    // not share the budget.
    NameTreeWalk walk{doc, limits, checks, out, {}, 0};
    return walk.walk(node, 0);
}

Status scan_embedded_file_specifications(const LoadedDocument& doc, const SafetyLimits& limits,
                                         EmbeddedFileScan scan,
                                         const std::set<PdfObjectId>& associated,
                                         const EmbeddedDocumentCheck& check,
                                         EmbeddedFileFindings& out) {
    Scanner scanner(doc, limits, scan, associated, check, out);
    // Visits indirect objects in object_ids order. Only objects with a dictionary containing /EF
    // are treated as specifications.
    for (const PdfObjectId& id : doc.object_ids()) {
        const auto object = doc.object(id);
        if (!object || !object->has_dictionary() || !contains_key(*object, "EF")) continue;
        // The first error stops the scan. Findings pushed before it stay in out.
        if (Status s = scanner.specification(id, *object); !s) return s;
    }
    return {};
}

Status collect_associated_file_spec_ids(const LoadedDocument& doc,
                                        const std::optional<PdfObject>& value,
                                        const SafetyLimits& limits, std::set<PdfObjectId>& ids) {
    if (!value) return {};
    if (value->is_reference()) ids.insert(value->reference_id());
    auto resolved = resolve_optional(doc, *value, limits.max_reference_depth);
    if (!resolved) return std::move(resolved).error();
    if (!resolved->has_value() || !(*resolved)->is_array()) return {};
    const PdfObject& array = **resolved;
    for (std::size_t i = 0; i < array.size(); ++i) {
        // Only reference items add ids. An inline specification dictionary in the array has no id
        // to record.
        const PdfObject item = array.at(i);
        if (item.is_reference()) ids.insert(item.reference_id());
    }
    return {};
}

Result<std::set<PdfObjectId>> collect_associations(const LoadedDocument& doc,
                                                   const PdfObject& catalog,
                                                   const std::vector<PageEntry>& pages,
                                                   const SafetyLimits& limits) {
    const std::uint64_t depth = limits.max_reference_depth;
    std::set<PdfObjectId> ids;
    if (Status s = collect_associated_file_spec_ids(doc, catalog.get("AF"), limits, ids); !s) {
        return std::move(s).error();
    }
    for (const PageEntry& entry : pages) {
        const auto page = entry.resolve(doc);
        // A page that fails to resolve is skipped rather than failing the collection.
        if (!page) continue;
        if (Status s = collect_associated_file_spec_ids(doc, page->get("AF"), limits, ids); !s) {
            return std::move(s).error();
        }
        auto annots = resolved_entry(doc, *page, "Annots", depth);
        if (!annots) return std::move(annots).error();
        if (!annots->has_value() || !(*annots)->is_array()) continue;
        const PdfObject& array = **annots;
        for (std::size_t i = 0; i < array.size(); ++i) {
            auto annot = resolve_optional(doc, array.at(i), depth);
            if (!annot) return std::move(annot).error();
            if (!annot->has_value() || !(*annot)->is_dictionary()) continue;
            if (Status s = collect_associated_file_spec_ids(doc, (*annot)->get("AF"), limits, ids);
                !s) {
                return std::move(s).error();
            }
        }
    }
    // This pass covers the catalog, pages and annotations again when they are indirect objects.
    // The set makes those repeats harmless.
    for (const PdfObjectId& id : doc.object_ids()) {
        const auto object = doc.object(id);
        if (!object || !object->has_dictionary()) continue;
        if (Status s = collect_associated_file_spec_ids(doc, object->get("AF"), limits, ids); !s) {
            return std::move(s).error();
        }
    }
    return ids;
}

bool is_mime_type(ByteView bytes) {
    // Split at the first '/'. A second slash falls into the subtype and fails there, so "a/b/c" is
    // rejected.
    const auto slash = bytes.find('/');
    if (slash == ByteView::npos) return false;
    return is_mime_part(bytes.substr(0, slash)) && is_mime_part(bytes.substr(slash + 1));
}

}  // namespace vorn
