/*
 * Pins down when the morning plan may appear and how it backs off when ignored. A
 * MorningPlanTrigger holds one day's record plus a count of unanswered days that carries over;
 * shown, remind, declined, engaged and close change it, while shouldShow, nextCheck and
 * offersBackOff only read it. A showing on a later day rolls the record over and settles the day
 * before. Times are seconds since the epoch, which a Calendar turns into local days and minutes.
 * The back-off choices edit the settings, and both settings and record must survive a trip through
 * JSON.
 */
#include <limits>

#include <gtest/gtest.h>

#include <QtCore/QDateTime>

#include "core/foundation/json.h"
#include "core/today/morning_plan_back_off.h"
#include "core/today/morning_plan_trigger.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

using Outcome = MorningPlanTrigger::Outcome;

// UTC keeps the expected days and minutes independent of the machine's zone and of clock changes.
const Calendar utcCalendar(QTimeZone::utc());
// Enabled, weekends included, with a window from minute 300 (05:00) to 720 (12:00); many expected
// times below follow from these values.
const MorningPlanSettings defaults;
const MorningPlanContext unblocked;

double at(int year, int month, int day, int hour, int minute = 0, const QTimeZone& zone = QTimeZone::utc()) {
    return double(QDateTime(QDate(year, month, day), QTime(hour, minute), zone).toSecsSinceEpoch());
}

// Tuesday 10 March 2026.
double tuesday(int hour, int minute = 0) {
    return at(2026, 3, 10, hour, minute);
}

template <typename T>
json::Result<T> read(const char* text) {
    return json::decode<T>(QByteArray(text), json::KeyStyle::Exact);
}

// Takes the record by value, so the caller's copy stays as it was. Each day gets one showing at
// 08:00 and no answer. The days must stay within March, as QDate does not carry an overflow into
// April.
MorningPlanTrigger shownAndIgnored(MorningPlanTrigger record, int days, int fromDay = 10) {
    for (int d = 0; d < days; ++d)
        record.shown(at(2026, 3, fromDay + d, 8), utcCalendar);
    return record;
}

TEST(MorningPlanTrigger, ShowsInsideTheWindowOnly) {
    const MorningPlanTrigger record;
    // The start minute belongs to the window and the end minute does not: 299 and 720 stay quiet,
    // 300 and 719 show.
    const std::pair<int, bool> cases[] = {{4 * 60 + 59, false}, {5 * 60, true}, {11 * 60 + 59, true}, {12 * 60, false}};
    for (const auto& [minute, shows] : cases)
        EXPECT_EQ(record.shouldShow(tuesday(minute / 60, minute % 60), defaults, unblocked, utcCalendar), shows) << minute;

    // One flag at a time, at an hour that would otherwise show, so each is proved to block by
    // itself.
    for (const MorningPlanContext blocked : {MorningPlanContext{true, false, false, false},
                                             MorningPlanContext{false, true, false, false},
                                             MorningPlanContext{false, false, true, false},
                                             MorningPlanContext{false, false, false, true}})
        EXPECT_FALSE(record.shouldShow(tuesday(8), defaults, blocked, utcCalendar));

    MorningPlanSettings off;
    off.enabled = false;
    EXPECT_FALSE(record.shouldShow(tuesday(8), off, unblocked, utcCalendar));
}

// With start equal to end no minute lies inside, since the end is exclusive. nextCheck must give
// nothing too, or a caller would keep waking for a window that does not open.
TEST(MorningPlanTrigger, EmptyWindowNeverShowsNorSchedules) {
    MorningPlanSettings empty;
    empty.start = 480;
    empty.end = 480;
    const MorningPlanTrigger record;
    for (int hour = 0; hour < 24; ++hour)
        EXPECT_FALSE(record.shouldShow(tuesday(hour), empty, unblocked, utcCalendar));
    EXPECT_EQ(record.nextCheck(tuesday(4), empty, utcCalendar), std::nullopt);
}

