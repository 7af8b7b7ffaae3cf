#pragma once
// Guards that run around the XML reader on untrusted packet text: a scan of the raw text that
// refuses document type declarations and hostile nesting before any tree is built, the same
// depth bound checked again on the finished tree, and the repair of control characters that
// producers leave in metadata. The reader itself lives in xml_tree; what the XMP packet means
// is xmp_packet's business.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

class XmlDocument;

inline constexpr std::uint32_t kXmlDepthLimit = 128;
inline constexpr std::uint32_t kXmlNodeLimit = 100000;

// Each returns the error text, or nothing when the text or tree is acceptable.
std::optional<std::string> preflight_xml_depth(std::string_view text);
std::optional<std::string> validate_xml_depth(const XmlDocument& tree);

// Replaces C0 controls other than TAB, LF and CR, and DEL, by a space: raw ones, and numeric
// character references to them. Returns whether anything changed.
bool repair_xml_controls(std::string& text);

}  // namespace vorn
