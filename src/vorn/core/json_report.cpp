/*
 * Turns a ValidationReport into a JsonValidationReport record and writes that record as compact
 * JSON text by hand. json_report copies the summary fields, passes the source name through
 * utf8_lossy and converts each failure to a JsonFailure; it fills occurrences and
 * occurrences_omitted only when details is asked for. to_json_text then writes the members in a
 * fixed order, using append_failures for both arrays and append_json_string for every string.
 */
#include "vorn/core/json_report.hpp"

#include <cstdio>

#include "vorn/core/quoted.hpp"

namespace vorn {

JsonValidationReport json_report(const ValidationReport& report, bool details) {
    JsonValidationReport out;
    // The source may hold any bytes; the lossy conversion turns invalid UTF-8 into U+FFFD before
    // the writer, which copies bytes from 0x80 up unchanged.
    if (report.source) out.file = utf8_lossy(*report.source);
    out.profile = report.profile;
    out.compliant = report.is_compliant;
    out.rules = report.rules;
    out.checks = report.checks;
    out.failures.reserve(report.failures.size());
    for (const ValidationFailure& f : report.failures) {
        out.failures.push_back(JsonFailure{f.rule_id, f.message, f.object_id, f.category, f.page});
    }
    // Without details the occurrence members stay empty and to_json_text omits them, even when the
    // report holds occurrences.
    if (details) {
        out.details = true;
        out.occurrences.reserve(report.occurrences.size());
        for (const ValidationOccurrence& o : report.occurrences) {
            out.occurrences.push_back(JsonFailure{o.rule_id, o.message, o.object_id, o.category,
                                                  o.page});
        }
        out.occurrences_omitted = report.occurrences_omitted;
    }
    return out;
}

namespace {

void append_failures(std::string& out, const std::vector<JsonFailure>& failures, bool pages) {
    out += '[';
    for (std::size_t i = 0; i < failures.size(); ++i) {
        const JsonFailure& f = failures[i];
        if (i) out += ',';
        out += "{\"rule\":";
        append_json_string(out, f.rule);
        out += ",\"message\":";
        append_json_string(out, f.message);
        out += ",\"object_id\":";
        if (f.object_id) {
            out += "{\"object_number\":" + std::to_string(f.object_id->object_number) +
                   ",\"generation\":" + std::to_string(f.object_id->generation) + "}";
        } else {
            out += "null";
        }
        // The page member appears only in the detailed form, as a number or null.
        if (pages) out += ",\"page\":" + (f.page ? std::to_string(*f.page) : "null");
        out += ",\"category\":";
        out += f.category == FailureCategory::Metadata ? "\"metadata\"" : "\"conformance\"";
        out += '}';
    }
    out += ']';
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    out.push_back('"');
    for (char c : text) {
        // The range test uses the unsigned byte: as a signed char, bytes from 0x80 up would be
        // negative and would be escaped as controls.
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (b < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", b);
                    out += buf;
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
}

std::string to_json_text(const JsonValidationReport& r) {
    std::string out = "{";
    // A missing file leaves the member out, while a missing profile is written as null.
    if (r.file) {
        out += "\"file\":";
        append_json_string(out, *r.file);
        out += ',';
    }
    out += "\"profile\":";
    if (r.profile) {
        append_json_string(out, as_str(*r.profile));
    } else {
        out += "null";
    }
    out += ",\"compliant\":";
    out += r.compliant ? "true" : "false";
    if (r.rules) {
        out += ",\"rules\":{\"total\":" + std::to_string(r.rules->total) +
               ",\"passed\":" + std::to_string(r.rules->passed) +
               ",\"failed\":" + std::to_string(r.rules->failed) + "}";
    }
    if (r.checks) out += ",\"checks\":{\"failed\":" + std::to_string(r.checks->failed) + "}";
    out += ",\"failures\":";
    append_failures(out, r.failures, r.details);
    if (r.details) {
        out += ",\"occurrences\":";
        append_failures(out, r.occurrences, true);
        out += ",\"occurrences_omitted\":{";
        bool first = true;
        // std::map iterates in key order, so the omitted counts come out sorted by rule id and the
        // same report always gives the same text.
        for (const auto& [rule, count] : r.occurrences_omitted) {
            if (!first) out += ',';
            first = false;
            append_json_string(out, rule);
            out += ':' + std::to_string(count);
        }
        out += '}';
    }
    // Only a recorded error adds this member; any kind other than Parser is written as
    // "operational".
    if (r.error) {
        out += ",\"error\":{\"kind\":";
        out += r.error->kind == JsonErrorKind::Parser ? "\"parser\"" : "\"operational\"";
        out += ",\"rule\":";
        append_json_string(out, r.error->rule);
        out += ",\"message\":";
        append_json_string(out, r.error->message);
        out += '}';
    }
    out += '}';
    return out;
}

}  // namespace vorn
