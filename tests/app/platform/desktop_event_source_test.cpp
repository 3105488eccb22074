#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <cstdio>

#include <malloc.h>
#include <sys/stat.h>

#include <libecal/libecal.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QSet>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimeZone>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtTest/QTest>

#include "app/platform/calendar_folder_listing.h"
#include "app/platform/calendar_reading.h"
#include "app/platform/desktop_event_source.h"
#include "support/calendar_service_bus.h"
#include "support/fake_timers.h"
#include "support/hang_guard.h"
#include "support/process_stats.h"
#include "support/temp_home.h"
#include "support/thread_cpu_cost.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

double utcAt(int year, int month, int day, int hour = 0, int minute = 0) {
    return double(QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc()).toSecsSinceEpoch());
}

QByteArray calendarFile(const QByteArray& events) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Quillmoor tests//EN\r\n" + events + "END:VCALENDAR\r\n";
}

// Spins the event loop until `done` holds, for a minute at most.
template <typename Done>
void spinUntil(const char* what, Done done) {
    testing::HangGuard guard(what);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Weekly on Mondays at 10:00 in Berlin, across the end of summer time on 25 October
// 2026; the occurrence of 2 November moved to 14:00.
const QByteArray kWeeklyBerlin = calendarFile(
    "BEGIN:VEVENT\r\nUID:weekly-1\r\nDTSTAMP:20261001T000000Z\r\nSUMMARY:Weekly sync\r\n"
    "DTSTART;TZID=Europe/Berlin:20261019T100000\r\nDTEND;TZID=Europe/Berlin:20261019T103000\r\n"
    "RRULE:FREQ=WEEKLY;BYDAY=MO\r\nLOCATION:https://meet.google.com/abc-defg-hij\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:weekly-1\r\nDTSTAMP:20261001T000000Z\r\nSUMMARY:Weekly sync (moved)\r\n"
    "RECURRENCE-ID;TZID=Europe/Berlin:20261102T100000\r\n"
    "DTSTART;TZID=Europe/Berlin:20261102T140000\r\nDTEND;TZID=Europe/Berlin:20261102T143000\r\nEND:VEVENT\r\n");

TEST(DesktopEventSourceFiles, ARepeatingMeetingKeepsItsLocalTimeAcrossASummerTimeChange) {
    const struct {
        int month;
        int day;
        double start;
        const char* title;
    } cases[] = {
        {10, 19, utcAt(2026, 10, 19, 8), "Weekly sync"},          // summer time, UTC+2
        {10, 26, utcAt(2026, 10, 26, 9), "Weekly sync"},          // winter time, UTC+1
        {11, 2, utcAt(2026, 11, 2, 13), "Weekly sync (moved)"},  // the moved occurrence only
    };
    for (const auto& c : cases) {
        const QList<CalendarEntry> entries = DesktopEventSource::readCalendarText(
            kWeeklyBerlin, u"Team"_s, utcAt(2026, c.month, c.day), utcAt(2026, c.month, c.day + 1));
        ASSERT_EQ(entries.size(), 1) << c.day;
        EXPECT_EQ(entries[0].start(), c.start) << c.day;
        EXPECT_EQ(entries[0].end(), c.start + 1800) << c.day;
        EXPECT_EQ(entries[0].title(), QString::fromUtf8(c.title));
        EXPECT_EQ(entries[0].calendar(), u"Team"_s);
        EXPECT_EQ(entries[0].id(), u"weekly-1@"_s + QString::number(qint64(c.start)));
    }
    const QList<CalendarEntry> first =
        DesktopEventSource::readCalendarText(kWeeklyBerlin, u"Team"_s, utcAt(2026, 10, 19), utcAt(2026, 10, 20));
    EXPECT_EQ(first[0].joinLink(), QUrl(u"https://meet.google.com/abc-defg-hij"_s));
}

TEST(DesktopEventSourceFiles, AllDayEventsCoverTheirLocalDays) {
    const QByteArray text = calendarFile(
        "BEGIN:VEVENT\r\nUID:holiday\r\nSUMMARY:Holiday\r\nDTSTART;VALUE=DATE:20261214\r\n"
        "DTEND;VALUE=DATE:20261215\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:trip\r\nSUMMARY:Trip\r\nDTSTART;VALUE=DATE:20261213\r\n"
        "DTEND;VALUE=DATE:20261216\r\nEND:VEVENT\r\n");
    const double day = double(QDate(2026, 12, 14).startOfDay().toSecsSinceEpoch());
    const QList<CalendarEntry> entries =
        DesktopEventSource::readCalendarText(text, u"Home"_s, day, day + 86400);
    ASSERT_EQ(entries.size(), 2);
    for (const CalendarEntry& entry : entries)
        EXPECT_TRUE(entry.isAllDay()) << entry.title().toStdString();
    EXPECT_EQ(entries[0].start(), day);
    EXPECT_EQ(entries[0].end(), double(QDate(2026, 12, 15).startOfDay().toSecsSinceEpoch()));
    EXPECT_EQ(entries[1].start(), double(QDate(2026, 12, 13).startOfDay().toSecsSinceEpoch()));
}

TEST(DesktopEventSourceFiles, CancelledAndDeclinedMeetingsAreLeftOutAndTentativeOnesKept) {
    const auto event = [](const QByteArray& uid, const QByteArray& extra) -> QByteArray {
        return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + uid + "\r\nDTSTART:20261214T090000Z\r\n" +
               "DTEND:20261214T093000Z\r\n" + extra + "END:VEVENT\r\n";
    };
    const QByteArray text = calendarFile(
        event("cancelled", "STATUS:CANCELLED\r\n") + event("tentative", "STATUS:TENTATIVE\r\n") +
        event("declined", "ATTENDEE;PARTSTAT=DECLINED:mailto:Me@Example.com\r\n"
                          "ATTENDEE;PARTSTAT=ACCEPTED:mailto:me@example.com\r\n") +
        event("othersDeclined", "ATTENDEE;PARTSTAT=DECLINED:mailto:sam@example.com\r\n"
                                "ATTENDEE;PARTSTAT=ACCEPTED:mailto:me@example.com\r\n"));
    const auto titles = [&](const QString& own) {
        QStringList result;
        for (const CalendarEntry& entry :
             DesktopEventSource::readCalendarText(text, {}, utcAt(2026, 12, 14), utcAt(2026, 12, 15), own))
            result << entry.title();
        return result;
    };
    EXPECT_EQ(titles(u"me@example.com"_s), (QStringList{u"tentative"_s, u"othersDeclined"_s}));
    // A file names no owner, so only the cancelled one drops.
    EXPECT_EQ(titles({}), (QStringList{u"tentative"_s, u"declined"_s, u"othersDeclined"_s}));
}

TEST(DesktopEventSourceFiles, TheFolderIsReadAndWatched) {
    testing::TempHome home;
    const QString folder = DesktopEventSource::defaultFolder();
    EXPECT_EQ(folder, home.path() + u"/.local/share/Quillmoor/Calendars"_s);
    const auto timers = std::make_shared<FakeTimers>();
    DesktopEventSource source(folder, false, nullptr, timers);
    EXPECT_FALSE(source.answers());
    EXPECT_FALSE(DesktopEventSource::readFolder(folder, utcAt(2026, 10, 26), utcAt(2026, 10, 27)).answered);
    ASSERT_EQ(source.makeFolder(), folder);
    struct stat made {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0700u);
    EXPECT_TRUE(source.answers());

    int changes = 0;
    QObject::connect(&source, &EventSource::changed, [&] { ++changes; });
    source.setWatching(true);
    writeFile(folder + u"/team.ics"_s, kWeeklyBerlin);
    spinUntil("the folder's change notice", [&] { return timers->pending() > 0; });
    EXPECT_EQ(changes, 0);  // gathered until the burst settles
    timers->advance(DesktopEventSource::settleWait);
    EXPECT_EQ(changes, 1);
    // A link to a file elsewhere is not followed.
    writeFile(home.path() + u"/elsewhere.ics"_s, kWeeklyBerlin);
    QFile::link(home.path() + u"/elsewhere.ics"_s, folder + u"/link.ics"_s);
    const EventRead read = source.readJob(utcAt(2026, 10, 26), utcAt(2026, 10, 27))();
    EXPECT_TRUE(read.answered);
    ASSERT_EQ(read.entries.size(), 1);
    EXPECT_EQ(read.entries[0].calendar(), u"team"_s);
    // The files a read used are watched; the link is not.
    spinUntil("the read file's watch", [&] { return source.watchedFiles().contains(folder + u"/team.ics"_s); });
    EXPECT_FALSE(source.watchedFiles().contains(folder + u"/link.ics"_s));

    // A change to a file already there is seen as well.
    timers->advance(DesktopEventSource::settleCap);  // the link's notices go first
    const int before = changes;
    const quint64 armed = timers->armed();
    writeFile(folder + u"/team.ics"_s, calendarFile(""));
    spinUntil("the file's change notice", [&] { return timers->armed() > armed; });
    timers->advance(DesktopEventSource::settleWait);
    EXPECT_EQ(changes, before + 1);
    source.setWatching(false);
}

TEST(DesktopEventSourceFiles, AFileRewrittenWithoutPauseIsStillReadAgain) {
    testing::TempHome home;
    const auto timers = std::make_shared<FakeTimers>();
    DesktopEventSource source(DesktopEventSource::defaultFolder(), false, nullptr, timers);
    const QString folder = source.makeFolder();
    ASSERT_FALSE(folder.isEmpty());
    const QString file = folder + u"/team.ics"_s;
    writeFile(file, kWeeklyBerlin);
    source.setWatching(true);
    (void)source.readJob(utcAt(2026, 10, 26), utcAt(2026, 10, 27))();
    spinUntil("the read file's watch", [&] { return source.watchedFiles().contains(file); });
    timers->advance(DesktopEventSource::settleCap);  // the notices so far go first
    int changes = 0;
    QObject::connect(&source, &EventSource::changed, [&] { ++changes; });
    // Rewritten every half second, sooner than a burst settles: the change is still read,
    // at the cap, while the rewriting goes on.
    bool flip = false;
    double passed = 0;
    while (changes == 0 && passed < 2 * DesktopEventSource::settleCap) {
        const quint64 armed = timers->armed();
        flip = !flip;
        writeFile(file, flip ? calendarFile("") : kWeeklyBerlin);
        spinUntil("the rewrite's notice", [&] { return timers->armed() > armed; });
        timers->advance(0.5);
        passed += 0.5;
    }
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(passed, DesktopEventSource::settleCap);
    source.setWatching(false);
}

// ---------------------------------------------------------------- hostile and dense calendars

// A calendar of one event that starts at `start` (UTC) and repeats by `rule`.
QByteArray repeatingFile(const QByteArray& start, const QByteArray& rule, const QByteArray& extra = {}) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:series\r\nDTSTART:" + start + "\r\n" +
           (rule.isEmpty() ? QByteArray() : "RRULE:" + rule + "\r\n") + extra +
           "SUMMARY:Series\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

TEST(DesktopEventSourceFiles, RepeatingEventsExpandWithinTheirBoundsAndOnTheirGrid) {
    const double day = utcAt(2026, 12, 14);  // a Monday
    const qint64 sinceFirst = qint64(day - utcAt(2020, 1, 1));
    // Every seven minutes since 2020: the day's occurrences keep to that grid.
    const qint64 firstOnGrid = (sinceFirst + 419) / 420 * 420;
    const int sevenMinutely = int((sinceFirst + 86400 - firstOnGrid + 419) / 420);
    const struct {
        const char* what;
        QByteArray start;
        QByteArray rule;
        QByteArray extra;
        int count;
        double first;
    } cases[] = {
        // Too dense for a day: it shows once, at its first occurrence of the day.
        {"every second since 2020", "20200101T000000Z", "FREQ=SECONDLY", {}, 1, day},
        {"every second, counted beyond the day", "20200101T000000Z", "FREQ=SECONDLY;COUNT=2000000000", {}, 1, day},
        {"every minute since 2020", "20200101T000000Z", "FREQ=MINUTELY", {}, 1440, day},
        {"every seven minutes since 2020", "20200101T000000Z", "FREQ=MINUTELY;INTERVAL=7", {}, sevenMinutely,
         utcAt(2020, 1, 1) + double(firstOnGrid)},
        {"every second of a day that never comes", "20200101T000000Z", "FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30", {},
         0, 0},
        {"every second in February", "20200101T000000Z", "FREQ=SECONDLY;BYMONTH=2", {}, 0, 0},
        {"hourly at 9 and 10 on Mondays", "20200106T090000Z", "FREQ=HOURLY;BYDAY=MO;BYHOUR=9,10", {}, 2,
         utcAt(2026, 12, 14, 9)},
        {"hourly at 9 and 10 on Tuesdays", "20200107T090000Z", "FREQ=HOURLY;BYDAY=TU;BYHOUR=9,10", {}, 0, 0},
        {"three minutes in 2020", "20200101T000000Z", "FREQ=MINUTELY;COUNT=3", {}, 0, 0},
        // Counted from a first occurrence long ago: cut off before the day, it still shows once.
        {"every minute, counted from 2020", "20200101T000000Z", "FREQ=MINUTELY;COUNT=100000000;BYSECOND=0", {}, 1,
         day},
        {"daily, counted from 1850", "18500101T090000Z", "FREQ=DAILY;COUNT=1000000", {}, 1, utcAt(2026, 12, 14, 9)},
        {"five hours from today's 8:00", "20261214T080000Z", "FREQ=HOURLY;COUNT=5", {}, 5, utcAt(2026, 12, 14, 8)},
        {"daily since 2020", "20200101T090000Z", "FREQ=DAILY", {}, 1, utcAt(2026, 12, 14, 9)},
        {"daily, today left out", "20200101T090000Z", "FREQ=DAILY", "EXDATE:20261214T090000Z\r\n", 0, 0},
        {"once, and again today", "20200101T090000Z", {}, "RDATE:20261214T150000Z\r\n", 1, utcAt(2026, 12, 14, 15)},
    };
    testing::HangGuard guard("expanding the repeating events", std::chrono::minutes(2));
    // What a series may cost is held against a day of 1,440 single meetings, one a minute,
    // read the same way in the same run: as many entries as the densest series gives,
    // with no rule to expand. Both are this thread's CPU time. A series cut at its step
    // bound costs about 11 of those days (daily since 1850); one expanded without bounds,
    // thousands.
    QByteArray singles = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    for (int minute = 0; minute < 1440; ++minute)
        singles += "BEGIN:VEVENT\r\nUID:single-" + QByteArray::number(minute) + "\r\nDTSTART:20261214T" +
                   QByteArray::number(minute / 60).rightJustified(2, '0') +
                   QByteArray::number(minute % 60).rightJustified(2, '0') + "00Z\r\nSUMMARY:Single\r\nEND:VEVENT\r\n";
    singles += "END:VCALENDAR\r\n";
    const std::chrono::nanoseconds reference = testing::leastThreadCpuCost(
        [&] { EXPECT_EQ(DesktopEventSource::readCalendarText(singles, u"Singles"_s, day, day + 86400).size(), 1440); },
        3);
    for (const auto& c : cases) {
        QList<CalendarEntry> entries;
        const std::chrono::nanoseconds cost = testing::threadCpuCost([&] {
            entries = DesktopEventSource::readCalendarText(repeatingFile(c.start, c.rule, c.extra), u"Dense"_s, day,
                                                           day + 86400);
        });
        std::printf("[ cost     ] %s: %.2f times the day of single meetings\n", c.what,
                    testing::costRatio(cost, reference));
        EXPECT_LT(testing::costRatio(cost, reference), 50.0) << c.what;
        EXPECT_EQ(entries.size(), c.count) << c.what;
        if (!entries.isEmpty()) {
            EXPECT_EQ(entries.front().start(), c.first) << c.what;
            EXPECT_EQ(entries.front().title(), u"Series"_s) << c.what;
        }
    }
}

TEST(DesktopEventSourceFiles, ASeriesOutOfTimeShowsOnceAndSingleEventsStay) {
    const double day = utcAt(2026, 12, 14);
    const QByteArray text = calendarFile(
        "BEGIN:VEVENT\r\nUID:ticks\r\nSUMMARY:Ticks\r\nDTSTART:20200101T000000Z\r\nRRULE:FREQ=MINUTELY\r\n"
        "END:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:review\r\nSUMMARY:Review\r\nDTSTART:20261214T150000Z\r\nDTEND:20261214T153000Z\r\n"
        "END:VEVENT\r\n");
    DesktopEventSource::ExpansionLimits spent;
    spent.deadline = QDeadlineTimer(0);  // the read's time is already up
    QStringList titles;
    for (const CalendarEntry& entry : DesktopEventSource::readCalendarText(text, {}, day, day + 86400, {}, spent))
        titles << entry.title();
    EXPECT_EQ(titles, (QStringList{u"Ticks"_s, u"Review"_s}));
}

TEST(DesktopEventSourceFiles, TextsAreUnescapedAndACallLinkOnALineOfTheDescriptionIsFound) {
    const QByteArray text = calendarFile(
        "BEGIN:VEVENT\r\nUID:invite\r\nSUMMARY:Design review\\, round 2\r\nDTSTART:20261214T100000Z\r\n"
        "DTEND:20261214T110000Z\r\nLOCATION:Room 4\\, Building B\\; 2nd floor\r\n"
        "DESCRIPTION:You have been invited.\\n\\nJoin with Google Meet: https://meet.google.com/abc-defg-hij\\nJo\r\n"
        " in by phone: +1 555 0100\\n\r\nEND:VEVENT\r\n");
    const QList<CalendarEntry> entries =
        DesktopEventSource::readCalendarText(text, u"Work"_s, utcAt(2026, 12, 14), utcAt(2026, 12, 15));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].title(), u"Design review, round 2"_s);
    EXPECT_EQ(entries[0].location(), std::optional<QString>(u"Room 4, Building B; 2nd floor"_s));
    EXPECT_EQ(entries[0].joinLink(), std::optional<QUrl>(QUrl(u"https://meet.google.com/abc-defg-hij"_s)));
}

