/*
 * Checks a weather forecast from both ends: the queries on its hours (current, upcoming, the
 * twelve-hour chart, today's range, the start of rain) and the two ways it is read, from the app's
 * own cache and from the weather service's answer. The query tests build forecasts by hand around
 * a fixed moment. The decoding tests build a complete valid answer and change one part at a time,
 * so that a refusal can be traced to that part. The service's entries are skipped one by one when
 * unusable, while the cache is read strictly.
 */
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTimeZone>

#include "core/foundation/json.h"
#include "core/weather/weather_forecast.h"
#include "core/foundation/iso_date.h"

namespace quillmoor {
namespace {

constexpr double kHour = 3600;
constexpr double kT0 = 1'743'465'600;  // 2025-04-01 00:00:00 UTC

// Wind and symbol stay empty, since the queries tested with these hours need only time,
// temperature and rain.
WeatherHour hour(double time, double celsius = 10, std::optional<double> rain = std::nullopt) {
    return WeatherHour{time, celsius, rain, std::nullopt, std::nullopt};
}

// Uses the same place as payload() and decodeForecast(), with the latitude first.
WeatherForecast forecast(QList<WeatherHour> hours) {
    return WeatherForecast{59.9139, 10.7522, kT0, std::move(hours)};
}

TEST(WeatherForecast, CurrentIsTheLastHourStartedOrElseTheFirst) {
    const WeatherForecast f = forecast({hour(kT0), hour(kT0 + kHour), hour(kT0 + 2 * kHour)});
    EXPECT_EQ(f.current(kT0 + kHour)->time, kT0 + kHour);  // exactly at an hour
    EXPECT_EQ(f.current(kT0 + kHour + 1799)->time, kT0 + kHour);
    EXPECT_EQ(f.current(kT0 - 10)->time, kT0);  // all in the future
    // There is no age limit: ten hours on, the last known hour still counts as current.
    EXPECT_EQ(f.current(kT0 + 10 * kHour)->time, kT0 + 2 * kHour);
    EXPECT_FALSE(forecast({}).current(kT0).has_value());
}

TEST(WeatherForecast, UpcomingKeepsHoursBegunLessThanHalfAnHourAgo) {
    const WeatherForecast f = forecast({hour(kT0), hour(kT0 + kHour), hour(kT0 + 2 * kHour)});
    const auto at29 = f.upcoming(kT0 + 29 * 60, 2);
    ASSERT_EQ(at29.size(), 2);
    EXPECT_EQ(at29[0].time, kT0);
    // Exactly 30 minutes after its start an hour is dropped, while at 29 minutes it was still in
    // the list.
    EXPECT_EQ(f.upcoming(kT0 + 30 * 60, 5).first().time, kT0 + kHour);
    EXPECT_EQ(f.upcoming(kT0 - kHour, 2).size(), 2);  // all in the future: the first two
    // A count of zero is valid and gives an empty list.
    EXPECT_TRUE(f.upcoming(kT0, 0).isEmpty());
}

TEST(WeatherForecast, ChartWindowKeepsPlausibleFirstHoursInsideTwelveHours) {
    // A negative amount cannot be right, but the temperature of the hour can still be used.
    WeatherHour negativeRain = hour(kT0 + 3 * kHour, 5, -0.5);
    // The limits of 80 and -80 degrees are themselves excluded. Implausible hours must be dropped
    // before repeated times are, or the 80 would push out the 7 at the same time. The list is
    // deliberately out of order, because the window has to sort it.
    const WeatherForecast f = forecast({
        hour(kT0 + 2 * kHour, 80),      // implausible: skipped, does not block the next
        hour(kT0 + 2 * kHour, 7),
        hour(kT0 + 2 * kHour, 8),       // same time again: skipped
        hour(kT0 + kHour, -79.9),       // kept, sorted before the others
        hour(kT0 + 4 * kHour, -80),     // implausible
        hour(kT0, 1),                   // exactly at start: kept
        hour(kT0 + 12 * kHour, 2),      // exactly at end: left out
        negativeRain,
    });
    const WeatherChartWindow window = f.nextTwelveHours(kT0);
    EXPECT_EQ(window.start, kT0);
    EXPECT_EQ(window.end, kT0 + 43200);
    // Eight hours go in. Two are implausible, one repeats a time and one lies at the end, which
    // leaves four.
    ASSERT_EQ(window.hours.size(), 4);
    EXPECT_EQ(window.hours[0].temperatureCelsius, 1);
    EXPECT_EQ(window.hours[1].temperatureCelsius, -79.9);
    EXPECT_EQ(window.hours[2].temperatureCelsius, 7);
    EXPECT_EQ(window.hours[3].time, kT0 + 3 * kHour);
    EXPECT_FALSE(window.hours[3].precipitationMillimetres.has_value());
    // The hour whose amount was cleaned away lies in a gap.
    bool covered = false;
    // Neighbouring hours have no amount either, so the gap may be longer than this hour. The loop
    // therefore looks for a gap that covers it and not for an exact match.
    for (const DateInterval& gap : window.precipitationGaps())
        covered = covered || (gap.start <= kT0 + 3 * kHour && gap.end >= kT0 + 4 * kHour);
    EXPECT_TRUE(covered);
}

TEST(WeatherChartWindow, PrecipitationGaps) {
    const WeatherChartWindow empty{kT0, kT0 + 4 * kHour, {}};
    // Without hours the whole window is one gap.
    EXPECT_EQ(empty.precipitationGaps(), (QList<DateInterval>{{kT0, kT0 + 4 * kHour}}));

    // Each amount covers one hour from its time. An amount of 0 is a known dry hour and closes the
    // gap just like 0.3 does.
    WeatherChartWindow full{kT0, kT0 + 2 * kHour, {hour(kT0, 1, 0), hour(kT0 + kHour, 1, 0.3)}};
    EXPECT_TRUE(full.precipitationGaps().isEmpty());

    // The last bar would pass the end: a gap from its time to the end.
    WeatherChartWindow offset{kT0 + 1800, kT0 + 1800 + 2 * kHour,
                              {hour(kT0 + 1800, 1, 0), hour(kT0 + 1800 + kHour, 1, 0), hour(kT0 + 1800 + 2 * kHour - 60, 1, 0)}};
    // The first two bars already reach the end of the window. The third hour starts 60 seconds
    // before it and gets no bar, but nothing is left uncovered.
    EXPECT_TRUE(offset.precipitationGaps().isEmpty());
    WeatherChartWindow late{kT0, kT0 + 2 * kHour, {hour(kT0, 1, 0), hour(kT0 + 1.5 * kHour, 1, 0)}};
    // The first bar ends after one hour. The second would run from 1.5 to 2.5 hours, past the end
    // at 2, so it is not drawn and the gap begins where the first bar stopped.
    EXPECT_EQ(late.precipitationGaps(), (QList<DateInterval>{{kT0 + kHour, kT0 + 2 * kHour}}));
    EXPECT_FALSE(late.precipitationIntervalEnd(late.hours[1]).has_value());
    EXPECT_EQ(late.precipitationIntervalEnd(late.hours[0]), kT0 + kHour);
}

TEST(WeatherForecast, TodayRangeRunsFromTheHourInEffectToTheEndOfTheDay) {
    const QTimeZone zone("Europe/Oslo");
    // The zone comes from the system's time zone data; without it the times below would mean
    // nothing.
    ASSERT_TRUE(zone.isValid());
    const Calendar oslo(zone);
    // 2025-04-01 00:00 in Oslo (UTC+2) is 2025-03-31 22:00 UTC.
    const double midnight = kT0 - 2 * kHour;
    // Each hour's temperature is its distance from midnight in hours, from -3 to 29, so the range
    // shows directly which hours were used.
    QList<WeatherHour> hours;
    for (int i = -3; i < 30; ++i)
        hours.append(hour(midnight + i * kHour, i));
    const WeatherForecast f = forecast(hours);

    // At 00:30 the range starts with the midnight hour (23:30 the day before and later).
    const auto range = f.todayRange(midnight + 1800, oslo);
    ASSERT_TRUE(range.has_value());
    // At 00:30 the midnight hour is in effect, so the low is 0 and not -1 from the hour before.
    // The high is 23, because the hour at 24 already belongs to the next day.
    EXPECT_EQ(range->low, 0);
    EXPECT_EQ(range->high, 23);

    const WeatherForecast single = forecast({hour(midnight + 5 * kHour, 4.5)});
    // At 04:00 the only hour is still to come today, so low and high are the same.
    EXPECT_EQ(single.todayRange(midnight + 4 * kHour, oslo), (TemperatureRange{4.5, 4.5}));
    // Two hours after the last known hour there is no range, although current() would still return
    // that hour.
    EXPECT_FALSE(single.todayRange(midnight + 7 * kHour, oslo).has_value());
    EXPECT_FALSE(single.todayRange(std::nan(""), oslo).has_value());
}

TEST(WeatherForecast, RainStarts) {
    const auto rainy = [](std::optional<double> first, std::optional<double> second, std::optional<double> third) {
        return forecast({hour(kT0, 5, first), hour(kT0 + kHour, 5, second), hour(kT0 + 2 * kHour, 5, third)});
    };
    // The current hour with 0.05 counts as dry, and 0.1 in the next hour is too little to be a
    // start. The first later hour with at least 0.2 is the answer.
    EXPECT_EQ(rainy(0.05, 0.1, 0.2).rainStarts(kT0, 6), kT0 + 2 * kHour);
    // A missing amount counts as dry and neither starts the rain nor blocks a later start.
    EXPECT_EQ(rainy(std::nullopt, std::nullopt, 0.2).rainStarts(kT0, 6), kT0 + 2 * kHour);
    // For the current hour 0.1 is already rain, a lower bar than the 0.2 needed for a later hour
    // to count as a start.
    EXPECT_FALSE(rainy(0.1, 0.5, 0.5).rainStarts(kT0, 6).has_value());  // already raining
    EXPECT_FALSE(rainy(0, 0.19, 0.19).rainStarts(kT0, 6).has_value());
    EXPECT_FALSE(rainy(0, 0.5, 0.5).rainStarts(kT0, 0).has_value());  // only the current hour
    // Looking one hour ahead does not reach the rain in the hour after that.
    EXPECT_FALSE(rainy(0, 0, 0.5).rainStarts(kT0, 1).has_value());
    EXPECT_FALSE(forecast({}).rainStarts(kT0, 6).has_value());
}

TEST(WeatherForecast, CacheRoundTripsInSecondsSince2001) {
    // Each optional field is set. The rain of 0.0 must come back as zero and not as missing, and
    // the quarter second must survive.
    WeatherHour full{kT0 + 0.25, 3.5, 0.0, 4.2, QStringLiteral("rain")};
    const WeatherForecast f = forecast({full, hour(kT0 + kHour)});
    const QJsonObject json = f.toJson().toObject();
    // The cache counts seconds from 2001 while the program counts from 1970, so the offset is
    // taken off on writing and has to be added on reading.
    EXPECT_EQ(json.value(QLatin1StringView("updatedAt")).toDouble(), kT0 - kSecondsFrom1970To2001);
    const QJsonObject second = json.value(QLatin1StringView("hours")).toArray().at(1).toObject();
    // Optional values that are not set get no key. QJsonObject lists its keys in sorted order.
    EXPECT_EQ(second.keys(), (QStringList{QStringLiteral("temperatureCelsius"), QStringLiteral("time")}));

    const auto back = json::decode<WeatherForecast>(json::toBytes(json), json::KeyStyle::Exact);
    ASSERT_TRUE(back.has_value()) << back.error().description().toStdString();
    EXPECT_EQ(*back, f);

    QJsonObject noHours = json;
    noHours.remove(QLatin1StringView("hours"));
    EXPECT_FALSE(json::decode<WeatherForecast>(json::toBytes(noHours), json::KeyStyle::Exact).has_value());
    QJsonObject noTemperature = json;
    QJsonArray hours = json.value(QLatin1StringView("hours")).toArray();
    QJsonObject first = hours.at(0).toObject();
    // The cache is refused as a whole if one hour lacks its temperature. In the service's answer
    // such an hour is merely skipped.
    first.remove(QLatin1StringView("temperatureCelsius"));
    hours.replace(0, first);
    noTemperature.insert(QLatin1StringView("hours"), hours);
    EXPECT_FALSE(json::decode<WeatherForecast>(json::toBytes(noTemperature), json::KeyStyle::Exact).has_value());
}

// --- the service's answer ---

QJsonObject entry(const QString& time, std::optional<double> temperature) {
    // Wind is present in each entry, so one without a temperature still has its block of details
    // and differs only in that key.
    QJsonObject details{{QStringLiteral("wind_speed"), 3.1}};
    if (temperature)
        details.insert(QStringLiteral("air_temperature"), *temperature);
    QJsonObject data{{QStringLiteral("instant"), QJsonObject{{QStringLiteral("details"), details}}}};
    data.insert(QStringLiteral("next_1_hours"),
                QJsonObject{{QStringLiteral("summary"), QJsonObject{{QStringLiteral("symbol_code"), QStringLiteral("rain")}}},
                            {QStringLiteral("details"), QJsonObject{{QStringLiteral("precipitation_amount"), 0.4}}}});
    return QJsonObject{{QStringLiteral("time"), time}, {QStringLiteral("data"), data}};
}

// The coordinates stand in GeoJSON order, longitude before latitude with the height last, the
// reverse of the order that decode() takes. The type and units are filled in so that the answer is
// valid until a test changes it.
QJsonObject payload(QJsonArray timeseries, const QString& updatedAt = QStringLiteral("2025-04-01T00:00:00Z")) {
    const QJsonObject meta{{QStringLiteral("updated_at"), updatedAt},
                           {QStringLiteral("units"), QJsonObject{{QStringLiteral("air_temperature"), QStringLiteral("celsius")}}}};
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("Feature")},
        {QStringLiteral("geometry"), QJsonObject{{QStringLiteral("coordinates"), QJsonArray{10.7522, 59.9139, 12}}}},
        {QStringLiteral("properties"), QJsonObject{{QStringLiteral("meta"), meta}, {QStringLiteral("timeseries"), timeseries}}}};
}

