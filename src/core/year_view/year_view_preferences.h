#pragma once

// The year view's stored choice: no personal data by default, or a validated
// birth date with the lifespan that sets the horizon of the life view.

#include <expected>
#include <optional>

#include <QtCore/QDate>
#include <QtCore/QJsonValue>
#include <QtCore/QString>

#include "core/foundation/calendar.h"
#include "core/foundation/json_fwd.h"

namespace quillmoor {

enum class YearViewValidationError : quint8 { invalidBirthDate, futureBirthDate, invalidLifespan };

// Plain English, never looked up: "Enter a valid birth date." and so on.
QString description(YearViewValidationError error);

// A day of the proleptic Gregorian calendar, years 1 to 9999.
class YearViewBirthDate {
public:
    static std::expected<YearViewBirthDate, YearViewValidationError> make(qint64 year, qint64 month, qint64 day);

    qint64 year() const { return m_year; }
    qint64 month() const { return m_month; }
    qint64 day() const { return m_day; }
    QDate toDate() const { return QDate(int(m_year), int(m_month), int(m_day)); }

    // The first instant of the birth day in the calendar's time zone.
    std::optional<double> date(const Calendar& calendar) const;

    // An out-of-range day fails with the invalidBirthDate description.
    static json::Result<YearViewBirthDate> fromJson(const json::Value& value);
    QJsonValue toJson() const;

    bool operator==(const YearViewBirthDate&) const = default;

private:
    YearViewBirthDate(qint64 year, qint64 month, qint64 day) : m_year(year), m_month(month), m_day(day) {}

    qint64 m_year;
    qint64 m_month;
    qint64 m_day;
};

class YearViewLifeConfiguration {
public:
    static constexpr qint64 minimumLifespan = 1;
    static constexpr qint64 maximumLifespan = 120;

    // Fails with invalidLifespan first, then with futureBirthDate when the birth day
    // comes after the day of `now`; a birth today is accepted.
    static std::expected<YearViewLifeConfiguration, YearViewValidationError> make(
        const YearViewBirthDate& birthDate, qint64 lifespanYears, double now, const Calendar& calendar);

    const YearViewBirthDate& birthDate() const { return m_birthDate; }
    qint64 lifespanYears() const { return m_lifespanYears; }

    // Checks the lifespan but not the birth date against today: a stored date that lies
    // ahead after the clock went back still loads.
    static json::Result<YearViewLifeConfiguration> fromJson(const json::Value& value);
    QJsonValue toJson() const;

    bool operator==(const YearViewLifeConfiguration&) const = default;

private:
    YearViewLifeConfiguration(YearViewBirthDate birthDate, qint64 lifespanYears)
        : m_birthDate(birthDate), m_lifespanYears(lifespanYears) {}

    YearViewBirthDate m_birthDate;
    qint64 m_lifespanYears;
};

struct YearViewPreferences {
    // None: the user has not chosen the life view, and no birth date is kept.
    std::optional<YearViewLifeConfiguration> life;

    // A "life" that fails to read fails the whole value.
    static json::Result<YearViewPreferences> fromJson(const json::Value& value);
    // {} without a life.
    QJsonValue toJson() const;

    bool operator==(const YearViewPreferences&) const = default;
};

}  // namespace quillmoor
