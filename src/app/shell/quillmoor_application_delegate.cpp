#include "app/shell/quillmoor_application_delegate.h"

#include <utility>

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtDBus/QDBusConnection>
#include <QtGui/QDesktopServices>
#include <QtGui/QAction>
#include <QtGui/QCursor>
#include <QtGui/QKeySequence>
#include <QtGui/QScreen>
#include <QtGui/QTextDocument>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QSystemTrayIcon>

#include "app/store/removal/footprint_removal.h"
#include "app/controllers/focus/focus_timer_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/panel/notch_panel.h"
#include "app/panel/panel_build_hold.h"
#include "app/platform/first_frame_hold.h"
#include "app/platform/call_signal_monitor.h"
#include "app/controllers/hooks/away_relay_controller.h"
#include "app/platform/status_notifier_host.h"
#include "app/platform/x11_connection.h"
#include "app/controllers/recording/screen_recording_controller.h"
#include "app/views/shelf/shelf_preview_window.h"
#include "app/shell/move_to_applications_prompt.h"
#include "app/views/settings/settings_window.h"
#include "app/settings_pages/privacy_settings_groups.h"
#include "app/settings_pages/settings_pages.h"
#include "app/settings_pages/support_center.h"
#include "app/controllers/lifecycle/sheet_termination.h"
#include "app/platform/shell_logging.h"
#include "app/shell/shell_store.h"
#include "app/shell/status_glyph.h"
#include "app/ui/plain_message_box.h"
#include "app/store/sources/run_monitor.h"
#include "app/controllers/recording/screen_recording_controller.h"
#include "app/views/signals/signals_settings_view.h"
#include "app/store/quillmoor_store.h"
#include "core/approvals/hidden_characters.h"
#include "core/foundation/boot_timer.h"
#include "app/controllers/updates/update_controller.h"
#include "app/views/updates/updates_settings_group.h"
#include "app/store/welcome/welcome_flow.h"
#include "core/foundation/paths.h"
#include "core/foundation/preferences.h"
#include "core/lifecycle/app_link.h"
#include "core/shortcuts/key_codes.h"
#include "core/modules/quillmoor_modules.h"
#include "core/sessions/session_alert_modes.h"

