#include "vorn/content/tokenizer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "vorn/core/text_format.hpp"

namespace vorn {

namespace {

bool is_regular(char c) { return !is_pdf_whitespace(c) && !is_pdf_delimiter(c); }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_hex_text_space(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// The position of the line end that closes a comment starting at `pos`.
std::uint64_t comment_end(ByteView bytes, std::uint64_t pos) {
    while (pos < bytes.size() && bytes[pos] != '\r' && bytes[pos] != '\n') ++pos;
    return pos;
}

// Skips white-space and comments from `pos`.
std::uint64_t skip_space(ByteView bytes, std::uint64_t pos) {
    while (pos < bytes.size()) {
        const char c = bytes[pos];
        if (is_pdf_whitespace(c)) {
            ++pos;
        } else if (c == '%') {
            pos = comment_end(bytes, pos);
        } else {
            break;
        }
    }
    return pos;
}

// The end of a literal string starting at `pos` (the opening parenthesis), and whether it
// closed before the end of the data.
std::pair<std::uint64_t, bool> literal_string_end(ByteView bytes, std::uint64_t pos) {
    std::uint64_t depth = 0;
    while (pos < bytes.size()) {
        const char c = bytes[pos];
        if (c == '\\') {
            pos += 2;
            continue;
        }
        ++pos;
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) return {pos, true};
        }
    }
    return {bytes.size(), false};
}

bool is_bare(const ContentToken& t, ByteView bytes, ByteView text) {
    return t.kind == ContentTokenKind::Bare && bytes.substr(t.start, t.end - t.start) == text;
}

bool parses_as_real(ByteView token, double& value) {
    // Decimal numbers as a standard float parser reads them: sign, digits, point, exponent.
    std::size_t i = 0;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    bool digits = false;
    while (i < token.size() && token[i] >= '0' && token[i] <= '9') {
        ++i;
        digits = true;
    }
    if (i < token.size() && token[i] == '.') {
        ++i;
        while (i < token.size() && token[i] >= '0' && token[i] <= '9') {
            ++i;
            digits = true;
        }
    }
    if (!digits) return false;
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
        bool exponent_digits = false;
        while (i < token.size() && token[i] >= '0' && token[i] <= '9') {
            ++i;
            exponent_digits = true;
        }
        if (!exponent_digits) return false;
    }
    if (i != token.size()) return false;
    // from_chars rounds as strtod does without copying the token; it declines a leading plus
    // and leaves values it cannot represent to strtod, whose overflow and underflow answers
    // the range rules judge.
    const char* first = token.data() + (token[0] == '+' ? 1 : 0);
    const char* last = token.data() + token.size();
    const auto [end, error] = std::from_chars(first, last, value);
    if (error == std::errc{} && end == last) return true;
    const std::string text(token);
    value = std::strtod(text.c_str(), nullptr);
    return true;
}

// Whether a token could be a non-zero real below the PDF/A-2/3 minimum (1.175e-38): written
// without an exponent that needs at least 38 zeros after the point, so the common short
// operands skip the conversion.
bool may_underflow(ByteView token) {
    return token.size() > 39 || token.find_first_of("eE") != ByteView::npos;
}

}  // namespace

ByteString decode_pdf_name(ByteView raw) {
    ByteString out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '#' && i + 2 < raw.size()) {
            const char a = raw[i + 1];
            const char b = raw[i + 2];
            int value = -1;
            if (a == '+' && hex_value(b) >= 0) {
                value = hex_value(b);
            } else if (hex_value(a) >= 0 && hex_value(b) >= 0) {
                value = hex_value(a) * 16 + hex_value(b);
            }
            if (value >= 0) {
                out.push_back(static_cast<char>(value));
                i += 2;
                continue;
            }
        }
        out.push_back(raw[i]);
    }
    return out;
}