// Bytes the allocator hands out now, in every arena.
size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

TEST(DesktopEventSourceFiles, RepeatedReadsOfALongDescriptionKeepNoMemory) {
    const QByteArray notes(100 * 1024, 'n');
    const QByteArray text = calendarFile("BEGIN:VEVENT\r\nUID:long\r\nSUMMARY:Long\r\nDTSTART:20261214T100000Z\r\n"
                                         "DTEND:20261214T110000Z\r\nLOCATION:Room 4\r\nURL:https://example.org/a\r\n"
                                         "DESCRIPTION:" + notes + "\r\nEND:VEVENT\r\n");
    const auto read = [&] {
        return DesktopEventSource::readCalendarText(text, u"Work"_s, utcAt(2026, 12, 14), utcAt(2026, 12, 15)).size();
    };
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(read(), 1);
    const size_t before = heapInUse();
    constexpr int reads = 200;
    for (int i = 0; i < reads; ++i)
        read();
    const size_t after = heapInUse();
    // One description kept per read would be 20 MB; allow a little for the allocator.
    EXPECT_LT(after, before + 2 * 1024 * 1024) << "grew by " << (after - before) << " bytes";
}

TEST(DesktopEventSourceFiles, ASkippedFolderOrFileIsNamedWithItsReason) {
    testing::TempHome home;
    const double day = utcAt(2026, 12, 14);
    // The folder itself is a link to a folder elsewhere.
    const QString elsewhere = home.path() + u"/elsewhere"_s;
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    writeFile(elsewhere + u"/team.ics"_s, kWeeklyBerlin);
    const QString linked = home.path() + u"/Calendars"_s;
    ASSERT_TRUE(QFile::link(elsewhere, linked));
    const EventRead viaLink = DesktopEventSource::readFolder(linked, day, day + 86400);
    EXPECT_FALSE(viaLink.answered);
    EXPECT_TRUE(viaLink.entries.isEmpty());
    EXPECT_EQ(viaLink.skipped, (QList<SkippedCalendar>{{u"Calendars"_s, SkippedCalendar::Why::link}}));

    // Inside a real folder: a file over the cap and a link to a file.
    const QString folder = home.path() + u"/own"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    writeFile(folder + u"/big.ics"_s, QByteArray(DesktopEventSource::fileCap + 1, ' '));
    ASSERT_TRUE(QFile::link(elsewhere + u"/team.ics"_s, folder + u"/link.ics"_s));
    writeFile(folder + u"/team.ics"_s, kWeeklyBerlin);
    const EventRead read = DesktopEventSource::readFolder(folder, utcAt(2026, 10, 26), utcAt(2026, 10, 27));
    EXPECT_TRUE(read.answered);
    EXPECT_EQ(read.entries.size(), 1);
    EXPECT_EQ(read.skipped, (QList<SkippedCalendar>{{u"big.ics"_s, SkippedCalendar::Why::tooLarge},
                                                    {u"link.ics"_s, SkippedCalendar::Why::link}}));
}

