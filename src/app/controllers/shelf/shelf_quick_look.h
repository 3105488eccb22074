#pragma once

// The preview's list of files: the shelf hands it the files to preview and the preview
// window (the shelf pane's) reads them from the first. Guarded by a lock, since the
// preview may read it from its own thread.

#include <functional>
#include <mutex>

#include <QtCore/QList>
#include <QtCore/QUrl>

namespace quillmoor {

class ShelfQuickLook {
public:
    static ShelfQuickLook& shared();

    // Replaces the list and starts at its first file; an empty list changes nothing.
    void show(const QList<QUrl>& urls);
    QList<QUrl> urls() const;
    qsizetype count() const;
    // The file at `index`, or an empty URL outside the list.
    QUrl item(qsizetype index) const;
    qsizetype currentIndex() const;
    // Moves within the list; false (and nothing changes) outside it.
    bool setCurrentIndex(qsizetype index);

    // Called after every `show` on the caller's thread; the preview window brings itself up.
    std::function<void()> onShow;

private:
    mutable std::mutex m_mutex;
    QList<QUrl> m_urls;
    qsizetype m_current = 0;
};

}  // namespace quillmoor
