/*
 * Reads embedded Type 1 font programs: it unwraps PFB segments, finds and decrypts the eexec
 * section, lists the glyph names in /CharStrings, decodes each charstring's advance width, and
 * reads the clear-text /Encoding. decrypted() is the shared first step: char_names() and
 * charstring_widths() both parse its output. encoding() works on the raw bytes before eexec.
 * CachedType1Program computes each of these once, on first request, and keeps the result for later
 * calls. Malformed input yields empty sets, empty maps or absent values rather than errors.
 */
#include "vorn/fonts/type1_programs.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

#include "vorn/core/quoted.hpp"
#include "vorn/fonts/cmaps.hpp"
#include "vorn/model/generated/standard_encodings.hpp"

namespace vorn {
namespace {

// Seeds of the decryption state, one for the eexec section and one for each charstring. A
// different seed yields different plaintext from the same bytes.
constexpr std::uint16_t kEexecKey = 55665;
constexpr std::uint16_t kCharstringKey = 4330;
// Leading bytes to drop from each decrypted charstring when the private dictionary gives no usable
// /lenIV.
constexpr std::uint64_t kDefaultLenIv = 4;

// NUL counts as white space, as in PostScript, so NUL bytes separate tokens.
bool is_white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '\0';
}

bool is_delimiter(char c) {
    return c == '%' || c == '(' || c == ')' || c == '/' || c == '<' || c == '>' || c == '[' ||
           c == ']' || c == '{' || c == '}';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::size_t skip_white(ByteView bytes, std::size_t position) {
    while (position < bytes.size() && is_white(bytes[position])) ++position;
    return position;
}

bool starts_with(ByteView bytes, ByteView prefix) {
    return bytes.substr(0, prefix.size()) == prefix;
}

// One CharStrings entry as written: "/name", then either "{" (a procedure) or a length, the
// RD token, one separator byte and that many bytes of encrypted charstring.
struct CharstringEntry {
    // The name without its slash, as a view into the decrypted text.
    ByteView name;
    // Absent for the procedure form and for a negative length.
    std::optional<ByteView> encrypted;
};

// The length form after a name: white space, an optional "-", digits, white space, "RD" or
// "-|". Gives (length, offset of the byte after the token) relative to `bytes`.
std::optional<std::pair<std::int64_t, std::size_t>> length_and_token(ByteView bytes) {
    // Example: for " 42 RD x..." the digits end at offset 3 and the token sits at offsets 4 and 5,
    // so the result is (42, 6). The caller then skips one more separator byte before the data.
    std::size_t p = skip_white(bytes, 0);
    const std::size_t number_start = p;
    if (p < bytes.size() && bytes[p] == '-') ++p;
    const std::size_t digits_start = p;
    while (p < bytes.size() && is_digit(bytes[p])) ++p;
    if (p == digits_start) return std::nullopt;
    const auto length = parse_ascii_integer(bytes.substr(number_start, p - number_start));
    p = skip_white(bytes, p);
    // substr clamps at the end, so a truncated tail yields a short token that matches neither
    // spelling.
    const ByteView token = bytes.substr(p, 2);
    if (!length || (token != "RD" && token != "-|")) return std::nullopt;
    return std::pair{*length, p + 2};
}

// Walks the entries after the first "/CharStrings". The encrypted data of an entry is
// stepped over, so bytes inside it are never read as names; an entry whose data runs past
// the end is the last one.
template <class Visit>
void for_each_charstring(ByteView decrypted, Visit&& visit) {
    // Only the first "/CharStrings" occurrence starts the walk. Everything up to it, including
    // /Subrs data, is ignored.
    constexpr ByteView kKey = "/CharStrings";
    const std::size_t start = decrypted.find(kKey);
    if (start == ByteView::npos) return;
    std::size_t position = start + kKey.size();
    while (position < decrypted.size()) {
        const std::size_t slash = decrypted.find('/', position);
        if (slash == ByteView::npos) return;
        std::size_t end = slash + 1;
        while (end < decrypted.size() && !is_white(decrypted[end]) &&
               !is_delimiter(decrypted[end])) {
            ++end;
        }
        position = end;
        const ByteView name = decrypted.substr(slash + 1, end - slash - 1);
        // A lone '/' with no name after it is skipped; the position already lies past it.
        if (name.empty()) continue;
        const ByteView rest = decrypted.substr(end);
        const std::size_t brace = skip_white(rest, 0);
        // The procedure form carries no encrypted bytes. Scanning resumes right after the name, so
        // the brace's contents are scanned for the next name.
        if (brace < rest.size() && rest[brace] == '{') {
            visit(CharstringEntry{name, std::nullopt});
            continue;
        }
        const auto definition = length_and_token(rest);
        // A name followed by neither a brace nor a length form is not an entry, for instance a
        // keyword inside the dictionary, and the search moves past it.
        if (!definition) continue;
        const auto [length, token_end] = *definition;
        if (length < 0) {
            visit(CharstringEntry{name, std::nullopt});
            position = end + token_end;
            continue;
        }
        // One separator byte, then the charstring.
        const std::size_t data = end + token_end + 1;
        // The check is ordered so that decrypted.size() - data cannot wrap, and length is never
        // added to data. For example, with size 100, data 90 and length 20, 20 > 10 ends the walk.
        if (data > decrypted.size() ||
            static_cast<std::uint64_t>(length) > decrypted.size() - data) {
            visit(CharstringEntry{name, std::nullopt});
            return;
        }
        const auto size = static_cast<std::size_t>(length);
        visit(CharstringEntry{name, decrypted.substr(data, size)});
        // Jumping over the charstring bytes keeps a '/' inside them from being read as a new name.
        position = data + size;
    }
}

// The encrypted portion after "eexec" is hexadecimal text when its first four bytes that are
// not white space are all hexadecimal digits, as the Type 1 format tells the two forms apart.
bool is_hexadecimal_section(ByteView section) {
    // Fewer than four non-white bytes means binary, and so does any non-hex byte among the first
    // four. An empty section is therefore binary.
    int seen = 0;
    for (std::size_t i = 0; i < section.size() && seen < 4; ++i) {
        if (is_white(section[i])) continue;
        if (hex_value(section[i]) < 0) return false;
        ++seen;
    }
    return seen == 4;
}

}  // namespace

// An explicit dup entry wins over StandardEncoding. The standard table is consulted only when the
// /Encoding body named it.
std::optional<std::string> Type1ProgramEncoding::glyph_name(std::uint8_t byte) const {
    if (const auto it = names.find(byte); it != names.end()) return it->second;
    if (!standard_base) return std::nullopt;
    const auto name = vorn::glyph_name(PredefinedEncoding::Standard, byte);
    if (!name) return std::nullopt;
    return std::string(*name);
}

bool is_valid_type1_program(ByteView data) {
    // ISO 32000-1 9.9: the clear text, then the encrypted portion in binary; PDF supports
    // neither its hexadecimal form nor a wrapping such as PFB segments.
    if (!starts_with(data, "%!")) return false;
    // A PFB file starts with byte 0x80, not "%!", so it is rejected by the check above. The
    // section after "eexec" needs no white-space skip here because is_hexadecimal_section skips
    // white space itself.
    const std::size_t eexec = data.find("eexec");
    return eexec != ByteView::npos && !is_hexadecimal_section(data.substr(eexec + 5));
}

ByteString type1_pfb_payload(ByteView bytes) {
    // Input that does not start like a PFB segment is returned unchanged, so callers can pass
    // either form.
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0x80 || bytes[1] != 0x01) {
        return ByteString(bytes);
    }
    ByteString payload;
    std::size_t position = 0;
    // Each segment header is six bytes: 0x80, a type byte and a four-byte length. The loop stops
    // at the end-of-file type 3, at a bad marker, or at a length that runs past the data.
    while (position + 6 <= bytes.size()) {
        if (static_cast<unsigned char>(bytes[position]) != 0x80) break;
        if (bytes[position + 1] == 0x03) break;
        std::uint64_t length = 0;
        // The length is little-endian: header bytes 10 00 00 00 give 16.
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

std::optional<ByteString> type1_eexec_ciphertext(ByteView bytes) {
    const std::size_t eexec = bytes.find("eexec");
    if (eexec == ByteView::npos) return std::nullopt;
    // White space after "eexec" is skipped, so for the binary form the ciphertext starts at its
    // first byte, and a first cipher byte that happens to be white space is skipped with it.
    const ByteView section = bytes.substr(skip_white(bytes, eexec + 5));
    if (!is_hexadecimal_section(section)) return ByteString(section);
    ByteString binary;
    binary.reserve(section.size() / 2);
    int high = -1;
    for (const char c : section) {
        if (is_white(c)) continue;
        const int digit = hex_value(c);
        // Hex decoding stops at the first non-hex byte. A dangling half byte is dropped, so "ABC"
        // gives the single byte 0xAB.
        if (digit < 0) break;
        if (high < 0) {
            high = digit;
        } else {
            binary.push_back(static_cast<char>((high << 4) | digit));
            high = -1;
        }
    }
    return binary;
}

// Every input byte updates the state, dropped ones included. This is why the leading bytes are
// dropped after decrypting rather than cut from the input beforehand.
ByteString type1_decrypt(ByteView bytes, std::uint16_t initial_state, std::uint64_t skip) {
    ByteString plain;
    if (skip < bytes.size()) plain.reserve(bytes.size() - skip);
    std::uint16_t r = initial_state;
    std::uint64_t index = 0;
    for (const char byte : bytes) {
        const auto c = static_cast<std::uint8_t>(byte);
        const auto p = static_cast<std::uint8_t>(c ^ (r >> 8));
        // The state advances on the cipher byte c, not on the plaintext.
        r = static_cast<std::uint16_t>((c + r) * 52845u + 22719u);
        // The first `skip` plaintext bytes are dropped: 4 for the eexec section, lenIV for a
        // charstring. A skip at least as large as the input yields an empty result.
        if (index++ >= skip) plain.push_back(static_cast<char>(p));
    }
    return plain;
}

// Only the leading run of white space, digits and '-' is kept, then trimmed. " 4 def" gives 4,
// while "12 34" and "--5" fail because from_chars must consume the whole run.
std::optional<std::int64_t> parse_ascii_integer(ByteView bytes) {
    std::size_t end = 0;
    while (end < bytes.size() &&
           (is_white(bytes[end]) || is_digit(bytes[end]) || bytes[end] == '-')) {
        ++end;
    }
    ByteView run = bytes.substr(0, end);
    while (!run.empty() && is_white(run.front())) run.remove_prefix(1);
    while (!run.empty() && is_white(run.back())) run.remove_suffix(1);
    if (run.empty()) return std::nullopt;
    std::int64_t value = 0;
    const auto [last, error] = std::from_chars(run.data(), run.data() + run.size(), value);
    if (error != std::errc() || last != run.data() + run.size()) return std::nullopt;
    return value;
}

bool is_type1_charstring_definition(ByteView bytes) {
    const std::size_t p = skip_white(bytes, 0);
    // Tells whether the bytes start a CharStrings definition: either a procedure brace or the
    // length, RD form.
    if (p < bytes.size() && bytes[p] == '{') return true;
    return length_and_token(bytes).has_value();
}

std::set<std::string> type1_program_char_names(ByteView decrypted) {
    std::set<std::string> names;
    for_each_charstring(decrypted, [&](const CharstringEntry& entry) {
        // Names that are not valid UTF-8 are left out of the set, so no encoding lookup can match
        // them.
        if (is_valid_utf8(entry.name)) names.emplace(entry.name);
    });
    return names;
}

std::uint64_t type1_len_iv(ByteView decrypted) {
    constexpr ByteView kKey = "/lenIV";
    const std::size_t at = decrypted.find(kKey);
    // The first "/lenIV" anywhere in the decrypted text is taken. A missing, unparsable or
    // negative value falls back to 4.
    if (at == ByteView::npos) return kDefaultLenIv;
    const auto value = parse_ascii_integer(decrypted.substr(at + kKey.size()));
    if (!value || *value < 0) return kDefaultLenIv;
    return static_cast<std::uint64_t>(*value);
}

std::map<std::string, double> type1_program_charstring_widths(ByteView decrypted) {
    const std::uint64_t len_iv = type1_len_iv(decrypted);
    std::map<std::string, double> widths;
    for_each_charstring(decrypted, [&](const CharstringEntry& entry) {
        // Entries in procedure form, with a negative length, or running past the end carry no
        // bytes, so they get no width.
        if (!entry.encrypted) return;
        const auto width = type1_charstring_width(*entry.encrypted, len_iv);
        // Names that are not UTF-8 are keyed by their lossy text: no encoding names them.
        if (width) widths[utf8_lossy(entry.name)] = *width;
    });
    return widths;
}

std::optional<double> type1_charstring_width(ByteView encrypted, std::uint64_t len_iv) {
    // The lenIV leading bytes are dropped after decrypting. The loop reads operands until the
    // first operator and takes its width from hsbw or sbw.
    const ByteString plain = type1_decrypt(encrypted, kCharstringKey, len_iv);
    std::vector<double> stack;
    std::size_t i = 0;
    while (i < plain.size()) {
        const auto v = static_cast<std::uint8_t>(plain[i]);
        // Single-byte operand: 239 gives 100, and 139 gives 0.
        if (v >= 32 && v <= 246) {
            stack.push_back(static_cast<double>(v) - 139);
            i += 1;
        } else if (v >= 247 && v <= 254) {
            if (i + 1 >= plain.size()) return std::nullopt;
            const auto w = static_cast<std::uint8_t>(plain[i + 1]);
            stack.push_back(v <= 250 ? (v - 247) * 256.0 + w + 108 : -(v - 251) * 256.0 - w - 108);
            i += 2;
        } else if (v == 255) {
            if (i + 4 >= plain.size()) return std::nullopt;
            std::uint32_t raw = 0;
            for (std::size_t k = 1; k <= 4; ++k) {
                raw = (raw << 8) | static_cast<std::uint8_t>(plain[i + k]);
            }
            stack.push_back(static_cast<double>(static_cast<std::int32_t>(raw)));
            i += 5;
        } else if (v == 12 && i + 1 < plain.size() && plain[i + 1] == 12) {
            // div: producers write fractional side bearings and widths as a quotient.
            if (stack.size() < 2 || stack.back() == 0) return std::nullopt;
            const double divisor = stack.back();
            stack.pop_back();
            stack.back() /= divisor;
            i += 2;
        } else {
            // hsbw takes side bearing and width, so bytes 139 239 13 leave [0, 100] and give a
            // width of 100.
            if (v == 13) return stack.size() >= 2 ? std::optional<double>(stack[1]) : std::nullopt;
            // sbw's width is its third operand. Any other operator before a width is found, as
            // well as running out of bytes, gives none.
            if (v == 12 && i + 1 < plain.size() && plain[i + 1] == 7) {
                return stack.size() >= 3 ? std::optional<double>(stack[2]) : std::nullopt;
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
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
    // The search covers only the clear text before "eexec". Without an /Encoding token the result
    // is empty, with no standard base.
    while ((token = tokens.next()) && *token != "/Encoding") {}
    if (!token) return encoding;
    std::vector<ByteView> body;
    while ((token = tokens.next()) && *token != "def") body.push_back(*token);
    for (std::size_t i = 0; i < body.size(); ++i) {
        // Seen anywhere in the body, StandardEncoding switches on the standard fallback for codes
        // not set by dup entries.
        if (body[i] == "StandardEncoding") encoding.standard_base = true;
        if (i + 3 >= body.size() || body[i] != "dup" || body[i + 3] != "put") continue;
        // Codes are PostScript integers: producers write 8#101 as readily as 65.
        const auto code = parse_postscript_integer(body[i + 1]);
        const ByteView name = body[i + 2];
        // Codes outside 0 to 255 and operands that are not names are skipped. A later dup for the
        // same code overwrites an earlier one.
        if (!code || *code < 0 || *code > 255 || name.size() < 2 || name.front() != '/') continue;
        encoding.names[static_cast<std::uint8_t>(*code)] = utf8_lossy(name.substr(1));
    }
    return encoding;
}

const ByteString& CachedType1Program::decrypted() const {
    // Computed once and kept, so later calls reuse the same bytes. char_names and
    // charstring_widths both build on this result.
    if (!decrypted_) {
        const ByteString program = type1_pfb_payload(*bytes_);
        const auto ciphertext = type1_eexec_ciphertext(program);
        // Without "eexec" the decrypted text is empty, so char_names is empty and
        // charstring_widths has no entries.
        decrypted_ = ciphertext ? type1_decrypt(*ciphertext, kEexecKey, 4) : ByteString();
    }
    return *decrypted_;
}

const std::set<std::string>& CachedType1Program::char_names() const {
    if (!char_names_) char_names_ = type1_program_char_names(decrypted());
    return *char_names_;
}

const std::map<std::string, double>& CachedType1Program::charstring_widths() const {
    if (!charstring_widths_) charstring_widths_ = type1_program_charstring_widths(decrypted());
    return *charstring_widths_;
}

const Type1ProgramEncoding& CachedType1Program::encoding() const {
    // Works on the raw program, not the decrypted text, since /Encoding lives in the clear-text
    // part.
    if (!encoding_) encoding_ = type1_program_encoding(*bytes_);
    return *encoding_;
}

}  // namespace vorn