// ---------------------------------------------------------------- files libical cannot finish

// A daily rule on a day that never comes, with every hour, minute and second listed:
// one step of libical's iterator never returns.
QByteArray neverDayFile() {
    QStringList hours, sixty;
    for (int i = 0; i < 24; ++i)
        hours << QString::number(i);
    for (int i = 0; i < 60; ++i)
        sixty << QString::number(i);
    return calendarFile("BEGIN:VEVENT\r\nUID:feb30\r\nDTSTART:20200101T000000Z\r\nSUMMARY:Never\r\n"
                        "RRULE:FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30;BYHOUR=" + hours.join(u',').toUtf8() +
                        ";BYMINUTE=" + sixty.join(u',').toUtf8() + ";BYSECOND=" + sixty.join(u',').toUtf8() +
                        "\r\nEND:VEVENT\r\n");
}

// A time zone whose standard time starts again every minute since 1970: libical
// expands it inside its time conversion, without end, taking ever more memory.
QByteArray minuteZoneFile() {
    return calendarFile("BEGIN:VTIMEZONE\r\nTZID:Tick\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
                        "RRULE:FREQ=MINUTELY\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0000\r\nEND:STANDARD\r\n"
                        "END:VTIMEZONE\r\nBEGIN:VEVENT\r\nUID:zoned\r\nDTSTART;TZID=Tick:20261214T100000\r\n"
                        "DTEND;TZID=Tick:20261214T110000\r\nSUMMARY:Zoned\r\nEND:VEVENT\r\n");
}

