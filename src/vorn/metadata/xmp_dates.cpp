#include "vorn/metadata/xmp_dates.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <ctime>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace vorn {

namespace {

// ---------------------------------------------------------------------------------------------
// Calendar arithmetic

constexpr std::int64_t kUnixEpochJulianDay = 2440588;
// 1582-10-15, the first day of the Gregorian calendar; the hybrid calendar is Julian before it.
constexpr std::int64_t kGregorianCutoverJulianDay = 2299161;
// The proleptic calendar covers this range of years; beyond it a date has no instant.
constexpr std::int64_t kMinProlepticYear = -262143;
constexpr std::int64_t kMaxProlepticYear = 262142;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Days since 1970-01-01 of a proleptic Gregorian date; month 1 to 12. Exact for every year
// whose day count fits comfortably in 64 bits, which all callers' years do.
std::int64_t days_from_gregorian(std::int64_t year, std::int64_t month, std::int64_t day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = floor_div(year, 400);
    const std::int64_t yoe = year - era * 400;
    const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Julian Day Number of a date of the Julian calendar; month 1 to 12.
std::int64_t julian_day_of_julian_date(std::int64_t year, std::int64_t month, std::int64_t day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t cycle = floor_div(year, 4);
    const std::int64_t yoc = year - cycle * 4;
    const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    return cycle * 1461 + yoc * 365 + doy + 1721118;
}

bool checked_add(std::int64_t a, std::int64_t b, std::int64_t& out) {
    return !__builtin_add_overflow(a, b, &out);
}
bool checked_mul(std::int64_t a, std::int64_t b, std::int64_t& out) {
    return !__builtin_mul_overflow(a, b, &out);
}

// Days and time-of-day fields to milliseconds, with no range checks (fields roll over).
std::optional<std::int64_t> millis_of(std::int64_t days, const ParsedDate& d) {
    std::int64_t total = 0;
    std::int64_t part = 0;
    if (!checked_mul(days, 86400000, total)) return std::nullopt;
    const std::int64_t terms[] = {std::int64_t{d.hour} * 3600000, std::int64_t{d.minute} * 60000,
                                  std::int64_t{d.second} * 1000, d.millisecond};
    for (const std::int64_t term : terms) {
        if (!checked_add(total, term, part)) return std::nullopt;
        total = part;
    }
    return total;
}

// ---------------------------------------------------------------------------------------------
// The machine's local zone

std::optional<std::int64_t> local_offset_seconds_at(std::int64_t instant) {
    // Far outside any calendar the C library handles; no offset rather than a wrapped time_t.
    constexpr std::int64_t kLimit = std::int64_t{1} << 52;
    if (instant < -kLimit || instant > kLimit) return std::nullopt;
    const auto t = static_cast<std::time_t>(instant);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return std::nullopt;
    return static_cast<std::int64_t>(tm.tm_gmtoff);
}

// The latest instant whose local wall-clock time is `local` (seconds, counted as if UTC); for
// a time the clocks skip there is none. The offsets in force within a day and a bit on either
// side are the only ones that can map to this wall time.
std::optional<std::int64_t> instant_of_local(std::int64_t local) {
    std::set<std::int64_t> offsets;
    for (int k = -10; k <= 10; ++k) {
        if (const auto o = local_offset_seconds_at(local + std::int64_t{k} * 3 * 3600)) {
            offsets.insert(*o);
        }
    }
    std::optional<std::int64_t> latest;
    for (const std::int64_t o : offsets) {
        const std::int64_t t = local - o;
        if (local_offset_seconds_at(t) != o) continue;
        if (!latest || t > *latest) latest = t;
    }
    return latest;
}

// Seconds since the epoch of a local wall-clock time. In an ambiguous hour (clocks set back)
// the later instant wins; a skipped time (clocks set forward) takes the offset in force a few
// minutes earlier, as a clock that was not yet moved would read it.
std::optional<std::int64_t> local_to_utc_seconds(std::int64_t local) {
    if (const auto t = instant_of_local(local)) return t;
    for (std::int64_t i = 1; i <= 180; ++i) {
        const std::int64_t earlier = local - i * 60;
        if (const auto t = instant_of_local(earlier)) {
            const std::int64_t offset = earlier - *t;
            return local - offset;
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// PDF dates

std::u16string utf16_units(std::string_view text) {
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        std::size_t len = 0;
        char32_t cp = 0;
        if (b0 < 0x80) {
            len = 1;
            cp = b0;
        } else if (b0 >= 0xC2 && b0 < 0xE0) {
            len = 2;
            cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 < 0xF0) {
            len = 3;
            cp = b0 & 0x0F;
        } else if (b0 >= 0xF0 && b0 < 0xF5) {
            len = 4;
            cp = b0 & 0x07;
        }
        bool ok = len != 0 && i + len <= text.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (b & 0x3F);
        }
        const char32_t minimum = len == 3 ? 0x800 : len == 4 ? 0x10000 : 0;
        if (ok && (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

bool is_decimal_digit(UChar32 c) { return c >= 0 && u_charType(c) == U_DECIMAL_DIGIT_NUMBER; }

// A decimal digit of any script counts by its place in its run of digits, so that every
// script's zero to nine read as 0 to 9.
std::optional<std::int32_t> unit_digit(char16_t unit) {
    if (unit >= 0xD800 && unit <= 0xDFFF) return std::nullopt;
    const UChar32 c = unit;
    if (!is_decimal_digit(c)) return std::nullopt;
    UChar32 first = c;
    while (first > 0 && is_decimal_digit(first - 1)) --first;
    return static_cast<std::int32_t>((c - first) % 10);
}

std::optional<std::int32_t> pdf_digits(const std::u16string& units, std::size_t start,
                                       std::size_t length) {
    if (start + length > units.size()) return std::nullopt;
    std::int32_t value = 0;
    for (std::size_t i = start; i < start + length; ++i) {
        const auto digit = unit_digit(units[i]);
        if (!digit) return std::nullopt;
        value = value * 10 + *digit;
    }
    return value;
}

std::optional<std::int32_t> pdf_optional_pair(const std::u16string& units, std::size_t start,
                                              std::int32_t fallback) {
    if (start >= units.size()) return fallback;
    if (start + 1 == units.size()) return std::nullopt;
    return pdf_digits(units, start, 2);
}

// The zone part from unit 16 on: "Z", or a sign with hours and minutes in the forms
// "+HH", "+HH'" and "+HH'mm". Out-of-range hours or minutes after a sign mean UTC.
std::optional<std::int32_t> parse_pdf_offset(const std::u16string& units) {
    const std::size_t length = units.size();
    if (length <= 16) return 0;
    const char16_t designator = units[16];
    std::int32_t sign = 0;
    if (designator == u'+') {
        sign = 1;
    } else if (designator == u'-') {
        sign = -1;
    } else if (designator != u'Z') {
        return std::nullopt;
    }
    if (length == 17) return 0;
    if (length == 18 || length == 21 || length > 22) return std::nullopt;
    const auto hours = pdf_digits(units, 17, 2);
    if (!hours) return std::nullopt;
    std::int32_t minutes = 0;
    if (length == 20 && units[19] != u'\'') return std::nullopt;
    if (length == 22) {
        if (units[19] != u'\'') return std::nullopt;
        const auto mm = pdf_digits(units, 20, 2);
        if (!mm) return std::nullopt;
        minutes = *mm;
    }
    if (sign == 0) {
        if (*hours != 0 || minutes != 0) return std::nullopt;
        return 0;
    }
    if (*hours > 23 || minutes >= 60) return 0;
    return sign * (*hours * 60 + minutes);
}

// ---------------------------------------------------------------------------------------------
// XMP dates

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The digits at `position`, clamped to 0 ... maximum. The accumulation is 32-bit and wraps on
// absurdly long digit runs; a wrapped negative value clamps to 0.
std::optional<std::int32_t> gather_xmp_integer(std::string_view bytes, std::size_t& position,
                                               std::int32_t maximum) {
    std::uint32_t accumulated = 0;
    bool any = false;
    while (position < bytes.size() && is_ascii_digit(bytes[position])) {
        accumulated = accumulated * 10u + static_cast<std::uint32_t>(bytes[position] - '0');
        ++position;
        any = true;
    }
    if (!any) return std::nullopt;
    const auto value = static_cast<std::int32_t>(accumulated);
    return std::clamp(value, std::int32_t{0}, maximum);
}

// Nanoseconds of a fraction of a second; the digits after the ninth are read and dropped.
std::optional<std::int32_t> gather_xmp_fraction(std::string_view bytes, std::size_t& position) {
    std::int32_t nanos = 0;
    int used = 0;
    const std::size_t start = position;
    while (position < bytes.size() && is_ascii_digit(bytes[position])) {
        if (used < 9) {
            nanos = nanos * 10 + (bytes[position] - '0');
            ++used;
        }
        ++position;
    }
    if (position == start) return std::nullopt;
    for (; used < 9; ++used) nanos *= 10;
    return nanos;
}

}  // namespace

std::optional<ParsedDate> ParsedDate::from_pdf(std::string_view text) {
    std::u16string units = utf16_units(text);
    if (units.size() < 2 || units[0] != u'D' || units[1] != u':') return std::nullopt;
    if (units.back() == u'\'') {
        if (units.size() >= 2 && units[units.size() - 2] == u'\'') return std::nullopt;
        units.pop_back();
    }
    if (units.size() < 6 || units.size() > 22) return std::nullopt;

    const auto year = pdf_digits(units, 2, 4);
    const auto month = pdf_optional_pair(units, 6, 1);
    const auto day = pdf_optional_pair(units, 8, 1);
    const auto hour = pdf_optional_pair(units, 10, 0);
    const auto minute = pdf_optional_pair(units, 12, 0);
    const auto second = pdf_optional_pair(units, 14, 0);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    const auto offset = parse_pdf_offset(units);
    if (!offset) return std::nullopt;

    ParsedDate d;
    d.zone = DateZone::fixed(*offset);
    d.year = *year;
    d.month_index = *month - 1;
    d.day = *day;
    d.hour = *hour;
    d.minute = *minute;
    d.second = *second;
    d.millisecond = 0;
    d.calendar = CalendarKind::HybridGregorian;
    return d;
}

std::optional<ParsedDate> ParsedDate::from_xmp(std::string_view text) {
    ParsedDate d;
    d.zone = DateZone::local();
    d.calendar = CalendarKind::ProlepticGregorian;
    d.month_index = -1;
    if (text.empty()) return d;

    std::size_t pos = 0;
    const auto at_end = [&] { return pos >= text.size(); };
    // A negative year is read as its magnitude.
    if (text[pos] == '-') ++pos;
    const auto year = gather_xmp_integer(text, pos, 9999);
    if (!year) return std::nullopt;
    d.year = *year;
    if (at_end()) return d;

    if (text[pos] != '-') return std::nullopt;
    ++pos;
    const auto month = gather_xmp_integer(text, pos, 12);
    if (!month) return std::nullopt;
    d.month_index = std::max(*month, std::int32_t{1}) - 1;
    if (at_end()) return d;

    if (text[pos] != '-') return std::nullopt;
    ++pos;
    const auto day = gather_xmp_integer(text, pos, 31);
    if (!day) return std::nullopt;
    d.day = std::max(*day, std::int32_t{1});
    if (at_end()) return d;

    if (text[pos] != 'T') return std::nullopt;
    ++pos;
    const auto hour = gather_xmp_integer(text, pos, 23);
    if (!hour) return std::nullopt;
    d.hour = *hour;
    if (!at_end() && text[pos] == ':') {
        ++pos;
        const auto minute = gather_xmp_integer(text, pos, 59);
        if (!minute) return std::nullopt;
        d.minute = *minute;
        if (!at_end() && text[pos] == ':') {
            ++pos;
            const auto second = gather_xmp_integer(text, pos, 59);
            if (!second) return std::nullopt;
            d.second = *second;
            if (!at_end() && text[pos] == '.') {
                ++pos;
                const auto nanos = gather_xmp_fraction(text, pos);
                if (!nanos) return std::nullopt;
                d.millisecond = *nanos / 1000000;
            }
        }
    }
    if (at_end()) return d;

    std::int32_t offset = 0;
    if (text[pos] == 'Z') {
        ++pos;
    } else if (text[pos] == '+' || text[pos] == '-') {
        const std::int32_t sign = text[pos] == '+' ? 1 : -1;
        ++pos;
        const auto hours = gather_xmp_integer(text, pos, 23);
        if (!hours) return std::nullopt;
        std::int32_t minutes = 0;
        if (!at_end() && text[pos] == ':') {
            ++pos;
            const auto mm = gather_xmp_integer(text, pos, 59);
            if (!mm) return std::nullopt;
            minutes = *mm;
        }
        offset = sign * (*hours * 60 + minutes);
    } else {
        return std::nullopt;
    }
    if (!at_end()) return std::nullopt;
    d.zone = DateZone::fixed(offset);
    return d;
}

std::optional<std::int64_t> ParsedDate::instant_millis() const {
    const std::int64_t year_value = std::int64_t{year} + floor_div(month_index, 12);
    const std::int64_t month = std::int64_t{month_index} - floor_div(month_index, 12) * 12 + 1;

    if (calendar == CalendarKind::HybridGregorian) {
        if (zone.is_local()) return std::nullopt;
        std::int64_t days = days_from_gregorian(year_value, month, 1) + (std::int64_t{day} - 1);
        if (days + kUnixEpochJulianDay < kGregorianCutoverJulianDay) {
            days = julian_day_of_julian_date(year_value, month, 1) + (std::int64_t{day} - 1) -
                   kUnixEpochJulianDay;
        }
        const auto local = millis_of(days, *this);
        if (!local) return std::nullopt;
        std::int64_t out = 0;
        if (!checked_add(*local, -std::int64_t{*zone.fixed_offset_minutes} * 60000, out)) {
            return std::nullopt;
        }
        return out;
    }

    if (year_value < kMinProlepticYear || year_value > kMaxProlepticYear) return std::nullopt;
    const std::int64_t days = days_from_gregorian(year_value, month, 1) + (std::int64_t{day} - 1);
    // With the year bounded, no 32-bit time field can overflow these sums.
    const std::int64_t seconds =
        days * 86400 + std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 + second;
    if (zone.is_local()) {
        const auto utc = local_to_utc_seconds(seconds);
        if (!utc) return std::nullopt;
        return *utc * 1000 + millisecond;
    }
    return seconds * 1000 + millisecond - std::int64_t{*zone.fixed_offset_minutes} * 60000;
}

bool dates_equivalent(std::string_view pdf, std::string_view xmp) {
    const auto a = ParsedDate::from_pdf(pdf);
    const auto b = ParsedDate::from_xmp(xmp);
    if (!a || !b) return false;
    const auto ia = a->instant_millis();
    const auto ib = b->instant_millis();
    return ia && ib && *ia == *ib;
}

}  // namespace vorn
