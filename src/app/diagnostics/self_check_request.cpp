/*
 * Decides whether a launch's arguments ask for a self-check and names the program file that would
 * run it. One table holds the flags with their argument patterns; the plain flag list is derived
 * from it, and the test searches that list, so a row added to the table is recognized without a
 * second edit. Nothing is launched here, and the arguments that follow a flag are not examined.
 */
#include "app/diagnostics/self_check_request.h"

#include <algorithm>

#include <QtCore/QCoreApplication>

namespace quillmoor::SelfCheckRequest {

// Built on the first call and kept until the program ends, so callers may hold on to the
// reference.
const QList<FlagUsage>& usages() {
    // An empty second field marks a flag that takes no arguments.
    static const QList<FlagUsage> all{
        {QStringLiteral("--show-agent-badge-fixture"), QStringLiteral("NAME")},
        {QStringLiteral("--check-agent-badges"), QStringLiteral("DIR")},
        {QStringLiteral("--show-hook-review-fixture"), QStringLiteral("NAME")},
        {QStringLiteral("--check-ux-freshness"), QStringLiteral("DIR")},
        {QStringLiteral("--check-ux-routes"), {}},
        {QStringLiteral("--check-secondary-render"), QStringLiteral("DIR [NAME]")},
        {QStringLiteral("--check-ux-render"), QStringLiteral("DIR [NAME]")},
        {QStringLiteral("--check-welcome-render"), QStringLiteral("DIR")},
        {QStringLiteral("--check-screen-recording"), QStringLiteral("DIR")},
        {QStringLiteral("--check-screen-recording-render"), QStringLiteral("DIR")},
        {QStringLiteral("--check-location-flow"), {}},
        {QStringLiteral("--check-thread-link"), QStringLiteral("ID")},
        {QStringLiteral("--check-notch-layout"), {}},
        {QStringLiteral("--check-redesign-render"), QStringLiteral("DIR")},
        {QStringLiteral("--check-codex"), QStringLiteral("DESTINATION ID")},
        {QStringLiteral("--check-resources"), {}},
        {QStringLiteral("--check-overview"), {}},
        {QStringLiteral("--check-overview-render"), QStringLiteral("[PNG]")},
        {QStringLiteral("--preview-perspective"), {}},
        {QStringLiteral("--check-flights-live"), {}},
        {QStringLiteral("--check-flights-voice"), {}},
        {QStringLiteral("--check-flights"), QStringLiteral("DIR")},
        {QStringLiteral("--check-update-lifecycle"), {}},
        {QStringLiteral("--benchmark-panel"), QStringLiteral("JSON")},
        {QStringLiteral("--profile-switching"), QStringLiteral("SECONDS")},
        {QStringLiteral("--check-weather"), QStringLiteral("DIR")},
        {QStringLiteral("--check-controls"), QStringLiteral("DIR")},
        {QStringLiteral("--check-module-routes"), {}},
        {QStringLiteral("--check-performance"), QStringLiteral("BUDGETS REPORT")},
        {QStringLiteral("--check-noise"), {}},
        {QStringLiteral("--check-capture-privacy"), QStringLiteral("DIR")},
        {QStringLiteral("--check-expansion-frames"), QStringLiteral("DIR")},
        {QStringLiteral("--check-modules"), QStringLiteral("DIR")},
    };
    return all;
}

// Derived once from usages(), in the same order; a row added to that table needs no edit here.
const QStringList& flags() {
    static const QStringList all = [] {
        QStringList list;
        for (const FlagUsage& usage : usages())
            list.append(usage.flag);
        return list;
    }();
    return all;
}

// An argument has to equal a flag in full, case included, wherever it stands in the list:
// "--check-flights=DIR" does not count, while "--check-flights" does, even with its DIR left out.
bool requested(const QStringList& arguments) {
    // The value must be exactly "1"; an unset variable reads as an empty string and falls through
    // to the arguments.
    if (qEnvironmentVariable("QUILLMOOR_PERSPECTIVE_PREVIEW") == QLatin1String("1"))
        return true;
    return std::ranges::any_of(arguments, [](const QString& argument) { return flags().contains(argument); });
}

// Qt knows the application's folder once a QCoreApplication exists, so call this after it has been
// made.
QString programFile() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/quillmoor-self-check");
}

}  // namespace quillmoor::SelfCheckRequest
