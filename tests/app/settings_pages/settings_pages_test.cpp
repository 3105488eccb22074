/*
 * Opens settings windows with the app's own page table over a store and a temporary home, then
 * works them through their widgets and through requests made on the store. Data is followed both
 * ways: a click must reach the store or its controllers, and a change made there must show in the
 * open window. The fixture turns the close and welcome callbacks into counters, so a test can see
 * what would leave the window. Choices on the machines page stay pending until Connect, while the
 * other controls tried here apply at once. With the diagnostic flag set, a window must pass
 * nothing on.
 */
#include <gtest/gtest.h>

#include <QtCore/QDeadlineTimer>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtGui/QClipboard>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSpinBox>

#include "../sources/view_pictures.h"
#include "../store/store_test_support.h"
#include "app/controllers/signals/signals_monitor.h"
#include "app/controllers/curtain/share_state_monitor.h"
#include "app/controllers/focus/focus_timer_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/notes/notes_controller.h"
#include "app/platform/own_pasteboard.h"
#include "app/settings_pages/feature_settings_groups.h"
#include "app/settings_pages/privacy_settings_groups.h"
#include "app/views/curtain/curtain_settings_group.h"
#include "app/views/mcp/mcp_settings_group.h"
#include "app/ui/quillmoor_settings_group.h"
#include "app/views/removal/remove_everything_group.h"
#include "app/settings_pages/settings_pages.h"
#include "app/views/sources/sources_settings_group.h"
#include "app/settings_pages/support_center.h"
#include "app/ui/dark_appearance.h"
#include "app/views/settings/settings_window.h"
#include "app/controllers/sources/live_sources.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/curtain_views.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_slider.h"
#include "app/ui/quillmoor_switch.h"
#include "core/foundation/json.h"
#include "core/foundation/preferences.h"
#include "core/notices/notice_length.h"
#include "support/shown_text.h"
#include "support/temp_home.h"
#include "support/qstring_print.h"

using namespace quillmoor;
using namespace Qt::StringLiterals;

namespace {

class SettingsPagesTest : public ::testing::Test {
protected:
    void SetUp() override { applyDarkAppearance(); }

    // A window on `page` with the app's page table.
    std::unique_ptr<SettingsWindow> window(QuillmoorStore& store, QuillmoorSettingsPage page, bool diagnostic) {
        // The window is given a pointer to the store, and its callbacks capture the fixture, so
        // both must outlive it. The tests declare the store before the window, which makes the
        // window go first.
        auto result = std::make_unique<SettingsWindow>(&store, page, diagnostic);
        SettingsPageServices services;
        services.defaults = &m_defaults;
        // Does nothing, so a page that asks to quit cannot end the test run.
        services.quit = [] {};
        services.showWelcome = [this] { ++m_welcomes; };
        // Closing is only counted. The window object stays alive after Done or Connect, and a test
        // can go on reading it.
        result->onClose = [this] { ++m_closes; };
        SettingsPages::install(*result, std::move(services));
        return result;
    }

    // Matches on both object name and type and gives null if either differs. Without a type
    // argument it accepts any widget of that name.
    template <typename T = QWidget>
    static T* part(QWidget& root, const char* name) {
        return root.findChild<T*>(QString::fromLatin1(name));
    }

    // The titles of the cards the shown page holds, in order.
    static QStringList cardTitles(SettingsWindow& window, QuillmoorSettingsPage page) {
        QStringList titles;
        for (QWidget* group : window.groups(page)) {
            // groups() can include rows that are hidden at the moment; those are not cards on
            // show.
            if (!group->isVisibleTo(&window))
                continue;
            // A row is either the card itself or a widget wrapped around one, in which case the
            // first card inside is used. A row with neither adds no title.
            auto* card = qobject_cast<QuillmoorSettingsGroup*>(group);
            if (!card)
                card = group->findChild<QuillmoorSettingsGroup*>();
            if (card)
                titles.append(card->title());
        }
        return titles;
    }

    // Declared before the preferences, so that the temporary home is in place when they are
    // created.
    quillmoor::testing::TempHome m_home;
    quillmoor::testing::FakeClock m_clock;
    Preferences m_defaults;
    // Both counters add up over the windows a test opens; they are not kept per window.
    int m_closes = 0;
    int m_welcomes = 0;
};

}  // namespace

