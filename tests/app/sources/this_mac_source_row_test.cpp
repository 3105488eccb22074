/*
 * Checks the settings row that switches this computer's sessions on or off, and the line of text
 * beneath its switch. Most tests feed the row directly with setInput(), then read the line back
 * through lineText(), which copes with the different widgets the line can be. The curtain test
 * puts the row under a page with a ViewContext, so that a problem can be hidden and shown again.
 * The last test joins the row to a real store and settings window and follows changes in both
 * directions. Two tests also save pictures for looking at.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QLabel>

#include "app/views/sources/source_view_parts.h"
#include "app/views/sources/this_mac_source_row.h"
#include "app/sources/view_pictures.h"
#include "app/ui/quillmoor_settings_group.h"
#include "app/views/settings/settings_window.h"
#include "app/controllers/sources/live_sources.h"
#include "app/store/store_test_support.h"
#include "support/temp_home.h"
#include "app/ui/curtain_views.h"
#include "app/ui/quillmoor_switch.h"
#include "app/ui/view_environment.h"

namespace quillmoor {
namespace {

using namespace Qt::StringLiterals;

const QString kFound = u"Reads Claude Code, Codex and OpenCode sessions in ~/.claude, ~/.codex and "
                       u"~/.local/share/opencode. No SSH, nothing installed."_s;
const QString kNotFound = u"No sessions found yet. New Claude Code, Codex and OpenCode sessions appear as they start."_s;
const QString kProblem = u"No Python 3.9 or later was found on this computer."_s;

// The text the line under the switch shows; empty for a curtain bar.
QString lineText(const ThisMacSourceRow& row) {
    // The widget behind line() changes with the row's state: a plain label for an explanation, a
    // SymbolLabel for a problem, a bar under the curtain. Ask for it again after each change
    // instead of keeping the pointer.
    if (auto* label = qobject_cast<QLabel*>(row.line()))
        return label->text();
    if (auto* symbol = qobject_cast<SymbolLabel*>(row.line()))
        return symbol->text()->text();
    return {};
}

Curtain hidingCurtain() { return Curtain(CurtainLevel::details, {}, u"Show for this call"_s); }

TEST(ThisMacSourceRow, TheLineExplainsTheSourceOrNamesTheProblem) {
    // A problem wins over the found flag, as the last case has both. The third case shows that
    // switching the row off leaves the explanation unchanged.
    const struct {
        ThisMacRowInput input;
        bool on;
        QString text;
        bool symbol;
    } cases[] = {
        {{std::nullopt, true}, true, kFound, false},
        {{std::nullopt, false}, true, kNotFound, false},
        {{std::nullopt, false}, false, kNotFound, false},
        {{kProblem, true}, true, kProblem, true},
    };
    for (const auto& c : cases) {
        ThisMacSourceRow row(c.on);
        row.setInput(c.input);
        EXPECT_EQ(row.isOn(), c.on);
        EXPECT_EQ(row.toggle()->text(), u"This computer"_s);
        EXPECT_EQ(lineText(row), c.text);
        EXPECT_EQ(qobject_cast<SymbolLabel*>(row.line()) != nullptr, c.symbol);
    }
}

TEST(ThisMacSourceRow, AProblemUnderTheCurtainIsABarAndTheExplanationStays) {
    // The context is declared before the page so that it is destroyed after it; the page owns the
    // row and deletes it.
    ViewContext context;
    context.setCurtain(hidingCurtain());
    QWidget page;
    ViewContext::attach(&page, &context);
    auto* row = new ThisMacSourceRow(true, &page);
    row->setInput({kProblem, true});
    ASSERT_NE(qobject_cast<CurtainBar*>(row->line()), nullptr);
    EXPECT_EQ(qobject_cast<CurtainBar*>(row->line())->label(), u"Hidden"_s);
    // Looks through all labels below the row, not just the current line, so the hidden text can't
    // linger in a leftover widget.
    for (const QLabel* label : row->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(kProblem));
    testing::savePictures(*row, u"this-mac-row-curtain"_s, 420);

    // The curtain is still down here: it covers the problem text but not the general explanation.
    row->setInput({std::nullopt, true});
    EXPECT_EQ(lineText(*row), kFound);

    // Lifting the curtain shows the problem again.
    row->setInput({kProblem, true});
    context.setCurtain(Curtain());
    EXPECT_EQ(lineText(*row), kProblem);
}

// Setting the state from code must stay silent, or a change coming from the store would be
// reported back as a user's choice. Were setOn() to emit, the list would hold true and false
// rather than just the click's false.
TEST(ThisMacSourceRow, TheSwitchOnlyReportsTheUsersChoice) {
    ThisMacSourceRow row(false);
    QList<bool> reported;
    QObject::connect(&row, &ThisMacSourceRow::toggled, [&](bool on) { reported << on; });
    row.setOn(true);
    EXPECT_TRUE(row.isOn());
    EXPECT_TRUE(reported.isEmpty());
    row.toggle()->click();
    EXPECT_FALSE(row.isOn());
    EXPECT_EQ(reported, QList<bool>{false});
}

TEST(ThisMacSourceRow, Pictures) {
    ThisMacSourceRow problem(true);
    problem.setInput({kProblem, true});
    testing::savePictures(problem, u"this-mac-row-problem"_s, 420);
    ThisMacSourceRow found(true);
    found.setInput({std::nullopt, true});
    // The returned picture is the one at 1×, so its pixel width equals the 420 points asked for;
    // the 2× one would be 840 wide.
    const QImage image = testing::savePictures(found, u"this-mac-row"_s, 420);
    EXPECT_EQ(image.width(), 420);
    // The explanation wraps under the switch rather than being cut.
    EXPECT_GE(found.line()->y(), found.toggle()->geometry().bottom() - QuillmoorSwitch::ringOverhang);
}

TEST(ThisMacSourceRow, TheSettingsRowFollowsTheSourcesAndRestartsTheStore) {
    // The temporary home comes first so that it outlives the store and the window declared after
    // it.
    testing::TempHome home;
    testing::FakeClock clock;
    QuillmoorStore store(true, clock.environment());
    store.setDemoMode(false);
    store.live().setThisMac(false);
    store.start();
    // An ASSERT, because the later check that this message is gone would prove nothing had it
    // never appeared.
    ASSERT_EQ(store.lastError(), u"Turn on This computer or add an SSH machine in Settings."_s);

    SettingsWindow window;
    ThisMacSourceRow* row = ThisMacSourceRow::forStore(store);
    window.addGroup(QuillmoorSettingsPage::machines, new QuillmoorSettingsGroup(u"Sources"_s, row));
    window.showPage(QuillmoorSettingsPage::machines);
    EXPECT_FALSE(row->isOn());
    // Compared with the text computed from the store's own finding, so the check holds whether or
    // not sessions were found.
    EXPECT_EQ(lineText(*row), ThisMacSourceRow::detail(store.live().sessionsFound()));

    // Turning it on takes effect at once: the store starts again with this machine on.
    row->toggle()->click();
    EXPECT_TRUE(store.live().thisMac());
    EXPECT_TRUE(row->isOn());
    EXPECT_NE(store.lastError(), u"Turn on This computer or add an SSH machine in Settings."_s);

    // A change made elsewhere moves the switch.
    store.live().setThisMac(false);
    store.start();
    EXPECT_FALSE(row->isOn());

    window.resize(SettingsWindow::kWidth, SettingsWindow::kHeight);
    // Has to be set before show(), or the window would appear on the screen during the test run.
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    QApplication::processEvents();
    for (const qreal dpr : {1.0, 2.0}) {
        // The image is sized in device pixels, and the ratio set next lets render() keep working
        // in points, so both pictures have the same layout.
        QImage image(window.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::black);
        window.render(&image);
        image.save(testing::pictureFolder() + u"/settings-machines-this-mac@%1x.png"_s.arg(int(dpr)));
    }
    store.stop();
}

}  // namespace
}  // namespace quillmoor