std::optional<ContentToken> next_content_token(ByteView bytes, std::uint64_t from) {
    std::uint64_t pos = skip_space(bytes, from);
    if (pos >= bytes.size()) return std::nullopt;
    ContentToken t;
    t.start = pos;
    const char c = bytes[pos];
    switch (c) {
        case '(':
            t.end = literal_string_end(bytes, pos).first;
            t.kind = ContentTokenKind::Other;
            return t;
        case ')':
        case '>':
        case '{':
        case '}':
            t.end = pos + 1;
            t.kind = ContentTokenKind::Other;
            return t;
        case '/': {
            std::uint64_t end = pos + 1;
            while (end < bytes.size() && is_regular(bytes[end])) ++end;
            t.kind = ContentTokenKind::Name;
            t.name = decode_pdf_name(bytes.substr(pos + 1, end - pos - 1));
            t.end = end;
            return t;
        }
        case '<': {
            t.kind = ContentTokenKind::Other;
            if (pos + 1 < bytes.size() && bytes[pos + 1] == '<') {
                t.end = pos + 1;
                return t;
            }
            const auto close = bytes.find('>', pos + 1);
            t.end = close == ByteView::npos ? bytes.size() : close + 1;
            return t;
        }
        case '[':
            t.kind = ContentTokenKind::OpenArray;
            t.end = pos + 1;
            return t;
        case ']':
            t.kind = ContentTokenKind::CloseArray;
            t.end = pos + 1;
            return t;
        default:
            break;
    }
    std::uint64_t end = pos;
    while (end < bytes.size() && is_regular(bytes[end])) ++end;
    t.kind = ContentTokenKind::Bare;
    t.end = end;
    return t;
}

bool is_pdfa2_inline_filter(ByteView name) {
    static constexpr ByteView kAllowed[] = {"AHx",
                                            "A85",
                                            "CCF",
                                            "DCT",
                                            "Fl",
                                            "RL",
                                            "ASCIIHexDecode",
                                            "ASCII85Decode",
                                            "CCITTFaxDecode",
                                            "DCTDecode",
                                            "FlateDecode",
                                            "RunLengthDecode"};
    for (ByteView allowed : kAllowed) {
        if (name == allowed) return true;
    }
    return false;
}

namespace {

// The end of the first "EI" after `from` that stands between white-space or delimiters.
std::uint64_t find_inline_image_end(ByteView bytes, std::uint64_t from) {
    std::uint64_t pos = from;
    while (true) {
        const auto found = bytes.find("EI", pos);
        if (found == ByteView::npos) return bytes.size();
        const bool before = found > 0 && (is_pdf_whitespace(bytes[found - 1]) ||
                                          is_pdf_delimiter(bytes[found - 1]));
        const bool after = found + 2 >= bytes.size() || is_pdf_whitespace(bytes[found + 2]) ||
                           is_pdf_delimiter(bytes[found + 2]);
        if (before && after) return found + 2;
        pos = found + 1;
    }
}

void apply_inline_image_entry(InlineImage& image, const ByteString& key,
                              const std::vector<ContentToken>& value, ByteView bytes) {
    auto note_filter = [&](const ByteString& name) {
        if (name == "LZW" || name == "LZWDecode") image.has_lzw = true;
        if (!is_pdfa2_inline_filter(name)) image.has_invalid_pdfa2_filter = true;
    };
    if (value.empty()) return;
    const ContentToken& first = value.front();
    if (key == "F" || key == "Filter") {
        if (first.kind == ContentTokenKind::Name) {
            note_filter(first.name);
        } else if (first.kind == ContentTokenKind::OpenArray) {
            for (const ContentToken& t : value) {
                if (t.kind == ContentTokenKind::Name) note_filter(t.name);
            }
        }
    } else if ((key == "CS" || key == "ColorSpace") && first.kind == ContentTokenKind::Name) {
        image.color_space = first.name;
    } else if (key == "Intent" && first.kind == ContentTokenKind::Name) {
        image.rendering_intent = first.name;
    } else if ((key == "I" || key == "Interpolate") && is_bare(first, bytes, "true")) {
        image.has_interpolate = true;
    } else if (key == "IM" || key == "ImageMask") {
        image.image_mask = is_bare(first, bytes, "true");
    }
}

}  // namespace

InlineImageTokenization tokenize_inline_images(ByteView bytes) {
    InlineImageTokenization out;
    // Most streams hold no inline image; a stream without the letters of the operator cannot.
    if (bytes.find("BI") == ByteView::npos) return out;
    std::uint64_t copied = 0;  // bytes of the input already moved to ordinary_content
    std::uint64_t pos = 0;
    std::int64_t depth = 0;
    while (auto token = next_content_token(bytes, pos)) {
        pos = token->end;
        if (token->kind == ContentTokenKind::OpenArray) ++depth;
        if (token->kind == ContentTokenKind::CloseArray && depth > 0) --depth;
        if (depth != 0 || !is_bare(*token, bytes, "BI")) continue;

        const std::uint64_t image_start = token->start;
        InlineImage image;
        std::optional<ByteString> key;
        std::vector<ContentToken> value;
        std::int64_t value_depth = 0;
        std::optional<std::uint64_t> id_end;
        while (auto t = next_content_token(bytes, pos)) {
            pos = t->end;
            if (!key) {
                if (is_bare(*t, bytes, "ID")) {
                    id_end = t->end;
                    break;
                }
                if (t->kind == ContentTokenKind::Name) key = t->name;
                continue;
            }
            if (value.empty() && is_bare(*t, bytes, "ID")) {
                id_end = t->end;
                break;
            }
            value.push_back(*t);
            if (t->kind == ContentTokenKind::OpenArray) ++value_depth;
            if (t->kind == ContentTokenKind::CloseArray) --value_depth;
            if (value_depth <= 0) {
                apply_inline_image_entry(image, *key, value, bytes);
                key.reset();
                value.clear();
                value_depth = 0;
            }
        }
        if (!id_end) break;  // the tokens ran out before ID: the partial image is dropped
        const std::uint64_t image_end = find_inline_image_end(bytes, *id_end);
        out.images.push_back(std::move(image));
        out.ordinary_content.append(bytes.substr(copied, image_start - copied));
        out.ordinary_content.append(" BI ");
        copied = image_end;
        out.changed = true;
        pos = image_end;
    }
    if (out.changed) out.ordinary_content.append(bytes.substr(copied));
    return out;
}

