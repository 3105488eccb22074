#pragma once

// Where the camera housing sits on a screen and where the crown and the panel go.
// Rectangles are in Qt's screen coordinates (points, y growing downwards), so the
// panel and the crown hang from the screen frame's top edge, `QRectF::top()`.

#include <optional>

#include <QtCore/QRectF>

namespace quillmoor {

struct NotchPlacement {
    // Used when the screen reports no housing, or no usable areas beside it.
    static constexpr double fallbackCameraWidth = 184;
    static constexpr double fallbackCrownHeight = 32;

    QRectF screenFrame;
    double cameraWidth = fallbackCameraWidth;  // width of the housing
    double crownHeight = fallbackCrownHeight;  // height of the crown strip
    double centerX = 0;                        // horizontal centre of the housing

    // `safeAreaTop` is the screen's top safe-area inset (0 on a screen without a
    // housing); the widths are those of the menu-bar areas left and right of the
    // housing, none when the screen does not report them.
    static NotchPlacement make(const QRectF& screenFrame, double safeAreaTop, std::optional<double> leftAreaWidth,
                               std::optional<double> rightAreaWidth);

    // The panel hangs from the top edge, centred on the housing.
    QRectF panelFrame(double width, double height) const;
    QRectF crownFrame(double width) const;

    bool operator==(const NotchPlacement&) const = default;
};

}  // namespace quillmoor
