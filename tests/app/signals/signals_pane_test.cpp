/*
 * Checks how the signals page turns a list of cards into widgets, and what its settings button
 * does. The tests put cards or request flags into one store, build a view or the whole pane on it,
 * then find the child widgets by object name and read their counts, texts and colours. Rules that
 * need no widgets, such as severity, link label and update time, are called as static functions on
 * hand-made cards. Cards go into the store before the view is built, so the tests cover the first
 * drawing and not later updates.
 */
#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtWidgets/QLabel>

#include "app/views/approvals/approval_view_parts.h"
#include "app/views/inbox/inbox_sections.h"
#include "app/views/signals/revenue_overview_view.h"
#include "app/ui/dark_appearance.h"
#include "app/views/signals/signals_overview_view.h"
#include "app/views/signals/signals_pane.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_theme.h"
#include "../machines/accessible_dump.h"
#include "../sources/view_pictures.h"
#include "../store/store_test_support.h"
#include "support/temp_home.h"

using namespace quillmoor;
using namespace quillmoor::testing;
using namespace Qt::StringLiterals;

namespace {

// Only the id, severity, link and time vary between cards; the rest is fixed. The title is built
// from the id, so card "x" is titled "Project x" and its web link is expected to read "Open
// Project x".
SignalCard card(const QString& id, const QString& severity = u"calm"_s, std::optional<QUrl> url = std::nullopt,
                     std::optional<double> updatedAt = std::nullopt) {
    SignalCard c;
    c.id = id;
    c.title = u"Project "_s + id;
    c.value = u"1,204"_s;
    c.detail = u"Unique users in the last 24 hours."_s;
    c.symbol = u"person.2"_s;
    c.url = std::move(url);
    c.severity = severity;
    c.updatedAt = updatedAt;
    c.kind = u"mixpanel"_s;
    return c;
}

// WindowText is the palette role a QLabel draws its plain text with, so this reads the colour
// given through the palette.
QColor labelColour(QLabel* label) { return label->palette().color(QPalette::WindowText); }

// Member order matters here: the home directory and the clock are built before the store and
// destroyed after it, and the store takes its environment from the clock.
class SignalsPaneTest : public ::testing::Test {
protected:
    SignalsPaneTest() : m_store(true, m_clock.environment()) {}
    // The destructor body runs before any member is destroyed, so the store settles while its
    // clock and home directory still exist.
    ~SignalsPaneTest() override { settle(m_store); }

