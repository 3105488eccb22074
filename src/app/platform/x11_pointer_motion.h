#pragma once

// Whether the pointer may have moved since it was last read, told by the X server's raw
// motion events (XInput 2) and by the pointer events on the app's own windows, so reading
// a pointer that stood still needs no round trip to the server. It listens for one motion at a time: the first one after a read ends the
// listening until the next read, so a moving mouse costs one event per read.

#include <cstdint>
#include <functional>

#include <xcb/xcb.h>

#include <QtCore/QAbstractNativeEventFilter>

namespace quillmoor {

class X11PointerMotion final : public QAbstractNativeEventFilter {
public:
    // Listens on the X connection of the running application, if it has XInput 2.
    X11PointerMotion();

    // Whether a motion may have come since the last listen(); always true without an X
    // connection or XInput 2, or once the application's connection changed.
    bool moved() const;
    // Called just before the pointer is read: from now on a motion marks it moved.
    void listen();
    // Calls `moved` at the next motion that marks the pointer moved, once.
    void notify(std::function<void()> moved) { m_notify = std::move(moved); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void select(bool on);
    void markMoved();

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    uint8_t m_opcode = 0;
    uint32_t m_mask = 0;
    bool m_moved = true;
    bool m_selected = false;
    std::function<void()> m_notify;
};

}  // namespace quillmoor
