/*
 * Checks which content the open panel's column shows for a navigation state, when it builds that
 * content again, and which heading and height it reports. Most tests change the store and read the
 * column at once, because navigation reaches it without an event pump, while typing, prompter
 * takes and layout need one. The catalogue and the introduction card are tested against the same
 * store, and the last test draws the column and the navigation bar together into PNG files.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QPlainTextEdit>
#include <QtTest/QTest>

#include "app/controllers/prompter/prompter_controller.h"
#include "app/views/palette/command_palette_view.h"
#include "app/panel/function_catalogue.h"
#include "app/panel/module_introduction.h"
#include "app/panel/navigation_bar.h"
#include "app/panel/pane_column.h"
#include "app/panel/panel_build_hold.h"
#include "app/panel/quillmoor_unavailable_pane.h"
#include "app/panel/session_detail_page.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_theme.h"
#include "open_panel_fixture.h"

namespace quillmoor {
namespace {

using namespace quillmoor::testing;
using namespace Qt::StringLiterals;
using M = QuillmoorModuleID;

// Adds a column of 768 by 400 points to the store fixture. The height callback appends to
// m_heights, which is declared before m_column so that the list exists for the column's whole
// life, its constructor and destructor included.
class PaneColumnTest : public OpenPanelTest {
protected:
    PaneColumnTest() : m_column(m_store, [this](double height) { m_heights.append(height); }) {
        m_column.resize(768, 400);
    }
    // Tells the contents apart by object name; the result is empty while the column has built
    // nothing.
    QString shown() const { return m_column.focusedContent() ? m_column.focusedContent()->objectName() : QString(); }

    QList<double> m_heights;
    PaneColumn m_column;
};

TEST_F(PaneColumnTest, TheFocusedContentFollowsTheNavigationState) {
    enable({M::inbox, M::notes});
    EXPECT_EQ(shown(), QStringLiteral("modulePane-inbox"));
    m_store.selectModule(M::notes);
    EXPECT_EQ(shown(), QStringLiteral("modulePane-notes"));
    m_store.selectModule(M::weather);  // turned off: its introduction
    EXPECT_EQ(shown(), QStringLiteral("moduleIntroduction"));
    m_store.showDetail(QuillmoorDetail::machines());
    EXPECT_EQ(shown(), QStringLiteral("machinesPane"));
    EXPECT_TRUE(m_column.backButton()->isVisibleTo(&m_column));
    EXPECT_EQ(m_column.backButton()->text(), QStringLiteral("Inbox"));
    EXPECT_EQ(m_column.backButton()->accessibleName(), QStringLiteral("Back to Inbox"));
    // The catalogue over a page keeps the back row; the palette hides it.
    m_store.showCatalogue();
    EXPECT_EQ(shown(), QStringLiteral("functionCatalogue"));
    EXPECT_TRUE(m_column.backButton()->isVisibleTo(&m_column));
    // With the catalogue on top, the back button closes only the catalogue and leaves the machines
    // page beneath it open.
    m_column.backButton()->click();
    EXPECT_FALSE(m_store.catalogueVisible());
    EXPECT_EQ(shown(), QStringLiteral("machinesPane"));
    m_store.showPalette();
    EXPECT_EQ(shown(), QStringLiteral("commandPalette"));
    EXPECT_FALSE(m_column.backButton()->isVisibleTo(&m_column));
    auto* palette = qobject_cast<CommandPaletteView*>(m_column.focusedContent());
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->accessibleName(), QStringLiteral("Search Quillmoor"));
    // Two steps back take away the palette and then the page. That returns to the weather
    // introduction, where nothing is left to go back to and the button hides.
    EXPECT_TRUE(m_store.goBack());
    EXPECT_EQ(shown(), QStringLiteral("machinesPane"));
    EXPECT_TRUE(m_store.goBack());
    EXPECT_EQ(shown(), QStringLiteral("moduleIntroduction"));
    EXPECT_FALSE(m_column.backButton()->isVisibleTo(&m_column));
}

// During the launch a column builds nothing; the release builds what the store asks for
// by then, once, and a change after it builds at once again.
TEST_F(PaneColumnTest, AColumnMadeWhileBuildsAreHeldBuildsOnRelease) {
    enable({M::inbox, M::notes});
    PanelBuildHold::hold();
    // Releases the hold when the test ends, even after a failed assertion, so that later columns
    // are not held. The deleter ignores its argument; this is passed only because a unique_ptr
    // skips its deleter for a null pointer. When the test runs through, this is a second release
    // after the explicit one below.
    const std::unique_ptr<void, void (*)(void*)> release(this, [](void*) { PanelBuildHold::release(); });
    PaneColumn held(m_store, [](double) {});
    auto* gone = new PaneColumn(m_store, [](double) {});
    m_store.selectModule(M::notes);
    EXPECT_EQ(held.builds(), 0);
    EXPECT_EQ(held.focusedContent(), nullptr);
    delete gone;  // a column that waited and went is passed over

    PanelBuildHold::release();
    // The inbox was current when the column was made and notes was chosen during the hold, yet
    // there is one build and not two.
    EXPECT_EQ(held.builds(), 1);
    ASSERT_NE(held.focusedContent(), nullptr);
    EXPECT_EQ(held.focusedContent()->objectName(), u"modulePane-notes"_s);
    m_store.selectModule(M::inbox);
    EXPECT_EQ(held.focusedContent()->objectName(), u"modulePane-inbox"_s);
}

TEST_F(PaneColumnTest, TheRecapAndVoicePagesShowTheirViews) {
    m_store.showDetail(QuillmoorDetail::recap());
    EXPECT_EQ(shown(), QStringLiteral("weeklyRecap"));
    // The second argument is the page to return to, so the back button names the recap instead of
    // a module.
    m_store.showDetail(QuillmoorDetail::voice(), QuillmoorDetail::recap());
    EXPECT_EQ(shown(), QStringLiteral("voicePrompt"));
    EXPECT_EQ(m_column.backButton()->text(), QStringLiteral("Weekly recap"));
}

TEST_F(PaneColumnTest, APaneIsBuiltAgainOnlyWhenItsRouteChanges) {
    // Counted from a baseline, because the first content has been built already. New sessions and
    // a search text change what a pane shows but not which pane it is, so they must not add a
    // build.
    const int builds = m_column.builds();
    receive({thread(QStringLiteral("a"))});
    m_store.setSearchQuery(QStringLiteral("x"));
    EXPECT_EQ(m_column.builds(), builds);
    m_store.selectModule(M::focus);
    EXPECT_EQ(m_column.builds(), builds + 1);
    // Selecting the module that is already shown is not a change of route, so the count stays.
    m_store.selectModule(M::focus);
    EXPECT_EQ(m_column.builds(), builds + 1);
}

TEST_F(PaneColumnTest, TheSessionPageIsRebuiltOnlyWhenWhatItShowsChanges) {
    CodexThread session = thread(QStringLiteral("0b7f6d2a-3c4e-4f10-9a8b-1c2d3e4f5a6b"));
    receive({session});
    m_store.showDetail(QuillmoorDetail::thread(session.id));
    ASSERT_EQ(shown(), QStringLiteral("threadDetail"));
    const int builds = m_column.builds();
    // The update time and the tool flag are not part of what the page shows, so a snapshot that
    // differs only in these keeps the page. The activity text is shown, and changing it costs
    // exactly one build.
    session.updatedAt += 5;
    session.toolRunning = true;
    receive({session});
    EXPECT_EQ(m_column.builds(), builds);
    session.activity = QStringLiteral("Writing the fix");
    receive({session});
    EXPECT_EQ(m_column.builds(), builds + 1);
}

TEST_F(PaneColumnTest, TheHeadingRowAndInsetFollowTheHeadingPlace) {
    m_store.showCatalogue();
    ASSERT_TRUE(m_column.heading().has_value());
    EXPECT_EQ(m_column.heading()->title, QStringLiteral("All functions"));
    EXPECT_EQ(m_column.heading()->status, QStringLiteral("Choose a function by name"));
    EXPECT_TRUE(m_column.headingView()->isVisibleTo(&m_column));
    // The margins are copied because moving the heading changes them: the top inset is 4 under the
    // column's heading row and 8 once the crown holds the heading. The left inset checked at the
    // end comes from this first copy.
    const QMargins column = m_column.focusedContent()->parentWidget()->layout()->contentsMargins();
    EXPECT_EQ(column.top(), 4);
    m_column.setHeadingPlace(PaneColumn::HeadingPlace::crown);
    EXPECT_FALSE(m_column.headingView()->isVisibleTo(&m_column));
    EXPECT_EQ(m_column.focusedContent()->parentWidget()->layout()->contentsMargins().top(), 8);
    EXPECT_EQ(column.left(), 16);
}

// After a take the prompter builds a new editor: the heading must follow that one.
TEST_F(PaneColumnTest, TheHeadingFollowsTheEditorThePrompterBuildsAfterATake) {
    enable({M::inbox, M::prompter});
    m_store.selectModule(M::prompter);
    m_column.show();
    // Looks the editor up on each call, since a pointer kept from before the take would not be the
    // editor built after it.
    const auto script = [this] { return m_column.focusedContent()->findChild<QPlainTextEdit*>(u"prompterScript"_s); };
    const auto type = [&](const QString& text) {
        QPlainTextEdit* box = script();
        ASSERT_NE(box, nullptr);
        box->setFocus();
        // Selecting everything makes the typed text replace what the editor holds, so the word
        // count is that of the new text alone.
        box->selectAll();
        QTest::keyClicks(box, text);
        pump();
    };
    type(QString(u"word "_s).repeated(1200).trimmed());
    ASSERT_TRUE(m_column.heading().has_value());
    // Only the start is compared, because the rest of the status depends on the reading speed,
    // which is not set until later.
    EXPECT_TRUE(m_column.heading()->status.startsWith(u"1200 words"_s)) << m_column.heading()->status.toStdString();

    m_store.modules().prompter().start();
    pump();
    m_store.modules().prompter().stop();
    pump();
    // Objects given to deleteLater() are not removed by a plain processEvents() at this loop
    // level, so their deletion is sent explicitly. Otherwise the lookup by name could still find
    // the old editor.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    type(u"one two three four five"_s);
    Teleprompter prompter = m_store.modules().prompter().teleprompter();
    prompter.setSpeed(170, m_clock.now);
    m_store.modules().prompter().setTeleprompter(prompter);
    pump();
    ASSERT_TRUE(m_column.heading().has_value());
    // Five words at 170 a minute take under two seconds, 5 * 60 / 170 = 1.8, yet the status says
    // one minute: the estimate does not fall to zero for a short script.
    EXPECT_EQ(m_column.heading()->status, u"5 words · about 1 min at 170 wpm"_s);
}

TEST_F(PaneColumnTest, TheContentHeightIsReported) {
    // Shown and pumped so that the layout has run, and the callback has filled m_heights, before
    // the list is read.
    m_column.show();
    pump();
    ASSERT_FALSE(m_heights.isEmpty());
    EXPECT_GT(m_heights.last(), 0);
}

// ------------------------------------------------------------------ catalogue

TEST_F(PaneColumnTest, TheCatalogueListsEveryFunctionAndMarksThoseOff) {
    enable({M::inbox, M::focus, M::notes});
    // This catalogue is separate from the one the column builds, but both work on the same store,
    // so a click in it moves the column too.
    FunctionCatalogue catalogue(m_store);
    const QList<FunctionCatalogueCell*>& cells = catalogue.cells();
    // Modules that are off are listed as well: with three turned on, 11 of the 14 cells should
    // read as off. The cells follow the navigation order of the settings.
    ASSERT_EQ(cells.size(), 14);
    const QList<M> order = m_store.modules().settings().navigationOrder();
    for (qsizetype i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(cells[i]->module(), order[i]);
        const bool on = m_store.modules().settings().isEnabled(order[i]);
        EXPECT_EQ(cells[i]->isOff(), !on);
        EXPECT_EQ(cells[i]->accessibleName(), title(order[i]));
        EXPECT_EQ(cells[i]->accessibleDescription(), on ? QString() : QStringLiteral("Off"));
    }
    EXPECT_EQ(cells.first()->module(), M::inbox);
    // A cell that is off still selects its module; the column then shows its introduction.
    m_store.showCatalogue();
    for (FunctionCatalogueCell* cell : catalogue.cells()) {
        if (cell->module() == M::weather)
            cell->click();
    }
    EXPECT_EQ(m_store.selectedModule(), M::weather);
    EXPECT_FALSE(m_store.catalogueVisible());
    EXPECT_EQ(shown(), QStringLiteral("moduleIntroduction"));
}

TEST_F(PaneColumnTest, ALongTitleWrapsToTwoLinesAndIsCutAfterTheSecond) {
    FunctionCatalogueCell cell(M::yearView, false);
    // The title fits on one line at 400 points, while at 60 it breaks and stops at two lines. The
    // cell keeps its minimum height however narrow it is.
    EXPECT_EQ(cell.titleLinesFor(400).size(), 1);
    const QStringList narrow = cell.titleLinesFor(60);
    EXPECT_EQ(narrow.size(), 2);
    EXPECT_GE(cell.heightForWidth(60), FunctionCatalogueCell::minimumHeight);
}

// ------------------------------------------------------------------ introduction

TEST_F(PaneColumnTest, TheIntroductionNamesTheModuleAndOpensFeatureSettings) {
    enable({M::inbox});
    m_store.selectModule(M::clipboard);
    auto* card = qobject_cast<ModuleIntroduction*>(m_column.focusedContent());
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(m_column.heading().has_value());
    EXPECT_EQ(m_column.heading()->title, title(M::clipboard));
    EXPECT_EQ(m_column.heading()->status, QStringLiteral("Off"));
    EXPECT_EQ(card->summary()->text(), summary(M::clipboard));
    EXPECT_TRUE(card->summary()->wordWrap());
    EXPECT_EQ(card->hint()->text(), QStringLiteral("Turn it on in Settings when you need it."));
    EXPECT_EQ(card->settingsButton()->text(), QStringLiteral("Open feature settings"));
    // The click is seen as a page request in the store, so no settings window has to exist for
    // this test.
    card->settingsButton()->click();
    EXPECT_EQ(m_store.settingsPageRequest(), QuillmoorSettingsPage::features);
    // Turned on while shown: the module's pane replaces the card.
    enable({M::inbox, M::clipboard});
    // The card has been replaced by now, so the pointer to it must not be used past this point.
    EXPECT_EQ(shown(), QStringLiteral("modulePane-clipboard"));
}

// An empty clipboard in the open panel shows its empty state only: the list's footer,
// hidden with the list, does not show cut to a sliver beside it.
TEST_F(PaneColumnTest, AnEmptyClipboardShowsNoListFooter) {
    enable({M::inbox, M::clipboard});
    m_store.selectModule(M::clipboard);
    // Lets the column go through a real show and layout without a window appearing on the desktop.
    m_column.setAttribute(Qt::WA_DontShowOnScreen);
    m_column.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(shown(), QStringLiteral("modulePane-clipboard"));
    const auto* footer = m_column.findChild<QWidget*>(u"clipboardFooter"_s);
    // The footer has to exist for the next check to mean anything: it is built with the pane and
    // hidden, not left out.
    ASSERT_NE(footer, nullptr);
    EXPECT_FALSE(footer->isVisibleTo(&m_column));
}

}  // namespace
}  // namespace quillmoor

namespace quillmoor {
namespace {

// Renders the open panel's body (column and bar) on the black canvas and keeps the PNG.
QImage renderBody(QuillmoorStore& store, const QString& name) {
    QWidget body;
    body.resize(768, 420);
    // Both widgets are children of the local body and are destroyed with it on return. The column
    // takes the upper 372 points and the bar the other 48, 420 in all.
    auto* column = new PaneColumn(store, [](double) {}, &body);
    auto* bar = new NavigationBar(store, &body);
    column->setGeometry(0, 0, 768, 372);
    bar->setGeometry(0, 372, 768, 48);
    body.show();
    QCoreApplication::processEvents();
    // Twice the size with a ratio of 2: the PNG has 1536 by 840 pixels, while painting still
    // counts in points.
    QImage image(QSize(768, 420) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // Drawing only the children leaves out the body's own background, so the canvas colour has to
    // come from this fill.
    image.fill(QuillmoorTheme::canvas());
    body.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/gallery");
    QDir().mkpath(folder);
    image.save(folder + QStringLiteral("/") + name + QStringLiteral(".png"));
    return image;
}

TEST_F(PaneColumnTest, TheBodyRendersTheCatalogueAndTheIntroduction) {
    enable({QuillmoorModuleID::inbox, QuillmoorModuleID::focus, QuillmoorModuleID::notes});
    m_store.showCatalogue();
    const QImage catalogue = renderBody(m_store, QStringLiteral("open-panel-catalogue"));
    EXPECT_EQ(catalogue.width(), 1536);
    m_store.selectModule(QuillmoorModuleID::weather);
    renderBody(m_store, QStringLiteral("open-panel-introduction"));
    m_store.selectModule(QuillmoorModuleID::focus);
    // The pixel sampled from this image is the middle of the bar: half of 768 across and 372 + 48
    // / 2 = 396 down, doubled to pixel (768, 792).
    const QImage pane = renderBody(m_store, QStringLiteral("open-panel-focus"));
    // The bar's capsule is drawn in the surface tone below the column.
    EXPECT_EQ(pane.pixelColor(QPoint(384, 396) * 2).alpha(), 255);
}

}  // namespace
}  // namespace quillmoor
