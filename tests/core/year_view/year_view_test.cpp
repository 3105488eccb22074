/*
 * Checks the year view's figures for the running year and for a life counted in weeks, along with
 * the validation and stored form of the settings behind them. A birth date is validated first,
 * then combined with a lifespan into a configuration, which a snapshot turns into weeks for a
 * given instant and calendar. Time and zone are passed in throughout, so results do not depend on
 * the machine's clock. Reading stored preferences repeats the checks that need no current date; a
 * birth date in the future is therefore left for the snapshot to handle.
 */
#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include "core/foundation/json.h"
#include "core/year_view/year_view_snapshot.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

const Calendar yearUtcCalendar(QTimeZone::utc());

// Noon keeps the instant well away from midnight, so it falls on the intended day in the given
// zone even when clocks change that night.
double yearNoon(int year, int month, int day, const QTimeZone& zone = QTimeZone::utc()) {
    return double(QDateTime(QDate(year, month, day), QTime(12, 0), zone).toSecsSinceEpoch());
}

YearViewBirthDate birth(int year, int month, int day) {
    return YearViewBirthDate::make(year, month, day).value();
}

// The configuration is checked against now, so a birth date after 10 March 2026 needs a later now;
// otherwise make() returns an error and value() has nothing to give.
YearViewLifeConfiguration life(const YearViewBirthDate& born, qint64 years, double now = yearNoon(2026, 3, 10)) {
    return YearViewLifeConfiguration::make(born, years, now, yearUtcCalendar).value();
}

json::Result<YearViewPreferences> readYearView(const char* text) {
    return json::decode<YearViewPreferences>(QByteArray(text), json::KeyStyle::Exact);
}

TEST(YearViewBirthDate, ValidatesTheGregorianDay) {
    // The first entry names std::tuple and fixes the element type for the plain braces after it.
    // 2000 is a leap year because 400 divides it; 1900, below, is not.
    for (const auto& [y, m, d] : {std::tuple{2024, 2, 29}, {2000, 2, 29}, {1, 1, 1}, {9999, 12, 31}, {2023, 4, 30}})
        EXPECT_TRUE(YearViewBirthDate::make(y, m, d).has_value()) << y << '-' << m << '-' << d;
    for (const auto& [y, m, d] : {std::tuple{2023, 2, 29}, {1900, 2, 29}, {2023, 4, 31}, {2023, 1, 0}, {2023, 0, 1},
                                  {2023, 13, 1}, {0, 1, 1}, {10000, 1, 1}})
        EXPECT_EQ(YearViewBirthDate::make(y, m, d).error(), YearViewValidationError::invalidBirthDate)
            << y << '-' << m << '-' << d;
    EXPECT_EQ(description(YearViewValidationError::invalidBirthDate), u"Enter a valid birth date."_s);
}

TEST(YearViewLifeConfiguration, ChecksTheLifespanFirstThenTheDay) {
    const double today = yearNoon(2026, 3, 10);
    const auto make = [&](const YearViewBirthDate& born, qint64 years) {
        return YearViewLifeConfiguration::make(born, years, today, yearUtcCalendar);
    };
    EXPECT_EQ(make(birth(2000, 1, 1), 0).error(), YearViewValidationError::invalidLifespan);
    EXPECT_EQ(make(birth(2000, 1, 1), 121).error(), YearViewValidationError::invalidLifespan);
    // Both values are wrong here, a lifespan of 121 and a birth date of tomorrow, and the lifespan
    // error is the one reported.
    EXPECT_EQ(make(birth(2026, 3, 11), 121).error(), YearViewValidationError::invalidLifespan);
    EXPECT_EQ(make(birth(2026, 3, 11), 80).error(), YearViewValidationError::futureBirthDate);
    EXPECT_TRUE(make(birth(2026, 3, 10), 1).has_value());
    // 1906 plus 120 years ends today, which is still accepted: a lifespan that has run out is not
    // a validation error.
    EXPECT_TRUE(make(birth(1906, 3, 10), 120).has_value());
    EXPECT_EQ(description(YearViewValidationError::invalidLifespan), u"Choose a lifespan from 1 to 120 years."_s);
    EXPECT_EQ(description(YearViewValidationError::futureBirthDate),
              u"Your birth date must be today or earlier."_s);

    // Today is the caller's day: in Tokyo it is already 11 March.
    const Calendar tokyo(QTimeZone("Asia/Tokyo"));
    // 20:00 UTC is 05:00 the next morning in Tokyo, nine hours ahead, so a birth date of 11 March
    // is today there and still in the future by the UTC calendar.
    const double lateEvening = double(QDateTime(QDate(2026, 3, 10), QTime(20, 0), QTimeZone::utc()).toSecsSinceEpoch());
    EXPECT_TRUE(YearViewLifeConfiguration::make(birth(2026, 3, 11), 80, lateEvening, tokyo).has_value());
    EXPECT_FALSE(YearViewLifeConfiguration::make(birth(2026, 3, 11), 80, lateEvening, yearUtcCalendar).has_value());
}

