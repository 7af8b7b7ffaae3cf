/*
 * Turns raw packet bytes into UTF-8 text and never fails on bad input. decode_xml looks for a
 * byte-order mark, or for the zero-byte pattern that ASCII has in a wider encoding, and passes the
 * rest to the UTF-32 or UTF-16 decoder. Otherwise it strips a UTF-8 mark and repairs invalid UTF-8
 * as a mix of Latin-1 and Windows-1252. The two predicates at the end judge the raw bytes and the
 * xpacket header on their own, so their answers can disagree with what decode_xml chose.
 */
#include "vorn/metadata/xmp_encoding.hpp"

#include <cstdint>

#include "vorn/core/quoted.hpp"
#include "vorn/metadata/xml_safety.hpp"

namespace vorn {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

std::uint8_t byte_at(std::string_view bytes, std::size_t i) {
    return static_cast<std::uint8_t>(bytes[i]);
}

bool is_scalar_value(std::uint32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

std::string decode_utf32(std::string_view bytes, bool big_endian) {
    std::string out;
    out.reserve(bytes.size() / 2);
    std::size_t i = 0;
    for (; i + 4 <= bytes.size(); i += 4) {
        std::uint32_t unit = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            // Bytes are gathered most significant first, so little-endian input walks each unit
            // backwards: 41 00 00 00 gives 0x41.
            const std::uint32_t b = byte_at(bytes, i + (big_endian ? k : 3 - k));
            unit = (unit << 8) | b;
        }
        append_utf8(out, is_scalar_value(unit) ? static_cast<char32_t>(unit) : kReplacement);
    }
    // One to three leftover bytes that cannot form a unit add a single U+FFFD.
    if (i < bytes.size()) append_utf8(out, kReplacement);
    return out;
}

std::string decode_utf16(std::string_view bytes, bool big_endian) {
    std::string out;
    out.reserve(bytes.size());
    const auto unit_at = [&](std::size_t i) -> std::uint32_t {
        const std::uint32_t a = byte_at(bytes, i);
        const std::uint32_t b = byte_at(bytes, i + 1);
        return big_endian ? (a << 8) | b : (b << 8) | a;
    };
    std::size_t i = 0;
    while (i + 2 <= bytes.size()) {
        const std::uint32_t unit = unit_at(i);
        i += 2;
        // A high surrogate pairs only with a low surrogate that directly follows it: D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. If the next unit is not a low surrogate,
        // it is left unconsumed and read on its own in the next pass.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 2 <= bytes.size()) {
            const std::uint32_t low = unit_at(i);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                i += 2;
                append_utf8(
                    out, static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
                continue;
            }
        }
        // A lone surrogate of either half becomes U+FFFD, and every other unit is its own code
        // point.
        append_utf8(out,
                    unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : static_cast<char32_t>(unit));
    }
    if (i < bytes.size()) append_utf8(out, kReplacement);
    return out;
}

// Windows-1252 for 0x80 to 0x9F; its five unassigned positions read as a space.
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0x0020, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x0020, 0x017D, 0x0020, 0x0020, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0020, 0x017E, 0x0178,
};

std::size_t leading_ones(std::uint8_t b) {
    std::size_t n = 0;
    while (n < 8 && (b & (0x80u >> n)) != 0) ++n;
    return n;
}

bool is_header_space(char c) {
    return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}

}  // namespace

std::string repair_latin1_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t b = byte_at(bytes, i);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        if (b >= 0xC0) {
            // The number of leading ones in the lead byte gives the sequence length, so E2 claims
            // 3 bytes. The bytes are kept only if they all fit and each follower lies in 0x80 to
            // 0xBF. Otherwise the byte is mapped alone, so a lone E9 becomes U+00E9.
            const std::size_t len = leading_ones(b);
            bool sequence = i + len <= bytes.size();
            for (std::size_t k = 1; sequence && k < len; ++k) {
                const std::uint8_t c = byte_at(bytes, i + k);
                sequence = c >= 0x80 && c <= 0xBF;
            }
            if (sequence) {
                out.append(bytes.substr(i, len));
                i += len;
                continue;
            }
        }
        // Bytes 0x80 to 0x9F index the table at b - 0x80. Bytes from 0xA0 up are taken as the
        // Latin-1 code point itself.
        append_utf8(out, b <= 0x9F ? static_cast<char32_t>(kWindows1252[b - 0x80])
                                   : static_cast<char32_t>(b));
        ++i;
    }
    return out;
}

std::string decode_xml(std::string_view bytes) {
    const std::size_t n = bytes.size();
    const auto b = [&](std::size_t i) { return byte_at(bytes, i); };
    if (n >= 4) {
        // The four-byte UTF-32 patterns must be tested before the two-byte ones. Otherwise FF FE
        // 00 00 would pass as a UTF-16 mark, and '<' written as 3C 00 00 00 would pass as UTF-16
        // little-endian text.
        if (b(0) == 0 && b(1) == 0 && b(2) == 0xFE && b(3) == 0xFF) {
            return decode_utf32(bytes.substr(4), true);
        }
        if (b(0) == 0 && b(1) == 0 && b(2) == 0) return decode_utf32(bytes, true);
        if (b(0) == 0xFF && b(1) == 0xFE && b(2) == 0 && b(3) == 0) {
            return decode_utf32(bytes.substr(4), false);
        }
        if (b(0) != 0 && b(1) == 0 && b(2) == 0) return decode_utf32(bytes, false);
    }
    if (n >= 2) {
        if (b(0) == 0xFE && b(1) == 0xFF) return decode_utf16(bytes.substr(2), true);
        if (b(0) == 0 && b(1) != 0) return decode_utf16(bytes, true);
        if (b(0) == 0xFF && b(1) == 0xFE) return decode_utf16(bytes.substr(2), false);
        if (b(0) != 0 && b(1) == 0) return decode_utf16(bytes, false);
    }
    // Inputs shorter than two bytes, and any input not matched above, are read as UTF-8.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string text = utf8_lossy(repair_latin1_utf8(bytes));
    repair_xml_controls(text);
    return text;
}

bool actual_encoding_is_utf8(std::string_view bytes) {
    // A zero first byte means a big-endian wide encoding. A high first byte counts as UTF-8 only
    // when it is the EF that starts a UTF-8 mark. An ASCII first byte followed by zero means
    // little-endian UTF-16 or UTF-32.
    if (bytes.size() < 2) return true;
    const std::uint8_t first = byte_at(bytes, 0);
    if (first == 0) return false;
    if (first >= 0x80) return first == 0xEF;
    return byte_at(bytes, 1) != 0;
}

bool has_quoted_assignment(std::string_view header, std::string_view name) {
    if (name.empty()) return false;
    std::size_t from = 0;
    while (true) {
        // Every occurrence is tried, so the name may match inside a longer word. An occurrence
        // counts when optional spaces, '=', optional spaces and a quote follow, and the same quote
        // appears again later: bytes='12' is found, while bytes=12 is skipped.
        const std::size_t at = header.find(name, from);
        if (at == std::string_view::npos) return false;
        from = at + 1;
        std::size_t i = at + name.size();
        while (i < header.size() && is_header_space(header[i])) ++i;
        if (i >= header.size() || header[i] != '=') continue;
        ++i;
        while (i < header.size() && is_header_space(header[i])) ++i;
        if (i >= header.size() || (header[i] != '"' && header[i] != '\'')) continue;
        if (header.find(header[i], i + 1) != std::string_view::npos) return true;
    }
}

}  // namespace vorn
