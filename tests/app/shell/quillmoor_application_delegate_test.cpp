#include <memory>

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtTest/QTest>
#include <QtCore/QFile>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QSystemTrayIcon>

#include "app/panel/notch_panel.h"
#include "app/platform/status_notifier_host.h"
#include "app/shell/quillmoor_application_delegate.h"
#include "app/views/settings/settings_window.h"
#include "core/foundation/paths.h"
#include "core/foundation/preferences.h"
#include "core/shortcuts/key_codes.h"
#include "app/panel/panel_build_hold.h"
#include "app/store/sources/run_monitor.h"
#include "core/sessions/app_run.h"
#include <QtGui/QDesktopServices>

#include "fake_shell_store.h"
#include "support/private_bus.h"
#include "support/temp_home.h"

using namespace quillmoor;
using Delegate = QuillmoorApplicationDelegate;

namespace {

class DelegateTest : public ::testing::Test {
protected:
    void SetUp() override {
        delegate = std::make_unique<Delegate>(store, defaults);
        delegate->setEndEventLoop([this] { ++loopEnds; });
        // No session bus: the status item is handed to Qt at once.
        delegate->setTrayHost(new StatusNotifierHost(QDBusConnection(QStringLiteral("quillmoor-no-bus"))));
    }
    void TearDown() override { delegate.reset(); }
    void settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    QStringList titles(QMenu* menu) const {
        QStringList result;
        for (QAction* action : menu->actions())
            result << (action->isSeparator() ? QStringLiteral("—") : action->text());
        return result;
    }

