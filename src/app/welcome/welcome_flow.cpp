#include "app/welcome/welcome_flow.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include "core/foundation/preferences.h"
#include "core/presentation/welcome_tour.h"

namespace quillmoor::WelcomeFlow {

namespace {
bool g_tourShowing = false;  // GUI thread only
}  // namespace

bool tourShowing() {
    return g_tourShowing;
}

void setTourShowing(bool showing) {
    g_tourShowing = showing;
}

void settleForExistingUser(Preferences& defaults, const QString& supportDirectory) {
    const QString key = QString::fromLatin1(kCompletedKey);
    if (defaults.contains(key))
        return;
    const bool hasActivity = QFileInfo::exists(QDir(supportDirectory).filePath(QStringLiteral("activity.json")));
    if (!WelcomeTour::shouldPresent(false, defaults.keys(), hasActivity))
        defaults.setValue(key, true);
}

bool presentIfNeeded(const Preferences& defaults) {
    return !defaults.contains(QString::fromLatin1(kCompletedKey));
}

}  // namespace quillmoor::WelcomeFlow
