/*
 * Derives the camera housing's size and centre from the screen's measurements, then hangs the
 * crown and panel frames from the top edge around that centre.
 */
#include "core/panel/notch_placement.h"

#include <cmath>

namespace quillmoor {
namespace {

bool usableWidth(std::optional<double> width) {
    return width && std::isfinite(*width) && *width > 0;
}

}  // namespace

NotchPlacement NotchPlacement::make(const QRectF& screenFrame, double safeAreaTop,
                                    std::optional<double> leftAreaWidth, std::optional<double> rightAreaWidth) {
    NotchPlacement placement;
    placement.screenFrame = screenFrame;
    placement.centerX = screenFrame.center().x();
    if (!(std::isfinite(safeAreaTop) && safeAreaTop > 0))
        return placement;  // no housing: the fallback size, centred

    placement.crownHeight = safeAreaTop;
    const double screenWidth = screenFrame.width();
    // The strict comparison keeps the housing wider than zero. On a 1512-point screen starting at
    // 0, areas of 660 and 668 leave 184, centred at 660 + 92 = 752 rather than mid-screen. If it
    // fails, the fallback width and screen centre stay, but the measured crown height is kept.
    if (usableWidth(leftAreaWidth) && usableWidth(rightAreaWidth) && *rightAreaWidth < screenWidth - *leftAreaWidth) {
        placement.cameraWidth = screenWidth - *leftAreaWidth - *rightAreaWidth;
        placement.centerX = screenFrame.left() + *leftAreaWidth + placement.cameraWidth / 2;
    }
    return placement;
}

QRectF NotchPlacement::panelFrame(double width, double height) const {
    return QRectF(centerX - width / 2, screenFrame.top(), width, height);
}

QRectF NotchPlacement::crownFrame(double width) const {
    return QRectF(centerX - width / 2, screenFrame.top(), width, crownHeight);
}

}  // namespace quillmoor