NormalizedContent normalize_digit_suffixed_operators(ByteView bytes) {
    NormalizedContent out;
    if (bytes.find("d0") == ByteView::npos && bytes.find("d1") == ByteView::npos) return out;
    std::uint64_t copied = 0;
    std::uint64_t pos = 0;
    while (auto t = next_content_token(bytes, pos)) {
        pos = t->end;
        if (is_bare(*t, bytes, "d0") || is_bare(*t, bytes, "d1")) {
            out.bytes.append(bytes.substr(copied, t->start - copied));
            out.bytes.push_back('n');
            copied = t->end;
            out.changed = true;
        }
    }
    if (out.changed) out.bytes.append(bytes.substr(copied));
    return out;
}

namespace {

// Byte classes of the candidate test and of the syntax walk, in one table.
namespace candidate_class {
inline constexpr std::uint8_t regular = 1;           // neither white-space nor a delimiter
inline constexpr std::uint8_t exponent_letter = 2;  // e or E
inline constexpr std::uint8_t digit_or_dot = 4;
inline constexpr std::uint8_t walk_stop = 8;  // % ( < > [ ]: bytes the syntax walk looks at

constexpr std::array<std::uint8_t, 256> make_table() {
    std::array<std::uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        if (byte_class::table[static_cast<std::size_t>(c)] == 0) table[c] |= regular;
    }
    table['e'] |= exponent_letter;
    table['E'] |= exponent_letter;
    for (unsigned char c : {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '.'}) {
        table[c] |= digit_or_dot;
    }
    for (unsigned char c : {'%', '(', '<', '>', '[', ']'}) table[c] |= walk_stop;
    return table;
}
inline constexpr std::array<std::uint8_t, 256> table = make_table();
}  // namespace candidate_class

// What the token walk below could find at all: an underflowing real is written with an
// exponent (a digit or point right before e or E) or with more than 39 characters, and an
// overlong name is a run of more than 127 regular characters. Most content has neither, and
// then the walk is skipped. Comments and literal strings are looked at too, since the token
// walk can resynchronise inside them after misreading a dictionary's "<<".
struct TokenCandidates {
    bool exponent = false;
    std::uint64_t run = 0;
    std::uint64_t longest = 0;
    bool previous_digit_or_dot = false;

    void see(char c) {
        const std::uint8_t cls = candidate_class::table[static_cast<unsigned char>(c)];
        if ((cls & candidate_class::exponent_letter) != 0 && previous_digit_or_dot) {
            exponent = true;
        }
        if ((cls & candidate_class::regular) != 0) {
            if (++run > longest) longest = run;
        } else {
            run = 0;
        }
        previous_digit_or_dot = (cls & candidate_class::digit_or_dot) != 0;
    }
    void see(ByteView bytes, std::uint64_t from, std::uint64_t to) {
        for (std::uint64_t i = from; i < to && i < bytes.size(); ++i) see(bytes[i]);
    }
    bool any() const { return exponent || longest > 39; }
};

