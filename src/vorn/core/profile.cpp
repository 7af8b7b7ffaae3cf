/*
 * Looks up each profile's code, PDF/A part, conformance letter, check count and rule prefix in one
 * table indexed by the enum. It parses user spellings back to a profile by matching them against
 * the codes.
 */
#include "vorn/core/profile.hpp"

namespace vorn {
namespace {

struct ProfileInfo {
    std::string_view code;
    int part;  // 0 for PDF/UA
    char conformance;
    std::uint64_t checks;
    std::string_view prefix;
};

// Rows must follow the enum's declaration order, since info indexes this table by the enum's
// value.
constexpr ProfileInfo kInfo[] = {
    {"1b", 1, 'b', 134, ""},       {"1a", 1, 'a', 140, ""},       {"2b", 2, 'b', 144, "PDFA2B"},
    {"2a", 2, 'a', 154, "PDFA2A"}, {"2u", 2, 'u', 146, "PDFA2U"}, {"3b", 3, 'b', 146, "PDFA3B"},
    {"3a", 3, 'a', 156, "PDFA3A"}, {"3u", 3, 'u', 148, "PDFA3U"}, {"ua1", 0, 0, 104, ""},
};

const ProfileInfo& info(ValidationProfile p) { return kInfo[static_cast<std::size_t>(p)]; }

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

std::string_view as_str(ValidationProfile profile) { return info(profile).code; }

std::string display_name(ValidationProfile profile) {
    const auto code = as_str(profile);
    // For example, "ua1" gives "PDF/UA-1" and "2b" gives "PDF/A-2b".
    if (code.starts_with("ua")) return "PDF/UA-" + std::string(code.substr(2));
    return "PDF/A-" + std::string(code);
}

std::optional<int> pdfa_part(ValidationProfile profile) {
    const int part = info(profile).part;
    if (part == 0) return std::nullopt;
    return part;
}

std::optional<char> pdfa_conformance(ValidationProfile profile) {
    const char c = info(profile).conformance;
    if (c == 0) return std::nullopt;
    return c;
}

std::uint64_t implemented_check_count(ValidationProfile profile) { return info(profile).checks; }

std::string_view remapped_rule_prefix(ValidationProfile profile) { return info(profile).prefix; }

std::optional<ValidationProfile> profile_from_str(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_space(text[begin])) ++begin;
    while (end > begin && is_space(text[end - 1])) --end;
    std::string s;
    // After trimming, separators are dropped and ASCII letters lowered, so " PDF/A-1b " becomes
    // "pdfa1b".
    for (char c : text.substr(begin, end - begin)) {
        if (c == '-' || c == '/' || c == '_') continue;
        s.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
    }
    // Long forms lose their prefix: "pdfua1" becomes "ua1" and "pdfa2u" becomes "2u". Strings of
    // four or more characters without "pdfa" fail, and shorter ones such as "3a" are matched as
    // they are.
    if (s.size() > 4 && s.starts_with("pdfua")) {
        s = "ua" + s.substr(5);
    } else if (s.size() >= 4) {
        if (!s.starts_with("pdfa") || s.size() == 4) return std::nullopt;
        s = s.substr(4);
    }
    for (ValidationProfile p : kAllProfiles) {
        if (as_str(p) == s) return p;
    }
    return std::nullopt;
}

}  // namespace vorn
