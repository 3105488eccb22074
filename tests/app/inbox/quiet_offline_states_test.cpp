/*
 * Checks the texts of the two panes shown when the inbox has nothing to list or no source to read.
 * QuietState gets its source through setInput and is read back from its labels; OfflineState is
 * tested the same way, then once more built on a store, where its buttons act. Where label sizes
 * matter, savePictures is called first with the width of the pane, and the labels are measured
 * afterwards.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QLabel>

#include "app/views/inbox/quiet_offline_states.h"
#include "app/sources/view_pictures.h"
#include "app/store/store_test_support.h"
#include "app/ui/quillmoor_buttons.h"
#include "support/temp_home.h"

namespace quillmoor {
namespace {

using namespace Qt::StringLiterals;

TEST(QuietState, NamesTheWatchedSourceOrTheSample) {
    // The flag wins over the name: with samples on, "This computer" isn't mentioned.
    EXPECT_EQ(QuietState::sourceLine({true, u"This computer"_s}), u"Sample sessions"_s);
    EXPECT_EQ(QuietState::sourceLine({false, u"This computer"_s}), u"Watching This computer"_s);
    EXPECT_EQ(QuietState::sourceLine({false, u"This computer and build-box"_s}), u"Watching This computer and build-box"_s);

    QuietState state;
    state.setInput({false, u"This computer"_s});
    EXPECT_EQ(state.titleLabel()->text(), u"All quiet"_s);
    EXPECT_TRUE(state.messageLabel()->text().contains(
        u"Quillmoor lights up when Claude, Codex or OpenCode asks a question or finishes a turn."_s));
    EXPECT_EQ(state.sourceLabel()->text(), u"Watching This computer"_s);
    const QImage image = testing::savePictures(state, u"quiet-state"_s, 420);
    EXPECT_EQ(image.width(), 420);
    EXPECT_LE(state.messageLabel()->width(), QuietState::messageWidth);
    // The message wraps onto more than one line rather than being cut.
    EXPECT_GT(state.messageLabel()->height(), 2 * QFontMetrics(state.messageLabel()->font()).height());
}

// With two machines watched the line names both, whole, at any width the pane takes.
TEST(QuietState, TheWatchedLineShowsEveryMachine) {
    for (const int width : {420, 300, 200}) {
        // Adds the width to any failure message, which would otherwise not tell the three rounds
        // apart.
        SCOPED_TRACE(width);
        QuietState state;
        state.setInput({false, u"This computer and build-box.example.internal"_s});
        testing::savePictures(state, u"quiet-state-two-machines-%1"_s.arg(width), width);
        const QLabel* line = state.sourceLabel();
        EXPECT_EQ(line->text(), u"Watching This computer and build-box.example.internal"_s);
        // heightForWidth() is the height the wrapped text needs at the label's present width, so a
        // smaller label would cut off a machine's name.
        EXPECT_GE(line->height(), line->heightForWidth(line->width()));
        EXPECT_LE(line->width(), width);
    }
}

TEST(OfflineState, TitleAndReasonFollowTheSourceAndItsError) {
    // Title and reason are chosen separately: the title depends on the source's name, the reason
    // on the error. The third case has a name but no error and therefore pairs its own title with
    // the general reason.
    const struct {
        OfflineStateInput input;
        QString title;
        QString reason;
    } cases[] = {
        {{QString(), std::nullopt},
         u"Readings unavailable"_s,
         u"Choose a machine to see its Claude Code, Codex and OpenCode sessions."_s},
        {{u"build-box"_s, u"ssh: connect to host build-box port 22: Connection refused"_s},
         u"build-box isn\u2019t answering"_s,
         u"ssh: connect to host build-box port 22: Connection refused"_s},
        {{u"This computer"_s, std::nullopt},
         u"This computer isn\u2019t answering"_s,
         u"Choose a machine to see its Claude Code, Codex and OpenCode sessions."_s},
    };
    for (const auto& c : cases) {
        OfflineState state;
        state.setInput(c.input);
        EXPECT_EQ(state.titleLabel()->text(), c.title);
        EXPECT_EQ(state.reasonLabel()->text(), c.reason);
    }
}

TEST(OfflineState, ReconnectWithNoSourceShowsWhy) {
    // Declared first so that it is destroyed last, after the store.
    testing::TempHome home;
    testing::FakeClock clock;
    QuillmoorStore store(true, clock.environment());
    store.setDemoMode(false);
    int settingsOpened = 0;
    {
        // The pane works on the store, so this scope destroys it before the store is stopped.
        OfflineState state(store);
        EXPECT_EQ(state.titleLabel()->text(), u"Readings unavailable"_s);
        EXPECT_EQ(state.reasonLabel()->text(),
                  u"Choose a machine to see its Claude Code, Codex and OpenCode sessions."_s);
        EXPECT_EQ(state.reconnectButton()->text(), u"Reconnect"_s);
        EXPECT_TRUE(state.reconnectButton()->chrome().prominent);
        EXPECT_FALSE(state.settingsButton()->chrome().prominent);
        testing::savePictures(state, u"offline-state"_s, 420);

        // Without a settings action the button does nothing.
        state.settingsButton()->click();
        // The handler is set after the pane was built and still runs, so the button looks it up at
        // the time of the click. A count of 1 after two clicks shows that the first did nothing.
        store.onSettings = [&] { ++settingsOpened; };
        state.settingsButton()->click();
        EXPECT_EQ(settingsOpened, 1);

        state.reconnectButton()->click();
        // The new reason is there as soon as the click returns, with no events processed in
        // between. It replaces the general sentence with what has to be set up.
        EXPECT_EQ(state.reasonLabel()->text(), u"Turn on This computer or add an SSH machine in Settings."_s);
        testing::savePictures(state, u"offline-state-reconnected"_s, 420);
    }
    store.stop();
}

}  // namespace
}  // namespace quillmoor
