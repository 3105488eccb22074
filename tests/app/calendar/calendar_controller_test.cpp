/*
 * Drives a calendar controller with a fake clock in a fixed time zone and checks when reminders
 * come, when reads start and which results are accepted. With `make`, a test fills the fake
 * source, starts the controller and advances the clock; reads run at once on the test's thread or
 * wait in a list until the test finishes them. With `makeWithWorkers`, reads run on real threads,
 * so the test spins the event loop until a result arrives. The clock, source and preferences
 * belong to the fixture and are shared with the controller, so a test that wants another start
 * time replaces the timers before it makes the controller.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <mutex>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QThreadPool>
#include <QtCore/QTimeZone>

#include "app/controllers/crown/module_notice.h"
#include "app/controllers/calendar/calendar_controller.h"
#include "app/controllers/modules/module_center.h"
#include "core/foundation/preferences.h"
#include "app/platform/desktop_event_source.h"
#include "core/calendar/meeting_link.h"
#include "support/fake_timers.h"
#include "support/hang_guard.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// A fixed offset of 3600 seconds has no daylight saving and does not depend on the zone of the
// machine that runs the tests.
const QTimeZone kCalendarTestZone(3600);

// 14 December 2026 at a local time of UTC+1.
double at(int hour, int minute, int second = 0) {
    // The result is in UTC seconds, so `at(10, 0)` is 09:00 UTC. The calendar files further down
    // write the same moment as `20261214T090000Z`.
    return double(QDateTime(QDate(2026, 12, 14), QTime(hour, minute, second), kCalendarTestZone).toSecsSinceEpoch());
}

// Builds a timed entry whose id is the uid, an `@` and the start in seconds. Moving a meeting
// therefore gives it a new id, while a new title alone keeps the id; the tests on moved and
// repeating meetings rest on this.
CalendarEntry meeting(const QString& uid, int hour, int minute, int minutes, std::optional<QString> location = {},
                      const QString& title = u"Standup"_s) {
    const double start = at(hour, minute);
    // The length is given in minutes and the end is stored in seconds: 30 minutes from 10:00 adds
    // 1800. The link is searched for in the location alone, so a meeting without a location has
    // nothing to find one in.
    return CalendarEntry(uid + u'@' + QString::number(qint64(start)), title, start, start + minutes * 60, false,
                         u"Work"_s, location, MeetingLink::find({location}));
}

// An event source held in memory. Tests change its public fields between reads and call `announce`
// to say that something changed; changing `entries` alone sends no signal.
class FakeEventSource final : public EventSource {
public:
    bool answering = true;
    QList<CalendarEntry> entries;
    bool watching = false;
    int folderMade = 0;
    int reads = 0;
    // Reads that say their bound left calendars for another read.
    int readsWithMore = 0;

    bool answers() const override { return answering; }
    std::function<EventRead()> readJob(double, double, Progress = {}) override {
        // A read is counted when its job is made, not when the job runs, so a held read already
        // shows in `reads`.
        ++reads;
        const bool more = readsWithMore > 0;
        // Each job made uses up one of these. With a value of 1 the first read reports more to
        // come and the second does not.
        if (more)
            --readsWithMore;
        // The job copies the answer and the entries as they are now. A held read therefore returns
        // the calendar as it was when the read was asked for, even if the test changes `entries`
        // before finishing it.
        return [answered = answering, list = entries, more] {
            EventRead read;
            read.answered = answered;
            read.entries = list;
            read.more = more;
            return read;
        };
    }
    void setWatching(bool on) override { watching = on; }
    // Making the folder also turns `answering` on, so a read made after it reports access where an
    // earlier one did not.
    QString makeFolder() override {
        ++folderMade;
        answering = true;
        return u"/calendars"_s;
    }
    void announce() { Q_EMIT changed(); }
};

class CalendarControllerTest : public ::testing::Test {
protected:
    Preferences m_defaults = Preferences::inMemory();
    // The clock starts at 09:50, ten minutes before the 10:00 meeting that many tests use, so its
    // reminder at the default lead of two minutes is still eight minutes away.
    std::shared_ptr<FakeTimers> m_timers = std::make_shared<FakeTimers>(at(9, 50));
    std::shared_ptr<FakeEventSource> m_source = std::make_shared<FakeEventSource>();
    // Reads finish at once, or wait here when `m_holdReads` is set.
    bool m_holdReads = false;
    // Each pair is a read's job and the callback that takes its result. Keeping them apart lets a
    // test deliver a result late, out of order or with other contents.
    QList<std::pair<std::function<EventRead()>, std::function<void(EventRead)>>> m_held;
    QList<QUrl> m_opened;
    QStringList m_folders;
    // The entry's id and the fake time at which its reminder came, in the order they came.
    QList<std::pair<QString, double>> m_reminders;

    // The fake clock and the test's zone, reading `source`; nothing follows activation.
    CalendarController::Platform platformReading(std::shared_ptr<EventSource> source) const {
        CalendarController::Platform platform;
        platform.source = std::move(source);
        platform.timers = m_timers;
        // The lambda holds its own pointer to the timers. If a test later puts new timers in
        // `m_timers`, a controller made earlier stays on its old clock and does not move with the
        // new one.
        platform.clock = [timers = m_timers] { return timers->now(); };
        platform.calendar = Calendar(kCalendarTestZone);
        platform.followActivation = false;
        return platform;
    }
    // A controller whose reads run on its own workers, as the app's do.
    std::unique_ptr<CalendarController> makeWithWorkers(std::shared_ptr<EventSource> source) {
        // `dispatch` is left unset here, which is what leaves the reads to the controller's own
        // threads. The fake clock still decides when a read may start, but its result arrives in
        // real time.
        return std::make_unique<CalendarController>(m_defaults, true, platformReading(std::move(source)));
    }

    // Builds a controller whose reads, opened links and opened folders all end up in the fixture.
    // The callbacks hold `this`, so the controller must not outlive the fixture.
    std::unique_ptr<CalendarController> make() {
        CalendarController::Platform platform = platformReading(m_source);
        // Without `m_holdReads` the callback runs before `dispatch` returns, so after `start()`
        // the agenda is already filled and no event loop is needed.
        platform.dispatch = [this](std::function<EventRead()> job, std::function<void(EventRead)> done) {
            if (m_holdReads)
                m_held.append({std::move(job), std::move(done)});
            else
                done(job());
        };
        platform.openLink = [this](const QUrl& url) {
            m_opened << url;
            return true;
        };
        platform.openFolder = [this](const QString& path) {
            m_folders << path;
            return true;
        };
        auto controller = std::make_unique<CalendarController>(m_defaults, true, std::move(platform));
        // Set before the controller is handed out, because `start()` can already bring a reminder
        // when a meeting is under way.
        controller->onReminder = [this](const CalendarEntry& entry) {
            m_reminders.append({entry.id(), m_timers->now()});
        };
        return controller;
    }

    void finishHeldReads() {
        // The list is emptied before any callback runs. A callback may start the next read, which
        // then lands in the new `m_held` instead of growing the list being walked.
        const auto held = std::exchange(m_held, {});
        for (const auto& [job, done] : held)
            done(job());
    }
};

// From 09:50, 481 seconds lead to 09:58:01, just past the two-minute lead of the 10:00 meeting.
// The further hour runs past its end and must bring no second reminder.
TEST_F(CalendarControllerTest, AMeetingIsRemindedOnceAtItsLeadAndJoinOpensItsLink) {
    m_source->entries = {meeting(u"a"_s, 10, 0, 30, u"https://zoom.us/j/123456789"_s)};
    auto calendar = make();
    calendar->start();
    EXPECT_EQ(calendar->access(), CalendarController::Access::granted);
    ASSERT_EQ(calendar->agenda().entries().size(), 1);
    EXPECT_TRUE(m_reminders.isEmpty());
    m_timers->advance(8 * 60 + 1);  // 09:58:01
    ASSERT_EQ(m_reminders.size(), 1);
    // The timer fires `boundaryDelay` after the exact minute, and the recorded time is the fake
    // clock's at that moment, so the delay has to be part of the expected value.
    EXPECT_NEAR(m_reminders.front().second, at(9, 58) + CalendarController::boundaryDelay, 0.01);
    m_timers->advance(60 * 60);
    EXPECT_EQ(m_reminders.size(), 1);
    calendar->join(calendar->agenda().entries().front());
    EXPECT_EQ(m_opened, QList<QUrl>{QUrl(u"https://zoom.us/j/123456789"_s)});

    // The module center makes the notice of it.
    ModuleCenter center(m_defaults, std::nullopt, [] { return at(9, 58); }, Calendar(kCalendarTestZone));
    std::vector<ModuleNotice> notices;
    center.onNotice = [&](const ModuleNotice& notice) { notices.push_back(notice); };
    // The notice counts from the time passed in: a 10:00 start seen at 09:58 gives "In 2 minutes".
    center.announceMeeting(calendar->agenda().entries().front(), at(9, 58));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].detail, u"In 2 minutes · Join"_s);
    // The curtained form is optional, so it is asserted before it is read. Its title is a general
    // one that does not show the meeting's own.
    ASSERT_TRUE(notices[0].curtained);
    EXPECT_EQ(notices[0].curtained->title, u"Meeting reminder"_s);
}

// `join` passes on http and https links that name a host. Local files, other applications'
// schemes, scripts and a web link without a host open nothing.
TEST_F(CalendarControllerTest, JoinHandsOnOnlyWebLinks) {
    auto calendar = make();
    const struct {
        const char* link;
        bool opened;
    } cases[] = {
        {"https://zoom.us/j/123456789", true},
        {"HTTPS://meet.google.com/abc-defg-hij", true},
        {"http://example.org/call", true},
        {"file:///home/user/run.desktop", false},
        {"zoommtg://zoom.us/join?confno=1", false},
        {"javascript:alert(1)", false},
        {"https:///no-host", false},
    };
    for (const auto& c : cases) {
        m_opened.clear();
        // QUrl lowercases the scheme while parsing, which is why the link written with `HTTPS`
        // counts as a web link.
        const QUrl link(QString::fromLatin1(c.link));
        // The link goes straight into the entry without passing through `MeetingLink::find`, so
        // the check has to happen in `join` itself.
        calendar->join(CalendarEntry(u"x"_s, u"Call"_s, at(10, 0), at(10, 30), false, u"Work"_s, std::nullopt, link));
        EXPECT_EQ(m_opened.size(), c.opened ? 1 : 0) << c.link;
    }
}

// The stored value is a number of minutes, and only 0, 1, 2, 5 and 10 have a case. A missing
// value, a number between the cases or text that is no number reads as two minutes.
TEST_F(CalendarControllerTest, TheStoredLeadReadsAsOneOfItsCases) {
    const struct {
        QVariant stored;
        MeetingReminderLead lead;
    } cases[] = {
        {QVariant(), MeetingReminderLead::twoMinutes},      {QVariant(0), MeetingReminderLead::off},
        {QVariant(1), MeetingReminderLead::oneMinute},      {QVariant(3), MeetingReminderLead::twoMinutes},
        {QVariant(5), MeetingReminderLead::fiveMinutes},    {QVariant(10), MeetingReminderLead::tenMinutes},
        {QVariant(u"10"_s), MeetingReminderLead::tenMinutes},  // the settings file keeps text
        {QVariant(2.5), MeetingReminderLead::twoMinutes},   {QVariant(u"soon"_s), MeetingReminderLead::twoMinutes},
    };
    for (const auto& c : cases) {
        Preferences defaults = Preferences::inMemory();
        // An invalid variant stands for a setting that was never written, so nothing is stored for
        // that case.
        if (c.stored.isValid())
            defaults.setValue(CalendarController::leadKey, c.stored);
        EXPECT_EQ(CalendarController::storedLead(defaults), c.lead) << c.stored.toString().toStdString();
    }
    // The same rule seen through a controller: a stored 3 has no case of its own and shows as "2
    // min".
    m_defaults.setValue(CalendarController::leadKey, 3);
    EXPECT_EQ(title(make()->lead()), u"2 min"_s);
}

// At 09:53 a ten-minute lead for a 10:00 meeting points to 09:50, which has passed. Raising the
// lead must not remind at once, and the old 09:58 no longer counts, so the next boundary is the
// start of the meeting.
TEST_F(CalendarControllerTest, RaisingTheLeadRemindsAtTheNextBoundaryNotAtOnce) {
    m_timers = std::make_shared<FakeTimers>(at(9, 53));  // the meeting is 7 minutes away
    m_source->entries = {meeting(u"a"_s, 10, 0, 30)};
    auto calendar = make();
    calendar->start();
    calendar->setLead(MeetingReminderLead::tenMinutes);
    // Checks the key by its text and the value as plain minutes, which is the form a settings file
    // written earlier holds.
    EXPECT_EQ(m_defaults.number(u"meetingReminderLead"_s), 10);
    EXPECT_TRUE(m_reminders.isEmpty());
    // 419 seconds from 09:53 is 09:59:59, a second before the start; the two seconds after it
    // cross the boundary.
    m_timers->advance(6 * 60 + 59);
    EXPECT_TRUE(m_reminders.isEmpty());
    m_timers->advance(2);
    ASSERT_EQ(m_reminders.size(), 1);
    EXPECT_NEAR(m_reminders.front().second, at(10, 0) + CalendarController::boundaryDelay, 0.01);
    // Lowering it after the reminder brings no second one.
    calendar->setLead(MeetingReminderLead::oneMinute);
    m_timers->advance(3600);
    EXPECT_EQ(m_reminders.size(), 1);
}

// Reminders due at the same moment follow the agenda's order, not the source's: "Alpha" (b) comes
// before "Beta" (a) although the source lists a first.
TEST_F(CalendarControllerTest, AMovedMeetingIsRemindedAgainAndTwoAtOnceInAgendaOrder) {
    m_source->entries = {meeting(u"a"_s, 10, 0, 30, {}, u"Beta"_s), meeting(u"b"_s, 10, 0, 30, {}, u"Alpha"_s)};
    auto calendar = make();
    calendar->start();
    m_timers->advance(8 * 60 + 1);
    ASSERT_EQ(m_reminders.size(), 2);
    EXPECT_TRUE(m_reminders[0].first.startsWith(u"b@"_s));
    EXPECT_TRUE(m_reminders[1].first.startsWith(u"a@"_s));
    // "a" moves to 10:15: a new occurrence, reminded at 10:13.
    m_source->entries = {meeting(u"a"_s, 10, 15, 30, {}, u"Beta"_s), meeting(u"b"_s, 10, 0, 30, {}, u"Alpha"_s)};
    // The last read was about eight minutes ago, longer than the read interval, so this change is
    // read at once and the agenda is current when the call returns.
    m_source->announce();
    EXPECT_EQ(m_reminders.size(), 2);
    // The clock reaches 10:13:01. Meeting a has a new id and is reminded again, while b keeps its
    // id and stays silent, which makes three reminders and not four.
    m_timers->advance(15 * 60);
    ASSERT_EQ(m_reminders.size(), 3);
    EXPECT_NEAR(m_reminders[2].second, at(10, 13) + CalendarController::boundaryDelay, 0.01);
}

// A meeting that has already started is still reminded for a short while. Four minutes after the
// start is within that grace and six minutes is past it.
TEST_F(CalendarControllerTest, AMeetingFirstSeenLateIsRemindedOnlyWithinItsGrace) {
    m_timers = std::make_shared<FakeTimers>(at(10, 4));
    m_source->entries = {meeting(u"a"_s, 10, 0, 30)};
    auto calendar = make();
    calendar->start();
    EXPECT_EQ(m_reminders.size(), 1);  // read four minutes after its start

    m_reminders.clear();
    // New timers for the second controller. The first one is still alive but keeps the old clock,
    // so it cannot add to the cleared list.
    m_timers = std::make_shared<FakeTimers>(at(10, 6));
    auto late = make();
    late->start();
    EXPECT_TRUE(m_reminders.isEmpty());
}

// A result counts only if it belongs to the newest read of a running controller. The test delivers
// one after `stop()` and another after the day's change has started a newer read; neither may
// touch the agenda.
TEST_F(CalendarControllerTest, ReadsThatEndAfterStopOrANewerReadChangeNothing) {
    m_source->entries = {meeting(u"a"_s, 10, 0, 30)};
    m_holdReads = true;
    auto calendar = make();
    calendar->start();
    EXPECT_TRUE(calendar->loading());
    calendar->stop();
    EXPECT_FALSE(calendar->loading());
    EXPECT_FALSE(m_source->watching);
    finishHeldReads();
    EXPECT_TRUE(calendar->agenda().entries().isEmpty());

    calendar->start();
    ASSERT_EQ(m_held.size(), 1);
    // Taking the older read out of the list lets its callback run last, after the newer read has
    // been accepted.
    auto older = m_held.takeFirst();
    // The day changes while the read runs: the read of the new day replaces it.
    m_source->entries = {meeting(u"a"_s, 10, 0, 30), meeting(u"b"_s, 11, 0, 30)};
    // `QTime` has no 24:00, so midnight is written as 23:59:59 plus one second. From 09:50 that is
    // 51000 seconds.
    m_timers->advance(at(23, 59, 59) + 1 - m_timers->now());
    ASSERT_EQ(m_held.size(), 1);
    finishHeldReads();
    EXPECT_EQ(calendar->agenda().entries().size(), 2);
    // An answered read without entries would empty the agenda if it were accepted, so the two
    // entries still there show that it was dropped.
    EventRead empty;
    empty.answered = true;
    older.second(empty);
    EXPECT_EQ(calendar->agenda().entries().size(), 2);
    EXPECT_EQ(m_timers->pending(), 1);  // the day's change (the meetings are over)
    calendar->stop();
    // Stopping takes back the timer for the day's change as well and empties the agenda, so
    // nothing fires later.
    EXPECT_EQ(m_timers->pending(), 0);
    EXPECT_TRUE(calendar->agenda().entries().isEmpty());
}

// Changes are gathered, not queued: however many arrive while a read runs or within the interval,
// one read follows. It starts one interval after the previous read started, and the agenda stays
// in place meanwhile.
TEST_F(CalendarControllerTest, ChangesDuringAReadOrInABurstBringOneReadPerInterval) {
    m_source->entries = {meeting(u"a"_s, 10, 0, 30)};
    m_holdReads = true;
    auto calendar = make();
    calendar->start();
    ASSERT_EQ(m_source->reads, 1);
    // Changes while the read runs neither stop it nor start another beside it.
    for (int i = 0; i < 5; ++i)
        m_source->announce();
    // A refresh asked for by hand follows the same rule as an announced change and does not start
    // a read beside the running one.
    calendar->refreshAuthorization();
    EXPECT_EQ(m_source->reads, 1);
    EXPECT_EQ(m_held.size(), 1);
    // One read follows it, a read's interval after the first one started.
    finishHeldReads();
    EXPECT_EQ(calendar->agenda().entries().size(), 1);
    EXPECT_EQ(m_source->reads, 1);
    // The clock has stood still since the first read started, so the interval still has its full
    // length to run. Stopping 0.1 seconds short shows that the read does not come early.
    m_timers->advance(CalendarController::readInterval - 0.1);
    EXPECT_EQ(m_source->reads, 1);
    m_timers->advance(0.1);
    EXPECT_EQ(m_source->reads, 2);
    finishHeldReads();
    // The second read has served all the changes before it, so with nothing new announced a long
    // wait brings no third.
    m_timers->advance(10 * CalendarController::readInterval);
    EXPECT_EQ(m_source->reads, 2);

    // A file rewritten every second: one read per interval, the agenda shown throughout.
    const int before = m_source->reads;
    for (int second = 0; second < 30; ++second) {
        m_source->entries = {meeting(u"a"_s, 10, 0, 30, {}, u"Version "_s + QString::number(second))};
        m_source->announce();
        finishHeldReads();
        EXPECT_EQ(calendar->agenda().entries().size(), 1) << second;
        m_timers->advance(1);
    }
    // Finishes what is still held, lets a waiting read start and finishes that too. Without these
    // steps the last change could still be waiting when the title is checked.
    finishHeldReads();
    m_timers->advance(CalendarController::readInterval);
    finishHeldReads();
    // Thirty seconds hold about `30 / readInterval` reads. The slack on both sides allows for
    // where the first and last reads fall in their intervals.
    EXPECT_LE(m_source->reads - before, int(30 / CalendarController::readInterval) + 2);
    EXPECT_GE(m_source->reads - before, int(30 / CalendarController::readInterval) - 1);
    // The loop's last title must win: a change that comes after a read has started is picked up by
    // a later read, not lost.
    EXPECT_EQ(calendar->agenda().entries().front().title(), u"Version 29"_s);
}

// A read that reports more to come brings another one without any change being announced. The wait
// between them does not count as loading, and the second read reports nothing more, so the chain
// ends there.
TEST_F(CalendarControllerTest, AReadThatReachedItsBoundAsksForAnotherAfterTheInterval) {
    m_source->readsWithMore = 1;
    auto calendar = make();
    calendar->start();
    EXPECT_EQ(m_source->reads, 1);
    EXPECT_FALSE(calendar->loading());
    m_timers->advance(CalendarController::readInterval);
    EXPECT_EQ(m_source->reads, 2);
    m_timers->advance(10 * CalendarController::readInterval);
    EXPECT_EQ(m_source->reads, 2);
}

// A read whose result equals the agenda signals that loading began and ended but not that the
// agenda changed, so listeners do not redraw for nothing.
TEST_F(CalendarControllerTest, AnEqualReadPublishesNothing) {
    m_source->entries = {meeting(u"a"_s, 10, 0, 30), meeting(u"b"_s, 11, 0, 30)};
    auto calendar = make();
    calendar->start();
    int changes = 0;
    int loadings = 0;
    // Connected after `start()`, so the signals of the first read are not counted.
    QObject::connect(calendar.get(), &CalendarController::changed, [&] { ++changes; });
    QObject::connect(calendar.get(), &CalendarController::loadingChanged, [&] { ++loadings; });
    // With the interval over, the refresh below reads at once instead of being put off, and its
    // signals have come by the time they are checked.
    m_timers->advance(CalendarController::readInterval);
    calendar->refreshAuthorization();
    EXPECT_EQ(m_source->reads, 2);
    EXPECT_EQ(loadings, 2);  // on and off
    EXPECT_EQ(changes, 0);
    // A different one does.
    m_source->entries.removeLast();
    m_timers->advance(CalendarController::readInterval);
    m_source->announce();
    EXPECT_EQ(changes, 1);
}

TEST_F(CalendarControllerTest, WithoutACalendarTheFolderButtonMakesOneAndReadsIt) {
    m_source->answering = false;
    auto calendar = make();
    calendar->start();
    EXPECT_EQ(calendar->access(), CalendarController::Access::notDetermined);
    EXPECT_TRUE(calendar->agenda().entries().isEmpty());
    // Added after the first read, so these entries can reach the agenda only through the read that
    // `requestAccess` starts.
    m_source->entries = {meeting(u"a"_s, 10, 0, 30)};
    // Makes the folder, opens it and reads again in one call. The clock has not moved since
    // `start()`, so this read does not wait for the interval.
    calendar->requestAccess();
    EXPECT_EQ(m_source->folderMade, 1);
    EXPECT_EQ(m_folders, QStringList{u"/calendars"_s});
    EXPECT_EQ(calendar->access(), CalendarController::Access::granted);
    EXPECT_EQ(calendar->agenda().entries().size(), 1);
}

TEST_F(CalendarControllerTest, TheDayChangeReadsTheNewDayAndKeepsWhatWasAnnounced) {
    m_timers = std::make_shared<FakeTimers>(at(23, 50));
    // A meeting from 23:58 to 00:30 belongs to both days.
    const double spanning = at(23, 58);
    // 32 minutes from 23:58 is 00:30, so the entry is returned for both days with the same id.
    const CalendarEntry late(u"late@1"_s, u"Late"_s, spanning, spanning + 32 * 60, false, {}, {}, {});
    m_source->entries = {late};
    auto calendar = make();
    calendar->start();
    // 361 seconds from 23:50 is 23:56:01, just past the late meeting's two-minute lead.
    m_timers->advance(6 * 60 + 1);
    ASSERT_EQ(m_reminders.size(), 1);
    // One minute after 23:59 is midnight, and 30 more make 00:30. That meeting's reminder is due
    // at 00:28, so it cannot add to the count at 00:00:01.
    const double tomorrow = at(23, 59) + 60 + 30 * 60;
    m_source->entries = {late, CalendarEntry(u"next@1"_s, u"Next"_s, tomorrow, tomorrow + 600, false, {}, {}, {})};
    m_timers->advance(4 * 60);  // 00:00:01, still within the late meeting's grace
    EXPECT_EQ(calendar->agenda().entries().size(), 2);
    // The record of what was announced survives the change of day. Without it the late meeting,
    // still in its grace, would be reminded a second time.
    EXPECT_EQ(m_reminders.size(), 1);
}

TEST_F(CalendarControllerTest, ASeriesEveryMinuteBringsAtMostTheDaysReminderLimit) {
    // A hundred one-minute meetings from 10:00 to 11:39. They share a uid but differ in their
    // start, so each has an id of its own and would be due a reminder.
    for (int minute = 0; minute < 100; ++minute)
        m_source->entries.append(meeting(u"tick"_s, 10 + minute / 60, minute % 60, 1));
    auto calendar = make();
    calendar->start();
    m_timers->advance(3 * 3600);
    EXPECT_EQ(m_reminders.size(), CalendarController::reminderLimit);
    ASSERT_FALSE(m_reminders.isEmpty());
    // The limit is used up in order of time, so the first reminder is the one for 10:00 and the
    // later meetings go without.
    EXPECT_TRUE(m_reminders.front().first.endsWith(QString::number(qint64(at(10, 0)))));
}

// Spins the event loop until `done` holds, for a minute at most.
template <typename Done>
void calendarSpinUntil(const char* what, Done done) {
    // Ends a wait that would otherwise hang, and names what was being waited for.
    testing::HangGuard guard(what);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// The messages written while it exists: quit says when it leaves a read behind at its bound.
class CalendarQuitMessages {
public:
    CalendarQuitMessages() {
        // A message handler is a plain function and can capture nothing, so it finds the text
        // through this static pointer. It is set before the handler is installed, because a
        // message may come right away. Just one such object may exist at a time.
        s_text = &m_text;
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            s_text->append(text + u'\n');
        });
    }
    ~CalendarQuitMessages() {
        // The handler is put back before the pointer is cleared; in the other order a message in
        // between would be written through null.
        qInstallMessageHandler(m_previous);
        s_text = nullptr;
    }
    // A copy would put the old handler back a second time and leave the static pointer at the
    // wrong text.
    CalendarQuitMessages(const CalendarQuitMessages&) = delete;
    CalendarQuitMessages& operator=(const CalendarQuitMessages&) = delete;
    const QString& text() const { return m_text; }
    // Recognises the message by its words. If the controller's wording changes, this has to change
    // with it, or the check that uses it would pass without testing anything.
    bool leftARead() const { return m_text.contains(u"did not end in time"_s); }

private:
    static inline QString* s_text = nullptr;
    QString m_text;
    QtMessageHandler m_previous = nullptr;
};

// Reads that run until they are cancelled (or released), counting what happens to them;
// one that ignores the cancel runs until it is released.
class StubbornEventSource final : public EventSource {
public:
    // Shared by the source and its jobs through a shared pointer, so a job left running after the
    // source is gone still has a valid mutex and condition. Its fields are read and written under
    // `mutex` once a job may be running.
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        int started = 0;
        int cancelled = 0;
        int epoch = 0;
        bool release = false;
        bool ignoresCancel = false;
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    bool answers() const override { return true; }
    std::function<EventRead()> readJob(double, double, Progress = {}) override {
        std::lock_guard lock(state->mutex);
        // The job remembers the epoch at which it was made. A cancel raises the epoch, so it also
        // ends a job that was made before the cancel but had not yet begun to run.
        return [state = state, epoch = state->epoch] {
            std::unique_lock lock(state->mutex);
            ++state->started;
            state->wake.notify_all();
            // The wait gives up the mutex while it sleeps, which lets `cancelReads` and the test
            // change the state. It ends on a release, on a cancel that is not ignored, or after
            // 600 seconds.
            state->wake.wait_for(lock, std::chrono::seconds(600), [&] {
                return (state->epoch != epoch && !state->ignoresCancel) || state->release;
            });
            // However the wait ended, the result is an answered read without entries, which gives
            // the controller access and an empty agenda.
            EventRead read;
            read.answered = true;
            return read;
        };
    }
    void setWatching(bool) override {}
    void cancelReads() override {
        std::lock_guard lock(state->mutex);
        // Raised under the lock and followed by a wake-up, so a sleeping job checks its condition
        // again and sees the new epoch.
        ++state->epoch;
        ++state->cancelled;
        state->wake.notify_all();
    }
    QString makeFolder() override { return {}; }
    void announce() { Q_EMIT changed(); }

    // Runs the check under the lock, so it sees the counters in one consistent state while workers
    // may be changing them.
    template <typename Check>
    bool holds(Check check) {
        std::lock_guard lock(state->mutex);
        return check(*state);
    }
};

// Runs the same course twice, with a read that obeys the cancel and with one that does not.
// Destroying the controller must return in both cases, without waiting out the 600 seconds.
TEST_F(CalendarControllerTest, ReadsRunOnTheirOwnWorkersAndAChangeWaitsWhileQuitStopsThem) {
    for (const bool ignoresCancel : {false, true}) {
        SCOPED_TRACE(ignoresCancel ? "a read that ignores the cancel" : "a read that ends when cancelled");
        auto source = std::make_shared<StubbornEventSource>();
        source->state->ignoresCancel = ignoresCancel;
        auto calendar = makeWithWorkers(source);
        calendar->start();
        calendarSpinUntil("the first read", [&] { return source->holds([](auto& s) { return s.started == 1; }); });
        // Painting waits on Qt's global pool: no read may sit there.
        EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);

        // A change while it runs neither stops it nor starts a second beside it.
        source->announce();
        EXPECT_TRUE(source->holds([](auto& s) { return s.cancelled == 0; }));
        {
            // The flag is set under the mutex the worker waits with, so the wake-up cannot slip in
            // between its check and its sleep.
            std::lock_guard lock(source->state->mutex);
            source->state->release = true;
            source->state->wake.notify_all();
        }
        calendarSpinUntil("the first read's result", [&] { return !calendar->loading(); });
        EXPECT_EQ(calendar->access(), CalendarController::Access::granted);
        // The change announced earlier is still waiting: the fake clock has not moved, so its read
        // is not yet due.
        EXPECT_TRUE(source->holds([](auto& s) { return s.started == 1; }));
        {
            // Taken back before the next read starts, or that read would end at once and none
            // would be running at quit.
            std::lock_guard lock(source->state->mutex);
            source->state->release = false;
        }
        // The read the change asked for starts at the interval's end.
        m_timers->advance(CalendarController::readInterval);
        calendarSpinUntil("a read at quit", [&] { return source->holds([](auto& s) { return s.started == 2; }); });
        // The read would run for 600 s: quit cancels it and, if it does not end, leaves it.
        {
            testing::HangGuard guard("quitting beside a read that would run 600 s");
            calendar.reset();
        }
        EXPECT_TRUE(source->holds([](auto& s) { return s.cancelled >= 1; }));
        {
            // Frees the worker that ignored the cancel, which would otherwise sleep on after the
            // test. It can still be reached because its job shares the state.
            std::lock_guard lock(source->state->mutex);
            source->state->release = true;
            source->state->wake.notify_all();
        }
    }
}

TEST_F(CalendarControllerTest, TheRealReaderReloadsDenseCalendarsRepeatedlyAndQuitsPromptly) {
    testing::TempHome home;
    const QString folder = home.path() + u"/Calendars"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    // The file is closed, and so written out, when the lambda returns. A failed assertion inside
    // leaves the lambda, not the test.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // Nine lines that once froze the app, and a meeting every minute since 2020.
    write(u"seconds.ics"_s, "BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VEVENT\nUID:s\nDTSTART:20200101T000000Z\n"
                            "RRULE:FREQ=SECONDLY\nSUMMARY:Tick\nEND:VEVENT\nEND:VCALENDAR\n");
    write(u"minutes.ics"_s, "BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VEVENT\nUID:m\nDTSTART:20200101T000000Z\n"
                            "DTEND:20200101T000030Z\nRRULE:FREQ=MINUTELY\nSUMMARY:Minute\nEND:VEVENT\n"
                            "END:VCALENDAR\n");
    auto source = std::make_shared<DesktopEventSource>(folder, false);
    // The reader's deadlines far out: a busy machine must not turn them into the verdict.
    DesktopEventSource::ReaderLimits generous;
    generous.cpuSeconds = 600;
    generous.fileDeadline = generous.firstLook = generous.overall = 600'000;
    source->setReaderLimits(generous);
    auto calendar = makeWithWorkers(source);
    // Covers everything from the first read to the controller's end. The reader's own limits have
    // just been set too far out to stop a hang in time.
    testing::HangGuard guard("reading the dense calendars", std::chrono::minutes(2));
    calendar->start();
    // Requests made while a read runs are gathered, so twenty of them do not mean twenty reads of
    // these dense files.
    for (int i = 0; i < 20; ++i)
        calendar->refreshAuthorization();
    calendarSpinUntil("the last read", [&] { return !calendar->loading(); });
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
    // The day from local midnight (UTC+1): every minute of it, and the seconds once.
    EXPECT_EQ(calendar->agenda().entries().size(), 1440 + 1);
    calendar->refreshAuthorization();
    // The running read stops between two steps when told to: quit did not leave it
    // behind at its bound.
    const CalendarQuitMessages messages;
    calendar.reset();
    EXPECT_FALSE(messages.leftARead()) << messages.text().toStdString();
}

// The real calendar source, counting the reads asked of it and the notices it gave.
class CountedEventSource final : public EventSource {
public:
    explicit CountedEventSource(std::shared_ptr<DesktopEventSource> source) : inner(std::move(source)) {
        // Passes the real source's signal on as its own, since the controller listens to this
        // object. With `this` as the context, the connection ends when the wrapper is destroyed.
        connect(inner.get(), &EventSource::changed, this, [this] {
            ++notices;
            Q_EMIT changed();
        });
    }
    bool answers() const override { return inner->answers(); }
    std::function<EventRead()> readJob(double from, double to, Progress progress = {}) override {
        // Counted when the job is asked for, before the real source has opened any file.
        ++reads;
        return inner->readJob(from, to, std::move(progress));
    }
    void setWatching(bool watching) override { inner->setWatching(watching); }
    void cancelReads() override { inner->cancelReads(); }
    QString makeFolder() override { return inner->makeFolder(); }

    std::shared_ptr<DesktopEventSource> inner;
    int reads = 0;
    int notices = 0;
};

// A file that is never quiet must still be read once per interval and shown all the while. Real
// file notices are combined with a fake clock: the test waits for each notice in real time and
// then moves the clock one second.
TEST_F(CalendarControllerTest, AFileRewrittenEverySecondIsReadEveryFewSecondsAndStaysShown) {
    testing::TempHome home;
    const QString folder = home.path() + u"/Calendars"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + u"/work.ics"_s;
    const auto write = [&](int version) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VEVENT\nUID:review\nDTSTART:20261214T090000Z\n"
                   "DTEND:20261214T093000Z\nSUMMARY:Review " + QByteArray::number(version) + "\nEND:VEVENT\nEND:VCALENDAR\n");
    };
    // Takes the number after the first space of the title, so "Review 7" gives 7. Anything but
    // exactly one entry gives -1, which matches no version written.
    const auto shownVersion = [&](const CalendarController& calendar) {
        return calendar.agenda().entries().size() == 1
                   ? calendar.agenda().entries().front().title().section(u' ', 1).toInt()
                   : -1;
    };
    write(0);
    // The burst gathering and the reads' moments follow the fake clock; each write lands
    // within milliseconds of the read after it, so the file is never quiet when read.
    auto desktop = std::make_shared<DesktopEventSource>(folder, false, nullptr, m_timers);
    DesktopEventSource::ReaderLimits limits;
    // The reader must judge the file's age by the same clock as the timers; with the real clock
    // its moments would not fit the seconds the test advances.
    limits.clock = [timers = m_timers] { return timers->now(); };
    desktop->setReaderLimits(limits);
    auto source = std::make_shared<CountedEventSource>(desktop);
    auto calendar = makeWithWorkers(source);
    calendar->start();
    calendarSpinUntil("the first read", [&] { return !calendar->loading(); });
    ASSERT_EQ(calendar->agenda().entries().size(), 1);
    // A write made before the file is watched might bring no notice, and the loop below would then
    // wait for one in vain.
    calendarSpinUntil("the file's watch", [&] { return desktop->watchedFiles().contains(path); });
    // Both counts are taken after the first read, so the limits below cover the twelve seconds of
    // writing alone.
    const int reads = source->reads;
    const int fileReads = desktop->readersStarted(u"work.ics"_s);
    constexpr int seconds = 12;
    int lag = 0;  // the most versions the shown one lagged behind the file, once reads came
    for (int second = 1; second <= seconds; ++second) {
        // Taken before the write. The file's notice arms a timer, so a higher count means the
        // notice has arrived and the clock may move on.
        const quint64 armed = m_timers->armed();
        write(second);
        calendarSpinUntil("the file's change notice", [&] { return m_timers->armed() > armed; });
        m_timers->advance(1);
        // A read that started ends before the next write, as one second's read does.
        calendarSpinUntil("the read", [&] { return !calendar->loading(); });
        // The meeting stays shown while reads come and go.
        EXPECT_EQ(calendar->agenda().entries().size(), 1) << second;
        // Up to then the first interval may still be running and the shown version may be the one
        // read at the start, so the lag is not measured.
        if (second > CalendarController::readInterval)
            lag = std::max(lag, second - shownVersion(*calendar));
    }
    // One read per interval, however often the file changed, and the file read at each of
    // them, never waiting for a pause in its writes.
    const int intervals = int(seconds / CalendarController::readInterval);
    EXPECT_LE(source->reads - reads, intervals + 1);
    // Counts the readers started for this one file. A read of the source that passed over the busy
    // file would raise `reads` but not this number.
    EXPECT_GE(desktop->readersStarted(u"work.ics"_s) - fileReads, intervals - 1);
    EXPECT_LT(lag, int(CalendarController::readInterval) + 1);
    // Once it is left alone, its last version shows.
    calendarSpinUntil("the file's last version", [&] {
        // The fake clock moves nowhere else by now, so a read that is waiting for its interval
        // would never start without this step. While a read runs, the clock is left alone.
        if (!calendar->loading())
            m_timers->advance(CalendarController::readInterval);
        return !calendar->loading() && shownVersion(*calendar) == seconds;
    });
}

// Whether a library whose file name begins with `name` is mapped into this process.
bool mapsLibrary(const QByteArray& name) {
    // Reads the process's own memory map on Linux. The slash before the name ties it to the start
    // of a path component: "libical" matches `/usr/lib/libical.so` but not
    // `/usr/lib/mylibical.so`.
    QFile maps(u"/proc/self/maps"_s);
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QByteArray('/' + name));
}

TEST_F(CalendarControllerTest, TheCalendarServiceClientIsLoadedNeitherAtStartNorByAFileRead) {
    // A fresh process, so that no earlier test has read a calendar yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child's exit code tells which stage failed: 9 if the file could not be written, 1 if a
    // library was mapped before anything ran, 2 after an idle controller and a watching source,
    // and 3 if the file read gave other than one entry or loaded a client library. Only 0 passes.
    EXPECT_EXIT(
        {
            testing::TempHome home;
            const QString folder = home.path() + u"/Calendars"_s;
            QDir().mkpath(folder);
            QFile file(folder + u"/team.ics"_s);
            if (!file.open(QIODevice::WriteOnly))
                std::_Exit(9);
            file.write("BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VEVENT\nUID:t\nDTSTART:20261214T090000Z\n"
                       "DTEND:20261214T093000Z\nSUMMARY:Standup\nEND:VEVENT\nEND:VCALENDAR\n");
            file.close();
            if (mapsLibrary("libecal-2.0.so") || mapsLibrary("libical"))
                std::_Exit(1);
            // A live controller the Calendar module never started, as in a run with it off.
            CalendarController idle(m_defaults, true);
            DesktopEventSource source(folder, false);
            source.setWatching(true);
            if (mapsLibrary("libecal-2.0.so") || mapsLibrary("libquillmoor_calendar.so"))
                std::_Exit(2);
            // libical reads the file in the reader program, never in the app.
            const EventRead read = source.readJob(at(0, 0), at(0, 0) + 86400)();
            if (read.entries.size() != 1 || mapsLibrary("libquillmoor_calendar.so") || mapsLibrary("libecal-2.0.so"))
                std::_Exit(3);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// With `false` as its second argument the controller serves as a plain holder of values: what the
// setters put in stays, and starting, asking for access and stopping leave it alone.
TEST_F(CalendarControllerTest, AnInertControllerReadsNothing) {
    CalendarController calendar(m_defaults, false);
    calendar.setAccess(CalendarController::Access::granted);
    calendar.setAgenda(CalendarAgenda({meeting(u"a"_s, 10, 0, 30)}));
    calendar.start();
    calendar.requestAccess();
    calendar.stop();
    // On a live controller `stop()` empties the agenda; here the entry set by hand must still be
    // there after it.
    EXPECT_EQ(calendar.agenda().entries().size(), 1);
    EXPECT_FALSE(calendar.canOpenCalendar());
}

}  // namespace
}  // namespace quillmoor