// Over half a million tiny properties: a few megabytes of text that libical turns into
// hundreds of megabytes of objects.
QByteArray swellingFile() {
    QByteArray properties;
    properties.reserve(560'000 * 7);
    for (int i = 0; i < 560'000; ++i)
        properties += "X-A:1\r\n";
    return calendarFile("BEGIN:VEVENT\r\nUID:swelling\r\nDTSTART:20261214T100000Z\r\nSUMMARY:Big\r\n" + properties +
                        "END:VEVENT\r\n");
}

// A hundred daily rules that never match.
QByteArray neverMatchingRulesFile() {
    QByteArray events;
    for (int i = 0; i < 100; ++i)
        events += "BEGIN:VEVENT\r\nUID:never-" + QByteArray::number(i) + "\r\nDTSTART:2020010" +
                  QByteArray::number(1 + i % 9) + "T0" + QByteArray::number(i % 10) +
                  "0000Z\r\nSUMMARY:Never\r\nRRULE:FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30\r\nEND:VEVENT\r\n";
    return calendarFile(events);
}

const QByteArray kReview = calendarFile("BEGIN:VEVENT\r\nUID:review\r\nSUMMARY:Review\r\nDTSTART:20261214T150000Z\r\n"
                                        "DTEND:20261214T153000Z\r\nEND:VEVENT\r\n");

// The calendar folder of `home`, holding a file no reader finishes beside a plain one.
QString folderWithAHostileFile(const testing::TempHome& home) {
    const QString folder = home.path() + u"/calendars"_s;
    EXPECT_TRUE(QDir().mkpath(folder));
    writeFile(folder + u"/hostile.ics"_s, neverDayFile());
    writeFile(folder + u"/work.ics"_s, kReview);
    return folder;
}

TEST(DesktopEventSourceReader, AFileTheReaderCannotFinishIsStoppedAndNamedWhileTheOthersShow) {
    testing::TempHome home;
    const double day = utcAt(2026, 12, 14);
    DesktopEventSource::ReaderLimits quick;  // small limits: a real child is stopped
    quick.cpuSeconds = 1;
    quick.fileDeadline = 60'000;
    DesktopEventSource::ReaderLimits memory = quick;
    memory.cpuSeconds = 60;
    memory.addressSpace = 200 * 1024 * 1024;  // more than twice what the reader maps at its start
    // The swelling reader runs at a low priority: on a loaded two-core machine it needs far
    // longer than its processor time to reach the limit, which must stay the reason.
    memory.fileDeadline = 100'000;
    memory.budget = 100'000;  // nor may its own time budget for the parse run out first
    // Nor the round's: one read from the start, which the round lets start however late.
    memory.firstLook = memory.fileDeadline;
    memory.overall = memory.fileDeadline;
    const struct {
        const char* what;
        QByteArray text;
        DesktopEventSource::ReaderLimits limits;
        SkippedCalendar::Why why;
    } cases[] = {
        {"a day that never comes, at its CPU limit", neverDayFile(), quick, SkippedCalendar::Why::tooSlow},
        {"a hundred rules that never match", neverMatchingRulesFile(), quick, SkippedCalendar::Why::tooSlow},
        {"a zone that changes every minute", minuteZoneFile(), quick, SkippedCalendar::Why::tooSlow},
        {"half a million properties", swellingFile(), memory, SkippedCalendar::Why::tooMuchMemory},
    };
    for (const auto& c : cases) {
        const QString folder = home.path() + u"/calendars-"_s + QString::number(&c - cases);
        ASSERT_TRUE(QDir().mkpath(folder));
        writeFile(folder + u"/hostile.ics"_s, c.text);
        writeFile(folder + u"/work.ics"_s, kReview);
        testing::HangGuard guard(c.what, std::chrono::seconds(120));
        const EventRead read = DesktopEventSource::readFolder(folder, day, day + 86400, {}, c.limits);
        EXPECT_TRUE(read.answered) << c.what;
        ASSERT_EQ(read.entries.size(), 1) << c.what;
        EXPECT_EQ(read.entries[0].title(), u"Review"_s) << c.what;
        EXPECT_EQ(read.skipped, (QList<SkippedCalendar>{{u"hostile.ics"_s, c.why}})) << c.what;
    }
}

// The deadline is timed on a fake clock that moves once the plain file has answered, so
// however slowly a loaded machine starts that file's reader, only the other one is stopped.
TEST(DesktopEventSourceReader, AFileReadPastItsDeadlineIsStoppedAndNamedWhileTheOthersShow) {
    testing::TempHome home;
    const QString folder = folderWithAHostileFile(home);
    const auto timers = std::make_shared<ThreadFakeTimers>();
    DesktopEventSource::ReaderLimits limits;
    limits.cpuSeconds = 600;  // far past this test's bound: only the deadline ends the reader
    limits.fileDeadline = 10'000;
    // One read from the start, which the round lets start however late.
    limits.firstLook = 600'000;
    limits.overall = 600'000;
    limits.timers = timers;
    DesktopEventSource source(folder, false);
    source.setReaderLimits(limits);
    bool moved = false;
    const auto progress = [&](const EventRead& part) {
        const bool review = std::any_of(part.entries.cbegin(), part.entries.cend(),
                                        [](const CalendarEntry& entry) { return entry.title() == u"Review"_s; });
        if (review && !moved) {
            moved = true;
            timers->advance(limits.fileDeadline / 1000.0);
        }
    };
    const double day = utcAt(2026, 12, 14);
    testing::HangGuard guard("a reader stopped at its deadline", std::chrono::seconds(120));
    const EventRead read = source.readJob(day, day + 86400, progress)();
    EXPECT_TRUE(moved);
    EXPECT_TRUE(read.answered);
    ASSERT_EQ(read.entries.size(), 1);
    EXPECT_EQ(read.entries[0].title(), u"Review"_s);
    EXPECT_EQ(read.skipped, (QList<SkippedCalendar>{{u"hostile.ics"_s, SkippedCalendar::Why::tooSlow}}));
}

// The reader programs this test process started that are still there.
int runningReaders() {
    int count = 0;
    const QByteArray me = QByteArray::number(QCoreApplication::applicationPid());
    testing::forEachProcess([&](const QString&, const QByteArray& name, const QList<QByteArray>& fields) {
        if (name.startsWith("quillmoor-calen") && fields.size() > 1 && fields[0] != "Z" && fields[1] == me)
            ++count;
    });
    return count;
}

TEST(DesktopEventSourceReader, ACancelledReadEndsItsReaderAtOnce) {
    testing::TempHome home;
    const QString folder = home.path() + u"/calendars"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    writeFile(folder + u"/hostile.ics"_s, neverDayFile());
    DesktopEventSource source(folder, false);
    DesktopEventSource::ReaderLimits slow;
    slow.cpuSeconds = 120;
    slow.fileDeadline = 120'000;
    source.setReaderLimits(slow);
    const double day = utcAt(2026, 12, 14);
    std::function<EventRead()> job = source.readJob(day, day + 86400);
    std::atomic<bool> done = false;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        job();
        done = true;
    }));
    worker->start();
    spinUntil("the reader's start", [] { return runningReaders() == 1; });
    // A newer read starts (or the app quits): the old read's child goes with it.
    source.cancelReads();
    spinUntil("the cancelled read's end", [&] { return done.load(); });
    worker->wait();
    spinUntil("the reader's end", [] { return runningReaders() == 0; });
}

