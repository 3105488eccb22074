/*
 * Checks the wording that run notices get and which notice the line shows. The first two tests
 * call static functions of RunNoticeLine, which turn seconds or a Notice into text without a
 * widget or a monitor. The last test hands a list of notices to a RunMonitor and reads the labels
 * and buttons back, then clicks dismiss to follow the way back from the widget to the monitor's
 * next notice.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QLabel>

#include "app/controllers/lifecycle/login_item.h"
#include "app/store/sources/run_monitor.h"
#include "app/views/sources/run_notice_line.h"
#include "app/ui/quillmoor_buttons.h"
#include "core/foundation/preferences.h"
#include "support/temp_home.h"

namespace quillmoor {
namespace {

using Notice = RunMonitor::Notice;
using Problem = RunMonitor::UpdateProblem;

TEST(RunNoticeLine, DurationsSayAtMostTwoUnits) {
    // Durations round down, so 119 seconds is still 1 minute. A second unit appears only if it is
    // the next smaller one and not zero: 86400 + 300 seconds gives "1 day", because the hours are
    // zero and minutes are not put beside days.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {60, "1 minute"},
        {119, "1 minute"},
        {93 * 60, "1 hour, 33 minutes"},
        {2 * 3600, "2 hours"},
        {2 * 3600 + 10 * 60, "2 hours, 10 minutes"},
        {26 * 3600, "1 day, 2 hours"},
        {86400 + 5 * 60, "1 day"},
        {3 * 86400 + 3600 + 60, "3 days, 1 hour"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunNoticeLine::duration(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

TEST(RunNoticeLine, TextsOfEachNotice) {
    // The problem list follows the locale's list format.
    const QLocale saved;
    // The default locale is shared by the whole process, so the old one is put back at the end.
    // The checks between are all EXPECT, since a failed ASSERT would return early and leave US
    // English set for later tests.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(RunNoticeLine::title(Notice::crashed(60)),
              QStringLiteral("Quillmoor stopped unexpectedly. Sessions weren’t watched for 1 minute."));
    EXPECT_EQ(RunNoticeLine::title(Notice::crashed(93 * 60)),
              QStringLiteral("Quillmoor stopped unexpectedly. Sessions weren’t watched for 1 hour, 33 minutes."));
    EXPECT_EQ(RunNoticeLine::action(Notice::crashed(60)), std::nullopt);
    EXPECT_EQ(RunNoticeLine::dismissLabel(Notice::crashed(60)), QStringLiteral("Dismiss"));

    const Notice off = Notice::loginItemProblem(LoginItemWatch::Problem::turnedOff);
    EXPECT_EQ(RunNoticeLine::title(off), QStringLiteral("Open at Login is off, so Quillmoor won’t open after a restart"));
    EXPECT_EQ(RunNoticeLine::action(off), QStringLiteral("Turn On"));
    EXPECT_EQ(RunNoticeLine::dismissLabel(off), QStringLiteral("Don’t remind me"));
    EXPECT_EQ(RunNoticeLine::detail(off), std::nullopt);

    // Linux has no System Settings or Login Items to point at.
    const Notice waiting = Notice::loginItemProblem(LoginItemWatch::Problem::awaitingApproval);
    EXPECT_EQ(RunNoticeLine::title(waiting),
              QStringLiteral("Open at Login is waiting for your OK in your desktop’s startup settings"));
    EXPECT_EQ(RunNoticeLine::action(waiting), QStringLiteral("Check Again"));

    // The number of problems picks the button: two lead to "Review changes…", a single one to
    // "Repair".
    const Notice update = Notice::afterUpdate({Problem::loginItem, Problem::approvalHook});
    EXPECT_EQ(RunNoticeLine::title(update), QStringLiteral("Something stopped working after the system update"));
    EXPECT_EQ(RunNoticeLine::detail(update), QStringLiteral("Open at Login and Approval hook"));
    EXPECT_EQ(RunNoticeLine::action(update), QStringLiteral("Review changes…"));
    EXPECT_EQ(RunNoticeLine::action(Notice::afterUpdate({Problem::loginItem})), QStringLiteral("Repair"));
    // Three names take commas and a final "and" in US English, while the pair above is joined by
    // "and" alone.
    EXPECT_EQ(RunNoticeLine::detail(Notice::afterUpdate({Problem::loginItem, Problem::statusLine, Problem::sessions})),
              QStringLiteral("Open at Login, Status line helper, and Reading sessions"));
    QLocale::setDefault(saved);
}

TEST(RunNoticeLine, ShowsTheFirstVisibleNoticeAndNothingWithoutOne) {
    testing::TempHome home;
    Preferences defaults = Preferences::inMemory();
    LoginItem item(defaults, QStringLiteral("/bin/sh"));
    RunMonitor::Environment environment;
    // The environment holds plain pointers, so the preferences and the login item are declared
    // before the monitor and are destroyed after it.
    environment.defaults = &defaults;
    environment.loginItem = &item;
    RunMonitor monitor(environment);
    monitor.diagnostic = true;
    monitor.fixtureShowsHookWarning = false;
    RunNoticeLine line(monitor);
    line.resize(600, 80);
    EXPECT_FALSE(line.notice());
    // With no notice the line asks for zero height, even though it was resized to 80 above.
    EXPECT_EQ(line.sizeHint().height(), 0);

    // The hook-only notice stays hidden while the hook warning does not show.
    monitor.setNotices({Notice::afterUpdate({Problem::approvalHook}),
                        Notice::loginItemProblem(LoginItemWatch::Problem::turnedOff), Notice::crashed(60)});
    ASSERT_TRUE(line.notice());
    EXPECT_EQ(line.titleLabel()->text(),
              QStringLiteral("Open at Login is off, so Quillmoor won’t open after a restart"));
    EXPECT_EQ(line.actionButton()->text(), QStringLiteral("Turn On"));
    EXPECT_EQ(line.dismissButton()->accessibleName(), QStringLiteral("Don’t remind me"));
    EXPECT_EQ(line.dismissButton()->toolTip(), QStringLiteral("Don’t remind me"));

    // Dismissing brings up the next; a diagnostic monitor stores no choice.
    static_cast<QAbstractButton*>(line.dismissButton())->click();
    // Of the three notices the first is hidden and the second is now dismissed, which leaves the
    // crash.
    EXPECT_EQ(line.notice(), Notice::crashed(60));
    // A crash has no action, so its button is hidden. isHidden reads the button's own flag and
    // works although the line itself was never shown.
    EXPECT_TRUE(line.actionButton()->isHidden());
    EXPECT_EQ(line.dismissButton()->accessibleName(), QStringLiteral("Dismiss"));
    EXPECT_FALSE(defaults.contains(QStringLiteral("loginItemChoice")));
}

}  // namespace
}  // namespace quillmoor
