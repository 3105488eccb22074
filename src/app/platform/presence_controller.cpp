#include "app/platform/presence_controller.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include "core/foundation/paths.h"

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
    QFile::remove(QDir(paths::quillmoorHome()).filePath(QStringLiteral("presence")));
}

}  // namespace quillmoor
