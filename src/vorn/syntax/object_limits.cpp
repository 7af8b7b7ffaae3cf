/*
 * Judges every value the file stores against the format's numeric and size limits and records the
 * id of each object holding an offending value. Objects at a cross-reference byte offset are
 * judged in their raw parsed form, taken from the raw index or read in place once per position.
 * Objects that only the loaded document reaches, such as those inside object streams, are judged
 * as the reader holds them. Every revision's trailer is judged under one shared id. Type 4
 * function programs are decoded and their numeric tokens judged by a separate pass.
 */
#include "vorn/syntax/object_limits.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "vorn/core/aggregation.hpp"
#include "vorn/core/quoted.hpp"
#include "vorn/core/text_format.hpp"

namespace vorn {

using namespace pdfa_limits;

bool integer_out_of_range(RawInteger value) { return value < kMinInteger || value > kMaxInteger; }

// The value as a 32-bit float, the width readers of the format keep reals in. Magnitudes that
// round beyond the largest float become infinite, which a plain conversion leaves undefined.
float to_float32(double value) {
    // The largest float is 0x1.fffffep+127, and this is the midpoint between it and 2^128. Under
    // round-to-nearest-even, a value at or beyond the midpoint rounds up to infinity, so it is
    // mapped to infinity explicitly.
    constexpr double kRoundsToInfinity = 0x1.ffffffp+127;
    if (std::isnan(value)) return std::nanf("");
    if (value >= kRoundsToInfinity) return HUGE_VALF;
    if (value <= -kRoundsToInfinity) return -HUGE_VALF;
    return static_cast<float>(value);
}

// The shortest decimal that reads back as the same float, without exponent. A decimal of at
// most nine significant digits survives the trip through a double unchanged, so the double
// formatter lays it out.
std::string format_float32(float value) {
    // Infinities and NaN are handed to the double formatter as they are.
    if (!std::isfinite(value)) return format_float(static_cast<double>(value));
    char buffer[64];
    // Without a precision, scientific to_chars writes the shortest digits that read back as this
    // float, for example 1.1e-01 for 0.1f.
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    double widened = 0.0;
    // The widened double is the short decimal itself, not the float's exact binary value, so the
    // double formatter prints the short digits.
    std::from_chars(buffer, written.ptr, widened, std::chars_format::scientific);
    return format_float(widened);
}

// Worked example, -123: the remainders -3, -2 and -1 give "321", the sign is appended to get
// "321-", and reversing it yields "-123".
std::string integer_text(RawInteger value) {
    if (value == 0) return "0";
    const bool negative = value < 0;
    // Digits are taken from the negative side so that the most negative value needs no
    // negation.
    std::string digits;
    RawInteger rest = value;
    while (rest != 0) {
        const int digit = static_cast<int>(rest % 10);
        digits.push_back(static_cast<char>('0' + (digit < 0 ? -digit : digit)));
        rest /= 10;
    }
    if (negative) digits.push_back('-');
    return std::string(digits.rbegin(), digits.rend());
}

namespace {

// Trailers have no object id of their own, so findings in any trailer are recorded under this one.
constexpr PdfObjectId kTrailerId{0, 0};

// A non-finite value counts as out of range for both limits. Zero is never an underflow, and
// neither is a non-finite value.
void judge_real(double value, PdfObjectId id, ObjectLimitsSummary& summary) {
    const bool finite = std::isfinite(value);
    const double magnitude = std::fabs(value);
    if (!finite || magnitude > kMaxRealPdfa1) summary.out_of_range_reals.push_back(id);
    if (!finite || magnitude > kMaxRealPdfa2) summary.out_of_range_reals_pdfa_2.push_back(id);
    if (finite && value != 0.0 && magnitude < kMinRealPdfa2) {
        summary.underflow_reals_pdfa_2.push_back(id);
    }
}

void judge_string_length(std::uint64_t length, PdfObjectId id, ObjectLimitsSummary& summary) {
    if (length > kMaxStringPdfa1) summary.overlong_strings.push_back(id);
    if (length > kMaxStringPdfa2) summary.overlong_strings_pdfa_2.push_back(id);
}

void judge_name_length(std::uint64_t length, PdfObjectId id, ObjectLimitsSummary& summary) {
    if (length > kMaxNameLength) summary.overlong_names.push_back(id);
}

// Every nested value reports under the top-level object's id, so one object can appear several
// times in the same list.
void collect_reader_findings(const PdfObject& object, PdfObjectId id,
                             ObjectLimitsSummary& summary) {
    switch (object.kind()) {
        case ObjectKind::Integer:
            if (const auto value = object.as_integer()) {
                if (integer_out_of_range(*value)) summary.out_of_range_integers.push_back(id);
            }
            return;
        case ObjectKind::Real:
            if (const auto value = object.as_real()) {
                // Reader reals are rounded to float32 first, so a value that rounds to infinity is
                // judged out of range even if the double was finite.
                judge_real(static_cast<double>(to_float32(*value)), id, summary);
            }
            return;
        case ObjectKind::Name:
            if (const auto name = object.as_name()) judge_name_length(name->size(), id, summary);
            return;
        case ObjectKind::String:
            if (const auto text = object.as_string()) {
                judge_string_length(text->size(), id, summary);
            }
            return;
        case ObjectKind::Array: {
            const std::size_t size = object.size();
            if (size > kMaxArrayLength) summary.oversized_arrays.push_back(id);
            for (std::size_t i = 0; i < size; ++i) {
                collect_reader_findings(object.at(i), id, summary);
            }
            return;
        }
        case ObjectKind::Dictionary:
        case ObjectKind::Stream: {
            // The reader hides null entries, so what it lists is what counts.
            const std::vector<PdfObject> values = object.values();
            // The entry count is taken after the reader drops null entries, which is the same
            // count the raw walk makes of non-null kept entries.
            if (values.size() > kMaxDictionaryEntries) summary.oversized_dictionaries.push_back(id);
            for (const PdfObject& value : values) collect_reader_findings(value, id, summary);
            return;
        }
        case ObjectKind::Null:
        case ObjectKind::Boolean:
        case ObjectKind::Reference:
            return;
    }
}

// The value of an object the raw index did not record at a cross-reference position (its
// header shares a line with other tokens, say): read in place.
std::optional<RawValue> raw_value_at(ByteView bytes, std::uint64_t position,
                                     const SafetyLimits& limits) {
    RawParser parser = RawParser::for_limits(bytes, position, limits);
    // Consumes a run of decimal digits and the white-space and comments after it; it fails when no
    // digit is present.
    const auto skip_number = [&parser]() {
        const std::uint64_t start = parser.position;
        while (!parser.at_end()) {
            const char c = parser.bytes[static_cast<std::size_t>(parser.position)];
            if (c < '0' || c > '9') break;
            ++parser.position;
        }
        if (parser.position == start) return false;
        parser.skip_space_and_comments();
        return true;
    };
    parser.skip_space_and_comments();
    // Anything other than "N G obj" here yields no value, so the object is not judged at all.
    if (!skip_number() || !skip_number() || !parser.consume_keyword("obj")) return std::nullopt;
    return parser.parse_value(0);
}

}  // namespace

void collect_value_findings(const RawValue& value, PdfObjectId id, ObjectLimitsSummary& summary) {
    switch (value.kind()) {
        case RawValueKind::Integer:
            if (integer_out_of_range(*value.integer())) summary.out_of_range_integers.push_back(id);
            return;
        case RawValueKind::Real:
            // Raw reals are judged as the double the parser produced, without the float32 rounding
            // applied to reader values.
            judge_real(*value.real(), id, summary);
            return;
        case RawValueKind::Name:
            judge_name_length(value.name()->bytes.size(), id, summary);
            return;
        case RawValueKind::String:
            // Strings are measured by their decoded byte length rather than by how many characters
            // the written form takes.
            judge_string_length(value.string()->decoded_length(), id, summary);
            return;
        case RawValueKind::Array: {
            const auto& items = value.array()->items;
            if (items.size() > kMaxArrayLength) summary.oversized_arrays.push_back(id);
            for (const RawValue& item : items) collect_value_findings(item, id, summary);
            return;
        }
        case RawValueKind::Dictionary: {
            // The last pair of a key wins; earlier duplicates are neither counted nor checked.
            // Every finding below names this object, so the order of the walk cannot show.
            const RawDictionary& dictionary = *value.dictionary();
            // Null values in kept entries do not count toward the entry limit, which matches what
            // the reader lists.
            std::size_t non_null = 0;
            for_each_kept_entry(dictionary, [&](const RawValue& item) {
                if (!item.is(RawValueKind::Null)) ++non_null;
            });
            if (non_null > kMaxDictionaryEntries) summary.oversized_dictionaries.push_back(id);
            for_each_kept_entry(dictionary, [&](const RawValue& item) {
                collect_value_findings(item, id, summary);
            });
            return;
        }
        case RawValueKind::Null:
        case RawValueKind::Boolean:
        case RawValueKind::Reference:
        case RawValueKind::Other:
            return;
    }
}

// The reader-side walk, exposed for objects that have no raw form.
void collect_reader_value_findings(const PdfObject& object, PdfObjectId id,
                                   ObjectLimitsSummary& summary) {
    collect_reader_findings(object, id, summary);
}

ObjectLimitsSummary inspect_object_limits(ByteView bytes, std::uint64_t header_offset,
                                          const RawScanIndex& raw_scan,
                                          const LoadedDocument& document,
                                          const SafetyLimits& limits) {
    ObjectLimitsSummary summary;

    // Ids walked in raw form, kept so that the reader pass does not judge them a second time.
    std::set<PdfObjectId> seen;
    // Positions the raw index does not know are read once, however many entries name them.
    std::map<std::uint64_t, std::optional<RawValue>> read_directly;
    for (const XrefEntry& entry : document.xref_entries()) {
        if (entry.in_object_stream) continue;
        // The id is recorded before the bounds check, so an entry whose offset points past the end
        // is skipped by both passes.
        seen.insert(entry.id);
        // Cross-reference offsets count from the "%PDF-" marker, so the header's offset is added,
        // saturating instead of wrapping.
        const std::uint64_t position = saturating_add(entry.offset, header_offset);
        if (position >= bytes.size()) continue;
        const RawValue* value = nullptr;
        if (const RawObjectLocation* object = raw_scan.object_at(position)) {
            value = object->value.get();
        } else {
            auto found = read_directly.find(position);
            if (found == read_directly.end()) {
                found =
                    read_directly.emplace(position, raw_value_at(bytes, position, limits)).first;
            }
            // A position that fails to parse is cached as empty, and its entries contribute no
            // findings.
            if (found->second) value = &*found->second;
        }
        if (value != nullptr) collect_value_findings(*value, entry.id, summary);
    }

    // Objects with no raw form of their own (inside object streams) are judged as the loaded
    // document holds them.
    for (const PdfObjectId& id : document.object_ids()) {
        if (seen.count(id) != 0) continue;
        if (const auto object = document.object(id)) {
            collect_reader_value_findings(*object, id, summary);
        }
    }

    // Object numbers are counted distinctly, so an object listed in several revisions or under
    // several generations counts once.
    std::set<std::uint32_t> numbers;
    for (const XrefEntry& entry : document.xref_entries()) numbers.insert(entry.id.object_number);
    summary.too_many_indirect_objects = numbers.size() > kMaxIndirectObjects;

    // Each revision's trailer is judged, not only the last one.
    for (const Revision& revision : raw_scan.revisions) {
        if (revision.trailer) collect_value_findings(*revision.trailer, kTrailerId, summary);
    }
    return summary;
}

void collect_calculator_findings(ByteView program, PdfObjectId id, ObjectLimitsSummary& summary) {
    std::size_t pos = 0;
    while (pos < program.size()) {
        const char c = program[pos];
        // A comment runs to the next CR or LF, and that byte is then skipped as white-space.
        if (c == '%') {
            while (pos < program.size() && program[pos] != '\n' && program[pos] != '\r') ++pos;
            continue;
        }
        // Delimiters such as the braces around the procedure are skipped one byte at a time.
        if (is_pdf_whitespace(c) || is_pdf_delimiter(c)) {
            ++pos;
            continue;
        }
        const std::size_t start = pos;
        while (pos < program.size() && !is_pdf_whitespace(program[pos]) &&
               !is_pdf_delimiter(program[pos])) {
            ++pos;
        }
        const ByteView token = program.substr(start, pos - start);
        // Operators and malformed tokens are no numbers; PostScript's radix form (16#FF) is
        // not part of the calculator language.
        std::size_t digits = 0;
        std::size_t points = 0;
        std::size_t exponent = token.size();
        // Digits and points are counted and the first e or E is recorded. A sign is accepted only
        // at the start or right after the exponent marker, and any other byte marks the token as
        // not a number. For example, "3.5e-2" has 3 digits, 1 point, exponent at 3 and '-' at 4,
        // so it passes; "add" fails at 'a'.
        for (std::size_t i = 0; i < token.size(); ++i) {
            const char d = token[i];
            if (d >= '0' && d <= '9') {
                ++digits;
            } else if (d == '.') {
                ++points;
            } else if ((d == 'e' || d == 'E') && exponent == token.size()) {
                exponent = i;
            } else if ((d != '+' && d != '-') || (i != 0 && i != exponent + 1)) {
                digits = 0;
                break;
            }
        }
        // Tokens with no digit or with two points, such as "1.2.3", are skipped.
        if (digits == 0 || points > 1) continue;
        // Without a point or an exponent, the token is judged as an integer.
        if (points == 0 && exponent == token.size()) {
            // Magnitudes far beyond the range saturate: only whether they fit counts.
            RawInteger value = 0;
            // The sign comes from the first byte only; a leading '+' leaves the value positive.
            bool negative = token[0] == '-';
            for (const char d : token) {
                if (d < '0' || d > '9') continue;
                if (value < (RawInteger{1} << 100)) value = value * 10 + (d - '0');
            }
            if (integer_out_of_range(negative ? -value : value)) {
                summary.out_of_range_integers.push_back(id);
            }
            continue;
        }
        const std::string text(token);
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        // Trailing bytes that strtod cannot read make the token no number. For example, "1e"
        // parses only "1", so the token is skipped.
        if (end != text.c_str() + text.size()) continue;
        // Calculator reals are rounded to float32 before judging, the same way as reader reals.
        judge_real(static_cast<double>(to_float32(value)), id, summary);
    }
}

Status inspect_calculator_functions(std::uint64_t header_offset, const RawScanIndex& raw_scan,
                                    const LoadedDocument& document, const SafetyLimits& limits,
                                    ObjectLimitsSummary& summary) {
    for (const XrefEntry& entry : document.xref_entries()) {
        // A stream is never stored inside an object stream.
        if (entry.in_object_stream) continue;
        const RawObjectLocation* located =
            raw_scan.object_at(saturating_add(entry.offset, header_offset));
        // Only streams that the raw index locates, with a parsed dictionary, are considered.
        if (located == nullptr || !located->stream || !located->value) continue;
        const RawValue* type = located->value->dictionary_value("FunctionType");
        // The raw dictionary must hold FunctionType as the integer 4 itself, not a reference to
        // it.
        if (type == nullptr || type->integer() != RawInteger{4}) continue;
        const auto object = document.object(entry.id);
        if (!object || !object->is_stream()) continue;
        auto program = document.decode_stream(*object, limits.max_decoded_stream_size);
        if (!program) {
            // Exceeding the decode ceiling aborts the whole pass with an error. Any other decode
            // failure only skips this function.
            if (program.error().ceiling_exceeded) {
                return PdfError::content_decode_limit(limits.max_decoded_stream_size);
            }
            continue;
        }
        collect_calculator_findings(*program, entry.id, summary);
    }
    return {};
}

}  // namespace vorn
