#include <gtest/gtest.h>

#include <limits>

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QtNumeric>

#include "core/foundation/calendar.h"

namespace quillmoor {
namespace {

double utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return double(QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc()).toSecsSinceEpoch());
}

const Calendar berlin(QTimeZone("Europe/Berlin"), Qt::Monday, 4);
const Calendar santiago(QTimeZone("America/Santiago"), Qt::Monday, 4);

TEST(Calendar, ZonesUnderTestAreInstalled) {
    ASSERT_TRUE(berlin.timeZone().isValid());
    ASSERT_TRUE(santiago.timeZone().isValid());
}

TEST(Calendar, DaysOfTwentyThreeAndTwentyFiveHoursInBerlin) {
    // Clocks go forward on 29 March 2026 and back on 25 October 2026.
    EXPECT_EQ(berlin.startOfDay(QDate(2026, 3, 29)), utc(2026, 3, 28, 23));
    EXPECT_EQ(berlin.startOfDay(QDate(2026, 3, 30)), utc(2026, 3, 29, 22));
    EXPECT_EQ(*berlin.startOfDay(QDate(2026, 3, 30)) - *berlin.startOfDay(QDate(2026, 3, 29)), 23 * 3600);
    EXPECT_EQ(*berlin.startOfDay(QDate(2026, 10, 26)) - *berlin.startOfDay(QDate(2026, 10, 25)), 25 * 3600);
    EXPECT_EQ(berlin.startOfDay(utc(2026, 3, 29, 21, 59)), utc(2026, 3, 28, 23));

    // A day later keeps the clock time, so it is 23 or 25 hours later.
    EXPECT_EQ(berlin.addingDays(utc(2026, 3, 28, 11), 1), utc(2026, 3, 29, 10));
    EXPECT_EQ(berlin.addingDays(utc(2026, 10, 25, 10), -1), utc(2026, 10, 24, 9));
    EXPECT_EQ(berlin.addingWeeks(utc(2026, 3, 23, 11, 0, 0) + 0.25, 1), utc(2026, 3, 30, 10) + 0.25);
    EXPECT_EQ(berlin.daysBetween(utc(2026, 3, 28, 23), utc(2026, 3, 30, 21, 59)), 1);

    // 02:30 does not exist on 29 March (the first instant after the gap) and happens twice on 25 October (the first).
    EXPECT_EQ(berlin.instant(QDate(2026, 3, 29), QTime(2, 30)), utc(2026, 3, 29, 1));
    EXPECT_EQ(berlin.instant(QDate(2026, 10, 25), QTime(2, 30)), utc(2026, 10, 25, 0, 30));
    EXPECT_EQ(berlin.hour(utc(2026, 3, 29, 1)), 3);
    EXPECT_EQ(berlin.minute(utc(2026, 3, 29, 1, 7)), 7);
}

TEST(Calendar, SkippedMidnightInSantiago) {
    // On 6 September 2026 the clock jumps from 23:59:59 to 01:00.
    const auto start = santiago.startOfDay(QDate(2026, 9, 6));
    EXPECT_EQ(start, utc(2026, 9, 6, 4));
    EXPECT_EQ(santiago.hour(*start), 1);
    EXPECT_EQ(santiago.startOfDay(utc(2026, 9, 6, 15)), start);
    EXPECT_EQ(santiago.date(*start - 1), QDate(2026, 9, 5));
    EXPECT_EQ(*santiago.startOfDay(QDate(2026, 9, 7)) - *start, 23 * 3600);
    // Midnight a day after the 5th does not exist: the first instant of the 6th.
    EXPECT_EQ(santiago.addingDays(*santiago.startOfDay(QDate(2026, 9, 5)), 1), start);
    EXPECT_EQ(santiago.addingDays(*start, 1), utc(2026, 9, 7, 4));  // 01:00 again

    // On 5 April 2026 the hour before midnight happens twice and the 4th has 25 hours.
    EXPECT_EQ(santiago.startOfDay(QDate(2026, 4, 5)), utc(2026, 4, 5, 4));
    EXPECT_EQ(*santiago.startOfDay(QDate(2026, 4, 5)) - *santiago.startOfDay(QDate(2026, 4, 4)), 25 * 3600);
    EXPECT_EQ(santiago.instant(QDate(2026, 4, 4), QTime(23, 30)), utc(2026, 4, 5, 2, 30));
    EXPECT_EQ(santiago.daysBetween(utc(2026, 4, 4, 3), utc(2026, 4, 5, 3, 30)), 0);
}

TEST(Calendar, IsoWeekRulesAgreeWithQtEveryDay) {
    const Calendar iso(QTimeZone::utc(), Qt::Monday, 4);
    for (QDate day(2000, 1, 1); day <= QDate(2030, 12, 31); day = day.addDays(1)) {
        int year = 0;
        const int number = day.weekNumber(&year);
        const auto week = iso.week(day);
        ASSERT_TRUE(week.has_value());
        ASSERT_EQ(week->number, number) << day.toString(Qt::ISODate).toStdString();
        ASSERT_EQ(week->year, year) << day.toString(Qt::ISODate).toStdString();
        ASSERT_EQ(week->firstDay, day.addDays(1 - day.dayOfWeek()));
    }
}

