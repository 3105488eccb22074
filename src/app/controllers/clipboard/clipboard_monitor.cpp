#include "app/controllers/clipboard/clipboard_monitor.h"

#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>

#include "app/platform/active_window.h"
#include "app/platform/application_names.h"
#include "app/platform/own_pasteboard.h"
#include "app/platform/qt_timer_source.h"
#include "app/platform/session_presence.h"
#include "app/platform/thread_names.h"
#include "app/platform/x11_connection.h"
#include "app/platform/x11_windows.h"
#include "core/foundation/json.h"
#include "core/foundation/kept_files.h"
#include "core/foundation/private_files.h"
#include "core/clipboard/clipboard_polling.h"
#include "core/clipboard/clipboard_privacy.h"

Q_LOGGING_CATEGORY(lcClipboard, "app.quillmoor.Clipboard")

namespace quillmoor {

namespace {

QString clipboardTr(const char* text, const char* comment = nullptr) {
    return QCoreApplication::translate("Quillmoor", text, comment);
}

double clipboardWallClock() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Runs `done` with the result on the main thread, unless the monitor is gone by then.
template <typename Result>
void deliverToMonitor(QPointer<ClipboardMonitor> monitor, Result result, std::function<void(Result)> done) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [monitor, result = std::move(result), done = std::move(done)]() mutable {
            if (monitor)
                done(std::move(result));
        },
        Qt::QueuedConnection);
}

// One reader thread: an owner that never answers holds up only the next read.
QThreadPool* selectionReaders() {
    static QThreadPool* readers = [] {
        auto* pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(1);
        nameThreadPool(pool, ThreadName::clipboardSelection);
        return pool;
    }();
    return readers;
}

// PRIMARY's text while a paste borrows it; notes each read by another application.
class LentSelection final : public QMimeData {
public:
    explicit LentSelection(std::function<void()> read) : m_read(std::move(read)) {}

protected:
    QVariant retrieveData(const QString& type, QMetaType preferred) const override {
        // Told after the answer went out: the clipboard is not changed while it serves.
        if (m_read)
            QMetaObject::invokeMethod(QCoreApplication::instance(), m_read, Qt::QueuedConnection);
        return QMimeData::retrieveData(type, preferred);
    }

private:
    std::function<void()> m_read;
};

}  // namespace

std::optional<QString> PasteTarget::bundleID() const {
    const QSet<QString>& terminals = PasteRisk::terminalBundleIDs();
    if (terminals.contains(className))
        return className;
    if (terminals.contains(instance))
        return instance;
    if (!className.isEmpty())
        return className;
    if (!instance.isEmpty())
        return instance;
    return std::nullopt;
}

std::optional<PasteTarget> ClipboardMonitor::systemActiveWindow() {
    const std::optional<ActiveWindow::Window> window = ActiveWindow::current();
    if (!window)
        return std::nullopt;
    // The panel itself, when it already had the focus, is never where a paste goes.
    for (const QWindow* own : QGuiApplication::allWindows()) {
        if (own->handle() && own->winId() == WId(window->id))
            return std::nullopt;
    }
    PasteTarget target;
    target.window = window->id;
    target.instance = window->instance;
    target.className = window->className;
    target.name = ApplicationNames::displayName(window->instance, window->className);
    return target;
}

