/*
 * Checks a day's agenda from single entries up to status text, reminders and wake-up times, then
 * the search for video call links in free text and the stored form of the reminder lead. Times are
 * seconds since 1970 held in doubles, and the current time is passed into each query, so no test
 * waits or reads a clock. The agenda puts its entries in order when it is built, and the later
 * queries rely on that order to settle ties.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include "core/calendar/calendar_agenda.h"
#include "core/calendar/meeting_link.h"
#include "core/calendar/meeting_reminder_lead.h"
#include "core/foundation/json.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// Seconds since 1970 of a time on 10 March 2026, UTC.
double at(int hour, int minute = 0, int second = 0) {
    // UTC keeps the result independent of the machine's time zone, so differences between two
    // times are plain arithmetic: at(10) - at(9, 58) is 120.
    return double(QDateTime(QDate(2026, 3, 10), QTime(hour, minute, second), QTimeZone::utc()).toSecsSinceEpoch());
}

CalendarEntry meeting(const QString& id, const QString& title, double start, double end) {
    return CalendarEntry(id, title, start, end, false, u"Work"_s, std::nullopt, std::nullopt);
}

CalendarEntry allDayEntry(const QString& id, const QString& title) {
    // The end is the next midnight and is not part of the day, as the allDay() test at at(0) +
    // 86400 shows.
    return CalendarEntry(id, title, at(0), at(0) + 86400, true, u"Holidays"_s, std::nullopt, std::nullopt);
}

QStringList ids(const QList<CalendarEntry>& entries) {
    QStringList result;
    for (const CalendarEntry& entry : entries)
        result.append(entry.id());
    return result;
}

QString clock(double time) {
    // Handed to status() as its time formatter, so the expected texts do not depend on the local
    // zone or locale. A fraction of a second is cut off.
    return QDateTime::fromSecsSinceEpoch(qint64(time), QTimeZone::utc()).toString(u"HH:mm"_s);
}

TEST(CalendarEntry, NormalisesTitleEndAndLocation) {
    // An end before the start is raised to the start, here from 9:00 to 10:00. The entry then has
    // no length, so it is not ongoing even at its own start.
    const CalendarEntry blank(u"1"_s, u" \n\t "_s, at(10), at(9), false, QString(), u" \n "_s, std::nullopt);
    EXPECT_EQ(blank.title(), u"Untitled event"_s);
    EXPECT_EQ(blank.end(), at(10));
    EXPECT_EQ(blank.location(), std::nullopt);
    EXPECT_FALSE(blank.isOngoing(at(10)));

    const CalendarEntry room(u"2"_s, u"  Standup\n"_s, at(10), at(11), false, u"Team"_s, u"  Room 4 "_s,
                             QUrl(u"https://meet.google.com/abc-defg-hij"_s));
    // The title loses its outer white space, but a location with any text in it is kept exactly as
    // given.
    EXPECT_EQ(room.title(), u"Standup"_s);
    EXPECT_EQ(room.location(), u"  Room 4 "_s);
    // An entry covers its start but not its end, so back-to-back meetings never overlap at the
    // moment they meet.
    EXPECT_TRUE(room.isOngoing(at(10)));
    EXPECT_FALSE(room.isOngoing(at(11)));
}

TEST(CalendarAgenda, OrdersAllDayThenStartThenTitleScalars) {
    // The input is in the wrong order on purpose: A and B start together, so only the title can
    // separate them, and the all-day entry has to move from last to first.
    const CalendarAgenda agenda({meeting(u"b"_s, u"B"_s, at(9), at(10)), meeting(u"a"_s, u"A"_s, at(9), at(10)),
                                 allDayEntry(u"all"_s, u"Holiday"_s)});
    EXPECT_EQ(ids(agenda.entries()), (QStringList{u"all"_s, u"a"_s, u"b"_s}));

    // Scalar order, not UTF-16 order: U+FF21 sorts before an astral letter, though its
    // code unit is larger than a surrogate's; canonically equivalent titles keep their order.
    const CalendarAgenda scalars({meeting(u"astral"_s, u"𝐀"_s, at(9), at(10)),
                                  meeting(u"wide"_s, u"Ａ"_s, at(9), at(10)),
                                  meeting(u"composed"_s, u"\u00E9"_s, at(9), at(10)),
                                  meeting(u"decomposed"_s, u"e\u0301"_s, at(9), at(10)),
                                  meeting(u"early"_s, u"Z"_s, at(8), at(10))});
    // By bare scalars "e" (U+0065) would put the decomposed title ahead of U+00E9. Treating the
    // two as equal is what keeps them in the order given.
    EXPECT_EQ(ids(scalars.entries()),
              (QStringList{u"early"_s, u"composed"_s, u"decomposed"_s, u"wide"_s, u"astral"_s}));
    // Ordering an ordered list must change nothing, so an agenda can be rebuilt from its own
    // entries.
    EXPECT_EQ(scalars, CalendarAgenda(scalars.entries()));
}

TEST(CalendarAgenda, RemainingAllDayAndCurrent) {
    const CalendarAgenda agenda({allDayEntry(u"holiday"_s, u"Holiday"_s), meeting(u"m1"_s, u"One"_s, at(9), at(10)),
                                 meeting(u"m2"_s, u"Two"_s, at(9, 30), at(11)),
                                 meeting(u"m3"_s, u"Three"_s, at(14), at(15))});
    EXPECT_EQ(ids(agenda.remaining(at(10))), (QStringList{u"m2"_s, u"m3"_s}));  // ends exactly now: gone
    EXPECT_EQ(ids(agenda.allDay(at(10))), QStringList{u"holiday"_s});
    // One day after midnight the all-day entry has reached its end and is gone, by the same rule
    // as a timed meeting.
    EXPECT_TRUE(agenda.allDay(at(0) + 86400).isEmpty());
    EXPECT_EQ(agenda.current(at(9, 45))->id(), u"m1"_s);  // overlap: earlier in order wins
    EXPECT_EQ(agenda.current(at(10))->id(), u"m2"_s);
    EXPECT_EQ(agenda.current(at(12))->id(), u"m3"_s);  // next to start
    EXPECT_EQ(agenda.current(at(15)), std::nullopt);
    EXPECT_EQ(CalendarAgenda().current(at(9)), std::nullopt);
}

TEST(CalendarAgenda, StatusLine) {
    const CalendarAgenda agenda({meeting(u"m"_s, u"Review"_s, at(10), at(10, 30))});
    struct Case {
        double when;
        QString status;
    };
    // Minutes are used up to exactly 60. At 8:59:59 there are 3601 seconds left, so the text
    // switches to the clock time. Half a minute still reads as 1 minute, and at 10:30 the meeting
    // is already over.
    const QList<Case> cases = {
        {at(9, 59, 30), u"Next: Review in 1 minute"_s},
        {at(9, 55), u"Next: Review in 5 minutes"_s},
        {at(9), u"Next: Review in 60 minutes"_s},
        {at(8, 59, 59), u"Next: Review at 10:00"_s},
        {at(10), u"Now: Review \u00B7 until 10:30"_s},
        {at(10, 30), u"Nothing else today"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(agenda.status(c.when, clock), c.status) << clock(c.when).toStdString();
    // An empty agenda and one with nothing timed left read differently: an all-day entry makes the
    // day non-empty but is never announced as next.
    EXPECT_EQ(CalendarAgenda().status(at(9), clock), u"Nothing on today"_s);
    EXPECT_EQ(CalendarAgenda({allDayEntry(u"h"_s, u"Holiday"_s)}).status(at(9), clock), u"Nothing else today"_s);
}

TEST(CalendarAgenda, ReminderIsDueFromTheLeadUntilFiveMinutesAfterTheStart) {
    const CalendarAgenda agenda({meeting(u"m"_s, u"Review"_s, at(10), at(10, 30))});
    const double lead = 120;
    // With a lead of 120 seconds the window opens at 10:00 - 2 min = 9:58, that moment included,
    // and closes at 10:05, that moment excluded.
    EXPECT_EQ(agenda.reminder(at(9, 57, 59), lead, {}), std::nullopt);
    EXPECT_EQ(agenda.reminder(at(9, 58), lead, {})->id(), u"m"_s);
    EXPECT_EQ(agenda.reminder(at(10, 4, 59), lead, {})->id(), u"m"_s);
    EXPECT_EQ(agenda.reminder(at(10, 5), lead, {}), std::nullopt);
    EXPECT_EQ(agenda.reminder(at(9, 59), lead, {u"m"_s}), std::nullopt);
    // A lead that is zero, negative or not a number turns reminders off altogether, even at the
    // very start of the meeting.
    for (const double off : {0.0, -60.0, std::nan("")})
        EXPECT_EQ(agenda.reminder(at(10), off, {}), std::nullopt);
}

TEST(CalendarAgenda, DueMeetingsComeOneAtATimeInOrder) {
    const CalendarAgenda agenda({meeting(u"b"_s, u"B"_s, at(10), at(11)), meeting(u"a"_s, u"A"_s, at(10), at(11)),
                                 allDayEntry(u"h"_s, u"Holiday"_s)});
    QSet<QString> announced;
    QStringList order;
    // reminder() keeps no memory of what it returned. Without adding each id to the set, the same
    // meeting would come back and the loop would not end. Both meetings are due, as 9:59 lies
    // after 10:00 - 300 s = 9:55.
    while (const auto due = agenda.reminder(at(9, 59), 300, announced)) {
        order.append(due->id());
        announced.insert(due->id());
    }
    EXPECT_EQ(order, (QStringList{u"a"_s, u"b"_s}));
}

TEST(CalendarAgenda, NextBoundaryWalksThroughEveryChange) {
    const CalendarAgenda agenda({meeting(u"m"_s, u"Review"_s, at(10), at(10, 30)), allDayEntry(u"h"_s, u"Holiday"_s)});
    std::optional<double> next = agenda.nextBoundary(at(9), 120);
    EXPECT_EQ(next, at(9, 58));
    QList<double> walked;
    // Each answer becomes the next question, so a boundary has to lie strictly after the time
    // asked about; returning the same time would loop forever. The walk stops after 10:30, which
    // also shows that the all-day entry's midnight end is not a boundary.
    while (next) {
        next = agenda.nextBoundary(*next, 120);
        if (next)
            walked.append(*next);
    }
    EXPECT_EQ(walked, (QList<double>{at(10), at(10, 5), at(10, 30)}));
    EXPECT_EQ(agenda.nextBoundary(at(9), 0), at(10));  // reminders off: the start comes first
    EXPECT_EQ(agenda.nextBoundary(at(9), std::nan("")), at(10));
    EXPECT_EQ(CalendarAgenda().nextBoundary(at(9), 120), std::nullopt);
}

TEST(MeetingLink, RecognisesCallLinks) {
    struct Case {
        QString link;
        bool call;
    };
    // A call link needs https, a known host and a path that leads to a call. Subdomains count, but
    // only at a dot: "acme.zoom.us" passes while "notzoom.us" and "zoom.us.evil.com" do not. Case
    // in the scheme and host makes no difference.
    const QList<Case> cases = {
        {u"https://acme.zoom.us/j/123456789?pwd=x"_s, true},
        {u"https://zoom.us/my/ada"_s, true},
        {u"https://agency.zoomgov.com/w/42"_s, true},
        {u"https://acme.zoom.us/"_s, false},
        {u"https://acme.zoom.us/profile"_s, false},
        {u"http://acme.zoom.us/j/123"_s, false},
        {u"HTTPS://ACME.ZOOM.US/j/123"_s, true},
        {u"https://notzoom.us/j/123"_s, false},
        {u"https://zoom.us.evil.com/j/123"_s, false},
        {u"https://app.slack.com/huddle/T1/C2"_s, true},
        {u"https://app.slack.com/client/T1/C2"_s, false},
        {u"https://meet.google.com/abc-defg-hij"_s, true},
        {u"https://meet.google.com/"_s, false},
        {u"https://meet.google.com"_s, false},
        {u"https://teams.microsoft.com/l/meetup-join/x"_s, true},
        {u"https://discord.gg/ab"_s, true},
        {u"https://tuple.app/c/x"_s, true},
        {u"https://example.com/j/123"_s, false},
        {u"zoommtg://zoom.us/join?confno=1"_s, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeetingLink::isCall(QUrl(c.link)), c.call) << c.link.toStdString();
    // Pins the size of the host list, so adding or dropping a host has to be matched here.
    EXPECT_EQ(MeetingLink::callHosts().size(), 17);
}

TEST(MeetingLink, FindsTheFirstCallLinkAcrossTexts) {
    const QString meet = u"https://meet.google.com/abc-defg-hij"_s;
    // Absent texts are skipped, an ordinary link does not end the search, and the full stop after
    // the address is not taken as part of it.
    EXPECT_EQ(MeetingLink::find({std::nullopt, u"Agenda: https://example.com/doc"_s, u"Join at "_s + meet + u"."_s}),
              QUrl(meet));
    EXPECT_EQ(MeetingLink::find({u"See https://example.com and https://example.org/x"_s}), std::nullopt);
    // Texts are searched in the order given, so the second link of the first text wins over the
    // only link of the second.
    EXPECT_EQ(MeetingLink::find({u"https://example.com then https://acme.zoom.us/j/1"_s, meet}),
              QUrl(u"https://acme.zoom.us/j/1"_s));
    EXPECT_EQ(MeetingLink::find({QString(), std::nullopt}), std::nullopt);
    EXPECT_EQ(MeetingLink::find({}), std::nullopt);
}

TEST(MeetingLink, LinksEndAtSpacesAndUnbalancedPunctuation) {
    struct Case {
        QString text;
        QStringList links;
    };
    // Closing punctuation goes unless it is paired inside the link. In "a)." the stop and then the
    // bracket are dropped, as no "(" belongs to the address; in "Foo_(bar)," only the comma goes.
    const QList<Case> cases = {
        {u"(see https://example.com/a)."_s, {u"https://example.com/a"_s}},
        {u"https://en.wikipedia.org/wiki/Foo_(bar), next"_s, {u"https://en.wikipedia.org/wiki/Foo_(bar)"_s}},
        {u"<https://example.com/x>"_s, {u"https://example.com/x"_s}},
        {u"\"https://example.com/q?a=1\"!"_s, {u"https://example.com/q?a=1"_s}},
        {u"'https://example.com/it'"_s, {u"https://example.com/it"_s}},
        {u"a https://x.com/1\nb https://y.com/2;"_s, {u"https://x.com/1"_s, u"https://y.com/2"_s}},
        {u"https:// nothing"_s, {}},
        {u"://no-scheme.com"_s, {}},
        {u"https://exa mple.com"_s, {u"https://exa"_s}},
        {u"https://[::1"_s, {}},  // does not parse strictly
    };
    for (const Case& c : cases) {
        QStringList found;
        for (const QUrl& url : MeetingLink::links(c.text))
            found.append(url.toString());
        EXPECT_EQ(found, c.links) << c.text.toStdString();
    }
}

TEST(MeetingReminderLead, CasesTitlesAndStoredForm) {
    QStringList titles;
    for (const MeetingReminderLead lead : allMeetingReminderLeads)
        titles.append(title(lead));
    EXPECT_EQ(titles, (QStringList{u"Off"_s, u"1 min"_s, u"2 min"_s, u"5 min"_s, u"10 min"_s}));
    EXPECT_EQ(seconds(MeetingReminderLead::off), 0);
    EXPECT_EQ(seconds(MeetingReminderLead::fiveMinutes), 300);
    EXPECT_EQ(meetingReminderLeadFromRaw(10), MeetingReminderLead::tenMinutes);
    // Raw values are minutes, not seconds: 60 and 120 would be the seconds of the one and two
    // minute leads, and both are refused.
    for (const qint64 raw : {-1, 3, 4, 60, 120})
        EXPECT_EQ(meetingReminderLeadFromRaw(raw), std::nullopt) << raw;
    // Decoding is strict: a number outside the list fails instead of moving to the nearest lead,
    // and the text "2" is not converted to a number.
    EXPECT_EQ(json::Value(QJsonValue(2), json::KeyStyle::Exact).as<MeetingReminderLead>(),
              MeetingReminderLead::twoMinutes);
    EXPECT_FALSE(json::Value(QJsonValue(3), json::KeyStyle::Exact).as<MeetingReminderLead>().has_value());
    EXPECT_FALSE(json::Value(QJsonValue(u"2"_s), json::KeyStyle::Exact).as<MeetingReminderLead>().has_value());
    EXPECT_EQ(toJsonValue(MeetingReminderLead::fiveMinutes), QJsonValue(5));
}

}  // namespace
}  // namespace quillmoor
