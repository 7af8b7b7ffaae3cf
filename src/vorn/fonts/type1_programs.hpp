#pragma once
// Embedded Type 1 font programs, read without interpreting PostScript: unwrapping the PFB
// segment format and the built-in encoding written in the clear-text part. The Unicode
// exemption names glyphs through that encoding when the font dictionary names none.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "vorn/core/bytes.hpp"

namespace vorn {

struct Type1ProgramEncoding {
    std::map<std::uint8_t, std::string> names;
    // The program's /Encoding is StandardEncoding.
    bool standard_base = false;

    // The mapped name, else the StandardEncoding name when the program uses it, else none.
    std::optional<std::string> glyph_name(std::uint8_t byte) const;
};

// The data of all PFB segments concatenated; data that is not PFB comes back unchanged.
ByteString type1_pfb_payload(ByteView bytes);

// From the text ahead of "eexec": "dup code /name put" entries of the /Encoding body.
Type1ProgramEncoding type1_program_encoding(ByteView bytes);

}  // namespace vorn