ClipboardMonitor::Platform ClipboardMonitor::systemPlatform() {
    Platform platform;
    platform.changeCount = &OwnPasteboard::currentChangeCount;
    platform.watchChanges = [](QObject* context, std::function<void()> changed) -> QMetaObject::Connection {
        QClipboard* clipboard = QGuiApplication::clipboard();
        // Qt's xcb clipboard hears every new owner through XFixes; without it only a
        // poll sees another application's copy.
        if (!clipboard || !X11Connection::announcesSelectionChanges())
            return {};
        (void)OwnPasteboard::currentChangeCount();
        // Queued: the app's own write has recorded its change count by then.
        return QObject::connect(
            clipboard, &QClipboard::changed, context,
            [changed = std::move(changed)](QClipboard::Mode mode) {
                if (mode == QClipboard::Clipboard)
                    changed();
            },
            Qt::QueuedConnection);
    };
    platform.readOffer = [](std::function<void(std::optional<X11ClipboardReader::Snapshot>)> done) {
        const QByteArray display = qgetenv("DISPLAY");
        QPointer<QObject> application(QCoreApplication::instance());
        selectionReaders()->start([display, done = std::move(done), application] {
            std::optional<X11ClipboardReader::Snapshot> offer = X11ClipboardReader::read(display);
            if (!application)
                return;
            QMetaObject::invokeMethod(
                application.data(), [done, offer = std::move(offer)] { done(offer); }, Qt::QueuedConnection);
        });
    };
    platform.activeWindow = &ClipboardMonitor::systemActiveWindow;
    platform.canPostKeys = [] { return X11Keystrokes::available(); };
    platform.writeText = &OwnPasteboard::writeText;
    platform.readPrimary = [](std::function<void(std::optional<QString>)> done) {
        const QByteArray display = qgetenv("DISPLAY");
        QPointer<QObject> application(QCoreApplication::instance());
        selectionReaders()->start([display, done = std::move(done), application] {
            const std::optional<X11ClipboardReader::Snapshot> offer =
                X11ClipboardReader::read(display, X11ClipboardReader::stepTimeoutMs, QByteArrayLiteral("PRIMARY"));
            std::optional<QString> text = offer ? offer->text : std::nullopt;
            if (!application)
                return;
            QMetaObject::invokeMethod(
                application.data(), [done, text = std::move(text)] { done(text); }, Qt::QueuedConnection);
        });
    };
    // The lent text, while the clipboard still holds it as PRIMARY.
    auto lent = std::make_shared<QPointer<QMimeData>>();
    platform.lendPrimary = [lent](const QString& text, std::function<void()> read) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard || !clipboard->supportsSelection())
            return;
        auto* data = new LentSelection(std::move(read));
        data->setText(text);
        *lent = data;
        clipboard->setMimeData(data, QClipboard::Selection);
    };
    platform.restorePrimary = [lent](const std::optional<QString>& selection) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        // Asking for the data asks the X server for PRIMARY's owner: another owner, or our
        // own newer selection, is left alone.
        if (!clipboard || !*lent || clipboard->mimeData(QClipboard::Selection) != lent->data())
            return;
        *lent = nullptr;
        if (selection)
            clipboard->setText(*selection, QClipboard::Selection);
        else
            clipboard->clear(QClipboard::Selection);
    };
    platform.raise = [](quint32 window) {
        X11Windows::activate(X11Connection::get(), X11Connection::root(), window);
    };
    platform.postKeys = [](X11Keystrokes::PasteChord chord) { return X11Keystrokes::post(chord); };
    platform.presence = [] { return SessionPresence::system(); };
    platform.timers = std::make_shared<QtTimerSource>(Qt::CoarseTimer);
    platform.clock = &clipboardWallClock;
    return platform;
}

ClipboardMonitor::ClipboardMonitor(std::optional<QString> supportDirectory, Preferences& defaults,
                                   HistoryReader historyReader, Platform platform, QObject* parent)
    : QObject(parent), m_platform(std::move(platform)), m_defaults(defaults) {
    if (!m_platform.timers)
        m_platform.timers = std::make_shared<QtTimerSource>(Qt::CoarseTimer);
    if (!m_platform.clock)
        m_platform.clock = &clipboardWallClock;
    m_lastChangeAt = now();
    // Nothing copied before the monitor existed is recorded.
    m_lastChange = m_platform.changeCount ? m_platform.changeCount() : 0;
    m_files->setMaxThreadCount(1);
    if (supportDirectory)
        m_file = ClipboardFile::path(*supportDirectory);
    m_keepAcrossRestarts = m_defaults.boolean(QString::fromLatin1(keepKey)).value_or(true);
    if (m_keepAcrossRestarts && m_file)
        load(historyReader ? historyReader : HistoryReader(&ClipboardMonitor::read));
}

ClipboardMonitor::~ClipboardMonitor() {
    returnPrimary();
    stop();
    if (!m_files->waitForDone(stopWaitMs)) {
        qCWarning(lcClipboard) << "A clipboard file job did not finish; leaving it behind";
        (void)m_files.release();
    }
}