    quillmoor::testing::TempHome home;
    Preferences defaults;
    quillmoor::testing::FakeShellStore store;
    std::unique_ptr<Delegate> delegate;
    int loopEnds = 0;
};

TEST_F(DelegateTest, LaunchWiresAndStartsEverythingOnAFreshHome) {
    delegate->applicationDidFinishLaunching();

    EXPECT_TRUE(store.calls.contains(QStringLiteral("startCurtain")));
    EXPECT_LT(store.calls.indexOf(QStringLiteral("startCurtain")), store.calls.indexOf(QStringLiteral("start")));
    ASSERT_NE(delegate->notch(), nullptr);
    EXPECT_TRUE(delegate->notch()->running());
    // The pane, the status item and its menu come on the turn after the crown's map.
    EXPECT_EQ(delegate->statusItem(), nullptr);
    EXPECT_TRUE(PanelBuildHold::held());
    settle();
    EXPECT_FALSE(PanelBuildHold::held());
    ASSERT_NE(delegate->statusItem(), nullptr);
    EXPECT_EQ(delegate->statusItem()->contextMenu(), delegate->statusMenu());
    EXPECT_FALSE(delegate->statusItem()->icon().isNull());
    EXPECT_TRUE(delegate->statusItem()->toolTip().startsWith(QStringLiteral("Quillmoor · ")));

    // A fresh user is not settled: the welcome stays due. The launch is recorded.
    EXPECT_FALSE(defaults.contains(QStringLiteral("welcomeCompleted")));
    EXPECT_TRUE(defaults.contains(QStringLiteral("lastRunBuild")));
    EXPECT_TRUE(RunMonitor::shared().waitForWrites(std::chrono::seconds(60)));
    EXPECT_TRUE(QFile::exists(AppRun::path(paths::home())));

    // The store's callbacks reach the settings window and the panel controller.
    ASSERT_TRUE(store.onSettings);
    store.onSettings();
    EXPECT_NE(delegate->settingsWindow(), nullptr);
    ASSERT_TRUE(store.onPanelOpen);
    store.onPanelOpen(true);

    // Launching twice does nothing more.
    const qsizetype calls = store.calls.size();
    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(store.calls.size(), calls);
}

// What the crown's first frame does not need waits for the turn after the launch, in
// the order given, with the launch's preferences written first; later work is queued.
TEST_F(DelegateTest, WorkAfterTheFirstFrameRunsOnTheTurnAfterTheLaunch) {
    QStringList ran;
    // As the app's launch does: only an explicit write reaches the file meanwhile.
    Preferences::holdFlushes();
    const std::unique_ptr<void, void (*)(void*)> release(&ran, [](void*) { Preferences::releaseFlushes(); });
    const QString file = defaults.fileName();
    delegate->afterFirstFrame([&] { ran << QStringLiteral("a:") + (QFile::exists(file) ? u"written" : u"unwritten"); });
    delegate->afterFirstFrame([&] { ran << QStringLiteral("b"); });
    settle();
    EXPECT_TRUE(ran.isEmpty());

    delegate->applicationDidFinishLaunching();
    EXPECT_TRUE(ran.isEmpty());
    settle();
    EXPECT_EQ(ran, (QStringList{QStringLiteral("a:written"), QStringLiteral("b")}));

    delegate->afterFirstFrame([&] { ran << QStringLiteral("c"); });
    EXPECT_EQ(ran.size(), 2);
    settle();
    EXPECT_EQ(ran.value(2), QStringLiteral("c"));
}

TEST_F(DelegateTest, AQuitBeforeTheFirstFrameEndsWhatWaitedForIt) {
    bool ran = false;
    delegate->afterFirstFrame([&ran] { ran = true; });
    delegate->applicationDidFinishLaunching();
    delegate->requestQuit();
    ASSERT_TRUE(delegate->terminated());
    settle();
    EXPECT_FALSE(ran);
    // The panes held for the launch are not left held, nor by a delegate gone before its turn.
    EXPECT_FALSE(PanelBuildHold::held());
    auto other = std::make_unique<Delegate>(store, defaults);
    other->applicationDidFinishLaunching();
    EXPECT_TRUE(PanelBuildHold::held());
    other.reset();
    EXPECT_FALSE(PanelBuildHold::held());
}

TEST_F(DelegateTest, TheAppsOwnLinksStayInProcess) {
    delegate->applicationDidFinishLaunching();
    store.calls.clear();
    // A signal card's settings link: handled here, never handed to the desktop's opener.
    EXPECT_TRUE(QDesktopServices::openUrl(QUrl(QStringLiteral("quillmoor://integrations"))));
    EXPECT_TRUE(store.calls.contains(QStringLiteral("integrationSettingsRequested(1)")));
    if (QWidget* window = delegate->settingsWindow())
        window->close();
    settle();
}

TEST_F(DelegateTest, AnExistingUserIsSettledWithoutTheWelcome) {
    QDir().mkpath(paths::supportDirectory());
    QFile activity(paths::supportDirectory() + QStringLiteral("/activity.json"));
    ASSERT_TRUE(activity.open(QIODevice::WriteOnly));
    activity.close();
    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(defaults.boolean(QStringLiteral("welcomeCompleted")), true);
}

TEST_F(DelegateTest, TheStatusMenuHasItsItemsInOrderWithTags) {
    delegate->installMenus();
    QMenu* menu = delegate->statusMenu();
    ASSERT_NE(menu, nullptr);
    const QStringList expected{
        QString(), QString(), QStringLiteral("Open Quillmoor"), QStringLiteral("Search Quillmoor…"),
        QStringLiteral("Next Waiting Session"), QStringLiteral("Record screen"),
        QStringLiteral("Show Recording in Folder"), QStringLiteral("Hide Details Now"), QStringLiteral("Inbox"),
        QStringLiteral("Free up space"), QStringLiteral("Machines"), QStringLiteral("Signals"),
        QStringLiteral("Weekly recap"), QStringLiteral("Voice to prompt"), QStringLiteral("Music controls"),
        QStringLiteral("—"), QStringLiteral("Settings…"), QStringLiteral("Check for Updates…"),
        QStringLiteral("Report a problem…"), QStringLiteral("—"), QStringLiteral("Demo mode"),
        QStringLiteral("Reconnect"), QStringLiteral("—"), QStringLiteral("Quit Quillmoor")};
    EXPECT_EQ(titles(menu), expected);

    const QList<QAction*> items = menu->actions();
    const QList<std::pair<int, int>> tags{{0, Delegate::curtainLineTag},  {1, Delegate::shortcutNoteTag},
                                          {2, Delegate::openTag},         {4, Delegate::nextWaitingTag},
                                          {5, Delegate::recordingTag},    {6, Delegate::revealRecordingTag},
                                          {7, Delegate::hideDetailsNowTag}, {20, Delegate::demoModeTag}};
    for (const auto& [index, tag] : tags) {
        EXPECT_EQ(Delegate::item(menu, tag), items[index]) << tag;
    }
    EXPECT_FALSE(items[0]->isEnabled());
    EXPECT_EQ(items[3]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_K));
    EXPECT_EQ(items[23]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    // The application menu is a second, separate menu with the same items.
    QMenu* application = delegate->mainMenu()->actions().value(0)->menu();
    ASSERT_NE(application, nullptr);
    EXPECT_NE(application, menu);
    EXPECT_EQ(titles(application), expected);
    EXPECT_EQ(delegate->mainMenu()->actions().size(), 3);
}

// The Edit menu's commands go to the focused field when it has them, and nowhere (with
// no warning about a missing method) when it has not, as on a scroll area.
TEST_F(DelegateTest, EditCommandsReachOnlyAFieldThatHasThem) {
    delegate->installMenus();
    QAction* selectAll = nullptr;
    for (QAction* menu : delegate->mainMenu()->actions())
        if (menu->menu())
            for (QAction* item : menu->menu()->actions())
                if (item->text() == u"Select All")
                    selectAll = item;
    ASSERT_NE(selectAll, nullptr);
    QWidget window;
    auto* field = new QLineEdit(QStringLiteral("notes"), &window);
    auto* area = new QScrollArea(&window);
    area->setFocusPolicy(Qt::StrongFocus);
    window.show();
    QApplication::setActiveWindow(&window);
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        warnings << m;
    });
    area->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), area);
    selectAll->trigger();
    field->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), field);
    selectAll->trigger();
    qInstallMessageHandler(previous);
    EXPECT_EQ(field->selectedText(), QStringLiteral("notes"));
    EXPECT_FALSE(warnings.join(u'|').contains(QStringLiteral("No such method"))) << warnings.join(u'|').toStdString();
}