// Dereferences without a check, so it may only be given moments that can be written as a date.
QString isoAt(double seconds) {
    return *isodate::formatUtc(seconds);
}

// Asks for the place that payload() names, so the coordinates agree unless a test changes them.
std::expected<WeatherForecast, WeatherFailure> decodeForecast(const QJsonObject& body, double receivedAt = kT0) {
    return WeatherForecast::decode(json::toBytes(body), 59.9139, 10.7522, receivedAt);
}

// A failure holds one of two kinds of error. The kind is checked first, because std::get throws
// when the other one is held.
bool isError(const std::expected<WeatherForecast, WeatherFailure>& result, const WeatherError& error) {
    return !result && std::holds_alternative<WeatherError>(result.error()) &&
           std::get<WeatherError>(result.error()) == error;
}

TEST(WeatherForecastDecode, ReadsHoursInOrderAndKeepsTheRequestedPlace) {
    QJsonArray series;
    for (int i = 0; i < 120; ++i)
        series.append(entry(isoAt(kT0 + i * kHour), 4 + i % 3));
    const auto result = decodeForecast(payload(series));
    ASSERT_TRUE(result.has_value());
    // 120 hourly entries are cut to 96, which is four days.
    EXPECT_EQ(result->hours.size(), 96);
    EXPECT_EQ(result->latitude, 59.9139);
    EXPECT_EQ(result->updatedAt, kT0);
    // The second entry has 4 + 1 % 3 = 5 degrees; wind, rain and symbol come from the fixed values
    // in entry().
    EXPECT_EQ(result->hours[1], (WeatherHour{kT0 + kHour, 5, 0.4, 3.1, QStringLiteral("rain")}));
}

