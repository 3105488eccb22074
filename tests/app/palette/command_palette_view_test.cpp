/*
 * Tests the command palette as a user drives it: keys go to the search field, the store holds the
 * query and whether the palette is open, and the view turns these into sections, rows and a
 * selected id. Sessions arrive through receive(), and tests pump events before they read results
 * that depend on layout or new data. The view sits in a host widget that carries the view context,
 * so a test can change the curtain or the contrast while the palette is up. The last test goes
 * through PaneColumn instead, to check that the panel keeps one palette while its query changes.
 */
#include <gtest/gtest.h>

#include <QtGui/QAccessible>
#include <QtTest/QTest>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include "../panel/open_panel_fixture.h"
#include "../sources/view_pictures.h"
#include "app/views/palette/command_palette_view.h"
#include "app/panel/pane_column.h"
#include "app/ui/dark_appearance.h"
#include "app/ui/module_chrome.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/view_environment.h"

namespace quillmoor {
namespace {

using namespace Qt::StringLiterals;
using namespace quillmoor::testing;
using M = QuillmoorModuleID;

class CommandPaletteViewTest : public OpenPanelTest {
protected:
    CommandPaletteViewTest() {
        applyDarkAppearance();
        auto* layout = new QVBoxLayout(&m_host);
        layout->setContentsMargins(16, 0, 16, 0);
        // Attached to the host before a view is built inside it, so the view is under a context
        // from its first moment.
        ViewContext::attach(&m_host, &m_context);
        enable({});
    }
    // The palette as the panel shows it: opened afresh, inside the host.
    CommandPaletteView& show(int height = 420) {
        m_store.showPalette();
        // The host owns the view. A second call adds a new one, and m_view then points to the
        // newest.
        m_view = new CommandPaletteView(m_store, &m_host);
        m_host.layout()->addWidget(m_view);
        m_host.resize(560, height);
        m_host.setAttribute(Qt::WA_DontShowOnScreen);
        m_host.show();
        pump();
        return *m_view;
    }
    void type(const QString& text) {
        // Adds to what the field already holds, so two calls in a row build up one query.
        QTest::keyClicks(m_view->searchField(), text);
        pump();
    }
    static CodexThread session(const QString& id, const QString& title, const QString& status,
                               const QString& agent = u"claude"_s) {
        CodexThread thread = OpenPanelTest::thread(id, status);
        thread.title = title;
        thread.agent = agent;
        return thread;
    }

