#pragma once

// Where the pointer is and what time it is, as the panel's hover logic reads them. The
// desktop answers with the cursor and a steady clock; tests script both.

#include <QtCore/QPointF>

namespace quillmoor {

class NotchPointer {
public:
    virtual ~NotchPointer() = default;
    // Global position in device-independent pixels (Qt's screen coordinates).
    virtual QPointF position() const = 0;
    // Seconds on a steady clock.
    virtual double uptime() const = 0;

    // The cursor and the process's steady clock.
    static NotchPointer& system();
};

}  // namespace quillmoor
