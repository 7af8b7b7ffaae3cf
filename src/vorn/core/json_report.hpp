#pragma once
// The JSON form of a report: an intermediate record that fixes member names and optional
// members, and a compact writer for it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vorn/core/report.hpp"

namespace vorn {

struct JsonFailure {
    std::string rule;
    std::string message;
    std::optional<PdfObjectId> object_id;
    FailureCategory category = FailureCategory::Conformance;
    std::optional<std::uint32_t> page;  // written only in the detailed form
};

enum class JsonErrorKind : std::uint8_t { Parser, Operational };

struct JsonError {
    JsonErrorKind kind = JsonErrorKind::Parser;
    std::string rule;
    std::string message;
};

struct JsonValidationReport {
    std::optional<std::string> file;
    std::optional<ValidationProfile> profile;
    bool compliant = false;
    std::optional<ValidationCounts> rules;
    std::optional<ValidationCheckCounts> checks;
    std::vector<JsonFailure> failures;
    std::optional<JsonError> error;
    // The detailed form: failures carry their page, and every occurrence follows them.
    bool details = false;
    std::vector<JsonFailure> occurrences;
    std::map<std::string, std::uint64_t> occurrences_omitted;
};

// With `details` (of a report made with details), the detailed form.
JsonValidationReport json_report(const ValidationReport& report, bool details = false);
std::string to_json_text(const JsonValidationReport& report);
// Appends `text` as a JSON string literal.
void append_json_string(std::string& out, std::string_view text);

}  // namespace vorn
