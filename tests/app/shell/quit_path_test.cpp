#include <csignal>

#include <gtest/gtest.h>

#include <QtCore/QPointer>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <QtGui/QAction>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include "app/controllers/modules/module_center.h"
#include "app/controllers/recording/screen_recording_controller.h"
#include "app/controllers/today/today_controller.h"
#include "app/entry/app_entry.h"
#include "app/controllers/shortcuts/shortcut_center.h"
#include "app/shell/quillmoor_application_delegate.h"
#include "app/shell/quillmoor_store_shell.h"
#include "app/views/settings/settings_window.h"
#include "app/store/quillmoor_settings_page.h"
#include "app/store/quillmoor_store.h"
#include "app/store/fake_workspace.h"
#include "app/store/store_test_support.h"
#include "core/foundation/preferences.h"
#include "fake_shell_store.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// A SIGTERM that arrives while the start-up is still reading preferences or building the
// store takes the quit path once the event loop runs; it never ends the process at once.
TEST(ProgramEntry, AQuitSignalDuringStartUpTakesTheQuitPath) {
    testing::TempHome home;
    bool handledWhileBuilding = false;
    EntryOptions options;
    options.makeStore = [&] {
        struct sigaction current {};
        ::sigaction(SIGTERM, nullptr, &current);
        handledWhileBuilding = current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN;
        // Raised only when handled, so that a fault fails the test instead of ending it.
        if (handledWhileBuilding)
            ::raise(SIGTERM);
        return std::make_unique<testing::FakeShellStore>();
    };
    auto shell = enterQuillmoor({QStringLiteral("Quillmoor")}, options);
    ASSERT_NE(shell, nullptr);
    EXPECT_TRUE(handledWhileBuilding);
    int ends = 0;
    shell->delegate->setEndEventLoop([&] { ++ends; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends > 0; }, 60'000));
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(shell->delegate->terminated());
    // The launch that was queued behind the quit finds nothing to start.
    shell->delegate->applicationDidFinishLaunching();
    EXPECT_FALSE(shell->delegate->launched());
    shell.reset();

    struct sigaction restored {};
    ::sigaction(SIGTERM, nullptr, &restored);
    EXPECT_EQ(restored.sa_handler, SIG_DFL);
}

// The production seam over the real store, not a stand-in.
class ProductionShell : public ::testing::Test {
protected:
    testing::TempHome m_home;
    testing::FakeClock m_clock;
    Preferences m_defaults;
};

TEST_F(ProductionShell, TheStoreLearnsWhenSettingsAreShownAndWhichPageIsAskedFor) {
    QuillmoorStore store(false, m_clock.environment());
    auto shell = makeQuillmoorStoreShell(store);
    shell->setSettingsPageRequestGeneral();
    EXPECT_EQ(store.settingsPageRequest(), QuillmoorSettingsPage::general);

    QuillmoorApplicationDelegate delegate(*shell, m_defaults);
    delegate.showSettings();
    ASSERT_NE(delegate.settingsWindow(), nullptr);
    EXPECT_TRUE(store.settingsVisible());
    delegate.settingsWindow()->close();
    EXPECT_FALSE(store.settingsVisible());
}

// On a fresh home nothing was upgraded, so no upgrade note asks for General; and a page
// a link asked for (quillmoor://integrations) is the page the window opens on.
TEST_F(ProductionShell, AFreshHomeHasNoUpgradeNoteAndALinksPageWins) {
    QuillmoorStore store(false, m_clock.environment());
    // What a first run writes before anyone opens the shortcuts: an existing user's key.
    TodayPlan plan = store.modules().today().plan();
    plan.add(u"Ship it"_s, m_clock.now);
    store.modules().today().setPlan(plan);
    EXPECT_EQ(store.modules().shortcuts().registry().upgradeNote, std::nullopt);

    auto shell = makeQuillmoorStoreShell(store);
    // Even with a note to show, the link's page wins over General.
    store.setSettingsPageRequest(QuillmoorSettingsPage::integrations);
    shell->setSettingsPageRequestGeneral();
    EXPECT_EQ(store.settingsPageRequest(), QuillmoorSettingsPage::integrations);
    store.setSettingsPageRequest(std::nullopt);

    QuillmoorApplicationDelegate delegate(*shell, m_defaults);
    store.onSettings = [&delegate] { delegate.showSettings(); };
    store.requestSettings(QuillmoorSettingsPage::integrations);
    ASSERT_NE(delegate.settingsWindow(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate.settingsWindow()->page(), QuillmoorSettingsPage::integrations);
    delegate.settingsWindow()->close();
}

// An earlier version's user (welcome completed, no stored shortcuts) has an upgrade note
// that asks for General. A Connections link opened meanwhile still gets its page, with the
// sheet on it: not General with the Connections sheet over it.
TEST_F(ProductionShell, AConnectionsLinkWinsOverAPendingUpgradeNote) {
    m_defaults.setValue("welcomeCompleted", true);
    QuillmoorStore store(false, m_clock.environment());
    ASSERT_NE(store.modules().shortcuts().registry().upgradeNote, std::nullopt);

    auto shell = makeQuillmoorStoreShell(store);
    QuillmoorApplicationDelegate delegate(*shell, m_defaults);
    delegate.openURLs({u"quillmoor://integrations"_s});
    QPointer<SettingsWindow> window = delegate.settingsWindow();
    ASSERT_FALSE(window.isNull());
    QCoreApplication::processEvents();
    EXPECT_EQ(window->page(), QuillmoorSettingsPage::integrations);
    EXPECT_TRUE(window->signalsSettingsVisible());
    ASSERT_NE(window->sheet(), nullptr);
    EXPECT_TRUE(window->sheet()->isVisible());
    // Both requests were taken: nothing turns the page later.
    EXPECT_EQ(store.settingsPageRequest(), std::nullopt);
    EXPECT_FALSE(store.signalsSettingsRequested());
    window->close();
}

// Without a tray the menu bar is the only way to Check for Updates…, Report a problem… and
// Quit: every settings window of a run has it, not only the first.
TEST_F(ProductionShell, EverySettingsWindowOfARunHasTheMenuBar) {
    QuillmoorStore store(false, m_clock.environment());
    auto shell = makeQuillmoorStoreShell(store);
    QuillmoorApplicationDelegate delegate(*shell, m_defaults);
    delegate.installMenus();
    ASSERT_NE(delegate.mainMenu(), nullptr);
    for (int opening = 0; opening < 3; ++opening) {
        SCOPED_TRACE(opening);
        delegate.showSettings();
        QPointer<SettingsWindow> window = delegate.settingsWindow();
        ASSERT_FALSE(window.isNull());
        QCoreApplication::processEvents();
        EXPECT_EQ(delegate.mainMenu()->window(), window.data());
        EXPECT_TRUE(delegate.mainMenu()->isVisibleTo(window));
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// On a 1280×720 screen the window opens with its top, and its title bar, on the screen and
// no taller than the screen; on a taller screen at its own size, centred.
TEST_F(ProductionShell, TheSettingsWindowKeepsItsTopOnAShortScreen) {
    QuillmoorStore store(false, m_clock.environment());
    auto shell = makeQuillmoorStoreShell(store);
    QuillmoorApplicationDelegate delegate(*shell, m_defaults);
    delegate.showSettings();
    QPointer<SettingsWindow> window = delegate.settingsWindow();
    ASSERT_FALSE(window.isNull());
    window->placeOn(QRect(0, 0, 1280, 720));
    EXPECT_EQ(window->frameGeometry().top(), 0);
    EXPECT_EQ(window->frameGeometry().height(), 720);
    const int shortHeight = window->height();
    window->placeOn(QRect(0, 0, 1920, 1080));
    EXPECT_EQ(window->height(), shortHeight) << "what a short screen took stays given up";
    EXPECT_EQ(window->frameGeometry().center().x(), 959);
    window->placeOn(QRect(0, 30, 1280, 600));
    EXPECT_EQ(window->frameGeometry().top(), 30);
    EXPECT_EQ(window->height(), SettingsWindow::kMinimumHeight);
    window->close();
}

// Reopened windows, every page of each visited twice from its sidebar row as a user
// clicks it, and drawn: a page built, left and built again in a new window takes nothing
// of an older window with it, and no wrapped text of a page is cut.
TEST_F(ProductionShell, AReopenedSettingsWindowWalksEveryPageTwice) {
    QuillmoorStore store(false, m_clock.environment());
    auto shell = makeQuillmoorStoreShell(store);
    QuillmoorApplicationDelegate delegate(*shell, m_defaults);
    delegate.installMenus();
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        delegate.showSettings();
        QPointer<SettingsWindow> window = delegate.settingsWindow();
        ASSERT_FALSE(window.isNull());
        window->resize(720, 560);
        auto* sidebar = window->findChild<QListWidget*>();
        ASSERT_NE(sidebar, nullptr);
        ASSERT_EQ(sidebar->count(), int(kAllQuillmoorSettingsPages.size()));
        for (int round = 0; round < 2; ++round) {
            for (int row = 0; row < sidebar->count(); ++row) {
                SCOPED_TRACE(sidebar->item(row)->text().toStdString());
                const QRect place = sidebar->visualItemRect(sidebar->item(row));
                QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, place.center());
                QCoreApplication::processEvents();
                EXPECT_EQ(window->page(), kAllQuillmoorSettingsPages[size_t(row)]);
                const QImage picture = window->grab().toImage();
                EXPECT_FALSE(picture.isNull());
                if (opening == 0 && round == 0) {
                    const QString folder = QStringLiteral(QUILLMOOR_GALLERY_DIR) + u"/settings-walk"_s;
                    QDir().mkpath(folder);
                    picture.save(folder + u"/"_s + QString::number(row) + u".png"_s);
                    // The YOLO note further down Machines, scrolled into view.
                    auto* scroll = window->findChild<QScrollArea*>();
                    if (auto* yolo = window->findChild<QWidget*>(u"yoloModeToggle"_s); scroll && yolo && yolo->isVisible()) {
                        scroll->ensureWidgetVisible(yolo);
                        QCoreApplication::processEvents();
                        window->grab().save(folder + u"/yolo.png"_s);
                    }
                }
                for (const QLabel* label : window->findChildren<QLabel*>()) {
                    if (!label->isVisible() || !label->wordWrap() || label->text().isEmpty())
                        continue;
                    EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                        << label->text().left(60).toStdString();
                }
            }
        }
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull());
    }
}

TEST_F(ProductionShell, AClosedSettingsWindowGoesWithTheDelegate) {
    // Its groups read the delegate's defaults, so a window whose deletion is still queued
    // must not outlive the delegate.
    QuillmoorStore store(false, m_clock.environment());
    auto shell = makeQuillmoorStoreShell(store);
    QPointer<SettingsWindow> closed;
    {
        QuillmoorApplicationDelegate delegate(*shell, m_defaults);
        delegate.showSettings();
        closed = delegate.settingsWindow();
        ASSERT_FALSE(closed.isNull());
        closed->close();
        EXPECT_EQ(delegate.settingsWindow(), nullptr);
        EXPECT_FALSE(closed.isNull());
    }
    EXPECT_TRUE(closed.isNull());
}

TEST_F(ProductionShell, MenuPagesCleanUpRecordingAndLinksReachTheStore) {
    QuillmoorStore store(false, m_clock.environment());
    testing::FakeWorkspace workspace;
    store.setWorkspace(workspace);
    auto shell = makeQuillmoorStoreShell(store);
    QuillmoorApplicationDelegate delegate(*shell, m_defaults);
    QMenu* menu = delegate.makeMenu();
    const auto trigger = [menu](const QString& title) {
        for (QAction* action : menu->actions()) {
            if (action->text() == title)
                action->trigger();
        }
    };

    trigger(QStringLiteral("Machines"));
    EXPECT_EQ(store.detail(), QuillmoorDetail::machines());
    EXPECT_TRUE(store.expanded());
    trigger(QStringLiteral("Weekly recap"));
    EXPECT_EQ(store.detail(), QuillmoorDetail::recap());

    trigger(QStringLiteral("Free up space"));
    ASSERT_EQ(workspace.opened.size(), 1);
    EXPECT_EQ(workspace.opened.first().scheme(), QStringLiteral("codex"));
    EXPECT_FALSE(store.expanded());

    int toggles = 0;
    QObject::connect(&store.screenRecording(), &ScreenRecordingController::toggleRequested, [&] { ++toggles; });
    trigger(store.screenRecording().state().actionTitle());
    EXPECT_EQ(toggles, 1);

    delegate.openURLs({QStringLiteral("quillmoor://open/notes"), QStringLiteral("quillmoor://alerts/watch")});
    EXPECT_TRUE(store.expanded());
    EXPECT_EQ(store.selectedModule(), QuillmoorModuleID::notes);
    EXPECT_EQ(store.modules().settings().newSessionAlerts(), SessionAlertMode::watch);
    delete menu;
}

TEST_F(ProductionShell, TheTraysPanelEntriesOpenThePanelThroughTheStore) {
    QuillmoorStore store(false, m_clock.environment());
    auto shell = makeQuillmoorStoreShell(store);
    QuillmoorApplicationDelegate delegate(*shell, m_defaults);
    QMenu* menu = delegate.makeMenu();
    const auto trigger = [menu](const QString& title) {
        for (QAction* action : menu->actions()) {
            if (action->text() == title)
                action->trigger();
        }
    };

    // A closed panel left on a page opens on the inbox.
    store.openPanel(QuillmoorModuleID::weather, false, false);
    store.showDetail(QuillmoorDetail::machines());
    store.collapse();
    trigger(QStringLiteral("Open Quillmoor"));
    EXPECT_TRUE(store.expanded());
    EXPECT_EQ(store.selectedModule(), QuillmoorModuleID::inbox);
    EXPECT_FALSE(store.detail().has_value());

    store.setSearchQuery(QStringLiteral("old"));
    trigger(QStringLiteral("Search Quillmoor…"));
    EXPECT_TRUE(store.paletteVisible());
    EXPECT_TRUE(store.searchQuery().isEmpty());

    store.collapse();
    trigger(QStringLiteral("Voice to prompt"));
    EXPECT_EQ(store.detail(), QuillmoorDetail::voice());
    EXPECT_TRUE(store.expanded());
    delete menu;
}

// Quitting with a save still queued: the quit order stops the store, whose stop queues
// the activity save, and waits (bounded) until it is on disk before the loop ends.
TEST_F(ProductionShell, QuittingWaitsForThePendingSave) {
    QuillmoorStore store(false, m_clock.environment());
    store.setDemoMode(true);
    store.start();
    testing::settle(store);
    ASSERT_FALSE(QFileInfo::exists(store.activityPath()));

    auto shell = makeQuillmoorStoreShell(store);
    QuillmoorApplicationDelegate delegate(*shell, m_defaults);
    bool savedWhenTheLoopEnded = false;
    int ends = 0;
    delegate.setEndEventLoop([&] {
        ++ends;
        savedWhenTheLoopEnded = QFileInfo::exists(store.activityPath());
    });
    delegate.requestQuit();
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(savedWhenTheLoopEnded);
    EXPECT_FALSE(store.running());
}

}  // namespace
}  // namespace quillmoor
