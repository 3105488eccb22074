#pragma once

#include <optional>

#include <QtCore/QString>

#include "core/sources/snapshot.h"

namespace quillmoor {

// One short, localized headline about the watched machine.
struct HealthSummary {
    QString title;

    // Checks, in order: readings at all, sessions that need the user, machine
    // pressure, work in progress. `online` is the caller's verdict on the source.
    static HealthSummary evaluate(const std::optional<Snapshot>& snapshot, bool online);

    bool operator==(const HealthSummary&) const = default;
};

}  // namespace quillmoor
