#pragma once

// The recorder's view of the X server, on a connection of its own so capture threads
// never share Qt's: RandR for the panel's output and its CRTC rectangle, MIT-SHM (plain
// GetImage without it) for the pixels, XFIXES for the pointer, and the SHAPE input
// region of each of our windows, which X11 cannot capture beneath, to fill it black.

#include <memory>
#include <mutex>

#include "app/controllers/recording/screen_grabber.h"

namespace quillmoor {

class RecordingDisplay final : public ScreenGrabber {
public:
    // Opens $DISPLAY; without one every answer is "unavailable".
    RecordingDisplay();
    ~RecordingDisplay() override;

    std::optional<QRect> displayRect(quint32 displayID) override;
    void setOwnWindows(const QList<quintptr>& windows) override;
    std::expected<QImage, ScreenRecordingError> grab(const QRect& rect) override;

    // Our windows' input regions on the root, device pixels.
    QRegion ownRegion();

private:
    struct Connection;
    Connection& connection();
    std::mutex m_mutex;
    std::unique_ptr<Connection> m_connection;
    QList<quintptr> m_ownWindows;
};

}  // namespace quillmoor
