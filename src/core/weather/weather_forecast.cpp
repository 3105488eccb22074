/*
 * Turns the weather service's JSON answer into a list of hours and answers questions about it,
 * such as the hour in effect, the chart window or the start of rain. Decoding parses into private
 * structs, checks position, unit and update time, then flattens each entry into one hour. An
 * unusable temperature drops the hour; an unusable amount drops only that amount. The cached form
 * is held to the same bounds, but counts time from 2001 instead of 1970. The queries current,
 * upcoming and rainStarts rely on hours being in ascending time.
 */
#include "core/weather/weather_forecast.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QDateTime>

#include "core/foundation/json.h"
#include "core/weather/weather_service.h"
#include "core/weather/weather_symbols.h"
#include "core/foundation/checked_math.h"
#include "core/foundation/iso_date.h"

namespace quillmoor {
namespace {

constexpr double kHour = 3600;
// Half an hour, in seconds: an hour that began less than this long ago still counts as upcoming.
constexpr double kUpcomingLookBack = 1800;
constexpr double kChartSpan = 43200;
constexpr double kPlausibleBound = 80;
// The threshold for rain already falling is lower than the one for rain starting, so an amount of
// 0.15 in the first hour rules out a start, yet in a later hour it does not announce one.
constexpr double kRainingNow = 0.1;
constexpr double kRainStarts = 0.2;
constexpr qsizetype kMaxHours = 96;
constexpr double kMaxUpdateLead = 300;
constexpr double kPositionTolerance = 0.01;
// Amounts past these are no weather: the wettest hour measured brought about 305 mm and
// the strongest gust about 113 m/s. Larger values would only blow up the chart's scale.
constexpr double kMostHourlyPrecipitation = 500;
constexpr double kFastestWind = 150;

// The bound is exclusive on both sides: 79.9 and -79.9 pass, 80 and -80 do not.
bool plausible(double celsius) {
    return std::isfinite(celsius) && std::fabs(celsius) < kPlausibleBound;
}

// Zero is kept, since a known dry hour differs from an hour with no amount; the chart's gaps
// depend on that difference.
std::optional<double> nonNegative(std::optional<double> value) {
    if (value && std::isfinite(*value) && *value >= 0)
        return value;
    return std::nullopt;
}

// An amount over the limit becomes absent and is not cut down to it; exactly 500 still passes. An
// absent input stays absent.
std::optional<double> precipitation(std::optional<double> millimetres) {
    millimetres = nonNegative(millimetres);
    return millimetres && *millimetres <= kMostHourlyPrecipitation ? millimetres : std::nullopt;
}

std::optional<double> windSpeed(std::optional<double> metresPerSecond) {
    metresPerSecond = nonNegative(metresPerSecond);
    return metresPerSecond && *metresPerSecond <= kFastestWind ? metresPerSecond : std::nullopt;
}

// --- the compact answer, as far as it is read ---

struct IsoTime {
    double seconds = 0;
    static json::Result<IsoTime> fromJson(const json::Value& value) {
        auto text = value.toText();
        if (!text)
            return std::unexpected(text.error());
        // Times with fractional seconds are refused, which fails the whole answer, because every
        // time in it is a required field.
        if (auto seconds = isodate::parse(*text, isodate::Fraction::refused))
            return IsoTime{*seconds};
        return std::unexpected(value.error(json::DecodeError::Kind::dataCorrupted,
                                           QStringLiteral("\"%1\" is not an ISO 8601 date-time").arg(*text)));
    }
};

// Read by hand because the keys are data, not a fixed set of fields. One value that is not a
// string fails the whole object.
struct Units {
    QHash<QString, QString> names;
    static json::Result<Units> fromJson(const json::Value& value) {
        if (!value.raw().isObject())
            return std::unexpected(value.typeMismatch("object"));
        Units units;
        const QJsonObject object = value.raw().toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (!it.value().isString()) {
                // The step keeps a view of the key, so the key must outlive the error's path.
                const QString key = it.key();
                json::PathStep step{value.pathStep(), key, -1};
                return std::unexpected(json::Value(it.value(), value.keyStyle(), &step).typeMismatch("string"));
            }
            units.names.insert(it.key(), it.value().toString());
        }
        return units;
    }
};

struct Summary {
    std::optional<QString> symbolCode;
    static json::Result<Summary> fromJson(const json::Value& value) {
        json::ObjectReader r(value);
        Summary s;
        s.symbolCode = r.optional<QString>(u"symbol_code");
        return r.finish(std::move(s));
    }
};

struct PeriodDetails {
    std::optional<double> precipitationAmount;
    static json::Result<PeriodDetails> fromJson(const json::Value& value) {
        json::ObjectReader r(value);
        PeriodDetails d;
        d.precipitationAmount = r.optional<double>(u"precipitation_amount");
        return r.finish(std::move(d));
    }
};

struct Period {
    std::optional<Summary> summary;
    std::optional<PeriodDetails> details;
    static json::Result<Period> fromJson(const json::Value& value) {
        json::ObjectReader r(value);
        Period p;
        p.summary = r.optional<Summary>(u"summary");
        p.details = r.optional<PeriodDetails>(u"details");
        return r.finish(std::move(p));
    }
};

struct Details {
    std::optional<double> airTemperature;
    std::optional<double> windSpeed;
    static json::Result<Details> fromJson(const json::Value& value) {
        json::ObjectReader r(value);
        Details d;
        d.airTemperature = r.optional<double>(u"air_temperature");
        d.windSpeed = r.optional<double>(u"wind_speed");
        return r.finish(std::move(d));
    }
};

struct Instant {
    Details details;
    static json::Result<Instant> fromJson(const json::Value& value) {
        json::ObjectReader r(value);
        Instant i;
        i.details = r.required<Details>(u"details");
        return r.finish(std::move(i));
    }
};

// The instant is required, while both periods may be missing: an entry without them can still
// supply temperature and wind, just no amount or symbol.
struct DataBlock {
    Instant instant;
    std::optional<Period> next1Hours;
    std::optional<Period> next6Hours;
    static json::Result<DataBlock> fromJson(const json::Value& value) {
        json::ObjectReader r(value);
        DataBlock d;
        d.instant = r.required<Instant>(u"instant");
        d.next1Hours = r.optional<Period>(u"next_1_hours");
        d.next6Hours = r.optional<Period>(u"next_6_hours");
        return r.finish(std::move(d));
    }
};

struct Entry {
    IsoTime time;
    DataBlock data;
    static json::Result<Entry> fromJson(const json::Value& value) {
        json::ObjectReader r(value);
        Entry e;
        e.time = r.required<IsoTime>(u"time");
        e.data = r.required<DataBlock>(u"data");
        return r.finish(std::move(e));
    }
};

struct Meta {
    IsoTime updatedAt;
    Units units;
    static json::Result<Meta> fromJson(const json::Value& value) {
        json::ObjectReader r(value);
        Meta m;
        m.updatedAt = r.required<IsoTime>(u"updated_at");
        m.units = r.required<Units>(u"units");
        return r.finish(std::move(m));
    }
};

struct Properties {
    Meta meta;
    QList<Entry> timeseries;
    static json::Result<Properties> fromJson(const json::Value& value) {
        json::ObjectReader r(value);
        Properties p;
        p.meta = r.required<Meta>(u"meta");
        p.timeseries = r.required<QList<Entry>>(u"timeseries");
        return r.finish(std::move(p));
    }
};

struct Geometry {
    QList<double> coordinates;  // longitude, latitude, altitude
    static json::Result<Geometry> fromJson(const json::Value& value) {
        json::ObjectReader r(value);
        Geometry g;
        g.coordinates = r.required<QList<double>>(u"coordinates");
        return r.finish(std::move(g));
    }
};

// The root of the answer. Each struct reads its own keys and passes nested objects to the next, so
// an error in a required field deep inside ends the decoding of the whole payload.
struct METPayload {
    Geometry geometry;
    Properties properties;
    static json::Result<METPayload> fromJson(const json::Value& value) {
        json::ObjectReader r(value);
        METPayload p;
        p.geometry = r.required<Geometry>(u"geometry");
        p.properties = r.required<Properties>(u"properties");
        return r.finish(std::move(p));
    }
};

}  // namespace

