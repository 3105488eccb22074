#pragma once

// Where the pointer is and what time it is, as the panel's hover logic reads them. The
// desktop answers with the cursor and a steady clock; tests script both.

#include <functional>

#include <QtCore/QPointF>

namespace quillmoor {

class NotchPointer {
public:
    virtual ~NotchPointer() = default;
    // Global position in device-independent pixels (Qt's screen coordinates).
    virtual QPointF position() const = 0;
    // Seconds on a steady clock.
    virtual double uptime() const = 0;
    // Calls `moved` once, on the GUI thread, at the pointer's first motion since it was
    // last read; a later call replaces the callback, an empty one drops it. False when
    // this pointer cannot tell its motion, so it must be read to be known.
    virtual bool watchMotion(std::function<void()> moved) {
        (void)moved;
        return false;
    }

    // The cursor and the process's steady clock.
    static NotchPointer& system();
};

}  // namespace quillmoor
