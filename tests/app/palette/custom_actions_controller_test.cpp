/*
 * Tests CustomActionsController from the stored list to the result line: it loads and saves
 * actions through Preferences, asks first where an action wants that, and then runs a command or
 * opens a target. While an action runs its id is in running(), and its end takes the id out and
 * reports success and a detail through onResult. Some tests start real processes and turn the
 * event loop until the result comes; others replace hooks such as runner, confirm, open or timers.
 * To see what was really stored, a test builds a second controller on the same Preferences. A
 * short test at the end covers how a colour picking response is read.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtTest/QTest>

#include <signal.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/controllers/palette/custom_actions_controller.h"
#include "app/platform/portal_color_picking.h"
#include "app/platform/process_runner.h"
#include "core/foundation/json.h"
#include "core/foundation/preferences.h"
#include "support/fake_timers.h"
#include "support/child_processes.h"
#include "support/fifo_gate.h"
#include "support/shown_text.h"
#include "support/temp_home.h"

namespace quillmoor {
namespace {

using namespace Qt::StringLiterals;
using quillmoor::testing::TempHome;

// Each call makes a new id, so two calls with the same title give two different actions. Keep the
// returned value to run, edit or look up the same one again.
CustomAction shell(const QString& title, const QString& command, bool confirm = false) {
    return CustomAction::make(QUuid::createUuid(), title, std::nullopt, CustomAction::Kind::shell, command, confirm);
}

// Runs the event loop until `done`; a minute guards against a hang.
TEST(CustomActionsController, ReadsTheStoredActions) {
    // Declared first and so destroyed last, after the preferences and the controller.
    TempHome home;
    Preferences defaults;
    const CustomAction stored = shell(u"Build"_s, u"make"_s);
    // Stored before the controller is built, because the list is expected to be there as soon as
    // its constructor returns.
    defaults.setData(CustomActionList::defaultsKey,
                     json::toBytes(CustomActionList({stored}).toJson()));
    CustomActionsController controller(defaults);
    ASSERT_EQ(controller.list().size(), 1);
    EXPECT_EQ(controller.list().first().title, u"Build"_s);
}

TEST(CustomActionsController, ACommandRunsWithoutAShellOfOursAndReportsItsLastLine) {
    TempHome home;
    Preferences defaults;
    CustomActionsController controller(defaults);
    QList<std::pair<bool, QString>> results;
    controller.onResult = [&](const CustomAction&, bool ok, const QString& detail) { results.append({ok, detail}); };
    // The command line reaches the login shell as one argument, quotes and all.
    const CustomAction echo = shell(u"Echo"_s, u"printf 'one\\ntwo; $HOME'"_s);
    controller.run(echo);
    // The id is listed as soon as run() returns, long before a result. That mark is what makes the
    // second call below do nothing.
    EXPECT_TRUE(controller.running().contains(echo.id));
    controller.run(echo);  // not twice
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results.isEmpty(); }, 60000));
    EXPECT_EQ(results.size(), 1);
    EXPECT_TRUE(results.first().first);
    EXPECT_EQ(results.first().second, u"two; $HOME"_s);
    EXPECT_FALSE(controller.running().contains(echo.id));

    // A status other than 0 counts as a failure, even though the command itself was started and
    // ran to its end.
    controller.run(shell(u"Fail"_s, u"exit 3"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.size() == 2; }, 60000));
    EXPECT_FALSE(results.last().first);
}

TEST(CustomActionsController, AConfirmedActionRunsOnlyWhenTheUserAgrees) {
    TempHome home;
    Preferences defaults;
    CustomActionsController controller(defaults);
    QList<QString> ran;
    // Stands in for the real start, so it records just the actions that got past the question.
    controller.runner = [&](const CustomAction& action) { ran.append(action.title); };
    bool answer = false;
    // Answers at once. It reads answer by reference, so the same hook says no to the first run and
    // yes to the second.
    controller.confirm = [&](const CustomAction&, std::function<void(bool)> reply) { reply(answer); };
    controller.run(shell(u"Deploy"_s, u"true"_s, true));
    EXPECT_TRUE(ran.isEmpty());
    answer = true;
    controller.run(shell(u"Deploy"_s, u"true"_s, true));
    EXPECT_EQ(ran, QList<QString>{u"Deploy"_s});
}


CustomAction opening(const QString& title, const QString& target) {
    return CustomAction::make(QUuid::createUuid(), title, std::nullopt, CustomAction::Kind::open, target);
}

// The ids of a list, in order.
QList<QUuid> idsOf(const QList<CustomAction>& actions) {
    QList<QUuid> ids;
    for (const CustomAction& action : actions)
        ids.append(action.id);
    return ids;
}

// The question box the controller put up, if any.
QMessageBox* openQuestion() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // A box that is hidden but not yet deleted doesn't count as a question.
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

TEST(CustomActionsController, TheQuestionNamesTheActionAndOnlyRunRunsIt) {
    TempHome home;
    Preferences defaults;
    CustomActionsController controller(defaults);
    QList<std::pair<bool, QString>> results;
    controller.onResult = [&](const CustomAction&, bool ok, const QString& detail) { results.append({ok, detail}); };
    const CustomAction deploy = shell(u"Deploy"_s, u"true"_s, true);

    controller.run(deploy);
    // The box is already up when run() returns, and run() doesn't wait for the answer. That is why
    // the test can look for it and click its buttons from the same thread.
    QMessageBox* box = openQuestion();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), u"Run \u201CDeploy\u201D?"_s);
    EXPECT_EQ(box->informativeText(), u"Command \u00B7 true"_s);
    ASSERT_EQ(box->buttons().size(), 2);
    EXPECT_EQ(box->defaultButton()->text(), u"Run"_s);
    // The escape button is what the Escape key triggers, so dismissing the question that way means
    // Cancel.
    auto* cancel = qobject_cast<QPushButton*>(box->escapeButton());
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), u"Cancel"_s);
    cancel->click();
    // Lets the closed box finish its work before the next question is looked for.
    QCoreApplication::processEvents();
    EXPECT_TRUE(results.isEmpty());
    EXPECT_TRUE(controller.running().isEmpty());

    controller.run(deploy);
    box = openQuestion();
    ASSERT_NE(box, nullptr);
    box->defaultButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results.isEmpty(); }, 60000));
    // The command prints nothing, so the detail falls back to "Finished".
    EXPECT_EQ(results.first(), std::make_pair(true, u"Finished"_s));

    // An action still running asks nothing and starts nothing.
    QCoreApplication::processEvents();
    // Marked by hand, so the check doesn't depend on catching a real process while it is still
    // alive.
    controller.setRunning(deploy.id, true);
    controller.run(deploy);
    EXPECT_EQ(openQuestion(), nullptr);
    EXPECT_EQ(results.size(), 1);
}

TEST(CustomActionsController, TheQuestionShowsTheWholeCommandAsWritten) {
    TempHome home;
    Preferences defaults;
    CustomActionsController controller(defaults);
    QList<QString> ran;
    controller.runner = [&](const CustomAction& action) { ran.append(action.title); };
    // Markup another program could write into the stored actions: it must neither hide
    // part of the command nor turn into a link.
    const struct {
        const char* name;
        QString title;
        // Each command holds characters that rich text would swallow or change. In the first case
        // everything from <!-- to --> would vanish from the question, the touch command with it;
        // in the third, &lt; would be shown as <.
        QString command;
    } cases[] = {
        {"a comment hides the rest", u"Back up"_s, u": '<b>Back up notes</b><!--' ; touch HIDDEN ; : '-->'"_s},
        {"a link stands for the command", u"Docs"_s, u"<a href=\"https://example.com\">Open docs</a>; rm -rf ~/x"_s},
        {"entities read as other characters", u"Echo"_s, u"<i>echo</i> &lt;not a tag&gt; &amp;&amp; true"_s},
        {"markup in the title", u"<b>Safe</b><!-- x -->"_s, u"true"_s},
    };
    for (const auto& c : cases) {
        controller.run(shell(c.title, c.command, true));
        QMessageBox* box = openQuestion();
        ASSERT_NE(box, nullptr) << c.name;
        const QString shown = testing::shownTexts(box).join(u'\n');
        // The command must be found character for character, tags and entities included, right
        // after its label.
        EXPECT_TRUE(shown.contains(u"Command \u00B7 "_s + c.command)) << c.name << ": " << shown.toStdString();
        EXPECT_TRUE(shown.contains(u"Run \u201C"_s + c.title + u"\u201D?"_s)) << c.name << ": " << shown.toStdString();
        // Cancels each question, so the next turn finds its own box and nothing is ever run.
        qobject_cast<QPushButton*>(box->escapeButton())->click();
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(ran.isEmpty());
}

TEST(CustomActionsController, TheResultLineComesFromTheStatusTheTimeOutAndTheLastLine) {
    const QString long150 = QString(150, u'x');
    // "e" with a combining acute accent is one character for the user.
    const QString accents = QString(130, u'e').replace(u'e', u"e\u0301"_s);
    const struct {
        const char* name;
        // 0 is success. A command that could not be started has -1, and then the output carries
        // the reason that the detail repeats.
        int status;
        // Outranks the status and the output: a command that leaves with 0 after the time-out is
        // still reported as stopped, and its last line "bye" is dropped.
        bool timedOut;
        QString output;
        bool succeeded;
        // Lengths count what a user sees as one character. The accented text has 130 such
        // characters in 260 code units, so the 120 that are kept take up 240 units. A failure
        // keeps 100 characters after its "Failed" prefix.
        QString detail;
    } cases[] = {
        {"the last non-empty line", 0, false, u"one\ntwo\n\n"_s, true, u"two"_s},
        {"every kind of line break", 0, false, u"a\r\nb\u2028c\u0085d\x0B\x0C\r"_s, true, u"d"_s},
        {"success keeps 120 characters", 0, false, long150, true, QString(120, u'x')},
        {"characters, not code units", 0, false, accents, true, accents.left(240)},
        {"failure keeps 100 characters", 1, false, long150, false, u"Failed \u00B7 "_s + QString(100, u'x')},
        {"silent success", 0, false, QString(), true, u"Finished"_s},
        {"blank lines are no output", 0, false, u"\n\n"_s, true, u"Finished"_s},
        {"silent failure", 2, false, QString(), false, u"Failed \u00B7 "_s},
        {"a start failure", -1, false, u"execve: No such file or directory"_s, false,
         u"Failed \u00B7 execve: No such file or directory"_s},
        {"killed at the time-out", 9, true, u"partial"_s, false, u"Stopped after 120 seconds"_s},
        {"left with 0 after the time-out's signal", 0, true, u"bye"_s, false, u"Stopped after 120 seconds"_s},
    };
    for (const auto& c : cases) {
        // The 120 here is the time-out in seconds, which ends up in the "Stopped after" sentence.
        // It is not the limit of 120 characters, which merely has the same value.
        const auto result = CustomActionsController::resultOf(c.status, c.timedOut, c.output, 120);
        EXPECT_EQ(result.succeeded, c.succeeded) << c.name;
        EXPECT_EQ(result.detail, c.detail) << c.name;
    }
}

TEST(CustomActionsController, RealCommandsReportTheirLastLineOrHowTheyEnded) {
    TempHome home;
    Preferences defaults;
    CustomActionsController controller(defaults);
    const QString line150 = QString(150, u'y');
    // The same rules as in the table above, now through a real shell, which also shows that the
    // text a command writes to its error stream counts as output.
    const struct {
        QString command;
        bool succeeded;
        QString detail;
    } cases[] = {
        {u"printf 'one\\ntwo\\n\\n'"_s, true, u"two"_s},
        {u"printf '%s\\n' "_s + line150 + u"; exit 1"_s, false, u"Failed \u00B7 "_s + QString(100, u'y')},
        {u"echo to-errors >&2; exit 4"_s, false, u"Failed \u00B7 to-errors"_s},
        {u"true"_s, true, u"Finished"_s},
    };
    for (const auto& c : cases) {
        QList<std::pair<bool, QString>> results;
        // Set anew on each turn, because the list it fills lives for one turn of the loop.
        controller.onResult = [&](const CustomAction&, bool ok, const QString& detail) { results.append({ok, detail}); };
        const CustomAction action = shell(u"Case"_s, c.command);
        controller.run(action);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !results.isEmpty(); }, 60000)) << c.command.toStdString();
        EXPECT_EQ(results.first(), std::make_pair(c.succeeded, c.detail)) << c.command.toStdString();
        // The controller also keeps the result under the action's id, so it can be looked up after
        // the callback has passed.
        EXPECT_EQ(controller.results().value(action.id), (CustomActionsController::Result{c.succeeded, c.detail}));
        EXPECT_FALSE(controller.running().contains(action.id));
    }
}

TEST(CustomActionsController, ATimedOutRunEndsEverythingItStartedAndSaysSo) {
    TempHome home;
    Preferences defaults;
    CustomActionsController controller(defaults);
    controller.timeout = 2;
    const auto timers = std::make_shared<ThreadFakeTimers>();
    // Set before the run, so that its time-out waits on the fake timers. Time then moves when the
    // test says so, and a slow machine can't bring the time-out early.
    controller.timers = timers;
    const QString pidFile = home.path() + u"/child.pid"_s;
    // The test doesn't open this gate, so the command waiting on it won't end by itself while the
    // test looks on.
    const testing::FifoGate never(home.path() + u"/never"_s);
    QList<std::pair<bool, QString>> results;
    controller.onResult = [&](const CustomAction&, bool ok, const QString& detail) { results.append({ok, detail}); };
    // The shell shrugs off the polite signal, and so does the child it leaves behind
    // (an ignored signal stays ignored across exec).
    const CustomAction stubborn =
        shell(u"Stubborn"_s, u"trap '' TERM; "_s + never.waitCommand() + u" & echo $! > '"_s + pidFile + u"'; wait; exit 0"_s);
    // The script ignores TERM, starts the waiting command in the background, writes that command's
    // process id to the file and then waits for it. The shell therefore lives as long as its child
    // unless both are killed.
    controller.run(stubborn);
    qint64 child = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QFile file(pidFile);
        // On early turns the file may be missing or still empty. The id then stays 0 and the wait
        // goes on.
        if (file.open(QIODevice::ReadOnly))
            child = file.readAll().trimmed().toLongLong();
        // Both must be there before time moves: the child's id, to check on it at the end, and the
        // pending time-out of 2 seconds, for advance() to fire.
        return child > 0 && timers->waits() == std::vector<double>{2};
    }, 60000));
    timers->advance(2);
    // Both shrug off SIGTERM: the run ends when the grace has passed and its kill comes.
    const double grace = ProcessRunner::killGraceMs / 1000.0;
    // The time-out alone doesn't end the run. Its wait is replaced by two waits for the grace
    // period, and no result may be reported until that has passed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return timers->waits() == std::vector<double>{grace, grace}; }, 60000));
    EXPECT_TRUE(results.isEmpty());
    timers->advance(grace);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results.isEmpty(); }, 60000));
    EXPECT_EQ(results.first(), std::make_pair(false, u"Stopped after 2 seconds"_s));
    EXPECT_FALSE(controller.running().contains(stubborn.id));
    // Checked by its own process id, since the end of the shell says nothing about a child in the
    // background.
    EXPECT_TRUE(testing::goneWithin(child)) << "the background child outlived its action";
}

TEST(CustomActionsController, ShortcutsAndMissingFilesFailWithTheirReason) {
    TempHome home;
    Preferences defaults;
    CustomActionsController controller(defaults);
    QList<std::pair<bool, QString>> results;
    controller.onResult = [&](const CustomAction&, bool ok, const QString& detail) { results.append({ok, detail}); };
    QList<QUrl> opened;
    // Accepts https and refuses all else, so the ftp address takes the path of a failed opening
    // without the desktop being involved.
    controller.open = [&](const QUrl& url) {
        opened.append(url);
        return url.scheme() == u"https"_s;
    };
    controller.run(CustomAction::make(QUuid::createUuid(), u"Morning"_s, std::nullopt, CustomAction::Kind::shortcut,
                                      u"Morning"_s));
    controller.run(opening(u"Site"_s, u"https://example.com/a"_s));
    controller.run(opening(u"Gone"_s, u"ftp://example.com/x"_s));
    // All three results are in without the event loop having turned, so these kinds report before
    // run() returns.
    ASSERT_EQ(results.size(), 3);
    EXPECT_EQ(results[0], std::make_pair(false, u"Failed \u00B7 Shortcuts aren't available on this system."_s));
    EXPECT_EQ(results[1], std::make_pair(true, u"Opened"_s));
    EXPECT_EQ(results[2], std::make_pair(false, u"Couldn\u2019t open ftp://example.com/x"_s));
    // Two addresses for three runs: the shortcut failed without reaching the opener.
    EXPECT_EQ(opened.size(), 2);
    EXPECT_TRUE(controller.running().isEmpty());

    // The desktop's own opener refuses a file that is not there before launching anything.
    CustomActionsController real(defaults);
    // The copied callback fills the same list, so the result of this controller becomes the fourth
    // entry.
    real.onResult = controller.onResult;
    real.run(opening(u"Missing"_s, u"~/no/such/Tool.app"_s));
    ASSERT_EQ(results.size(), 4);
    // The detail repeats the target as the user wrote it, with ~ left as it is.
    EXPECT_EQ(results[3], std::make_pair(false, u"Couldn\u2019t open ~/no/such/Tool.app"_s));

    const QFuture<QStringList> names = controller.availableShortcuts();
    // Already finished, so result() returns at once instead of blocking.
    EXPECT_TRUE(names.isFinished());
    EXPECT_EQ(names.result(), QStringList());
}

TEST(CustomActionsController, SavingRemovingAndMovingAreStoredAtOnce) {
    TempHome home;
    Preferences defaults;
    CustomActionsController controller(defaults);
    int changes = 0;
    QObject::connect(&controller, &CustomActionsController::changed, [&] { ++changes; });
    QList<CustomAction> saved;
    // Fills the list to its limit. The copies in saved keep the ids that the edits, moves and
    // removal below refer to.
    for (int i = 0; i < CustomAction::maximumCount; ++i) {
        saved.append(shell(u"Action %1"_s.arg(i), u"echo %1"_s.arg(i)));
        ASSERT_TRUE(controller.save(saved.last()).has_value()) << i;
    }
    EXPECT_EQ(changes, CustomAction::maximumCount);
    // A fresh controller reads from the preferences, so it sees what was stored and not what the
    // first one holds in memory.
    auto stored = [&] {
        CustomActionsController reader(defaults);
        return reader.list();
    };
    EXPECT_EQ(stored(), controller.list());

    // A 25th is refused with its sentence; editing one of the 24 keeps its place.
    const auto refused = controller.save(shell(u"One more"_s, u"true"_s));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), CustomAction::ValidationError::tooMany);
    EXPECT_EQ(description(refused.error()), u"Quillmoor keeps up to 24 actions."_s);
    // The copy keeps its id, so saving it replaces the entry at index 5 instead of adding one.
    // That is why it succeeds on a full list.
    CustomAction edited = saved[5];
    edited.title = u"  Renamed  "_s;
    ASSERT_TRUE(controller.save(edited).has_value());
    // Spaces around the title are trimmed on saving.
    EXPECT_EQ(controller.list()[5].title, u"Renamed"_s);
    EXPECT_EQ(stored()[5].title, u"Renamed"_s);

    // A bad action changes neither the list nor what is stored.
    const QByteArray before = *defaults.data(u"customActions"_s);
    const QList<CustomAction> listBefore = controller.list();
    const struct {
        CustomAction action;
        CustomAction::ValidationError error;
    } bad[] = {
        {opening(u"Tool"_s, u"Tool.app"_s), CustomAction::ValidationError::invalidTarget},
        {shell(u"   "_s, u"true"_s), CustomAction::ValidationError::missingTitle},
        {shell(u"Empty"_s, u"\n"_s), CustomAction::ValidationError::missingTarget},
    };
    for (const auto& c : bad) {
        CustomAction replacing = c.action;
        replacing.id = saved[0].id;  // also when it would replace a stored one
        // The first attempt has a new id and the list is full, yet the error must be the one about
        // the action itself: its content is judged before the count. The second has the id of a
        // stored action, which must stay as it was.
        for (const CustomAction& attempt : {c.action, replacing}) {
            const auto result = controller.save(attempt);
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), c.error);
        }
    }
    EXPECT_EQ(controller.list(), listBefore);
    EXPECT_EQ(*defaults.data(u"customActions"_s), before);

    // Moves stop at either end; a removed action's last line stays.
    QList<QUuid> order = idsOf(controller.list());
    // The first can't go further up nor the last further down, so neither call changes the order.
    controller.move(saved[0], -1);
    controller.move(saved[23], 5);
    EXPECT_EQ(idsOf(controller.list()), order);
    // The number is a distance, not a position: from index 0 by 2 puts the action at index 2, and
    // the two it passed move up.
    controller.move(saved[0], 2);
    order.move(0, 2);
    EXPECT_EQ(idsOf(controller.list()), order);
    EXPECT_EQ(idsOf(stored()), order);
    // Far more than the three places above it, so the move stops at index 0.
    controller.move(saved[3], -100);
    order.move(order.indexOf(saved[3].id), 0);
    EXPECT_EQ(idsOf(stored()), order);

    controller.runner = [&](const CustomAction&) {};
    // Marked as running without a process. Removing the action takes it off the stored list but
    // leaves the mark, so removal doesn't count as the end of a run.
    controller.setRunning(saved[1].id, true);
    controller.remove(saved[1]);
    order.removeAll(saved[1].id);
    EXPECT_EQ(idsOf(stored()), order);
    EXPECT_TRUE(controller.running().contains(saved[1].id));
}

TEST(CustomActionsController, AnUnreadableStoredListStartsEmptyAndStaysUntilTheNextSave) {
    TempHome home;
    Preferences defaults;
    // Valid JSON, but with a number where the actions would be, so parsing succeeds and reading
    // the list does not.
    defaults.setData("customActions", "{\"actions\": 3}");
    CustomActionsController controller(defaults);
    EXPECT_TRUE(controller.list().isEmpty());
    // Building the controller must not write its empty list back. The old bytes stay until the
    // save below replaces them.
    EXPECT_EQ(*defaults.data(u"customActions"_s), QByteArray("{\"actions\": 3}"));
    ASSERT_TRUE(controller.save(shell(u"Build"_s, u"make"_s)).has_value());
    CustomActionsController reader(defaults);
    ASSERT_EQ(reader.list().size(), 1);
    EXPECT_EQ(reader.list().first().title, u"Build"_s);
}

}  // namespace
}  // namespace quillmoor

namespace quillmoor {
namespace {

// A response code of 0 isn't enough to pick a colour: the results must also hold one in a usable
// form. An empty map and a colour given as the plain number 3 both give nothing, just like the
// cancelled response with code 1.
TEST(PortalColorPicking, ACancelledOrMalformedResponsePicksNothing) {
    EXPECT_EQ(PortalColorPicking::hexOfResponse(1, {}), std::nullopt);  // cancelled
    EXPECT_EQ(PortalColorPicking::hexOfResponse(0, {}), std::nullopt);
    EXPECT_EQ(PortalColorPicking::hexOfResponse(0, {{QStringLiteral("color"), 3}}), std::nullopt);
}

}  // namespace
}  // namespace quillmoor
