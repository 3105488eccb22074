/*
 * Checks how the navigation bar turns the store's state into tabs, badges and menu entries, and
 * how presses travel back into the store. The tests set up m_store through the fixture, build a
 * NavigationBar over it, and read its widgets and menu actions, often by object name. Some change
 * the store after the bar exists, which shows that the bar follows it while alive. The later tests
 * do the same for NavigationActions, whose entries are grouped under section titles and are read
 * again after a rebuild when the store has changed.
 */
#include <gtest/gtest.h>

#include <QtGui/QIcon>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>

#include "app/controllers/curtain/share_state_monitor.h"
#include "app/controllers/focus/focus_timer_controller.h"
#include "app/controllers/palette/custom_actions_controller.h"
#include "app/controllers/palette/keep_awake_controller.h"
#include "app/panel/actions_menu.h"
#include "app/panel/navigation_bar.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"
#include "open_panel_fixture.h"

namespace quillmoor {
namespace {

using namespace quillmoor::testing;
using M = QuillmoorModuleID;

// Reads the More menu from outside, through object names and the order of its actions, and puts
// the focus module into the two states its badge reports: a running clock and a completion left
// waiting.
class NavigationBarTest : public OpenPanelTest {
protected:
    // Null when the menu holds no entry for the module, so a test that dereferences the result
    // must have set up a state in which the entry exists.
    QAction* entry(const NavigationBar& bar, M module) const {
        return bar.moreMenu()->findChild<QAction*>(QStringLiteral("navigation-menu-") + toRaw(module));
    }
    // The module entries under the "Turned off" heading, in order.
    QList<QString> turnedOff(const NavigationBar& bar) const {
        QList<QString> names;
        bool inside = false;
        for (QAction* action : bar.moreMenu()->actions()) {
            if (action->isSeparator()) {
                // Any separator settles the flag again: the "Turned off" heading opens the
                // section, and the next divider or heading closes it.
                inside = action->text() == QStringLiteral("Turned off");
                continue;
            }
            // The prefix is 16 characters long, so mid(16) leaves the raw module name:
            // "navigation-menu-focus" gives "focus". Changing the prefix means changing that
            // number too.
            if (inside && action->objectName().startsWith(QStringLiteral("navigation-menu-")))
                names.append(action->objectName().mid(16));
        }
        return names;
    }
    void runFocusClock() {
        // This is a copy, so starting it changes nothing in the store until setTimer hands it
        // back.
        FocusTimer timer = m_store.modules().focus().timer();
        timer.start(FocusMode::pomodoro, m_clock.now);
        m_store.modules().focus().setTimer(timer);
    }
    void leaveCompletion() {
        // The receipt starts empty and records one finished break, which is where the count of 1
        // in the expected badge comes from.
        FocusCompletionReceipt receipt;
        receipt.record({QUuid::createUuid(), FocusTransition::breakCompleted(false)});
        m_store.modules().focus().setReceipt(receipt);
    }
};

TEST_F(NavigationBarTest, TheWidgetTreeCarriesTheNavigationIdentifiers) {
    NavigationBar bar(m_store);
    EXPECT_EQ(bar.objectName(), QStringLiteral("function-navigation"));
    EXPECT_EQ(bar.accessibleName(), QStringLiteral("Function navigation"));
    ASSERT_NE(bar.findChild<QToolButton*>(QStringLiteral("navigation-more")), nullptr);
    EXPECT_EQ(bar.moreButton()->accessibleName(), QStringLiteral("More functions"));
    EXPECT_NE(bar.findChild<QMenu*>(QStringLiteral("navigation-actions")), nullptr);
    EXPECT_NE(bar.findChild<QWidget*>(QStringLiteral("navigation-tab-inbox")), nullptr);
    // Every module outside the tabs has its entry.
    for (M module : m_store.modules().settings().moreNavigation())
        EXPECT_NE(entry(bar, module), nullptr) << toRaw(module).toStdString();
    EXPECT_EQ(bar.searchButton()->accessibleName(), QStringLiteral("Search Quillmoor"));
    EXPECT_EQ(bar.settingsButton()->toolTip(), QStringLiteral("Settings"));
}

// The symbols are drawn when first shown, and look as when they were drawn at once.
TEST_F(NavigationBarTest, TheMenusSymbolsLookAsDrawnAtOnce) {
    NavigationBar bar(m_store);
    // Paints the reference at once on a 32 by 32 transparent pixmap. The images are compared pixel
    // by pixel, so a different canvas size, colour or symbol size in the bar's own drawing fails
    // the test.
    const auto drawn = [](const QString& symbol) {
        QPixmap pixmap(32, 32);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QuillmoorSymbols::paint(painter, QRectF(0, 0, 32, 32), symbol, QuillmoorTheme::text(), 28);
        // Ends the drawing first, so the icon is made from a finished pixmap.
        painter.end();
        return QIcon(pixmap);
    };
    QAction* search = bar.moreMenu()->findChild<QAction*>(QStringLiteral("navigation-search-functions"));
    ASSERT_NE(search, nullptr);
    const struct {
        QIcon shown;
        QString symbol;
    } cases[] = {{search->icon(), QStringLiteral("magnifyingglass")}, {bar.moreButton()->icon(), QStringLiteral("ellipsis")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol.toStdString());
        ASSERT_FALSE(c.shown.isNull());
        const QIcon expected = drawn(c.symbol);
        // 16 asks for less than the reference holds and 32 for exactly that. The request at ratio
        // 2.0 goes further: size 32 then means 64 device pixels, and an icon made from a pixmap
        // does not scale up. The icon drawn on demand has to answer in the same way, which is why
        // actualSize is compared as well.
        for (int size : {16, 32}) {
            EXPECT_EQ(c.shown.actualSize(QSize(size, size)), expected.actualSize(QSize(size, size)));
            EXPECT_EQ(c.shown.pixmap(size).toImage(), expected.pixmap(size).toImage()) << size;
            EXPECT_EQ(c.shown.pixmap(QSize(size, size), 2.0).toImage(), expected.pixmap(QSize(size, size), 2.0).toImage());
        }
    }
}

TEST_F(NavigationBarTest, OnlyTheInboxOfTheFourGivesOneTabAndATurnedOffSection) {
    enable({M::inbox, M::notes});
    NavigationBar bar(m_store);
    // Being on does not by itself earn a module a tab: Notes is enabled and still lives in the
    // menu.
    ASSERT_EQ(bar.tabs().size(), 1);
    EXPECT_EQ(bar.tabs().first()->module(), M::inbox);
    // Notes is on: listed before the divider, not under "Turned off".
    EXPECT_EQ(entry(bar, M::notes)->text(), QStringLiteral("Notes"));
    const QList<QString> off = turnedOff(bar);
    // Twelve listed as off and two turned on make fourteen, so a module added later and left off
    // raises this count.
    EXPECT_EQ(off.size(), 12);
    for (const char* name : {"focus", "audio", "shelf", "today"})
        EXPECT_TRUE(off.contains(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(off.contains(QStringLiteral("notes")));
    EXPECT_EQ(entry(bar, M::focus)->statusTip(), QStringLiteral("Off"));
}

TEST_F(NavigationBarTest, EveryModuleOnLeavesNoTurnedOffSectionButKeepsTheRest) {
    enable(QList<M>(kAllQuillmoorModules.begin(), kAllQuillmoorModules.end()));
    NavigationBar bar(m_store);
    EXPECT_EQ(bar.tabs().size(), 4);
    QStringList texts;
    int dividers = 0;
    for (QAction* action : bar.moreMenu()->actions()) {
        // A separator with text is a heading, so its words go into texts, where a stray "Turned
        // off" would be found. Only blank separators count as dividers.
        if (action->isSeparator() && action->text().isEmpty())
            ++dividers;
        else
            texts.append(action->text());
    }
    EXPECT_FALSE(texts.contains(QStringLiteral("Turned off")));
    EXPECT_EQ(dividers, 2);
    EXPECT_EQ(texts.first(), QStringLiteral("Search functions…"));
    EXPECT_TRUE(texts.contains(QStringLiteral("All functions")));
    // The actions submenu hangs from the last entry, so anything appended after it fails here.
    EXPECT_EQ(bar.moreMenu()->actions().last()->menu(), bar.actionsMenu());
}

TEST_F(NavigationBarTest, BadgesFollowTheInboxAndTheFocusClock) {
    enable({M::inbox, M::focus});
    receive({thread(QStringLiteral("w"), QStringLiteral("working"))});
    EXPECT_TRUE(NavigationBar::badges(m_store).isEmpty());  // a working row gives no badge

    receive({thread(QStringLiteral("a"), QStringLiteral("waiting"))});
    auto badges = NavigationBar::badges(m_store);
    EXPECT_EQ(badges.value(M::inbox), ModuleDockBadge::needsYou());

    leaveCompletion();
    badges = NavigationBar::badges(m_store);
    EXPECT_EQ(badges.value(M::focus), ModuleDockBadge::focus(1, QStringLiteral("Completion waiting")));
    // Nothing takes the receipt back, yet the running clock wins the badge: the count falls from 1
    // to 0 and the words change from "Completion waiting" to "Running".
    runFocusClock();
    badges = NavigationBar::badges(m_store);
    EXPECT_EQ(badges.value(M::focus), ModuleDockBadge::focus(0, QStringLiteral("Running")));
    EXPECT_EQ(badges.size(), 2);

    // The bar is built only now, with both badges in place, so its tabs have to pick up existing
    // state and not just later changes.
    NavigationBar bar(m_store);
    ASSERT_EQ(bar.tabs().size(), 2);
    EXPECT_EQ(bar.tabs()[0]->spokenValue(), QStringLiteral("Needs you"));
    EXPECT_EQ(bar.tabs()[1]->spokenValue(), QStringLiteral("Running"));
}

TEST_F(NavigationBarTest, AFocusModuleTurnedOffShowsItsCompletionUnderTurnedOff) {
    // Focus is left off and so has no tab to carry its badge. The menu entry carries it instead,
    // after the name in the text and after "Off" in the status tip.
    enable({M::inbox});
    leaveCompletion();
    NavigationBar bar(m_store);
    EXPECT_EQ(bar.tabs().size(), 1);
    QAction* focus = entry(bar, M::focus);
    EXPECT_EQ(focus->text(), QStringLiteral("Focus · Completion waiting"));
    EXPECT_EQ(focus->statusTip(), QStringLiteral("Off, Completion waiting"));
    EXPECT_TRUE(turnedOff(bar).contains(QStringLiteral("focus")));
}

TEST_F(NavigationBarTest, TheSelectionIsMarkedOnlyOverAModulePane) {
    enable({M::inbox, M::notes, M::focus});
    m_store.selectModule(M::notes);
    NavigationBar bar(m_store);
    EXPECT_EQ(entry(bar, M::notes)->text(), QStringLiteral("Notes · Selected"));
    EXPECT_EQ(entry(bar, M::notes)->statusTip(), QStringLiteral("Selected"));
    // Notes has no tab to show as selected, so the More button speaks its name. Once a module with
    // a tab is selected, the description goes back to empty.
    EXPECT_EQ(bar.moreButton()->accessibleDescription(), QStringLiteral("Notes"));

    m_store.selectModule(M::focus);
    EXPECT_EQ(bar.moreButton()->accessibleDescription(), QString());  // a tab's module
    EXPECT_TRUE(bar.tabs()[1]->isSelected());

    // Each round selects Notes again and then covers it with the catalogue, a detail page or the
    // palette. The selection was made just before, so a missing mark can be put down to the
    // covering page.
    for (int shown = 0; shown < 3; ++shown) {
        m_store.selectModule(M::notes);
        if (shown == 0)
            m_store.showCatalogue();
        else if (shown == 1)
            m_store.showDetail(QuillmoorDetail::machines());
        else
            m_store.showPalette();
        EXPECT_EQ(NavigationBar::selectedModule(m_store), std::nullopt);
        EXPECT_EQ(entry(bar, M::notes)->text(), QStringLiteral("Notes")) << shown;
        EXPECT_EQ(bar.moreButton()->accessibleDescription(), QString());
        for (ModuleDockButton* tab : bar.tabs())
            EXPECT_FALSE(tab->isSelected());
        // Resets between rounds, so that one round's page cannot account for the next round's
        // result.
        m_store.resetNavigation();
    }
}

TEST_F(NavigationBarTest, PressesGoToTheStoresNavigation) {
    enable({M::inbox, M::focus});
    NavigationBar bar(m_store);
    // Emits the tab's own signal instead of clicking it, so this covers the wiring from tab to
    // store and not the handling of the mouse.
    Q_EMIT bar.tabs()[1]->triggered();
    EXPECT_EQ(m_store.selectedModule(), M::focus);
    entry(bar, M::weather)->trigger();  // turned off, still selected
    EXPECT_EQ(m_store.selectedModule(), M::weather);
    bar.moreMenu()->findChild<QAction*>(QStringLiteral("navigation-all-functions"))->trigger();
    EXPECT_TRUE(m_store.catalogueVisible());
    // The catalogue is still open from the step before, so this press also shows that the palette
    // replaces it. The order of these steps matters.
    bar.searchButton()->click();
    EXPECT_TRUE(m_store.paletteVisible());
    EXPECT_FALSE(m_store.catalogueVisible());
    bar.settingsButton()->click();
    EXPECT_EQ(m_store.settingsPageRequest(), QuillmoorSettingsPage::features);
}

// ------------------------------------------------------------------ actions menu

TEST_F(NavigationBarTest, TheActionsMenuListsItsSectionsInOrder) {
    NavigationActions menu(m_store);
    EXPECT_EQ(menu.title(), QStringLiteral("Actions"));
    // The list is compared whole, so it also says that "Your actions" and "Demo" are absent until
    // there are stored actions or demo mode is on.
    EXPECT_EQ(menu.sections(), (QStringList{QStringLiteral("Open"), QStringLiteral("Commands"),
                                            QStringLiteral("Arrange functions")}));
    QStringList open;
    for (QAction* action : menu.entries(QStringLiteral("Open")))
        open.append(action->text());
    EXPECT_EQ(open, (QStringList{QStringLiteral("Open waiting request"), QStringLiteral("Machines"),
                                 QStringLiteral("Signals"), QStringLiteral("Music controls"),
                                 QStringLiteral("This week"), QStringLiteral("Voice to prompt"),
                                 QStringLiteral("Free up space")}));
    const QList<QAction*> commands = menu.entries(QStringLiteral("Commands"));
    ASSERT_EQ(commands.size(), 5);
    EXPECT_EQ(commands.first()->text(), QStringLiteral("Record screen"));
    EXPECT_EQ(commands[1]->text(), QStringLiteral("Pick a color"));

    m_store.modules().keepAwake().setActive(KeepAwake(KeepAwakeDuration::oneHour, m_clock.now));
    // Rebuilds before reading, here and after the later changes, so the test does not rely on the
    // menu refreshing itself. The entries are fetched again too, because pointers taken before a
    // rebuild may belong to actions that have been replaced.
    menu.rebuild();
    const QList<QAction*> awake = menu.entries(QStringLiteral("Commands"));
    ASSERT_EQ(awake.size(), 6);
    EXPECT_EQ(awake.last()->text(), QStringLiteral("Let this computer sleep"));
    // The hold was set for an hour and the test does not move the clock, so its end can only come
    // from this entry.
    awake.last()->trigger();
    EXPECT_FALSE(m_store.modules().keepAwake().active().has_value());

    m_store.setDemoMode(true);
    menu.rebuild();
    // Demo goes in front of Open, so the way out of the demo is the first entry of the menu.
    EXPECT_EQ(menu.sections().first(), QStringLiteral("Demo"));
    EXPECT_EQ(menu.entries(QStringLiteral("Demo")).first()->text(), QStringLiteral("Leave demo"));
}

TEST_F(NavigationBarTest, TheOpenEntriesShowTheirPages) {
    NavigationActions menu(m_store);
    // The indices below rely on the order checked in the section test: 0 is the waiting request,
    // then Machines, Signals, Music controls and This week. An entry inserted among them shifts
    // the rest.
    const QList<QAction*> open = menu.entries(QStringLiteral("Open"));
    open[1]->trigger();
    EXPECT_EQ(m_store.detail(), QuillmoorDetail::machines());
    open[2]->trigger();
    EXPECT_EQ(m_store.detail(), QuillmoorDetail::signals());
    // Going from Machines to Signals through the menu replaces the page and does not stack it, so
    // no step back to Machines is left behind.
    EXPECT_TRUE(m_store.detailHistory().isEmpty());
    open[3]->trigger();
    EXPECT_EQ(m_store.detail(), QuillmoorDetail::music());
    open[4]->trigger();
    EXPECT_EQ(m_store.detail(), QuillmoorDetail::recap());
}

TEST_F(NavigationBarTest, YourActionsHideUnderTheCurtainAndWaitWhileRunning) {
    CustomAction build = CustomAction::make(QUuid::createUuid(), QStringLiteral("Build"), std::nullopt,
                                            CustomAction::Kind::open, QStringLiteral("https://example.com"));
    CustomAction deploy = CustomAction::make(QUuid::createUuid(), QStringLiteral("Deploy"), std::nullopt,
                                             CustomAction::Kind::open, QStringLiteral("https://example.org"));
    // Stored by an earlier copy: shown, never pressable here.
    CustomAction mount = CustomAction::make(QUuid::createUuid(), QStringLiteral("Mount"), std::nullopt,
                                            CustomAction::Kind::shortcut, QStringLiteral("Mount work drive"));
    m_store.modules().actions().setList({build, deploy, mount});
    // Deploy differs from Build only in its id, title and address, so the running mark is what
    // disables its entry below.
    m_store.modules().actions().setRunning(deploy.id, true);
    QList<QString> ran;
    // Records titles in place of running the action. The list is a local captured by reference
    // while the store belongs to the fixture, so the runner must not be called once the test body
    // has ended.
    m_store.modules().actions().runner = [&ran](const CustomAction& action) { ran.append(action.title); };
    NavigationActions menu(m_store);
    const QList<QAction*> yours = menu.entries(QStringLiteral("Your actions"));
    ASSERT_EQ(yours.size(), 3);
    EXPECT_EQ(yours[0]->text(), QStringLiteral("Build"));
    // The object name is the action's id without braces, so an entry can still be found after its
    // title changes.
    EXPECT_EQ(yours[0]->objectName(), build.id.toString(QUuid::WithoutBraces));
    EXPECT_TRUE(yours[0]->isEnabled());
    EXPECT_FALSE(yours[1]->isEnabled());
    EXPECT_EQ(yours[2]->text(), QStringLiteral("Mount"));
    EXPECT_FALSE(yours[2]->isEnabled());
    yours[0]->trigger();
    EXPECT_EQ(ran, QList<QString>{QStringLiteral("Build")});

    // A call draws the curtain. The assertion that follows makes sure the palette is among the
    // hidden panes; otherwise the missing section would say nothing about the curtain.
    m_store.curtain().update({ShareTrigger::call}, m_clock.now);
    ASSERT_TRUE(m_store.curtainPolicy().hides(CurtainPane::palette));
    menu.rebuild();
    EXPECT_FALSE(menu.sections().contains(QStringLiteral("Your actions")));
}

TEST_F(NavigationBarTest, MovingTheSelectedFunctionStopsAtTheEdges) {
    const QList<M> start = m_store.modules().settings().navigationOrder();
    // moveSelected receives only the store and a step, so the function to move has to be selected
    // there first. The lambda returns the whole order, and a refused move therefore shows as
    // equality with start.
    auto move = [this](M selected, int step) {
        m_store.modules().discover(selected);
        NavigationActions::moveSelected(m_store, step);
        return m_store.modules().settings().navigationOrder();
    };
    // The inbox is fixed in both directions: it cannot move down from first place either.
    EXPECT_EQ(move(M::inbox, -1), start);
    EXPECT_EQ(move(M::inbox, +1), start);
    EXPECT_EQ(move(start[1], -1), start);  // nothing moves in front of the inbox
    EXPECT_EQ(move(start.last(), +1), start);
    // The refused moves left the order alone, so this one begins from start: inbox, A, B becomes
    // inbox, B, A.
    const QList<M> moved = move(start[1], +1);
    EXPECT_EQ(moved[0], M::inbox);
    EXPECT_EQ(moved[1], start[2]);
    EXPECT_EQ(moved[2], start[1]);

    // Through the menu's own entries.
    NavigationActions menu(m_store);
    // moved[2] is the former start[1], now one place later. The first arrange entry moves it one
    // step earlier, which restores the original order exactly.
    m_store.modules().discover(moved[2]);
    menu.entries(QStringLiteral("Arrange functions"))[0]->trigger();
    EXPECT_EQ(m_store.modules().settings().navigationOrder(), start);
}

}  // namespace
}  // namespace quillmoor
