#pragma once

// The user's Mixpanel account name, region and watched projects, stored as JSON under
// "integrationConfiguration". The service-account secret is never part of it.

#include <expected>

#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>

#include "core/signals/signal_error.h"
#include "core/foundation/json_fwd.h"

namespace quillmoor {

struct MixpanelProject {
    QString name;  // a missing "name" reads as empty
    qint64 projectID = 0;

    qint64 id() const { return projectID; }

    static json::Result<MixpanelProject> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    bool operator==(const MixpanelProject&) const = default;
};

struct SignalsConfiguration {
    static constexpr int maxProjects = 5;

    QString mixpanelUsername;
    QString mixpanelRegion = QStringLiteral("eu");  // "us", "eu" or "in"
    QList<MixpanelProject> mixpanelProjects;

    // A normalised copy (trimmed username, lower-cased region, trimmed and defaulted
    // project names), or the first rule it breaks. Bad regions, usernames and ids are
    // refused, never repaired.
    std::expected<SignalsConfiguration, SignalError> validated() const;

    // Reads the stored form, projects tolerantly; an older form that kept one project
    // id per "...ProjectID" key is read when "mixpanelProjects" is absent.
    static json::Result<SignalsConfiguration> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    bool operator==(const SignalsConfiguration&) const = default;
};

}  // namespace quillmoor