TEST(WeatherForecastDecode, SkipsUnusableTemperaturesAndCleansAmounts) {
    // This entry has only a six-hour block. Its symbol can stand in for the hour, but its 3 mm
    // fall over six hours and must not be shown as the amount of one.
    QJsonObject sixOnly = entry(isoAt(kT0 + 3 * kHour), 2);
    QJsonObject data = sixOnly.value(QLatin1StringView("data")).toObject();
    data.remove(QLatin1StringView("next_1_hours"));
    data.insert(QStringLiteral("next_6_hours"),
                QJsonObject{{QStringLiteral("summary"), QJsonObject{{QStringLiteral("symbol_code"), QStringLiteral("fog")}}},
                            {QStringLiteral("details"), QJsonObject{{QStringLiteral("precipitation_amount"), 3}}}});
    sixOnly.insert(QStringLiteral("data"), data);
    QJsonObject negative = entry(isoAt(kT0 + 4 * kHour), 1);
    QJsonObject negativeData = negative.value(QLatin1StringView("data")).toObject();
    negativeData.insert(QStringLiteral("next_1_hours"),
                        QJsonObject{{QStringLiteral("details"), QJsonObject{{QStringLiteral("precipitation_amount"), -0.1}}}});
    negative.insert(QStringLiteral("data"), negativeData);

    const auto result = decodeForecast(payload({entry(isoAt(kT0), 80), entry(isoAt(kT0 + kHour), std::nullopt),
                                        entry(isoAt(kT0 + 2 * kHour), -79.5), sixOnly, negative}));
    ASSERT_TRUE(result.has_value());
    // Of five entries, the one at 80 degrees and the one without a temperature are skipped. A
    // negative amount does not cost the hour its place, only its amount.
    ASSERT_EQ(result->hours.size(), 3);
    EXPECT_EQ(result->hours[0].temperatureCelsius, -79.5);
    EXPECT_EQ(result->hours[1].symbolCode, QStringLiteral("fog"));
    EXPECT_FALSE(result->hours[1].precipitationMillimetres.has_value());
    EXPECT_FALSE(result->hours[2].precipitationMillimetres.has_value());

    // An answer that is well formed but has no usable hour is an error of its own, not a forecast
    // with an empty list.
    const auto none = decodeForecast(payload({entry(isoAt(kT0), std::nullopt)}));
    EXPECT_TRUE(isError(none, WeatherError::emptyForecast()));
    EXPECT_EQ(WeatherError::emptyForecast().description(), QStringLiteral("No forecast is available for this place."));
}