TEST(MorningPlanTrigger, WeekdaysOnly) {
    MorningPlanSettings weekdays;
    weekdays.weekdaysOnly = true;
    const MorningPlanTrigger record;
    const double saturday = at(2026, 3, 14, 8);
    EXPECT_FALSE(record.shouldShow(saturday, weekdays, unblocked, utcCalendar));
    EXPECT_TRUE(record.shouldShow(saturday, defaults, unblocked, utcCalendar));
    // The 14th is a Saturday and Sunday is skipped as well, so the next opening is Monday the 16th
    // at 05:00.
    EXPECT_EQ(record.nextCheck(saturday, weekdays, utcCalendar), at(2026, 3, 16, 5));
}

// A day allows two showings, the second only through a reminder. Asking at 08:00 sets 08:30, and
// shouldShow turns true at that exact minute; the second showing then uses the reminder up.
TEST(MorningPlanTrigger, ReminderBringsItBackOnce) {
    MorningPlanTrigger record;
    record.shown(tuesday(8), utcCalendar);
    EXPECT_FALSE(record.shouldShow(tuesday(8, 1), defaults, unblocked, utcCalendar));  // shown once, unanswered
    EXPECT_EQ(record.remind(tuesday(8), defaults, utcCalendar), tuesday(8, 30));
    EXPECT_EQ(record.remindAt(), tuesday(8, 30));
    EXPECT_FALSE(record.shouldShow(tuesday(8, 29), defaults, unblocked, utcCalendar));
    EXPECT_TRUE(record.shouldShow(tuesday(8, 30), defaults, unblocked, utcCalendar));
    EXPECT_EQ(record.nextCheck(tuesday(8, 10), defaults, utcCalendar), tuesday(8, 30));

    record.shown(tuesday(8, 30), utcCalendar);
    EXPECT_EQ(record.shows(), 2);
    EXPECT_EQ(record.remindAt(), std::nullopt);
    // Both showings are spent, so asking again closes the day instead of setting a time.
    EXPECT_EQ(record.remind(tuesday(8, 31), defaults, utcCalendar), std::nullopt);
    EXPECT_TRUE(record.closed());
    EXPECT_FALSE(record.shouldShow(tuesday(9), defaults, unblocked, utcCalendar));
}

TEST(MorningPlanTrigger, ReminderPastTheWindowClosesTheDay) {
    MorningPlanTrigger record;
    record.shown(tuesday(11, 45), utcCalendar);
    // 11:45 plus the 30-minute delay is 12:15, beyond the 12:00 end, so nothing is scheduled.
    EXPECT_EQ(record.remind(tuesday(11, 45), defaults, utcCalendar), std::nullopt);
    EXPECT_TRUE(record.closed());
    EXPECT_EQ(record.remindAt(), std::nullopt);
}

// The offer needs three ignored days. Showings on the 10th to 12th leave 2 counted while the 12th
// is open; asked on the 13th, offersBackOff includes the 12th, reaching 3 without changing the
// record.
TEST(MorningPlanTrigger, UnansweredDaysOfferABackOff) {
    const MorningPlanTrigger ignored = shownAndIgnored({}, 3);
    EXPECT_EQ(ignored.unanswered(), 2);  // the third day is still open
    EXPECT_FALSE(ignored.offersBackOff(at(2026, 3, 12, 9), utcCalendar));
    EXPECT_TRUE(ignored.offersBackOff(at(2026, 3, 13, 5), utcCalendar));

    MorningPlanTrigger engaged = ignored;
    // Rolling over to the 13th would bring the count to 3, but engaging clears it, so the next day
    // makes no offer.
    engaged.engaged(at(2026, 3, 13, 8), utcCalendar);
    EXPECT_EQ(engaged.unanswered(), 0);
    EXPECT_EQ(engaged.outcome(), Outcome::engaged);
    EXPECT_FALSE(engaged.offersBackOff(at(2026, 3, 14, 8), utcCalendar));

    // A blocked day without a showing neither raises nor resets the count.
    MorningPlanTrigger blocked = shownAndIgnored({}, 2);
    // The roll-over settles the 11th here, giving 2. The 13th had no showing, so the move to the
    // 14th adds nothing.
    blocked.close(at(2026, 3, 13, 12), utcCalendar);
    EXPECT_EQ(blocked.unanswered(), 2);
    EXPECT_EQ(MorningPlanTrigger(blocked).unanswered(), 2);
    blocked.shown(at(2026, 3, 14, 8), utcCalendar);
    EXPECT_EQ(blocked.unanswered(), 2);
}

