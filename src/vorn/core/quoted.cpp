#include "vorn/core/quoted.hpp"

#include <unicode/uchar.h>

#include <cstdio>

namespace vorn {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at `pos`; returns the code point, or U+FFFD and advances over
// the longest invalid prefix (one byte), as lossy converters customarily do.
char32_t next_code_point(std::string_view s, std::size_t& pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // Lead bytes C0, C1 and F5 to FF start no valid sequence and fall to the single-byte
    // replacement below.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        ++pos;
        return kReplacement;
    }
    std::size_t i = 1;
    for (; i < static_cast<std::size_t>(len); ++i) {
        if (pos + i >= s.size()) break;
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) break;
        const char32_t next = (cp << 6) | (b & 0x3F);
        // Reject overlong forms, surrogates and values beyond U+10FFFF as early as possible,
        // so the bytes after the invalid prefix are decoded on their own.
        if (i == 1) {
            // These second-byte limits exclude overlong three- and four-byte forms (E0, F0),
            // surrogates (ED) and values past U+10FFFF (F4).
            if ((len == 3 && b0 == 0xE0 && b < 0xA0) || (len == 3 && b0 == 0xED && b > 0x9F) ||
                (len == 4 && b0 == 0xF0 && b < 0x90) || (len == 4 && b0 == 0xF4 && b > 0x8F)) {
                break;
            }
        }
        cp = next;
    }
    if (i < static_cast<std::size_t>(len) || cp < min) {
        // i counts the lead byte plus the continuation bytes accepted, so a truncated E2 82 at the
        // end of input is skipped as two bytes and yields one U+FFFD, while E2 82 AC decodes to
        // U+20AC.
        pos += i;
        return kReplacement;
    }
    pos += static_cast<std::size_t>(len);
    return cp;
}

bool needs_unicode_escape(char32_t c) {
    const auto cp = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(cp, UCHAR_GRAPHEME_EXTEND)) return true;
    switch (u_charType(cp)) {
        case U_SPACE_SEPARATOR:
            // Only the ASCII space passes; other spaces, such as U+00A0, are escaped so they stay
            // visible.
            return c != U' ';
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Expects a scalar value up to U+10FFFF, as next_code_point returns; for example, U+20AC becomes
// E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string utf8_lossy(std::string_view bytes) {
    // Valid input is copied unchanged; otherwise each invalid run becomes a three-byte U+FFFD, so
    // the output can be longer than the input.
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    std::size_t pos = 0;
    while (pos < bytes.size()) append_utf8(out, next_code_point(bytes, pos));
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const std::size_t before = pos;
        const char32_t cp = next_code_point(bytes, pos);
        if (cp == kReplacement) {
            // A genuine U+FFFD is three bytes EF BF BD; anything else was a decoding error.
            if (pos - before != 3 || bytes.substr(before, 3) != "\xEF\xBF\xBD") return false;
        }
    }
    return true;
}

std::string quote_text(std::string_view text) {
    std::string out = "\"";
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = next_code_point(text, pos);
        // A continue inside the switch moves on to the next code point of the while loop, skipping
        // the escape test below.
        switch (c) {
            case U'"':
                out += "\\\"";
                continue;
            case U'\\':
                out += "\\\\";
                continue;
            case U'\t':
                out += "\\t";
                continue;
            case U'\n':
                out += "\\n";
                continue;
            case U'\r':
                out += "\\r";
                continue;
            case U'\0':
                out += "\\0";
                continue;
            default:
                break;
        }
        if (needs_unicode_escape(c)) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
            out += buf;
        } else {
            append_utf8(out, c);
        }
    }
    out += '"';
    return out;
}

std::string quote_list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        // Items are joined with ", ", so the items a and b give ["a", "b"], each item quoted.
        out += quote_text(items[i]);
    }
    out += "]";
    return out;
}

std::string option_quote(const std::optional<std::string>& value) {
    // An absent value prints None; a present one prints the quoted text inside Some, as in
    // Some("x").
    return value ? "Some(" + quote_text(*value) + ")" : "None";
}

std::string option_quote_list(const std::optional<std::vector<std::string>>& value) {
    return value ? "Some(" + quote_list(*value) + ")" : "None";
}

}  // namespace vorn
