/*
 * Guards the XML reader against hostile packet text in three places. preflight_xml_depth scans the
 * raw text before any parse, counting open tags to bound nesting and refusing every "<!" construct
 * other than comments and CDATA. validate_xml_depth applies the same bound to the finished tree.
 * repair_xml_controls rewrites forbidden control characters, raw or written as numeric references,
 * to spaces. The two depth checks share one limit and one message.
 */
#include "vorn/metadata/xml_safety.hpp"

#include <vector>

#include "vorn/core/text_format.hpp"
#include "vorn/metadata/xml_tree.hpp"

namespace vorn {

namespace {

std::string depth_error() { return format_text("XML nesting depth exceeds {}", kXmlDepthLimit); }

// The whitespace allowed between a tag's last attribute and its '>', so that "<a />" is still read
// as self-closing.
bool is_tag_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// Codes below 0x20 other than TAB, LF and CR, plus DEL; code 0 counts as forbidden.
bool is_forbidden_control(unsigned code) {
    return (code < 0x20 && code != '\t' && code != '\n' && code != '\r') || code == 0x7F;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Length of a character reference to a forbidden control starting at `pos` (at "&#"), or 0.
std::size_t forbidden_reference_length(std::string_view text, std::size_t pos) {
    // i starts after "&#". Decimal references take up to 5 digits and hex ones (lowercase x only)
    // up to 4, which keeps code within 99999 or 0xFFFF. Example: "&#x1F;" reads 0x1F, finds ';'
    // and returns 6, while "&#9;" is a tab and returns 0.
    std::size_t i = pos + 2;
    const bool hex = i < text.size() && text[i] == 'x';
    if (hex) ++i;
    const std::size_t max_digits = hex ? 4 : 5;
    const std::size_t digits_start = i;
    unsigned code = 0;
    while (i < text.size() && i - digits_start < max_digits) {
        const char c = text[i];
        const int v = hex ? hex_value(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (v < 0) break;
        code = code * (hex ? 16u : 10u) + static_cast<unsigned>(v);
        ++i;
    }
    // No digits, the end of the text, or any character other than ';' after the digits means this
    // is not a complete reference.
    if (i == digits_start || i >= text.size() || text[i] != ';') return 0;
    return is_forbidden_control(code) ? i + 1 - pos : 0;
}

}  // namespace

std::optional<std::string> preflight_xml_depth(std::string_view text) {
    std::uint32_t depth = 0;
    std::size_t pos = 0;
    while (true) {
        const std::size_t lt = text.find('<', pos);
        if (lt == std::string_view::npos) return std::nullopt;
        const std::string_view rest = text.substr(lt);
        // The closer is searched from after the opener, so in "<!-->" the opener's own dashes
        // cannot close the comment.
        const auto skip_to = [&](std::string_view opener,
                                 std::string_view closer) -> std::optional<std::size_t> {
            const std::size_t end = text.find(closer, lt + opener.size());
            if (end == std::string_view::npos) return std::nullopt;
            return end + closer.size();
        };
        // These must be tested before the generic "<!" refusal, since comments and CDATA also
        // start with "<!". An XML declaration is a "<?" construct and is skipped the same way.
        if (rest.starts_with("<!--") || rest.starts_with("<![CDATA[") || rest.starts_with("<?")) {
            const bool comment = rest.starts_with("<!--");
            const bool cdata = rest.starts_with("<![CDATA[");
            const auto next = comment ? skip_to("<!--", "-->")
                              : cdata ? skip_to("<![CDATA[", "]]>")
                                      : skip_to("<?", "?>");
            if (!next) return std::string("unterminated XML construct");
            pos = *next;
            continue;
        }
        if (rest.starts_with("<!")) {
            return std::string(
                "DTD and XML declarations other than comments or CDATA are disabled");
        }
        // A tag: its end is the first '>' outside quoted attribute text.
        std::size_t i = lt + 1;
        char quote = 0;
        while (i < text.size()) {
            const char c = text[i];
            if (quote != 0) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
            ++i;
        }
        if (i >= text.size()) return std::string("unterminated XML tag");
        // A closing tag never takes the depth below zero.
        if (lt + 1 < text.size() && text[lt + 1] == '/') {
            if (depth > 0) --depth;
        } else {
            // Example: 129 nested open tags make depth 129, which exceeds 128, so the error is
            // returned at that tag, while "<br/>" adds nothing.
            std::size_t last = i;
            while (last > lt + 1 && is_tag_space(text[last - 1])) --last;
            const bool self_closing = last > lt + 1 && text[last - 1] == '/';
            if (!self_closing) {
                ++depth;
                if (depth > kXmlDepthLimit) return depth_error();
            }
        }
        pos = i + 1;
    }
}

// Uses an explicit stack rather than recursion, so a deep tree cannot exhaust the call stack. The
// root is depth 0 and its element children depth 1, so elements may nest up to kXmlDepthLimit
// deep. Only elements are pushed.
std::optional<std::string> validate_xml_depth(const XmlDocument& tree) {
    std::vector<std::pair<XmlNode, std::uint32_t>> stack;
    stack.emplace_back(tree.root(), 0);
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        if (depth > kXmlDepthLimit) return depth_error();
        for (const XmlNode child : node.children()) {
            if (child.is_element()) stack.emplace_back(child, depth + 1);
        }
    }
    return std::nullopt;
}

// Builds a copy and moves it in only when something changed. A forbidden reference becomes one
// space for its whole length, and an "&#" that is not one is copied like other text.
bool repair_xml_controls(std::string& text) {
    bool changed = false;
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '&' && i + 1 < text.size() && text[i + 1] == '#') {
            const std::size_t len = forbidden_reference_length(text, i);
            if (len > 0) {
                out.push_back(' ');
                i += len;
                changed = true;
                continue;
            }
        }
        // Bytes are read as unsigned, so UTF-8 bytes of 0x80 and above never match.
        if (is_forbidden_control(static_cast<unsigned char>(c))) {
            out.push_back(' ');
            changed = true;
        } else {
            out.push_back(c);
        }
        ++i;
    }
    if (changed) text = std::move(out);
    return changed;
}

}  // namespace vorn
