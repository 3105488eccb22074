/*
 * Checks the per-day counts of answers and finished tasks, the summary of the previous week built
 * from them and the focus history, and the gate that shows that summary at most once a week. Data
 * runs from recorded days through a week's interval to three totals, which the gate then weighs
 * before it marks the week as used. Local times in Berlin are used so that day borders and the
 * summer-time change come into play. The last tests cover the stored forms.
 */
#include <gtest/gtest.h>

#include <limits>

#include <QtCore/QDateTime>
#include <QtCore/QJsonDocument>

#include "core/foundation/json.h"
#include "core/today/weekly_summary.h"
#include "core/today/weekly_summary_gate.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// Weeks start on Monday, and the first week of a year needs at least four of its days, as in ISO
// 8601.
const Calendar summaryBerlin(QTimeZone("Europe/Berlin"), Qt::Monday, 4);

// Takes wall-clock time in Berlin. The default of noon keeps a date well away from the borders of
// its day.
double summaryLocal(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
    return double(QDateTime(QDate(year, month, day), QTime(hour, minute, second), summaryBerlin.timeZone()).toSecsSinceEpoch());
}

// Names the stored type explicitly, because the text alone does not tell the compiler what to
// read.
template <typename T>
json::Result<T> readSummary(const char* text) {
    return json::decode<T>(QByteArray(text), json::KeyStyle::Exact);
}

using Kind = DailyTally::Kind;

TEST(DailyTally, CountsPerCalendarDayAndNeverBelowZero) {
    DailyTally tally;
    // Lowering a day that has no entry yet creates one with zeros instead of a negative count.
    tally.record(Kind::tasksDone, -1, summaryLocal(2026, 3, 10), summaryBerlin);
    EXPECT_EQ(tally.days(), (QMap<QString, DailyTally::Counts>{{u"2026-03-10"_s, {0, 0}}}));
    // Two minutes apart but on either side of midnight, so the answers fall on different days.
    tally.record(Kind::answered, 1, summaryLocal(2026, 3, 10, 23, 59), summaryBerlin);
    tally.record(Kind::answered, 1, summaryLocal(2026, 3, 11, 0, 1), summaryBerlin);
    tally.record(Kind::tasksDone, 1, summaryLocal(2026, 3, 11, 0, 2), summaryBerlin);
    // The first number is the answers, the second the finished tasks.
    EXPECT_EQ(tally.days().value(u"2026-03-10"_s), (DailyTally::Counts{1, 0}));
    EXPECT_EQ(tally.days().value(u"2026-03-11"_s), (DailyTally::Counts{1, 1}));
    EXPECT_EQ(toRaw(Kind::tasksDone), u"tasksDone"_s);
    EXPECT_EQ(dailyTallyKindFromRaw(u"answered"), Kind::answered);
}

TEST(DailyTally, CountsSaturateAtTheEndOfTheRange) {
    // The stored count is the largest signed 64-bit value. One more would overflow, so it stays
    // where it is; reading it through a double would already have lost its exact value.
    auto tally = readSummary<DailyTally>(R"({"days":{"2026-03-10":{"answered":9223372036854775807}}})");
    ASSERT_TRUE(tally);
    tally->record(Kind::answered, 1, summaryLocal(2026, 3, 10), summaryBerlin);
    EXPECT_EQ(tally->days().value(u"2026-03-10"_s).answered, std::numeric_limits<qint64>::max());
}

TEST(DailyTally, RecordingKeepsThirtyFiveDaysBackAndLaterDays) {
    auto tally = readSummary<DailyTally>(
        R"({"days":{"2026-02-02":{"answered":1},"2026-02-03":{"answered":2},"2026-04-01":{"tasksDone":3},"garbage":{}}})");
    ASSERT_TRUE(tally);
    // Recording also tidies old days. 3 February is 35 days before 10 March and stays, 2 February
    // goes. A later day and a key that is no date are left alone.
    tally->record(Kind::answered, 1, summaryLocal(2026, 3, 10), summaryBerlin);
    EXPECT_EQ(tally->days().keys(), (QStringList{u"2026-02-03"_s, u"2026-03-10"_s, u"2026-04-01"_s, u"garbage"_s}));
}

