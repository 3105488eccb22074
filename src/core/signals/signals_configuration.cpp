/*
 * Checks, normalises, loads and saves the Mixpanel settings. Loading is lenient and applies no
 * limits: it fills in defaults and can rebuild the project list from older keys. The rules live in
 * validated(), which works on a copy and returns either a clean configuration or the first broken
 * rule. A loaded configuration may therefore still be refused, and project names may stay empty
 * until validated() supplies them.
 */
#include "core/signals/signals_configuration.h"

#include <algorithm>

#include <QtCore/QSet>

#include "core/foundation/text.h"
#include "core/foundation/lossy.h"

namespace quillmoor {
namespace {

constexpr qsizetype kMaxUsername = 253;
constexpr qsizetype kMaxProjectName = 60;

// An optional sign and decimal digits only; none on overflow or anything else.
std::optional<qint64> decimalInteger(const QString& text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Empty text and a lone sign both end here, so at least one digit is required.
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        // A negative number is built downwards, digit by digit: "-12" goes 0, -1, -10, -12. That
        // way the lowest 64-bit value is still read, although its positive counterpart would
        // overflow.
        if (__builtin_mul_overflow(value, 10, &value) ||
            __builtin_add_overflow(value, negative ? -digit : digit, &value))
            return std::nullopt;
    }
    return value;
}

}  // namespace

json::Result<MixpanelProject> MixpanelProject::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    MixpanelProject project;
    project.name = r.optional<QString>(u"name").value_or(QString());
    project.projectID = r.required<qint64>(u"projectID");
    return r.finish(std::move(project));
}

QJsonValue MixpanelProject::toJson() const {
    QJsonObject o;
    json::put(o, QLatin1StringView("name"), name);
    json::put(o, QLatin1StringView("projectID"), json::toJsonValue(projectID));
    return o;
}

std::expected<SignalsConfiguration, SignalError> SignalsConfiguration::validated() const {
    SignalsConfiguration result;
    result.mixpanelUsername = mixpanelUsername.trimmed();
    result.mixpanelRegion = mixpanelRegion.toLower();
    // The region is lower-cased but not trimmed: "EU" passes, " eu" is refused.
    if (result.mixpanelRegion != u"us" && result.mixpanelRegion != u"eu" && result.mixpanelRegion != u"in")
        return std::unexpected(SignalError::invalidRegion());
    // Only inner line breaks can be left after the trim. An empty username passes.
    if (result.mixpanelUsername.contains(u':') || result.mixpanelUsername.contains(u'\n') ||
        graphemeCount(result.mixpanelUsername) > kMaxUsername)
        return std::unexpected(SignalError::invalidUsername());
    // Counted before the duplicate check, so six entries with a repeated id report too many
    // projects.
    if (mixpanelProjects.size() > maxProjects)
        return std::unexpected(SignalError::tooManyProjects());
    // Duplicates are looked for over the whole list before any id is range-checked: two projects
    // with id 0 give duplicateProject, a single one gives invalidProject.
    QSet<qint64> ids;
    for (const MixpanelProject& project : mixpanelProjects) {
        if (ids.contains(project.projectID))
            return std::unexpected(SignalError::duplicateProject());
        ids.insert(project.projectID);
    }
    for (const MixpanelProject& project : mixpanelProjects) {
        if (project.projectID < 1)
            return std::unexpected(SignalError::invalidProject());
        QString name = firstGraphemes(project.name.trimmed(), kMaxProjectName);
        // A name of nothing but spaces is empty after the trim, so project 42 becomes "Project
        // 42".
        if (name.isEmpty())
            name = QStringLiteral("Project ") + QString::number(project.projectID);
        result.mixpanelProjects.append({name, project.projectID});
    }
    return result;
}

json::Result<SignalsConfiguration> SignalsConfiguration::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    SignalsConfiguration configuration;
    configuration.mixpanelUsername = r.optional<QString>(u"mixpanelUsername").value_or(QString());
    configuration.mixpanelRegion = r.optional<QString>(u"mixpanelRegion").value_or(QStringLiteral("eu"));
    // Presence is noted apart from the decoded list: a stored empty list means no projects and
    // must not bring the older ids back.
    const bool hasProjects = r.contains(u"mixpanelProjects");
    configuration.mixpanelProjects = decodeKeepingValid<MixpanelProject>(r, u"mixpanelProjects");
    if (r.failed())
        return std::unexpected(*r.error());

    if (!hasProjects && !configuration.mixpanelUsername.isEmpty()) {
        QStringList legacyKeys;
        const QJsonObject object = value.raw().toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (it.key().endsWith(u"ProjectID"))
                legacyKeys.append(it.key());
        }
        // Sorting fixes the order of the resulting projects by key name.
        std::sort(legacyKeys.begin(), legacyKeys.end());
        for (const QString& key : legacyKeys) {
            const QJsonValue stored = object.value(key);
            if (!stored.isString())
                continue;
            // Older ids count only when stored as text: " 42 " gives 42, while "0", "-3" and "4a"
            // are skipped without failing the load.
            const auto id = decimalInteger(stored.toString().trimmed());
            if (!id || *id <= 0)
                continue;
            // Two keys may hold the same id; keeping both would make validated() refuse the result
            // as a duplicate.
            const bool known = std::any_of(configuration.mixpanelProjects.cbegin(), configuration.mixpanelProjects.cend(),
                                           [&](const MixpanelProject& p) { return p.projectID == *id; });
            if (!known)
                configuration.mixpanelProjects.append({QString(), *id});
        }
    }
    return configuration;
}

QJsonValue SignalsConfiguration::toJson() const {
    QJsonObject o;
    json::put(o, QLatin1StringView("mixpanelUsername"), mixpanelUsername);
    json::put(o, QLatin1StringView("mixpanelRegion"), mixpanelRegion);
    json::put(o, QLatin1StringView("mixpanelProjects"), json::toJsonValue(mixpanelProjects));
    return o;
}

}  // namespace quillmoor
