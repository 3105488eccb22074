#pragma once

// Requests answered from the notch and today-plan tasks ticked off, counted per
// calendar day for the last five weeks.

#include <optional>
#include <type_traits>

#include <QtCore/QJsonValue>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include "core/foundation/calendar.h"
#include "core/foundation/json_fwd.h"

namespace quillmoor {

class DailyTally {
public:
    // Raw values are the case names.
    enum class Kind : quint8 { answered, tasksDone };

    struct Counts {
        qint64 answered = 0;
        qint64 tasksDone = 0;

        // Missing, null and negative counts read as 0.
        static json::Result<Counts> fromJson(const json::Value& value);
        QJsonValue toJson() const;
        bool operator==(const Counts&) const = default;
    };

    // Days kept before the current one.
    static constexpr qint64 retentionDays = 35;

    DailyTally() = default;

    // Counts by day key ("2026-03-10"); keys sort in date order.
    const QMap<QString, Counts>& days() const { return m_days; }

    // Adds `delta` (never below 0, saturating) to the day of `at`, then prunes.
    void record(Kind kind, qint64 delta, double at, const Calendar& calendar);
    // Drops the days before the one 35 days ahead of the day of `now`; later days stay.
    void prune(double now, const Calendar& calendar);
    // The sum over every day that begins before the interval's end, from the day that
    // holds its start.
    qint64 total(Kind kind, const DateInterval& interval, const Calendar& calendar) const;

    static json::Result<DailyTally> fromJson(const json::Value& value);
    QJsonValue toJson() const;

    bool operator==(const DailyTally&) const = default;

private:
    QMap<QString, Counts> m_days;
};

QString toRaw(DailyTally::Kind kind);
std::optional<DailyTally::Kind> dailyTallyKindFromRaw(QStringView raw);

}  // namespace quillmoor