TEST(Calendar, WeekRulesFollowFirstWeekdayAndMinimumDays) {
    struct Case {
        Qt::DayOfWeek first;
        int minimumDays;
        QDate day;
        int year;
        int number;
        QDate firstDay;
    };
    const Case cases[] = {
        {Qt::Sunday, 1, QDate(2024, 12, 31), 2025, 1, QDate(2024, 12, 29)},
        {Qt::Sunday, 1, QDate(2025, 1, 2), 2025, 1, QDate(2024, 12, 29)},
        {Qt::Sunday, 1, QDate(2024, 12, 28), 2024, 52, QDate(2024, 12, 22)},
        {Qt::Monday, 4, QDate(2024, 12, 31), 2025, 1, QDate(2024, 12, 30)},
        {Qt::Monday, 7, QDate(2025, 1, 5), 2024, 53, QDate(2024, 12, 30)},  // no full week yet
        {Qt::Monday, 7, QDate(2025, 1, 6), 2025, 1, QDate(2025, 1, 6)},
        {Qt::Saturday, 1, QDate(2022, 1, 1), 2022, 1, QDate(2022, 1, 1)},
    };
    for (const Case& c : cases) {
        const Calendar calendar(QTimeZone::utc(), c.first, c.minimumDays);
        EXPECT_EQ(calendar.week(c.day), (Calendar::Week{c.year, c.number, c.firstDay}))
            << c.day.toString(Qt::ISODate).toStdString() << " first " << c.first << " minimum " << c.minimumDays;
    }
}

TEST(Calendar, WeekIntervalRunsFromStartToStartOfDays) {
    // The week holding the spring change is an hour short.
    EXPECT_EQ(berlin.weekInterval(utc(2026, 3, 29, 12)),
              (DateInterval{utc(2026, 3, 22, 23), utc(2026, 3, 29, 22)}));
    const Calendar sundayFirst(QTimeZone("Europe/Berlin"), Qt::Sunday, 1);
    EXPECT_EQ(sundayFirst.weekInterval(utc(2026, 3, 29, 12)),
              (DateInterval{utc(2026, 3, 28, 23), utc(2026, 4, 4, 22)}));
}

TEST(Calendar, WeekendDaysAndDayOfYear) {
    const Calendar fridaySaturday(QTimeZone::utc(), Qt::Sunday, 1, {Qt::Friday, Qt::Saturday});
    EXPECT_TRUE(fridaySaturday.isWeekend(QDate(2026, 3, 13)));
    EXPECT_FALSE(fridaySaturday.isWeekend(QDate(2026, 3, 15)));
    EXPECT_EQ(berlin.isWeekend(utc(2026, 3, 14, 23, 30)), true);  // already Sunday in Berlin
    EXPECT_EQ(berlin.isWeekend(utc(2026, 3, 15, 23, 30)), false);
    EXPECT_EQ(berlin.dayOfYear(utc(2024, 12, 31, 12)), 366);
}

TEST(Calendar, UnanswerableQuestionsGiveNone) {
    for (double at : {qQNaN(), qInf(), -qInf(), 1e300}) {
        EXPECT_EQ(berlin.date(at), std::nullopt);
        EXPECT_EQ(berlin.startOfDay(at), std::nullopt);
        EXPECT_EQ(berlin.hour(at), std::nullopt);
        EXPECT_EQ(berlin.addingDays(at, 1), std::nullopt);
        EXPECT_EQ(berlin.weekInterval(at), std::nullopt);
        EXPECT_EQ(berlin.isWeekend(at), std::nullopt);
    }
    EXPECT_EQ(berlin.startOfDay(QDate()), std::nullopt);
    EXPECT_EQ(berlin.addingWeeks(0, std::numeric_limits<qint64>::max()), std::nullopt);
    // Samoa skipped 30 December 2011 entirely.
    const Calendar samoa(QTimeZone("Pacific/Apia"));
    EXPECT_EQ(samoa.startOfDay(QDate(2011, 12, 30)), std::nullopt);
}

TEST(Calendar, OutOfRangeRulesAreKeptInRange) {
    const Calendar calendar(QTimeZone::utc(), Qt::DayOfWeek(0), 12);
    EXPECT_EQ(calendar.firstWeekday(), Qt::Monday);
    EXPECT_EQ(calendar.minimumDaysInFirstWeek(), 7);
}

TEST(Calendar, CurrentFollowsTheSystem) {
    const Calendar calendar = Calendar::current();
    EXPECT_EQ(calendar.timeZone(), QTimeZone::systemTimeZone());
    EXPECT_EQ(calendar.firstWeekday(), QLocale::system().firstDayOfWeek());
    EXPECT_GE(calendar.minimumDaysInFirstWeek(), 1);
    EXPECT_LE(calendar.minimumDaysInFirstWeek(), 7);
    for (Qt::DayOfWeek day : calendar.weekendDays())
        EXPECT_FALSE(QLocale::system().weekdays().contains(day));
}

}  // namespace
}  // namespace quillmoor