// One walk over the content answers whether its strings, hex strings, dictionaries and
// arrays are balanced and collects the raw limit findings: both skip comments and strings
// alike. With `balance` the walk stops at the first imbalance and returns false (the findings
// are then incomplete); without it, it reads to the end and returns true.
bool scan_content_syntax(ByteView bytes, const std::string& context, bool balance,
                         ContentSyntaxFindings& findings, TokenCandidates& candidates) {
    std::int64_t dictionaries = 0;
    std::int64_t arrays = 0;
    std::uint64_t pos = 0;
    while (pos < bytes.size()) {
        const char c = bytes[pos];
        if ((candidate_class::table[static_cast<unsigned char>(c)] &
             candidate_class::walk_stop) == 0) {
            candidates.see(c);
            ++pos;
            continue;
        }
        if (c == '%') {
            const auto end = comment_end(bytes, pos);
            candidates.see(bytes, pos, end);
            pos = end;
            continue;
        }
        if (c == '(') {
            const auto [end, terminated] = literal_string_end(bytes, pos);
            if (balance && !terminated) return false;
            candidates.see(bytes, pos, end);
            // Raw bytes between the outer parentheses; an unclosed string runs to the end.
            const bool closed = end <= bytes.size() && end > pos + 1 && bytes[end - 1] == ')';
            const std::uint64_t length = end - pos - 1 - (closed ? 1 : 0);
            if (length > 65535) {
                findings.overlong_strings.push_back(RuleFailure{
                    format_text("{} contains a literal string longer than 65535 bytes", context),
                    std::nullopt});
            }
            if (length > 32767) {
                findings.overlong_strings_pdfa_2.push_back(RuleFailure{
                    format_text("{} contains a literal string longer than 32767 bytes", context),
                    std::nullopt});
            }
            pos = end;
            continue;
        }
        if (c == '<') {
            if (pos + 1 < bytes.size() && bytes[pos + 1] == '<') {
                ++dictionaries;
                candidates.see('<');
                candidates.see('<');
                pos += 2;
                continue;
            }
            // The token walk cannot land inside a hex string: whatever made it skip the
            // opening '<' ends at or before its '>'.
            candidates.see('<');
            std::uint64_t count = 0;
            ++pos;
            while (pos < bytes.size() && bytes[pos] != '>') {
                const char h = bytes[pos++];
                if (is_hex_text_space(h)) continue;
                ++count;
                if (hex_value(h) < 0) findings.has_non_hex_character = true;
            }
            if (balance && pos >= bytes.size()) return false;
            if (count % 2 == 1) findings.has_odd_hex_string = true;
            if (pos < bytes.size()) ++pos;
            candidates.see('>');
            continue;
        }
        if (c == '>' && pos + 1 < bytes.size() && bytes[pos + 1] == '>') {
            if (--dictionaries < 0 && balance) return false;
            candidates.see('>');
            candidates.see('>');
            pos += 2;
            continue;
        }
        if (c == '[') ++arrays;
        if (c == ']' && --arrays < 0 && balance) return false;
        candidates.see(c);
        ++pos;
    }
    return !balance || (dictionaries == 0 && arrays == 0);
}

void report_token_limits(ByteView bytes, const std::string& context,
                         ContentSyntaxFindings& findings) {
    std::uint64_t pos = 0;
    while (auto t = next_content_token(bytes, pos)) {
        pos = t->end;
        if (t->kind == ContentTokenKind::Bare) {
            double value = 0;
            const ByteView token = bytes.substr(t->start, t->end - t->start);
            if (may_underflow(token) && parses_as_real(token, value) && value != 0 &&
                std::isfinite(value) && std::fabs(value) < 1.175e-38) {
                findings.underflow_reals_pdfa_2.push_back(RuleFailure{
                    format_text("{} contains nonzero real value {} below the PDF/A-2/3 minimum",
                                context, format_float(value)),
                    std::nullopt});
            }
        } else if (t->kind == ContentTokenKind::Name && t->name.size() > 127) {
            findings.overlong_names.push_back(RuleFailure{
                format_text("{} contains a name of {} bytes, exceeding the 127-byte limit", context,
                            t->name.size()),
                std::nullopt});
        }
    }
}

// The walk, then the token walk only where a token can reach a limit.
bool scan_with_limits(ByteView bytes, const std::string& context, bool balance,
                      ContentSyntaxFindings& findings) {
    TokenCandidates candidates;
    if (!scan_content_syntax(bytes, context, balance, findings, candidates)) return false;
    if (candidates.any()) report_token_limits(bytes, context, findings);
    return true;
}

}  // namespace

bool content_syntax_is_balanced(ByteView bytes) {
    ContentSyntaxFindings ignored;
    TokenCandidates candidates;
    return scan_content_syntax(bytes, std::string(), true, ignored, candidates);
}

void inspect_content_syntax_limits(ByteView bytes, const std::string& context,
                                   ContentSyntaxFindings& findings) {
    scan_with_limits(bytes, context, false, findings);
}

bool inspect_balanced_content_syntax(ByteView bytes, const std::string& context,
                                     ContentSyntaxFindings& findings) {
    return scan_with_limits(bytes, context, true, findings);
}

