#pragma once

// One metric card of the Mixpanel integration, as the panel and the agent-state file
// show it.

#include <optional>

#include <QtCore/QJsonValue>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include "core/foundation/json_fwd.h"

namespace quillmoor {

struct SignalCard {
    QString id;      // "mixpanel-setup", or "mixpanel-" and the project id
    QString title;
    QString value;   // already formatted: a count, "Connect", "Unavailable"
    QString detail;
    QString symbol;  // symbol-image name, "person.2" on Mixpanel cards
    std::optional<QUrl> url;
    QString severity;  // "calm" for a fresh reading, "unknown" otherwise; any word is kept
    std::optional<double> updatedAt;  // seconds since 1970
    QString kind;                     // "mixpanel"

    // "critical", "error" or "danger" in any letter case: drawn in the alarm colour.
    bool isAlarming() const;

    static json::Result<SignalCard> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    bool operator==(const SignalCard&) const = default;
};

}  // namespace quillmoor