TEST(WeeklySummary, LastWeekIsTheCalendarWeekBeforeTheDatesWeek) {
    const DateInterval expected{summaryLocal(2026, 3, 2, 0), summaryLocal(2026, 3, 9, 0)};
    // The first and last second of the week from 9 to 15 March give the same answer, as does a
    // moment in between.
    for (double at : {summaryLocal(2026, 3, 9, 0), summaryLocal(2026, 3, 12, 15), summaryLocal(2026, 3, 15, 23, 59, 59)})
        EXPECT_EQ(WeeklySummary::lastWeek(at, summaryBerlin), expected) << at;
    EXPECT_EQ(WeeklySummary::lastWeek(summaryLocal(2026, 3, 16, 0), summaryBerlin),
              (DateInterval{summaryLocal(2026, 3, 9, 0), summaryLocal(2026, 3, 16, 0)}));
    EXPECT_EQ(WeeklySummary::lastWeek(qQNaN(), summaryBerlin), std::nullopt);
    // The week of the spring change is an hour short.
    const auto spring = WeeklySummary::lastWeek(summaryLocal(2026, 4, 1), summaryBerlin);
    ASSERT_TRUE(spring);
    // The clocks go forward on 29 March 2026, inside the week before 1 April. The borders must
    // come from the calendar, since a fixed 604800 seconds would miss one midnight by an hour.
    EXPECT_EQ(spring->end - spring->start, 7 * 86400 - 3600);
}

TEST(WeeklySummary, TotalsAddTheDaysOfTheWeekOnly) {
    // The days just outside the week hold 100 each, so including one by mistake is obvious in the
    // totals.
    auto tally = readSummary<DailyTally>(
        R"({"days":{"2026-03-01":{"answered":100,"tasksDone":100},"2026-03-02":{"answered":1,"tasksDone":2},
                    "2026-03-05":{"answered":3},"2026-03-08":{"answered":5,"tasksDone":1},
                    "2026-03-09":{"answered":100,"tasksDone":100}}})");
    ASSERT_TRUE(tally);
    const DateInterval week{summaryLocal(2026, 3, 2, 0), summaryLocal(2026, 3, 9, 0)};
    // 1 + 3 + 5 = 9; the absent count on 5 March adds nothing to the finished tasks below.
    EXPECT_EQ(tally->total(Kind::answered, week, summaryBerlin), 9);
    EXPECT_EQ(tally->total(Kind::tasksDone, week, summaryBerlin), 3);
    // From the day that holds the start; every day that begins before the end.
    EXPECT_EQ(tally->total(Kind::answered, DateInterval{summaryLocal(2026, 3, 2, 18), summaryLocal(2026, 3, 8, 0, 0, 1)}, summaryBerlin), 9);
    // 8 March begins exactly at the end and is left out, so 1 + 3 = 4. One second more, as above,
    // brings in its 5.
    EXPECT_EQ(tally->total(Kind::answered, DateInterval{summaryLocal(2026, 3, 2, 0), summaryLocal(2026, 3, 8, 0)}, summaryBerlin), 4);
    EXPECT_EQ(tally->total(Kind::answered, DateInterval{-1e12, 1e12}, summaryBerlin), 209);  // any length costs the same

    FocusHistory focus;
    focus.record(25, week.start);
    // The end is exclusive here as well, so these 50 do not count.
    focus.record(50, week.end);  // the next week's
    focus.record(20, summaryLocal(2026, 3, 5));
    // 12 March asks for the week of 2 to 8 March: 9 answers, 25 + 20 = 45 of focus, and 3 tasks.
    EXPECT_EQ(WeeklySummary::make(summaryLocal(2026, 3, 12), *tally, focus, summaryBerlin), (WeeklySummary{9, 45, 3}));
    EXPECT_EQ(WeeklySummary::make(qQNaN(), *tally, focus, summaryBerlin), WeeklySummary());
}

TEST(WeeklySummary, WeekKeysFollowTheCalendarsWeekRules) {
    // With a minimum of one day, the week that holds 1 January is week one. 31 December 2024
    // shares its week with that day and so belongs to 2025, while Saturday 28 December closes week
    // 52.
    const Calendar sundayFirst(QTimeZone::utc(), Qt::Sunday, 1);
    const auto utc = [](int year, int month, int day) {
        return double(QDateTime(QDate(year, month, day), QTime(12, 0), QTimeZone::utc()).toSecsSinceEpoch());
    };
    EXPECT_EQ(WeeklySummary::weekKey(utc(2024, 12, 31), sundayFirst), u"2025-1"_s);
    EXPECT_EQ(WeeklySummary::weekKey(utc(2025, 1, 2), sundayFirst), u"2025-1"_s);
    EXPECT_EQ(WeeklySummary::weekKey(utc(2024, 12, 28), sundayFirst), u"2024-52"_s);
    // 3 January 2021 is a Sunday in a week with only three days of the new year, so under the
    // four-day rule it still counts to 2020.
    EXPECT_EQ(WeeklySummary::weekKey(utc(2021, 1, 3), Calendar(QTimeZone::utc(), Qt::Monday, 4)), u"2020-53"_s);
    EXPECT_EQ(WeeklySummary::weekKey(qQNaN(), sundayFirst), u"0-0"_s);
}

