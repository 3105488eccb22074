/*
 * Holds the process-wide list of files to preview and the index of the current one. One mutex
 * guards both, so show swaps the list and resets the index in a single step, and readers get
 * copies.
 */
#include "app/controllers/shelf/shelf_quick_look.h"

namespace quillmoor {

ShelfQuickLook& ShelfQuickLook::shared() {
    static ShelfQuickLook instance;
    return instance;
}

void ShelfQuickLook::show(const QList<QUrl>& urls) {
    if (urls.isEmpty())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_urls = urls;
        m_current = 0;
    }
    // Called with the lock released: the mutex is not recursive, so a handler reading the list
    // would otherwise deadlock.
    if (onShow)
        onShow();
}

QList<QUrl> ShelfQuickLook::urls() const {
    std::lock_guard lock(m_mutex);
    return m_urls;
}

qsizetype ShelfQuickLook::count() const {
    std::lock_guard lock(m_mutex);
    return m_urls.size();
}

QUrl ShelfQuickLook::item(qsizetype index) const {
    std::lock_guard lock(m_mutex);
    return index >= 0 && index < m_urls.size() ? m_urls[index] : QUrl();
}

qsizetype ShelfQuickLook::currentIndex() const {
    std::lock_guard lock(m_mutex);
    return m_current;
}

bool ShelfQuickLook::setCurrentIndex(qsizetype index) {
    std::lock_guard lock(m_mutex);
    if (index < 0 || index >= m_urls.size())
        return false;
    m_current = index;
    return true;
}

}  // namespace quillmoor