// --- WeatherHour ---

QString WeatherHour::condition() const {
    return WeatherSymbols::condition(symbolCode);
}

QString WeatherHour::symbolName() const {
    return WeatherSymbols::sfSymbol(symbolCode);
}

json::Result<WeatherHour> WeatherHour::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    WeatherHour h;
    // The cache counts seconds from 2001 and memory from 1970. toJson subtracts the same constant,
    // so the two must change together or cached hours shift by decades.
    h.time = r.required<double>(u"time") + kSecondsFrom1970To2001;
    h.temperatureCelsius = r.required<double>(u"temperatureCelsius");
    // The cache is a file the user can edit: it is held to the bounds of a fresh answer.
    h.precipitationMillimetres = precipitation(r.optional<double>(u"precipitationMillimetres"));
    h.windSpeedMetresPerSecond = windSpeed(r.optional<double>(u"windSpeedMetresPerSecond"));
    h.symbolCode = r.optional<QString>(u"symbolCode");
    return r.finish(std::move(h));
}

QJsonValue WeatherHour::toJson() const {
    QJsonObject o;
    json::put(o, QLatin1StringView("time"), time - kSecondsFrom1970To2001);
    json::put(o, QLatin1StringView("temperatureCelsius"), temperatureCelsius);
    json::putOptional(o, QLatin1StringView("precipitationMillimetres"), precipitationMillimetres);
    json::putOptional(o, QLatin1StringView("windSpeedMetresPerSecond"), windSpeedMetresPerSecond);
    json::putOptional(o, QLatin1StringView("symbolCode"), symbolCode);
    return o;
}

