#include "app/shell/move_to_applications_prompt.h"

#include <sys/statvfs.h>

#include <QtCore/QFile>

namespace quillmoor {

bool AppPlacement::isTranslocated(const QString& path) {
    return path.contains(QStringLiteral("/AppTranslocation/"));
}

bool AppPlacement::needsMove(const QString& bundlePath, bool onReadOnlyVolume) {
    if (!bundlePath.endsWith(QStringLiteral(".app")))
        return false;
    if (isTranslocated(bundlePath))
        return true;
    return onReadOnlyVolume && bundlePath.startsWith(QStringLiteral("/Volumes/"));
}

bool MoveToApplicationsPrompt::presentIfNeeded(const QString& programPath) {
    struct statvfs volume{};
    // A failed look-up counts as a writable volume.
    const bool readOnly = ::statvfs(QFile::encodeName(programPath).constData(), &volume) == 0 &&
                          (volume.f_flag & ST_RDONLY) != 0;
    // There is no alert to show on Linux: the rule can only answer false for a program
    // that is not an app bundle.
    return AppPlacement::needsMove(programPath, readOnly);
}

}  // namespace quillmoor
