#pragma once

// The Clipboard module's controller. While the module runs it looks for new copies
// (only the clipboard's change count, when the server announces a change or, where it
// announces none, on each tick; the owner's offer is read on a worker with its own X
// connection), keeps out what must never be recorded, records the rest
// into the history the pane shows and, while "clipboardKeep" is on, keeps it in
// clipboard.json. It also puts a picked item back on the clipboard and pastes it into
// the window that was active when the panel opened, after a terminal's risky paste has
// been confirmed.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QThreadPool>

#include "app/platform/x11_clipboard_reader.h"
#include "app/platform/x11_keystrokes.h"
#include "core/approvals/paste_risk.h"
#include "core/foundation/preferences.h"
#include "core/foundation/timer_source.h"
#include "core/clipboard/clipboard_history.h"

namespace quillmoor {

class SessionPresence;

// The window a paste goes to: the one active when the panel opened.
struct PasteTarget {
    quint32 window = 0;  // X11 window id
    QString instance;    // WM_CLASS instance name
    QString className;   // WM_CLASS class name
    QString name;        // the application's display name

    // The name a terminal is known by: the class or the instance when either is a
    // terminal's, else the class (none when both are empty).
    std::optional<QString> bundleID() const;

    bool operator==(const PasteTarget&) const = default;
};

// A paste waiting for the user's consent.
struct PendingPaste {
    ClipboardItem item;
    PasteRisk risk;

    bool operator==(const PendingPaste&) const = default;
};

class ClipboardMonitor : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClipboardMonitor)

