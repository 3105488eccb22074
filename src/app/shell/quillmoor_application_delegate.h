#pragma once

// The one application object: wires and starts the app's parts in a fixed order once the
// event loop is ready, owns the status item with its menu and the settings window, and
// stops everything in a fixed order on the way out.

#include <chrono>
#include <functional>
#include <memory>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtWidgets/QMessageBox>

class QAction;
class QMenu;
class QMenuBar;
class QSystemTrayIcon;
class QWidget;

namespace quillmoor {

class NotchPanel;
class Preferences;
class SettingsWindow;
class ShellStore;
class StatusNotifierHost;

class QuillmoorApplicationDelegate : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuillmoorApplicationDelegate)

public:
    // Menu items found again by their tags.
    enum Tag : int {
        demoModeTag = 1,
        recordingTag = 2,
        revealRecordingTag = 3,
        openTag = 4,
        nextWaitingTag = 5,
        shortcutNoteTag = 6,
        curtainLineTag = 20,
        hideDetailsNowTag = 21,
    };

    enum class TerminateReply { now, later };

    // The longest the quit waits for the store's queued disk writes.
    static constexpr std::chrono::milliseconds kPersistenceFlushBound{5000};
    // How long the status item waits for a D-Bus tray before it is left to Qt's own
    // handling (the X11 tray, which Qt joins whenever one exists).
    static constexpr std::chrono::milliseconds kTrayFallback{15000};

    // Nothing is started here; `defaults` are the app's own preferences.
    QuillmoorApplicationDelegate(ShellStore& store, Preferences& defaults, QObject* parent = nullptr);
    ~QuillmoorApplicationDelegate() override;

    // The launch order; run once, from the event loop.
    void applicationDidFinishLaunching();
    // Work the crown's first frame does not need: it runs once the launch's crown is on
    // the screen (or on the turn after the launch when no crown shows, or after
    // firstFrameBound), in the order given; queued at once after that.
    void afterFirstFrame(std::function<void()> work);
    // The longest that work waits for the crown's first frame (tests shorten it).
    static constexpr std::chrono::milliseconds kFirstFrameBound{3000};
    void setFirstFrameBound(std::chrono::milliseconds bound) { m_firstFrameBound = bound; }
    // Opens the panel as "Open Quillmoor" does; answers false.
    bool applicationShouldHandleReopen();
    // quillmoor:// links: the Connections page, the panel on a module, the alert mode
    // of new sessions; an open link naming no known module says so in a message window;
    // anything else is ignored.
    void openURLs(const QStringList& links);
    // The handler of quillmoor:// links the app opens itself (a signal card's link): they
    // stay in this process and never reach the desktop's opener.
    Q_INVOKABLE void openAppURL(const QUrl& link);

    // The quit path of the menu and of SIGTERM, SIGINT and SIGHUP: asks, then terminates
    // now or once the recording has been saved.
    void requestQuit();
    TerminateReply applicationShouldTerminate();
    // The shutdown sequence; runs at most once.
    void applicationWillTerminate();
    // The process ends without the event loop (Qt ends it when the X connection is lost):
    // nothing is stopped, but what is only in memory is written, once, on the GUI thread.
    void applicationWillExit();
    // The session is about to end: what is only in memory is written; the app runs on.
    void saveBeforeSessionEnds();

    void installMenus();
    QMenu* makeMenu();
    void menuNeedsUpdate(QMenu* menu);
    void showShortcuts(QMenu* menu);
    void showSettings();

    // How the event loop ends once the shutdown sequence has run (tests replace it).
    void setEndEventLoop(std::function<void()> end) { m_endEventLoop = std::move(end); }
    // Where the status item looks for a tray, and how long it waits for one there
    // (tests replace the session bus); takes `host`. Set before launching.
    void setTrayHost(StatusNotifierHost* host, std::chrono::milliseconds fallback = kTrayFallback);

    static QAction* item(QMenu* menu, int tag);
    // The Connections sheet of a settings window, on its store's monitors.
    static QWidget* connectionsSheet(SettingsWindow& window);

    ShellStore& store() const { return m_store; }
    NotchPanel* notch() const { return m_notch.get(); }
    // None until a tray is there to show it.
    QSystemTrayIcon* statusItem() const { return m_statusItem; }
    QMenu* statusMenu() const { return m_statusMenu; }
    QMenuBar* mainMenu() const { return m_mainMenu.get(); }
    // The message about an open link's unknown module, while it shows.
    QMessageBox* linkProblem() const { return m_linkProblem; }
    SettingsWindow* settingsWindow() const;
    bool terminationPending() const { return m_terminationPending; }
    bool launched() const { return m_launched; }
    bool terminated() const { return m_terminated; }

private:
    // Waits (bounded) for the queued writes and writes the preferences: the last step of
    // every ending.
    void finishWrites();

    void releasePanes();
    // The launch's last step, once its crown is on the screen.
    void finishLaunch();
    // A quit before the first frame: the parts' held work never runs.
    void dropHeldWork();
    void installStatusItem();
    void showStatusItem();
    void settingsWindowClosing(SettingsWindow* window);
    // Builds every settings group into the new window's pages, then opens the asked page.
    void populateSettings(SettingsWindow& window);
    void finishQuit();
    void applyCapturePrivacy();
    void showUnknownModule(const QString& name);

    ShellStore& m_store;
    Preferences& m_defaults;
    std::unique_ptr<NotchPanel> m_notch;
    QSystemTrayIcon* m_statusItem = nullptr;
    StatusNotifierHost* m_trayHost = nullptr;
    std::chrono::milliseconds m_trayFallback = kTrayFallback;
    QMenu* m_statusMenu = nullptr;
    std::unique_ptr<QMenuBar> m_mainMenu;
    QPointer<SettingsWindow> m_settingsWindow;
    QPointer<SettingsWindow> m_closingSettingsWindow;  // closed, its deletion still queued
    QPointer<QMessageBox> m_linkProblem;
    bool m_terminationPending = false;
    bool m_launched = false;
    bool m_firstFrameSent = false;
    bool m_launchFinished = false;
    std::chrono::milliseconds m_firstFrameBound = kFirstFrameBound;
    bool m_holdingPanes = false;  // the launch holds the panel's pane until the turn after it
    bool m_holdingWork = false;   // the launch holds the parts' processes until its first frame
    QList<std::function<void()>> m_afterFirstFrame;
    bool m_terminated = false;
    std::function<void()> m_endEventLoop;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace quillmoor
