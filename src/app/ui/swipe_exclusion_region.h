#pragma once

// Marks a control's frame as its own for horizontal drags: the panel's swipe handling
// asks whether a swipe starts over such a region and, when it does, leaves the gesture
// to the control instead of stepping between panes. The region draws nothing, takes no
// clicks and is not read by screen readers, so it can never be found by hit-testing;
// the question is answered by walking the widget tree instead.

#include <QtCore/QPoint>
#include <QtWidgets/QWidget>

namespace quillmoor {

class SwipeExclusionRegion : public QWidget {
    Q_OBJECT

public:
    explicit SwipeExclusionRegion(QWidget* parent = nullptr);

    // Whether `point` (in this region's coordinates) lies inside it. Half-open as the
    // panel measures it: x in [left, right), y in (top, bottom], so a point on the right
    // or on the visual top edge is outside and an empty region holds nothing.
    bool covers(const QPoint& point) const;

    // The region under `point` (in `root`'s coordinates) inside `root`'s tree, skipping
    // hidden widgets and everything inside them; none when there is no such region.
    static SwipeExclusionRegion* find(const QWidget* root, const QPoint& point);
};

// The marker view by the name the panel's swipe handling uses for it.
using SwipeExclusionView = SwipeExclusionRegion;

// Whether a visible region at or below `root` covers `windowPoint`, a point in the
// coordinates of `root`'s window. Depth first, in child order; a hidden widget hides its
// whole subtree.
bool swipeExclusionContains(const QWidget* root, const QPoint& windowPoint);

}  // namespace quillmoor
