/*
 * Watches a real X pointer with a fake clock: xdotool moves the mouse and the X server counts idle
 * time, while the polls are stepped by hand. The monitor's callbacks read plain members, so a test
 * sets m_pending or m_next before the call that needs them. Before a move that should count, the
 * test lets the real idle counter climb, then moves, then advances the fake timers by one poll.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtTest/QTest>

#include "app/controllers/today/morning_plan_monitor.h"
#include "support/fake_timers.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

class MorningMonitorTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeTimers> m_timers = std::make_shared<FakeTimers>(1'800'000'000);
    std::unique_ptr<MorningPlanMonitor> m_monitor;
    bool m_pending = false;
    std::optional<double> m_next;
    int m_signals = 0;
    int m_x = 10;

    void SetUp() override {
        if (qEnvironmentVariableIsSet("QUILLMOOR_NO_X"))
            GTEST_SKIP() << "no X display";
        if (QStandardPaths::findExecutable(u"xdotool"_s).isEmpty())
            GTEST_SKIP() << "xdotool is not installed";
        if (!MorningPlanMonitor::x11IdleMilliseconds())
            GTEST_SKIP() << "the X server has no MIT-SCREEN-SAVER";
        m_monitor = std::make_unique<MorningPlanMonitor>([this] { return m_timers->now(); }, m_timers, m_timers);
        m_monitor->onActivity = [this] { ++m_signals; };
        m_monitor->pending = [this] { return m_pending; };
        // Hands a check time over once: the exchange empties m_next, so a later question gets none
        // until the test sets another.
        m_monitor->nextCheck = [this] { return std::exchange(m_next, std::nullopt); };
    }

    // The user touches the mouse; the X server's idle counter drops to about zero.
    void move() {
        m_x = m_x == 10 ? 40 : 10;
        ASSERT_EQ(QProcess::execute(u"xdotool"_s, {u"mousemove"_s, QString::number(m_x), u"20"_s}), 0);
    }
    // Waits, a minute at most, until the user has been idle a little, so the next touch
    // is a drop of the counter.
    static void idleAWhile() {
        // A missing reading counts as 0, so it keeps the wait going until the timeout fails it.
        EXPECT_TRUE(QTest::qWaitFor([] { return MorningPlanMonitor::x11IdleMilliseconds().value_or(0) >= 100; }, 60'000))
            << "the X server's idle clock never passed 100 ms";
    }
    void poll() { m_timers->advance(MorningPlanMonitor::pollInterval); }
};

TEST_F(MorningMonitorTest, NotDueTheMouseSaysNothing) {
    m_monitor->start();
    EXPECT_FALSE(m_monitor->pointerArmed());
    idleAWhile();
    move();
    poll();
    poll();
    EXPECT_EQ(m_signals, 0);
    EXPECT_EQ(m_timers->pending(), 0);
}

TEST_F(MorningMonitorTest, DueTheFirstMoveSignalsThenNoneFor15SecondsThenTheNextAfterTheTimer) {
    m_pending = true;
    idleAWhile();
    m_monitor->start();
    ASSERT_TRUE(m_monitor->pointerArmed());
    move();
    poll();
    EXPECT_EQ(m_signals, 1);

    // This wait costs real time but leaves the fake clock alone, so the second move still falls
    // within the quiet period.
    idleAWhile();
    poll();
    move();
    poll();
    EXPECT_EQ(m_signals, 1);

    // The next check comes due: the very next move signals again.
    m_next = m_timers->now() + 1;
    // The check lies 1 past the fake now and the clock then advances by 2, so it has fired when
    // hasNextCheck() is asked again.
    m_monitor->rearm();
    ASSERT_TRUE(m_monitor->hasNextCheck());
    m_timers->advance(2);
    EXPECT_FALSE(m_monitor->hasNextCheck());
    idleAWhile();
    poll();
    move();
    poll();
    EXPECT_EQ(m_signals, 2);

    // Stopped, nothing counts.
    m_monitor->stop();
    idleAWhile();
    move();
    poll();
    m_monitor->signal();
    EXPECT_EQ(m_signals, 2);
}

}  // namespace
}  // namespace quillmoor
