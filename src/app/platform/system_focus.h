#pragma once

// Whether the desktop's "do not disturb" is on, as the notification server reports it.

namespace quillmoor {

class SystemFocus {
public:
    // Read anew on every call and never cached. False when there is no session bus, no
    // notification server, or the server does not report the state. Waits at most a
    // fifth of a second.
    static bool read();
};

}  // namespace quillmoor
