#pragma once

// Marks a control's frame as its own for horizontal drags: the panel's swipe handling
// looks for such a region under the point where a swipe starts and, when it finds one,
// leaves the gesture to the control instead of stepping between panes. The region draws
// nothing, takes no clicks and is not read by screen readers.

#include <QtWidgets/QWidget>

namespace quillmoor {

class SwipeExclusionRegion : public QWidget {
    Q_OBJECT

public:
    explicit SwipeExclusionRegion(QWidget* parent = nullptr);

    // The region under `point` (in `root`'s coordinates) inside `root`'s tree, skipping
    // hidden widgets and everything inside them; none when there is no such region.
    static SwipeExclusionRegion* find(const QWidget* root, const QPoint& point);
};

}  // namespace quillmoor
