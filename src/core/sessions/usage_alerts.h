#pragma once

#include <optional>

#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>

#include "core/foundation/json_fwd.h"
#include "core/sessions/usage_limits.h"

namespace quillmoor {

// Remembers which plan windows have already been announced as reaching the alert
// threshold, so each window raises one notice rather than one per snapshot.
struct UsageAlertTracker {
    // Entries kept after every call with limits; the oldest are dropped first.
    static constexpr qsizetype maxNotified = 32;

    // Keys "agent:kind:bucket" of the windows already notified, oldest first.
    QList<QString> notified;

    // The readings that newly crossed the alert threshold, in readings order; records
    // them. Absent limits change nothing.
    QList<UsageReading> crossings(const std::optional<UsageLimits>& limits, double now);

    // Stored form {"notified": [...]}; anything else fails to decode.
    static json::Result<UsageAlertTracker> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    bool operator==(const UsageAlertTracker&) const = default;
};

// Texts shown for usage. They are fixed English, built from fixed pieces.
namespace UsageFormat {

struct AlertText {
    QString title;
    QString detail;
    bool operator==(const AlertText&) const = default;
};

// "42%"; "?" when the rounded value is not a 64-bit integer.
QString percent(double value);
// "resets in 1d 0h", "resets in 2h 15m", "resets in 5m"; "reset time unknown" for bad times.
QString reset(std::optional<double> resetsAt, double now);
// "Claude at 92% of its 5-hour limit" and "Resets in 2h 15m".
AlertText alert(const UsageReading& reading, double now);

}  // namespace UsageFormat

}  // namespace quillmoor
