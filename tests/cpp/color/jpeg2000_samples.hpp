#pragma once
// JPEG 2000 data built field by field for the box-parser and XObject tests.

#include <cstdint>
#include <string>

namespace vorn::jp2 {

inline std::string be16(std::uint32_t v) {
    return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}
inline std::string be32(std::uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }
inline std::string length_only(std::uint32_t length) { return be32(length); }

inline std::string box(const std::string& type, const std::string& payload) {
    return be32(static_cast<std::uint32_t>(8 + payload.size())) + type + payload;
}
inline std::string signature() { return box("jP  ", "\r\n\x87\n"); }
inline std::string file_type() { return box("ftyp", std::string("jp2 ") + be32(0) + "jp2 "); }

// Height, width, NC, BPC (depth minus one; 255 for per-component depths), C, UnkC, IPR.
inline std::string ihdr(std::uint16_t channels, std::uint8_t bpc) {
    return box("ihdr", be32(1) + be32(1) + be16(channels) + std::string(1, static_cast<char>(bpc)) +
                           std::string("\x07\x00\x00", 3));
}
inline std::string colr_enumerated(std::uint32_t space, std::uint8_t approx = 0) {
    return box("colr", std::string("\x01\x00", 2) + std::string(1, static_cast<char>(approx)) +
                           be32(space));
}
inline std::string colr_icc(std::uint8_t approx = 0) {
    return box("colr", std::string("\x02\x00", 2) + std::string(1, static_cast<char>(approx)) +
                           std::string(128, '\0'));
}

// `depth` superboxes of `type`, each holding the next, the innermost holding `inner`.
inline std::string nested(const std::string& type, std::size_t depth, const std::string& inner) {
    std::string out;
    out.reserve(depth * 8 + inner.size());
    for (std::size_t level = 0; level < depth; ++level) {
        out += be32(static_cast<std::uint32_t>(8 * (depth - level) + inner.size())) + type;
    }
    return out + inner;
}

// SOC, then a SIZ segment declaring `count` components of which `written` are present, each
// with the Ssiz `ssiz` (the last one with `last_ssiz`), then EOC.
inline std::string siz(std::uint32_t count, std::uint32_t written, std::uint8_t ssiz,
                       std::uint8_t last_ssiz) {
    std::string fixed = be16(0) + be32(1) + be32(1) + be32(0) + be32(0) + be32(1) + be32(1) +
                        be32(0) + be32(0) + be16(count);
    std::string components;
    for (std::uint32_t k = 0; k < written; ++k) {
        components += std::string(1, static_cast<char>(k + 1 == written ? last_ssiz : ssiz)) +
                      std::string("\x01\x01", 2);
    }
    const std::string body = fixed + components;
    return std::string("\xFF\x4F\xFF\x51", 4) + be16(static_cast<std::uint32_t>(2 + body.size())) +
           body + std::string("\xFF\xD9", 2);
}
inline std::string codestream(std::uint32_t channels, std::uint8_t ssiz) {
    return siz(channels, channels, ssiz, ssiz);
}
inline std::string codestream(std::uint32_t channels, std::uint8_t ssiz, std::uint8_t last) {
    return siz(channels, channels, ssiz, last);
}
inline std::string codestream_with_count(std::uint32_t written, std::uint8_t ssiz,
                                         std::uint32_t declared) {
    return siz(declared, written, ssiz, ssiz);
}

}  // namespace vorn::jp2