// Declining counts the day at once, whereas silence is counted when the next day begins.
TEST(MorningPlanTrigger, DecliningTwiceCountsOnce) {
    MorningPlanTrigger record;
    record.shown(tuesday(8), utcCalendar);
    record.declined(tuesday(8), utcCalendar);
    record.declined(tuesday(9), utcCalendar);
    EXPECT_EQ(record.unanswered(), 1);
    EXPECT_EQ(record.outcome(), Outcome::declined);
    MorningPlanTrigger next = record;
    next.shown(at(2026, 3, 11, 8), utcCalendar);  // not counted again at the roll-over
    EXPECT_EQ(next.unanswered(), 1);
}

TEST(MorningPlanTrigger, ClockSetBackKeepsTheRecord) {
    MorningPlanTrigger record;
    record.shown(at(2026, 3, 11, 8), utcCalendar);
    ASSERT_EQ(record.day(), u"2026-03-11"_s);

    // Back to the day before: no fresh day, so no third showing and no double count.
    EXPECT_FALSE(record.shouldShow(tuesday(8), defaults, unblocked, utcCalendar));
    record.remind(tuesday(8), defaults, utcCalendar);
    record.shown(tuesday(8, 30), utcCalendar);
    EXPECT_EQ(record.day(), u"2026-03-11"_s);
    EXPECT_EQ(record.shows(), 2);
    EXPECT_EQ(record.unanswered(), 0);
    EXPECT_FALSE(record.shouldShow(at(2026, 3, 11, 9), defaults, unblocked, utcCalendar));

    // A truly later day settles the 11th, and its two showings count as one unanswered day.
    record.shown(at(2026, 3, 12, 8), utcCalendar);
    EXPECT_EQ(record.unanswered(), 1);

    // A day far ahead was written by a wrong clock: it is stale.
    MorningPlanTrigger ahead;
    ahead.shown(at(2026, 3, 20, 8), utcCalendar);
    EXPECT_TRUE(ahead.shouldShow(tuesday(8), defaults, unblocked, utcCalendar));
    // Ten days ahead is discarded, where one day ahead was kept above: the record starts again on
    // the 10th with a single showing.
    ahead.shown(tuesday(8), utcCalendar);
    EXPECT_EQ(ahead.day(), u"2026-03-10"_s);
    EXPECT_EQ(ahead.shows(), 1);
}

// The result lies strictly after the given time: asked at 05:00 sharp it names the next morning,
// so a timer firing at the opening is not handed the same moment again.
TEST(MorningPlanTrigger, NextCheck) {
    const MorningPlanTrigger record;
    EXPECT_EQ(record.nextCheck(tuesday(4), defaults, utcCalendar), tuesday(5));
    EXPECT_EQ(record.nextCheck(tuesday(5), defaults, utcCalendar), at(2026, 3, 11, 5));
    EXPECT_EQ(record.nextCheck(tuesday(6), defaults, utcCalendar), at(2026, 3, 11, 5));

    MorningPlanTrigger reminded;
    reminded.shown(tuesday(6), utcCalendar);
    reminded.remind(tuesday(6), defaults, utcCalendar);
    EXPECT_EQ(reminded.nextCheck(tuesday(6), defaults, utcCalendar), tuesday(6, 30));
    // Closing drops the pending 06:30 reminder, so the next check moves to the following morning.
    reminded.close(tuesday(6, 5), utcCalendar);
    EXPECT_EQ(reminded.nextCheck(tuesday(6, 10), defaults, utcCalendar), at(2026, 3, 11, 5));

    MorningPlanSettings off;
    off.enabled = false;
    EXPECT_EQ(record.nextCheck(tuesday(4), off, utcCalendar), std::nullopt);
}