TEST_F(DelegateTest, ItemsAreRefreshedEachTimeTheMenuOpens) {
    delegate->installMenus();
    QMenu* menu = delegate->statusMenu();
    struct Case {
        ShellRecordingPhase phase;
        QString title;
        bool partial;
        bool enabled;
        bool reveal;
    };
    const QList<Case> cases{
        {ShellRecordingPhase::idle, QStringLiteral("Record screen"), false, true, false},
        {ShellRecordingPhase::starting, QStringLiteral("Cancel starting"), false, true, false},
        {ShellRecordingPhase::recording, QStringLiteral("Stop recording"), false, true, false},
        {ShellRecordingPhase::stopping, QStringLiteral("Saving recording…"), false, false, false},
        {ShellRecordingPhase::saved, QStringLiteral("Record screen"), false, true, true},
        {ShellRecordingPhase::failed, QStringLiteral("Record screen"), true, true, true},
        {ShellRecordingPhase::failed, QStringLiteral("Record screen"), false, true, false},
    };
    for (const Case& c : cases) {
        store.recordingState = {c.phase, c.title, c.partial};
        delegate->menuNeedsUpdate(menu);
        QAction* toggle = Delegate::item(menu, Delegate::recordingTag);
        EXPECT_EQ(toggle->text(), c.title);
        EXPECT_EQ(toggle->isEnabled(), c.enabled) << c.title.toStdString();
        EXPECT_EQ(Delegate::item(menu, Delegate::revealRecordingTag)->isVisible(), c.reveal) << int(c.phase);
    }

    EXPECT_FALSE(Delegate::item(menu, Delegate::curtainLineTag)->isVisible());
    store.curtainLine = QStringLiteral("On a call · details hidden");
    store.manual = true;
    store.demo = true;
    delegate->menuNeedsUpdate(menu);
    QAction* curtain = Delegate::item(menu, Delegate::curtainLineTag);
    EXPECT_TRUE(curtain->isVisible());
    EXPECT_EQ(curtain->text(), QStringLiteral("On a call · details hidden"));
    EXPECT_TRUE(Delegate::item(menu, Delegate::hideDetailsNowTag)->isChecked());
    EXPECT_TRUE(Delegate::item(menu, Delegate::demoModeTag)->isChecked());
}

