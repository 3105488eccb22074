#pragma once

// Whether a panel opening is the week's first, and so may show last week's summary.

#include <optional>
#include <utility>

#include <QtCore/QJsonValue>
#include <QtCore/QString>

#include "core/foundation/calendar.h"
#include "core/foundation/json_fwd.h"
#include "core/today/weekly_summary.h"

namespace quillmoor {

class WeeklySummaryGate {
public:
    explicit WeeklySummaryGate(std::optional<QString> lastWeek = std::nullopt) : m_lastWeek(std::move(lastWeek)) {}

    // The week key of the last opening the gate counted.
    const std::optional<QString>& lastWeek() const { return m_lastWeek; }

    // With the line switched on, the first opening of a week marks the week and shows
    // the summary when it holds anything; with it off nothing is marked, so switching
    // it on later that week can still show it.
    bool panelOpened(double now, const WeeklySummary& summary, bool enabled, const Calendar& calendar);

    static json::Result<WeeklySummaryGate> fromJson(const json::Value& value);
    QJsonValue toJson() const;

    bool operator==(const WeeklySummaryGate&) const = default;

private:
    std::optional<QString> m_lastWeek;
};

}  // namespace quillmoor
