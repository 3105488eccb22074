/*
 * Checks what an empty session list offers a new user: the two sentences, the two buttons, and
 * what the buttons do to the store. The plain state is tested for its text and layout. States
 * built on a store are then tested for following the watch setting, for starting the demo and for
 * asking for the Machines page. Each of those stores gets a temporary home and a fake clock.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QLabel>

#include "app/views/sources/first_run_state.h"
#include "app/controllers/sources/live_sources.h"
#include "app/sources/view_pictures.h"
#include "app/store/store_test_support.h"
#include "app/ui/quillmoor_buttons.h"
#include "support/temp_home.h"

namespace quillmoor {
namespace {

using namespace Qt::StringLiterals;

TEST(FirstRunState, SaysSessionsAppearByThemselvesAndOffersTwoWaysOn) {
    FirstRunState state;
    QStringList texts;
    for (const QLabel* label : state.findChildren<QLabel*>())
        texts << label->text();
    // The whole list is compared, so a label added to the state, or a changed order, fails here as
    // well.
    EXPECT_EQ(texts, (QStringList{
                         u"Start Claude Code, Codex or OpenCode in a terminal and it appears here, live, with no setup."_s,
                         u"Agents on a server or another computer? Add it over SSH; nothing is installed there."_s}));
    EXPECT_EQ(state.demoButton()->text(), u"Show me a demo"_s);
    EXPECT_TRUE(state.demoButton()->chrome().prominent);
    EXPECT_EQ(state.demoButton()->chrome().kind, QuillmoorButtonKind::action);
    EXPECT_EQ(state.addMachineButton()->text(), u"Add a machine…"_s);
    EXPECT_FALSE(state.addMachineButton()->chrome().prominent);
    EXPECT_EQ(state.addMachineButton()->chrome().kind, QuillmoorButtonKind::action);
    const QImage image = testing::savePictures(state, u"first-run-state"_s, 420);
    // The content sits at the top: the lower part of a tall pane stays empty.
    state.resize(420, 600);
    QApplication::processEvents();
    // In a pane 600 high the button ends within the first 120, so the spare height lies below the
    // content.
    EXPECT_LT(state.demoButton()->geometry().bottom(), 120);
    EXPECT_EQ(state.demoButton()->x(), 0);
    EXPECT_EQ(image.width(), 420);
}

// The promise that sessions appear by themselves holds only while this computer is
// watched; otherwise the state says where to turn it on.
TEST(FirstRunState, SaysWhereToTurnWatchingOnWhileThisComputerIsOff) {
    // Declared before the stores, so it is destroyed after them.
    testing::TempHome home;
    testing::FakeClock clock;
    struct Case {
        bool watching;
        QString text;
    };
    for (const Case& c :
         {Case{true, u"Start Claude Code, Codex or OpenCode in a terminal and it appears here, live, with no setup."_s},
          Case{false, u"This computer is not watched. Turn it on in Settings → Machines, then start Claude Code, Codex "
                      u"or OpenCode in a terminal and it appears here, live."_s}}) {
        SCOPED_TRACE(c.watching);
        QuillmoorStore store(true, clock.environment());
        // Set before the state is built, because the text is read straight after construction.
        store.live().setThisMac(c.watching);
        FirstRunState state(store);
        ASSERT_FALSE(state.findChildren<QLabel*>().isEmpty());
        EXPECT_EQ(state.findChildren<QLabel*>().first()->text(), c.text);
        if (!c.watching)
            testing::savePictures(state, u"first-run-state-not-watching"_s, 420);
    }
}

TEST(FirstRunState, TheDemoIsOnBeforeTheStoreRestarts) {
    testing::TempHome home;
    testing::FakeClock clock;
    QuillmoorStore store(true, clock.environment());
    // Switched off first, so that the click has something to change. start() is not called here,
    // so the snapshot below has to come from the click.
    store.setDemoMode(false);
    FirstRunState state(store);
    state.demoButton()->click();
    EXPECT_TRUE(store.demoMode());
    // The restarted store fed itself the sample snapshot.
    ASSERT_TRUE(store.snapshot().has_value());
    EXPECT_FALSE(store.snapshot()->codex.threads.isEmpty());
    EXPECT_EQ(store.connection(), u"Demo"_s);
    store.stop();
}

TEST(FirstRunState, AddAMachineRecordsThePageEvenWithoutASettingsAction) {
    testing::TempHome home;
    testing::FakeClock clock;
    QuillmoorStore store(true, clock.environment());
    FirstRunState state(store);
    // No settings handler is set at this point; the click must cope with that and still record the
    // page.
    state.addMachineButton()->click();
    EXPECT_EQ(store.settingsPageRequest(), QuillmoorSettingsPage::machines);

    // Cleared, so that the page seen next cannot be left over from the first click.
    store.setSettingsPageRequest(std::nullopt);
    std::optional<QuillmoorSettingsPage> pageWhenOpened;
    // The handler reads the request while it is being called, so the test passes only if the page
    // is recorded before the handler runs.
    store.onSettings = [&] { pageWhenOpened = store.settingsPageRequest(); };
    state.addMachineButton()->click();
    EXPECT_EQ(pageWhenOpened, QuillmoorSettingsPage::machines);
}

}  // namespace
}  // namespace quillmoor
