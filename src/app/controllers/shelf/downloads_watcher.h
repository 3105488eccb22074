#pragma once

// Watches the user's Downloads folder and hands the shelf the names that finished
// downloading since watching began. inotify tells which names changed; a burst of changes
// makes one look, 1.0 s after its last change, off the main thread, at those names and the
// partial downloads beside them only, so a crowded folder costs no more than an empty one.
// When inotify lost events (or one burst names too many) the look takes the whole folder.
// Which names are finished is DownloadWatch's to say. Names present when watching begins
// are never handed on: the first reading takes every name in the folder.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include "core/foundation/timer_source.h"
#include "core/shelf/download_watch.h"

class QSocketNotifier;
class QThreadPool;

namespace quillmoor {

class DownloadsWatcher : public QObject {
    Q_OBJECT

public:
    static constexpr double debounceSeconds = 1.0;
    // Names one burst may change before the look takes the whole folder instead.
    static constexpr qsizetype changedLimit = 5000;
    // The names the first reading takes at most; a folder with more offers nothing.
    static constexpr qsizetype baselineLimit = 200000;

    // Without `timers` the debounce runs on the program's own timers.
    explicit DownloadsWatcher(TimerSource* timers = nullptr, QObject* parent = nullptr);
    ~DownloadsWatcher() override;
    Q_DISABLE_COPY_MOVE(DownloadsWatcher)

    // Both are harmless when already in that state; a folder that cannot be watched leaves
    // the watcher stopped, silently, and a later start tries again.
    void start();
    void stop();
    // The folder is watched (its baseline may still be coming).
    bool watching() const { return m_fd >= 0; }
    // The baseline is in and changes are read.
    bool armed() const { return m_watch.has_value(); }

    // Called on the main thread with the finished files, in listing order.
    std::function<void(const QList<QUrl>&)> onFinished;
    // Called on the main thread with the finished files whose names are not UTF-8, as
    // shown (each stray byte as U+FFFD): the shelf keeps a file by its path as text, which
    // cannot name them, so they do not join it, and the user is told instead.
    std::function<void(const QStringList&)> onUnnamed;
    // Where downloads land; the XDG download folder unless a test says otherwise.
    std::function<std::optional<QString>()> folder;

    // What changed since the last look: these names, or anything (`everything`).
    struct Changes {
        QSet<QString> names;
        bool everything = false;
        // Of `names`, those whose bytes are not UTF-8: the name as shown, and its bytes.
        QHash<QString, QByteArray> unnamed;
    };
    // Looks at what changed in `folder` and returns the newly finished names, by name,
    // and in `unnamed` those of them whose bytes are not UTF-8; `watch` takes in what was
    // seen. Touches no watcher state.
    static QList<QString> look(const QString& folder, const Changes& changes, DownloadWatch& watch,
                               QStringList* unnamed = nullptr);
    // Every name in the folder, at most `baselineLimit`, and in `unnamed` the bytes of
    // those not UTF-8; the flag is false when there were more. Touches no watcher state.
    static std::pair<QSet<QString>, bool> names(const QString& folder, QHash<QString, QByteArray>* unnamed = nullptr);
    // A name read from the file system as shown; its bytes go to `unnamed` when they are
    // not UTF-8, as it then names no file.
    static QString shownName(const QByteArray& bytes, QHash<QString, QByteArray>* unnamed);

    // Tests: blocks until no look is running; results still arrive through the event loop.
    bool waitForListing(int timeoutMs);

private:
    void readEvents();
    void scheduleScan();
    void scan();
    // Runs `work` on the listing thread, then what it returns on the main thread.
    void inBackground(std::function<std::function<void()>()> work);

    std::unique_ptr<TimerSource> m_ownTimers;
    TimerSource* m_timers = nullptr;
    std::unique_ptr<QThreadPool> m_queue;
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    std::optional<DownloadWatch> m_watch;
    std::unique_ptr<TimerSource::Pending> m_pending;
    Changes m_changes;
    bool m_looking = false;  // one look at a time: each starts from the last one's watch
    quint64 m_generation = 0;
};

}  // namespace quillmoor
