/*
 * Keeps the flags found for a request's command, path and cwd, so that equal texts are not
 * examined twice. Opening a Use sets a thread-local pointer, flagsOf() goes through it to that
 * memory, and forgetUnused() drops old entries after a pass. The lock guards the table, while the
 * pointer belongs to one thread.
 */
#include "core/approvals/request_flag_memory.h"

#include <QtCore/QHashFunctions>
#include <QtCore/QMutexLocker>

namespace quillmoor {
namespace {

thread_local RequestFlagMemory* t_inUse = nullptr;

}  // namespace

size_t qHash(const RequestFlagMemory::Texts& texts, size_t seed) {
    // has_value() goes in as well, because equality tells an absent text from an empty one.
    return qHashMulti(seed, texts.command.has_value(), texts.command.value_or(QString()), texts.path.has_value(),
                      texts.path.value_or(QString()), texts.cwd.has_value(), texts.cwd.value_or(QString()));
}

// Remembers the memory that was in use before, so nested Uses restore it when they close in
// reverse order. Each must close on the thread that opened it, and the memory must outlive it.
RequestFlagMemory::Use::Use(RequestFlagMemory& memory) : m_previous(std::exchange(t_inUse, &memory)) {}

RequestFlagMemory::Use::~Use() {
    t_inUse = m_previous;
}

ApprovalFlags RequestFlagMemory::flagsOf(const std::optional<QString>& command, const std::optional<QString>& path,
                                         const std::optional<QString>& cwd) {
    if (!t_inUse)
        return ApprovalFlags(command, path, cwd);
    return t_inUse->flags({command, path, cwd});
}

ApprovalFlags RequestFlagMemory::flags(const Texts& texts) {
    {
        QMutexLocker locker(&m_lock);
        if (const auto found = m_kept.find(texts); found != m_kept.end()) {
            found->used = true;
            return found->flags;
        }
    }
    // Found outside the lock: finding flags takes the longest.
    ApprovalFlags found(texts.command, texts.path, texts.cwd);
    QMutexLocker locker(&m_lock);
    // Two threads may both miss and find the same flags; the later insert just replaces an equal
    // entry.
    m_kept.insert(texts, {found, true});
    return found;
}

void RequestFlagMemory::forgetUnused() {
    QMutexLocker locker(&m_lock);
    for (auto it = m_kept.begin(); it != m_kept.end();) {
        // An entry asked for in pass one survives that pass's call with its mark cleared; if pass
        // two does not ask for it, the second call erases it.
        if (!it->used) {
            it = m_kept.erase(it);
        } else {
            it->used = false;
            ++it;
        }
    }
}

qsizetype RequestFlagMemory::size() const {
    QMutexLocker locker(&m_lock);
    return m_kept.size();
}

}  // namespace quillmoor
