#include <gtest/gtest.h>

#include <chrono>
#include <memory>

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

// `count` half-hour meetings starting within the minute from 10:00.
QByteArray calendarScaleMeetings(const QByteArray& prefix, int count) {
    QByteArray events;
    for (int i = 0; i < count; ++i) {
        const double start = calendarScaleAt(10, 0, i % 60);
        events += "BEGIN:VEVENT\r\nUID:" + prefix + QByteArray::number(i) + "\r\nSUMMARY:Meeting " +
                  QByteArray::number(i) + "\r\nDTSTART:" + calendarScaleStamp(start) + "\r\nDTEND:" +
                  calendarScaleStamp(start + 1800) + "\r\nEND:VEVENT\r\n";
    }
    return calendarScaleFile(events);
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
         DesktopEventSource::entryLimit, CalendarController::reminderLimit},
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
        testing::HangGuard guard("a stopped file beside a normal one", std::chrono::seconds(40));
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

}  // namespace
}  // namespace quillmoor