std::optional<ClipboardHistory> ClipboardMonitor::read(const QString& path) {
    const auto bytes = PrivateFiles::read(path, maximumFileBytes, PrivateFiles::Owner::currentUser);
    if (!bytes)
        return std::nullopt;
    auto history = json::decode<ClipboardHistory>(*bytes, json::KeyStyle::Exact);
    if (!history)
        return std::nullopt;
    return std::move(*history);
}

void ClipboardMonitor::setPaused(bool paused) {
    if (paused == m_paused)
        return;
    m_paused = paused;
    Q_EMIT changed();
}

void ClipboardMonitor::setPendingPaste(std::optional<PendingPaste> pending) {
    if (pending == m_pendingPaste)
        return;
    m_pendingPaste = std::move(pending);
    Q_EMIT changed();
}

void ClipboardMonitor::setDiagnosticHistory(ClipboardHistory history) {
    m_history = std::move(history);
    Q_EMIT changed();
}

void ClipboardMonitor::setKeepAcrossRestarts(bool keep) {
    if (keep == m_keepAcrossRestarts)
        return;
    m_keepAcrossRestarts = keep;
    // A load still in flight is discarded for good, even when this is turned on again.
    if (!keep)
        m_restoreSavedHistory = false;
    m_defaults.setValue(keepKey, keep);
    save();
    Q_EMIT changed();
}

std::optional<double> ClipboardMonitor::pollInterval() const {
    return m_timer ? std::optional(m_interval) : std::nullopt;
}

bool ClipboardMonitor::canPaste() const {
    return m_platform.canPostKeys && m_platform.canPostKeys();
}

// ---------------------------------------------------------------- first load

void ClipboardMonitor::load(const HistoryReader& reader) {
    m_loading = true;
    const QString path = *m_file;
    QPointer<ClipboardMonitor> self(this);
    // On the file thread, so a write queued after it cannot race it.
    m_files->start([self, reader, path] {
        std::optional<ClipboardHistory> saved = reader(path);
        deliverToMonitor<std::optional<ClipboardHistory>>(
            self, std::move(saved), [self](std::optional<ClipboardHistory> history) {
                if (self)
                    self->finishLoad(std::move(history));
            });
    });
}

void ClipboardMonitor::finishLoad(std::optional<ClipboardHistory> saved) {
    m_loading = false;
    if (m_keepAcrossRestarts && m_restoreSavedHistory && saved) {
        m_history.restore(*saved, m_clearSavedRecents, m_removedDuringLoad, m_pinsDuringLoad);
        Q_EMIT changed();
    }
    m_removedDuringLoad.clear();
    m_pinsDuringLoad.clear();
    m_clearSavedRecents = false;
    if (m_saveAfterLoad) {
        m_saveAfterLoad = false;
        save();
    }
}

// ---------------------------------------------------------------- polling

void ClipboardMonitor::start() {
    if (m_running)
        return;
    m_running = true;
    m_away = false;
    m_lastChange = m_platform.changeCount ? m_platform.changeCount() : 0;
    m_lastChangeAt = now();
    if (m_platform.presence) {
        m_presence = m_platform.presence();
        if (m_presence)
            connect(m_presence.get(), &SessionPresence::awayChanged, this, &ClipboardMonitor::setAway);
    }
    if (m_platform.watchChanges)
        m_watch = m_platform.watchChanges(this, [this] { announced(); });
    schedule(ClipboardPolling::active);
}

void ClipboardMonitor::stop() {
    if (!m_running)
        return;
    m_running = false;
    m_presence.reset();
    m_timer.reset();
    disconnect(m_watch);
    m_watch = {};
    writeNow();
}

void ClipboardMonitor::flush() {
    if (m_pendingSave)
        writeNow();
}

void ClipboardMonitor::writeNow() {
    if (std::function<void()> job = saveWork()) {
        m_files->start(std::move(job));
        if (!m_files->waitForDone(stopWaitMs))
            qCWarning(lcClipboard) << "The last clipboard history write did not finish in time";
    }
}

void ClipboardMonitor::schedule(double interval) {
    m_timer.reset();
    if (!m_running || m_away || m_watch)
        return;
    m_interval = interval;
    m_timer = m_platform.timers->after(interval, [this] { tick(); });
}