// GoogleTest finds PrintTo by argument-dependent lookup, so the function must sit in the namespace
// of Qt's own types, which these macros open when Qt is built with one. Inside the anonymous
// namespace it would not be found that way.
QT_BEGIN_NAMESPACE
// Readable failures for lists of texts.
inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '"' << list.join(u"\", \""_s).toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

TEST_F(SettingsPagesTest, EveryPageHoldsItsRowsInOrderAndRendersInDiagnosticMode) {
    QuillmoorStore store(true, m_clock.environment());
    using namespace SettingsPages;
    const struct {
        QuillmoorSettingsPage page;
        // The expected row names in page order. A row added to, removed from or moved within the
        // page table needs the same change here.
        std::vector<const char*> rows;
    } cases[] = {
        {QuillmoorSettingsPage::general, {kShortcuts, kDisplay, kScreenRecording, kOpenAtLogin, kUpdates, kHelp}},
        {QuillmoorSettingsPage::machines,
         {kLiveConnection, kMachines, kUsage, kApprovals, kCodexApprovals, kAwayRelay, kClaudeCodeRemoval}},
        {QuillmoorSettingsPage::features,
         {kInYourNotch, kFlightsSetup, kReadings, kFocus, kYearView, kPlanMyDay, kClipboard, kShelf, kNotes}},
        {QuillmoorSettingsPage::actions, {kActions}},
        {QuillmoorSettingsPage::personality, {kAtTheNotch, kSound}},
        {QuillmoorSettingsPage::integrations, {kProductAnalytics, kMusicAndVoice}},
        {QuillmoorSettingsPage::agents, {kLocalMcpTools}},
        {QuillmoorSettingsPage::privacy,
         {kScreenSharing, kCallsAndShares, kDataDestinations, kOnThisMac, kPermissions, kRemoveEverything}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(title(c.page).toStdString());
        auto shown = window(store, c.page, true);
        QStringList expected;
        for (const char* name : c.rows)
            expected.append(QString::fromLatin1(name));
        // rowNames answers from the page table, so it also lists rows whose widgets have not been
        // built, as the next loop relies on.
        EXPECT_EQ(shown->rowNames(c.page), expected);
        // Only the selected page is built.
        for (const QString& name : shown->rowNames(QuillmoorSettingsPage::privacy))
            if (c.page != QuillmoorSettingsPage::privacy) {
                // Privacy serves as the example of a page that is not selected. When it is the
                // selected one its rows do exist, so the check is skipped.
                EXPECT_EQ(shown->row(name), nullptr);
            }
        // The picture's name is derived from the page title in lower case with hyphens for spaces:
        // "Agent tools" would give settings-agent-tools.
        quillmoor::testing::savePictures(*shown, QStringLiteral("settings-") + title(c.page).toLower().replace(u' ', u'-'),
                              SettingsWindow::kWidth, 2400);
    }
}

TEST_F(SettingsPagesTest, PrivacyAndMachinesShowTheirCardsInOrder) {
    QuillmoorStore store(true, m_clock.environment());
    auto privacy = window(store, QuillmoorSettingsPage::privacy, true);
    privacy->show();
    EXPECT_EQ(cardTitles(*privacy, QuillmoorSettingsPage::privacy),
              (QStringList{u"Screen sharing"_s, u"During calls and shares"_s, u"Where your data goes"_s, u"On this computer"_s,
                           u"Your permissions"_s, u"Remove Quillmoor"_s}));
    // Nothing promised about captures that X11 cannot keep.
    auto* hide = part<QuillmoorSwitch>(*privacy, PrivacySettingsGroups::kHideFromCaptures);
    ASSERT_NE(hide, nullptr);
    // The switch is present but off and disabled, so the option can be seen and not turned on.
    EXPECT_FALSE(hide->isChecked());
    EXPECT_FALSE(hide->isEnabled());
    auto machines = window(store, QuillmoorSettingsPage::machines, true);
    machines->show();
    const QStringList titles = cardTitles(*machines, QuillmoorSettingsPage::machines);
    // Only the first two titles are compared. The size is asserted first, so that a page with too
    // few cards stops here.
    ASSERT_GE(titles.size(), 3);
    EXPECT_EQ(titles.mid(0, 2), (QStringList{u"Live connection"_s, u"Your fleet"_s}));
}

TEST_F(SettingsPagesTest, RemoveQuillmoorListsEveryMixpanelConnection) {
    // Access as the last run left it; no keyring read has answered in this one.
    const struct {
        const char* name;
        bool enabled;
        bool requiresReconnect;
        bool listed;
    } cases[] = {
        {"never connected", false, false, false},
        {"connected, the first keyring read still out", true, false, true},
        {"connected, needs reconnecting after a keyring failure", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_defaults.setValue(SignalsMonitor::enabledKey, c.enabled);
        m_defaults.setValue(SignalsMonitor::requiresReconnectKey, c.requiresReconnect);
        // The values must be in the preferences before the store is built, since this run has to
        // find them as an earlier one left them.
        ASSERT_TRUE(m_defaults.sync());
        QuillmoorStore store(true, m_clock.environment());
        auto privacy = window(store, QuillmoorSettingsPage::privacy, false);
        privacy->show();
        auto* removal = privacy->findChild<RemoveEverythingGroup*>();
        ASSERT_NE(removal, nullptr);
        QTest::mouseClick(removal->button(), Qt::LeftButton);
        // The review is reached by way of the event loop, so the test keeps processing events
        // until it arrives. The 60 seconds only bound a hang; the loop ends as soon as the phase
        // is right.
        QDeadlineTimer deadline(60'000);
        // phase() can be empty, so it is tested before its kind is read, here and in the assertion
        // after the loop.
        while (!(removal->phase() && removal->phase()->kind == RemovalPhase::Kind::review) && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(removal->phase() && removal->phase()->kind == RemovalPhase::Kind::review);
        ASSERT_NE(removal->sheet(), nullptr);
        const QStringList shown = quillmoor::testing::shownTexts(removal->sheet());
        // The enabled key decides: the connection is listed in both rounds where it is true,
        // whether or not it needs reconnecting.
        EXPECT_EQ(shown.contains(u"Mixpanel connection"_s), c.listed) << shown.join(u" | "_s).toStdString();
        // Leaves the review without confirming it, so the removal goes no further in this test.
        removal->requestClose();
    }
}

TEST_F(SettingsPagesTest, WhereYourDataGoesNamesOnlyWhatThisBuildSends) {
    // Joins the notes of a group into one text, so that a single search covers them all.
    const auto notes = [](QWidget* group) {
        QStringList texts;
        for (QLabel* label : group->findChildren<QLabel*>(QStringLiteral("settingsNote")))
            texts.append(label->text());
        return texts.join(u'\n');
    };
    // Without an update host the Updates note must be missing altogether; with one, as below, the
    // note names it. The returned group has no parent, so the unique_ptr owns it.
    std::unique_ptr<QWidget> none(PrivacySettingsGroups::dataDestinations(std::nullopt));
    EXPECT_FALSE(notes(none.get()).contains(QStringLiteral("Updates")));
    EXPECT_FALSE(notes(none.get()).contains(QStringLiteral("Apple")));
    EXPECT_TRUE(notes(none.get()).contains(QStringLiteral("MET Norway")));
    std::unique_ptr<QWidget> feed(PrivacySettingsGroups::dataDestinations(QStringLiteral("updates.example.org")));
    EXPECT_TRUE(notes(feed.get()).contains(
        QStringLiteral("Updates: Quillmoor checks updates.example.org for updates once a day")));
}

TEST_F(SettingsPagesTest, FooterFollowsThePendingSourceChoice) {
    QuillmoorStore store(true, m_clock.environment());
    // The first three fields are the pending choices, the rest what the footer must show. Demo
    // mode decides first. Otherwise an entry that is not blank must be valid, even with This
    // computer on, and a blank one counts only if This computer is on. So "-x" fails with the
    // switch on, but passes unexamined in demo mode.
    const struct {
        bool demo;
        bool thisMac;
        const char* machine;
        const char* status;
        bool enabled;
        const char* button;
    } cases[] = {
        {false, false, "", "Turn on This computer or enter a valid SSH machine.", false, "Connect"},
        {false, false, "   ", "Turn on This computer or enter a valid SSH machine.", false, "Connect"},
        {false, true, "", "Connect to apply these sources.", true, "Connect"},
        // A rejected machine wins over This computer.
        {false, true, "-x", "Turn on This computer or enter a valid SSH machine.", false, "Connect"},
        {false, false, "  build-box  ", "Connect to apply these sources.", true, "Connect"},
        // With demo mode the entry is not examined.
        {true, false, "-x", "Connect to apply these sources.", true, "Use demo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.machine);
        // A new window for each case keeps the pending choices of one from reaching the next.
        auto shown = window(store, QuillmoorSettingsPage::machines, false);
        shown->setPendingDemoMode(c.demo);
        shown->setPendingThisMac(c.thisMac);
        shown->setPendingDestination(QString::fromUtf8(c.machine));
        EXPECT_EQ(shown->footerStatus(), QString::fromUtf8(c.status));
        EXPECT_EQ(shown->connectButton()->isEnabled(), c.enabled);
        EXPECT_EQ(shown->connectButton()->text(), QString::fromUtf8(c.button));
        EXPECT_TRUE(shown->connectButton()->isVisibleTo(shown.get()));
    }
    // Privacy has nothing to connect, so its footer carries a fixed sentence and hides the button.
    auto other = window(store, QuillmoorSettingsPage::privacy, false);
    EXPECT_EQ(other->footerStatus(), QStringLiteral("Changes apply immediately."));
    EXPECT_FALSE(other->connectButton()->isVisibleTo(other.get()));
}

TEST_F(SettingsPagesTest, ConnectWritesTheTrimmedMachineAndBothSwitchesThenRestartsAndCloses) {
    QuillmoorStore store(false, m_clock.environment());
    // Demo mode starts on, so that the window's pending value and the store's value differ between
    // the click and Connect.
    store.setDemoMode(true);
    auto shown = window(store, QuillmoorSettingsPage::machines, false);
    shown->show();
    auto* field = part<QLineEdit>(*shown, SourcesSettingsGroup::kMachineField);
    ASSERT_NE(field, nullptr);
    auto* demo = part<QuillmoorSwitch>(*shown, SourcesSettingsGroup::kDemoSwitch);
    ASSERT_NE(demo, nullptr);
    demo->click();  // demo off through the switch
    EXPECT_FALSE(shown->pendingDemoMode());
    EXPECT_TRUE(store.demoMode());  // nothing applied before Connect
    QTest::keyClicks(field, QStringLiteral("  build-box  "));
    // Return in the field acts as Connect: it applies the pending choices, starts the store and
    // closes the window, once. The spaces typed on either side of the name are gone by the time
    // the store has it.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(m_closes, 1);
    EXPECT_EQ(store.destination(), QStringLiteral("build-box"));
    EXPECT_FALSE(store.demoMode());
    EXPECT_TRUE(store.running());
    // A separate object reads the keys, which shows that the values went into the preferences and
    // are not merely held by the store.
    Preferences written;
    EXPECT_EQ(written.value(QStringLiteral("sshDestination")).toString(), QStringLiteral("build-box"));
    // Only the key's presence is checked, because this test does not set that switch itself.
    EXPECT_TRUE(written.contains(QStringLiteral("watchThisMac")));
    EXPECT_FALSE(written.value(QStringLiteral("demoMode")).toBool());
    // Connect left the store running, so it is stopped before the window and the fixture are torn
    // down.
    store.stop();
}

// While the curtain hides connections, a bar under its notice stands in for the SSH
// field; the notice's reveal and the curtain's lifting each bring the field back.
TEST_F(SettingsPagesTest, LiveConnectionHidesTheMachineWhileTheCurtainHidesConnections) {
    QuillmoorStore store(true, m_clock.environment());
    auto shown = window(store, QuillmoorSettingsPage::machines, false);
    shown->show();
    // The search and the visibility checks below are limited to this card, so the rest of the page
    // cannot affect them.
    QWidget* card = part(*shown, "settings.liveConnection");
    ASSERT_NE(card, nullptr);
    auto* field = part<QLineEdit>(*card, SourcesSettingsGroup::kMachineField);
    QWidget* bar = part(*card, SourcesSettingsGroup::kMachineBar);
    auto* notice = card->findChild<CurtainNotice*>();
    ASSERT_TRUE(field && bar && notice);
    EXPECT_EQ(notice->pane(), CurtainPane::connections);
    // The notice widget exists whether or not the curtain is drawn, so its presence proves
    // nothing. It counts as showing only when the label with the curtain's own wording would be
    // visible.
    const auto noticeShows = [&] {
        for (QLabel* label : notice->findChildren<QLabel*>())
            if (label->text() == Curtain::notice() && label->isVisibleTo(card))
                return true;
        return false;
    };
    // The bar and the field swap: one shows exactly when the other does not, and the notice
    // appears together with the bar.
    const auto expectHidden = [&](bool hidden) {
        EXPECT_EQ(bar->isVisibleTo(card), hidden);
        EXPECT_EQ(field->isVisibleTo(card), !hidden);
        EXPECT_EQ(noticeShows(), hidden);
    };
    expectHidden(false);

    store.curtain().setHideDetailsNow(true);
    // Lets any queued update reach the card before its visibility is read. The same is done after
    // each change below.
    QApplication::processEvents();
    ASSERT_TRUE(store.curtainPolicy().hides(CurtainPane::connections));
    expectHidden(true);
    EXPECT_EQ(notice->revealButton(), nullptr);  // nothing to reveal from a curtain drawn by hand
    store.curtain().setHideDetailsNow(false);
    QApplication::processEvents();
    expectHidden(false);

    // This time a call draws the curtain and not the user's own switch, so the notice does offer a
    // reveal button. The trigger is stamped with the fake clock's time, the one the store runs on.
    store.curtain().update({ShareTrigger::call}, m_clock.now);
    QApplication::processEvents();
    expectHidden(true);
    ASSERT_NE(notice->revealButton(), nullptr);
    notice->revealButton()->click();
    QApplication::processEvents();
    expectHidden(false);
}

TEST_F(SettingsPagesTest, DiagnosticModeConsumesNoRequestAndConnectsNothing) {
    QuillmoorStore store(true, m_clock.environment());
    // Both requests are left waiting on purpose. A live window would take the page request when
    // shown, as RequestsReachTheOpenWindow checks; this one must leave both in place.
    store.setSettingsPageRequest(QuillmoorSettingsPage::actions);
    store.setSignalsSettingsRequested(true);
    auto shown = window(store, QuillmoorSettingsPage::general, true);
    shown->show();
    EXPECT_EQ(shown->page(), QuillmoorSettingsPage::general);
    EXPECT_EQ(store.settingsPageRequest(), QuillmoorSettingsPage::actions);
    EXPECT_TRUE(store.signalsSettingsRequested());
    shown->showPage(QuillmoorSettingsPage::machines);
    // Makes the pending choice one that Connect would accept, so it is diagnostic mode, and not a
    // refused entry, that keeps the store from starting.
    shown->setPendingThisMac(true);
    shown->connectSources();
    EXPECT_EQ(m_closes, 0);
    EXPECT_FALSE(store.running());
    // The window takes no pointer input.
    QWidget* shield = part(*shown, "settingsPointerShield");
    ASSERT_NE(shield, nullptr);
    // childAt returns the topmost child at a point, so getting the shield means that it lies over
    // the page's controls there.
    EXPECT_EQ(shown->childAt(QPoint(SettingsWindow::kWidth / 2, 100)), shield);
}

TEST_F(SettingsPagesTest, RequestsReachTheOpenWindow) {
    QuillmoorStore store(true, m_clock.environment());
    // Made before the window exists, so it must be picked up when the window is shown and win over
    // the machines page the window was built with.
    store.setSettingsPageRequest(QuillmoorSettingsPage::actions);
    auto shown = window(store, QuillmoorSettingsPage::machines, false);
    int sheets = 0;
    // Supplies an empty widget as the sheet and counts how often the window asks for one.
    shown->connectionsSheet = [&sheets](SettingsWindow&) {
        ++sheets;
        return new QWidget;
    };
    shown->show();
    EXPECT_EQ(shown->page(), QuillmoorSettingsPage::actions);
    EXPECT_FALSE(store.settingsPageRequest().has_value());
    // With the window open, the request is handled within the call: the page has changed and the
    // request is cleared without any events being processed.
    store.requestSettings(QuillmoorSettingsPage::privacy);
    EXPECT_EQ(shown->page(), QuillmoorSettingsPage::privacy);
    EXPECT_FALSE(store.settingsPageRequest().has_value());
    // This request does two things: it selects the integrations page and opens the sheet, exactly
    // once.
    store.setSignalsSettingsRequested(true);
    EXPECT_EQ(shown->page(), QuillmoorSettingsPage::integrations);
    EXPECT_TRUE(shown->signalsSettingsVisible());
    EXPECT_FALSE(store.signalsSettingsRequested());
    EXPECT_EQ(sheets, 1);
    // Closing the sheet leaves the window on Connections.
    shown->sheet()->close();
    EXPECT_FALSE(shown->signalsSettingsVisible());
    EXPECT_EQ(shown->page(), QuillmoorSettingsPage::integrations);
    // Escape is Done.
    QTest::keyClick(shown.get(), Qt::Key_Escape);
    EXPECT_EQ(m_closes, 1);
}

// Escape ends the Connections sheet as its close button does, so the page's button
// opens it again.
TEST_F(SettingsPagesTest, TheConnectionsSheetOpensAgainAfterEscape) {
    QuillmoorStore store(true, m_clock.environment());
    auto shown = window(store, QuillmoorSettingsPage::integrations, false);
    int sheets = 0;
    // A QDialog closes itself on Escape, which a plain QWidget does not, so the sheet here has to
    // be a dialog.
    shown->connectionsSheet = [&sheets](SettingsWindow&) {
        ++sheets;
        return new QDialog;
    };
    shown->show();
    QAbstractButton* setUp = nullptr;
    // The wording may be the button's accessible name or its text, so both are compared. Should
    // several buttons match, the last one found is used.
    for (QAbstractButton* button : shown->findChildren<QAbstractButton*>())
        if (button->accessibleName() == u"Set up connections…"_s || button->text() == u"Set up connections…"_s)
            setUp = button;
    ASSERT_NE(setUp, nullptr);
    // The second round is the real check. If Escape left the window believing the sheet was still
    // open, the click would not ask for a new one and the count would stay at 1.
    for (int round = 1; round <= 2; ++round) {
        setUp->click();
        ASSERT_EQ(sheets, round);
        ASSERT_NE(shown->sheet(), nullptr);
        EXPECT_TRUE(shown->sheet()->isVisible());
        QTest::keyClick(shown->sheet(), Qt::Key_Escape);
        EXPECT_FALSE(shown->signalsSettingsVisible());
    }
}

TEST_F(SettingsPagesTest, AgentToolsConfigurationAndItsCopyAreTheAppsOwn) {
    QuillmoorStore store(true, m_clock.environment());
    auto shown = window(store, QuillmoorSettingsPage::agents, false);
    shown->show();
    auto* toggle = part<QuillmoorSwitch>(*shown, McpSettingsGroup::kMcpSwitch);
    auto* configuration = part<QLabel>(*shown, McpSettingsGroup::kMcpConfiguration);
    auto* copy = part<QAbstractButton>(*shown, McpSettingsGroup::kMcpCopy);
    ASSERT_TRUE(toggle && configuration && copy);
    EXPECT_FALSE(configuration->isVisibleTo(shown.get()));
    toggle->click();
    EXPECT_TRUE(store.mcpEnabled());
    EXPECT_TRUE(configuration->isVisibleTo(shown.get()));
    const QString text = configuration->text();
    QJsonParseError error;
    // A parse failure is reported through error and leaves an empty object, so the assertion that
    // follows must come before anything is read from root.
    const QJsonObject root = QJsonDocument::fromJson(text.toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    const QJsonObject server = root[u"mcpServers"].toObject()[u"quillmoor"].toObject();
    EXPECT_TRUE(server[u"args"].isArray());
    // Only the end of the path is compared, as the directory depends on where the program sits.
    EXPECT_TRUE(server[u"command"].toString().endsWith(QStringLiteral("/QuillmoorMCP")));
    // Pretty, with sorted keys: "args" before "command".
    EXPECT_LT(text.indexOf(QStringLiteral("\"args\"")), text.indexOf(QStringLiteral("\"command\"")));
    EXPECT_TRUE(text.contains(u'\n'));
    copy->click();
    EXPECT_EQ(QApplication::clipboard()->text(), text);
    EXPECT_EQ(OwnPasteboard::changeCount(), OwnPasteboard::currentChangeCount());
    toggle->click();
    EXPECT_FALSE(configuration->isVisibleTo(shown.get()));
}

TEST_F(SettingsPagesTest, FeaturesListTheModuleSwitchesAndOnlyTheCardsOfModulesThatAreOn) {
    QuillmoorStore store(true, m_clock.environment());
    ModuleCenter& modules = store.modules();
    // Starts from a known set with a single module on. Inbox brings no card of its own to this
    // page, so the three titles below are the base to which the later ones are added.
    modules.setSettings(QuillmoorModuleSettings(QList<QuillmoorModuleID>{QuillmoorModuleID::inbox}));
    auto shown = window(store, QuillmoorSettingsPage::features, false);
    shown->show();
    EXPECT_EQ(cardTitles(*shown, QuillmoorSettingsPage::features), (QStringList{u"In your notch"_s, u"Flights setup"_s, u"Readings"_s}));
    QWidget* switches = shown->row(QString::fromLatin1(SettingsPages::kInYourNotch));
    ASSERT_NE(switches, nullptr);
    // The number has to follow when a module switch is added to the card or taken from it.
    EXPECT_EQ(switches->findChildren<QuillmoorSwitch*>().size(), 13);
    // Turning a module on adds its card at once.
    modules.setEnabled(QuillmoorModuleID::focus, true);
    modules.setEnabled(QuillmoorModuleID::notes, true);
    EXPECT_EQ(cardTitles(*shown, QuillmoorSettingsPage::features),
              (QStringList{u"In your notch"_s, u"Flights setup"_s, u"Readings"_s, u"Focus"_s, u"Notes"_s}));

    const struct {
        const char* name;
        int minimum;
        int maximum;
    } steppers[] = {{"settings.focus.focus", 1, 180},
                    {"settings.focus.shortBreak", 1, 60},
                    {"settings.focus.longBreak", 1, 90},
                    {"settings.focus.sessions", 2, 8}};
    // Steps each field past both ends, where it must stay put: sessions holds at 2 going down and
    // at 8 going up. The loop leaves the fields at their maximum, and the checks after it rely on
    // that for 8 sessions and 180 minutes.
    for (const auto& s : steppers) {
        SCOPED_TRACE(s.name);
        auto* spin = part<QSpinBox>(*shown, s.name);
        ASSERT_NE(spin, nullptr);
        spin->setValue(s.minimum);
        spin->stepDown();
        EXPECT_EQ(spin->value(), s.minimum);
        spin->setValue(s.maximum);
        spin->stepUp();
        EXPECT_EQ(spin->value(), s.maximum);
    }
    EXPECT_EQ(modules.focus().configuration().sessionsPerLongBreak, 8);
    EXPECT_EQ(part<QLabel>(*shown, "settings.focus.sessions.label")->text(), QStringLiteral("Long break after 8 sessions"));
    EXPECT_EQ(part<QLabel>(*shown, "settings.focus.focus.label")->text(), QStringLiteral("Focus: 180 min"));

    auto* folder = part<QLineEdit>(*shown, "settings.notes.folder");
    ASSERT_NE(folder, nullptr);
    folder->setFocus();
    // With everything selected, the typing replaces the present folder name and does not add to
    // it.
    folder->selectAll();
    // One letter more than the limit of 60: the last is dropped in the field, and the notes
    // controller receives the same 60.
    QTest::keyClicks(folder, QString(61, u'f'));
    EXPECT_EQ(folder->text().size(), 60);
    EXPECT_EQ(modules.notes().folder(), QString(60, u'f'));

    auto* length = part<QComboBox>(*shown, "settings.readings.noticeLength");
    ASSERT_NE(length, nullptr);
    // The entry is found by its text, so the test does not depend on its position in the list.
    length->setCurrentIndex(length->findText(QStringLiteral("Longest")));
    EXPECT_EQ(modules.settings().noticeLength, NoticeLengthScale::longest);
    // The chosen scale is applied to a standard notice, which at the longest setting stays for 10
    // seconds.
    EXPECT_EQ(seconds(NoticeLength::standard, modules.settings().noticeLength), 10.0);

    // Turning one module off takes away its own card and leaves that of Notes in place.
    modules.setEnabled(QuillmoorModuleID::focus, false);
    EXPECT_EQ(cardTitles(*shown, QuillmoorSettingsPage::features), (QStringList{u"In your notch"_s, u"Flights setup"_s, u"Readings"_s, u"Notes"_s}));
}

TEST_F(SettingsPagesTest, CallsAndSharesAndSoundWriteStraightThrough) {
    QuillmoorStore store(true, m_clock.environment());
    auto privacy = window(store, QuillmoorSettingsPage::privacy, false);
    privacy->show();
    auto* picker = part<QComboBox>(*privacy, CurtainSettingsGroup::kCurtainPicker);
    auto* manual = part<QuillmoorSwitch>(*privacy, CurtainSettingsGroup::kHideDetailsNow);
    ASSERT_TRUE(picker && manual);
    EXPECT_EQ(picker->count(), 3);
    // This click and the picker change after it go from the widget to the controller; the
    // setSetting call further down goes the other way.
    manual->click();
    EXPECT_TRUE(store.curtain().hideDetailsNow());
    picker->setCurrentIndex(picker->findText(u"Show Everything"_s));
    EXPECT_EQ(store.curtain().setting(), CurtainSetting::showEverything);
    EXPECT_TRUE(manual->isChecked());  // the setting leaves the switch alone
    // A change made elsewhere shows at once.
    store.curtain().setSetting(CurtainSetting::hideEverything);
    EXPECT_EQ(picker->currentText(), u"Hide Everything"_s);

    auto look = window(store, QuillmoorSettingsPage::personality, false);
    look->show();
    auto* sounds = part<QuillmoorSwitch>(*look, "settings.sound.switch");
    auto* theme = part<QComboBox>(*look, "settings.sound.theme");
    auto* percent = part<QLabel>(*look, "settings.sound.percent");
    ASSERT_TRUE(sounds && theme && percent);
    store.setSoundVolume(1);
    // Compared with the slider's own wording, so the test does not fix how a percentage is
    // written.
    EXPECT_EQ(percent->text(), QuillmoorSlider::spokenPercent(1));
    sounds->click();
    EXPECT_FALSE(store.soundEnabled());
    // Off keeps the theme and volume on show, only disabled.
    EXPECT_FALSE(theme->isEnabled());
    EXPECT_FALSE(percent->isEnabled());
    EXPECT_EQ(percent->text(), QuillmoorSlider::spokenPercent(1));
}

TEST_F(SettingsPagesTest, DiagnosticInlineActionsReachNothingOutsideTheWindow) {
    QuillmoorStore store(true, m_clock.environment());
    auto look = window(store, QuillmoorSettingsPage::personality, true);
    part<QAbstractButton>(*look, "settings.atTheNotch.welcome")->click();
    EXPECT_EQ(m_welcomes, 0);
    EXPECT_EQ(m_closes, 0);
    auto connections = window(store, QuillmoorSettingsPage::integrations, true);
    // The starting value is remembered and not assumed, so the checks hold whether music begins on
    // or off.
    const bool music = store.musicEnabled();
    auto* toggle = part<QuillmoorSwitch>(*connections, "settings.music.switch");
    toggle->click();
    EXPECT_EQ(store.musicEnabled(), music);
    // The switch must also return to its old position; otherwise it would show a state the store
    // does not have.
    EXPECT_EQ(toggle->isChecked(), music);
    part<QAbstractButton>(*connections, "settings.music.voice")->click();
    EXPECT_EQ(m_closes, 0);
    // Outside diagnostic mode the welcome closes the window first.
    auto live = window(store, QuillmoorSettingsPage::personality, false);
    part<QAbstractButton>(*live, "settings.atTheNotch.welcome")->click();
    // Both counters were still 0 after the diagnostic windows, so each 1 comes from this click
    // alone.
    EXPECT_EQ(m_closes, 1);
    EXPECT_EQ(m_welcomes, 1);
}

TEST_F(SettingsPagesTest, TheMenusReportAProblemOpensGeneralAndBuildsTheDraft) {
    QuillmoorStore store(true, m_clock.environment());
    SupportCenter center;
    // Sources are supplied as a function that builds them on request. No hang log path is set
    // here, which is why the draft says that none were recorded.
    center.sources = [] {
        SupportCenter::Sources sources;
        sources.appVersion = u"1.0 (1)"_s;
        sources.systemVersion = [] { return u"Debian GNU/Linux 12 (bookworm) (6.1.0)"_s; };
        sources.model = [] { return u"unknown"_s; };
        return sources;
    };
    // Made without a parent, so the unique_ptr owns the menu item.
    std::unique_ptr<QAction> item(center.menuItem(store, nullptr));
    EXPECT_EQ(item->text(), u"Report a problem…"_s);
    // Attached before the trigger, because a signal sent earlier than the spy exists would be
    // missed.
    QSignalSpy ready(&center, &SupportCenter::draftChanged);
    item->trigger();
    // The page request is in place as soon as trigger returns, without waiting for the draft. No
    // window is open to take it, so it can still be read.
    EXPECT_EQ(store.settingsPageRequest(), QuillmoorSettingsPage::general);
    // Built on a worker; the hang guard is generous.
    ASSERT_TRUE(ready.wait(60000));
    ASSERT_TRUE(center.draft().has_value());
    EXPECT_TRUE(center.draft()->contains(u"None recorded."_s));
    EXPECT_TRUE(center.draft()->contains(u"1.0 (1)"_s));
}

}  // namespace
