/*
 * Pins down when a waiting session earns a reminder: 180 seconds after the later of its wait start
 * and the moment the user became present, and once per wait. The tests feed a reminder a presence
 * time and a map from session to wait start, then move time by passing plain numbers, so no clock
 * or sleep is involved. nextDue() merely forecasts, while due() hands out sessions and marks them,
 * so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include "core/sessions/waiting_reminder.h"

namespace quillmoor::waiting_reminder_test {
namespace {

const QString kA = QStringLiteral("thread-a");
const QString kB = QStringLiteral("thread-b");

// An empty presentSince starts the user off as away. Times are seconds on one arbitrary scale.
WaitingReminder presentSinceWith(std::optional<double> presentSince, const QHash<QString, double>& waiting) {
    WaitingReminder reminder(presentSince);
    reminder.update(waiting);
    return reminder;
}

TEST(WaitingReminder, RemindsOnceThreeMinutesAfterWaitingStarts) {
    const WaitingReminder reminder = presentSinceWith(0, {{kA, 100}});
    EXPECT_EQ(reminder.nextDue(), 280);

    const struct {
        double now;
        QList<QString> expected;
    } cases[] = {
        {100, {}},
        {279.9, {}},
        {280, {kA}},
        {1e9, {kA}},
    };
    for (const auto& c : cases) {
        // due() marks what it returns, so each case works on its own copy and the shared reminder
        // stays unmarked.
        WaitingReminder copy = reminder;
        EXPECT_EQ(copy.due(c.now, false), c.expected) << "now " << c.now;
        if (c.expected.isEmpty()) {
            EXPECT_EQ(copy.nextDue(), 280) << "now " << c.now;
        } else {
            EXPECT_EQ(copy.nextDue(), std::nullopt) << "now " << c.now;
            EXPECT_EQ(copy.due(c.now + 1000, false), QList<QString>{}) << "now " << c.now;
        }
    }
}

TEST(WaitingReminder, WaitingWhileAwayDoesNotCount) {
    WaitingReminder reminder = presentSinceWith(500, {{kA, 100}});
    // Presence at 500 is later than the wait start at 100, so the sum is 500 + 180.
    EXPECT_EQ(reminder.nextDue(), 680);
    EXPECT_EQ(reminder.due(679.9, false), QList<QString>{});
    EXPECT_EQ(reminder.due(680, false), QList<QString>{kA});
}

TEST(WaitingReminder, QuietDefersWithoutMarking) {
    WaitingReminder reminder = presentSinceWith(0, {{kA, 100}});
    EXPECT_EQ(reminder.due(1000, true), QList<QString>{});
    // The quiet call came well after 280 yet left the due time standing, so the next call that is
    // not quiet still delivers.
    EXPECT_EQ(reminder.nextDue(), 280);
    EXPECT_EQ(reminder.due(1001, false), QList<QString>{kA});
}

TEST(WaitingReminder, AwayMeansNothingIsDue) {
    WaitingReminder reminder = presentSinceWith(0, {{kA, 100}});
    reminder.setPresent(false, 200);
    EXPECT_EQ(reminder.presentSince(), std::nullopt);
    EXPECT_EQ(reminder.nextDue(), std::nullopt);
    EXPECT_EQ(reminder.due(1e9, false), QList<QString>{});

    // Back at 2000: the wait counts from then, and nothing was marked meanwhile.
    reminder.setPresent(true, 2000);
    // Presence restarted at 2000, after the wait start at 100, hence 2000 + 180.
    EXPECT_EQ(reminder.nextDue(), 2180);
    EXPECT_EQ(reminder.due(2180, false), QList<QString>{kA});
}

TEST(WaitingReminder, ContinuingPresenceKeepsItsFirstMoment) {
    WaitingReminder reminder(std::nullopt);
    reminder.setPresent(true, 50);
    // A repeated "present" must not restart the count, or frequent presence signals would push
    // reminders back forever.
    reminder.setPresent(true, 90);
    EXPECT_EQ(reminder.presentSince(), 50);
}

TEST(WaitingReminder, NoNextDueUntilTheUserIsPresent) {
    WaitingReminder reminder = presentSinceWith(std::nullopt, {{kA, 100}});
    EXPECT_EQ(reminder.nextDue(), std::nullopt);
    EXPECT_EQ(reminder.due(1e9, false), QList<QString>{});
    reminder.setPresent(true, 10);
    // Here the wait start at 100 is the later moment, so 100 + 180 counts and not 10 + 180.
    EXPECT_EQ(reminder.nextDue(), 280);
}

TEST(WaitingReminder, SpellKeepsItsStartAndMarkWhileItLasts) {
    WaitingReminder reminder = presentSinceWith(0, {{kA, 100}});
    // A session that is still waiting keeps its first start; taking over 150 would move the due
    // time to 330.
    reminder.update({{kA, 150}});
    EXPECT_EQ(reminder.nextDue(), 280);
    EXPECT_EQ(reminder.due(280, false), QList<QString>{kA});

    reminder.update({{kA, 150}});
    EXPECT_EQ(reminder.due(1e6, false), QList<QString>{});
    EXPECT_EQ(reminder.nextDue(), std::nullopt);
}

TEST(WaitingReminder, SessionThatLeavesAndComesBackStartsANewSpell) {
    WaitingReminder reminder = presentSinceWith(0, {{kA, 100}});
    reminder.due(280, false);
    // An update without the session ends its spell and drops the mark, so the next one counts
    // afresh: 900 + 180.
    reminder.update({});
    reminder.update({{kA, 900}});
    EXPECT_EQ(reminder.nextDue(), 1080);
    EXPECT_EQ(reminder.due(1079, false), QList<QString>{});
    EXPECT_EQ(reminder.due(1080, false), QList<QString>{kA});
}

TEST(WaitingReminder, NextDueIsTheEarliestUnremindedSession) {
    WaitingReminder reminder = presentSinceWith(0, {{kA, 100}, {kB, 50}});
    EXPECT_EQ(reminder.nextDue(), 230);
    EXPECT_EQ(reminder.due(230, false), QList<QString>{kB});
    EXPECT_EQ(reminder.nextDue(), 280);
}

TEST(WaitingReminder, SessionsDueTogetherComeInCodePointOrder) {
    // In UTF-16 the emoji starts with a surrogate (0xD83D), which sorts below 0xFF21. A plain
    // comparison of code units would therefore put it before the fullwidth letter, while code
    // point order puts it last. The start times are mixed so that sorting by time fails too.
    const QString fullwidthA = QStringLiteral("\uFF21");
    const QString emoji = QStringLiteral("\U0001F600");
    WaitingReminder reminder = presentSinceWith(
        0, {{QStringLiteral("b"), 10}, {emoji, 20}, {QStringLiteral("a"), 30}, {fullwidthA, 40}, {QStringLiteral("B"), 0}});
    EXPECT_EQ(reminder.due(500, false),
              (QList<QString>{QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("b"), fullwidthA, emoji}));
}

}  // namespace
}  // namespace quillmoor::waiting_reminder_test