TEST(WeeklySummaryGate, OnceAWeekOnlyWhenThereIsSomethingToShow) {
    const WeeklySummary something{1, 0, 0};
    WeeklySummaryGate gate;
    EXPECT_TRUE(gate.panelOpened(summaryLocal(2026, 3, 9, 9), something, true, summaryBerlin));
    // The key is that of the week in which the panel opens, not of the week that is summed up.
    EXPECT_EQ(gate.lastWeek(), u"2026-11"_s);
    EXPECT_FALSE(gate.panelOpened(summaryLocal(2026, 3, 15, 20), something, true, summaryBerlin));

    // A negative total is nothing to show either, so the summary counts as empty.
    EXPECT_FALSE(gate.panelOpened(summaryLocal(2026, 3, 16, 9), WeeklySummary{0, -2, 0}, true, summaryBerlin));
    EXPECT_EQ(gate.lastWeek(), u"2026-12"_s);  // the empty week is used up
    EXPECT_FALSE(gate.panelOpened(summaryLocal(2026, 3, 17, 9), something, true, summaryBerlin));

    // While switched off the gate does not use up the week, so switching it on a day later still
    // shows the summary.
    WeeklySummaryGate off;
    EXPECT_FALSE(off.panelOpened(summaryLocal(2026, 3, 9, 9), something, false, summaryBerlin));
    EXPECT_EQ(off.lastWeek(), std::nullopt);
    EXPECT_TRUE(off.panelOpened(summaryLocal(2026, 3, 10, 9), something, true, summaryBerlin));
}

TEST(WeeklySummaryStoredForms, MissingAndNegativeCountsReadAsZero) {
    EXPECT_EQ(readSummary<DailyTally::Counts>("{}"), (DailyTally::Counts{0, 0}));
    EXPECT_EQ(readSummary<DailyTally::Counts>(R"({"answered":-3})"), (DailyTally::Counts{0, 0}));
    EXPECT_EQ(readSummary<DailyTally::Counts>(R"({"answered":null,"tasksDone":4})"), (DailyTally::Counts{0, 4}));
    EXPECT_EQ(readSummary<DailyTally>("{}"), DailyTally());
    EXPECT_EQ(readSummary<DailyTally>(R"({"days":null})"), DailyTally());
    EXPECT_EQ(readSummary<WeeklySummaryGate>("{}"), WeeklySummaryGate());
    EXPECT_EQ(readSummary<WeeklySummaryGate>(R"({"lastWeek":null})"), WeeklySummaryGate());
    // Null is accepted for the whole map but not for a single day. Counts must be whole numbers:
    // text and 1.5 fail the read instead of becoming zero.
    for (const char* text : {R"({"days":[]})", R"({"days":{"2026-03-10":null}})", R"({"days":{"2026-03-10":{"answered":"1"}}})",
                             R"({"days":{"2026-03-10":{"tasksDone":1.5}}})"})
        EXPECT_FALSE(readSummary<DailyTally>(text)) << text;
    EXPECT_FALSE(readSummary<WeeklySummaryGate>(R"({"lastWeek":3})"));
}

TEST(WeeklySummaryStoredForms, RoundTrip) {
    DailyTally tally;
    tally.record(Kind::answered, 1, summaryLocal(2026, 3, 10), summaryBerlin);
    tally.record(Kind::tasksDone, 2, summaryLocal(2026, 3, 9), summaryBerlin);
    EXPECT_EQ(json::decode<DailyTally>(QJsonDocument(tally.toJson().toObject()).toJson(), json::KeyStyle::Exact), tally);
    const WeeklySummaryGate gate(u"2026-11"_s);
    EXPECT_EQ(json::decode<WeeklySummaryGate>(QJsonDocument(gate.toJson().toObject()).toJson(), json::KeyStyle::Exact),
              gate);
    // An unset week is left out of the object and not written as null.
    EXPECT_FALSE(WeeklySummaryGate().toJson().toObject().contains(u"lastWeek"_s));
}

}  // namespace
}  // namespace quillmoor
