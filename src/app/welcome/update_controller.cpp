/*
 * Keeps updates off for this program and, at launch, weighs the running build against the one
 * stored last. `m_running` starts false and nothing here sets it, so start() always reaches its
 * log line and the menu item comes out disabled.
 */
#include "app/welcome/update_controller.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QAction>

#include "app/platform/shell_logging.h"
#include "core/foundation/preferences.h"

namespace quillmoor {

namespace {
const QString kLastRunBuild = QStringLiteral("lastRunBuild");
const QString kLastFailure = QStringLiteral("updateLastFailure");
}  // namespace

UpdateController& UpdateController::shared() {
    // Allocated once and not deleted, so the controller's destructor never runs at exit.
    static UpdateController* controller = new UpdateController();
    return *controller;
}

AppBuild UpdateController::runningBuild() {
    return AppBuild{QStringLiteral(QUILLMOOR_VERSION), QStringLiteral(QUILLMOOR_BUILD_NUMBER)};
}

void UpdateController::start() {
    if (m_running)
        return;
    // The program never runs from an ".app" bundle here.
    qCInfo(lcUpdates, "Not running from an app bundle; updates are off");
}

void UpdateController::recordLaunch(Preferences& defaults, const AppBuild& current) {
    std::optional<AppBuild> last;
    // Only the build is stored, so the last version stays an empty string; on a first launch
    // `last` is nullopt.
    if (const auto stored = defaults.string(kLastRunBuild))
        last = AppBuild{QString(), *stored};
    if (ReleaseNotice::announces(current, last))
        defaults.remove(kLastFailure);
    // Stored after the comparison; storing it first would compare this build with itself.
    defaults.setValue(kLastRunBuild, current.build);
}

QAction* UpdateController::menuItem(QObject* parent) {
    //: Status menu item that checks for a newer version of the app.
    auto* item = new QAction(QCoreApplication::translate("Quillmoor", "Check for Updates…"), parent);
    item->setEnabled(m_running);
    return item;
}

}  // namespace quillmoor