// Expected times are written in UTC because the local ones are missing or doubled. The spring gap
// ends at 03:00 summer time, which is 01:00 UTC; the first autumn 02:30 is still at UTC+2, so
// 00:30 UTC.
TEST(MorningPlanTrigger, NextCheckAcrossClockChanges) {
    const QTimeZone berlin("Europe/Berlin");
    const Calendar calendar(berlin);
    MorningPlanSettings settings;
    settings.start = 150;  // 02:30
    const MorningPlanTrigger record;
    // 29 March 2026 skips 02:00 to 03:00: the window opens at the end of the gap.
    EXPECT_EQ(record.nextCheck(at(2026, 3, 28, 12, 0, berlin), settings, calendar),
              double(QDateTime(QDate(2026, 3, 29), QTime(1, 0), QTimeZone::utc()).toSecsSinceEpoch()));
    // 25 October 2026 repeats 02:00 to 03:00: the first 02:30 counts.
    EXPECT_EQ(record.nextCheck(at(2026, 10, 24, 12, 0, berlin), settings, calendar),
              double(QDateTime(QDate(2026, 10, 25), QTime(0, 30), QTimeZone::utc()).toSecsSinceEpoch()));
}

TEST(MorningPlanBackOff, Choices) {
    using enum MorningPlanBackOff;
    namespace back_off = morning_plan_back_off;
    // A choice is offered only if it would change something: a window from 600 to 720 already
    // satisfies later, weekdaysOnly drops out once set, and stop drops out when the plan is off.
    EXPECT_EQ(back_off::choices(defaults), (QList<MorningPlanBackOff>{later, weekdaysOnly, stop}));
    EXPECT_EQ(back_off::choices({true, 600, 720, true}), QList<MorningPlanBackOff>{stop});
    EXPECT_EQ(back_off::choices({false, 600, 720, false}), QList<MorningPlanBackOff>{weekdaysOnly});

    struct Case {
        int start, end, newStart, newEnd;
    };
    // The start is raised to at least 600 and the end to at least 720, without making either
    // earlier: 630-660 keeps its start and gains a later end, 600-900 is untouched.
    const Case cases[] = {{300, 540, 600, 720}, {300, 720, 600, 720}, {630, 660, 630, 720}, {600, 900, 600, 900}};
    for (const Case& c : cases) {
        const MorningPlanSettings changed = back_off::apply(later, {true, c.start, c.end, false});
        EXPECT_EQ(changed, (MorningPlanSettings{true, c.newStart, c.newEnd, false})) << c.start << "-" << c.end;
    }
    EXPECT_TRUE(back_off::apply(weekdaysOnly, defaults).weekdaysOnly);
    EXPECT_FALSE(back_off::apply(stop, defaults).enabled);
    EXPECT_EQ(toRaw(weekdaysOnly), u"weekdaysOnly"_s);
    EXPECT_EQ(morningPlanBackOffFromRaw(u"stop"), stop);
    EXPECT_EQ(morningPlanBackOffFromRaw(u"Stop"), std::nullopt);
}

