/*
 * Drives an AwayRelayController on a fake clock that starts at 1000 and checks when it reminds
 * about waiting sessions, and how the relay choice shows on disk. A test fills the rig's sessions,
 * calls start(), then advances the clock or calls evaluate() and reads what landed in reminders.
 * The callbacks given to the controller read the rig's fields when called, so a changed session
 * list or quiet flag counts from the next evaluation without a restart.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QtCore/QFileInfo>

#include "app/controllers/hooks/away_relay_controller.h"
#include "support/fake_timers.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

CodexThread waitingSession(const QString& id, const QString& agent, double since) {
    CodexThread thread;
    thread.id = id;
    thread.agent = agent;
    thread.title = u"Fix the build"_s;
    thread.status = u"waiting"_s;
    thread.updatedAt = since;
    return thread;
}

// A presence controller on a fake clock whose sessions and quiet a test sets.
struct ReminderRig {
    // Declared before the controller, so the temporary home is in place when the controller is
    // built and still there when it is destroyed. The same holds for the timers it points to.
    testing::TempHome home;
    FakeTimers timers{1000};
    QList<CodexThread> sessions;
    bool quiet = false;
    QList<QuillmoorEvent> reminders;
    AwayRelayController presence{Preferences::inMemory(), {}};

    // The callbacks capture this, so a rig must stay where it was built once start() has run.
    void start() {
        AwayRelayController::ReminderWatch watch;
        watch.sessions = [this]() -> std::optional<QList<CodexThread>> { return sessions; };
        watch.quiet = [this](double) { return quiet; };
        watch.remind = [this](const QuillmoorEvent& event) { reminders.append(event); };
        watch.timers = &timers;
        watch.now = [this] { return timers.now(); };
        presence.start(std::move(watch));
    }
};

TEST(AwayRelayReminder, ASessionWaitingThreeMinutesIsRemindedOnce) {
    ReminderRig rig;
    // Listed twice: the earlier waiting time counts.
    rig.sessions = {waitingSession(u"s1"_s, u"claude"_s, 1010), waitingSession(u"s1"_s, u"claude"_s, 1005)};
    rig.start();
    // The earlier waiting time is 1005, so the reminder falls due at 1005 + 180 = 1185; this stops
    // at 1184.9.
    rig.timers.advance(184.9);
    EXPECT_TRUE(rig.reminders.isEmpty());
    rig.timers.advance(0.1);
    ASSERT_EQ(rig.reminders.size(), 1);
    const QuillmoorEvent& reminder = rig.reminders[0];
    EXPECT_EQ(reminder.title, u"Claude still needs you"_s);
    EXPECT_EQ(reminder.detail, u"Fix the build"_s);
    // The id ends in the due time, 1185, not in the time the wait began.
    EXPECT_EQ(reminder.id, u"reminder:s1:1185"_s);
    EXPECT_EQ(reminder.kind, QuillmoorEventKind::needsAttention);
    EXPECT_EQ(reminder.threadID, u"s1"_s);
    EXPECT_EQ(reminder.agent, Agent::claude);
    rig.timers.advance(600);
    rig.presence.evaluate();
    EXPECT_EQ(rig.reminders.size(), 1);
    EXPECT_EQ(rig.timers.pending(), 0);
}

TEST(AwayRelayReminder, NothingIsRemindedWhileQuietAndWhatFellDueComesAfter) {
    ReminderRig rig;
    rig.sessions = {waitingSession(u"s1"_s, u"opencode"_s, 1000), waitingSession(u"s2"_s, u"someone"_s, 1000)};
    rig.quiet = true;  // a call, a recording, focus or no live telemetry
    rig.start();
    // While quiet no timer is armed, so the end of the quiet alone brings no reminder: something
    // has to call evaluate().
    EXPECT_EQ(rig.timers.pending(), 0);
    rig.timers.advance(400);
    rig.presence.evaluate();
    EXPECT_TRUE(rig.reminders.isEmpty());
    rig.quiet = false;
    rig.presence.evaluate();
    ASSERT_EQ(rig.reminders.size(), 2);
    EXPECT_EQ(rig.reminders[0].title, u"OpenCode still needs you"_s);
    // An agent the app does not know is announced as Codex.
    EXPECT_EQ(rig.reminders[1].title, u"Codex still needs you"_s);
}

TEST(AwayRelayReminder, TurningRemindersOffForgetsTheWaitingSessions) {
    ReminderRig rig;
    rig.sessions = {waitingSession(u"s1"_s, u"claude"_s, 1000)};
    rig.start();
    rig.timers.advance(100);
    rig.presence.setReminderOn(false);
    EXPECT_EQ(rig.timers.pending(), 0);
    rig.timers.advance(100);
    EXPECT_TRUE(rig.reminders.isEmpty());
    // Back on: the count runs from the session's own waiting time, so it is due at once.
    rig.presence.setReminderOn(true);
    // The clock stands at 1200, past the due time of 1000 + 180.
    EXPECT_EQ(rig.reminders.size(), 1);
}

TEST(AwayRelayReminder, TheRelayChoiceMakesOrRemovesTheFileAtOnce) {
    ReminderRig rig;
    rig.start();
    const QString file = rig.presence.file();
    EXPECT_FALSE(QFile::exists(file));
    rig.presence.setRelay(true);
    ASSERT_TRUE(QFile::exists(file));
    struct stat made {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0600u);
    // The folder gets its own mode, closed to group and others like the file in it.
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(file).path()).constData(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0700u);
    rig.presence.setRelay(false);
    EXPECT_FALSE(QFile::exists(file));
}

}  // namespace
}  // namespace quillmoor
