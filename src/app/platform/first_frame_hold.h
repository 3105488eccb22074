#pragma once

// Work the crown's first frame does not need and that costs the launch a process or a
// disk wait (an interpreter search, a collector, an SSH connection) waits for that frame:
// while the launch holds, `later` keeps the work, and the release runs each piece once,
// in the order given. Outside the launch work runs at once. GUI thread only.

#include <functional>

class QObject;

namespace quillmoor {

class FirstFrameHold {
public:
    static void hold();
    // Runs what waited, unless its owner is gone.
    static void release();
    // Forgets what waited (a quit before the first frame).
    static void drop();
    static bool held();
    // Runs `work` now, or at the release while held (not at all once `owner` is gone).
    static void later(QObject* owner, std::function<void()> work);
};

}  // namespace quillmoor