    // Declared before the host so that it is destroyed after it: the views in the host go first,
    // while their context still exists.
    ViewContext m_context;
    QWidget m_host;
    CommandPaletteView* m_view = nullptr;
};

TEST_F(CommandPaletteViewTest, ShowingSelectsTheFirstResultAndTheArrowsStopAtTheEnds) {
    receive({session(u"a"_s, u"Fix the login form"_s, u"waiting"_s), session(u"b"_s, u"Ship it"_s, u"working"_s)});
    CommandPaletteView& view = show();
    // A window that isn't active can't give its field the focus, so the focus counts only when the
    // window is active.
    EXPECT_TRUE(view.searchField()->hasFocus() || !view.isActiveWindow());
    EXPECT_EQ(view.selectedID(), u"thread:a"_s);
    EXPECT_EQ(view.sectionTitles(), (QStringList{u"Sessions"_s, u"Machines"_s, u"Actions"_s}));
    // Already on the first row, so Up must leave the selection where it is.
    QTest::keyClick(view.searchField(), Qt::Key_Up);
    EXPECT_EQ(view.selectedID(), u"thread:a"_s);
    QTest::keyClick(view.searchField(), Qt::Key_Down);
    EXPECT_EQ(view.selectedID(), u"thread:b"_s);
    const qsizetype count = view.results().size();
    // Three presses more than there are results, so the selection must hold at the last one when
    // there is nowhere left to go.
    for (qsizetype i = 0; i < count + 3; ++i)
        QTest::keyClick(view.searchField(), Qt::Key_Down);
    EXPECT_EQ(view.selectedID(), view.results().last().id());
    pump();
    // The last row is scrolled into view.
    const PaletteResultRow* last = view.rows().last();
    EXPECT_TRUE(last->isSelected());
    // The row's rectangle in viewport coordinates. The check below wants all of it inside, not
    // just an edge.
    const QRect shown(last->mapTo(view.scroll()->viewport(), QPoint()), last->size());
    EXPECT_TRUE(view.scroll()->viewport()->rect().contains(shown)) << shown.y();
}

// The palette opens while the panel is still short and grows with it: the first section's
// header stays whole at the top of the list, never half under the search field.
TEST_F(CommandPaletteViewTest, TheFirstSectionHeaderShowsWholeWhenThePanelGrowsOpen) {
    receive({session(u"a"_s, u"Fix the login form"_s, u"waiting"_s), session(u"b"_s, u"Ship it"_s, u"working"_s),
             session(u"c"_s, u"Tidy the docs"_s, u"working"_s)});
    // Opens at a height of 150 and grows to 420 with the selection already made, which is when
    // keeping the selected row in view could scroll the header away.
    CommandPaletteView& view = show(150);
    m_host.resize(560, 420);
    pump();
    EXPECT_EQ(view.selectedID(), u"thread:a"_s);
    const QWidget* header = view.findChild<QWidget*>(u"paletteSection-Sessions"_s);
    ASSERT_NE(header, nullptr);
    EXPECT_GE(header->mapTo(view.scroll()->viewport(), QPoint()).y(), 0);
    // Stricter than the check above: the list must not have scrolled at all.
    EXPECT_EQ(view.scroll()->verticalScrollBar()->value(), view.scroll()->verticalScrollBar()->minimum());
    savePictures(m_host, u"palette-grown-open"_s, 560, 420);
}

TEST_F(CommandPaletteViewTest, TypingSelectsTheFirstMatchAndReturnOpensIt) {
    receive({session(u"a"_s, u"Update the settings page"_s, u"working"_s)});
    int settings = 0;
    m_store.onSettings = [&settings] { ++settings; };
    CommandPaletteView& view = show();
    // Capitals and the accent must not prevent a match with "settings", while the store keeps the
    // query exactly as typed. Both the command and the session title match, and Actions now comes
    // before Sessions, the reverse of the order without a query.
    type(u"SÉTTINGS"_s);
    EXPECT_EQ(m_store.searchQuery(), u"SÉTTINGS"_s);
    EXPECT_EQ(view.selectedID(), u"command:settings"_s);
    EXPECT_EQ(view.sectionTitles(), (QStringList{u"Actions"_s, u"Sessions"_s}));
    // Spaces at the ends keep the trimmed text, and so the selection.
    QTest::keyClick(view.searchField(), Qt::Key_Down);
    // The selection was moved off the first match beforehand. Had the space caused a new
    // selection, it would be back on the settings command.
    type(u" "_s);
    EXPECT_EQ(view.selectedID(), u"thread:a"_s);
    QTest::keyClick(view.searchField(), Qt::Key_Up);
    // Return acts on the selected command: it runs once and the palette closes.
    QTest::keyClick(view.searchField(), Qt::Key_Return);
    EXPECT_FALSE(m_store.paletteVisible());
    EXPECT_EQ(settings, 1);
}

TEST_F(CommandPaletteViewTest, NoMatchShowsTheEmptyStateWithoutSectionsAndReturnDoesNothing) {
    CommandPaletteView& view = show();
    type(u"zzzqqq"_s);
    EXPECT_TRUE(view.results().isEmpty());
    EXPECT_TRUE(view.showsEmptyState());
    EXPECT_TRUE(view.sectionTitles().isEmpty());
    EXPECT_FALSE(view.selectedID());
    // With no selection there is nothing to open, so the palette must stay up instead of closing
    // as it does after a hit.
    QTest::keyClick(view.searchField(), Qt::Key_Return);
    EXPECT_TRUE(m_store.paletteVisible());
    savePictures(m_host, u"command-palette-no-matches"_s, 560, 300);
}

TEST_F(CommandPaletteViewTest, ANewSnapshotKeepsTheSelectionWhileItIsListed) {
    receive({session(u"a"_s, u"One"_s, u"working"_s), session(u"b"_s, u"Two"_s, u"working"_s)});
    CommandPaletteView& view = show();
    QTest::keyClick(view.searchField(), Qt::Key_Down);
    EXPECT_EQ(view.selectedID(), u"thread:b"_s);
    // The selection follows the id: b is still listed, so it stays selected although its neighbour
    // changed from a to c. When b goes too, the selection falls back to the first result, c.
    receive({session(u"c"_s, u"Three"_s, u"working"_s), session(u"b"_s, u"Two"_s, u"working"_s)});
    pump();
    EXPECT_EQ(view.selectedID(), u"thread:b"_s);
    receive({session(u"c"_s, u"Three"_s, u"working"_s)});
    pump();
    EXPECT_EQ(view.selectedID(), u"thread:c"_s);
}

TEST_F(CommandPaletteViewTest, TheEscButtonAndAClickedRowCloseThePalette) {
    CommandPaletteView& view = show();
    view.closeButton()->click();
    EXPECT_FALSE(m_store.paletteVisible());
    EXPECT_EQ(view.closeButton()->accessibleName(), u"Close search"_s);

    // The button closed the palette in the store, so it is opened again with a new view for the
    // click on a row.
    CommandPaletteView& again = show();
    for (PaletteResultRow* row : again.rows()) {
        // Found by id, because the row's position depends on whatever else is listed.
        if (row->item().id() == u"command:recap") {
            row->click();
            // Stops at once, since the click has closed the palette whose rows are being walked.
            break;
        }
    }
    EXPECT_FALSE(m_store.paletteVisible());
    EXPECT_EQ(m_store.detail(), QuillmoorDetail::recap());
}

TEST_F(CommandPaletteViewTest, RowsReadAsOneElementThatSaysWhetherItIsSelected) {
    receive({session(u"a"_s, u"Fix the login form"_s, u"waiting"_s)});
    CommandPaletteView& view = show();
    PaletteResultRow* first = view.rows().first();
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(first);
    ASSERT_NE(row, nullptr);
    // The name joins the title and the detail, so a screen reader speaks the row in one go. Having
    // no children, checked below, keeps it from stepping into the parts.
    EXPECT_EQ(row->text(QAccessible::Name), u"Fix the login form, Claude · webshop · Needs you"_s);
    EXPECT_EQ(row->text(QAccessible::Value), u"Selected"_s);
    EXPECT_TRUE(row->state().selected);
    EXPECT_EQ(row->childCount(), 0);
    QAccessibleInterface* second = QAccessible::queryAccessibleInterface(view.rows().at(1));
    // A row that isn't selected has an empty value, not a word for the opposite state.
    EXPECT_EQ(second->text(QAccessible::Value), QString());
    EXPECT_FALSE(second->state().selected);
}

TEST_F(CommandPaletteViewTest, TheCurtainHidesTitlesProjectsAndMachineDetails) {
    receive({session(u"a"_s, u"Fix the login form"_s, u"waiting"_s)});
    // The braces list the panes that are revealed despite the curtain, here none.
    m_context.setCurtain(Curtain(CurtainLevel::details, {}, std::nullopt));
    CommandPaletteView& view = show();
    const PaletteResultRow::Look session = view.rows().at(0)->look();
    // The agent's name replaces the title, and the project drops out of the detail: "Claude ·
    // webshop · Needs you" becomes "Claude · Needs you".
    EXPECT_EQ(session.title.shownText(), u"Claude Code"_s);
    EXPECT_EQ(session.detail.shownText(), u"Claude · Needs you"_s);
    const PaletteResultRow::Look machine = view.rows().at(1)->look();
    // The machine's title is covered by a bar instead of replaced by other words.
    EXPECT_TRUE(machine.title.isBar());
    EXPECT_EQ(machine.detail.shownText(), u"This computer"_s);
    savePictures(m_host, u"command-palette-curtain"_s, 560, 420);

    // Revealing the palette brings the machine back; the session stays hidden.
    m_context.setCurtain(Curtain(CurtainLevel::details, {CurtainPane::palette}, std::nullopt));
    pump();
    EXPECT_TRUE(view.rows().at(1)->look().title.isText());
    EXPECT_EQ(view.rows().at(0)->look().title.shownText(), u"Claude Code"_s);
}

TEST_F(CommandPaletteViewTest, PicturesOfThePaletteInBothContrasts) {
    enable({M::focus, M::sounds});
    receive({session(u"a"_s, u"Fix the login form"_s, u"waiting"_s),
             session(u"b"_s, u"Write the release notes"_s, u"working"_s, u"codex"_s),
             session(u"c"_s, u"Migrate the database"_s, u"failed"_s, u"opencode"_s)});
    show();
    const QImage normal = savePictures(m_host, u"command-palette"_s, 560, 460);
    // The selected row is washed: its middle is lighter than the black around it.
    const QPoint inside = m_view->rows().first()->mapTo(&m_host, QPoint(4, 20));
    EXPECT_GT(qGray(normal.pixel(inside)), qGray(QuillmoorTheme::notch().rgb()));

    // Changes the contrast under the open palette. The selection must survive, and the selected
    // row must come out lighter than in the normal picture.
    m_context.setPreview(QuillmoorAccessibilityPreview{true, false, false});
    pump();
    EXPECT_TRUE(m_view->rows().first()->isSelected());
    const QImage strong = savePictures(m_host, u"command-palette-high-contrast"_s, 560, 460);
    EXPECT_GT(qGray(strong.pixel(inside)), qGray(normal.pixel(inside)));
}

TEST_F(CommandPaletteViewTest, ThePanelShowsThePaletteWhileItIsVisible) {
    PaneColumn column(m_store, [](double) {});
    column.resize(768, 400);
    m_store.showPalette();
    auto* palette = qobject_cast<CommandPaletteView*>(column.focusedContent());
    // The cast gives null for any other kind of page, so this also proves that the palette is what
    // the column shows.
    ASSERT_NE(palette, nullptr);
    // Typing changes the query, not the page: the palette is not built again.
    const int builds = column.builds();
    palette->searchField()->setText(u"rec"_s);
    // QLineEdit sends textEdited for a user's edits but not for setText, so the signal is sent by
    // hand.
    Q_EMIT palette->searchField()->textEdited(u"rec"_s);
    EXPECT_EQ(column.builds(), builds);
    // The same pointer means the same widget, so the field the user is typing in stays in place.
    EXPECT_EQ(column.focusedContent(), palette);
}

}  // namespace
}  // namespace quillmoor
