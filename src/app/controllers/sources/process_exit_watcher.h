#pragma once

// Calls one callback on the GUI thread whenever a watched process exits. Each process
// is watched through a pidfd and a socket notifier; the callback is told nothing, the
// owner re-reads its own state.

#include <functional>
#include <memory>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>

namespace quillmoor {

class ProcessExitWatcher {
public:
    explicit ProcessExitWatcher(std::function<void()> onExit);
    ~ProcessExitWatcher();
    ProcessExitWatcher(const ProcessExitWatcher&) = delete;
    ProcessExitWatcher& operator=(const ProcessExitWatcher&) = delete;

    // The complete set to watch from now on: ids no longer in it stop being watched,
    // new ones start. Ids of 0 or less, or above 2,147,483,647, are ignored. A process
    // that is already gone reports its exit once. GUI thread only.
    void watch(const QSet<qint64>& pids);

    // The ids watched now, ascending.
    QList<qint64> watched() const;

private:
    struct Source;

    std::function<void()> m_onExit;
    QHash<qint64, std::shared_ptr<Source>> m_sources;
};

}  // namespace quillmoor
