#include "vorn/fonts/type1_programs.hpp"

#include <vector>

#include "vorn/core/quoted.hpp"
#include "vorn/fonts/cmaps.hpp"
#include "vorn/model/standard_encodings.hpp"

namespace vorn {

std::optional<std::string> Type1ProgramEncoding::glyph_name(std::uint8_t byte) const {
    if (const auto it = names.find(byte); it != names.end()) return it->second;
    if (!standard_base) return std::nullopt;
    const auto name = vorn::glyph_name(PredefinedEncoding::Standard, byte);
    if (!name) return std::nullopt;
    return std::string(*name);
}

ByteString type1_pfb_payload(ByteView bytes) {
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0x80 || bytes[1] != 0x01) {
        return ByteString(bytes);
    }
    ByteString payload;
    std::size_t position = 0;
    while (position + 6 <= bytes.size()) {
        if (static_cast<unsigned char>(bytes[position]) != 0x80) break;
        if (bytes[position + 1] == 0x03) break;
        std::uint64_t length = 0;
        for (int i = 3; i >= 0; --i) {
            length = (length << 8) | static_cast<unsigned char>(bytes[position + 2 + i]);
        }
        position += 6;
        if (length > bytes.size() - position) break;
        payload.append(bytes.substr(position, length));
        position += length;
    }
    return payload;
}

Type1ProgramEncoding type1_program_encoding(ByteView bytes) {
    const ByteString program = type1_pfb_payload(bytes);
    ByteView clear(program);
    if (const auto eexec = clear.find("eexec"); eexec != ByteView::npos) {
        clear = clear.substr(0, eexec);
    }
    Type1ProgramEncoding encoding;
    CmapTokenizer tokens(clear, true);
    std::optional<ByteView> token;
    while ((token = tokens.next()) && *token != "/Encoding") {}
    if (!token) return encoding;
    std::vector<ByteView> body;
    while ((token = tokens.next()) && *token != "def") body.push_back(*token);
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == "StandardEncoding") encoding.standard_base = true;
        if (i + 3 >= body.size() || body[i] != "dup" || body[i + 3] != "put") continue;
        const auto code = parse_cmap_integer(body[i + 1]);
        const ByteView name = body[i + 2];
        if (!code || *code > 255 || name.size() < 2 || name.front() != '/') continue;
        encoding.names[static_cast<std::uint8_t>(*code)] = utf8_lossy(name.substr(1));
    }
    return encoding;
}

}  // namespace vorn