TEST(YearViewSnapshot, YearFigures) {
    const YearViewSnapshot march(yearNoon(2024, 3, 1), yearUtcCalendar);
    EXPECT_EQ(march.year, 2024);
    EXPECT_EQ(march.totalDays, 366);
    // January's 31 days and February's 29 are over by 1 March. Today is not counted as elapsed but
    // as remaining, so 60 + 306 = 366, and 31 December still has one day left.
    EXPECT_EQ(march.elapsedDays, 60);
    EXPECT_EQ(march.remainingDays(), 306);
    EXPECT_DOUBLE_EQ(march.yearProgress(), 60.0 / 366);
    // day is the first instant of the calendar day, twelve hours before the noon passed in, and
    // nextDay the first instant of the following one.
    EXPECT_EQ(march.day, yearNoon(2024, 3, 1) - 12 * 3600);
    EXPECT_EQ(march.nextDay, march.day + 86400);
    EXPECT_EQ(march.life, std::nullopt);

    const YearViewSnapshot newYear(yearNoon(2025, 1, 1), yearUtcCalendar);
    EXPECT_EQ(newYear.elapsedDays, 0);
    EXPECT_EQ(newYear.yearProgress(), 0);
    const YearViewSnapshot last(yearNoon(2024, 12, 31), yearUtcCalendar);
    EXPECT_EQ(last.elapsedDays, 365);
    EXPECT_EQ(last.remainingDays(), 1);

    // The same instant is a different day in another zone; a day of 23 hours ends early.
    const Calendar auckland(QTimeZone("Pacific/Auckland"));
    // Auckland is 13 hours ahead in December, so noon UTC on 31 December is already 01:00 on 1
    // January 2025 there.
    const double instant = double(QDateTime(QDate(2024, 12, 31), QTime(12, 0), QTimeZone::utc()).toSecsSinceEpoch());
    EXPECT_EQ(YearViewSnapshot(instant, auckland).year, 2025);
    const Calendar berlin(QTimeZone("Europe/Berlin"));
    // Berlin's clocks go forward on 31 March 2024, so nextDay has to come from the calendar;
    // adding 86400 seconds would overshoot midnight by an hour.
    const YearViewSnapshot shortDay(yearNoon(2024, 3, 31, QTimeZone("Europe/Berlin")), berlin);
    EXPECT_EQ(shortDay.nextDay - shortDay.day, 23 * 3600);
}

TEST(YearViewSnapshot, LifeInWeeks) {
    const YearViewLifeConfiguration eighty = life(birth(2000, 1, 1), 80);
    const auto at = [&](int y, int m, int d) { return YearViewSnapshot(yearNoon(y, m, d), yearUtcCalendar, eighty).life.value(); };

    const YearViewSnapshot::Life third = at(2000, 1, 3);
    // 80 years of 365 days plus 20 leap days make 29,220 days, or 4174.3 weeks, rounded up so the
    // last partial week counts.
    EXPECT_EQ(third.totalWeeks, 4175);  // 29,220 days
    EXPECT_EQ(third.elapsedWeeks, 0);
    EXPECT_EQ(third.currentWeekIndex, 0);
    // Remaining weeks are counted from today to the horizon and rounded up, not taken as total
    // minus elapsed. On 3 January 29,218 days are left, exactly 4174 weeks; on 15 January 29,206
    // days are left, which rounds up to 4173.
    EXPECT_EQ(third.remainingWeeks, 4174);
    EXPECT_EQ(third.lifespanYears, 80);

    const YearViewSnapshot::Life fifteenth = at(2000, 1, 15);
    EXPECT_EQ(fifteenth.elapsedWeeks, 2);
    EXPECT_EQ(fifteenth.currentWeekIndex, 2);
    EXPECT_EQ(fifteenth.remainingWeeks, 4173);

    // The horizon day itself already counts as beyond. Elapsed weeks then equal the full total,
    // though 29,220 days hold only 4174 whole weeks, and they stay there in later years.
    for (const auto& [y, m, d] : {std::tuple{2080, 1, 1}, {2090, 6, 1}}) {
        const YearViewSnapshot::Life beyond = at(y, m, d);
        EXPECT_TRUE(beyond.isBeyondHorizon);
        EXPECT_EQ(beyond.currentWeekIndex, std::nullopt);
        EXPECT_EQ(beyond.elapsedWeeks, 4175);
        EXPECT_EQ(beyond.remainingWeeks, 0);
    }
    const YearViewSnapshot::Life eve = at(2079, 12, 31);
    EXPECT_FALSE(eve.isBeyondHorizon);
    EXPECT_EQ(eve.remainingWeeks, 1);

    // Born today.
    const double today = yearNoon(2026, 3, 10);
    const auto newborn = YearViewSnapshot(today, yearUtcCalendar, life(birth(2026, 3, 10), 80, today)).life.value();
    EXPECT_EQ(newborn.elapsedWeeks, 0);
    EXPECT_EQ(newborn.currentWeekIndex, 0);
    EXPECT_EQ(newborn.remainingWeeks, newborn.totalWeeks);
    EXPECT_FALSE(newborn.isBeyondHorizon);
}