void ClipboardMonitor::tick() {
    check();
    schedule(ClipboardPolling::interval(now() - m_lastChangeAt));
}

void ClipboardMonitor::announced() {
    // Nothing is read while away; the return looks once.
    if (!m_running || m_away)
        return;
    check();
}

void ClipboardMonitor::check() {
    if (!m_platform.changeCount)
        return;
    const int count = m_platform.changeCount();
    if (count == m_lastChange)
        return;
    m_lastChange = count;
    m_lastChangeAt = now();
    // A copy made while paused is never recorded, not even after resuming.
    if (m_paused)
        return;
    if (OwnPasteboard::changeCount() == count)
        return;
    // The copy's source is the window active now, not when the offer arrives.
    std::optional<PasteTarget> front = m_platform.activeWindow ? m_platform.activeWindow() : std::nullopt;
    if (m_reading) {
        m_readAgain = std::move(front);
        return;
    }
    startRead(std::move(front));
}

void ClipboardMonitor::startRead(std::optional<PasteTarget> front) {
    if (!m_platform.readOffer)
        return;
    m_reading = true;
    QPointer<ClipboardMonitor> self(this);
    m_platform.readOffer([self, front](std::optional<X11ClipboardReader::Snapshot> offer) {
        if (self)
            self->finishRead(front, offer);
    });
}

void ClipboardMonitor::finishRead(const std::optional<PasteTarget>& front,
                                  const std::optional<X11ClipboardReader::Snapshot>& offer) {
    m_reading = false;
    if (offer && m_running && offer->text) {
        ClipboardPrivacy::Source source;
        if (front) {
            source.frontmostBundleID = front->bundleID();
            source.windowClasses = {front->instance, front->className};
        }
        source.passwordManagerHint = offer->passwordManagerHint;
        if (ClipboardPrivacy::shouldRecord(offer->types, source)) {
            const std::optional<QString> sourceApp =
                front && !front->name.isEmpty() ? std::optional(front->name) : std::nullopt;
            if (m_history.record(*offer->text, now(), sourceApp)) {
                scheduleSave();
                Q_EMIT changed();
            }
        }
    }
    if (m_readAgain) {
        std::optional<PasteTarget> next = std::move(*m_readAgain);
        m_readAgain.reset();
        startRead(std::move(next));
    }
}

void ClipboardMonitor::setAway(bool away) {
    if (!m_running || away == m_away)
        return;
    m_away = away;
    if (away) {
        m_timer.reset();  // no polling at all while away
        return;
    }
    // A copy made while away is picked up now.
    m_lastChangeAt = now();
    check();
    schedule(ClipboardPolling::active);
}

// ---------------------------------------------------------------- saving

void ClipboardMonitor::scheduleSave() {
    // A copy joins the save that waits: a burst still gives one write, and a steady
    // stream of copies cannot put the write off for ever.
    if (m_pendingSave)
        return;
    m_pendingSave = m_platform.timers->after(saveDelay, [this] { save(); });
}

void ClipboardMonitor::save() {
    if (std::function<void()> job = saveWork())
        m_files->start(std::move(job));
}

