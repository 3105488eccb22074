/*
 * Checks the record of finished focus sessions and the figures drawn from it: minutes by day,
 * active days, streaks and minutes in an interval. Sessions are stored as an end time and whole
 * minutes, and the calendar passed to each query assigns them to days, so day limits follow the
 * local time zone and its clock changes. Reading the stored form skips damaged sessions one by one
 * but fails when the container itself has the wrong type.
 */
#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QJsonDocument>
#include <QtCore/QtNumeric>

#include "core/focus/focus_history.h"
#include "core/foundation/json.h"

namespace quillmoor {
namespace {

// A fixed zone gives the same day limits on every machine. This must stay above now: globals in
// one file are initialized in order, and now reads berlin through local.
const Calendar berlin(QTimeZone("Europe/Berlin"));

double local(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
    return double(QDateTime(QDate(year, month, day), QTime(hour, minute, second), berlin.timeZone()).toSecsSinceEpoch());
}

const double now = local(2026, 3, 10, 15);

json::Result<FocusHistory> read(const char* text) {
    return json::decode<FocusHistory>(QByteArray(text), json::KeyStyle::Exact);
}

TEST(FocusHistory, RecordKeepsTheNewestTwoThousand) {
    FocusHistory history;
    // Minutes of zero or less and end times that are not finite are ignored without an error.
    history.record(0, now);
    history.record(-5, now);
    history.record(25, qInf());
    history.record(25, qQNaN());
    EXPECT_TRUE(history.sessions().isEmpty());
    // 2001 sessions are one over the limit, so the one that ended at 0 is dropped and 1 to 2000
    // remain.
    for (int i = 0; i < 2001; ++i)
        history.record(25, i);
    EXPECT_EQ(history.sessions().size(), 2000);
    EXPECT_EQ(history.sessions().front().endedAt, 1);
    EXPECT_EQ(history.sessions().back().endedAt, 2000);
}

TEST(FocusHistory, MinutesByDayRunsFromTheOldestDayToToday) {
    FocusHistory history;
    // One second before midnight belongs to 9 March; the next session, at midnight exactly,
    // belongs to 10 March.
    history.record(25, local(2026, 3, 9, 23, 59, 59));
    history.record(20, local(2026, 3, 10, 0, 0, 0));
    history.record(5, local(2026, 3, 4, 8));
    history.record(7, local(2026, 3, 3, 23));  // eight days back: outside the week
    // Asking for 0 days still returns one entry, for today.
    const auto today = history.minutesByDay(0, now, berlin);
    EXPECT_EQ(today, (QList<FocusHistory::DayMinutes>{{local(2026, 3, 10, 0), 20}}));
    EXPECT_EQ(history.minutesToday(now, berlin), 20);

    // The seven days run from 4 to 10 March, oldest first, and days without sessions keep their
    // place. That is why 9 March is at index 5.
    const auto week = history.minutesByDay(7, now, berlin);
    ASSERT_EQ(week.size(), 7);
    EXPECT_EQ(week.front(), (FocusHistory::DayMinutes{local(2026, 3, 4, 0), 5}));
    EXPECT_EQ(week[5], (FocusHistory::DayMinutes{local(2026, 3, 9, 0), 25}));
    EXPECT_EQ(week.back(), (FocusHistory::DayMinutes{local(2026, 3, 10, 0), 20}));
    // Only 4, 9 and 10 March have sessions within the week.
    EXPECT_EQ(history.activeDays(7, now, berlin), 3);
    EXPECT_TRUE(history.minutesByDay(7, qQNaN(), berlin).isEmpty());
}

TEST(FocusHistory, DaysFollowClockChanges) {
    // 29 March 2026 has 23 hours in Berlin; a session at 23:30 that day still counts for it.
    FocusHistory history;
    history.record(10, local(2026, 3, 29, 23, 30));
    const auto days = history.minutesByDay(2, local(2026, 3, 30, 9), berlin);
    ASSERT_EQ(days.size(), 2);
    EXPECT_EQ(days[0], (FocusHistory::DayMinutes{local(2026, 3, 29, 0), 10}));
    // The step from one midnight to the next is 82800 s here. Adding a fixed 86400 s would miss
    // the start of 30 March.
    EXPECT_EQ(days[1].day - days[0].day, 23 * 3600);
}

TEST(FocusHistory, StreakCountsBackFromTodayOrYesterday) {
    struct Case {
        QList<int> daysAgo;
        qint64 streak;
    };
    // A day without a session today does not break the streak if yesterday had one, but a last
    // session two days ago gives 0. With {0, 0, 2} the two sessions today count as one day and the
    // gap yesterday ends the streak at 1.
    const Case cases[] = {
        {{0, 1}, 2},
        {{1, 2}, 2},
        {{2}, 0},
        {{0, 0, 2}, 1},
        {{}, 0},
    };
    for (const Case& c : cases) {
        FocusHistory history;
        // Sessions go in newest first, so the streak must not rely on the list being in time
        // order.
        for (int ago : c.daysAgo)
            history.record(25, local(2026, 3, 10 - ago, 9));
        EXPECT_EQ(history.streak(now, berlin), c.streak) << c.daysAgo.size();
    }
    FocusHistory long_;
    // In summer the fixed step moves the local time from 15:00 to 16:00, which is still the
    // intended day. 2000 is also the storage limit, so nothing is dropped.
    for (int i = 0; i < 2000; ++i)
        long_.record(1, now - i * 86400.0);
    EXPECT_EQ(long_.streak(now, berlin), 2000);
}

TEST(FocusHistory, MinutesInAnIntervalIncludeTheStartOnly) {
    FocusHistory history;
    history.record(10, 100);
    history.record(20, 150);
    history.record(40, 200);
    // The sessions at 100 and 150 count, giving 10 + 20; the one at 200 falls on the excluded end.
    // A reversed interval gives 0.
    EXPECT_EQ(history.minutes(DateInterval{100, 200}), 30);
    EXPECT_EQ(history.minutes(DateInterval{200, 100}), 0);
}

TEST(FocusHistory, StoredSessionsAreReadOneByOne) {
    struct Case {
        const char* text;
        std::optional<qsizetype> sessions;  // none: the history fails
    };
    // A session with a missing, wrongly typed or fractional value is dropped alone. A missing or
    // null list reads as empty, while a list of another type fails the history.
    const Case cases[] = {
        {R"({"sessions":[{"endedAt":1,"minutes":5},{"endedAt":"x"}]})", 1},
        {R"({"sessions":[{"endedAt":1,"minutes":5},{"endedAt":2},{"endedAt":3,"minutes":6}]})", 2},
        {R"({"sessions":[{"minutes":5},7,"x"]})", 0},
        {R"({"sessions":[null,{"endedAt":1,"minutes":5}]})", 1},
        {R"({"sessions":[{"endedAt":1,"minutes":2.5}]})", 0},
        {R"({"sessions":[{"endedAt":1,"minutes":0},{"endedAt":1,"minutes":-3}]})", 2},  // kept as stored
        {R"({"sessions":[]})", 0},
        {R"({"sessions":null})", 0},
        {R"({})", 0},
        {R"({"sessions":{"endedAt":1,"minutes":5}})", std::nullopt},
        {R"({"sessions":"none"})", std::nullopt},
        {R"([])", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto history = read(c.text);
        ASSERT_EQ(history.has_value(), c.sessions.has_value()) << c.text;
        // The assertion above also passes when both sides are empty, so the history may only be
        // read after this check.
        if (history) {
            EXPECT_EQ(history->sessions().size(), *c.sessions) << c.text;
        }
    }
    const auto middle = read(R"({"sessions":[{"endedAt":1,"minutes":5},{"endedAt":2},{"endedAt":3,"minutes":6}]})");
    EXPECT_EQ(middle->sessions(), (QList<FocusHistory::Session>{{1, 5}, {3, 6}}));
}

TEST(FocusHistory, RoundTrip) {
    FocusHistory history;
    history.record(25, now + 0.5);
    history.record(50, now + 3600);
    const auto back = json::decode<FocusHistory>(QJsonDocument(history.toJson().toObject()).toJson(), json::KeyStyle::Exact);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, history);
}

}  // namespace
}  // namespace quillmoor
