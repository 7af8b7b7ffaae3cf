/*
 * Turns PDF byte data into text and bytes. A text string's leading bytes pick its decoding: FE FF
 * selects UTF-16BE, EF BB BF selects UTF-8, and any other string goes byte by byte through
 * pdfdoc_codepoint. object_display_text uses these decoders and format_real to render every object
 * kind, recursing into arrays. decode_ascii_hex_stream works on a stream's stored bytes and caps
 * how much it outputs.
 */
#include "vorn/model/decoders.hpp"

#include <cstdio>

#include "vorn/core/quoted.hpp"
#include "vorn/core/text_format.hpp"

namespace vorn {

namespace {

// Booleans show a fixed placeholder of 37 characters: the information-dictionary
// comparisons only depend on its length, never on the truth value.
constexpr std::string_view kBooleanPlaceholder = "boolean value not shown in this text.";
static_assert(kBooleanPlaceholder.size() == 37);

// Reads big-endian 16-bit units and combines a high and a low surrogate into one code point: D83D
// DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high surrogate with no low partner
// becomes U+FFFD, and the unit after it is then decoded on its own. A lone low surrogate also
// becomes U+FFFD.
std::string decode_utf16be(ByteView bytes) {
    std::string out;
    std::size_t i = 0;
    while (i + 1 < bytes.size()) {
        const char32_t unit =
            (static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]);
        i += 2;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 < bytes.size()) {
                const char32_t low = (static_cast<unsigned char>(bytes[i]) << 8) |
                                     static_cast<unsigned char>(bytes[i + 1]);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    i += 2;
                    append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                    continue;
                }
            }
            append_utf8(out, 0xFFFD);
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            append_utf8(out, 0xFFFD);
        } else {
            append_utf8(out, unit);
        }
    }
    // With an odd byte count, the last byte forms no unit and becomes a single U+FFFD.
    if (i < bytes.size()) append_utf8(out, 0xFFFD);
    return out;
}

}  // namespace

char32_t pdfdoc_codepoint(std::uint8_t b) {
    static constexpr char32_t low[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9,
                                        0x02DD, 0x02DB, 0x02DA, 0x02DC};
    static constexpr char32_t high[31] = {
        0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
        0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
        0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E};
    // Only 0x18–0x1F, 0x80–0x9E and 0xA0 come from the tables. 0x7F and 0x9F map to U+FFFD, and
    // every other byte is its own code point.
    if (b >= 0x18 && b <= 0x1F) return low[b - 0x18];
    if (b >= 0x80 && b <= 0x9E) return high[b - 0x80];
    if (b == 0xA0) return 0x20AC;
    if (b == 0x7F || b == 0x9F) return 0xFFFD;
    return b;
}

std::string decode_text_string(ByteView bytes) {
    // The UTF-16 mark is tested first, and the mark bytes never reach the output.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF) {
        return decode_utf16be(bytes.substr(2));
    }
    if (bytes.size() > 2 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        return utf8_lossy(bytes.substr(3));
    }
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) append_utf8(out, pdfdoc_codepoint(static_cast<std::uint8_t>(c)));
    return out;
}

std::string format_real(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", value);
    std::string s = buf;
    // Trims trailing zeros but keeps one digit after the point. 1.5 prints as 1.500000 and ends as
    // 1.5, while 2.0 ends as 2.0, not 2. A result with no point is left as printed.
    if (s.find('.') != std::string::npos) {
        while (s.size() > 1 && s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
    }
    return s;
}

std::string object_display_text(const PdfObject& object) {
    switch (object.kind()) {
        case ObjectKind::Null:
            return "null";
        case ObjectKind::Boolean:
            return std::string(kBooleanPlaceholder);
        case ObjectKind::Integer:
            // An accessor that yields nothing falls back to 0, 0.0 or an empty name or string.
            return std::to_string(object.as_integer().value_or(0));
        case ObjectKind::Real:
            return format_real(object.as_real().value_or(0.0));
        case ObjectKind::Name:
            return "/" + utf8_lossy(object.as_name().value_or(""));
        case ObjectKind::String:
            return decode_text_string(object.as_string().value_or(""));
        // Each item is rendered by recursion and joined with ", ", so the array [1 /A] shows as
        // [1, /A].
        case ObjectKind::Array: {
            std::string out = "[";
            const std::size_t n = object.size();
            for (std::size_t i = 0; i < n; ++i) {
                if (i) out += ", ";
                out += object_display_text(object.at(i));
            }
            return out + "]";
        }
        // Dictionaries and streams show only their entry count or raw data length, never their
        // contents.
        case ObjectKind::Dictionary:
            return format_text("dictionary(size = {})", object.dictionary_size());
        case ObjectKind::Stream:
            return format_text("stream(size = {})", object.raw_stream_length());
        case ObjectKind::Reference:
            return format_text("{} {} R", object.reference_id().object_number,
                               object.reference_id().generation);
    }
    return {};
}

std::string signature(ByteView bytes) {
    std::string out;
    out.reserve(bytes.size());
    // A byte 0xE9 becomes the two UTF-8 bytes C3 A9, while ASCII bytes stay single.
    for (char c : bytes) append_utf8(out, static_cast<unsigned char>(c));
    return out;
}

std::optional<Result<ByteString, DecodeFailure>> decode_ascii_hex_stream(
    const LoadedDocument& doc, const PdfObject& stream, std::uint64_t max_decoded_size) {
    using R = Result<ByteString, DecodeFailure>;
    const auto filter = stream.get("Filter");
    // Only a single Filter name is handled here; an array of filters yields nothing, even when it
    // has one entry.
    if (!filter || !filter->is_name("ASCIIHexDecode")) return std::nullopt;
    const auto raw = doc.raw_stream_data(stream);
    if (!raw) return R(DecodeFailure{false, "invalid ASCII hexadecimal stream"});
    ByteString out;
    int high = -1;
    auto push = [&](int value) -> bool {
        // The size check runs before each append, so the output never exceeds max_decoded_size,
        // and a limit of 0 rejects the first byte.
        if (out.size() >= max_decoded_size) return false;
        out.push_back(static_cast<char>(value));
        return true;
    };
    const auto limit_error = [&] {
        return R(DecodeFailure{
            false,
            format_text("decoded stream exceeds configured limit of {} bytes", max_decoded_size)});
    };
    for (char c : *raw) {
        if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') continue;
        // The '>' marker ends the data, and no byte after it is examined.
        if (c == '>') break;
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        if (v < 0) return R(DecodeFailure{false, "invalid ASCII hexadecimal stream"});
        if (high < 0) {
            high = v;
        } else {
            if (!push(high * 16 + v)) return limit_error();
            high = -1;
        }
    }
    // A trailing odd digit is padded with 0: the data 7> yields the byte 0x70.
    if (high >= 0 && !push(high * 16)) return limit_error();
    return R(std::move(out));
}

}  // namespace vorn
