/*
 * Checks that a focus timer controller loads its state from a preferences store, announces changes
 * and writes them back. Each test seeds JSON into in-memory preferences before building the
 * controller, as that is when the values are read; a second controller on the same preferences
 * then shows what was stored.
 */
#include <gtest/gtest.h>

#include <QtCore/QDateTime>

#include "app/controllers/focus/focus_timer_controller.h"
#include "app/controllers/modules/module_center.h"
#include "core/foundation/json.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

const double now = double(QDateTime(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc()).toSecsSinceEpoch());

TEST(FocusTimerController, ReadsTheStoredTimerAndHistoryAndWritesChanges) {
    Preferences defaults = Preferences::inMemory();
    defaults.setData("focusTimer", R"({"mode":"timer","clock":{"paused":{"value":42}}})");
    // The second session has text where a time belongs, so it is dropped while the first survives:
    // size 1, not 0 or 2.
    defaults.setData("focusHistory", R"({"sessions":[{"endedAt":1,"minutes":25},{"endedAt":"x"}]})");
    FocusTimerController controller(defaults);
    EXPECT_EQ(controller.timer().clock(FocusMode::timer), FocusClock::paused(42));
    EXPECT_EQ(controller.history().sessions().size(), 1);

    int changes = 0;
    QObject::connect(&controller, &FocusTimerController::changed, [&] { ++changes; });
    // Setting an equal timer emits nothing, so the 3 below counts one change each for timer,
    // history and receipt.
    controller.setTimer(controller.timer());
    EXPECT_EQ(changes, 0);
    FocusTimer timer = controller.timer();
    timer.start(FocusMode::timer, now);
    controller.setTimer(timer);
    FocusHistory history = controller.history();
    history.record(25, now);
    controller.setHistory(history);
    FocusCompletionReceipt receipt;
    receipt.record({QUuid::createUuid(), FocusTransition::timerFinished(42)});
    controller.setReceipt(receipt);
    EXPECT_EQ(changes, 3);

    FocusTimerController reread(defaults);
    EXPECT_EQ(reread.timer(), timer);
    EXPECT_EQ(reread.history(), history);
    EXPECT_EQ(reread.receipt(), FocusCompletionReceipt());  // not stored
}

TEST(FocusTimerController, UnreadableValuesStartFresh) {
    Preferences defaults = Preferences::inMemory();
    defaults.setData("focusTimer", R"({"clocks":{"timer":{}}})");
    // Text in place of the session list gives an empty history, not an error.
    defaults.setData("focusHistory", R"({"sessions":"x"})");
    FocusTimerController controller(defaults);
    EXPECT_EQ(controller.timer(), FocusTimer());
    EXPECT_EQ(controller.history(), FocusHistory());
}

}  // namespace
}  // namespace quillmoor