TEST(YearViewSnapshot, LeapDayBirthsAndStoredDatesAhead) {
    // Born 29 February 2000, one year: the horizon is 28 February 2001.
    const YearViewLifeConfiguration leap = life(birth(2000, 2, 29), 1);
    EXPECT_FALSE(YearViewSnapshot(yearNoon(2001, 2, 27), yearUtcCalendar, leap).life->isBeyondHorizon);
    EXPECT_TRUE(YearViewSnapshot(yearNoon(2001, 2, 28), yearUtcCalendar, leap).life->isBeyondHorizon);
    // 29 February 2000 to 28 February 2001 is 365 days; adding 6 before the integer division
    // rounds up, giving 53 weeks.
    EXPECT_EQ(YearViewSnapshot(yearNoon(2001, 2, 28), yearUtcCalendar, leap).life->totalWeeks, (365 + 6) / 7);

    // A stored configuration whose birth lies ahead (the clock went back) has no figures.
    const auto stored = readYearView(R"({"life":{"birthDate":{"year":2030,"month":1,"day":1},"lifespanYears":80}})");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(YearViewSnapshot(yearNoon(2026, 3, 10), yearUtcCalendar, stored->life).life, std::nullopt);
}

TEST(YearViewPreferences, StoredForm) {
    // Without a life setting the key is left out when writing; when reading, a missing key and an
    // explicit null mean the same.
    EXPECT_EQ(YearViewPreferences().toJson().toObject(), QJsonObject());
    EXPECT_EQ(readYearView("{}").value(), YearViewPreferences());
    EXPECT_EQ(readYearView(R"({"life": null})").value(), YearViewPreferences());

    const YearViewPreferences chosen{life(birth(1990, 7, 4), 90)};
    const QJsonObject written = chosen.toJson().toObject();
    EXPECT_EQ(written, (QJsonObject{{u"life"_s, QJsonObject{{u"birthDate"_s, QJsonObject{{u"year"_s, 1990},
                                                                                          {u"month"_s, 7},
                                                                                          {u"day"_s, 4}}},
                                                            {u"lifespanYears"_s, 90}}}}));
    EXPECT_EQ(json::Value(written, json::KeyStyle::Exact).as<YearViewPreferences>().value(), chosen);

    // Validation failures while decoding carry the same sentence as the matching
    // YearViewValidationError.
    const auto badDay = readYearView(R"({"life":{"birthDate":{"year":2000,"month":2,"day":30},"lifespanYears":80}})");
    ASSERT_FALSE(badDay.has_value());
    EXPECT_EQ(badDay.error().message, u"Enter a valid birth date."_s);
    const auto badSpan = readYearView(R"({"life":{"birthDate":{"year":2000,"month":2,"day":3},"lifespanYears":121}})");
    ASSERT_FALSE(badSpan.has_value());
    EXPECT_EQ(badSpan.error().message, u"Choose a lifespan from 1 to 120 years."_s);
    // A missing day, a missing lifespan, a year given as text and an array in place of the object
    // all fail the whole read; none is replaced by a default.
    EXPECT_FALSE(readYearView(R"({"life":{"birthDate":{"year":2000,"month":2},"lifespanYears":80}})").has_value());
    EXPECT_FALSE(readYearView(R"({"life":{"birthDate":{"year":2000,"month":2,"day":3}}})").has_value());
    EXPECT_FALSE(readYearView(R"({"life":{"birthDate":{"year":"2000","month":2,"day":3},"lifespanYears":80}})").has_value());
    EXPECT_FALSE(readYearView(R"({"life": []})").has_value());
}

}  // namespace
}  // namespace quillmoor
