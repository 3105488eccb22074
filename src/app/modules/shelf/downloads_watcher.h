#pragma once

// Watches the user's Downloads folder for finished downloads and hands them to the shelf.

#include <functional>

#include <QtCore/QList>
#include <QtCore/QUrl>

namespace quillmoor {

class DownloadsWatcher {
public:
    DownloadsWatcher() = default;
    DownloadsWatcher(const DownloadsWatcher&) = delete;
    DownloadsWatcher& operator=(const DownloadsWatcher&) = delete;

    // Both do nothing when already in that state.
    void start() {
        if (m_watching)
            return;
        m_watching = true;
        ++m_starts;
    }
    void stop() {
        if (!m_watching)
            return;
        m_watching = false;
        ++m_generation;
    }
    bool watching() const { return m_watching; }
    int starts() const { return m_starts; }

    std::function<void(const QList<QUrl>&)> onFinished;

private:
    bool m_watching = false;
    int m_starts = 0;
    quint64 m_generation = 0;
};

}  // namespace quillmoor
