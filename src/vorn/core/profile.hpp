#pragma once
// The conformance profiles, their codes and texts, and the profile parser callers use.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// Declaration order matters: "from PdfA2b on" comparisons rely on it.
enum class ValidationProfile : std::uint8_t {
    PdfA1b,
    PdfA1a,
    PdfA2b,
    PdfA2a,
    PdfA2u,
    PdfA3b,
    PdfA3a,
    PdfA3u,
    PdfUa1,
};

inline constexpr std::array<ValidationProfile, 9> kAllProfiles = {
    ValidationProfile::PdfA1b, ValidationProfile::PdfA1a, ValidationProfile::PdfA2b,
    ValidationProfile::PdfA2a, ValidationProfile::PdfA2u, ValidationProfile::PdfA3b,
    ValidationProfile::PdfA3a, ValidationProfile::PdfA3u, ValidationProfile::PdfUa1,
};

std::string_view as_str(ValidationProfile profile);
std::string display_name(ValidationProfile profile);
std::optional<int> pdfa_part(ValidationProfile profile);
std::optional<char> pdfa_conformance(ValidationProfile profile);
std::uint64_t implemented_check_count(ValidationProfile profile);
// The prefix that PDF/A-1 rule ids take in this profile's reports; empty when unchanged.
std::string_view remapped_rule_prefix(ValidationProfile profile);

inline bool is_pdfa_2_or_3(ValidationProfile p) {
    const auto part = pdfa_part(p);
    return part == 2 || part == 3;
}
inline bool is_pdfa_1(ValidationProfile p) { return pdfa_part(p) == 1; }
inline bool is_pdfua(ValidationProfile p) { return p == ValidationProfile::PdfUa1; }
inline bool permits_transparency(ValidationProfile p) { return p >= ValidationProfile::PdfA2b; }
inline bool permits_xref_streams(ValidationProfile p) { return p >= ValidationProfile::PdfA2b; }
inline bool requires_tagged_structure(ValidationProfile p) {
    return p == ValidationProfile::PdfA1a || p == ValidationProfile::PdfA2a ||
           p == ValidationProfile::PdfA3a;
}

struct ParseValidationProfileError {
    std::string input;  // exactly as passed in, untrimmed
    std::string display() const { return "unknown validation profile: " + input; }
};

// Accepts the usual spellings: "PDF/A-1b", "pdfa_2u", " 3A ", "PDF/UA-1", "ua1".
std::optional<ValidationProfile> profile_from_str(std::string_view text);

}  // namespace vorn
