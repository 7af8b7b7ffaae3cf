#pragma once
// Embedded files: the catalog's EmbeddedFiles name tree, and every embedded-file
// specification among the document's indirect objects (a dictionary or stream with /EF).
// PDF/A-1 forbids embedding; PDF/A-2 wants both file names and embedded documents that are
// themselves PDF/A-1 or PDF/A-2; PDF/A-3 wants each specification associated through an /AF
// array, with an /AFRelationship and streams with a MIME type; PDF/UA-1 wants non-empty file
// names.
//
// Whether an embedded PDF conforms is decided by validating it, which only the engine can do:
// it hands in the check. The same stream named twice by one specification (as /F and /UF,
// the usual case) is validated once.

#include <cstdint>
#include <functional>
#include <set>
#include <string_view>
#include <vector>

#include "vorn/core/bytes.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/core/limits.hpp"
#include "vorn/core/result.hpp"
#include "vorn/model/reader.hpp"
#include "vorn/model/resolution.hpp"

namespace vorn {

// True when the document in `bytes` conforms to PDF/A-1b or PDF/A-2b. An error (a safety
// limit of the nested validation) ends the inspection.
using EmbeddedDocumentCheck = std::function<Result<bool>(ByteView bytes)>;

struct EmbeddedFileFindings {
    std::vector<RuleFailure> file_specs_with_embedded_files;
    std::vector<RuleFailure> file_specs_missing_f_or_uf;
    std::vector<RuleFailure> file_specs_missing_or_empty_f_or_uf;
    std::vector<RuleFailure> file_specs_missing_af_relationship;
    std::vector<RuleFailure> file_specs_not_associated;
    std::vector<RuleFailure> embedded_files_with_invalid_mime;
    std::vector<RuleFailure> embedded_files_not_pdfa;
};

// What the name-tree walk looks at: file specifications that embed a file (PDF/A-1), and the
// file names of those that do (PDF/UA-1).
struct NameTreeChecks {
    bool file_specs = false;
    bool file_names = false;
};

// The EmbeddedFiles name tree from `node`. Nodes on the current path are skipped (a cycle
// ends quietly); nesting beyond the depth limit and more nodes than the object limit fail.
Status inspect_name_tree(const LoadedDocument& doc, const PdfObject& node,
                         const SafetyLimits& limits, NameTreeChecks checks,
                         EmbeddedFileFindings& out);

// What the scan over every indirect object checks.
struct EmbeddedFileScan {
    bool file_names_present = false;    // /F and /UF both present (PDF/A-2, PDF/A-3)
    bool file_names_non_empty = false;  // /F and /UF both non-empty strings (PDF/UA-1)
    bool streams = false;               // inspect the embedded-file streams (PDF/A-2, PDF/A-3)
    bool conforming_documents = false;  // embedded files must be PDF/A-1 or -2 (PDF/A-2)
    bool associations = false;          // /AF, /AFRelationship and MIME types (PDF/A-3)
};

// `associated` holds the specifications some /AF array names; `check` judges embedded PDF
// files (no check: none conforms).
Status scan_embedded_file_specifications(const LoadedDocument& doc, const SafetyLimits& limits,
                                         EmbeddedFileScan scan,
                                         const std::set<PdfObjectId>& associated,
                                         const EmbeddedDocumentCheck& check,
                                         EmbeddedFileFindings& out);

// Adds the ids an /AF value names: the value itself when it is a reference, and the reference
// items of the array it resolves to.
Status collect_associated_file_spec_ids(const LoadedDocument& doc,
                                        const std::optional<PdfObject>& value,
                                        const SafetyLimits& limits, std::set<PdfObjectId>& ids);

// Every /AF of the catalog, the pages, their annotations and all indirect objects.
Result<std::set<PdfObjectId>> collect_associations(const LoadedDocument& doc,
                                                   const PdfObject& catalog,
                                                   const std::vector<PageEntry>& pages,
                                                   const SafetyLimits& limits);

// type/subtype, each part non-empty and made of ASCII letters, digits and + - . _ only.
bool is_mime_type(ByteView bytes);

}  // namespace vorn
