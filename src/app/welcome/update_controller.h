#pragma once

// The app's updates. Linux builds are installed by the system's package tools, so the
// in-app updater stays off; what remains is recording which build ran last.

#include <functional>

#include <QtCore/QObject>

#include "core/presentation/app_release.h"

class QAction;

namespace quillmoor {

class Preferences;

class UpdateController : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateController)

public:
    static UpdateController& shared();

    // The build of this program.
    static AppBuild runningBuild();

    // Answers whether approvals are waiting; a relaunch is held while it answers true.
    std::function<bool()> approvalsWaiting = [] { return false; };

    // Not running from an app bundle: logs that updates are off and stays off.
    void start();
    bool running() const { return m_running; }

    // For a build newer than "lastRunBuild" clears the remembered update failure; then
    // stores this build under "lastRunBuild".
    static void recordLaunch(Preferences& defaults, const AppBuild& current = runningBuild());

    // "Check for Updates…", disabled while updates are off.
    QAction* menuItem(QObject* parent);

private:
    UpdateController() = default;
    bool m_running = false;
};

}  // namespace quillmoor