TEST_F(DelegateTest, ShortcutItemsFollowTheRegistry) {
    delegate->installMenus();
    QMenu* menu = delegate->statusMenu();
    delegate->menuNeedsUpdate(menu);
    EXPECT_TRUE(Delegate::item(menu, Delegate::openTag)->shortcut().isEmpty());
    EXPECT_TRUE(Delegate::item(menu, Delegate::nextWaitingTag)->shortcut().isEmpty());
    EXPECT_FALSE(Delegate::item(menu, Delegate::shortcutNoteTag)->isVisible());

    const KeyCombo open = KeyCombo::openSuggestion();
    store.registry.bindings.insert(ShortcutAction::openQuillmoor, open);
    store.registry.upgradeNote = ShortcutUpgradeNote::openMoved;
    delegate->menuNeedsUpdate(menu);
    const auto chord = KeyCodes::qtChord(open);
    ASSERT_TRUE(chord.has_value());
    EXPECT_EQ(Delegate::item(menu, Delegate::openTag)->shortcut(),
              QKeySequence(QKeyCombination(chord->modifiers, chord->key)));
    QAction* note = Delegate::item(menu, Delegate::shortcutNoteTag);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(),
              QStringLiteral("Open Quillmoor is now ") + KeyCodes::linuxDescription(open) + QStringLiteral(" · Change…"));

    store.registry.upgradeNote = ShortcutUpgradeNote::openUnregistered;
    delegate->menuNeedsUpdate(menu);
    EXPECT_EQ(note->text(), QStringLiteral("Open Quillmoor has no shortcut · Record…"));
    note->trigger();
    EXPECT_EQ(store.calls.last(), QStringLiteral("requestGeneralSettings"));
}

TEST_F(DelegateTest, MenuActionsReachTheStore) {
    delegate->installMenus();
    QMenu* menu = delegate->statusMenu();
    const auto trigger = [&](const QString& title) {
        for (QAction* action : menu->actions()) {
            if (action->text() == title) {
                store.calls.clear();
                action->trigger();
                return store.calls;
            }
        }
        ADD_FAILURE() << title.toStdString();
        return QStringList();
    };
    EXPECT_EQ(trigger(QStringLiteral("Open Quillmoor")), QStringList{QStringLiteral("openPanel(-,0,0)")});
    EXPECT_EQ(trigger(QStringLiteral("Inbox")), QStringList{QStringLiteral("openPanel(inbox,0,0)")});
    EXPECT_EQ(trigger(QStringLiteral("Machines")),
              (QStringList{QStringLiteral("showDetail(0)"), QStringLiteral("openPanel(-,0,1)")}));
    EXPECT_EQ(trigger(QStringLiteral("Music controls")),
              (QStringList{QStringLiteral("showDetail(3)"), QStringLiteral("openPanel(-,0,1)")}));
    EXPECT_EQ(trigger(QStringLiteral("Search Quillmoor…")), QStringList{QStringLiteral("showPalette")});
    EXPECT_EQ(trigger(QStringLiteral("Hide Details Now")), QStringList{QStringLiteral("hideDetailsNow(1)")});
    EXPECT_EQ(trigger(QStringLiteral("Reconnect")), QStringList{QStringLiteral("start")});
    EXPECT_EQ(trigger(QStringLiteral("Demo mode")),
              (QStringList{QStringLiteral("setDemoMode(1)"), QStringLiteral("start")}));
    EXPECT_EQ(trigger(QStringLiteral("Demo mode")), QStringList{QStringLiteral("leaveDemo")});
    // Before the panel exists the waiting-session step does nothing.
    EXPECT_TRUE(trigger(QStringLiteral("Next Waiting Session")).isEmpty());
    EXPECT_FALSE(delegate->applicationShouldHandleReopen());
}

