#include <gtest/gtest.h>

#include "app/store/approvals/approval_center.h"
#include "app/controllers/crown/module_notice.h"
#include "app/diagnostics/crown_core_ui_diagnostics.h"
#include "app/diagnostics/crown_route_diagnostics.h"
#include "app/diagnostics/crown_strip_diagnostics.h"
#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/module_fixtures.h"
#include "app/diagnostics/ux_diagnostics.h"
#include "app/controllers/focus/focus_timer_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/palette/custom_actions_controller.h"
#include "app/store/quillmoor_store.h"
#include "core/focus/focus_timer.h"
#include "support/diagnostic_failure_of.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;
using quillmoor::testing::failureOf;

namespace quillmoor::crown_routes_test {
namespace {

// The store as the route run hands it to the crown check: one working session, every
// module on with its sample content, a focus phase running.
void prepareCrownRouteStore(QuillmoorStore& store) {
    QuillmoorUXDiagnostics::prepare(store, {ThreadState::working}, false);
    ModuleDiagnostics::prepareModules(store);
}

qsizetype crownDefaultEnabledCount() {
    QuillmoorStore store(true);
    const qsizetype enabled = store.modules().settings().enabled().size();
    store.modules().stop();
    return enabled;
}

class CrownRoutesTest : public ::testing::Test {
protected:
    quillmoor::testing::TempHome home;
};

TEST_F(CrownRoutesTest, CrownRoutesPassOnTheRouteRunsStoreAndLeaveItAsTheNextChecksExpect) {
    QuillmoorStore store(true);
    prepareCrownRouteStore(store);
    int handlerCalls = 0;
    store.modules().onNotice = [&handlerCalls](const ModuleNotice&) { ++handlerCalls; };

    int count = 0;
    EXPECT_EQ(failureOf([&] { count = ModuleDiagnostics::checkCrownRoutes(store); }), QString());
    EXPECT_EQ(count, 13);

    EXPECT_FALSE(store.expanded());
    EXPECT_FALSE(store.currentEvent());
    EXPECT_FALSE(store.modules().dropTargeted());
    EXPECT_FALSE(store.modules().flash());
    EXPECT_FALSE(store.modules().panelVisible());
    EXPECT_FALSE(store.modules().focus().timer().isAnyActive());
    // The handler it found is back: a module notice reaches it again.
    store.modules().onNotice(ModuleNotice{});
    EXPECT_EQ(handlerCalls, 1);
    store.modules().stop();
}

// The sample sessions copy the demo file's, whose last output is a fixed moment: a
// working one must still read as working, not as silent for ten minutes.
TEST_F(CrownRoutesTest, WorkingSampleSessionsHaveRecentOutput) {
    QuillmoorStore store(true);
    QuillmoorUXDiagnostics::prepare(store, {ThreadState::working, ThreadState::working}, false);
    const Inbox inbox = store.inbox(store.environment().now());
    ASSERT_EQ(inbox.working.size(), 2);
    for (const InboxItem& row : inbox.working)
        EXPECT_FALSE(row.noOutputSince) << row.title.toStdString();
    store.modules().stop();
}

TEST_F(CrownRoutesTest, CrownRoutesNeedARunningFocusPhase) {
    QuillmoorStore store(true);
    prepareCrownRouteStore(store);
    store.modules().focus().setTimer(FocusTimer(store.modules().focus().configuration()));
    EXPECT_EQ(failureOf([&] { ModuleDiagnostics::checkCrownRoutes(store); }),
              u"A volume flash must stay in the panel and leave the Focus wing."_s);
    store.modules().stop();
}

// What a custom action's result raises decides the last two steps; the notice handler
// the check found is put back whichever way it ends.
TEST_F(CrownRoutesTest, CustomActionResultsRaiseANoticeOnlyWhileThePanelIsHidden) {
    struct Case {
        const char* name;
        // Replaces the module center's result handling; null keeps the real one.
        std::function<void(ModuleCenter&)> rewire;
        QString failure;
    };
    const auto raising = [](bool whileVisible, const QString& suffix) {
        return [whileVisible, suffix](ModuleCenter& modules) {
            modules.actions().onResult = [&modules, whileVisible, suffix](const CustomAction& action, bool,
                                                                           const QString&) {
                if (modules.panelVisible() && !whileVisible)
                    return;
                ModuleNotice notice;
                notice.title = action.title + suffix;
                notice.crown = CrownNotice::actionResult;
                modules.onNotice(notice);
            };
        };
    };
    const QList<Case> cases{
        {"raises while open", raising(true, u" didn’t finish."_s),
         u"A custom action finishing with the panel open must raise no notice."_s},
        {"raises nothing", [](ModuleCenter& modules) { modules.actions().onResult = {}; },
         u"A custom action failing with the panel closed must raise one notice."_s},
        {"wrong title", raising(false, u" failed."_s),
         u"A custom action failing with the panel closed must raise one notice."_s},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QuillmoorStore store(true);
        prepareCrownRouteStore(store);
        if (test.rewire)
            test.rewire(store.modules());
        bool sentinel = false;
        store.modules().onNotice = [&sentinel](const ModuleNotice&) { sentinel = true; };
        EXPECT_EQ(failureOf([&] { ModuleDiagnostics::checkCrownRoutes(store); }), test.failure);
        ASSERT_TRUE(store.modules().onNotice);
        store.modules().onNotice(ModuleNotice{});
        EXPECT_TRUE(sentinel);
        store.modules().stop();
    }
}

TEST_F(CrownRoutesTest, NoticeAndWidthRulesPassWithTwentyTwoBeyondTheEnabledModules) {
    int count = 0;
    EXPECT_EQ(failureOf([&] { count = CoreUIRouteDiagnostics::check(); }), QString());
    EXPECT_EQ(count, int(crownDefaultEnabledCount()) + 22);
    // The sample requests it raised for the collision steps are gone.
    EXPECT_TRUE(ApprovalCenter::shared().local().isEmpty());
}

TEST_F(CrownRoutesTest, StripWalkPassesTwoAssertionsPerModule) {
    int count = 0;
    EXPECT_EQ(failureOf([&] { count = StripRouteDiagnostics::check(); }), QString());
    EXPECT_EQ(count, int(2 * crownDefaultEnabledCount()));
}

// Broken collaborators wired into the walk's store fail it with its own sentences: one
// that closes the panel when the second strip module is chosen, and a host that starts
// the panel's fit over when it is (so the panel drops to its smallest height).
TEST_F(CrownRoutesTest, StripWalkFailsWhenAChoiceClosesOrShrinksThePanel) {
    const QList<QuillmoorModuleID> strip = [] {
        QuillmoorStore store(true);
        const QList<QuillmoorModuleID> enabled = store.modules().settings().enabled();
        store.modules().stop();
        return enabled;
    }();
    ASSERT_GE(strip.size(), 2);
    const QuillmoorModuleID second = strip.at(1);
    const auto onSecond = [second](std::function<void(QuillmoorStore&)> act) {
        return [second, act](QuillmoorStore& store) {
            ModuleCenter& modules = store.modules();
            QObject::connect(&modules, &ModuleCenter::selectedChanged, &modules, [&store, &modules, second, act] {
                if (modules.selected() == second)
                    act(store);
            });
        };
    };
    const struct {
        const char* name;
        std::function<void(QuillmoorStore&)> arrange;
        QString sentence;
    } cases[] = {
        {"closes", onSecond([](QuillmoorStore& store) { store.setExpanded(false); }),
         u"Choosing "_s + title(second) + u" in the strip must keep the panel open on it."_s},
        {"starts the fit over", onSecond([](QuillmoorStore& store) { store.setPanelFit(PanelFit()); }),
         u"Choosing "_s + title(second) + u" must not shrink the panel under the strip: "_s},
    };
    for (const auto& c : cases) {
        const QString failure = failureOf([&] { StripRouteDiagnostics::check(c.arrange); });
        EXPECT_TRUE(failure.startsWith(c.sentence)) << c.name << ": " << failure.toStdString();
    }
}

TEST_F(CrownRoutesTest, ShrinkSentenceKeepsTheFractionCurrentHeightFirst) {
    struct Case {
        double current;
        double previous;
        const char16_t* heights;
    };
    for (const Case& test : {Case{320, 412.5, u"320.0 < 412.5"}, Case{200.25, 201, u"200.25 < 201.0"},
                             Case{0.1, 560, u"0.1 < 560.0"}}) {
        EXPECT_EQ(StripRouteDiagnostics::shrinkSentence(QuillmoorModuleID::focus, test.current, test.previous),
                  u"Choosing "_s + title(QuillmoorModuleID::focus) + u" must not shrink the panel under the strip: "_s +
                      QString::fromUtf16(test.heights) + u"."_s);
    }
}

}  // namespace
}  // namespace quillmoor::crown_routes_test
