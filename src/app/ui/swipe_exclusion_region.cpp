#include "app/ui/swipe_exclusion_region.h"

#include "app/ui/accessible_roles.h"

namespace quillmoor {

SwipeExclusionRegion::SwipeExclusionRegion(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hideFromAccessibility(this);
}

bool SwipeExclusionRegion::covers(const QPoint& point) const {
    return point.x() >= 0 && point.x() < width() && point.y() > 0 && point.y() <= height();
}

SwipeExclusionRegion* SwipeExclusionRegion::find(const QWidget* root, const QPoint& point) {
    // Hidden means hidden on purpose: a tree not on screen yet still has its regions.
    if (!root || (root->isHidden() && root->testAttribute(Qt::WA_WState_ExplicitShowHide)))
        return nullptr;
    if (auto* region = qobject_cast<const SwipeExclusionRegion*>(root); region && region->covers(point))
        return const_cast<SwipeExclusionRegion*>(region);
    for (QObject* object : root->children()) {
        const auto* child = qobject_cast<const QWidget*>(object);
        // Other windows (menus, dialogs) are not part of this tree's surface.
        if (!child || child->isWindow())
            continue;
        if (SwipeExclusionRegion* found = find(child, child->mapFromParent(point)))
            return found;
    }
    return nullptr;
}

bool swipeExclusionContains(const QWidget* root, const QPoint& windowPoint) {
    if (!root)
        return false;
    const QWidget* window = root->window();
    const QPoint local = root == window ? windowPoint : root->mapFrom(window, windowPoint);
    return SwipeExclusionRegion::find(root, local) != nullptr;
}

}  // namespace quillmoor

#include "moc_swipe_exclusion_region.cpp"