TEST(WeatherForecastDecode, RefusesOversizedForeignOrFutureAnswers) {
    const QJsonObject good = payload({entry(isoAt(kT0), 5)});
    // One byte over 4 MiB. The expected error is invalidResponse and not one from the JSON reader,
    // so the size is checked before parsing.
    QByteArray huge(4194305, ' ');
    EXPECT_TRUE(isError(WeatherForecast::decode(huge, 59.9139, 10.7522, kT0), WeatherError::invalidResponse()));
    QByteArray exact = json::toBytes(good);
    // JSON allows spaces after the value, so padding brings a valid answer to exactly the limit,
    // which is still accepted.
    exact.append(QByteArray(4194304 - exact.size(), ' '));
    EXPECT_TRUE(WeatherForecast::decode(exact, 59.9139, 10.7522, kT0).has_value());

    const auto withCoordinates = [&](QJsonArray coordinates) {
        QJsonObject p = good;
        p.insert(QStringLiteral("geometry"), QJsonObject{{QStringLiteral("coordinates"), coordinates}});
        return decodeForecast(p);
    };
    // The longitude is off by 0.0178 degrees, which is already too far from the place asked for. A
    // single coordinate cannot be compared and is refused too.
    EXPECT_TRUE(isError(withCoordinates({10.77, 59.9139}), WeatherError::invalidResponse()));
    EXPECT_TRUE(isError(withCoordinates({10.7522}), WeatherError::invalidResponse()));

    // toObject() returns a copy, so each changed level has to be inserted back into the one above
    // it, from the units out to the whole answer.
    const auto withUnits = [&](QJsonObject units) {
        QJsonObject p = good;
        QJsonObject properties = p.value(QLatin1StringView("properties")).toObject();
        QJsonObject meta = properties.value(QLatin1StringView("meta")).toObject();
        meta.insert(QStringLiteral("units"), units);
        properties.insert(QStringLiteral("meta"), meta);
        p.insert(QStringLiteral("properties"), properties);
        return decodeForecast(p);
    };
    EXPECT_TRUE(isError(withUnits({{QStringLiteral("air_temperature"), QStringLiteral("fahrenheit")}}),
                        WeatherError::invalidResponse()));
    // The temperature unit has to be stated; units without it are refused just like Fahrenheit.
    EXPECT_TRUE(isError(withUnits({{QStringLiteral("wind_speed"), QStringLiteral("m/s")}}), WeatherError::invalidResponse()));

    // The answer may be dated up to 300 seconds after its arrival, which allows for clocks that
    // differ a little. At 301 it is refused.
    EXPECT_TRUE(decodeForecast(payload({entry(isoAt(kT0), 5)}, isoAt(kT0 + 300))).has_value());
    EXPECT_TRUE(isError(decodeForecast(payload({entry(isoAt(kT0), 5)}, isoAt(kT0 + 301))), WeatherError::invalidResponse()));
}

