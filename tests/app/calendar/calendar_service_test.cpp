#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimeZone>

#include "app/controllers/calendar/calendar_controller.h"
#include "app/platform/desktop_event_source.h"
#include "core/foundation/preferences.h"
#include "support/calendar_service_bus.h"
#include "support/fake_timers.h"
#include "support/hang_guard.h"
#include "support/process_stats.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {


// Runs the service filler (built beside this program) on the test's bus.
QString settleFill(const QStringList& arguments) {
    QProcess fill;
    fill.start(QCoreApplication::applicationDirPath() + u"/calendar_service_fill"_s, arguments);
    if (!fill.waitForFinished(60'000) || fill.exitStatus() != QProcess::NormalExit || fill.exitCode() != 0) {
        ADD_FAILURE() << "calendar_service_fill " << arguments.join(u' ').toStdString() << ": "
                      << fill.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(fill.readAllStandardOutput().trimmed());
}

// Processor ticks the calendar service's calendar programs on the bus at `address` used;
// none when no such program runs.
std::optional<qint64> settleFactoryTicks(const QByteArray& address) {
    std::optional<qint64> ticks;
    testing::forEachProcess([&](const QString& pid, const QByteArray& name, const QList<QByteArray>& fields) {
        if (!name.startsWith("evolution-calen") || fields.size() <= 12)
            return;
        // The bus starts them detached, and tells them its address.
        QFile environment(u"/proc/"_s + pid + u"/environ"_s);
        if (!environment.open(QIODevice::ReadOnly) ||
            !environment.readAll().split('\0').contains("DBUS_STARTER_ADDRESS=" + address))
            return;
        ticks = ticks.value_or(0) + fields[11].toLongLong() + fields[12].toLongLong();
    });
    return ticks;
}

// A subscribed calendar holds a rule on a day that never comes beside "Work" with a single
// and a weekly meeting. Its read is stopped at its limit and it is named, Work's meetings
// show, and the calendar service itself is left at rest: its query of the day expands no
// rule, so nothing of the hostile calendar keeps it busy once the reader has stopped.
TEST(CalendarService, AHostileCalendarLeavesTheServiceAtRestAndTheOthersShow) {
    testing::TempHome home;
    testing::CalendarServiceBus bus;
    if (!bus.running())
        GTEST_SKIP() << "Skipped: no dbus-daemon or calendar service installed";
    testing::HangGuard guard("a calendar that made the service spin", std::chrono::minutes(4));
    const QString work = settleFill({u"--calendar"_s, u"Work"_s});
    const QString subscribed = settleFill({u"--calendar"_s, u"Subscribed"_s});
    ASSERT_FALSE(work.isEmpty());
    ASSERT_FALSE(subscribed.isEmpty());
    settleFill({u"--event"_s, work,
                u"BEGIN:VEVENT\r\nUID:planning\r\nSUMMARY:Planning\r\nDTSTART:20261214T100000Z\r\n"
                "DTEND:20261214T110000Z\r\nEND:VEVENT\r\n"_s});
    settleFill({u"--event"_s, work,
                u"BEGIN:VEVENT\r\nUID:standup\r\nSUMMARY:Standup\r\nDTSTART:20261102T090000Z\r\n"
                "DTEND:20261102T091500Z\r\nRRULE:FREQ=WEEKLY;BYDAY=MO\r\nEND:VEVENT\r\n"_s});
    QStringList hours, sixty;
    for (int i = 0; i < 24; ++i)
        hours << QString::number(i);
    for (int i = 0; i < 60; ++i)
        sixty << QString::number(i);
    settleFill({u"--event"_s, subscribed,
                u"BEGIN:VEVENT\r\nUID:feb30\r\nDTSTART:20200101T000000Z\r\nSUMMARY:Never\r\n"
                "RRULE:FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30;BYHOUR="_s +
                    hours.join(u',') + u";BYMINUTE="_s + sixty.join(u',') + u";BYSECOND="_s + sixty.join(u',') + u"\r\nEND:VEVENT\r\n"_s});

    DesktopEventSource source(home.path() + u"/no-folder"_s, true);
    DesktopEventSource::ReaderLimits quick;
    quick.serviceDeadline = 15'000;  // room for the normal calendars on a busy machine
    quick.listDeadline = 60'000;
    quick.listWait = 5'000;
    quick.overall = 120'000;  // every calendar starts in this read, however slow the listing
    source.setReaderLimits(quick);
    const double day = double(QDateTime(QDate(2026, 12, 14), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch());
    const EventRead read = source.readJob(day, day + 86400)();
    QStringList titles;
    for (const CalendarEntry& entry : read.entries)
        titles << entry.title();
    titles.sort();
    EXPECT_EQ(titles, (QStringList{u"Planning"_s, u"Standup"_s}));
    EXPECT_EQ(read.skipped, (QList<SkippedCalendar>{{u"Subscribed"_s, SkippedCalendar::Why::tooSlow}}));

    // The service comes to rest: a second without a tick of processor time. One still
    // expanding the rule of the day's query never does, and the guard ends the test.
    {
        testing::HangGuard rest("the calendar service's rest after the read", std::chrono::seconds(60));
        std::optional<qint64> ticks = settleFactoryTicks(bus.address().toUtf8());
        ASSERT_TRUE(ticks.has_value()) << "the calendar service's calendar program is not there";
        QElapsedTimer still;
        still.start();
        for (;;) {
            QThread::msleep(50);  // wait: poll
            const std::optional<qint64> now = settleFactoryTicks(bus.address().toUtf8());
            if (now != ticks) {
                ticks = now;
                still.restart();
            } else if (still.elapsed() >= 1000) {  // wait: lower bound
                break;
            }
        }
    }
}

// The calendar service's calendar programs on the bus at `address`, held (SIGSTOP) as a
// service that stops answering is, and let go at the end.
class HeldCalendarService {
public:
    explicit HeldCalendarService(const QByteArray& address) {
        testing::forEachProcess([&](const QString& pid, const QByteArray& name, const QList<QByteArray>&) {
            QFile environment(u"/proc/"_s + pid + u"/environ"_s);
            if (name.startsWith("evolution-calen") && environment.open(QIODevice::ReadOnly) &&
                environment.readAll().split('\0').contains("DBUS_STARTER_ADDRESS=" + address) &&
                ::kill(pid_t(pid.toInt()), SIGSTOP) == 0)
                m_held.append(pid_t(pid.toInt()));
        });
    }
    ~HeldCalendarService() {
        for (const pid_t pid : std::as_const(m_held))
            ::kill(pid, SIGCONT);
    }
    HeldCalendarService(const HeldCalendarService&) = delete;
    HeldCalendarService& operator=(const HeldCalendarService&) = delete;

    bool any() const { return !m_held.isEmpty(); }

private:
    QList<pid_t> m_held;
};

// Calendar views the service was asked to start, seen on the bus.
class StartedViews {
public:
    explicit StartedViews(const QString& address) {
        m_monitor.start(u"dbus-monitor"_s,
                        {u"--address"_s, address,
                         u"type='method_call',interface='org.gnome.evolution.dataserver.CalendarView',member='Start'"_s});
        EXPECT_TRUE(m_monitor.waitForStarted(60'000));
    }
    ~StartedViews() {
        m_monitor.kill();
        m_monitor.waitForFinished(60'000);
    }
    int count() {
        m_output += m_monitor.readAllStandardOutput();
        return int(m_output.count("member=Start"));
    }

private:
    QProcess m_monitor;
    QByteArray m_output;
};

bool settleMapsLibrary(const QByteArray& name) {
    QFile maps(u"/proc/self/maps"_s);
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QByteArray('/' + name));
}

// The service stops answering while the app watches three of its calendars. Turning the
// Calendar module off and quitting wait on nothing of it: a view stopped from the app
// would wait 25 s for each calendar, longer than the guard for three. The app holds none
// of the service's client, so no call into the service can hold its GUI thread.
TEST(CalendarService, AStoppedServiceHoldsNeitherTheModuleTurningOffNorQuit) {
    testing::TempHome home;
    testing::CalendarServiceBus bus;
    if (!bus.running())
        GTEST_SKIP() << "Skipped: no dbus-daemon or calendar service installed";
    testing::HangGuard guard("watching the calendar service", std::chrono::minutes(4));
    for (const QString& name : {u"Work"_s, u"Team"_s, u"Home"_s})
        ASSERT_FALSE(settleFill({u"--calendar"_s, name}).isEmpty());
    StartedViews views(bus.address());
    Preferences defaults = Preferences::inMemory();
    CalendarController::Platform platform;
    auto source = std::make_shared<DesktopEventSource>(home.path() + u"/no-folder"_s, true);
    platform.source = source;
    platform.followActivation = false;
    auto calendar = std::make_unique<CalendarController>(defaults, true, platform);
    calendar->start();
    while (views.count() < 3)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const pid_t watch = pid_t(source->serviceWatchProcess());
    ASSERT_GT(watch, 0);
    HeldCalendarService held(bus.address().toUtf8());
    ASSERT_TRUE(held.any());
    {
        testing::HangGuard quick("turning the Calendar module off and quitting", std::chrono::minutes(1));
        calendar->stop();
        EXPECT_EQ(source->serviceWatchProcess(), 0);
        platform = {};
        calendar.reset();
        source.reset();
    }
    EXPECT_FALSE(settleMapsLibrary("libecal-2.0.so"));
    EXPECT_FALSE(settleMapsLibrary("libquillmoor_calendar.so"));
    // The program that held the views ends and is reaped.
    while (::kill(watch, 0) == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// The program holding the service's views is started again when it ends on its own (a
// crash, a limit), later each time; one that finds no service is left ended.
TEST(CalendarService, AServiceWatchThatEndsOnItsOwnStartsAgainLater) {
    testing::TempHome home;
    testing::CalendarServiceBus bus;
    if (!bus.running())
        GTEST_SKIP() << "Skipped: no dbus-daemon or calendar service installed";
    testing::HangGuard guard("the calendar service's watch starting again", std::chrono::minutes(2));
    const auto timers = std::make_shared<FakeTimers>();
    // The folder's parent is watched too: one of the test's own, so that a write into the
    // home (a service starting, a late save of an earlier test) arms no read's settle.
    const QString parent = home.path() + u"/calendars"_s;
    ASSERT_TRUE(QDir().mkpath(parent));
    DesktopEventSource source(parent + u"/none"_s, true, nullptr, timers);
    const auto spinUntil = [](auto done) {
        while (!done())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    };
    source.setWatching(true);
    for (const double wait : {DesktopEventSource::watchRestart, DesktopEventSource::watchRestart * 2}) {
        const qint64 watch = source.serviceWatchProcess();
        ASSERT_GT(watch, 0);
        ASSERT_EQ(::kill(pid_t(watch), SIGKILL), 0);
        spinUntil([&] { return source.serviceWatchProcess() == 0; });
        ASSERT_FALSE(timers->waits().empty());
        ASSERT_EQ(timers->waits().back(), wait);
        timers->advance(wait - 0.1);
        EXPECT_EQ(source.serviceWatchProcess(), 0);
        timers->advance(0.1);
        EXPECT_GT(source.serviceWatchProcess(), 0);
        EXPECT_NE(source.serviceWatchProcess(), watch);
    }
    source.setWatching(false);

    // No service to reach: the watch ends by itself and nothing starts it again.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(home.path()) + "/no-bus");
    source.setWatching(true);
    spinUntil([&] { return source.serviceWatchProcess() == 0; });
    EXPECT_EQ(timers->pending(), 0);
    source.setWatching(false);
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
}

}  // namespace
}  // namespace quillmoor