TEST_F(DelegateTest, SettingsWindowIsReusedAndRebuiltAfterClosing) {
    delegate->applicationDidFinishLaunching();
    store.hidden = true;
    store.calls.clear();
    delegate->showSettings();
    SettingsWindow* first = delegate->settingsWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->size(), QSize(720, 780));
    EXPECT_EQ(first->minimumSize(), QSize(720, 700));
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Quillmoor Settings"));
    EXPECT_EQ(first->property("sharingType").toString(), QStringLiteral("none"));
    EXPECT_EQ(store.calls, (QStringList{QStringLiteral("collapse"), QStringLiteral("settingsVisible(1)")}));

    delegate->showSettings();
    EXPECT_EQ(delegate->settingsWindow(), first);
    EXPECT_EQ(store.calls.count(QStringLiteral("settingsVisible(1)")), 1);

    first->close();
    settle();
    EXPECT_EQ(delegate->settingsWindow(), nullptr);
    EXPECT_TRUE(store.calls.contains(QStringLiteral("settingsVisible(0)")));

    // A new window honours capture privacy again, and the chain keeps following it.
    store.hidden = false;
    store.registry.upgradeNote = ShortcutUpgradeNote::openMoved;
    delegate->showSettings();
    ASSERT_NE(delegate->settingsWindow(), nullptr);
    EXPECT_TRUE(store.calls.contains(QStringLiteral("settingsPageRequest(general)")));
    EXPECT_EQ(delegate->settingsWindow()->property("sharingType").toString(), QStringLiteral("readOnly"));
    store.hidden = true;
    store.capturePrivacy();
    EXPECT_EQ(delegate->settingsWindow()->property("sharingType").toString(), QStringLiteral("none"));
    delegate->settingsWindow()->close();
    settle();
}

TEST_F(DelegateTest, TheCapturePrivacyChainKeepsThePreviousListener) {
    int earlier = 0;
    store.capturePrivacy = [&] { ++earlier; };
    delegate->applicationDidFinishLaunching();
    store.capturePrivacy();
    EXPECT_EQ(earlier, 1);
}

TEST_F(DelegateTest, QuittingWhileIdleStopsInOrderAndWaitsForPendingSaves) {
    delegate->applicationDidFinishLaunching();
    bool stoppedBeforeFlush = false;
    std::chrono::milliseconds bound{0};
    store.flush = [&](std::chrono::milliseconds b) {
        stoppedBeforeFlush = store.calls.contains(QStringLiteral("stop"));
        bound = b;
        return true;
    };
    store.calls.clear();
    delegate->requestQuit();
    // The global shortcuts are released before anything else stops.
    EXPECT_EQ(store.calls,
              (QStringList{QStringLiteral("stopShortcuts"), QStringLiteral("stop"), QStringLiteral("flush")}));
    EXPECT_TRUE(stoppedBeforeFlush);
    EXPECT_GT(bound.count(), 0);
    EXPECT_FALSE(delegate->notch()->running());
    EXPECT_EQ(loopEnds, 1);

    const AppRun run = *AppRun::decode([] {
        QFile file(AppRun::path(paths::home()));
        return file.open(QIODevice::ReadOnly) ? std::optional<QByteArray>(file.readAll()) : std::nullopt;
    }());
    EXPECT_EQ(run.exit, AppRun::Exit::quit);

    delegate->requestQuit();
    EXPECT_EQ(loopEnds, 1);
}

