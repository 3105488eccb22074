/*
 * Runs the welcome's self-checks: the routes and the fixtures on stores in a temporary home, the
 * sample hook plan on its own. A failed check arrives as a DiagnosticFailure, whose message the
 * tests compare word for word. Whether the tour is showing is state shared through WelcomeFlow,
 * not held by one store, so a test that sets it or makes a check fail partway clears it again. The
 * render test passes in its own callbacks, and the drawing one records each fixture it is handed.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/welcome_diagnostics.h"
#include "app/store/quillmoor_store.h"
#include "app/store/welcome/welcome_flow.h"
#include "app/ui/hook_sheet_parts.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/today/day_plan_voice_controller.h"
#include "app/panel/notch_view.h"
#include "app/views/welcome/welcome_pane.h"
#include "core/foundation/preferences.h"
#include "../store/store_test_support.h"
#include "support/temp_home.h"
#include "support/review_folder.h"

using namespace Qt::StringLiterals;

namespace quillmoor::welcome_diagnostics_test {
namespace {

// Turns the thrown failure into a value: nullopt means the check passed, otherwise the sentence it
// failed with. count is written only on a pass, and other exception types go on to the test.
std::optional<QString> routeFailure(QuillmoorStore& store, int* count = nullptr) {
    try {
        const int assertions = WelcomeDiagnostics::checkRoutes(store);
        if (count)
            *count = assertions;
        return std::nullopt;
    } catch (const DiagnosticFailure& failure) {
        return failure.message();
    }
}

// The route check passes on a self-check store and leaves "welcomeCompleted" exactly as
// it found it: absent, false or true.
TEST(WelcomeDiagnosticsTest, RoutesPassAndNeverRecordCompletion) {
    for (const std::optional<bool> stored : {std::optional<bool>(), std::optional(false), std::optional(true)}) {
        SCOPED_TRACE(stored ? (*stored ? "stored true" : "stored false") : "absent");
        testing::TempHome home;
        // With the key absent nothing is written, so that state is a real absence and not a stored
        // false.
        if (stored) {
            Preferences defaults;
            defaults.setValue("welcomeCompleted", *stored);
            // Synced here because the check at the end reads the value through another Preferences
            // object.
            ASSERT_TRUE(defaults.sync());
        }
        QuillmoorStore store(true);
        int count = 0;
        EXPECT_EQ(routeFailure(store, &count), std::nullopt);
        EXPECT_EQ(count, 12);
        EXPECT_FALSE(WelcomeFlow::shared().tour().has_value());
        EXPECT_FALSE(store.pinned());
        EXPECT_TRUE(store.expanded());
        // Compared as optional<bool>, so a false written where nothing was stored would fail.
        EXPECT_EQ(Preferences().boolean(u"welcomeCompleted"_s), stored);
    }
}

// A welcome already on screen, and a morning pop-up that would not wait, fail with their
// sentences.
TEST(WelcomeDiagnosticsTest, RouteFailuresSayWhatBroke) {
    testing::TempHome home;
    {
        QuillmoorStore store(true);
        WelcomeFlow::setTourShowing(true);
        EXPECT_EQ(routeFailure(store), u"Diagnostics must start without the welcome."_s);
        WelcomeFlow::setTourShowing(false);
    }
    {
        QuillmoorStore store(true);
        store.modules().dayPlanner().presenting = [] { return false; };  // a planner that never waits
        EXPECT_EQ(routeFailure(store), u"The morning pop-up must wait while the welcome shows."_s);
        // The check threw partway, so the shared tour state is cleared by hand.
        WelcomeFlow::setTourShowing(false);
    }
}

// The plan has text for the existing settings but no installed hook and no expected hash. The
// updated text must hold the hooks entry and the model entry together.
TEST(WelcomeDiagnosticsTest, TheSamplePlanIsAFirstInstallOnThisComputer) {
    const ApprovalHookPlan plan = WelcomeDiagnostics::samplePlan();
    EXPECT_TRUE(plan.installing);
    EXPECT_FALSE(plan.updating);
    EXPECT_EQ(plan.settingsPath, u"~/.claude/settings.json"_s);
    ASSERT_TRUE(plan.original.has_value());
    EXPECT_EQ(plan.original->size(), 22);
    EXPECT_TRUE(plan.updated.contains(u"\"hooks\""_s));
    EXPECT_TRUE(plan.updated.contains(u"\"model\": \"opus\""_s));
    EXPECT_EQ(plan.python, u"3.9.6"_s);
    EXPECT_EQ(plan.hookReview.replacement, u"print(\"Quillmoor approvals\")\n"_s);
    EXPECT_EQ(plan.hookReview.installed.kind, HookReviewSnapshot::Installed::Kind::missing);
    EXPECT_FALSE(plan.expectedSHA256.has_value());
}

// Sessions in the given states, as the UX store fixture fills them.
void prepareWelcomeSamples(QuillmoorStore& store, const QList<ThreadState>& states, bool longNames) {
    // One thread is asked for per state, so that index i below is valid in both lists.
    Snapshot snapshot = testing::sampleSnapshot(store.environment().now(), int(states.size()));
    for (qsizetype i = 0; i < states.size(); ++i) {
        CodexThread& thread = snapshot.codex.threads[i];
        thread.status = toRaw(states[i]);
        if (longNames)
            thread.title = u"A session with a long descriptive name that will not fit on one line %1"_s.arg(i);
    }
    store.receive(snapshot, std::nullopt);
    store.setExpanded(true);
}

// Twelve fixtures in order, the shared welcome in the whole panel for the first six and
// flows of their own in the crown-over-pane frame for the last six; the welcome is closed
// afterwards. The pictures land in the build's review/welcome-fixtures/.
TEST(WelcomeDiagnosticsTest, RenderAllHandsOverTwelveFixturesInOrder) {
    testing::TempHome home;
    QuillmoorStore store(true);
    const QString folder = quillmoor::testing::reviewFolder(u"welcome-fixtures"_s);
    QStringList rendered;
    QStringList panelsWithWelcome;
    int spinners = 0;
    // renderAll calls this for each fixture in turn. The lists and the counter it fills are
    // captured by reference, so they add up over the whole run.
    const auto render = [&](const QString& name, QWidget& view) {
        rendered.append(name);
        view.ensurePolished();
        // Handling one event can post another, such as a layout request, so a single pass might
        // draw an unfinished view.
        for (int pass = 0; pass < 6; ++pass)
            QApplication::processEvents();
        // Null for the fixtures that are not a whole panel; their view is then searched as the
        // welcome itself.
        auto* panel = qobject_cast<NotchView*>(&view);
        // isVisibleTo asks whether the layer would show if the panel did, so the panel need not be
        // on screen.
        if (panel && panel->welcomeLayer()->isVisibleTo(panel))
            panelsWithWelcome.append(name);
        // Only the welcome's own spinners: the working sessions behind it have theirs.
        QWidget* welcome = panel ? panel->welcomeLayer() : &view;
        spinners += int(welcome->findChildren<BusyIndicator*>().size());
        // Twice the pixels at a device pixel ratio of 2: a 300 by 200 view gives a 600 by 400
        // image that is still painted in view coordinates.
        QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        // A new QImage holds uninitialised pixels, and DrawChildren alone paints no window
        // background over them.
        image.fill(Qt::transparent);
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        image.save(folder + u'/' + name + u".png"_s);
    };
    const QStringList names = WelcomeDiagnostics::renderAll(store, render, prepareWelcomeSamples);
    const QStringList expected{u"Welcome-found"_s,
                               u"Welcome-found-accessibility"_s,
                               u"Welcome-found-empty"_s,
                               u"Welcome-approvals"_s,
                               u"Welcome-approvals-review"_s,
                               u"Welcome-always"_s,
                               u"Welcome-approvals-preparing"_s,
                               u"Welcome-approvals-error"_s,
                               u"Welcome-approvals-installed"_s,
                               u"Welcome-always-login-approval"_s,
                               u"Welcome-always-login-on"_s,
                               u"Welcome-found-long-names"_s};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(rendered, expected);
    EXPECT_EQ(panelsWithWelcome, expected.mid(0, 6));
    EXPECT_EQ(spinners, 1);  // only "Welcome-approvals-preparing" works
    EXPECT_FALSE(WelcomeFlow::shared().tour().has_value());
    EXPECT_FALSE(store.pinned());
    ASSERT_TRUE(store.snapshot().has_value());
    EXPECT_EQ(store.snapshot()->codex.threads.size(), 3);
    // A welcome already showing is refused before anything renders.
    WelcomeFlow::setTourShowing(true);
    // Emptied so that the check below sees only what the refused run rendered.
    rendered.clear();
    try {
        WelcomeDiagnostics::renderAll(store, render, prepareWelcomeSamples);
        ADD_FAILURE() << "rendered with the welcome already showing";
    } catch (const DiagnosticFailure& failure) {
        EXPECT_EQ(failure.message(), u"The welcome must not appear in fixtures that don't ask for it."_s);
    }
    EXPECT_TRUE(rendered.isEmpty());
    WelcomeFlow::setTourShowing(false);
}

}  // namespace
}  // namespace quillmoor::welcome_diagnostics_test