// --- WeatherChartWindow ---

std::optional<double> WeatherChartWindow::precipitationIntervalEnd(const WeatherHour& hour) const {
    const double barEnd = hour.time + kHour;
    // Only a bar lying wholly inside the window has an end. In a window from 10:20 to 22:20, the
    // 22:00 hour would run to 23:00 and so gets none.
    if (hour.time >= start && barEnd <= end)
        return barEnd;
    return std::nullopt;
}

// Sweeps a cursor over the window and reports the stretches no bar covers. It needs hours in
// ascending time, as nextTwelveHours leaves them. With a window of 0 to 43200 and amounts at 3600
// and 10800, the gaps are 0 to 3600, 7200 to 10800 and 14400 to 43200.
QList<DateInterval> WeatherChartWindow::precipitationGaps() const {
    QList<DateInterval> gaps;
    double cursor = start;
    for (const WeatherHour& hour : hours) {
        const auto barEnd = precipitationIntervalEnd(hour);
        // An hour without an amount does not move the cursor, so its time falls into a gap; an
        // amount of 0 counts as covered.
        if (!barEnd || !hour.precipitationMillimetres)
            continue;
        if (cursor < hour.time)
            gaps.append({cursor, hour.time});
        // The maximum keeps the cursor from moving back if bars overlap.
        cursor = std::max(cursor, *barEnd);
    }
    if (cursor < end)
        gaps.append({cursor, end});
    return gaps;
}

// --- WeatherForecast queries ---

std::optional<WeatherHour> WeatherForecast::current(double at) const {
    // Searched from the back, so the first match is the latest hour begun by `at`. When every hour
    // lies later, the first one stands in; only an empty list gives none.
    for (auto it = hours.crbegin(); it != hours.crend(); ++it) {
        if (it->time <= at)
            return *it;
    }
    if (hours.isEmpty())
        return std::nullopt;
    return hours.first();
}