TEST_F(DelegateTest, AFlushThatTimesOutStillQuits) {
    store.flush = [](std::chrono::milliseconds) { return false; };
    delegate->requestQuit();
    EXPECT_EQ(loopEnds, 1);
    EXPECT_TRUE(delegate->terminated());
}

TEST_F(DelegateTest, QuittingDuringARecordingWaitsForItsStopOnce) {
    store.recordingState = {ShellRecordingPhase::recording, QStringLiteral("Stop recording"), false};
    EXPECT_EQ(delegate->applicationShouldTerminate(), Delegate::TerminateReply::later);
    EXPECT_TRUE(delegate->terminationPending());
    settle();
    EXPECT_EQ(store.calls.count(QStringLiteral("stopScreenRecording")), 1);

    // A second request meanwhile starts no second stop.
    delegate->requestQuit();
    settle();
    EXPECT_EQ(store.calls.count(QStringLiteral("stopScreenRecording")), 1);
    EXPECT_EQ(loopEnds, 0);
    EXPECT_FALSE(store.calls.contains(QStringLiteral("stop")));

    ASSERT_TRUE(store.pendingStop);
    store.pendingStop();
    EXPECT_EQ(loopEnds, 1);
    EXPECT_TRUE(store.calls.contains(QStringLiteral("stop")));
    EXPECT_TRUE(store.calls.contains(QStringLiteral("flush")));
}

