#include "app/panel/swipe_exclusion_region.h"

#include "app/ui/accessible_roles.h"

namespace quillmoor {

SwipeExclusionRegion::SwipeExclusionRegion(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hideFromAccessibility(this);
}

SwipeExclusionRegion* SwipeExclusionRegion::find(const QWidget* root, const QPoint& point) {
    if (!root || !root->rect().contains(point))
        return nullptr;
    // Front-most first, as the point would be hit.
    const QObjectList& children = root->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        const auto* child = qobject_cast<const QWidget*>(*it);
        // A child hidden on its own hides its whole subtree.
        if (!child || child->isWindow() || !child->isVisibleTo(root))
            continue;
        if (SwipeExclusionRegion* found = find(child, child->mapFromParent(point)))
            return found;
    }
    if (auto* region = qobject_cast<const SwipeExclusionRegion*>(root))
        return const_cast<SwipeExclusionRegion*>(region);
    return nullptr;
}

}  // namespace quillmoor
