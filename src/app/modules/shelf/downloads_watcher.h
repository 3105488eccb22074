#pragma once

// Watches the user's Downloads folder and hands the shelf the names that finished
// downloading since watching began. inotify tells that something changed; a burst of
// changes makes one listing, 1.0 s after its last change, off the main thread; which names
// are finished is DownloadWatch's to say. Names present when watching begins are never
// handed on.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include "core/foundation/timer_source.h"
#include "core/media/download_watch.h"

class QSocketNotifier;
class QThreadPool;

namespace quillmoor {

class DownloadsWatcher : public QObject {
    Q_OBJECT

public:
    static constexpr double debounceSeconds = 1.0;
    // Entries beyond these, in listing order, count as absent.
    static constexpr qsizetype listingLimit = 5000;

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
    // Where downloads land; the XDG download folder unless a test says otherwise.
    std::function<std::optional<QString>()> folder;

    // The folder's entries, hidden ones included, at most `listingLimit`; empty when it
    // cannot be read. Touches no watcher state.
    static QList<DownloadEntry> list(const QString& folder);

    // Tests: blocks until no listing is running; results still arrive through the event loop.
    bool waitForListing(int timeoutMs);

private:
    void readEvents();
    void scheduleScan();
    void scan();
    void listThen(const QString& path, std::function<void(QList<DownloadEntry>)> then);

    std::unique_ptr<TimerSource> m_ownTimers;
    TimerSource* m_timers = nullptr;
    std::unique_ptr<QThreadPool> m_queue;
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    std::optional<DownloadWatch> m_watch;
    std::unique_ptr<TimerSource::Pending> m_pending;
    quint64 m_generation = 0;
};

}  // namespace quillmoor
