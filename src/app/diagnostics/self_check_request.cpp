#include "app/diagnostics/self_check_request.h"

#include <algorithm>

#include <QtCore/QCoreApplication>

namespace quillmoor::SelfCheckRequest {

const QStringList& flags() {
    static const QStringList all{
        QStringLiteral("--show-agent-badge-fixture"),
        QStringLiteral("--check-agent-badges"),
        QStringLiteral("--show-hook-review-fixture"),
        QStringLiteral("--check-ux-freshness"),
        QStringLiteral("--check-ux-routes"),
        QStringLiteral("--check-secondary-render"),
        QStringLiteral("--check-ux-render"),
        QStringLiteral("--check-welcome-render"),
        QStringLiteral("--check-screen-recording"),
        QStringLiteral("--check-screen-recording-render"),
        QStringLiteral("--check-location-flow"),
        QStringLiteral("--check-thread-link"),
        QStringLiteral("--check-notch-layout"),
        QStringLiteral("--check-redesign-render"),
        QStringLiteral("--check-codex"),
        QStringLiteral("--check-resources"),
        QStringLiteral("--check-overview"),
        QStringLiteral("--check-overview-render"),
        QStringLiteral("--preview-perspective"),
        QStringLiteral("--check-flights-live"),
        QStringLiteral("--check-flights-voice"),
        QStringLiteral("--check-flights"),
        QStringLiteral("--check-update-lifecycle"),
        QStringLiteral("--benchmark-panel"),
        QStringLiteral("--profile-switching"),
        QStringLiteral("--check-weather"),
        QStringLiteral("--check-controls"),
        QStringLiteral("--check-module-routes"),
        QStringLiteral("--check-performance"),
        QStringLiteral("--check-noise"),
        QStringLiteral("--check-capture-privacy"),
        QStringLiteral("--check-expansion-frames"),
        QStringLiteral("--check-modules"),
    };
    return all;
}

bool requested(const QStringList& arguments) {
    if (qEnvironmentVariable("QUILLMOOR_PERSPECTIVE_PREVIEW") == QLatin1String("1"))
        return true;
    return std::ranges::any_of(arguments, [](const QString& argument) { return flags().contains(argument); });
}

QString programFile() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/quillmoor-self-check");
}

}  // namespace quillmoor::SelfCheckRequest