TEST(DesktopEventSourceReader, FilesPastTheLimitAreCountedAndTextsAreCapped) {
    testing::TempHome home;
    const QString folder = home.path() + u"/calendars"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray title(3'900'000, 'T');
    writeFile(folder + u"/a-long.ics"_s,
              calendarFile("BEGIN:VEVENT\r\nUID:long\r\nSUMMARY:" + title + "\r\nLOCATION:" + QByteArray(100'000, 'L') +
                           "\r\nDTSTART:20261214T150000Z\r\nDTEND:20261214T153000Z\r\nEND:VEVENT\r\n"));
    // Links are skipped without a read, which keeps the many files cheap.
    writeFile(home.path() + u"/elsewhere.ics"_s, kReview);
    for (int i = 0; i < DesktopEventSource::fileLimit + 4; ++i)
        ASSERT_TRUE(QFile::link(home.path() + u"/elsewhere.ics"_s, folder + u"/b-%1.ics"_s.arg(i, 3, 10, QChar(u'0'))));
    const double day = utcAt(2026, 12, 14);
    DesktopEventSource::ReaderLimits generous;  // libical takes seconds over a line of megabytes
    generous.cpuSeconds = 60;
    generous.fileDeadline = 120'000;
    generous.budget = 120'000;
    const EventRead read = DesktopEventSource::readFolder(folder, day, day + 86400, {}, generous);
    EXPECT_EQ(read.filesLeftOut, 5);
    EXPECT_EQ(read.skipped.size(), DesktopEventSource::fileLimit - 1);
    ASSERT_EQ(read.entries.size(), 1);
    EXPECT_EQ(read.entries[0].title(), QString::fromLatin1(title.first(CalendarReading::titleCap)));
    EXPECT_EQ(read.entries[0].location()->size(), CalendarReading::locationCap);
}

// One meeting and five series every minute of the day whose texts run to their caps, in
// a 40 KB file: the reader's answer past its bytes holds the meetings nearest now, and
// says that some were left out, instead of the whole file being dropped as unreadable.
TEST(DesktopEventSourceReader, ACalendarOfLongTextsKeepsTheMeetingsNearestNowAndSaysSomeAreLeftOut) {
    testing::TempHome home;
    const QString folder = home.path() + u"/calendars"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    QByteArray events = "BEGIN:VEVENT\r\nUID:board\r\nSUMMARY:Board meeting\r\nDTSTART:20261214T150000Z\r\n"
                        "DTEND:20261214T160000Z\r\nEND:VEVENT\r\n";
    for (int i = 0; i < 5; ++i)
        events += "BEGIN:VEVENT\r\nUID:" + QByteArray::number(i) + QString(580, QChar(0x4F1A)).toUtf8() +
                  "\r\nSUMMARY:" + QString(300, QChar(0x4F1A)).toUtf8() + "\r\nLOCATION:" +
                  QString(500, QChar(0x5834)).toUtf8() + "\r\nURL:https://zoom.us/j/123456789?pwd=" +
                  QByteArray(2000, 'p') + "\r\nDTSTART:20261214T000000Z\r\nDTEND:20261214T000100Z\r\n"
                  "RRULE:FREQ=MINUTELY\r\nEND:VEVENT\r\n";
    const QByteArray file = calendarFile(events);
    ASSERT_GT(file.size(), 30'000);
    ASSERT_LT(file.size(), 50'000);
    writeFile(folder + u"/team.ics"_s, file);
    const double day = utcAt(2026, 12, 14);
    const double now = utcAt(2026, 12, 14, 14, 50);
    DesktopEventSource::ReaderLimits limits;
    limits.wallClock = [now] { return now; };
    limits.cpuSeconds = 60;  // a loaded machine must not make this a story of time
    limits.fileDeadline = 120'000;
    limits.firstLook = 120'000;
    limits.budget = 120'000;  // nor may the series' expansion run out of time first
    const EventRead read = DesktopEventSource::readFolder(folder, day, day + 86400, {}, limits);
    EXPECT_TRUE(read.skipped.isEmpty()) << read.skipped.size();
    EXPECT_EQ(read.crowded, QStringList{u"team.ics"_s});
    ASSERT_FALSE(read.entries.isEmpty());
    QSet<double> starts;
    int boards = 0;
    for (const CalendarEntry& entry : read.entries) {
        starts.insert(entry.start());
        boards += entry.title() == u"Board meeting"_s;
    }
    EXPECT_EQ(boards, 1);
    // Around now every minute shows; the day's first minutes, furthest from now, do not.
    for (int minute = -5; minute <= 15; ++minute)
        EXPECT_TRUE(starts.contains(now + minute * 60)) << minute;
    EXPECT_FALSE(starts.contains(day));
    EXPECT_FALSE(starts.contains(day + 60));
}

// A file's mtime set back, so that its version is trusted to match at the next read.
void settleFile(const QString& path) {
    const QDateTime past = QDateTime::currentDateTime().addSecs(-60);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(past, QFileDevice::FileModificationTime));
}

TEST(DesktopEventSourceReader, AStoppedFileIsNotReadAgainUntilItChangesAndStaysNamed) {
    testing::TempHome home;
    const QString folder = folderWithAHostileFile(home);
    settleFile(folder + u"/hostile.ics"_s);
    settleFile(folder + u"/work.ics"_s);
    DesktopEventSource source(folder, false);
    DesktopEventSource::ReaderLimits quick;
    quick.cpuSeconds = 1;
    quick.fileDeadline = 60'000;
    source.setReaderLimits(quick);
    const double day = utcAt(2026, 12, 14);
    testing::HangGuard guard("reading a stopped file again", std::chrono::minutes(2));
    const QList<SkippedCalendar> stopped{{u"hostile.ics"_s, SkippedCalendar::Why::tooSlow}};
    const EventRead first = source.readJob(day, day + 86400)();
    ASSERT_EQ(first.entries.size(), 1);
    EXPECT_EQ(first.skipped, stopped);
    const int readers = source.readersStarted();
    const int workReads = source.readersStarted(u"work.ics"_s);
    const int hostileReads = source.readersStarted(u"hostile.ics"_s);
    // Unchanged: neither file is read again, and the stopped one stays named.
    const EventRead again = source.readJob(day, day + 86400)();
    EXPECT_EQ(source.readersStarted(), readers);
    ASSERT_EQ(again.entries.size(), 1);
    EXPECT_EQ(again.entries[0].title(), u"Review"_s);
    EXPECT_EQ(again.skipped, stopped);
    // Changed: it is read again (and stopped again); the unchanged one still is not.
    writeFile(folder + u"/hostile.ics"_s, neverDayFile() + "\r\n");
    settleFile(folder + u"/hostile.ics"_s);
    const EventRead changed = source.readJob(day, day + 86400)();
    EXPECT_GT(source.readersStarted(u"hostile.ics"_s), hostileReads);
    EXPECT_EQ(source.readersStarted() - readers, source.readersStarted(u"hostile.ics"_s) - hostileReads);
    EXPECT_EQ(source.readersStarted(u"work.ics"_s), workReads);
    EXPECT_EQ(changed.skipped, stopped);
    EXPECT_EQ(changed.entries.size(), 1);
}

TEST(CalendarFolderListing, AHundredThousandFilesKeepOnlyTheNamesThatAreRead) {
    testing::TempHome home;
    const QString folder = home.path() + u"/calendars"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    constexpr int files = 100'000;
    for (int i = 0; i < files; ++i) {
        // Made in an order unlike the names' own, so the walk has to pick them.
        const int number = int((qint64(i) * 7919) % files);
        QFile file(folder + u"/n-"_s + QString::number(number).rightJustified(6, u'0') + u".ics"_s);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Not calendar files: a folder ending in .ics and another suffix; a link is one.
    ASSERT_TRUE(QDir().mkpath(folder + u"/a-folder.ics"_s));
    writeFile(folder + u"/a-notes.txt"_s, "x");
    ASSERT_TRUE(QFile::link(folder + u"/n-000001.ics"_s, folder + u"/A-LINK.ICS"_s));
    const size_t before = heapInUse();
    const CalendarFolderListing listing = CalendarFolderListing::list(folder, DesktopEventSource::fileLimit);
    EXPECT_EQ(listing.kind, CalendarFolderListing::Kind::folder);
    ASSERT_EQ(listing.names.size(), DesktopEventSource::fileLimit);
    EXPECT_EQ(listing.names.front(), u"A-LINK.ICS"_s);
    EXPECT_EQ(listing.names.at(1), u"n-000000.ics"_s);
    EXPECT_EQ(listing.names.back(), u"n-000198.ics"_s);
    EXPECT_TRUE(std::is_sorted(listing.names.cbegin(), listing.names.cend()));
    EXPECT_EQ(listing.more, files + 1 - DesktopEventSource::fileLimit);
    // What stays is the kept names, not a list of the folder.
    EXPECT_LT(heapInUse(), before + 512 * 1024);
    // A link to a folder is not walked.
    ASSERT_TRUE(QFile::link(folder, home.path() + u"/linked"_s));
    EXPECT_EQ(CalendarFolderListing::list(home.path() + u"/linked"_s, 10).kind, CalendarFolderListing::Kind::link);
    EXPECT_TRUE(CalendarFolderListing::list(home.path() + u"/linked"_s, 10).names.isEmpty());
}

// ---------------------------------------------------------------- the calendar service

using testing::CalendarServiceBus;

// Adds a timed event to the service's built-in personal calendar.
bool addServiceEvent(const QByteArray& uid, const QByteArray& summary, const QByteArray& start, const QByteArray& end) {
    GError* error = nullptr;
    // GIO ends the process when its session bus connection closes, as the test's bus does
    // at its end.
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        g_object_unref(bus);
    }
    ESourceRegistry* registry = e_source_registry_new_sync(nullptr, &error);
    if (!registry) {
        ADD_FAILURE() << (error ? error->message : "no registry");
        g_clear_error(&error);
        return false;
    }
    ESource* source = e_source_registry_ref_builtin_calendar(registry);
    EClient* client = e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, 1, nullptr, &error);
    bool added = false;
    if (client) {
        const QByteArray text = "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + summary + "\r\nDTSTART:" + start +
                                "\r\nDTEND:" + end + "\r\nEND:VEVENT\r\n";
        ICalComponent* event = i_cal_component_new_from_string(text.constData());
        gchar* made = nullptr;
        added = e_cal_client_create_object_sync(E_CAL_CLIENT(client), event, E_CAL_OPERATION_FLAG_NONE, &made, nullptr,
                                                &error);
        g_free(made);
        g_object_unref(event);
        g_object_unref(client);
    }
    if (error)
        ADD_FAILURE() << error->message;
    g_clear_error(&error);
    g_object_unref(source);
    g_object_unref(registry);
    return added;
}

// Runs the service filler on the test's bus: GLib keeps one session bus connection per
// process, and the next test's bus is another one.
QByteArray fillService(const QStringList& arguments) {
    QProcess fill;
    fill.start(QString::fromUtf8(QUILLMOOR_CALENDAR_SERVICE_FILL), arguments);
    if (!fill.waitForFinished(60'000) || fill.exitStatus() != QProcess::NormalExit || fill.exitCode() != 0) {
        ADD_FAILURE() << "calendar_service_fill " << arguments.join(u' ').toStdString() << ": "
                      << fill.readAllStandardError().toStdString();
        return {};
    }
    return fill.readAllStandardOutput().trimmed();
}

// A new local calendar of the service, named `name`; its uid.
QString addServiceCalendar(const char* name) {
    return QString::fromUtf8(fillService({u"--calendar"_s, QString::fromUtf8(name)}));
}

// Adds `event` (a VEVENT's text) to the calendar with `uid`.
bool addCalendarEvent(const QString& uid, const QByteArray& event) {
    QProcess fill;
    fill.start(QString::fromUtf8(QUILLMOOR_CALENDAR_SERVICE_FILL), {u"--event"_s, uid, QString::fromUtf8(event)});
    const bool done = fill.waitForFinished(60'000) && fill.exitStatus() == QProcess::NormalExit && fill.exitCode() == 0;
    if (!done)
        ADD_FAILURE() << "adding an event: " << fill.readAllStandardError().toStdString();
    return done;
}

// Counts the calendar service's event listings on the bus: each one is a query the service
// answers, for a calendar that cannot be told from the call.
class ServiceQueries {
public:
    explicit ServiceQueries(const QString& address) : m_address(address) {
        m_monitor.start(u"dbus-monitor"_s, {u"--address"_s, address, u"type='method_call',member='GetObjectList'"_s,
                                            u"type='method_call',member='Ping'"_s});
        EXPECT_TRUE(m_monitor.waitForStarted(60'000));
    }
    ~ServiceQueries() {
        m_monitor.kill();
        m_monitor.waitForFinished(60'000);
    }
    // Every listing asked for before now: a ping sent after them comes through the bus after
    // them.
    int count() {
        const QString connection = u"queries-"_s + QString::number(++m_pings);
        {
            QDBusConnection bus = QDBusConnection::connectToBus(m_address, connection);
            const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
                u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s, u"org.freedesktop.DBus.Peer"_s, u"Ping"_s));
            EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage);
        }
        QDBusConnection::disconnectFromBus(connection);
        testing::HangGuard guard("the bus monitor's copy of a ping");
        while (m_output.count("member=Ping") < m_pings) {
            m_monitor.waitForReadyRead(100);  // wait: poll
            m_output += m_monitor.readAllStandardOutput();
        }
        return int(m_output.count("member=GetObjectList"));
    }

private:
    QString m_address;
    QProcess m_monitor;
    QByteArray m_output;
    int m_pings = 0;
};

QByteArray serviceEvent(const QByteArray& uid, const QByteArray& summary, const QByteArray& start,
                        const QByteArray& end) {
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + summary + "\r\nDTSTART:" + start + "\r\nDTEND:" + end +
           "\r\nEND:VEVENT\r\n";
}

QStringList titlesOf(const EventRead& read) {
    QStringList titles;
    for (const CalendarEntry& entry : read.entries)
        titles << entry.title();
    titles.sort();
    return titles;
}

TEST(DesktopEventSourceService, ACalendarTheServiceCannotListIsNamedAndNotAskedAgainWhileTheOthersShow) {
    testing::TempHome home;
    CalendarServiceBus bus;
    if (!bus.running())
        GTEST_SKIP() << "Skipped: no dbus-daemon or calendar service installed";
    testing::HangGuard guard("a calendar that makes the service spin", std::chrono::minutes(4));
    const double day = utcAt(2026, 12, 14);
    const QString work = addServiceCalendar("Work");
    const QString subscribed = addServiceCalendar("Subscribed");
    ASSERT_TRUE(addCalendarEvent(work, serviceEvent("planning-1", "Planning", "20261214T100000Z", "20261214T110000Z")));
    // A rule on a day that never comes: the service expands it for the day's query and
    // never finishes.
    QByteArray never = neverDayFile();
    never = never.mid(never.indexOf("BEGIN:VEVENT"));
    never = never.left(never.indexOf("END:VEVENT") + 12);
    ASSERT_TRUE(addCalendarEvent(subscribed, never));

    ServiceQueries queries(bus.address());
    DesktopEventSource source(home.path() + u"/no-folder"_s, true);
    DesktopEventSource::ReaderLimits quick;
    // Room for the normal calendars on a busy machine (they took over 15 s with a processor
    // hog per core beside the suite): the spinning one is stopped at this deadline once.
    quick.serviceDeadline = 60'000;  // wait: product time-out
    // Room for every calendar's revision on a busy machine: one listed without it looks
    // changed to the next listing. The listing ends when all have come.
    quick.listDeadline = 60'000;
    quick.listWait = 30'000;
    quick.revisionWait = 30'000;
    quick.overall = 120'000;  // every calendar starts in the first read, however slow the listing
    source.setReaderLimits(quick);
    std::mutex partsMutex;
    QList<EventRead> parts;
    const auto progress = [&](const EventRead& part) {
        std::lock_guard lock(partsMutex);
        parts.append(part);
    };
    const QList<SkippedCalendar> stopped{{u"Subscribed"_s, SkippedCalendar::Why::tooSlow}};
    const EventRead first = source.readJob(day, day + 86400, progress)();
    EXPECT_TRUE(first.answered);
    EXPECT_EQ(titlesOf(first), QStringList{u"Planning"_s});
    EXPECT_EQ(first.skipped, stopped);
    // The normal calendar showed before the other one's read was stopped.
    EXPECT_TRUE(std::any_of(parts.cbegin(), parts.cend(), [](const EventRead& part) {
        return part.skipped.isEmpty() && titlesOf(part) == QStringList{u"Planning"_s};
    }));
    // Each calendar was asked once: Work, Subscribed and the service's own ones, and each
    // reader asked the service once.
    const auto askedOnceEach = [&] { return queries.count() == source.readersStarted(); };
    EXPECT_GE(source.readersStarted(), 3);
    EXPECT_TRUE(askedOnceEach());
    EXPECT_EQ(source.readersStarted(u"Work"_s), 1);
    EXPECT_EQ(source.readersStarted(u"Subscribed"_s), 1);

    // Work changes: it is asked again; Subscribed stays named, unasked. (The service's own
    // calendars are left out of the counts: the service may give one of them a new
    // revision of its own accord, when it opens it again, and then it is rightly asked.)
    ASSERT_TRUE(addCalendarEvent(work, serviceEvent("review-1", "Review", "20261214T150000Z", "20261214T153000Z")));
    // The service gives Work its new revision a moment after the event is stored: until
    // then a round sees nothing changed and does not ask Work.
    EventRead second = source.readJob(day, day + 86400)();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        if (titlesOf(second).contains(u"Review"_s))
            return true;
        EXPECT_EQ(source.readersStarted(u"Work"_s), 1);
        second = source.readJob(day, day + 86400)();
        return titlesOf(second).contains(u"Review"_s);
    }, 60'000));
    EXPECT_EQ(titlesOf(second), (QStringList{u"Planning"_s, u"Review"_s}));
    EXPECT_EQ(second.skipped, stopped);
    EXPECT_TRUE(askedOnceEach());
    EXPECT_EQ(source.readersStarted(u"Work"_s), 2);
    EXPECT_EQ(source.readersStarted(u"Subscribed"_s), 1);

    // Nothing changed: neither is asked.
    const EventRead third = source.readJob(day, day + 86400)();
    EXPECT_EQ(titlesOf(third), (QStringList{u"Planning"_s, u"Review"_s}));
    EXPECT_EQ(third.skipped, stopped);
    EXPECT_TRUE(askedOnceEach());
    EXPECT_EQ(source.readersStarted(u"Work"_s), 2);
    EXPECT_EQ(source.readersStarted(u"Subscribed"_s), 1);
}

// The service sends a calendar's revision a moment after the calendar opened. A listing
// that took it without one would find it changed at the next listing, and ask a calendar
// that made the service spin once more.
TEST(DesktopEventSourceService, TheListingGivesEveryCalendarItsRevision) {
    testing::TempHome home;
    CalendarServiceBus bus;
    if (!bus.running())
        GTEST_SKIP() << "Skipped: no dbus-daemon or calendar service installed";
    testing::HangGuard guard("the calendar service's listing", std::chrono::minutes(2));
    const QString work = addServiceCalendar("Work");
    const QString subscribed = addServiceCalendar("Subscribed");
    ASSERT_TRUE(addCalendarEvent(work, serviceEvent("planning-1", "Planning", "20261214T100000Z", "20261214T110000Z")));
    ASSERT_TRUE(addCalendarEvent(subscribed, serviceEvent("talk-1", "Talk", "20261214T120000Z", "20261214T130000Z")));

    QProcess reader;
    reader.start(DesktopEventSource::readerProgram(), {u"--service-list"_s, u"30000"_s, u"30000"_s});
    ASSERT_TRUE(reader.waitForFinished(-1));  // the guard bounds it
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    const std::optional<CalendarReading::Answer> listing = CalendarReading::decode(reader.readAllStandardOutput());
    ASSERT_TRUE(listing && listing->answered);
    QStringList names;
    for (const ServiceCalendar& calendar : listing->calendars) {
        names << calendar.name;
        EXPECT_FALSE(calendar.revision.isEmpty()) << calendar.name.toStdString();
    }
    EXPECT_TRUE(names.contains(u"Work"_s) && names.contains(u"Subscribed"_s)) << names.join(u", "_s).toStdString();
}

// Limits past the test's hang guard: a calendar service just started on a busy machine
// answers when it answers, and none of the reads' own deadlines may end a read first.
DesktopEventSource::ReaderLimits patientServiceLimits() {
    DesktopEventSource::ReaderLimits limits;
    limits.cpuSeconds = 600;
    limits.fileDeadline = 600'000;
    limits.serviceDeadline = 600'000;
    limits.listDeadline = 600'000;
    // The listing ends once every calendar has its revision.
    limits.listWait = 30'000;
    limits.revisionWait = 30'000;
    limits.budget = 600'000;
    limits.firstLook = 600'000;
    limits.overall = 600'000;
    return limits;
}

TEST(DesktopEventSourceService, EventsOfTheServiceAreReadAndAnAddedOneIsNoticed) {
    testing::TempHome home;
    CalendarServiceBus bus;
    if (!bus.running())
        GTEST_SKIP() << "Skipped: no dbus-daemon or calendar service installed";
    const double day = utcAt(2026, 12, 14);
    const DesktopEventSource::ReaderLimits patient = patientServiceLimits();
    {
        testing::HangGuard guard("the calendar service's first answer", std::chrono::minutes(4));
        EventRead empty = DesktopEventSource::readEvolution(day, day + 86400, nullptr, {}, patient);
        ASSERT_TRUE(empty.answered);
        EXPECT_TRUE(empty.entries.isEmpty());
        ASSERT_TRUE(addServiceEvent("planning-1", "Planning", "20261214T100000Z", "20261214T110000Z"));
        const EventRead read = DesktopEventSource::readEvolution(day, day + 86400, nullptr, {}, patient);
        ASSERT_EQ(read.entries.size(), 1);
        EXPECT_EQ(read.entries[0].title(), u"Planning"_s);
        EXPECT_EQ(read.entries[0].start(), utcAt(2026, 12, 14, 10));
        EXPECT_FALSE(read.entries[0].calendar().isEmpty());
    }

    DesktopEventSource source(home.path() + u"/no-folder"_s, true);
    source.setReaderLimits(patient);
    int changes = 0;
    QObject::connect(&source, &EventSource::changed, [&] { ++changes; });
    source.setWatching(true);
    // The views' first listing comes as a change too; the added event must come after it.
    spinUntil("the calendar views' first listing", [&] { return changes > 0; });
    const int before = changes;
    ASSERT_TRUE(addServiceEvent("review-1", "Review", "20261214T150000Z", "20261214T153000Z"));
    spinUntil("the added event's notice", [&] { return changes > before; });
    testing::HangGuard guard("the read after the notice", std::chrono::minutes(2));
    const EventRead read = source.readJob(day, day + 86400)();
    EXPECT_TRUE(read.answered);
    EXPECT_EQ(read.entries.size(), 2);
    EXPECT_TRUE(source.answers());
    source.setWatching(false);
}

}  // namespace
}  // namespace quillmoor
