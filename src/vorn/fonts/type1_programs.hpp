#pragma once
// Embedded Type 1 font programs, read without interpreting PostScript: unwrapping the PFB
// segment format, decrypting the eexec section, the glyph names and advance widths of the
// CharStrings dictionary, and the built-in encoding written in the clear-text part. The
// bytes are hostile: every scan is a bounded linear pass and malformed data only means fewer
// names and widths, never an error.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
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

// A program in the form PDF embeds (ISO 32000-1 9.9): clear text from "%!" and a binary eexec
// section. PFB segments and a hexadecimal eexec section are other forms.
bool is_valid_type1_program(ByteView bytes);

// The data of all PFB segments concatenated; data that is not PFB comes back unchanged.
ByteString type1_pfb_payload(ByteView bytes);

// The encrypted section after the first "eexec", as binary: hexadecimal text is converted,
// binary data is taken from its first byte that is not white space. Nothing without "eexec".
std::optional<ByteString> type1_eexec_ciphertext(ByteView bytes);

// The format's byte cipher (r = (c + r) * 52845 + 22719 over 16 bits); the first `skip`
// plain bytes are dropped.
ByteString type1_decrypt(ByteView bytes, std::uint16_t initial_state, std::uint64_t skip);

// The leading run of white space, digits and "-", trimmed, as a signed decimal integer.
std::optional<std::int64_t> parse_ascii_integer(ByteView bytes);

// What follows a glyph name in CharStrings when it is defined there: optional white space,
// then "{" or a length and the RD token ("-|" is its common alias).
bool is_type1_charstring_definition(ByteView bytes);

// Scans of a decrypted eexec section.
std::set<std::string> type1_program_char_names(ByteView decrypted);
std::map<std::string, double> type1_program_charstring_widths(ByteView decrypted);
// lenIV of the Private dictionary: 4 when absent, unreadable or negative.
std::uint64_t type1_len_iv(ByteView decrypted);

// The advance width of an encrypted charstring: the hsbw or sbw operand when one of them is
// its first operator.
std::optional<double> type1_charstring_width(ByteView encrypted, std::uint64_t len_iv);

// From the text ahead of "eexec": "dup code /name put" entries of the /Encoding body.
Type1ProgramEncoding type1_program_encoding(ByteView bytes);

// One embedded program, shared by every check that reads the same font file. Each answer is
// computed on first use; the decrypted section is kept for the two scans that need it.
class CachedType1Program {
public:
    explicit CachedType1Program(std::shared_ptr<const ByteString> bytes)
        : bytes_(std::move(bytes)) {}

    const ByteString& bytes() const { return *bytes_; }
    const std::set<std::string>& char_names() const;
    const std::map<std::string, double>& charstring_widths() const;
    const Type1ProgramEncoding& encoding() const;

private:
    const ByteString& decrypted() const;

    std::shared_ptr<const ByteString> bytes_;
    mutable std::optional<ByteString> decrypted_;
    mutable std::optional<std::set<std::string>> char_names_;
    mutable std::optional<std::map<std::string, double>> charstring_widths_;
    mutable std::optional<Type1ProgramEncoding> encoding_;
};

}  // namespace vorn