TEST(WeatherForecastDecode, PassesTheReadersOwnErrorsThrough) {
    const auto notJson = WeatherForecast::decode("not json", 59.9139, 10.7522, kT0);
    ASSERT_FALSE(notJson.has_value());
    ASSERT_TRUE(std::holds_alternative<json::DecodeError>(notJson.error()));
    EXPECT_EQ(std::get<json::DecodeError>(notJson.error()).kind, json::DecodeError::Kind::invalidJson);

    QJsonObject noMeta = payload({entry(isoAt(kT0), 5)});
    // Leaves out the meta block but keeps the time series, so the missing key is what stops the
    // read.
    noMeta.insert(QStringLiteral("properties"), QJsonObject{{QStringLiteral("timeseries"), QJsonArray()}});
    const auto missing = decodeForecast(noMeta);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(std::get<json::DecodeError>(missing.error()).kind, json::DecodeError::Kind::keyNotFound);

    // A unit that is not text is named by its key, which must still be alive when the
    // error's path is written (a freed key here is caught by the AddressSanitizer build).
    QJsonObject numericUnit = payload({entry(isoAt(kT0), 5)});
    QJsonObject properties = numericUnit.value(QLatin1StringView("properties")).toObject();
    QJsonObject meta = properties.value(QLatin1StringView("meta")).toObject();
    meta.insert(QStringLiteral("units"), QJsonObject{{QStringLiteral("air_temperature"), QStringLiteral("celsius")},
                                                     {QStringLiteral("precipitation_amount_in_the_next_hour"), 7}});
    properties.insert(QStringLiteral("meta"), meta);
    numericUnit.insert(QStringLiteral("properties"), properties);
    const auto numeric = decodeForecast(numericUnit);
    ASSERT_FALSE(numeric.has_value());
    const auto& numericError = std::get<json::DecodeError>(numeric.error());
    EXPECT_EQ(numericError.kind, json::DecodeError::Kind::typeMismatch);
    EXPECT_EQ(numericError.path, QStringLiteral("properties.meta.units.precipitation_amount_in_the_next_hour"));

    // A zone-less local time is not a date here.
    const auto local = decodeForecast(payload({entry(QStringLiteral("2025-04-01T12:00:00"), 5)}));
    ASSERT_FALSE(local.has_value());
    // Unlike a missing temperature, a time that cannot be read fails the whole answer and does not
    // just skip the entry.
    EXPECT_EQ(std::get<json::DecodeError>(local.error()).kind, json::DecodeError::Kind::dataCorrupted);
}

}  // namespace
}  // namespace quillmoor