    TempHome m_home;
    FakeClock m_clock;
    QuillmoorStore m_store;
};

// The divider rule compares ids, not positions. With c, b, c the first card shares the last card's
// id and gets no divider, so only b has one and the count is 1, although three blocks are drawn.
TEST_F(SignalsPaneTest, DividersSeparateCardsButNeverFollowTheLastId) {
    const struct {
        const char* name;
        QStringList ids;
        int dividers;
    } cases[] = {
        {"no cards", {}, 0},
        {"one card", {u"a"_s}, 0},
        {"three cards", {u"a"_s, u"b"_s, u"c"_s}, 2},
        {"a repeat of the last id anywhere", {u"c"_s, u"b"_s, u"c"_s}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<SignalCard> cards;
        for (const QString& id : c.ids)
            cards.append(card(id));
        // One store serves all cases, so each round replaces the previous list before a new view
        // is built.
        m_store.setDiagnosticSignals(cards);
        SignalsOverviewView view(m_store);
        EXPECT_EQ(view.dividerCount(), c.dividers);
        EXPECT_EQ(view.findChildren<QWidget*>(u"signalCard"_s).size(), c.ids.size());
    }
}

// Severity is matched without regard to case, and the two questions exclude each other: a critical
// card is alarming but does not warn, and a warning card is the reverse. An unknown severity does
// not warn either.
TEST_F(SignalsPaneTest, SeverityLinkAndUpdateTimeFollowTheCard) {
    EXPECT_TRUE(SignalsOverviewView::alarming(card(u"x"_s, u"CRITICAL"_s)));
    EXPECT_TRUE(SignalsOverviewView::alarming(card(u"x"_s, u"Error"_s)));
    EXPECT_FALSE(SignalsOverviewView::warns(card(u"x"_s, u"critical"_s)));
    EXPECT_TRUE(SignalsOverviewView::warns(card(u"x"_s, u"Warning"_s)));
    EXPECT_FALSE(SignalsOverviewView::alarming(card(u"x"_s, u"warning"_s)));
    EXPECT_FALSE(SignalsOverviewView::warns(card(u"x"_s, u"unknown"_s)));

    // The whole scheme decides the label, not a prefix: quillmoorx starts like the app's own
    // scheme but is treated as an ordinary link. A URL without a scheme gets the "Open" label too.
    const struct {
        const char* name;
        QString url;
        QString label;
        QString symbol;
    } links[] = {
        {"the app's own scheme", u"quillmoor://integrations"_s, u"Connection settings"_s, u"gearshape"_s},
        {"a web page", u"https://mixpanel.com/project/7"_s, u"Open Project x"_s, u"arrow.up.right"_s},
        {"no scheme", u"project/7"_s, u"Open Project x"_s, u"arrow.up.right"_s},
        {"another scheme that starts alike", u"quillmoorx://integrations"_s, u"Open Project x"_s,
         u"arrow.up.right"_s},
        // A card keeps its link as a URL, which folds the scheme: this one reaches the
        // app's own handler like any other quillmoor link.
        {"the app's scheme in capitals", u"QUILLMOOR://x"_s, u"Connection settings"_s, u"gearshape"_s},
    };
    for (const auto& l : links) {
        SCOPED_TRACE(l.name);
        const auto [label, symbol] = SignalsOverviewView::linkLabel(card(u"x"_s, u"calm"_s, QUrl(l.url)));
        EXPECT_EQ(label, l.label);
        EXPECT_EQ(symbol, l.symbol);
    }

    // The time of day alone, in the locale's short form, never the date.
    const QTimeZone utc = QTimeZone::utc();
    // The zone is passed both when the timestamp is made and when it is formatted, so 15:41 comes
    // back as 15:41 whatever the machine's own time zone is.
    const double afternoon = QDateTime(QDate(2026, 3, 2), QTime(15, 41), utc).toSecsSinceEpoch();
    QString text = SignalsOverviewView::updatedText(afternoon, QLocale(u"en_US"_s), utc);
    text.replace(QChar(0x202F), u' ');  // newer locale data puts a narrow space before PM
    EXPECT_EQ(text, u"Updated 3:41 PM"_s);
    EXPECT_EQ(SignalsOverviewView::updatedText(afternoon, QLocale(u"de_DE"_s), utc), u"Updated 15:41"_s);
    // A locale whose short form has seconds still shows hours and minutes.
    EXPECT_EQ(SignalsOverviewView::updatedText(afternoon, QLocale::c(), utc), u"Updated 15:41"_s);
}

// Three cards cover the three looks: a setup card without a time, a critical card and a warning
// card. Severities come in mixed case again, so the drawing has to follow the same matching as the
// static checks.
TEST_F(SignalsPaneTest, CardsDrawTheirSeverityAndTheSetupCardOnlyLinksToSettings) {
    applyDarkAppearance();
    SignalCard setup = card(u"mixpanel-setup"_s, u"unknown"_s, QUrl(u"quillmoor://integrations"_s));
    setup.title = u"Mixpanel"_s;
    setup.value = u"Connect"_s;
    setup.detail = u"Add a Mixpanel service account in Settings → Connections."_s;
    // This time is in the machine's local zone, unlike the one above; no assertion here reads the
    // formatted text.
    const double at = QDateTime(QDate(2026, 3, 2), QTime(15, 41)).toSecsSinceEpoch();
    m_store.setDiagnosticSignals(QList<SignalCard>{
        setup, card(u"mixpanel-1"_s, u"CRITICAL"_s, QUrl(u"https://mixpanel.com/project/1"_s), at),
        card(u"mixpanel-2"_s, u"Warning"_s, QUrl(u"https://mixpanel.com/project/2"_s), at)});
    SignalsPane pane(m_store);
    pane.setRevenueOverview(new RevenueOverviewView(m_store));
    const QList<QWidget*> blocks = pane.findChildren<QWidget*>(u"signalCard"_s);
    // The count is asserted fatally because the lines below index into the list; the blocks are
    // expected in the order of the cards in the store.
    ASSERT_EQ(blocks.size(), 3);
    // The setup card: no time, only the settings link; its value plain and secondary.
    EXPECT_EQ(blocks.at(0)->findChildren<QLabel*>(u"signalCardUpdated"_s).size(), 0);
    // All links in the block are collected rather than the first one, so a second link beside the
    // settings link would fail the test.
    const QList<QuillmoorButton*> setupLinks = blocks.at(0)->findChildren<QuillmoorButton*>(u"signalCardLink"_s);
    ASSERT_EQ(setupLinks.size(), 1);
    EXPECT_EQ(setupLinks.at(0)->text(), u"Connection settings"_s);
    EXPECT_EQ(labelColour(blocks.at(0)->findChild<QLabel*>(u"signalCardValue"_s)), QuillmoorTheme::secondary());
    EXPECT_EQ(blocks.at(0)->findChild<QWidget*>(u"signalCardWarning"_s), nullptr);
    // Critical: red, no triangle. Warning: the triangle, secondary.
    EXPECT_EQ(labelColour(blocks.at(1)->findChild<QLabel*>(u"signalCardValue"_s)), QuillmoorTheme::danger());
    EXPECT_EQ(blocks.at(1)->findChild<QWidget*>(u"signalCardWarning"_s), nullptr);
    EXPECT_NE(blocks.at(2)->findChild<QWidget*>(u"signalCardWarning"_s), nullptr);
    EXPECT_EQ(labelColour(blocks.at(2)->findChild<QLabel*>(u"signalCardValue"_s)), QuillmoorTheme::secondary());
    EXPECT_EQ(blocks.at(1)->findChild<QuillmoorButton*>(u"signalCardLink"_s)->text(), u"Open Project mixpanel-1"_s);

    savePictures(pane, u"signals-pane"_s, 440, 640);
    // The dump is checked for the pane's heading and its subtitle, joined in a single entry.
    const QStringList dump = accessibleDump(pane, u"signals-pane"_s);
    EXPECT_TRUE(dumpHolds(dump, u"Signals | Revenue from RevenueCat and activity from Mixpanel."_s));
}

// The request flag has to be set before the settings action runs, because whatever opens settings
// may read it at that moment. The callback therefore records the flag from inside the action.
TEST_F(SignalsPaneTest, ManageConnectionsRaisesTheRequestBeforeOpeningSettings) {
    SignalsPane pane(m_store);
    pane.manageButton()->click();  // no settings action: only the request
    EXPECT_TRUE(m_store.signalsSettingsRequested());
    // Cleared so that the second click has to raise the flag again; otherwise the callback could
    // see the value left by the first.
    m_store.setSignalsSettingsRequested(false);
    // Starts empty, so the final comparison with true fails both when the callback never runs and
    // when it runs with the flag still down.
    std::optional<bool> requestedWhenOpened;
    m_store.onSettings = [&] { requestedWhenOpened = m_store.signalsSettingsRequested(); };
    pane.manageButton()->click();
    EXPECT_EQ(requestedWhenOpened, true);
}

TEST_F(SignalsPaneTest, TheRevenueOverviewTakesItsSlotAboveTheCards) {
    SignalsPane pane(m_store);
    EXPECT_EQ(pane.revenueOverview(), nullptr);
    // Any widget can fill the slot, so a plain label stands for the overview. It is created
    // without a parent, and isAncestorOf then shows that the pane has adopted it, which in Qt also
    // means the pane deletes it.
    auto* overview = new QLabel(u"revenue"_s);
    pane.setRevenueOverview(overview);
    EXPECT_EQ(pane.revenueOverview(), overview);
    EXPECT_TRUE(pane.isAncestorOf(overview));
}

}  // namespace
