#include "vorn/syntax/repairs.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "vorn/core/findings.hpp"
#include "vorn/syntax/raw_scanner.hpp"

namespace vorn {
namespace {

constexpr ByteView kHeader = "%PDF-";
constexpr ByteView kStartxref = "startxref";
constexpr ByteView kEndstream = "endstream";

// The trailer dictionary read while walking tables gets the same bounded parser as the
// other probes of the raw bytes.
constexpr std::uint64_t kProbeDepth = 128;
constexpr std::uint64_t kProbeNodes = 32768;

constexpr std::uint64_t kTenDigitLimit = 10000000000ULL;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_eol_byte(char c) { return c == '\r' || c == '\n'; }
bool is_hex_digit(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool starts_with_at(ByteView bytes, std::uint64_t offset, ByteView text) {
    return offset <= bytes.size() && bytes.size() - offset >= text.size() &&
           bytes.compare(static_cast<std::size_t>(offset), text.size(), text) == 0;
}

std::optional<std::uint64_t> parse_digits(ByteView digits) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (!is_digit(c)) return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::string ten_digits(std::uint64_t value) {
    std::string text = std::to_string(value);
    if (text.size() < 10) text.insert(0, 10 - text.size(), '0');
    return text;
}

ByteView trim_trailing_whitespace(ByteView line) {
    while (!line.empty() && is_pdf_whitespace(line.back())) line.remove_suffix(1);
    return line;
}

bool is_xref_line(ByteView line) { return trim_trailing_whitespace(line) == "xref"; }
bool is_trailer_line(ByteView line) { return line.starts_with("trailer"); }

struct Field {
    std::size_t start = 0;
    ByteView text;
};

// The first three whitespace-separated fields of a line and how many there are, counting no
// further than four: the table readers below ask for no more. Every line of every
// cross-reference table goes through here, so nothing is allocated.
struct LineFields {
    std::array<Field, 3> fields{};
    std::size_t count = 0;

    std::size_t size() const { return count; }
    const Field& operator[](std::size_t i) const { return fields[i]; }
};

LineFields whitespace_fields(ByteView line) {
    LineFields out;
    std::size_t pos = 0;
    while (pos < line.size() && out.count < 4) {
        while (pos < line.size() && is_pdf_whitespace(line[pos])) ++pos;
        if (pos == line.size()) break;
        const std::size_t start = pos;
        while (pos < line.size() && !is_pdf_whitespace(line[pos])) ++pos;
        if (out.count < out.fields.size()) {
            out.fields[out.count] = Field{start, line.substr(start, pos - start)};
        }
        ++out.count;
    }
    return out;
}

bool is_entry_type(ByteView field) { return field == "n" || field == "f"; }

// Replaces the digit run [start, end) by `text`; the length may change.
void replace_digits(ByteString& work, std::size_t start, std::size_t end, const std::string& text) {
    work.replace(start, end - start, text);
}

// The ids of `Prev` chains and entries are read with the small bounded parser.
std::optional<std::uint64_t> trailer_prev(ByteView bytes, std::uint64_t after_keyword,
                                          bool& parsed) {
    RawParser parser(bytes, after_keyword, kProbeDepth, kProbeNodes);
    parser.skip_space_and_comments();
    const auto trailer = parser.parse_value(0);
    parsed = trailer.has_value() && trailer->dictionary() != nullptr;
    if (!parsed) return std::nullopt;
    const RawValue* prev = trailer->dictionary_value("Prev");
    return prev != nullptr ? prev->usable_integer() : std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Header

bool repair_header_syntax(ByteString& work) {
    bool changed = false;
    const std::size_t header = work.find(kHeader);
    if (header != ByteString::npos && header > 0) {
        work.erase(0, header);
        changed = true;
    }
    if (work.size() <= 5) return changed;
    const std::size_t eol = work.find_first_of("\r\n", 5);
    if (eol == ByteString::npos || eol <= 8) return changed;
    if (!is_digit(work[5]) || work[6] != '.' || !is_digit(work[7])) return changed;
    for (std::size_t i = 8; i < eol; ++i) {
        if (work[i] != ' ' && work[i] != '\t') return changed;
    }
    // Ends the header line right after the version; the other blanks stay on the next line.
    work[8] = '\n';
    return true;
}

bool repair_offsets_for_header(ByteString& work, std::uint64_t prefix) {
    bool changed = false;
    bool in_table = false;
    std::uint64_t pos = 0;
    while (pos < work.size()) {
        const RawLine line = read_line(work, pos);
        if (is_xref_line(line.line)) {
            in_table = true;
        } else if (is_trailer_line(line.line)) {
            in_table = false;
        } else if (in_table && line.line.size() >= 18 && line.line[10] == ' ' &&
                   line.line[16] == ' ' && line.line[17] == 'n') {
            // Free entries carry an object number in this field, not an offset.
            const auto offset = parse_digits(line.line.substr(0, 10));
            if (offset && *offset >= prefix) {
                work.replace(static_cast<std::size_t>(pos), 10, ten_digits(*offset - prefix));
                changed = true;
            }
        }
        if (line.next <= pos) break;
        pos = line.next;
    }

    const std::size_t keyword = work.rfind(kStartxref);
    if (keyword == ByteString::npos) return changed;
    std::size_t start = keyword + kStartxref.size();
    while (start < work.size() && !is_digit(work[start])) ++start;
    std::size_t end = start;
    while (end < work.size() && is_digit(work[end])) ++end;
    const auto value = parse_digits(ByteView(work).substr(start, end - start));
    if (value && *value >= prefix) {
        const std::string text = std::to_string(*value - prefix);
        if (ByteView(work).substr(start, end - start) != text) {
            replace_digits(work, start, end, text);
            changed = true;
        }
    }
    return changed;
}

// ---------------------------------------------------------------------------------------------
// Cross-reference tables

bool repair_startxref_whitespace(ByteString& work) {
    const auto parts = final_startxref_parts(work);
    if (!parts || parts->offset >= work.size()) return false;
    auto target = static_cast<std::size_t>(parts->offset);
    if (!is_pdf_whitespace(work[target])) return false;
    while (target < work.size() && is_pdf_whitespace(work[target])) ++target;
    if (!starts_with_at(work, target, "xref")) return false;
    replace_digits(work, static_cast<std::size_t>(parts->digits_start),
                   static_cast<std::size_t>(parts->digits_end), std::to_string(target));
    return true;
}

bool repair_xref_entry_eols(ByteString& work) {
    const auto start = final_startxref(work);
    if (!start || !starts_with_at(work, *start, "xref")) return false;
    // Where a SPACE goes, in ascending order; the copy is rebuilt once, so a table of many
    // short entries costs one pass rather than one move of the file's tail per entry.
    std::vector<std::size_t> insertions;
    std::uint64_t pos = read_line(work, *start).next;
    while (pos < work.size()) {
        const RawLine line = read_line(work, pos);
        if (is_trailer_line(line.line)) break;
        const std::uint64_t eol = pos + line.line.size();
        const bool crlf = line.next == eol + 2;
        const auto fields = whitespace_fields(line.line);
        // Entries must be 20 bytes; a one-byte EOL leaves them at 19.
        if (eol < work.size() && fields.size() >= 3 && is_entry_type(fields[2].text) && !crlf &&
            !line.line.empty() && line.line.back() != ' ') {
            insertions.push_back(static_cast<std::size_t>(eol));
        }
        if (line.next <= pos) break;
        pos = line.next;
    }
    if (insertions.empty()) return false;
    ByteString rebuilt;
    rebuilt.reserve(work.size() + insertions.size());
    std::size_t from = 0;
    for (const std::size_t at : insertions) {
        rebuilt.append(work, from, at - from);
        rebuilt.push_back(' ');
        from = at;
    }
    rebuilt.append(work, from, ByteString::npos);
    work = std::move(rebuilt);
    // The startxref number needs no rewrite: the table still starts where it did, and its
    // digits moved along with the inserted bytes.
    return true;
}

bool repair_xref_syntax(ByteString& work) {
    const auto first = final_startxref(work);
    if (!first) return false;
    bool changed = false;
    std::set<std::uint64_t> visited;
    std::optional<std::uint64_t> next = *first;
    while (next && visited.insert(*next).second) {
        const std::uint64_t table = *next;
        next.reset();
        if (!starts_with_at(work, table, "xref")) break;
        const std::size_t keyword_end = static_cast<std::size_t>(table) + 4;
        if (keyword_end + 1 < work.size() && work[keyword_end] == '\n' &&
            work[keyword_end + 1] == '\n') {
            work[keyword_end] = ' ';
            changed = true;
        }

        std::uint64_t pos = read_line(work, table).next;
        while (pos < work.size()) {
            RawLine line = read_line(work, pos);
            std::size_t indent = 0;
            while (indent < line.line.size() && is_pdf_whitespace(line.line[indent])) ++indent;
            if (indent > 0 && indent < line.line.size() && is_digit(line.line[indent])) {
                // Leading zeros keep the number's value.
                work.replace(static_cast<std::size_t>(pos), indent, indent, '0');
                changed = true;
                line = read_line(work, pos);
            }
            if (is_trailer_line(line.line)) {
                bool parsed = false;
                next = trailer_prev(work, pos + 7, parsed);
                break;
            }

            const ByteView text = line.line;
            std::size_t first_end = 0;
            while (first_end < text.size() && is_digit(text[first_end])) ++first_end;
            std::size_t second = first_end;
            while (second < text.size() && !is_digit(text[second])) ++second;
            std::size_t second_end = second;
            while (second_end < text.size() && is_digit(text[second_end])) ++second_end;
            const std::size_t separator = second - first_end;
            const bool two_numbers =
                first_end > 0 && separator > 0 && second < text.size() && second_end == text.size();
            if (two_numbers && !(separator == 1 && text[first_end] == ' ')) {
                // One SPACE before the count; the surplus becomes leading zeros of the first
                // number, so the line keeps its length.
                std::string rewritten(separator - 1, '0');
                rewritten.append(text.substr(0, first_end));
                rewritten.push_back(' ');
                work.replace(static_cast<std::size_t>(pos), second, rewritten);
                changed = true;
                line = read_line(work, pos);
            }
            const auto header = parse_subsection_header(line.line);
            if (!header) break;
            pos = line.next;
            for (std::uint64_t i = 0; i < header->count && pos < work.size(); ++i) {
                pos = read_line(work, pos).next;
            }
        }
    }
    return changed;
}

namespace {

// An in-use entry of a classic cross-reference table: where its ten offset digits stand, the
// object it is for and the offset it gives.
struct XrefOffsetEntry {
    std::size_t digits_at = 0;
    PdfObjectId id;
    std::uint64_t written = 0;
};

std::vector<XrefOffsetEntry> xref_offset_entries(ByteView work) {
    std::vector<XrefOffsetEntry> entries;
    std::uint64_t number = 0;
    // Tables begin at an `xref` line and run to the next `trailer` line; the keyword is
    // searched for instead of reading every line of the file.
    std::size_t search = 0;
    while (true) {
        const std::size_t at = work.find("xref", search);
        if (at == ByteView::npos) break;
        search = at + 4;
        if (at > 0 && !is_eol_byte(work[at - 1])) continue;
        const RawLine keyword = read_line(work, at);
        if (!is_xref_line(keyword.line)) continue;
        std::uint64_t pos = keyword.next;
        while (pos < work.size()) {
            const RawLine line = read_line(work, pos);
            if (is_trailer_line(line.line)) break;
            const auto fields =
                is_xref_line(line.line) ? LineFields{} : whitespace_fields(line.line);
            if (fields.size() == 2) {
                if (const auto first = parse_digits(fields[0].text)) number = *first;
            } else if (fields.size() >= 3 && is_entry_type(fields[2].text)) {
                const auto generation = parse_digits(fields[1].text);
                const Field& offset = fields[0];
                const auto written =
                    offset.text.size() == 10 ? parse_digits(offset.text) : std::nullopt;
                if (fields[2].text == "n" && generation && *generation <= UINT16_MAX &&
                    number <= UINT32_MAX && written) {
                    entries.push_back(
                        XrefOffsetEntry{static_cast<std::size_t>(pos) + offset.start,
                                        PdfObjectId{static_cast<std::uint32_t>(number),
                                                    static_cast<std::uint16_t>(*generation)},
                                        *written});
                }
                if (number < UINT64_MAX) ++number;
            }
            if (line.next <= pos) break;
            pos = line.next;
        }
        search = std::max<std::size_t>(search, static_cast<std::size_t>(pos));
    }
    return entries;
}

// Whether an entry's offset names a header of its own object at the start of a line.
bool names_own_header(ByteView work, const XrefOffsetEntry& entry) {
    if (entry.written >= work.size()) return false;
    if (entry.written > 0 && !is_eol_byte(work[static_cast<std::size_t>(entry.written - 1)])) {
        return false;
    }
    const auto header = indirect_object_header(work, entry.written);
    return header && header->object_number == entry.id.object_number &&
           header->generation == entry.id.generation;
}

}  // namespace

bool repair_xref_offsets(ByteString& work) {
    const std::vector<XrefOffsetEntry> entries = xref_offset_entries(work);
    // The whole-file header scan below is the costly part; a table whose every entry already
    // names its object's header, as in nearly every file, leaves nothing to repair.
    if (std::all_of(entries.begin(), entries.end(),
                    [&](const XrefOffsetEntry& e) { return names_own_header(work, e); })) {
        return false;
    }

    // Where each object's headers stand. Stream data is skipped so that bytes inside it that
    // look like headers are not taken for objects.
    std::map<PdfObjectId, std::set<std::uint64_t>> headers;
    std::map<PdfObjectId, std::uint64_t> latest;
    std::uint64_t pos = 0;
    while (pos < work.size()) {
        const bool line_start = pos == 0 || is_eol_byte(work[static_cast<std::size_t>(pos - 1)]);
        if (line_start && is_digit(work[static_cast<std::size_t>(pos)])) {
            if (const auto header = indirect_object_header(work, pos)) {
                const PdfObjectId id{header->object_number, header->generation};
                headers[id].insert(pos);
                latest.insert_or_assign(id, pos);
                RawParser parser(work, header->next_line, kProbeDepth, kProbeNodes);
                const auto value = parser.parse_value(0);
                std::uint64_t resume = std::max(parser.position, header->next_line);
                if (value) {
                    parser.skip_space_and_comments();
                    if (parser.consume_keyword("stream")) {
                        const auto end = find_bounded_keyword(work, work.size(), parser.position);
                        resume = end ? *end + kEndstream.size() : work.size();
                    }
                }
                pos = std::max(resume, pos + 1);
                continue;
            }
        }
        const std::size_t eol = work.find_first_of("\r\n", static_cast<std::size_t>(pos));
        if (eol == ByteString::npos) break;
        pos = eol + 1;
    }

    bool changed = false;
    for (const XrefOffsetEntry& entry : entries) {
        const auto found = latest.find(entry.id);
        // An entry that already names a header of its object is left alone, even when a later
        // revision wrote that object again.
        const auto known = headers.find(entry.id);
        if (found != latest.end() && found->second < kTenDigitLimit &&
            !(known != headers.end() && known->second.contains(entry.written))) {
            work.replace(entry.digits_at, 10, ten_digits(found->second));
            changed = true;
        }
    }
    return changed;
}

// ---------------------------------------------------------------------------------------------
// Strings

namespace {

// The bytes at which the walk below has something to do; every other byte is stepped over.
constexpr std::array<bool, 256> kHexWalkStops = [] {
    std::array<bool, 256> stops{};
    for (const char c : {'%', '(', 's', '<'}) stops[static_cast<unsigned char>(c)] = true;
    return stops;
}();

}  // namespace

bool repair_hex_strings(ByteString& work) {
    bool changed = false;
    std::size_t pos = 0;
    while (pos < work.size()) {
        while (pos < work.size() && !kHexWalkStops[static_cast<unsigned char>(work[pos])]) ++pos;
        if (pos == work.size()) break;
        const char c = work[pos];
        if (c == '%') {
            while (pos < work.size() && !is_eol_byte(work[pos])) ++pos;
        } else if (c == '(') {
            std::uint64_t level = 1;
            ++pos;
            while (pos < work.size() && level > 0) {
                if (work[pos] == '\\') {
                    pos += 2;
                    continue;
                }
                if (work[pos] == '(') ++level;
                if (work[pos] == ')') --level;
                ++pos;
            }
        } else if (c == 's' && bounded_keyword_at(work, pos, "stream")) {
            const auto end = find_bounded_keyword(work, work.size(), pos + 6);
            if (!end) break;
            pos = static_cast<std::size_t>(*end + kEndstream.size());
        } else if (c == '<') {
            if (pos + 1 < work.size() && work[pos + 1] == '<') {
                pos += 2;
                continue;
            }
            const std::size_t close = work.find('>', pos + 1);
            if (close == ByteString::npos) break;
            for (std::size_t i = pos + 1; i < close; ++i) {
                if (!is_hex_digit(work[i]) && !is_pdf_whitespace(work[i])) {
                    work[i] = '0';
                    changed = true;
                }
            }
            pos = close + 1;
        } else {
            ++pos;
        }
    }
    return changed;
}

// ---------------------------------------------------------------------------------------------
// All steps

std::optional<ByteString> repair_for_reader(ByteView bytes) {
    ByteString work(bytes);
    const std::size_t header = work.find(kHeader);
    const std::uint64_t prefix = header == ByteString::npos ? 0 : header;
    bool changed = repair_header_syntax(work);
    if (prefix > 0) changed = repair_offsets_for_header(work, prefix) || changed;
    changed = repair_startxref_whitespace(work) || changed;
    changed = repair_xref_entry_eols(work) || changed;
    changed = repair_xref_syntax(work) || changed;
    changed = repair_xref_offsets(work) || changed;
    changed = repair_hex_strings(work) || changed;
    if (!changed) return std::nullopt;
    return work;
}

}  // namespace vorn
