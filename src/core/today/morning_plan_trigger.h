#pragma once

// What happened to the morning "Plan my day" invitation today: how often it showed,
// whether it is done for the day, when a deferred one falls due, the user's answer,
// and on how many days in a row it went unanswered. Decides whether it opens now and
// when the next check is due. A plain value: every operation takes the moment
// (seconds since 1970) and the calendar.

#include <optional>
#include <type_traits>

#include <QtCore/QJsonValue>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include "core/foundation/calendar.h"
#include "core/foundation/json_fwd.h"
#include "core/today/morning_plan_settings.h"

namespace quillmoor {

class MorningPlanTrigger {
public:
    enum class Outcome : quint8 {
        declined,  // "declined"
        engaged,   // "engaged"
    };

    static constexpr double remindAfter = 1800;
    static constexpr int maximumShows = 2;
    static constexpr int backOffAfter = 3;

    MorningPlanTrigger() = default;

    const std::optional<QString>& day() const { return m_day; }
    int shows() const { return m_shows; }
    bool closed() const { return m_closed; }
    std::optional<double> remindAt() const { return m_remindAt; }
    std::optional<Outcome> outcome() const { return m_outcome; }
    int unanswered() const { return m_unanswered; }

    // Inside the window, and not on a weekend when the settings say weekdays only.
    static bool inWindow(double at, const MorningPlanSettings& settings, const Calendar& calendar);

    bool shouldShow(double now, const MorningPlanSettings& settings, const MorningPlanContext& context,
                    const Calendar& calendar) const;
    bool offersBackOff(double now, const Calendar& calendar) const;
    // The next moment worth checking, within nine days; none when nothing qualifies.
    std::optional<double> nextCheck(double after, const MorningPlanSettings& settings, const Calendar& calendar) const;

    void shown(double now, const Calendar& calendar);
    // "Remind me in 30 min": the remind time, or none when that closes the day.
    std::optional<double> remind(double now, const MorningPlanSettings& settings, const Calendar& calendar);
    void declined(double now, const Calendar& calendar);
    void engaged(double now, const Calendar& calendar);
    void close(double now, const Calendar& calendar);

    static json::Result<MorningPlanTrigger> fromJson(const json::Value& value);
    QJsonValue toJson() const;

    bool operator==(const MorningPlanTrigger&) const = default;

private:
    // The record brought to the day of `at`. A later day starts afresh; an earlier one
    // (the clock set back, a zone change westward) keeps the record, unless its day
    // lies so far ahead that only a clock once set wrong can have written it.
    MorningPlanTrigger current(double at, const Calendar& calendar) const;

    std::optional<QString> m_day;
    int m_shows = 0;
    bool m_closed = false;
    std::optional<double> m_remindAt;
    std::optional<Outcome> m_outcome;
    int m_unanswered = 0;
};

QString toRaw(MorningPlanTrigger::Outcome outcome);
std::optional<MorningPlanTrigger::Outcome> morningPlanOutcomeFromRaw(QStringView raw);
json::Result<MorningPlanTrigger::Outcome> decodeJson(const json::Value& value,
                                                     std::type_identity<MorningPlanTrigger::Outcome>);

}  // namespace quillmoor
