#include "app/platform/presence_controller.h"

#include <QtCore/QFile>

#include "core/foundation/paths.h"
#include "core/media/presence.h"

namespace quillmoor {

PresenceController& PresenceController::shared() {
    static PresenceController controller;
    return controller;
}

void PresenceController::start() {
    m_running = true;
}

void PresenceController::stop() {
    m_running = false;
    QFile::remove(Presence::path(paths::home()));
}

}  // namespace quillmoor
