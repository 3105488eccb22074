#include "core/recording/screen_recording_state.h"

#include <algorithm>
#include <cmath>

#include "core/foundation/text.h"

namespace quillmoor {

bool ScreenRecordingState::canStart() const {
    return is<Idle>() || is<Saved>() || is<Failed>();
}

bool ScreenRecordingState::canStop() const {
    return is<Starting>() || is<Recording>();
}

bool ScreenRecordingState::isBusy() const {
    return is<Starting>() || is<Recording>() || is<Stopping>();
}

QString ScreenRecordingState::actionTitle() const {
    if (is<Starting>()) {
        //: Status menu item and crown control.
        return coreText("Cancel starting");
    }
    if (is<Recording>()) {
        //: Status menu item and crown control.
        return coreText("Stop recording");
    }
    if (is<Stopping>()) {
        //: Status menu item and crown control.
        return coreText("Saving recording\u2026");
    }
    //: Status menu item and crown control.
    return coreText("Record screen");
}

QString ScreenRecordingState::symbol() const {
    if (is<Starting>())
        return QStringLiteral("xmark");
    if (is<Recording>())
        return QStringLiteral("stop.fill");
    if (is<Stopping>())
        return QStringLiteral("hourglass");
    return QStringLiteral("record.circle");
}

QRectF ScreenRecordingControl::frame(const QRectF& crown) {
    return QRectF(crown.right() - trailingInset - size, crown.center().y() - size / 2, size, size);
}

std::optional<ScreenRecordingDimensions> ScreenRecordingDimensions::fromPixels(double pixelWidth,
                                                                               double pixelHeight) {
    if (!std::isfinite(pixelWidth) || !std::isfinite(pixelHeight) || pixelWidth < 2 || pixelHeight < 2)
        return std::nullopt;
    const double scale = std::min({1.0, maximumWidth / pixelWidth, maximumHeight / pixelHeight});
    // In this order (side × scale, halved, rounded down, doubled), so edge cases land on
    // the same even numbers everywhere.
    const auto even = [&](double side) { return std::max(2, int(std::floor(side * scale * 0.5)) * 2); };
    return ScreenRecordingDimensions{even(pixelWidth), even(pixelHeight)};
}

}  // namespace quillmoor