namespace quillmoor {

namespace {

QString appText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

QKeySequence sequence(const KeyCombo& combo) {
    const auto chord = KeyCodes::qtChord(combo);
    if (!chord)
        return {};
    return QKeySequence(QKeyCombination(chord->modifiers, chord->key));
}

// The presence file and, with the central store, the waiting reminders: quiet during a
// call, a recording, focus or without live telemetry; read again after every change.
void startAwayRelay(AwayRelayController& presence, QuillmoorStore* store) {
    if (!store) {
        presence.start();
        return;
    }
    static BootTimerSource presenceTimers;
    QPointer<QuillmoorStore> watched(store);
    AwayRelayController::ReminderWatch watch;
    watch.sessions = [watched]() -> std::optional<QList<CodexThread>> {
        if (!watched || watched->demoMode() || !watched->snapshot())
            return std::nullopt;
        return watched->snapshot()->codex.threads;
    };
    watch.quiet = [watched](double at) {
        const std::optional<CallState>& call = CallSignalMonitor::shared().state();
        return !watched || !call || call->inCall || watched->screenRecording().busy() ||
               watched->modules().focus().timer().isFocusing() || !watched->online(at);
    };
    watch.remind = [watched](const QuillmoorEvent& event) {
        if (watched)
            watched->enqueue({event}, false);
    };
    watch.timers = &presenceTimers;
    presence.start(std::move(watch));
    const auto later = [target = &presence] {
        QMetaObject::invokeMethod(target, &AwayRelayController::evaluate, Qt::QueuedConnection);
    };
    QObject::connect(store, &QuillmoorStore::changed, &presence, later);
    QObject::connect(&store->screenRecording(), &ScreenRecordingController::stateChanged, &presence, later);
    QObject::connect(&store->modules().focus(), &FocusTimerController::stateChanged, &presence, later);
    QObject::connect(&CallSignalMonitor::shared(), &CallSignalMonitor::stateChanged, &presence, later);
}

}  // namespace

QuillmoorApplicationDelegate::QuillmoorApplicationDelegate(ShellStore& store, Preferences& defaults, QObject* parent)
    : QObject(parent), m_store(store), m_defaults(defaults) {
    // A sheet's Ctrl+Q takes the same ordered quit as the menus.
    setSheetTerminationQuit([this] { requestQuit(); });
}

QuillmoorApplicationDelegate::~QuillmoorApplicationDelegate() {
    releasePanes();
    dropHeldWork();
    QDesktopServices::unsetUrlHandler(QStringLiteral("quillmoor"));
    setSheetTerminationQuit(nullptr);
    m_alive.reset();
    if (m_settingsWindow) {
        m_settingsWindow->takeMenuBar();
        delete m_settingsWindow.data();
    }
    delete m_closingSettingsWindow.data();
    if (m_statusItem)
        m_statusItem->setContextMenu(nullptr);
    delete m_statusMenu;
}

void QuillmoorApplicationDelegate::applicationDidFinishLaunching() {
    // A quit that came first (a signal during start-up) leaves nothing to launch.
    if (m_launched || m_terminated)
        return;
    m_launched = true;
    const std::weak_ptr<bool> alive = m_alive;

    // 1. Warm up text layout so the first panel opens without a hitch.
    QTimer::singleShot(2000, this, [] {  // timer: app
        QTextDocument document;
        document.setTextWidth(200);
        document.setPlainText(QStringLiteral("Quillmoor"));
        (void)document.documentLayout()->documentSize();
    });

    // The shelf's previews open in the app's own window.
    ShelfPreviewWindow::install();

    // 2. The panel controller, not started yet. What only the open panel shows is built on
    // the turn after the launch (or when a link opens the panel before then).
    PanelBuildHold::hold();
    m_holdingPanes = true;
    // The processes and syncs of the parts started below wait for the crown too.
    FirstFrameHold::hold();
    m_holdingWork = true;
    auto notch = std::make_unique<NotchPanel>(m_store.centralStore());

    // 3. Capture privacy follows the open settings window, after any earlier listener.
    auto previous = std::make_shared<std::function<void()>>();
    *previous = m_store.exchangeCapturePrivacyCallback([this, alive, previous] {
        if (*previous)
            (*previous)();
        if (alive.lock() && m_settingsWindow)
            applyCapturePrivacy();
    });

    // 4. The updater holds a relaunch while approvals wait.
    UpdateController::shared().approvalsWaiting = [this, alive] { return alive.lock() && m_store.approvalsWaiting(); };

    // 5.–7.
    m_notch = std::move(notch);
    UpdateController::shared().start();
    WelcomeFlow::settleForExistingUser(m_defaults, paths::supportDirectory());

    // 8. The store opens the settings through this object.
    m_store.setOnSettings([this, alive] {
        if (alive.lock())
            showSettings();
    });

    // 9.
    UpdateController::recordLaunch(m_defaults);

    // 10. An opened panel is presented by its controller while that exists.
    m_store.setOnPanelOpen([panel = QPointer<NotchPanel>(m_notch.get())](bool wasCollapsed) {
        if (panel)
            panel->presentOpenedPanel(wasCollapsed);
    });

    // 11.–18. The menus and the status item follow on the turn after the launch: nothing
    // shows them before the crown.
    CallSignalMonitor::shared().start();
    m_store.startCurtain();
    m_store.start();
    startAwayRelay(AwayRelayController::shared(), m_store.centralStore());
    RunMonitor::shared().start(m_store.centralStore());
    m_notch->start();
    // The crown's map leaves for the X server now, not behind the steps below.
    if (xcb_connection_t* x11 = X11Connection::get())
        xcb_flush(x11);
    // The panel's global shortcuts, each with its handler.
    m_store.startShortcuts([this, alive](ShortcutAction action) {
        if (!alive.lock())
            return;
        switch (action) {
        case ShortcutAction::openQuillmoor:
            m_store.openPanel(std::nullopt, false, false);
            break;
        case ShortcutAction::nextWaitingThread:
        case ShortcutAction::previousWaitingThread:
            if (m_notch)
                m_notch->stepWaitingThreads(action == ShortcutAction::nextWaitingThread);
            break;
        }
    });
    QDesktopServices::setUrlHandler(QStringLiteral("quillmoor"), this, "openAppURL");
    if (QuillmoorStore* central = m_store.centralStore())
        WelcomeFlow::shared().presentIfNeeded(*central);

    // 19. Once the crown's first frame is on the screen (on the next turn when no crown
    // shows, and at the latest after a bound should its window never be exposed): the
    // launch's preferences written in one go, then what waited for the first frame.
    const auto finish = [this, alive] {
        if (alive.lock())
            finishLaunch();
    };
    if (m_notch->awaitingFirstFrame()) {
        connect(m_notch.get(), &NotchPanel::firstFrameShown, this, finish, Qt::SingleShotConnection);
        QTimer::singleShot(m_firstFrameBound, this, finish);  // timer: app
    } else {
        QTimer::singleShot(0, this, finish);
    }
}

void QuillmoorApplicationDelegate::finishLaunch() {
    if (std::exchange(m_launchFinished, true))
        return;
    releasePanes();
    // A quit in between wrote the preferences last and ends what waited.
    if (m_terminated) {
        dropHeldWork();
        return;
    }
    m_defaults.sync();
    installMenus();
    MoveToApplicationsPrompt::presentIfNeeded(QCoreApplication::applicationFilePath());
    m_firstFrameSent = true;
    for (std::function<void()>& work : std::exchange(m_afterFirstFrame, {}))
        work();
    if (std::exchange(m_holdingWork, false))
        FirstFrameHold::release();
}

void QuillmoorApplicationDelegate::dropHeldWork() {
    if (std::exchange(m_holdingWork, false))
        FirstFrameHold::drop();
}

void QuillmoorApplicationDelegate::releasePanes() {
    if (std::exchange(m_holdingPanes, false))
        PanelBuildHold::release();
}

void QuillmoorApplicationDelegate::afterFirstFrame(std::function<void()> work) {
    if (!m_firstFrameSent) {
        m_afterFirstFrame.append(std::move(work));
        return;
    }
    QTimer::singleShot(0, this, std::move(work));
}

SettingsWindow* QuillmoorApplicationDelegate::settingsWindow() const {
    return m_settingsWindow.data();
}

bool QuillmoorApplicationDelegate::applicationShouldHandleReopen() {
    m_store.openPanel(std::nullopt, false, false);
    return false;
}

void QuillmoorApplicationDelegate::openURLs(const QStringList& links) {
    qCInfo(lcApp, "Opening %s", qUtf8Printable(links.join(QLatin1Char(' '))));

    const auto first = [&links](QLatin1StringView host) -> std::optional<AppLink::Parts> {
        for (const QString& link : links) {
            if (const auto parts = AppLink::parse(link); parts && parts->host == host)
                return parts;
        }
        return std::nullopt;
    };
    if (first(QLatin1StringView("integrations"))) {
        m_store.setSignalsSettingsRequested(true);
        showSettings();
    }
    // Only the first open link counts, even when it names no module.
    if (const auto open = first(QLatin1StringView("open")); open && quillmoorModuleIDFromRaw(open->lastComponent))
        m_store.openPanel(open->lastComponent, false, false);
    else if (open && !open->lastComponent.isEmpty() && open->lastComponent != u'/')
        showUnknownModule(open->lastComponent);
    for (const QString& link : links) {
        if (const auto mode = defaultMode(link)) {
            m_store.setNewSessionAlerts(*mode);
            break;
        }
    }
}

void QuillmoorApplicationDelegate::showUnknownModule(const QString& name) {
    // The name comes from whoever sent the link: capped, and shown as plain text on one
    // line in its own order.
    constexpr qsizetype shownCharacters = 64;
    const QString shown =
        HiddenCharacters::revealLine(name.size() > shownCharacters ? name.left(shownCharacters) + u'…' : name);
    QStringList modules;
    for (const QuillmoorModuleID module : kAllQuillmoorModules)
        modules.append(toRaw(module));
    qCWarning(lcApp, "A link names no module Quillmoor knows: %s", qUtf8Printable(shown));
    if (!m_linkProblem) {
        m_linkProblem = new QMessageBox(QMessageBox::Warning, QStringLiteral("Quillmoor"), QString(), QMessageBox::Ok);
        m_linkProblem->setAttribute(Qt::WA_DeleteOnClose);
    }
    //: Message when a quillmoor://open/ link names no module; %1 is the name it gave.
    m_linkProblem->setText(appText("Quillmoor doesn’t know the module “%1”, so the link opened nothing.").arg(shown));
    //: Under the unknown-module message; %1 lists the module names.
    m_linkProblem->setInformativeText(appText("A quillmoor://open/ link names one of these: %1.")
                                          .arg(modules.join(QStringLiteral(", "))));
    keepMessagePlain(m_linkProblem);
    m_linkProblem->show();
    m_linkProblem->raise();
    m_linkProblem->activateWindow();
}

void QuillmoorApplicationDelegate::openAppURL(const QUrl& link) {
    openURLs({link.toString(QUrl::FullyEncoded)});
}

// Quitting -------------------------------------------------------------------------------

void QuillmoorApplicationDelegate::requestQuit() {
    if (m_terminated)
        return;
    if (applicationShouldTerminate() == TerminateReply::now)
        finishQuit();
}

QuillmoorApplicationDelegate::TerminateReply QuillmoorApplicationDelegate::applicationShouldTerminate() {
    switch (m_store.recording().phase) {
    case ShellRecordingPhase::idle:
    case ShellRecordingPhase::saved:
    case ShellRecordingPhase::failed:
        return TerminateReply::now;
    case ShellRecordingPhase::starting:
    case ShellRecordingPhase::recording:
    case ShellRecordingPhase::stopping:
        break;
    }
    if (m_terminationPending)
        return TerminateReply::later;
    m_terminationPending = true;
    // The recording is finished and saved first; the quit goes on once its stop ended.
    const std::weak_ptr<bool> alive = m_alive;
    QTimer::singleShot(0, this, [this, alive] {
        m_store.stopScreenRecording([this, alive] {
            if (alive.lock())
                finishQuit();
        });
    });
    return TerminateReply::later;
}

void QuillmoorApplicationDelegate::finishQuit() {
    if (m_terminated)
        return;
    applicationWillTerminate();
    if (m_endEventLoop)
        m_endEventLoop();
    else
        QCoreApplication::exit(0);
}

void QuillmoorApplicationDelegate::applicationWillTerminate() {
    if (m_terminated)
        return;
    m_terminated = true;
    dropHeldWork();
    m_store.stopShortcuts();
    if (m_notch)
        m_notch->stop();
    AwayRelayController::shared().stop();
    RunMonitor::shared().stop();
    m_store.stop();
    finishWrites();
    FootprintRemoval::finishOnQuit();
}

void QuillmoorApplicationDelegate::applicationWillExit() {
    if (m_terminated || QThread::currentThread() != thread())
        return;
    m_terminated = true;
    qCWarning(lcApp, "Quillmoor is ending without its quit; writing what is only in memory");
    m_store.saveKept();
    finishWrites();
}

void QuillmoorApplicationDelegate::saveBeforeSessionEnds() {
    if (m_terminated)
        return;
    m_store.saveKept();
    finishWrites();
}

void QuillmoorApplicationDelegate::finishWrites() {
    // Queued writes (activity history, agent-state file) land before the process ends;
    // the wait is bounded, so a stuck disk cannot hold the logout forever.
    if (!m_store.flushPersistence(kPersistenceFlushBound))
        qCWarning(lcApp, "Pending saves did not finish within %lld ms", qint64(kPersistenceFlushBound.count()));
    // The last preference write comes before a removal of everything, which deletes the
    // preference files that a later sync would write back.
    m_defaults.sync();
    Preferences::syncAll();
}

// Menus ----------------------------------------------------------------------------------

void QuillmoorApplicationDelegate::installMenus() {
    if (m_statusMenu)
        return;
    m_statusMenu = makeMenu();
    installStatusItem();

    // The application's menus, shown in the app's own windows.
    m_mainMenu = std::make_unique<QMenuBar>();
    QMenu* application = makeMenu();
    application->setParent(m_mainMenu.get(), application->windowFlags());
    m_mainMenu->addMenu(application);

    //: Menu of the settings window's menu bar.
    QMenu* file = m_mainMenu->addMenu(appText("File"));
    //: Menu item that closes the active window.
    file->addAction(appText("Close Window"), QKeySequence::Close, [] {
        if (QWidget* window = QApplication::activeWindow())
            window->close();
    });

    //: Menu of the settings window's menu bar.
    QMenu* edit = m_mainMenu->addMenu(appText("Edit"));
    // To the focused field when it has the command: a scroll area or a button has none.
    const auto forward = [](const char* slot) {
        return [slot] {
            QWidget* focus = QApplication::focusWidget();
            if (focus && focus->metaObject()->indexOfMethod(QByteArray(QByteArray(slot) + "()").constData()) >= 0)
                QMetaObject::invokeMethod(focus, slot);
        };
    };
    //: Edit menu items.
    edit->addAction(appText("Undo"), QKeySequence::Undo, forward("undo"));
    edit->addAction(appText("Redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), forward("redo"));
    edit->addAction(appText("Cut"), QKeySequence::Cut, forward("cut"));
    edit->addAction(appText("Copy"), QKeySequence::Copy, forward("copy"));
    edit->addAction(appText("Paste"), QKeySequence::Paste, forward("paste"));
    edit->addAction(appText("Select All"), QKeySequence::SelectAll, forward("selectAll"));
}

void QuillmoorApplicationDelegate::setTrayHost(StatusNotifierHost* host, std::chrono::milliseconds fallback) {
    host->setParent(this);
    m_trayHost = host;
    m_trayFallback = fallback;
}

void QuillmoorApplicationDelegate::installStatusItem() {
    if (!m_trayHost)
        m_trayHost = new StatusNotifierHost(QDBusConnection::sessionBus(), this);
    // Without a session bus only the X11 tray can exist, and Qt joins that one itself.
    if (!m_trayHost->watching() || m_trayHost->present()) {
        showStatusItem();
        return;
    }
    connect(m_trayHost, &StatusNotifierHost::appeared, this, &QuillmoorApplicationDelegate::showStatusItem);
    QTimer::singleShot(m_trayFallback, this, [this] {  // timer: app
        if (m_statusItem)
            return;
        qCInfo(lcApp, "No D-Bus system tray appeared; the status item waits for an X11 tray");
        showStatusItem();
    });
}

void QuillmoorApplicationDelegate::showStatusItem() {
    if (m_statusItem || m_terminated)
        return;
    // A StatusNotifierItem host recolours a named symbolic icon for its light or dark tray.
    m_statusItem = new QSystemTrayIcon(StatusGlyph::trayIcon(m_trayHost && m_trayHost->present()), this);
    //: Tool tip of the app's tray icon.
    m_statusItem->setToolTip(appText("Quillmoor · Claude Code, Codex and OpenCode sessions that need you"));
    m_statusItem->setContextMenu(m_statusMenu);
    connect(m_statusItem, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A click opens the menu, as the context click does.
        if (reason == QSystemTrayIcon::Trigger)
            m_statusMenu->popup(QCursor::pos());
    });
    // Shown even while no tray answers yet: Qt adds a visible icon once its tray exists.
    m_statusItem->show();
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        static bool logged = false;
        if (!std::exchange(logged, true))
            qCInfo(lcApp, "This desktop has no system tray yet; the status item appears when one does");
    }
}

QMenu* QuillmoorApplicationDelegate::makeMenu() {
    auto* menu = new QMenu(appText("Quillmoor"));
    menu->setObjectName(QStringLiteral("statusMenu"));
    const auto add = [&](const QString& title, const QKeySequence& key, int tag, auto&& action) {
        QAction* item = menu->addAction(title);
        item->setShortcut(key);
        if (tag != 0)
            item->setData(tag);
        connect(item, &QAction::triggered, this, std::forward<decltype(action)>(action));
        return item;
    };
    const auto none = [] {};
    const auto inPanel = [this](ShellDetail detail) {
        return [this, detail] {
            m_store.showDetail(detail);
            m_store.openPanel(std::nullopt, false, true);
        };
    };

    QAction* curtain = add(QString(), {}, curtainLineTag, none);
    curtain->setEnabled(false);
    curtain->setVisible(false);
    add(QString(), {}, shortcutNoteTag, [this] { m_store.requestGeneralSettings(); });
    //: Status menu items.
    add(appText("Open Quillmoor"), {}, openTag, [this] { m_store.openPanel(std::nullopt, false, false); });
    add(appText("Search Quillmoor…"), QKeySequence(Qt::CTRL | Qt::Key_K), 0, [this] { m_store.showPalette(); });
    add(appText("Next Waiting Session"), {}, nextWaitingTag, [this] {
        if (m_notch)
            m_notch->stepWaitingThreads(true);
    });
    add(m_store.recording().actionTitle, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R), recordingTag,
        [this] { m_store.toggleScreenRecording(); });
    //: Reveals the saved screen recording in the file manager.
    add(appText("Show Recording in Folder"), {}, revealRecordingTag, [this] { m_store.revealScreenRecording(); });
    QAction* hide = add(appText("Hide Details Now"), {}, hideDetailsNowTag,
                        [this] { m_store.setHideDetailsNow(!m_store.manualHide()); });
    hide->setCheckable(true);
    add(appText("Inbox"), {}, 0, [this] { m_store.openPanel(QStringLiteral("inbox"), false, false); });
    add(appText("Free up space"), {}, 0, [this] { m_store.openDiskCleanup(); });
    add(appText("Machines"), {}, 0, inPanel(ShellDetail::machines));
    add(appText("Signals"), {}, 0, inPanel(ShellDetail::signals));
    add(appText("Weekly recap"), {}, 0, inPanel(ShellDetail::recap));
    add(appText("Voice to prompt"), {}, 0, [this] { m_store.showVoicePrompt(); });
    add(appText("Music controls"), {}, 0, inPanel(ShellDetail::music));
    menu->addSeparator();
    add(appText("Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma), 0, [this] { showSettings(); });
    menu->addAction(UpdateController::shared().menuItem(menu));
    if (QuillmoorStore* store = m_store.centralStore()) {
        menu->addAction(SupportCenter::shared().menuItem(*store, menu));
    } else {
        // Without the central store (a shell under test) there is nothing to report from.
        QAction* report = menu->addAction(appText("Report a problem…"));
        report->setEnabled(false);
    }
    menu->addSeparator();
    QAction* demo = add(appText("Demo mode"), {}, demoModeTag, [this] {
        if (m_store.demoMode()) {
            m_store.leaveDemo();
        } else {
            m_store.setDemoMode(true);
            m_store.start();
        }
    });
    demo->setCheckable(true);
    add(appText("Reconnect"), QKeySequence(Qt::CTRL | Qt::Key_R), 0, [this] { m_store.start(); });
    menu->addSeparator();
    add(appText("Quit Quillmoor"), QKeySequence(Qt::CTRL | Qt::Key_Q), 0, [this] { requestQuit(); });

    connect(menu, &QMenu::aboutToShow, this, [this, menu] { menuNeedsUpdate(menu); });
    showShortcuts(menu);
    return menu;
}

QAction* QuillmoorApplicationDelegate::item(QMenu* menu, int tag) {
    if (!menu)
        return nullptr;
    for (QAction* action : menu->actions()) {
        if (action->data().toInt() == tag)
            return action;
    }
    return nullptr;
}

void QuillmoorApplicationDelegate::showShortcuts(QMenu* menu) {
    const ShortcutRegistry registry = m_store.shortcutRegistry();
    const auto bound = [&](ShortcutAction action) {
        const auto it = registry.bindings.constFind(action);
        return it == registry.bindings.constEnd() ? QKeySequence() : sequence(*it);
    };
    if (QAction* open = item(menu, openTag))
        open->setShortcut(bound(ShortcutAction::openQuillmoor));
    if (QAction* next = item(menu, nextWaitingTag))
        next->setShortcut(bound(ShortcutAction::nextWaitingThread));

    QAction* note = item(menu, shortcutNoteTag);
    if (!note)
        return;
    if (!registry.upgradeNote) {
        note->setText(QString());
        note->setVisible(false);
        return;
    }
    switch (*registry.upgradeNote) {
    case ShortcutUpgradeNote::openUnregistered:
        //: Status menu note: the panel's shortcut could not be kept.
        note->setText(appText("Open Quillmoor has no shortcut · Record…"));
        break;
    case ShortcutUpgradeNote::openMoved:
        //: Status menu note: the panel's shortcut moved to a new chord.
        note->setText(appText("Open Quillmoor is now ") + KeyCodes::linuxDescription(KeyCombo::openSuggestion()) +
                      appText(" · Change…"));
        break;
    }
    note->setVisible(true);
}

void QuillmoorApplicationDelegate::menuNeedsUpdate(QMenu* menu) {
    showShortcuts(menu);
    if (QAction* demo = item(menu, demoModeTag))
        demo->setChecked(m_store.demoMode());
    if (QAction* curtain = item(menu, curtainLineTag)) {
        const auto line = m_store.curtainStatusLine();
        curtain->setText(line.value_or(QString()));
        curtain->setVisible(line.has_value());
    }
    if (QAction* hide = item(menu, hideDetailsNowTag))
        hide->setChecked(m_store.manualHide());
    const ShellRecording recording = m_store.recording();
    if (QAction* toggle = item(menu, recordingTag)) {
        toggle->setText(recording.actionTitle);
        toggle->setEnabled(recording.phase != ShellRecordingPhase::stopping);
    }
    if (QAction* reveal = item(menu, revealRecordingTag)) {
        reveal->setVisible(recording.phase == ShellRecordingPhase::saved ||
                           (recording.phase == ShellRecordingPhase::failed && recording.hasPartialFile));
    }
}

// Settings window ------------------------------------------------------------------------

void QuillmoorApplicationDelegate::showSettings() {
    if (m_notch) {
        m_store.collapse();
        m_notch->finishCollapse();
        m_notch->pollPointer();
    }
    if (m_settingsWindow) {
        m_settingsWindow->show();
        m_settingsWindow->raise();
        m_settingsWindow->activateWindow();
        return;
    }
    m_store.setSettingsVisible(true);
    if (m_store.shortcutRegistry().upgradeNote)
        m_store.setSettingsPageRequestGeneral();

    // A launch's link can open the window before the turn that installs the menus.
    if (m_launched)
        installMenus();
    QuillmoorStore* store = m_store.centralStore();
    // The window opens on Machines; a page asked for meanwhile is taken up when it shows.
    auto* window = new SettingsWindow(store, QuillmoorSettingsPage::machines, false);
    m_settingsWindow = window;
    populateSettings(*window);
    applyCapturePrivacy();
    if (m_mainMenu)
        window->setMenuBar(m_mainMenu.get());
    connect(window, &SettingsWindow::closing, this, &QuillmoorApplicationDelegate::settingsWindowClosing);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window->placeOn(screen->availableGeometry());
    window->show();
    window->raise();
    window->activateWindow();
}

void QuillmoorApplicationDelegate::populateSettings(SettingsWindow& window) {
    if (!window.store())
        return;
    SettingsPageServices services;
    services.defaults = &m_defaults;
    services.quit = [this, alive = std::weak_ptr<bool>(m_alive)] {
        if (alive.lock())
            requestQuit();
    };
    services.showWelcome = [store = window.store()] { WelcomeFlow::shared().present(*store); };
    // The privacy page names the update host only when this copy checks for updates.
    services.updateHost = [] { return UpdateController::checkedUpdateHost(); };
    services.openPrivacy = PrivacySettingsGroups::systemPrivacySettings();
    SettingsPages::install(window, std::move(services));
    window.connectionsSheet = connectionsSheet;
}

QWidget* QuillmoorApplicationDelegate::connectionsSheet(SettingsWindow& window) {
    SignalsSettingsView::Options options;
    options.monitor = &window.store()->signalsMonitor();
    options.revenue = &window.store()->revenue();
    options.diagnostic = window.diagnostic();
    return new SignalsSettingsView(options, &window);
}

void QuillmoorApplicationDelegate::settingsWindowClosing(SettingsWindow* window) {
    if (window != m_settingsWindow.data())
        return;
    m_settingsWindow = nullptr;
    m_store.setSettingsVisible(false);
    window->takeMenuBar();
    // Its groups keep references into this delegate (the defaults), so it must not outlive it.
    m_closingSettingsWindow = window;
    window->deleteLater();
}

void QuillmoorApplicationDelegate::applyCapturePrivacy() {
    if (!m_settingsWindow)
        return;
    const bool hidden = m_store.hiddenFromCapture();
    // X11 cannot keep a window out of screen capture: the wish is recorded on the window
    // and said plainly in the log, never pretended.
    m_settingsWindow->setProperty("sharingType", hidden ? QStringLiteral("none") : QStringLiteral("readOnly"));
    static bool logged = false;
    if (hidden && !std::exchange(logged, true))
        qCInfo(lcApp, "Hiding windows from screen capture is not available on this system");
}

}  // namespace quillmoor

#include "moc_quillmoor_application_delegate.cpp"