namespace {

constexpr ByteView kPdf14Operators[] = {
    "\"",  "'",   "B",  "B*",  "BDC", "BI", "BMC", "BT", "BX", "CS", "DP", "Do", "EI",
    "EMC", "ET",  "EX", "F",   "G",   "ID", "J",   "K",  "M",  "MP", "Q",  "RG", "S",
    "SC",  "SCN", "T*", "TD",  "TJ",  "TL", "Tc",  "Td", "Tf", "Tj", "Tm", "Tr", "Ts",
    "Tw",  "Tz",  "W",  "W*",  "b",   "b*", "c",   "cm", "cs", "d",  "d0", "d1", "f",
    "f*",  "g",   "gs", "h",   "i",   "j",  "k",   "l",  "m",  "n",  "q",  "re", "rg",
    "ri",  "s",   "sc", "scn", "sh",  "v",  "w",   "y"};
static_assert(sizeof kPdf14Operators / sizeof kPdf14Operators[0] == 73);

// The operator codes in an open-addressed table, a quarter full: a lookup runs for every
// operator, and most find their code in the first slot.
constexpr std::size_t kOperatorSlots = 256;
constexpr std::size_t operator_slot(std::uint32_t code) {
    return static_cast<std::size_t>((code * 2654435761u) >> 24);
}
constexpr std::array<std::uint32_t, kOperatorSlots> operator_table() {
    std::array<std::uint32_t, kOperatorSlots> table{};
    for (ByteView op : kPdf14Operators) {
        const std::uint32_t code = operator_code(op);
        std::size_t slot = operator_slot(code);
        while (table[slot] != 0) slot = (slot + 1) % kOperatorSlots;
        table[slot] = code;
    }
    return table;
}

}  // namespace

bool is_pdf_1_4_operator(ByteView op) {
    static constexpr std::array<std::uint32_t, kOperatorSlots> kTable = operator_table();
    const std::uint32_t code = operator_code(op);
    if (code == 0) return false;
    for (std::size_t slot = operator_slot(code); kTable[slot] != 0;
         slot = (slot + 1) % kOperatorSlots) {
        if (kTable[slot] == code) return true;
    }
    return false;
}

ContentOperations parse_content_operations(ByteView bytes, std::uint64_t maximum_depth) {
    ContentOperations result;
    std::vector<ContentOperation>& operations = result.operations_;
    std::vector<RawValue>& operands = result.operands_;
    // Typical content spends a dozen bytes or more per operation and a few bytes per operand;
    // reserving for that saves the regrowth copies on large pages, and the caps keep a stream
    // of mostly image or string bytes from reserving for what it does not have.
    operations.reserve(std::min<std::size_t>(bytes.size() / 16, 1u << 16));
    operands.reserve(std::min<std::size_t>(bytes.size() / 8, 1u << 16));
    // Where each operation's operands start; the views are made once the buffer stops moving.
    std::vector<std::size_t> starts;
    starts.reserve(operations.capacity());
    std::size_t first_operand = 0;
    RawParser parser(bytes, 0, maximum_depth, kUnlimited);
    while (true) {
        parser.skip_space_and_comments();
        if (parser.at_end()) break;
        const char c = bytes[parser.position];
        const bool starts_value = c == '(' || c == '<' || c == '[' || c == '/' || c == '+' ||
                                  c == '-' || c == '.' || (c >= '0' && c <= '9');
        if (starts_value) {
            parser.nodes = 0;
            auto value = parser.parse_value(0);
            if (!value) break;
            operands.push_back(std::move(*value));
            continue;
        }
        if (!is_regular(c)) {
            ++parser.position;  // a stray delimiter carries nothing
            continue;
        }
        std::uint64_t end = parser.position;
        while (end < bytes.size() && is_regular(bytes[end])) ++end;
        const ByteView word = bytes.substr(parser.position, end - parser.position);
        if (word == "true" || word == "false" || word == "null") {
            parser.nodes = 0;
            auto value = parser.parse_value(0);
            if (!value) break;
            operands.push_back(std::move(*value));
            continue;
        }
        operations.push_back(ContentOperation{word, {}});
        starts.push_back(first_operand);
        first_operand = operands.size();
        parser.position = end;
    }
    // Operands after the last operator belong to no operation.
    operands.resize(first_operand);
    for (std::size_t i = 0; i < operations.size(); ++i) {
        const std::size_t stop = i + 1 < operations.size() ? starts[i + 1] : first_operand;
        operations[i].operands =
            std::span<const RawValue>(operands).subspan(starts[i], stop - starts[i]);
    }
    return result;
}

}  // namespace vorn
