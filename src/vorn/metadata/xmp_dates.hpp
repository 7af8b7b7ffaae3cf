#pragma once
// Dates of the information dictionary and of XMP, read into one calendar record and turned into
// instants so that the two can be compared. The two readers are deliberately lenient in the
// ways producers rely on: PDF dates take any script's decimal digits and out-of-range fields
// roll over (the hybrid Julian/Gregorian calendar of older PDF tools), XMP dates clamp their
// fields and may leave out the month, the day, the time and the zone.
//
// An XMP date without a zone is local time: it is converted with the machine's local time
// zone. Which rules compare dates, and when, is left to the information-dictionary unit.

#include <cstdint>
#include <optional>
#include <string_view>

namespace vorn {

enum class CalendarKind : std::uint8_t { HybridGregorian = 0, ProlepticGregorian = 1 };

// A fixed offset from UTC in minutes, or the machine's local zone.
struct DateZone {
    std::optional<std::int32_t> fixed_offset_minutes;

    static DateZone fixed(std::int32_t minutes) { return DateZone{minutes}; }
    static DateZone local() { return DateZone{}; }
    bool is_local() const { return !fixed_offset_minutes.has_value(); }
    friend bool operator==(const DateZone&, const DateZone&) = default;
};

struct ParsedDate {
    DateZone zone;
    std::int32_t year = 0;
    std::int32_t month_index = 0;  // 0 is January; may lie outside 0 to 11
    std::int32_t day = 0;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
    std::int32_t millisecond = 0;
    CalendarKind calendar = CalendarKind::HybridGregorian;

    // A PDF date string ("D:YYYYMMDDHHmmSSOHH'mm'", UTF-8 text, read as UTF-16 units).
    static std::optional<ParsedDate> from_pdf(std::string_view text);
    // An XMP date ("YYYY-MM-DDThh:mm:ss.sTZD" with every part after the year optional).
    static std::optional<ParsedDate> from_xmp(std::string_view text);

    // Milliseconds since 1970-01-01T00:00:00Z; none on overflow, for a local time in the
    // hybrid calendar, outside the supported year range, or for a local time the zone lacks.
    std::optional<std::int64_t> instant_millis() const;

    friend bool operator==(const ParsedDate&, const ParsedDate&) = default;
};

// Both dates parse and denote the same instant.
bool dates_equivalent(std::string_view pdf, std::string_view xmp);

}  // namespace vorn
