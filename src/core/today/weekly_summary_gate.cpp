/*
 * Lets the weekly summary through at most once per week key by remembering the key of the last
 * counted opening, which also travels through JSON so that a restored gate keeps its answer.
 */
#include "core/today/weekly_summary_gate.h"

#include <QtCore/QJsonObject>

#include "core/foundation/json.h"

namespace quillmoor {

bool WeeklySummaryGate::panelOpened(double now, const WeeklySummary& summary, bool enabled, const Calendar& calendar) {
    if (!enabled)
        return false;
    const QString key = WeeklySummary::weekKey(now, calendar);
    // With no stored week the optional equals no key, so the very first opening counts. Any
    // different key counts as well, even an earlier one.
    if (m_lastWeek == key)
        return false;
    // An empty week uses up its one opening too.
    m_lastWeek = key;
    return !summary.isEmpty();
}

json::Result<WeeklySummaryGate> WeeklySummaryGate::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    WeeklySummaryGate gate(r.optional<QString>(u"lastWeek"));
    return r.finish(std::move(gate));
}

QJsonValue WeeklySummaryGate::toJson() const {
    QJsonObject object;
    json::putOptional(object, QLatin1StringView("lastWeek"), m_lastWeek);
    return object;
}

}  // namespace quillmoor