std::function<void()> ClipboardMonitor::saveWork() {
    m_pendingSave.reset();
    if (!m_file)
        return {};
    const QString path = *m_file;
    // Writes run one at a time on the file thread, so every leftover beside the file is
    // an interrupted write's copy of the history, whatever its age: it goes with each write.
    if (!m_keepAcrossRestarts)
        return [path] {
            PrivateFiles::sweepLeftovers(path, 0);
            PrivateFiles::remove(path);
        };
    if (m_loading) {
        m_saveAfterLoad = true;
        return {};
    }
    return [path, history = m_history, self = QPointer<ClipboardMonitor>(this)]() mutable {
        PrivateFiles::sweepLeftovers(path, 0);
        // A file the next start would refuse to read is never written over one it can:
        // the oldest unpinned items go first, and what is pinned is never dropped.
        const QList<ClipboardItem> before = history.items();
        const std::optional<QByteArray> fitted = history.bytesWithin(maximumFileBytes);
        if (!fitted) {
            qCWarning(lcClipboard) << "The pinned clipboard items are too large to keep";
            KeptFiles::recordTooLarge(path);
            return;
        }
        const QByteArray& bytes = *fitted;
        if (history.items().size() < before.size()) {
            UnsavedDrop drop;
            for (const ClipboardItem& item : before)
                drop.dropped.insert(item.id());
            for (const ClipboardItem& item : history.items()) {
                drop.dropped.remove(item.id());
                (item.pinned() ? drop.keptPinned : drop.keptUnpinned).insert(item.id());
            }
            qCInfo(lcClipboard) << "Dropped" << drop.dropped.size()
                                << "old clipboard items to keep the history's file under" << maximumFileBytes << "bytes";
            deliverToMonitor<UnsavedDrop>(self, std::move(drop), [self](UnsavedDrop ids) {
                if (self)
                    self->dropUnsaved(ids);
            });
        }
        // Only the app writes the history: a link or FIFO put in its place goes aside, and a
        // failure is told where the user looks until a later save succeeds.
        if (!PrivateFiles::makePrivateFolder(QFileInfo(path).absolutePath())) {
            KeptFiles::recordFailed(path);
            qCWarning(lcClipboard) << "Could not write the clipboard history";
        } else if (!KeptFiles::write(bytes, path)) {
            qCWarning(lcClipboard) << "Could not write the clipboard history";
        }
    };
}

// What a save left out of the file leaves the panel too, unless pinned since. The save
// decided on the list as it was when it started: its drop still holds only while all it
// kept is still listed and what it left out is still older than everything unpinned it
// kept. A deletion or a copy made again since leaves those items to the next save, which
// decides on the list as it is then.
void ClipboardMonitor::dropUnsaved(const UnsavedDrop& drop) {
    qsizetype keptSeen = 0;
    qsizetype keptUnpinnedSeen = 0;
    QSet<QUuid> going;
    bool decideAgain = false;
    for (const ClipboardItem& item : m_history.items()) {
        if (drop.keptUnpinned.contains(item.id())) {
            ++keptSeen;
            ++keptUnpinnedSeen;
        } else if (drop.keptPinned.contains(item.id())) {
            ++keptSeen;
        } else if (drop.dropped.contains(item.id())) {
            if (!item.pinned() && keptUnpinnedSeen == drop.keptUnpinned.size())
                going.insert(item.id());
            else
                decideAgain = true;
        }
    }
    if (keptSeen < drop.keptUnpinned.size() + drop.keptPinned.size()) {
        going.clear();
        decideAgain = true;
    }
    for (const QUuid& id : std::as_const(going))
        m_history.remove(id);
    if (decideAgain && m_keepAcrossRestarts)
        scheduleSave();
    if (!going.isEmpty())
        Q_EMIT changed();
}

void ClipboardMonitor::saveAgainIfUnsaved() {
    if (m_file && m_keepAcrossRestarts && !m_pendingSave && KeptFiles::failed(*m_file))
        save();
}

bool ClipboardMonitor::waitForFileJobs(int timeoutMs) {
    return m_files->waitForDone(timeoutMs);
}

void ClipboardMonitor::runOnFileThread(std::function<void()> job) {
    m_files->start(std::move(job));
}

// ---------------------------------------------------------------- edits

void ClipboardMonitor::togglePin(const ClipboardItem& item) {
    m_history.togglePin(item.id());
    if (m_loading) {
        for (const ClipboardItem& kept : m_history.items()) {
            if (kept.id() == item.id()) {
                m_pinsDuringLoad.insert(kept.text(), kept.pinned());
                break;
            }
        }
    }
    save();
    Q_EMIT changed();
}

void ClipboardMonitor::remove(const ClipboardItem& item) {
    m_history.remove(item.id());
    if (m_loading) {
        m_removedDuringLoad.insert(item.text());
        m_pinsDuringLoad.remove(item.text());
    }
    save();
    Q_EMIT changed();
}

void ClipboardMonitor::clear() {
    m_history.clear();
    if (m_loading)
        m_clearSavedRecents = true;
    save();
    Q_EMIT changed();
}

// ---------------------------------------------------------------- paste