// Missing and null keys take their defaults and unknown keys are ignored, but a present value of
// the wrong type, or a number that is not whole, fails the decode.
TEST(MorningPlanStoredForms, Settings) {
    EXPECT_EQ(read<MorningPlanSettings>("{}"), defaults);
    EXPECT_EQ(read<MorningPlanSettings>(R"({"start": 420, "end": null, "other": 1})"),
              (MorningPlanSettings{true, 420, 720, false}));
    EXPECT_FALSE(read<MorningPlanSettings>(R"({"start": "07:00"})"));
    EXPECT_FALSE(read<MorningPlanSettings>(R"({"enabled": 1})"));
    EXPECT_FALSE(read<MorningPlanSettings>(R"({"end": 720.5})"));
    EXPECT_FALSE(read<MorningPlanSettings>(R"({"start": 4294967596})"));  // would wrap to 300
    // This is 2^32, which would wrap to 0 and silently wipe the count.
    EXPECT_FALSE(read<MorningPlanTrigger>(R"({"unanswered": 4294967296})"));
    const MorningPlanSettings custom{false, 450, 690, true};
    EXPECT_EQ(json::decode<MorningPlanSettings>(json::toBytes(custom.toJson()), json::KeyStyle::Exact), custom);
}

TEST(MorningPlanStoredForms, Trigger) {
    EXPECT_EQ(read<MorningPlanTrigger>("{}"), MorningPlanTrigger());
    EXPECT_FALSE(read<MorningPlanTrigger>(R"({"outcome": "ignored"})"));
    EXPECT_FALSE(read<MorningPlanTrigger>(R"({"shows": "1"})"));
    EXPECT_FALSE(read<MorningPlanTrigger>(R"({"day": 20260310})"));

    MorningPlanTrigger record;
    record.shown(tuesday(8), utcCalendar);
    record.remind(tuesday(8), defaults, utcCalendar);
    const QJsonObject object = record.toJson().toObject();
    // QJsonObject keeps its keys sorted, hence the alphabetical list. The outcome key is absent
    // because the day has no answer yet.
    EXPECT_EQ(object.keys(), (QStringList{u"closed"_s, u"day"_s, u"remindAt"_s, u"shows"_s, u"unanswered"_s}));
    EXPECT_EQ(json::decode<MorningPlanTrigger>(json::toBytes(object), json::KeyStyle::Exact), record);

    record.declined(tuesday(9), utcCalendar);
    const auto back = json::decode<MorningPlanTrigger>(json::toBytes(record.toJson()), json::KeyStyle::Exact);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->outcome(), Outcome::declined);
    EXPECT_EQ(*back, record);
}

}  // namespace
}  // namespace quillmoor

namespace quillmoor {
namespace {

// Counts read from the stored record may be as large as an int holds; counting on
// stops there instead of wrapping to a negative count that ends the back-off offer.
TEST(MorningPlanTrigger, StoredCountsAtTheLargestIntStayThere) {
    constexpr int most = std::numeric_limits<int>::max();
    const auto stored = read<MorningPlanTrigger>(
        R"({"day": "2026-03-09", "shows": 2147483647, "closed": false, "unanswered": 2147483647})");
    ASSERT_TRUE(stored.has_value());

    // Rolled over to a new day: the unanswered showing of the 9th counts once more.
    EXPECT_TRUE(stored->offersBackOff(tuesday(8), utcCalendar));
    MorningPlanTrigger record = *stored;
    record.shown(tuesday(8), utcCalendar);
    EXPECT_EQ(record.unanswered(), most);
    // The decline would add one more for the 10th, so this path needs the same limit as the
    // roll-over.
    record.declined(tuesday(9), utcCalendar);
    EXPECT_EQ(record.unanswered(), most);

    // The same day: one more show is still at most the largest int.
    MorningPlanTrigger sameDay = *read<MorningPlanTrigger>(R"({"day": "2026-03-10", "shows": 2147483647})");
    sameDay.shown(tuesday(8), utcCalendar);
    EXPECT_EQ(sameDay.shows(), most);
    EXPECT_FALSE(sameDay.shouldShow(tuesday(9), defaults, unblocked, utcCalendar));
}

}  // namespace
}  // namespace quillmoor
