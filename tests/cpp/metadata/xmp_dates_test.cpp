#include "vorn/metadata/xmp_dates.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace vorn {
namespace {

// Date fields in the order year, month index, day, hour, minute, second, millisecond.
struct Fields {
    std::int32_t year, month_index, day, hour, minute, second, millisecond;
};

ParsedDate date(DateZone zone, Fields f, CalendarKind calendar) {
    ParsedDate d;
    d.zone = zone;
    d.year = f.year;
    d.month_index = f.month_index;
    d.day = f.day;
    d.hour = f.hour;
    d.minute = f.minute;
    d.second = f.second;
    d.millisecond = f.millisecond;
    d.calendar = calendar;
    return d;
}

ParsedDate pdf(std::int32_t offset, Fields f) {
    return date(DateZone::fixed(offset), f, CalendarKind::HybridGregorian);
}

ParsedDate xmp(DateZone zone, Fields f) { return date(zone, f, CalendarKind::ProlepticGregorian); }

TEST(PdfDate, Parsing) {
    const struct {
        std::string_view text;
        std::optional<ParsedDate> parsed;
    } cases[] = {
        {"D:20200101120000+01'00'", pdf(60, {2020, 0, 1, 12, 0, 0, 0})},
        {"D:20200101120000-05'30", pdf(-330, {2020, 0, 1, 12, 0, 0, 0})},
        {"D:20200101120000+01'", pdf(60, {2020, 0, 1, 12, 0, 0, 0})},
        {"D:20200101120000+01", pdf(60, {2020, 0, 1, 12, 0, 0, 0})},
        {"D:20200101120000Z", pdf(0, {2020, 0, 1, 12, 0, 0, 0})},
        {"D:20200101120000Z00'00'", pdf(0, {2020, 0, 1, 12, 0, 0, 0})},
        {"D:20200101120000+", pdf(0, {2020, 0, 1, 12, 0, 0, 0})},
        {"D:20200101120000", pdf(0, {2020, 0, 1, 12, 0, 0, 0})},
        {"D:2020", pdf(0, {2020, 0, 1, 0, 0, 0, 0})},
        {"D:202005", pdf(0, {2020, 4, 1, 0, 0, 0, 0})},
        // No range checks: month 13 and hour 99 are kept for the lenient calendar.
        {"D:20201301990000", pdf(0, {2020, 12, 1, 99, 0, 0, 0})},
        {"D:20200001", pdf(0, {2020, -1, 1, 0, 0, 0, 0})},
        // Out-of-range offsets after a sign mean UTC.
        {"D:20200101120000+25'00'", pdf(0, {2020, 0, 1, 12, 0, 0, 0})},
        {"D:20200101120000+01'60'", pdf(0, {2020, 0, 1, 12, 0, 0, 0})},
        // Any script's decimal digits (here Arabic-Indic 2020).
        {"D:\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA0", pdf(0, {2020, 0, 1, 0, 0, 0, 0})},
        {"D:20200101120000+01''", std::nullopt},
        {"D:20200101120000Z01'00'", std::nullopt},
        {"D:20200101120000X", std::nullopt},
        {"D:20200101120000+0", std::nullopt},
        {"D:20200101120000+01'0", std::nullopt},
        {"D:20200101120000+01'00'00", std::nullopt},
        {"D:2020011", std::nullopt},
        {"D:202", std::nullopt},
        {"D:", std::nullopt},
        {"20200101", std::nullopt},
        {"D:2O20", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParsedDate::from_pdf(c.text), c.parsed);
    }
}

TEST(XmpDate, Parsing) {
    const DateZone local = DateZone::local();
    const struct {
        std::string_view text;
        std::optional<ParsedDate> parsed;
    } cases[] = {
        {"", xmp(local, {0, -1, 0, 0, 0, 0, 0})},
        {"2020", xmp(local, {2020, -1, 0, 0, 0, 0, 0})},
        {"-2020", xmp(local, {2020, -1, 0, 0, 0, 0, 0})},
        {"2020-05", xmp(local, {2020, 4, 0, 0, 0, 0, 0})},
        {"2020-05-07", xmp(local, {2020, 4, 7, 0, 0, 0, 0})},
        {"2020-05-07T10", xmp(local, {2020, 4, 7, 10, 0, 0, 0})},
        {"2020-05-07T10:20", xmp(local, {2020, 4, 7, 10, 20, 0, 0})},
        {"2020-05-07T10:20Z", xmp(DateZone::fixed(0), {2020, 4, 7, 10, 20, 0, 0})},
        {"2020-05-07T10:20:30.1256+05:30",
         xmp(DateZone::fixed(330), {2020, 4, 7, 10, 20, 30, 125})},
        {"2020-05-07T10:20:30.1234567891-08",
         xmp(DateZone::fixed(-480), {2020, 4, 7, 10, 20, 30, 123})},
        {"2020-05-07T10-01:00", xmp(DateZone::fixed(-60), {2020, 4, 7, 10, 0, 0, 0})},
        // Fields are clamped, not refused.
        {"99999-13-00T24:60:60", xmp(local, {9999, 11, 1, 23, 59, 59, 0})},
        {"2020-0-40", xmp(local, {2020, 0, 31, 0, 0, 0, 0})},
        {"2020-05-07T10:20+24:99", xmp(DateZone::fixed(23 * 60 + 59), {2020, 4, 7, 10, 20, 0, 0})},
        {"2020/05/07", std::nullopt},
        {"2020-05-07 10:20", std::nullopt},
        {"2020-05-07T", std::nullopt},
        {"2020-05-07T10:", std::nullopt},
        {"2020-05-07T10:20:30.", std::nullopt},
        {"2020-05-07T10:20Zjunk", std::nullopt},
        {"2020-05-07T10:20+05:", std::nullopt},
        {"2020-05-07T10:20+05-30", std::nullopt},
        {"-", std::nullopt},
        {"May 2020", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParsedDate::from_xmp(c.text), c.parsed);
    }
}

constexpr std::int64_t kDay = 86400000;

TEST(DateInstants, FixedZonesAndCalendars) {
    const auto instant = [](std::optional<ParsedDate> d) {
        EXPECT_TRUE(d.has_value());
        return d ? d->instant_millis() : std::nullopt;
    };
    // 2020-01-01T11:00:00Z.
    const std::int64_t eleven = 18262 * kDay + 11 * 3600000;
    EXPECT_EQ(instant(ParsedDate::from_pdf("D:20200101120000+01'00'")), eleven);
    EXPECT_EQ(instant(ParsedDate::from_xmp("2020-01-01T11:00:00Z")), eleven);
    EXPECT_EQ(instant(ParsedDate::from_xmp("2020-01-01T12:30:00.250+01:30")), eleven + 250);
    // Month 13 of 2020 is January 2021; day 0 is the last day of the month before; hours roll
    // into days.
    EXPECT_EQ(instant(ParsedDate::from_pdf("D:20201301")),
              instant(ParsedDate::from_pdf("D:20210101")));
    EXPECT_EQ(instant(ParsedDate::from_pdf("D:20200300")),
              instant(ParsedDate::from_pdf("D:20200229")));
    EXPECT_EQ(instant(ParsedDate::from_pdf("D:2020010148")),
              instant(ParsedDate::from_pdf("D:20200103")));
    // Before 1582-10-15 PDF dates are Julian: the day before it is 1582-10-04. XMP dates are
    // proleptic Gregorian throughout.
    EXPECT_EQ(
        *instant(ParsedDate::from_pdf("D:15821015")) - *instant(ParsedDate::from_pdf("D:15821004")),
        kDay);
    EXPECT_EQ(*instant(ParsedDate::from_xmp("1582-10-15T00:00Z")) -
                  *instant(ParsedDate::from_xmp("1582-10-04T00:00Z")),
              11 * kDay);
    EXPECT_EQ(instant(ParsedDate::from_pdf("D:00010101")),
              instant(ParsedDate::from_xmp("0000-12-30T00:00Z")));

    // No instant: a local time in the PDF calendar, overflow, a year beyond the calendar.
    EXPECT_EQ(date(DateZone::local(), {2020, 0, 1, 0, 0, 0, 0}, CalendarKind::HybridGregorian)
                  .instant_millis(),
              std::nullopt);
    EXPECT_EQ(pdf(0, {2147483647, 0, 1, 0, 0, 0, 0}).instant_millis(), std::nullopt);
    EXPECT_EQ(xmp(DateZone::fixed(0), {2147483647, 0, 1, 0, 0, 0, 0}).instant_millis(),
              std::nullopt);
}

// Sets the process's local zone for one test and restores it after.
class LocalZone {
public:
    explicit LocalZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~LocalZone() {
        if (old_) {
            setenv("TZ", old_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    std::optional<std::string> old_;
};

TEST(DateInstants, LocalTimes) {
    // Central European time without the time-zone database: UTC+1, summer time UTC+2 from
    // the last Sunday of March 02:00 to the last Sunday of October 03:00.
    const LocalZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const auto instant = [](std::string_view text) {
        const auto d = ParsedDate::from_xmp(text);
        EXPECT_TRUE(d.has_value()) << text;
        return d ? d->instant_millis() : std::nullopt;
    };
    const auto utc = [&](std::string_view text) { return instant(std::string(text) + "Z"); };
    EXPECT_EQ(instant("2020-01-01T12:00:00"), utc("2020-01-01T11:00:00"));
    EXPECT_EQ(instant("2020-07-01T12:00:00"), utc("2020-07-01T10:00:00"));
    // 02:30 on 25 October 2020 happens twice; the later one is taken.
    EXPECT_EQ(instant("2020-10-25T02:30:00"), utc("2020-10-25T01:30:00"));
    // 02:30 on 29 March 2020 never happens; the offset of before the change applies.
    EXPECT_EQ(instant("2020-03-29T02:30:00"), utc("2020-03-29T01:30:00"));
    // Missing parts move the date back: the year alone is 30 November of the year before,
    // the month alone the last day of the month before.
    EXPECT_EQ(instant("2020"), utc("2019-11-29T23:00"));
    EXPECT_EQ(instant("2020-05"), utc("2020-04-29T22:00"));

    EXPECT_TRUE(dates_equivalent("D:20200101120000", "2020-01-01T13:00:00"));
    EXPECT_FALSE(dates_equivalent("D:20200101120000", "2020-01-01T12:00:00"));
}

TEST(DatesEquivalent, Cases) {
    const struct {
        std::string_view pdf;
        std::string_view xmp;
        bool equivalent;
    } cases[] = {
        {"D:20200101120000+01'00'", "2020-01-01T11:00:00Z", true},
        {"D:20200101120000+01'00'", "2020-01-01T12:00:00+01:00", true},
        {"D:20200101120000+01'00'", "2020-01-01T12:00:00Z", false},
        {"D:20200101120000+01'00''", "2020-01-01T11:00:00Z", false},
        {"D:20200101120000+25'00'", "2020-01-01T12:00:00Z", true},
        {"D:2020", "2020-01-01T00:00Z", true},
        {"D:20200101120000Z", "2020-01-01T12:00:00.001Z", false},
        {"D:20200101120000Z", "not a date", false},
        {"2020-01-01", "2020-01-01", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pdf) + " / " + std::string(c.xmp));
        EXPECT_EQ(dates_equivalent(c.pdf, c.xmp), c.equivalent);
    }
}

}  // namespace
}  // namespace vorn
