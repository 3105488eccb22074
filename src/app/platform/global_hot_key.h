#pragma once

// One global shortcut: a passive grab of one key chord on the X root window, whatever
// window has the focus. Every instance filters the X events itself and claims only
// presses of its own chord. Needs X11 (under XWayland a grab sees keys only while an
// X11 window has the focus).

#include <expected>
#include <functional>
#include <memory>

#include <QtCore/QAbstractNativeEventFilter>
#include <QtCore/QList>

namespace quillmoor {

class GlobalHotKey final : public QAbstractNativeEventFilter {
public:
    static constexpr quint32 kCommand = 256;
    static constexpr quint32 kShift = 512;
    static constexpr quint32 kOption = 2048;
    static constexpr quint32 kControl = 4096;
    // The failure status without an X connection (X errors keep their own code, such
    // as 10 for a chord another program holds).
    static constexpr int kNoConnection = -1;
    static constexpr int kUnknownKey = -2;

    // `keyCode` is the stored (Mac) key code, `modifiers` the Carbon mask. On failure
    // the status, which is also logged as "Hot key unavailable: <status>".
    static std::expected<std::unique_ptr<GlobalHotKey>, int> make(quint32 keyCode, quint32 modifiers,
                                                                  std::function<void()> action);
    ~GlobalHotKey() override;
    GlobalHotKey(const GlobalHotKey&) = delete;
    GlobalHotKey& operator=(const GlobalHotKey&) = delete;

    // Releases the grab and the event filter; harmless more than once.
    void unregister();
    bool registered() const { return m_registered; }
    // Numbers count up from 1 per process and are never reused.
    quint32 number() const { return m_number; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    GlobalHotKey(std::function<void()> action);

    std::function<void()> m_action;
    quint32 m_number = 0;
    quint8 m_keycode = 0;
    quint16 m_mask = 0;
    quint32 m_root = 0;
    bool m_registered = false;
    bool m_filtering = false;
};

}  // namespace quillmoor