// The login race: the desktop's tray comes up after the app. The status item appears
// when it does, and Qt is not asked about a tray before (it would settle for none).
TEST_F(DelegateTest, TheStatusItemAppearsWhenATrayComesUpLater) {
    quillmoor::testing::PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon is not available";
    // The fallback that also makes the item is pushed past the wait: only the tray can.
    delegate->setTrayHost(new StatusNotifierHost(bus.connect()), std::chrono::minutes(10));
    delegate->applicationDidFinishLaunching();
    QTest::qWait(300);  // wait: quiet: room for an item without a tray, which must not come
    EXPECT_EQ(delegate->statusItem(), nullptr);

    quillmoor::testing::FakeStatusNotifierWatcher panel(bus.connect());
    ASSERT_TRUE(panel.join(false));
    panel.registerHost();
    QElapsedTimer timer;
    timer.start();
    while (!delegate->statusItem() && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_NE(delegate->statusItem(), nullptr);
    EXPECT_TRUE(delegate->statusItem()->isVisible());
    EXPECT_EQ(delegate->statusItem()->contextMenu(), delegate->statusMenu());
}

// A desktop with only the X11 tray never announces one on the bus: after a while the
// item is left to Qt, which shows it in such a tray whenever one exists.
TEST_F(DelegateTest, WithoutABusTrayTheStatusItemIsLeftToQtAfterAWhile) {
    quillmoor::testing::PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon is not available";
    delegate->setTrayHost(new StatusNotifierHost(bus.connect()), std::chrono::milliseconds(100));
    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(delegate->statusItem(), nullptr);
    QElapsedTimer timer;
    timer.start();
    while (!delegate->statusItem() && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_NE(delegate->statusItem(), nullptr);
    EXPECT_TRUE(delegate->statusItem()->isVisible());
}

TEST_F(DelegateTest, QuittingBeforeLaunchSkipsThePanel) {
    delegate->requestQuit();
    // The global shortcuts are released before anything else stops.
    EXPECT_EQ(store.calls,
              (QStringList{QStringLiteral("stopShortcuts"), QStringLiteral("stop"), QStringLiteral("flush")}));
    EXPECT_EQ(loopEnds, 1);
}

TEST_F(DelegateTest, LinkBatchesOpenSettingsThenThePanelThenSetTheAlertMode) {
    delegate->applicationDidFinishLaunching();
    const auto opening = [this](const QStringList& links) {
        store.calls.clear();
        delegate->openURLs(links);
        QStringList relevant;
        for (const QString& call : store.calls) {
            if (call.startsWith(QStringLiteral("integration")) || call.startsWith(QStringLiteral("openPanel")) ||
                call.startsWith(QStringLiteral("newSessionAlerts")))
                relevant << call;
        }
        return relevant;
    };
    const QString settings = QStringLiteral("integrationSettingsRequested(1)");
    struct Case {
        QStringList links;
        QStringList calls;
        QString unknown = {};  // the module name the message says is unknown; none shows when empty
    };
    const Case cases[] = {
        {{QStringLiteral("quillmoor://open/weather")}, {QStringLiteral("openPanel(weather,0,0)")}},
        {{QStringLiteral("quillmoor://open/weather/")}, {QStringLiteral("openPanel(weather,0,0)")}},
        {{QStringLiteral("quillmoor://open/Weather")}, {}, QStringLiteral("Weather")},
        {{QStringLiteral("quillmoor://open/nosuch")}, {}, QStringLiteral("nosuch")},
        {{QStringLiteral("quillmoor://open/") + QString(100, u'a')}, {}, QString(64, u'a') + u'…'},
        // Direction controls and line breaks from the link are shown, not obeyed.
        {{QStringLiteral("quillmoor://open/report%E2%80%AEfdp.exe")}, {}, QStringLiteral("report\u27E8RLO\u27E9fdp.exe")},
        {{QStringLiteral("quillmoor://open/two%0Alines%09here")}, {}, QStringLiteral("two\u27E8U+000A\u27E9lines\u27E8U+0009\u27E9here")},
        {{QStringLiteral("quillmoor://open/")}, {}},
        {{QStringLiteral("quillmoor://open")}, {}},
        {{QStringLiteral("quillmoor://Open/weather")}, {}},
        {{QStringLiteral("QUILLMOOR://open/weather")}, {}},
        {{QStringLiteral("quillmoor://open/unknown"), QStringLiteral("quillmoor://open/inbox")}, {},
         QStringLiteral("unknown")},
        {{QStringLiteral("quillmoor://integrations/anything?x=1")}, {settings}},
        {{QStringLiteral("quillmoor://integrations"), QStringLiteral("quillmoor://integrations")}, {settings}},
        {{QStringLiteral("quillmoor://alerts/watch")}, {QStringLiteral("newSessionAlerts(watch)")}},
        {{QStringLiteral("quillmoor://alerts/mute")}, {}},
        {{QStringLiteral("https://open/weather"), QStringLiteral("quillmoor://elsewhere/x")}, {}},
        {{QStringLiteral("quillmoor://alerts/interrupt"), QStringLiteral("quillmoor://open/today"),
          QStringLiteral("quillmoor://integrations")},
         {settings, QStringLiteral("openPanel(today,0,0)"), QStringLiteral("newSessionAlerts(interrupt)")}},
    };
    for (const Case& c : cases) {
        const std::string name = c.links.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(opening(c.links), c.calls) << name;
        // A link that names no known module says so where the user looks, as plain text.
        QMessageBox* box = delegate->linkProblem();
        EXPECT_EQ(box && box->isVisible(), !c.unknown.isEmpty()) << name;
        if (box && !c.unknown.isEmpty()) {
            EXPECT_EQ(box->text(), QStringLiteral("Quillmoor doesn\u2019t know the module \u201C%1\u201D, so the link "
                                                  "opened nothing.")
                                       .arg(c.unknown))
                << name;
            EXPECT_TRUE(box->informativeText().contains(QStringLiteral("inbox, today, focus"))) << name;
            EXPECT_EQ(box->textFormat(), Qt::PlainText) << name;
        }
        delete box;
    }
    // The integrations link opens the settings window.
    EXPECT_NE(delegate->settingsWindow(), nullptr);
}

TEST_F(DelegateTest, LaunchStartsTheShortcutsWithTheirHandlers) {
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(store.calls.contains(QStringLiteral("startShortcuts")));
    ASSERT_TRUE(store.shortcutRun);
    store.calls.clear();
    store.shortcutRun(ShortcutAction::openQuillmoor);
    EXPECT_EQ(store.calls, QStringList{QStringLiteral("openPanel(-,0,0)")});
}

}  // namespace