public:
    static constexpr char keepKey[] = "clipboardKeep";
    static constexpr double saveDelay = 2;      // seconds from the first unsaved copy to its write
    static constexpr double pasteDelay = 0.18;  // seconds from raising the target to the keys
    // The longest PRIMARY holds a pasted text when the target never reads it.
    static constexpr double primaryLoanSeconds = 5;
    // The largest clipboard.json read; one byte more and the file is ignored.
    static constexpr qint64 maximumFileBytes = 33'554'431;
    // How long quitting waits for the last write.
    static constexpr int stopWaitMs = 5000;

    // What the monitor uses of the desktop; tests pass fakes.
    struct Platform {
        // The clipboard's change count, cheap to read on every tick.
        std::function<int()> changeCount;
        // Calls `changed` on the main thread, after the turn that changed the clipboard,
        // each time its owner changes, for as long as the connection lasts; an invalid
        // connection where changes are not announced (then the monitor polls).
        std::function<QMetaObject::Connection(QObject* context, std::function<void()> changed)> watchChanges;
        // Reads the owner's offer and calls back on the main thread (none: unreadable).
        std::function<void(std::function<void(std::optional<X11ClipboardReader::Snapshot>)>)> readOffer;
        // The active window with its application's display name; none when unknown.
        std::function<std::optional<PasteTarget>()> activeWindow;
        // Whether keystrokes can be posted (the display offers XTEST).
        std::function<bool()> canPostKeys;
        // Puts the text on the clipboard as plain text.
        std::function<void(const QString& text)> writeText;
        // A paste into a window that reads PRIMARY (xterm, urxvt) lends PRIMARY to the
        // text and gives the user's own selection back afterwards. The user's selection
        // as text, read off the GUI thread and handed back on it; none when nothing (or
        // nothing readable as text) is selected.
        std::function<void(std::function<void(std::optional<QString>)>)> readPrimary;
        // Puts the text on PRIMARY; `read` runs later on the GUI thread each time another
        // application reads it.
        std::function<void(const QString& text, std::function<void()> read)> lendPrimary;
        // Puts the selection back on PRIMARY (none: nothing selected), unless PRIMARY no
        // longer holds the lent text (the user selected something else meanwhile).
        std::function<void(const std::optional<QString>& selection)> restorePrimary;
        // Asks the window manager to raise and focus the window.
        std::function<void(quint32 window)> raise;
        std::function<bool(X11Keystrokes::PasteChord chord)> postKeys;
        std::function<std::unique_ptr<SessionPresence>()> presence;
        std::shared_ptr<TimerSource> timers;
        std::function<double()> clock;  // seconds since 1970
    };
    // The X11 desktop of the running app.
    static Platform systemPlatform();
    // The active window as the panel's opening records it.
    static std::optional<PasteTarget> systemActiveWindow();

    // Reads a stored history on any thread; none when there is none to use.
    using HistoryReader = std::function<std::optional<ClipboardHistory>(const QString& path)>;

    // Without a support folder the history is kept in memory only. Starts the first load
    // when the history is kept.
    ClipboardMonitor(std::optional<QString> supportDirectory, Preferences& defaults, HistoryReader historyReader = {},
                     Platform platform = systemPlatform(), QObject* parent = nullptr);
    ~ClipboardMonitor() override;

    // The monitor's own reader: none for a missing, foreign, non-regular, too large
    // (maximumFileBytes + 1 or more) or undecodable file.
    static std::optional<ClipboardHistory> read(const QString& path);

    const ClipboardHistory& history() const { return m_history; }
    bool paused() const { return m_paused; }
    void setPaused(bool paused);
    const std::optional<PendingPaste>& pendingPaste() const { return m_pendingPaste; }
    void setPendingPaste(std::optional<PendingPaste> pending);
    bool keepAcrossRestarts() const { return m_keepAcrossRestarts; }
    // Stores the choice; off deletes clipboard.json and drops a load in flight for good.
    void setKeepAcrossRestarts(bool keep);
    // The file the history is kept in; none without a support folder.
    const std::optional<QString>& file() const { return m_file; }

    // True for one turn of the event loop after a Return that only committed an input
    // method's composition in the search field: that Return must not paste.
    bool returnCommitsComposition = false;
    // The window that was active when the panel last opened; the monitor never sets it.
    std::optional<PasteTarget> pasteTarget;

    bool running() const { return m_running; }
    bool away() const { return m_away; }
    bool loading() const { return m_loading; }
    // The owner's offer for a change is being read.
    bool reading() const { return m_reading; }
    // The wait before the next poll; none while not polling (also while changes are
    // announced).
    std::optional<double> pollInterval() const;
    // Whether using an item can paste (keystrokes can be posted) rather than only copy.
    bool canPaste() const;

    // Polling and the away observer; no effect while running.
    void start();
    // Ends both and writes the history one last time, waiting (bounded) for the write.
    void stop();

    void togglePin(const ClipboardItem& item);
    void remove(const ClipboardItem& item);
    // Removes the unpinned items.
    void clear();

    // The risk of pasting the item into the paste target; none when it may go at once,
    // also whenever no keystroke would be posted.
    std::optional<PasteRisk> pasteRisk(const ClipboardItem& item) const;
    // Puts the item on the clipboard and at the top of the history; with `paste`, raises
    // the paste target and 0.18 s later posts its paste key, but only when that window
    // is then the active one. A target that pastes PRIMARY gets the text there, and the
    // user's selection returns once the target read it (at most primaryLoanSeconds).
    void use(const ClipboardItem& item, bool paste);
    // Whether PRIMARY holds a pasted text in place of the user's selection.
    bool lendingPrimary() const { return m_primaryLoan.has_value(); }

    // Writes the history again when its last save failed.
    void saveAgainIfUnsaved();
    // Writes a copy still waiting for its save now, as stop() does; for an ending that
    // cannot stop the monitor first.
    void flush();

    // Blocks until the file jobs queued so far have run (tests, quitting); a minute
    // unless told, the hang guard of a test.
    [[nodiscard]] bool waitForFileJobs(int timeoutMs = 60'000);
    // Queues a job on the file thread behind those queued so far (tests).
    void runOnFileThread(std::function<void()> job);

Q_SIGNALS:
    // The history, the pause, the pending paste or the keep choice changed.
    void changed();

private:
    void load(const HistoryReader& reader);
    void finishLoad(std::optional<ClipboardHistory> saved);
    void schedule(double interval);
    void tick();
    void announced();
    void check();
    void startRead(std::optional<PasteTarget> front);
    void finishRead(const std::optional<PasteTarget>& front, const std::optional<X11ClipboardReader::Snapshot>& offer);
    void setAway(bool away);
    void typePaste(const PasteTarget& target, X11Keystrokes::PasteChord chord, quint64 paste);
    void lendPrimary(const QString& text, const PasteTarget& target, X11Keystrokes::PasteChord chord, quint64 paste,
                     const std::optional<QString>& selection);
    void returnPrimary();
    void scheduleSave();
    void save();
    // The save on the calling thread, waiting at most stopWaitMs.
    void writeNow();
    std::function<void()> saveWork();
    // What a save left out of its file, and what it kept there.
    struct UnsavedDrop {
        QSet<QUuid> dropped;
        QSet<QUuid> keptUnpinned;
        QSet<QUuid> keptPinned;
    };
    void dropUnsaved(const UnsavedDrop& drop);
    double now() const { return m_platform.clock(); }

    Platform m_platform;
    Preferences& m_defaults;
    ClipboardHistory m_history;
    bool m_paused = false;
    std::optional<PendingPaste> m_pendingPaste;
    bool m_keepAcrossRestarts = true;

    std::unique_ptr<TimerSource::Pending> m_timer;
    double m_interval = 0;
    // Set while the platform announces changes: no polling then.
    QMetaObject::Connection m_watch;
    bool m_running = false;
    bool m_away = false;
    double m_lastChangeAt = 0;
    std::unique_ptr<SessionPresence> m_presence;
    int m_lastChange = 0;
    std::optional<QString> m_file;
    // One thread: the file jobs run in order. Owned by pointer so that quitting can
    // leave a job stuck in the file system behind instead of waiting for it unbounded.
    std::unique_ptr<QThreadPool> m_files = std::make_unique<QThreadPool>();
    std::unique_ptr<TimerSource::Pending> m_pendingSave;
    std::unique_ptr<TimerSource::Pending> m_pendingKeys;
    // Each use is a paste of its own; answers for an earlier one are dropped.
    quint64 m_paste = 0;
    // PRIMARY lent to a paste: the user's selection to give back, and whether the
    // paste keys went out (a read before them is not the target's).
    struct PrimaryLoan {
        std::optional<QString> selection;
        bool keysPosted = false;
    };
    std::optional<PrimaryLoan> m_primaryLoan;
    std::unique_ptr<TimerSource::Pending> m_primaryReturn;
    bool m_loading = false;
    bool m_restoreSavedHistory = true;
    bool m_clearSavedRecents = false;
    QSet<QString> m_removedDuringLoad;
    QHash<QString, bool> m_pinsDuringLoad;
    bool m_saveAfterLoad = false;
    // A read of the owner's offer is under way; another change seen meanwhile is read
    // after it, with the window active when it was seen.
    bool m_reading = false;
    std::optional<std::optional<PasteTarget>> m_readAgain;

public:
    // Self-check fixture: shows this history as the pane's; nothing is stored.
    void setDiagnosticHistory(ClipboardHistory history);
};

}  // namespace quillmoor