std::optional<PasteRisk> ClipboardMonitor::pasteRisk(const ClipboardItem& item) const {
    // No keystroke is posted without XTEST or without a target, so nothing is at risk.
    if (!canPaste() || !pasteTarget)
        return std::nullopt;
    //: What the paste confirmation calls an application without a name.
    const QString appName = pasteTarget->name.isEmpty() ? clipboardTr("this app") : pasteTarget->name;
    return PasteRisk::assess(item.text(), pasteTarget->bundleID(), appName);
}

void ClipboardMonitor::use(const ClipboardItem& item, bool paste) {
    const std::optional<PasteTarget> target = pasteTarget;
    const bool posting = paste && target && canPaste();
    const X11Keystrokes::PasteChord chord =
        target ? X11Keystrokes::pasteChord(target->instance, target->className) : X11Keystrokes::PasteChord::controlV;
    if (m_platform.writeText)
        m_platform.writeText(item.text());
    OwnPasteboard::changeCount() = m_platform.changeCount ? m_platform.changeCount() : 0;
    if (m_history.record(item.text(), now(), item.sourceApp()))
        Q_EMIT changed();
    scheduleSave();
    if (!posting)
        return;
    const quint64 pasteNumber = ++m_paste;
    if (!X11Keystrokes::readsPrimary(chord) || !m_platform.lendPrimary) {
        typePaste(*target, chord, pasteNumber);
        return;
    }
    // The user's selection is read before the text takes its place. A loan still open
    // already holds it: PRIMARY now has an earlier pasted text.
    if (m_primaryLoan || !m_platform.readPrimary) {
        lendPrimary(item.text(), *target, chord, pasteNumber, m_primaryLoan ? m_primaryLoan->selection : std::nullopt);
        return;
    }
    QPointer<ClipboardMonitor> self(this);
    m_platform.readPrimary([self, text = item.text(), target = *target, chord, pasteNumber](std::optional<QString> selection) {
        if (self && pasteNumber == self->m_paste)
            self->lendPrimary(text, target, chord, pasteNumber, selection);
    });
}

void ClipboardMonitor::lendPrimary(const QString& text, const PasteTarget& target, X11Keystrokes::PasteChord chord,
                                   quint64 pasteNumber, const std::optional<QString>& selection) {
    if (!m_primaryLoan)
        m_primaryLoan = PrimaryLoan{selection, false};
    m_primaryLoan->keysPosted = false;
    m_primaryReturn = m_platform.timers->after(primaryLoanSeconds, [this] { returnPrimary(); });
    QPointer<ClipboardMonitor> self(this);
    m_platform.lendPrimary(text, [self, pasteNumber] {
        // Only the target's read, after the keys asked it to paste, ends the loan.
        if (self && pasteNumber == self->m_paste && self->m_primaryLoan && self->m_primaryLoan->keysPosted)
            self->returnPrimary();
    });
    typePaste(target, chord, pasteNumber);
}

void ClipboardMonitor::typePaste(const PasteTarget& target, X11Keystrokes::PasteChord chord, quint64 pasteNumber) {
    if (m_platform.raise)
        m_platform.raise(target.window);
    // Keys go only where the risk was judged: to the target, once it is active again.
    m_pendingKeys = m_platform.timers->after(pasteDelay, [this, target, chord, pasteNumber] {
        const std::optional<PasteTarget> active = m_platform.activeWindow ? m_platform.activeWindow() : std::nullopt;
        bool posted = false;
        if (!active || active->window != target.window)
            qCInfo(lcClipboard) << "The paste target is no longer active; the text stays on the clipboard";
        else if (!m_platform.postKeys || !m_platform.postKeys(chord))
            qCInfo(lcClipboard) << "Could not post the paste keys; the text stays on the clipboard";
        else
            posted = true;
        if (!m_primaryLoan || pasteNumber != m_paste)
            return;
        // Without the keys nothing comes to read the text: the selection returns now.
        if (posted)
            m_primaryLoan->keysPosted = true;
        else
            returnPrimary();
    });
}

void ClipboardMonitor::returnPrimary() {
    if (!m_primaryLoan)
        return;
    const std::optional<QString> selection = std::move(m_primaryLoan->selection);
    m_primaryLoan.reset();
    m_primaryReturn.reset();
    if (m_platform.restorePrimary)
        m_platform.restorePrimary(selection);
}

}  // namespace quillmoor

#include "moc_clipboard_monitor.cpp"
