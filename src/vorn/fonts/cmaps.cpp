#include "vorn/fonts/cmaps.hpp"

#include <algorithm>
#include <limits>
#include <string_view>

#include "vorn/core/text_format.hpp"

namespace vorn {
namespace {

bool is_cmap_whitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

std::vector<ByteView> whitespace_tokens(ByteView bytes) {
    std::vector<ByteView> tokens;
    std::size_t i = 0;
    while (i < bytes.size()) {
        while (i < bytes.size() && is_cmap_whitespace(bytes[i])) ++i;
        const std::size_t start = i;
        while (i < bytes.size() && !is_cmap_whitespace(bytes[i])) ++i;
        if (i > start) tokens.push_back(bytes.substr(start, i - start));
    }
    return tokens;
}

std::optional<std::uint8_t> hex_value(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    return std::nullopt;
}

bool all_digits(ByteView token) {
    return !token.empty() &&
           std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An entry count as written; the caller bounds it by the tokens that follow, so a count too
// large for 64 bits simply means "all of them".
std::uint64_t entry_count(ByteView digits) {
    std::uint64_t n = 0;
    for (const char c : digits) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (n > (kUnlimited - digit) / 10) return kUnlimited;
        n = n * 10 + digit;
    }
    return n;
}

enum class Section : std::uint8_t { CidChar, CidRange, NotDefChar, NotDefRange };

std::optional<Section> section_keyword(ByteView token) {
    if (token == "begincidchar") return Section::CidChar;
    if (token == "begincidrange") return Section::CidRange;
    if (token == "beginnotdefchar") return Section::NotDefChar;
    if (token == "beginnotdefrange") return Section::NotDefRange;
    return std::nullopt;
}

// The last CID of one entry, or nothing when its CID is not an integer.
std::optional<std::uint32_t> entry_cid(Section section, const ByteView* entry) {
    switch (section) {
        case Section::CidChar:
        case Section::NotDefChar:
            return parse_cmap_integer(entry[1]);
        case Section::NotDefRange:
            return parse_cmap_integer(entry[2]);
        case Section::CidRange: {
            const auto first = parse_cmap_integer(entry[2]);
            if (!first) return std::nullopt;
            const auto low = parse_cmap_code(entry[0]);
            const auto high = parse_cmap_code(entry[1]);
            std::uint64_t span = 0;
            if (low && high && high->second > low->second) span = high->second - low->second;
            const std::uint64_t last = std::uint64_t{*first} + span;
            return static_cast<std::uint32_t>(
                std::min<std::uint64_t>(last, std::numeric_limits<std::uint32_t>::max()));
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::pair<std::uint8_t, std::uint32_t>> parse_cmap_code(ByteView token) {
    if (token.size() < 4 || token.front() != '<' || token.back() != '>') return std::nullopt;
    const ByteView digits = token.substr(1, token.size() - 2);
    if (digits.size() % 2 != 0 || digits.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : digits) {
        const auto v = hex_value(c);
        if (!v) return std::nullopt;
        value = (value << 4) | *v;
    }
    return std::pair{static_cast<std::uint8_t>(digits.size() / 2), value};
}

std::optional<std::uint32_t> parse_cmap_integer(ByteView token) {
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    if (!all_digits(token)) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : token) {
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> cmap_maximal_cid(ByteView program) {
    const std::vector<ByteView> tokens = whitespace_tokens(program);
    std::optional<std::uint32_t> maximum;
    std::size_t i = 0;
    while (i < tokens.size()) {
        const auto section = i + 1 < tokens.size() && all_digits(tokens[i])
                                 ? section_keyword(tokens[i + 1])
                                 : std::nullopt;
        if (!section) {
            ++i;
            continue;
        }
        const std::size_t width =
            *section == Section::CidChar || *section == Section::NotDefChar ? 2 : 3;
        const std::size_t first = i + 2;
        // A forged count never reads past the tokens that are there.
        const std::uint64_t entries =
            std::min<std::uint64_t>(entry_count(tokens[i]), (tokens.size() - first) / width);
        for (std::uint64_t e = 0; e < entries; ++e) {
            const auto cid = entry_cid(*section, &tokens[first + e * width]);
            if (cid && (!maximum || *cid > *maximum)) maximum = cid;
        }
        i = first + entries * width;
    }
    return maximum;
}

Result<ByteString> decode_cmap_stream(const LoadedDocument& document, const PdfObject& stream,
                                      const SafetyLimits& limits) {
    const std::uint64_t limit = limits.max_decoded_stream_size;
    auto decoded = document.decode_stream(stream, limit);
    if (decoded) {
        if (decoded->size() > limit) return PdfError::font_decode_limit(limit);
        return std::move(*decoded);
    }
    // Stored data longer than the limit would exceed it as soon as it stood in for the
    // decoded bytes.
    if (decoded.error().ceiling_exceeded || stream.raw_stream_length() > limit) {
        return PdfError::font_decode_limit(limit);
    }
    return document.raw_stream_data(stream).value_or(ByteString{});
}

Result<std::vector<RuleFailure>> inspect_all_embedded_cmap_cids(const LoadedDocument& document,
                                                                const SafetyLimits& limits) {
    std::vector<RuleFailure> failures;
    for (const PdfObjectId& id : document.object_ids()) {
        const auto object = document.object(id);
        if (!object || !object->is_stream() || !object->has_key("CMapName")) continue;
        auto program = decode_cmap_stream(document, *object, limits);
        if (!program) return std::move(program).error();
        const auto maximum = cmap_maximal_cid(*program);
        if (!maximum || *maximum <= kMaximumCid) continue;
        failures.push_back(
            RuleFailure{format_text("embedded CMap stream {} {} contains a CID greater than 65,535",
                                    id.object_number, id.generation),
                        id});
    }
    return failures;
}

}  // namespace vorn
