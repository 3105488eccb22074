#pragma once

// When the morning "Plan my day" invitation may open: the user's window and the
// momentary blockers.

#include <QtCore/QJsonValue>

#include "core/foundation/json_fwd.h"

namespace quillmoor {

struct MorningPlanSettings {
    bool enabled = true;
    int start = 300;  // minutes after midnight, included (05:00)
    int end = 720;    // minutes after midnight, excluded (12:00); start >= end is an empty window
    bool weekdaysOnly = false;

    // Every key optional with its default; a wrong type fails the whole value.
    static json::Result<MorningPlanSettings> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    bool operator==(const MorningPlanSettings&) const = default;
};

// Any flag set holds the invitation back for the moment.
struct MorningPlanContext {
    bool hasTasksToday = false;
    bool inCall = false;
    bool presenting = false;
    bool focusModeOn = false;

    bool blocks() const { return hasTasksToday || inCall || presenting || focusModeOn; }
    bool operator==(const MorningPlanContext&) const = default;
};

}  // namespace quillmoor
