#pragma once

// Where the recorder's pictures come from: the rectangle of a display and one picture
// of it. The X11 implementation lives in app/platform/recording_display.*; tests give
// fakes.

#include <expected>
#include <optional>

#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtGui/QImage>

#include "core/recording/screen_recording_error.h"

namespace quillmoor {

class ScreenGrabber {
public:
    virtual ~ScreenGrabber() = default;

    // The display's rectangle on the root window in device pixels; none unless it is
    // connected and shown (has a CRTC). Any thread.
    virtual std::optional<QRect> displayRect(quint32 displayID) = 0;
    // The windows of this process to keep out of every picture; main thread.
    virtual void setOwnWindows(const QList<quintptr>& windows) = 0;
    // One picture of `rect` (32-bit, BGRA in memory) with the pointer drawn in and this
    // process's windows filled black. Any one thread at a time.
    virtual std::expected<QImage, ScreenRecordingError> grab(const QRect& rect) = 0;
};

}  // namespace quillmoor
