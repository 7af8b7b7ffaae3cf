#pragma once
// Turning input bytes into a loaded document and its summary, under the input-size,
// object-count and decompression limits. Loading is forgiving: a file the reader rejects
// strictly is retried on a repaired copy or leniently, so damaged files still get a report.
// The document summary is built here too, with the metadata inspector's XMP parser.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vorn/core/document.hpp"
#include "vorn/core/limits.hpp"
#include "vorn/core/profile.hpp"
#include "vorn/core/result.hpp"
#include "vorn/model/reader.hpp"
#include "vorn/model/resolution.hpp"
#include "vorn/syntax/raw_scanner.hpp"

namespace vorn {

struct ValidationPreparation {
    PdfDocument normalized;
    std::unique_ptr<LoadedDocument> document;
    RawScanIndex raw_scan;
    // Absent for encrypted documents whose content is not read; empty without a catalog.
    // Declared after `document` so its views are released before the document is.
    std::optional<std::vector<PageEntry>> pages;
    bool with_font_summary = true;
};

// Plain words for why input the reader refused cannot be read (empty, not a PDF, truncated,
// no or damaged cross-reference data), put before the reader's own text in the error.
std::string describe_unreadable_input(ByteView bytes);

Result<ValidationPreparation> prepare_for_validation_with_font_summary(ByteView bytes,
                                                                       const SafetyLimits& limits,
                                                                       bool with_font_summary);
inline Result<ValidationPreparation> prepare_for_validation(ByteView bytes,
                                                            const SafetyLimits& limits) {
    return prepare_for_validation_with_font_summary(bytes, limits, true);
}
inline Result<ValidationPreparation> prepare_for_validation_without_font_summary(
    ByteView bytes, const SafetyLimits& limits) {
    return prepare_for_validation_with_font_summary(bytes, limits, false);
}

// An encrypted document is prepared from its trailer alone. When the reader decrypted it (it
// opens with the empty user password), this reads its content as for any other document:
// PDF/UA-1 allows encryption, and the profile a document declares sits in its metadata.
Status open_encrypted_document(ValidationPreparation& preparation, const SafetyLimits& limits);
// Once the profile is known: PDF/A judges an encrypted document by its encryption alone; a
// PDF/UA-1 run of a document that needs a user password fails with a parse error, as nothing
// of it can be read.
Status settle_encrypted_document(ValidationPreparation& preparation, ValidationProfile profile);

// PDF/A judges every metadata stream of the file by the rules of the catalog's: reads the
// packets of the other objects' metadata streams into the summary. Nothing for other profiles
// or for a document whose content cannot be read.
Status attach_object_metadata(ValidationPreparation& preparation, const SafetyLimits& limits,
                              ValidationProfile profile);

// `serve_scanned` lets the document serve objects from the raw scan's parse where that parse
// reads what the reader would (see LoadedDocument::load); without it the reader parses all.
Result<std::unique_ptr<LoadedDocument>> load_document(ByteView bytes, const SafetyLimits& limits,
                                                      const RawScanIndex& raw_scan,
                                                      bool serve_scanned = true);

}  // namespace vorn
