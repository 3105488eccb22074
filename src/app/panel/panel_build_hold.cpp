/*
 * Forwards each call to one LaunchHold shared by the whole process, so holding, deferring and
 * releasing act on the same state wherever they are called from.
 */
#include "app/panel/panel_build_hold.h"

#include <utility>

#include "app/platform/launch_hold.h"

namespace quillmoor {
namespace {

LaunchHold& panelBuilds() {
    static LaunchHold hold;
    return hold;
}

}  // namespace

void PanelBuildHold::hold() {
    panelBuilds().hold();
}

void PanelBuildHold::release() {
    panelBuilds().release();
}

bool PanelBuildHold::held() {
    return panelBuilds().held();
}

bool PanelBuildHold::defer(QObject* owner, std::function<void()> refresh) {
    return panelBuilds().defer(owner, std::move(refresh), true);
}

}  // namespace quillmoor