QList<WeatherHour> WeatherForecast::upcoming(double at, qint64 count) const {
    QList<WeatherHour> result;
    for (const WeatherHour& hour : hours) {
        if (qint64(result.size()) >= count)
            break;
        // At 10:20 the limit is 9:50, so the 10:00 hour is still included; at 10:30 the limit is
        // 10:00 and, the test being strict, the list starts with 11:00.
        if (hour.time > at - kUpcomingLookBack)
            result.append(hour);
    }
    return result;
}

WeatherChartWindow WeatherForecast::nextTwelveHours(double at) const {
    WeatherChartWindow window{at, at + kChartSpan, {}};
    for (const WeatherHour& hour : hours) {
        // The finite check must stay: comparisons with NaN are false, so a NaN time would slip
        // past both range tests. The start is inclusive and the end exclusive, so at 10:20 the
        // window takes 11:00 to 22:00 and leaves out the hour already running.
        if (!std::isfinite(hour.time) || hour.time < window.start || hour.time >= window.end)
            continue;
        if (!plausible(hour.temperatureCelsius))
            continue;
        // Of several hours with the same time, the first usable one in the list is kept, since
        // implausible temperatures were skipped before this test.
        const bool seen = std::any_of(window.hours.cbegin(), window.hours.cend(),
                                      [&](const WeatherHour& kept) { return kept.time == hour.time; });
        if (seen)
            continue;
        WeatherHour kept = hour;
        kept.precipitationMillimetres = precipitation(hour.precipitationMillimetres);
        window.hours.append(std::move(kept));
    }
    // precipitationGaps walks these hours with a forward-moving cursor and depends on this order.
    std::stable_sort(window.hours.begin(), window.hours.end(),
                     [](const WeatherHour& a, const WeatherHour& b) { return a.time < b.time; });
    return window;
}

std::optional<TemperatureRange> WeatherForecast::todayRange(double at, const Calendar& calendar) const {
    const auto dayStart = calendar.startOfDay(at);
    if (!dayStart)
        return std::nullopt;
    const double dayEnd = *dayStart + 86400;
    std::optional<TemperatureRange> range;
    for (const WeatherHour& hour : hours) {
        // Covers what is left of the day, not the hours gone by: at 15:20 the 15:00 hour counts
        // and the 14:00 hour does not, however warm it was. The negated form also skips a NaN
        // time.
        if (!(hour.time >= at - kHour && hour.time < dayEnd))
            continue;
        if (!range) {
            range = TemperatureRange{hour.temperatureCelsius, hour.temperatureCelsius};
        } else {
            range->low = std::min(range->low, hour.temperatureCelsius);
            range->high = std::max(range->high, hour.temperatureCelsius);
        }
    }
    return range;
}

std::optional<double> WeatherForecast::rainStarts(double after, qint64 within) const {
    // The hour in effect and up to `within` hours after it.
    const qint64 count = within < 0 ? 0 : checked::saturatingAdd(within, 1);
    const QList<WeatherHour> next = upcoming(after, count);
    if (next.isEmpty())
        return std::nullopt;
    const auto& now = next.first().precipitationMillimetres;
    // Rain already falling has no start to report, even if a later hour is wetter.
    if (now && *now >= kRainingNow)
        return std::nullopt;
    // Begins at 1 because the first hour was judged above; with `within` 0 there is nothing left
    // to search. The result is the hour's start, not a moment within it.
    for (qsizetype i = 1; i < next.size(); ++i) {
        const auto& amount = next[i].precipitationMillimetres;
        if (amount && *amount >= kRainStarts)
            return next[i].time;
    }
    return std::nullopt;
}

// --- the cached form ---

json::Result<WeatherForecast> WeatherForecast::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    WeatherForecast f;
    f.latitude = r.required<double>(u"latitude");
    f.longitude = r.required<double>(u"longitude");
    f.updatedAt = r.required<double>(u"updatedAt") + kSecondsFrom1970To2001;
    f.hours = r.required<QList<WeatherHour>>(u"hours");
    // Hours a fresh answer would not have held are left out, as the decoder leaves them.
    f.hours.removeIf([](const WeatherHour& hour) { return !plausible(hour.temperatureCelsius); });
    return r.finish(std::move(f));
}

