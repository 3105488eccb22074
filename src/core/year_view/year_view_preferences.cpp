/*
 * Validates the birth date and lifespan of the life view and moves them to and from JSON. The
 * constructors that take values are private, so new values come from make() or fromJson(), which
 * apply the range checks. Reading a birth date goes through its make(), whereas reading a life
 * configuration repeats only the lifespan check. A broken rule found while reading becomes a
 * decode error that carries the text of description().
 */
#include "core/year_view/year_view_preferences.h"

#include <QtCore/QJsonObject>

#include "core/foundation/json.h"
#include "core/year_view/year_view_snapshot.h"

namespace quillmoor {
namespace {

bool isLeapYear(qint64 year) {
    // 2000 is a leap year through the first test; 1900 fails both, as it divides by 100 but not by
    // 400.
    return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
}

// Months outside 1 to 12 also get 31, so the caller has to check the month itself.
qint64 daysIn(qint64 month, qint64 year) {
    switch (month) {
    case 2:
        return isLeapYear(year) ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    default:
        return 31;
    }
}

// Ties a broken rule to the JSON value it was found in, with the same wording the user would see.
json::DecodeError invalid(const json::Value& value, YearViewValidationError error) {
    return value.error(json::DecodeError::Kind::dataCorrupted, description(error));
}

}  // namespace

QString description(YearViewValidationError error) {
    switch (error) {
    case YearViewValidationError::invalidBirthDate:
        return QStringLiteral("Enter a valid birth date.");
    case YearViewValidationError::futureBirthDate:
        return QStringLiteral("Your birth date must be today or earlier.");
    case YearViewValidationError::invalidLifespan:
        // Leaves the switch for the shared return below, so the function returns a text on every
        // path.
        break;
    }
    // The limits are spelled out here and must change together with minimumLifespan and
    // maximumLifespan.
    return QStringLiteral("Choose a lifespan from 1 to 120 years.");
}

std::expected<YearViewBirthDate, YearViewValidationError> YearViewBirthDate::make(qint64 year, qint64 month,
                                                                                           qint64 day) {
    // The day is tested last, so daysIn() sees only a valid month: 29 February passes for 2024 and
    // fails for 2023. These bounds also keep the int casts in toDate() lossless.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysIn(month, year))
        return std::unexpected(YearViewValidationError::invalidBirthDate);
    return YearViewBirthDate(year, month, day);
}

std::optional<double> YearViewBirthDate::date(const Calendar& calendar) const {
    return YearViewSnapshot::gregorian(calendar).startOfDay(toDate());
}

json::Result<YearViewBirthDate> YearViewBirthDate::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    const qint64 year = r.required<qint64>(u"year");
    const qint64 month = r.required<qint64>(u"month");
    const qint64 day = r.required<qint64>(u"day");
    // Stops before make(), so a missing or mistyped field reports the reader's own error rather
    // than an invalid date.
    if (r.failed())
        return std::unexpected(*r.error());
    auto date = make(year, month, day);
    if (!date)
        return std::unexpected(invalid(value, date.error()));
    return *date;
}

QJsonValue YearViewBirthDate::toJson() const {
    QJsonObject object;
    json::put(object, QLatin1StringView("year"), m_year);
    json::put(object, QLatin1StringView("month"), m_month);
    json::put(object, QLatin1StringView("day"), m_day);
    return object;
}

std::expected<YearViewLifeConfiguration, YearViewValidationError> YearViewLifeConfiguration::make(
    const YearViewBirthDate& birthDate, qint64 lifespanYears, double now, const Calendar& calendar) {
    if (lifespanYears < minimumLifespan || lifespanYears > maximumLifespan)
        return std::unexpected(YearViewValidationError::invalidLifespan);
    const Calendar working = YearViewSnapshot::gregorian(calendar);
    const std::optional<double> birth = birthDate.date(calendar);
    const std::optional<double> today = working.startOfDay(now);
    // Both sides are starts of days, so the time of day in `now` has no effect. A day whose start
    // cannot be found is reported as futureBirthDate too.
    if (!birth || !today || *birth > *today)
        return std::unexpected(YearViewValidationError::futureBirthDate);
    return YearViewLifeConfiguration(birthDate, lifespanYears);
}

json::Result<YearViewLifeConfiguration> YearViewLifeConfiguration::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    // YearViewBirthDate has no default constructor, so the optional provides an empty value for a
    // failed read.
    const auto birthDate = r.required<std::optional<YearViewBirthDate>>(u"birthDate");
    const qint64 lifespanYears = r.required<qint64>(u"lifespanYears");
    if (r.failed())
        return std::unexpected(*r.error());
    if (lifespanYears < minimumLifespan || lifespanYears > maximumLifespan)
        return std::unexpected(invalid(value, YearViewValidationError::invalidLifespan));
    // Calls the constructor directly because make() would need the current time and a calendar,
    // which reading does not have.
    return YearViewLifeConfiguration(*birthDate, lifespanYears);
}

QJsonValue YearViewLifeConfiguration::toJson() const {
    QJsonObject object;
    json::put(object, QLatin1StringView("birthDate"), m_birthDate.toJson());
    json::put(object, QLatin1StringView("lifespanYears"), m_lifespanYears);
    return object;
}

json::Result<YearViewPreferences> YearViewPreferences::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    YearViewPreferences preferences;
    preferences.life = r.optional<YearViewLifeConfiguration>(u"life");
    return r.finish(std::move(preferences));
}

QJsonValue YearViewPreferences::toJson() const {
    QJsonObject object;
    json::putOptional(object, QLatin1StringView("life"), life);
    return object;
}

}  // namespace quillmoor
