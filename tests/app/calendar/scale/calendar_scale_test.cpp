#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include <malloc.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTimeZone>
#include <QtWidgets/QLabel>

#include "app/controllers/calendar/calendar_controller.h"
#include "app/platform/desktop_event_source.h"
#include "app/views/calendar/calendar_pane.h"
#include "core/foundation/preferences.h"
#include "support/fake_timers.h"
#include "support/hang_guard.h"
#include "support/main_thread_stall_probe.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// 14 December 2026 at a time of day in the system's zone, as the reader places all-day events.
double calendarScaleAt(int hour, int minute, int second = 0) {
    return double(QDateTime(QDate(2026, 12, 14), QTime(hour, minute, second)).toSecsSinceEpoch());
}

QByteArray calendarScaleStamp(double at) {
    return QDateTime::fromSecsSinceEpoch(qint64(at), QTimeZone::utc()).toString(u"yyyyMMdd'T'HHmmss'Z'"_s).toLatin1();
}

QByteArray calendarScaleFile(const QByteArray& events) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Quillmoor tests//EN\r\n" + events + "END:VCALENDAR\r\n";
}

// One meeting from `start` for `minutes`.
QByteArray calendarScaleEvent(const QByteArray& uid, const QByteArray& title, double start, int minutes) {
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + title + "\r\nDTSTART:" + calendarScaleStamp(start) +
           "\r\nDTEND:" + calendarScaleStamp(start + minutes * 60) + "\r\nEND:VEVENT\r\n";
}

// `count` half-hour meetings starting within the minute from `hour`, and `more` events.
QByteArray calendarScaleMeetings(const QByteArray& prefix, int count, int hour = 10, const QByteArray& more = {}) {
    QByteArray events;
    for (int i = 0; i < count; ++i)
        events += calendarScaleEvent(prefix + QByteArray::number(i), "Meeting " + QByteArray::number(i),
                                     calendarScaleAt(hour, 0, i % 60), 30);
    return calendarScaleFile(events + more);
}

QByteArray calendarScaleAllDay(int count, int titleLength) {
    QByteArray events;
    for (int i = 0; i < count; ++i)
        events += "BEGIN:VEVENT\r\nUID:day-" + QByteArray::number(i) + "\r\nSUMMARY:" + QByteArray::number(i) + ' ' +
                  QByteArray(titleLength, 'h') + "\r\nDTSTART;VALUE=DATE:20261214\r\nDTEND;VALUE=DATE:20261215\r\nEND:VEVENT\r\n";
    return calendarScaleFile(events);
}

// One meeting from 10:30 whose title is nearly the whole file.
QByteArray calendarScaleLongTitle(int titleLength) {
    return calendarScaleFile("BEGIN:VEVENT\r\nUID:long\r\nSUMMARY:" + QByteArray(titleLength, 't') +
                             "\r\nDTSTART:" + calendarScaleStamp(calendarScaleAt(10, 30)) + "\r\nDTEND:" +
                             calendarScaleStamp(calendarScaleAt(11, 0)) + "\r\nEND:VEVENT\r\n");
}