QJsonValue WeatherForecast::toJson() const {
    QJsonObject o;
    json::put(o, QLatin1StringView("latitude"), latitude);
    json::put(o, QLatin1StringView("longitude"), longitude);
    json::put(o, QLatin1StringView("updatedAt"), updatedAt - kSecondsFrom1970To2001);
    json::put(o, QLatin1StringView("hours"), json::toJsonValue(hours));
    return o;
}

// --- the service's answer ---

std::expected<WeatherForecast, WeatherFailure> WeatherForecast::decode(const QByteArray& body, double latitude,
                                                                       double longitude, double receivedAt) {
    // Checked before parsing, so an oversized body costs no parsing work.
    if (body.size() > WeatherService::maximumBytes)
        return std::unexpected(WeatherError::invalidResponse());
    auto payload = json::decode<METPayload>(body, json::KeyStyle::Exact);
    if (!payload)
        return std::unexpected(payload.error());

    const QList<double>& coordinates = payload->geometry.coordinates;
    // The size test comes first because it guards both indexes. Longitude precedes latitude in the
    // answer, the reverse of the parameters. Asked for 59.913, an answer for 59.91 passes with a
    // difference of 0.003. The negated comparisons refuse NaN as well.
    if (coordinates.size() < 2 || !(std::fabs(coordinates[0] - longitude) <= kPositionTolerance) ||
        !(std::fabs(coordinates[1] - latitude) <= kPositionTolerance))
        return std::unexpected(WeatherError::invalidResponse());

    const Meta& meta = payload->properties.meta;
    // A missing unit entry yields a default string, which is not "celsius", so an answer that does
    // not name its unit is refused too.
    if (meta.units.names.value(QStringLiteral("air_temperature")) != u"celsius")
        return std::unexpected(WeatherError::invalidResponse());
    // Only the future is limited: an update time up to 300 seconds ahead of receipt allows for
    // differing clocks, and an old one passes whatever its age.
    if (!(meta.updatedAt.seconds - receivedAt <= kMaxUpdateLead))
        return std::unexpected(WeatherError::invalidResponse());

    WeatherForecast forecast{latitude, longitude, meta.updatedAt.seconds, {}};
    const QList<Entry>& entries = payload->properties.timeseries;
    // The cap counts entries before the temperature check, so skipped ones use up places: with 100
    // entries of which 6 among the first 96 are unusable, 90 hours remain. Taking the minimum
    // keeps first() within the list.
    for (const Entry& entry : entries.first(std::min(entries.size(), kMaxHours))) {
        const Details& details = entry.data.instant.details;
        if (!details.airTemperature || !plausible(*details.airTemperature))
            continue;
        WeatherHour hour;
        hour.time = entry.time.seconds;
        hour.temperatureCelsius = *details.airTemperature;
        const auto& next1 = entry.data.next1Hours;
        // Only the one-hour period supplies an amount. A six-hour total would overstate a single
        // hour, so without the one-hour figure the amount stays absent.
        if (next1 && next1->details)
            hour.precipitationMillimetres = precipitation(next1->details->precipitationAmount);
        hour.windSpeedMetresPerSecond = windSpeed(details.windSpeed);
        // A symbol describes conditions rather than a sum, so here the six-hour period may fill in
        // when the one-hour period has none.
        if (next1 && next1->summary && next1->summary->symbolCode)
            hour.symbolCode = next1->summary->symbolCode;
        else if (const auto& next6 = entry.data.next6Hours; next6 && next6->summary)
            hour.symbolCode = next6->summary->symbolCode;
        forecast.hours.append(std::move(hour));
    }
    if (forecast.hours.isEmpty())
        return std::unexpected(WeatherError::emptyForecast());
    return forecast;
}

}  // namespace quillmoor
