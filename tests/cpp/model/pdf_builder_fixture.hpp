#pragma once
// Loads builder output through the reader layer for model tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/pdf_builder.hpp"
#include "vorn/engine/loading.hpp"

namespace vorn {

// A loaded document together with the bytes it reads from (the reader does not copy them).
class Loaded {
public:
    explicit Loaded(std::string bytes, const SafetyLimits& limits = {})
        : bytes_(std::make_unique<std::string>(std::move(bytes))) {
        auto scan = scan_raw_index(*bytes_, limits);
        if (!scan) {
            ADD_FAILURE() << scan.error().display();
            return;
        }
        auto doc = load_document(*bytes_, limits, *scan);
        if (!doc) {
            error_ = doc.error();
            return;
        }
        doc_ = std::move(*doc);
    }
    bool ok() const { return doc_ != nullptr; }
    const PdfError& error() const { return error_; }
    const LoadedDocument& get() const { return *doc_; }
    std::optional<PdfObject> object(PdfObjectId id) const { return doc_->object(id); }

private:
    std::unique_ptr<std::string> bytes_;
    std::unique_ptr<LoadedDocument> doc_;
    PdfError error_;
};

inline Loaded load_ok(std::string bytes) {
    Loaded loaded(std::move(bytes));
    if (!loaded.ok()) ADD_FAILURE() << loaded.error().display();
    return loaded;
}

}  // namespace vorn
