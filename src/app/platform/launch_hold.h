#pragma once

// Work a launch puts off until a moment of its own (the crown's first frame, the panel's
// first open): while held, each piece waits, and the release runs each once, in the order
// given, unless its owner is gone. GUI thread only.

#include <functional>

#include <QtCore/QList>
#include <QtCore/QPointer>

class QObject;

namespace quillmoor {

class LaunchHold {
public:
    void hold() { m_holding = true; }
    // Runs what waited; work that queues more while it runs has it run at once.
    void release();
    // Forgets what waited.
    void drop();
    bool held() const { return m_holding; }
    // While held: keeps `work` (only the first for its owner when `oncePerOwner`) and
    // returns true. Otherwise false: the caller runs it now.
    bool defer(QObject* owner, std::function<void()> work, bool oncePerOwner = false);

private:
    struct Waiting {
        QPointer<QObject> owner;
        std::function<void()> work;
    };
    bool m_holding = false;
    QList<Waiting> m_waiting;
};

}  // namespace quillmoor