// A folder of the home holding `files`.
QString calendarScaleFolder(const testing::TempHome& home, const QList<std::pair<QString, QByteArray>>& files) {
    const QString folder = home.path() + u"/Calendars"_s;
    QDir().mkpath(folder);
    for (const auto& [name, bytes] : files) {
        QFile file(folder + u'/' + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(name);
        file.write(bytes);
    }
    return folder;
}

// The real file source over `folder` with the reader's `limits`, on the fake clock.
CalendarController::Platform calendarScalePlatform(const QString& folder, DesktopEventSource::ReaderLimits limits,
                                                   const std::shared_ptr<FakeTimers>& timers) {
    auto source = std::make_shared<DesktopEventSource>(folder, false);
    source->setReaderLimits(limits);
    CalendarController::Platform platform;
    platform.source = source;
    platform.timers = timers;
    platform.clock = [timers] { return timers->now(); };
    platform.calendar = Calendar(QTimeZone::systemTimeZone());
    platform.followActivation = false;
    return platform;
}

// The real controller, source and pane over a folder of calendar files at the source's
// caps, with the app's main-thread watchdog held to 100 ms. The agenda is ordered with
// the read, off the GUI thread, and the pane copies out only the rows it shows (a day of
// 5,000 meetings took 2.5 s, 5,000 all-day events 16 s, before they were bounded).
TEST(CalendarScale, TheGuiThreadStaysFreeAtTheCalendarsCaps) {
    const struct {
        const char* what;
        QList<std::pair<QString, QByteArray>> files;
        int entries;
        int reminders;
    } cases[] = {
        {"3 files of 5,000 meetings due within a minute",
         {{u"a.ics"_s, calendarScaleMeetings("a", 5000)},
          {u"b.ics"_s, calendarScaleMeetings("b", 5000)},
          {u"c.ics"_s, calendarScaleMeetings("c", 5000)}},
         DesktopEventSource::agendaLimit, CalendarController::reminderLimit},
        {"5,000 all-day events with long titles", {{u"days.ics"_s, calendarScaleAllDay(5000, 700)}}, 5000, 0},
        {"a meeting with a 3.9-million-character title", {{u"long.ics"_s, calendarScaleLongTitle(3'900'000)}}, 1, 0},
    };
    for (const auto& c : cases) {
        testing::TempHome home;
        const QString folder = calendarScaleFolder(home, c.files);
        Preferences defaults = Preferences::inMemory();
        auto timers = std::make_shared<FakeTimers>(calendarScaleAt(10, 1));
        DesktopEventSource::ReaderLimits generous;  // a loaded machine must not stop these reads
        generous.cpuSeconds = 60;
        generous.fileDeadline = 120'000;
        CalendarController::Platform platform = calendarScalePlatform(folder, generous, timers);
        CalendarController calendar(defaults, true, std::move(platform));
        int reminders = 0;
        calendar.onReminder = [&](const CalendarEntry&) { ++reminders; };
        CalendarPane pane(calendar);
        pane.resize(420, 600);
        pane.show();

        testing::MainThreadStallProbe probe;
        {
            testing::HangGuard guard(c.what, std::chrono::minutes(2));
            calendar.start();
            while (calendar.loading() || calendar.agenda().entries().size() != c.entries)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
            // The pane's rebuild, the next minute's boundary and its reminder check.
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            timers->advance(60);
            pane.refresh();
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        EXPECT_TRUE(probe.noStall(c.what));
        EXPECT_TRUE(calendar.skipped().isEmpty()) << c.what;
        EXPECT_EQ(reminders, c.reminders) << c.what;
        calendar.stop();
    }
}

// A calendar file whose read is stopped is named in the pane with why, and the other
// calendar's meeting still shows: the real source, reader and pane.
TEST(CalendarScale, AStoppedFileIsNamedInThePaneWhileTheOtherCalendarShows) {
    testing::TempHome home;
    QByteArray never;  // a hundred daily rules that never match
    for (int i = 0; i < 100; ++i)
        never += "BEGIN:VEVENT\r\nUID:never-" + QByteArray::number(i) + "\r\nDTSTART:2020010" +
                 QByteArray::number(1 + i % 9) + "T0" + QByteArray::number(i % 10) +
                 "0000Z\r\nSUMMARY:Never\r\nRRULE:FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30\r\nEND:VEVENT\r\n";
    const QString folder = calendarScaleFolder(
        home, {{u"hostile.ics"_s, calendarScaleFile(never)}, {u"work.ics"_s, calendarScaleLongTitle(6)}});
    Preferences defaults = Preferences::inMemory();
    auto timers = std::make_shared<FakeTimers>(calendarScaleAt(10, 1));
    DesktopEventSource::ReaderLimits quick;
    quick.cpuSeconds = 1;
    quick.fileDeadline = 60'000;
    CalendarController::Platform platform = calendarScalePlatform(folder, quick, timers);
    CalendarController calendar(defaults, true, std::move(platform));
    CalendarPane pane(calendar);
    pane.resize(420, 600);
    pane.show();
    {
        testing::HangGuard guard("a stopped file beside a normal one", std::chrono::minutes(1));
        calendar.start();
        while (calendar.loading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    const auto* skipped = pane.findChild<QLabel*>(u"calendarSkipped"_s);
    ASSERT_NE(skipped, nullptr);
    EXPECT_TRUE(skipped->isVisible());
    EXPECT_EQ(skipped->text(), u"Skipped hostile.ics: it took too long to read."_s);
    const QList<QWidget*> rows = pane.findChildren<QWidget*>(u"calendarRow"_s);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows.front()->isVisible());
    EXPECT_EQ(calendar.agenda().entries().front().title(), u"tttttt"_s);
    calendar.stop();
}

// Waits, with the event loop running, until the controller has no read running.
void calendarScaleSettle(const CalendarController& calendar, const char* what) {
    testing::HangGuard guard(what, std::chrono::minutes(2));
    while (calendar.loading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool calendarScaleShows(const CalendarController& calendar, const QString& title) {
    const QList<CalendarEntry>& entries = calendar.agenda().entries();
    return std::any_of(entries.cbegin(), entries.cend(), [&](const CalendarEntry& entry) { return entry.title() == title; });
}

// A file's time set back, so an unchanged file is known to be unchanged at the next read.
void calendarScaleSettleFile(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
}

// A calendar with thousands of meetings today sits beside one meeting of another calendar
// that starts in twenty minutes: that meeting shows, and the status names the crowded one.
TEST(CalendarScale, ACrowdedCalendarLeavesOutOnlyItsOwnEventsAndIsNamed) {
    const QByteArray work = calendarScaleFile("BEGIN:VEVENT\r\nUID:review\r\nSUMMARY:Review\r\nDTSTART:" +
                                              calendarScaleStamp(calendarScaleAt(10, 21)) + "\r\nDTEND:" +
                                              calendarScaleStamp(calendarScaleAt(10, 51)) + "\r\nEND:VEVENT\r\n");
    const struct {
        const char* what;
        QList<std::pair<QString, QByteArray>> files;
        qsizetype entries;
        QStringList crowded;
        const char* status;
        QStringList shown = {};  // besides the uncrowded calendar's meeting
    } cases[] = {
        {"a file of 6,000 meetings", {{u"crowded.ics"_s, calendarScaleMeetings("c", 6000)}, {u"work.ics"_s, work}},
         DesktopEventSource::entryLimit + 1, {u"crowded.ics"_s},
         "crowded.ics holds too many events today; some are left out."},
        {"a file of 5,000 meetings", {{u"crowded.ics"_s, calendarScaleMeetings("c", 5000)}, {u"work.ics"_s, work}},
         5001, {}, ""},
        // The file's own cap keeps the events nearest now, wherever the file has them.
        {"a file of 6,000 meetings this morning, then a board meeting soon",
         {{u"crowded.ics"_s, calendarScaleMeetings("c", 6000, 7, calendarScaleEvent("board", "Board", calendarScaleAt(10, 31), 60))},
          {u"work.ics"_s, work}},
         DesktopEventSource::entryLimit + 1, {u"crowded.ics"_s},
         "crowded.ics holds too many events today; some are left out.", {u"Board"_s}},
        {"three files of 5,000 meetings",
         {{u"a.ics"_s, calendarScaleMeetings("a", 5000)},
          {u"b.ics"_s, calendarScaleMeetings("b", 5000)},
          {u"c.ics"_s, calendarScaleMeetings("c", 5000)},
          {u"work.ics"_s, work}},
         DesktopEventSource::agendaLimit, {u"a.ics"_s, u"b.ics"_s, u"c.ics"_s},
         "a.ics and 2 more calendars hold too many events today; some of each are left out."},
        // Each crowded calendar's share is its events nearest now, not the morning's.
        {"three files of 5,000 meetings this morning, each with a board meeting soon",
         {{u"a.ics"_s, calendarScaleMeetings("a", 4999, 7, calendarScaleEvent("board-a", "Board a", calendarScaleAt(10, 31), 60))},
          {u"b.ics"_s, calendarScaleMeetings("b", 4999, 7, calendarScaleEvent("board-b", "Board b", calendarScaleAt(10, 31), 60))},
          {u"c.ics"_s, calendarScaleMeetings("c", 4999, 7, calendarScaleEvent("board-c", "Board c", calendarScaleAt(10, 31), 60))},
          {u"work.ics"_s, work}},
         DesktopEventSource::agendaLimit, {u"a.ics"_s, u"b.ics"_s, u"c.ics"_s},
         "a.ics and 2 more calendars hold too many events today; some of each are left out.",
         {u"Board a"_s, u"Board b"_s, u"Board c"_s}},
    };
    for (const auto& c : cases) {
        testing::TempHome home;
        const QString folder = calendarScaleFolder(home, c.files);
        Preferences defaults = Preferences::inMemory();
        auto timers = std::make_shared<FakeTimers>(calendarScaleAt(10, 1));
        DesktopEventSource::ReaderLimits generous;
        generous.cpuSeconds = 60;
        generous.fileDeadline = 120'000;
        generous.firstLook = 120'000;
        generous.wallClock = [timers] { return timers->now(); };
        CalendarController calendar(defaults, true, calendarScalePlatform(folder, generous, timers));
        CalendarPane pane(calendar);
        pane.resize(420, 600);
        pane.show();
        calendar.start();
        calendarScaleSettle(calendar, c.what);
        EXPECT_TRUE(calendarScaleShows(calendar, u"Review"_s)) << c.what;
        for (const QString& title : c.shown)
            EXPECT_TRUE(calendarScaleShows(calendar, title)) << c.what << ": " << qPrintable(title);
        EXPECT_EQ(calendar.agenda().entries().size(), c.entries) << c.what;
        EXPECT_EQ(calendar.crowded(), c.crowded) << c.what;
        EXPECT_TRUE(calendar.skipped().isEmpty()) << c.what;
        const auto* status = pane.findChild<QLabel*>(u"calendarSkipped"_s);
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->text(), QString::fromUtf8(c.status)) << c.what;
        calendar.stop();
    }
}

// What a crowded calendar keeps is what lies nearest now, so as the day goes on it is read
// again though unchanged: the afternoon's board meeting, too far off at seven, shows once
// the afternoon comes, while an uncrowded calendar is not read again.
TEST(CalendarScale, ACrowdedCalendarIsReadAgainAsTheDayGoesOn) {
    testing::TempHome home;
    const QString folder = calendarScaleFolder(
        home, {{u"crowded.ics"_s,
                calendarScaleMeetings("c", 6000, 7, calendarScaleEvent("board", "Board", calendarScaleAt(14, 31), 60))},
               {u"work.ics"_s, calendarScaleLongTitle(6)}});
    // Files a moment old are known unchanged at the next read.
    calendarScaleSettleFile(folder + u"/crowded.ics"_s);
    calendarScaleSettleFile(folder + u"/work.ics"_s);
    Preferences defaults = Preferences::inMemory();
    auto timers = std::make_shared<FakeTimers>(calendarScaleAt(7, 1));
    DesktopEventSource::ReaderLimits generous;
    generous.cpuSeconds = 60;
    generous.fileDeadline = 120'000;
    generous.firstLook = 120'000;
    generous.clock = [timers] { return timers->now(); };
    generous.wallClock = [timers] { return timers->now(); };
    CalendarController::Platform platform = calendarScalePlatform(folder, generous, timers);
    auto* source = static_cast<DesktopEventSource*>(platform.source.get());
    CalendarController calendar(defaults, true, std::move(platform));
    calendar.start();
    calendarScaleSettle(calendar, "the morning's read");
    EXPECT_FALSE(calendarScaleShows(calendar, u"Board"_s));
    EXPECT_TRUE(calendarScaleShows(calendar, u"tttttt"_s));
    EXPECT_EQ(calendar.crowded(), QStringList{u"crowded.ics"_s});
    calendar.stop();
    const int crowdedReads = source->readersStarted(u"crowded.ics"_s);
    const int workReads = source->readersStarted(u"work.ics"_s);

    timers->advance(calendarScaleAt(14, 1) - calendarScaleAt(7, 1));
    calendar.start();
    calendarScaleSettle(calendar, "the afternoon's read");
    EXPECT_TRUE(calendarScaleShows(calendar, u"Board"_s));
    EXPECT_TRUE(calendarScaleShows(calendar, u"tttttt"_s));
    EXPECT_EQ(calendar.crowded(), QStringList{u"crowded.ics"_s});
    EXPECT_GT(source->readersStarted(u"crowded.ics"_s), crowdedReads);
    EXPECT_EQ(source->readersStarted(u"work.ics"_s), workReads);
    calendar.stop();
}

// A hundred daily rules that never match: libical searches on for each, without end.
QByteArray calendarScaleNeverFile() {
    QByteArray never;
    for (int i = 0; i < 100; ++i)
        never += "BEGIN:VEVENT\r\nUID:never-" + QByteArray::number(i) + "\r\nDTSTART:2020010" +
                 QByteArray::number(1 + i % 9) + "T0" + QByteArray::number(i % 10) +
                 "0000Z\r\nSUMMARY:Never\r\nRRULE:FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30\r\nEND:VEVENT\r\n";
    return calendarScaleFile(never);
}

// Ten files that each run the reader to its limit sit before the one good calendar by name:
// the good one shows before any of them is given up on, each is named once stopped, and
// none is read again while it is unchanged.
TEST(CalendarScale, TenHostileFilesDoNotHoldUpTheGoodCalendar) {
    testing::TempHome home;
    QList<std::pair<QString, QByteArray>> files;
    for (int i = 0; i < 10; ++i)
        files.append({u"hostile-"_s + QString::number(i) + u".ics"_s, calendarScaleNeverFile()});
    files.append({u"work.ics"_s, calendarScaleLongTitle(6)});
    const QString folder = calendarScaleFolder(home, files);
    for (const auto& [name, bytes] : files)
        calendarScaleSettleFile(folder + u'/' + name);
    Preferences defaults = Preferences::inMemory();
    auto timers = std::make_shared<FakeTimers>(calendarScaleAt(10, 1));
    DesktopEventSource::ReaderLimits limits;
    limits.cpuSeconds = 1;  // each hostile file's own limit
    limits.fileDeadline = 120'000;
    limits.firstLook = 300;
    limits.overall = 600'000;  // one read, however loaded the machine
    CalendarController::Platform platform = calendarScalePlatform(folder, limits, timers);
    auto* source = static_cast<DesktopEventSource*>(platform.source.get());
    CalendarController calendar(defaults, true, std::move(platform));
    std::optional<qsizetype> namedWhenShown;
    QObject::connect(&calendar, &CalendarController::changed, [&] {
        if (!namedWhenShown && calendarScaleShows(calendar, u"tttttt"_s))
            namedWhenShown = calendar.skipped().size();
    });
    calendar.start();
    calendarScaleSettle(calendar, "ten hostile files beside a good one");
    ASSERT_TRUE(namedWhenShown.has_value());
    EXPECT_EQ(*namedWhenShown, 0);
    ASSERT_EQ(calendar.skipped().size(), 10);
    for (const SkippedCalendar& skipped : calendar.skipped())
        EXPECT_EQ(skipped.why, SkippedCalendar::Why::tooSlow) << skipped.name.toStdString();
    EXPECT_TRUE(calendarScaleShows(calendar, u"tttttt"_s));

    // Read again unchanged: no reader starts, and the ten stay named.
    const int readers = source->readersStarted();
    const QList<SkippedCalendar> skipped = calendar.skipped();
    timers->advance(CalendarController::readInterval);
    calendar.refreshAuthorization();
    calendarScaleSettle(calendar, "the read again");
    EXPECT_EQ(source->readersStarted(), readers);
    EXPECT_EQ(calendar.skipped(), skipped);
    EXPECT_TRUE(calendarScaleShows(calendar, u"tttttt"_s));
    calendar.stop();
}

// Bytes the allocator hands out now.
size_t calendarScaleHeap() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// A calendar folder of 100,000 files: it is walked off the GUI thread, once per change,
// keeping only the names that are read, and the GUI thread stays free.
TEST(CalendarScale, AFolderOfAHundredThousandFilesCostsTheGuiThreadNothing) {
    testing::TempHome home;
    const QString folder = calendarScaleFolder(home, {{u"a-work.ics"_s, calendarScaleLongTitle(6)}});
    constexpr int files = 100'000;
    for (int i = 0; i < files; ++i) {
        QFile file(folder + u"/n-"_s + QString::number(i).rightJustified(6, u'0') + u".ics"_s);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    Preferences defaults = Preferences::inMemory();
    auto timers = std::make_shared<FakeTimers>(calendarScaleAt(10, 1));
    CalendarController::Platform platform = calendarScalePlatform(folder, {}, timers);
    auto* source = static_cast<DesktopEventSource*>(platform.source.get());
    CalendarController calendar(defaults, true, std::move(platform));
    CalendarPane pane(calendar);
    pane.resize(420, 600);
    pane.show();
    const size_t before = calendarScaleHeap();
    testing::MainThreadStallProbe probe;
    calendar.start();
    calendarScaleSettle(calendar, "the folder's first read");
    EXPECT_TRUE(calendarScaleShows(calendar, u"tttttt"_s));
    EXPECT_EQ(calendar.filesLeftOut(), files + 1 - DesktopEventSource::fileLimit);
    // The watch follows the files that are read, not the folder's hundred thousand.
    {
        testing::HangGuard guard("the watch of the files read");
        while (source->watchedFiles().size() != DesktopEventSource::fileLimit)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    // A change to the folder: one more walk, still off the GUI thread.
    {
        QFile file(folder + u"/b-new.ics"_s);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    {
        testing::HangGuard guard("the folder's change");
        while (calendar.filesLeftOut() != files + 2 - DesktopEventSource::fileLimit) {
            timers->advance(CalendarController::readInterval);
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
    }
    calendarScaleSettle(calendar, "the folder's second read");
    EXPECT_TRUE(probe.noStall("a folder of 100,000 files"));
    EXPECT_TRUE(source->watchedFiles().contains(folder + u"/b-new.ics"_s));
    EXPECT_EQ(source->watchedFiles().size(), DesktopEventSource::fileLimit);
    // What stays is a few hundred names, not the folder's.
    EXPECT_LT(calendarScaleHeap(), before + 8 * 1024 * 1024);
    calendar.stop();
}

}  // namespace
}  // namespace quillmoor
