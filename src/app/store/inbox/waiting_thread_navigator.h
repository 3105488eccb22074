#pragma once

// Steps through the sessions that wait for the user, for the shortcuts and the menu
// item: each step opens the next (or previous) waiting session and flashes its place in
// the list on the crown, or says that nothing waits.

#include <functional>

#include <QtCore/QString>

#include "core/inbox/waiting_threads.h"

namespace quillmoor {

class QuillmoorStore;

class WaitingThreadNavigator {
public:
    explicit WaitingThreadNavigator(QuillmoorStore& store);

    // Opens at most one session and always raises one notice.
    void step(WaitingThreadCursor::Direction direction);

    // Opens a session; the store's openThread unless replaced (tests).
    std::function<void(const QString& id)> open;

private:
    QuillmoorStore& m_store;
    WaitingThreadCursor m_cursor;
    // Never reset: every notice gets its own id, even for the same session twice.
    qint64 m_presses = 0;
};

}  // namespace quillmoor
