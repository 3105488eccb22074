/*
 * Decodes a board of aircraft reports and answers, for one place and moment, which aircraft are
 * near. decode is strict about the document's own fields, where one broken rule refuses the whole
 * board, but lenient about rows, where a bad one is skipped and the board marked partial. reading
 * then checks coverage first, freshness second, and finally filters, sorts and limits the
 * aircraft. The feed's generation time is in milliseconds; decoding turns it into seconds, the
 * unit of receivedAt, now and the ages, and the two clock times must share one epoch.
 */
#include "core/flights/flights_board.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QSet>

#include "core/foundation/json.h"
#include "core/foundation/text.h"

namespace quillmoor {
namespace {

// Limits the header and also the length of a single row; a row that is too long is skipped, while
// a header that is too long refuses the board.
constexpr qsizetype kMaxColumns = 64;
constexpr qsizetype kMaxRows = 1500;
constexpr double kNauticalMileKm = 1.852;
constexpr double kEarthDiameterKm = 12742;
// Seconds. This one limit applies to the board's generation, its two stated ages and the single
// reports, and validUntil is computed from it as well.
constexpr double kFreshAge = 45;
constexpr double kFutureSlack = 2;
constexpr qsizetype kMaxAircraft = 32;

using Board = std::expected<FlightsBoard, FlightsBoard::Failure>;

Board invalid() {
    return std::unexpected(FlightsBoard::Invalid::response);
}

// A JSON number that is finite; a boolean or a string never is.
std::optional<double> number(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    const double n = value.toDouble();
    if (!std::isfinite(n))
        return std::nullopt;
    return n;
}

// Control and format code points dropped (whole code points, so a pair of surrogates
// stays together), white space trimmed, empty as none, then the first `limit` characters.
std::optional<QString> text(const QJsonValue& value, qsizetype limit) {
    if (!value.isString())
        return std::nullopt;
    const QString raw = value.toString();
    QString kept;
    kept.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size();) {
        const bool pair = raw[i].isHighSurrogate() && i + 1 < raw.size() && raw[i + 1].isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(raw[i], raw[i + 1]) : raw[i].unicode();
        const qsizetype length = pair ? 2 : 1;
        const QChar::Category category = QChar::category(c);
        if (category != QChar::Other_Control && category != QChar::Other_Format)
            kept.append(QStringView(raw).mid(i, length));
        i += length;
    }
    // Trimming comes after the drop, so a space that stood next to a removed character goes too.
    // Tabs and line breaks are control characters, so they vanish without leaving a space: "A",
    // tab, "B" becomes "AB".
    kept = kept.trimmed();
    if (kept.isEmpty())
        return std::nullopt;
    // A text of no more code units than the limit has no more characters either.
    return kept.size() <= limit ? kept : firstGraphemes(kept, limit);
}

// Tries the city, then the two codes; a field that is missing or blank passes on to the next, and
// one that is too long is cut, not refused.
std::optional<QString> airportName(const QJsonValue& code, const QJsonObject& airports) {
    if (!code.isString())
        return std::nullopt;
    const QJsonValue airport = airports.value(code.toString());
    if (!airport.isObject())
        return std::nullopt;
    const QJsonObject fields = airport.toObject();
    if (auto city = text(fields.value(QLatin1StringView("city")), 60))
        return city;
    if (auto iata = text(fields.value(QLatin1StringView("iata")), 3))
        return iata;
    return text(fields.value(QLatin1StringView("icao")), 4);
}

std::optional<QString> routeHint(const QJsonValue& route, const QJsonObject& airports) {
    if (!route.isArray())
        return std::nullopt;
    const QJsonArray stops = route.toArray();
    if (stops.size() < 2)
        return std::nullopt;
    // The first two stops make the hint. If either has no usable name there is no hint at all, not
    // half of one.
    const auto origin = airportName(stops.at(0), airports);
    const auto destination = airportName(stops.at(1), airports);
    if (!origin || !destination)
        return std::nullopt;
    return *origin + QStringLiteral(" to ") + *destination;
}

// Accepts lower-case digits only, so the caller must lower the case first.
bool isHex(const QString& hex) {
    if (hex.size() != 6)
        return false;
    return std::all_of(hex.cbegin(), hex.cend(),
                       [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

// Lookup tables sent along with the rows. One that is missing reads as an empty object, so a
// lookup in it finds nothing and the row still decodes.
struct Dictionaries {
    QJsonObject typeNames;
    QJsonObject routes;
    QJsonObject airports;
};

// One row, or none when it breaks a rule.
std::optional<FlightsBoard::Observation> decodeRow(const QJsonValue& value, const QHash<QString, qsizetype>& columns,
                                                   double generatedMillis, const Dictionaries& dictionaries) {
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray row = value.toArray();
    if (row.size() > kMaxColumns)
        return std::nullopt;
    // A column the header lacks and a row too short to reach it both give Undefined, which number
    // and text turn into none. So optional values may be absent, while a missing required one
    // refuses the row.
    const auto cell = [&](const char* name) -> QJsonValue {
        const qsizetype index = columns.value(QLatin1StringView(name), -1);
        if (index < 0 || index >= row.size())
            return QJsonValue(QJsonValue::Undefined);
        return row.at(index);
    };

    FlightsBoard::Observation o;
    const QJsonValue hexCell = cell("hex");
    if (!hexCell.isString())
        return std::nullopt;
    o.hex = hexCell.toString().toLower();
    if (!isHex(o.hex))
        return std::nullopt;
    const auto latitude = number(cell("lat"));
    const auto longitude = number(cell("lon"));
    const auto ground = number(cell("gnd"));
    const auto age = number(cell("age"));
    if (!latitude || std::fabs(*latitude) > 90 || !longitude || std::fabs(*longitude) > 180)
        return std::nullopt;
    // The ground flag must be the number 0 or 1; a JSON boolean is refused by number. With no
    // negative age, a report cannot be later than the board's generation time.
    if (!ground || (*ground != 0 && *ground != 1) || !age || *age < 0)
        return std::nullopt;
    const auto altitude = number(cell("alt"));
    // An altitude may be missing, but one outside the range refuses the whole row instead of being
    // blanked.
    if (altitude && (*altitude < -1500 || *altitude > 65000))
        return std::nullopt;
    // The speed is not stored; its range just helps decide whether the row counts.
    const auto speed = number(cell("gs"));
    if (speed && (*speed < 0 || *speed > 1500))
        return std::nullopt;

    o.onGround = *ground == 1;
    o.latitude = *latitude;
    o.longitude = *longitude;
    o.altitude = altitude;
    const auto callsign = text(cell("cs"), 16);
    o.registration = text(cell("reg"), 16);
    // The hex has been checked by now, so there is an identity even without callsign and
    // registration: 4ca1b2 shows as 4CA1B2.
    o.identity = callsign ? *callsign : o.registration ? *o.registration : o.hex.toUpper();
    o.type = text(cell("typ"), 12);
    // The code is replaced by its long name when the table has one, and stays as it is otherwise.
    if (o.type) {
        if (auto name = text(dictionaries.typeNames.value(*o.type), 60))
            o.type = name;
    }
    if (callsign)
        o.routeHint = routeHint(dictionaries.routes.value(*callsign), dictionaries.airports);
    // A board generated at 100000 ms with a row age of 5 s gives 95, the report's time in seconds.
    o.observedAt = (generatedMillis - *age * 1000) / 1000;
    return o;
}

double radians(double degrees) {
    return degrees * std::numbers::pi / 180;
}

}  // namespace

Board FlightsBoard::decode(const QByteArray& body, double receivedAt) {
    if (body.size() > maximumBytes)
        return invalid();
    const auto parsed = json::parse(body);
    if (!parsed)
        return std::unexpected(parsed.error());
    if (!parsed->isObject())
        return invalid();
    const QJsonObject doc = parsed->toObject();
    const auto member = [&](const char* key) { return doc.value(QLatin1StringView(key)); };

    // Comparing with a JSON true means that 1, "true" and a missing member all fail.
    if (member("ok") != QJsonValue(true))
        return invalid();
    if (number(member("schemaVersion")) != 1.0)
        return invalid();
    if (member("kind") != QJsonValue(QStringLiteral("island-board")))
        return invalid();

    const QJsonValue colsValue = member("cols");
    if (!colsValue.isArray() || colsValue.toArray().size() > kMaxColumns)
        return invalid();
    QHash<QString, qsizetype> columns;
    const QJsonArray cols = colsValue.toArray();
    for (qsizetype i = 0; i < cols.size(); ++i) {
        // Cells are found by column name, so a repeated name would be ambiguous and refuses the
        // board.
        if (!cols.at(i).isString() || columns.contains(cols.at(i).toString()))
            return invalid();
        columns.insert(cols.at(i).toString(), i);
    }

    const QJsonValue rowsValue = member("rows");
    if (!rowsValue.isArray() || rowsValue.toArray().size() > kMaxRows)
        return invalid();
    const QJsonArray rows = rowsValue.toArray();

    const auto generated = number(member("generatedAt"));
    if (!generated || *generated <= 0)
        return invalid();
    const auto age = number(member("ageSec"));
    if (!age || *age < 0)
        return invalid();
    const auto relayAge = number(member("relayedAgeSec"));
    if (!relayAge || *relayAge < 0)
        return invalid();
    // Three statuses are accepted, but a board that is cached or paused is not live, so reading
    // reports it as stale.
    const QJsonValue status = member("status");
    if (status != QJsonValue(QStringLiteral("live")) && status != QJsonValue(QStringLiteral("cached")) &&
        status != QJsonValue(QStringLiteral("paused")))
        return invalid();
    const QJsonValue stale = member("stale");
    if (!stale.isBool())
        return invalid();
    const QJsonValue centre = member("centre");
    if (!centre.isObject())
        return invalid();
    const auto centreLatitude = number(centre.toObject().value(QLatin1StringView("lat")));
    const auto centreLongitude = number(centre.toObject().value(QLatin1StringView("lon")));
    if (!centreLatitude || std::fabs(*centreLatitude) > 90 || !centreLongitude || std::fabs(*centreLongitude) > 180)
        return invalid();
    const auto radiusNm = number(member("radiusNm"));
    if (!radiusNm || *radiusNm <= 0 || *radiusNm > 500)
        return invalid();
    // Checked once here, since without one of these columns no row could decode. The other columns
    // decodeRow asks for are optional.
    for (const char* required : {"hex", "lat", "lon", "age", "gnd"}) {
        if (!columns.contains(QLatin1StringView(required)))
            return invalid();
    }

    FlightsBoard board;
    const auto total = number(member("total"));
    // A total of 120 with 100 rows means aircraft are missing. Without a usable total the row
    // count stands in for it, so that test then finds nothing missing.
    board.m_partial = member("truncated") == QJsonValue(true) || double(rows.size()) < total.value_or(rows.size());

    Dictionaries dictionaries;
    dictionaries.typeNames = member("typeNames").toObject();
    dictionaries.routes = member("routes").toObject();
    dictionaries.airports = member("airports").toObject();

    // Maps a hex to its index in m_observations. The indexes stay valid because entries are
    // appended or replaced in place, not removed.
    QHash<QString, qsizetype> byHex;
    for (const QJsonValue& row : rows) {
        auto observation = decodeRow(row, columns, *generated, dictionaries);
        if (!observation) {
            board.m_partial = true;
            continue;
        }
        const auto known = byHex.constFind(observation->hex);
        if (known == byHex.cend()) {
            byHex.insert(observation->hex, board.m_observations.size());
            board.m_observations.append(std::move(*observation));
        } else if (observation->observedAt > board.m_observations[*known].observedAt) {
            // The later report of the same aircraft wins; on equal times the earlier row stays.
            board.m_observations[*known] = std::move(*observation);
        }
    }

    board.m_receivedAt = receivedAt;
    board.m_generatedAt = *generated / 1000;
    board.m_live = status == QJsonValue(QStringLiteral("live")) && !stale.toBool();
    board.m_age = *age;
    board.m_relayAge = *relayAge;
    board.m_latitude = *centreLatitude;
    board.m_longitude = *centreLongitude;
    board.m_radiusKm = *radiusNm * kNauticalMileKm;
    return board;
}

// Haversine formula, from degrees to kilometres; one degree of latitude comes to about 111.2.
double FlightsBoard::distanceKm(double latitude1, double longitude1, double latitude2, double longitude2) {
    const double phi1 = radians(latitude1);
    const double phi2 = radians(latitude2);
    const double dPhi = phi2 - phi1;
    const double dLambda = radians(longitude2 - longitude1);
    const double a = std::pow(std::sin(dPhi / 2), 2) + std::cos(phi1) * std::cos(phi2) * std::pow(std::sin(dLambda / 2), 2);
    // Rounding can push the root slightly above 1, where asin gives NaN, hence the cap.
    return kEarthDiameterKm * std::asin(std::min(std::sqrt(a), 1.0));
}

QString FlightsBoard::compassWord(double bearingDegrees) {
    static constexpr const char* kCompass[] = {"north", "northeast", "east", "southeast",
                                               "south", "southwest", "west", "northwest"};
    if (!std::isfinite(bearingDegrees))
        return QString::fromLatin1(kCompass[0]);
    double bearing = std::fmod(bearingDegrees + 360, 360);
    if (bearing < 0)
        bearing += 360;  // bearings below -360
    // Adding half a sector centres each word on its direction, and the remainder wraps the last
    // half back to north: 350 gives 372.5 / 45, so 8, so 0, north. A bearing of -90 has become 270
    // by here and gives 6, west.
    const auto index = static_cast<qint64>((bearing + 22.5) / 45) % 8;
    return QString::fromLatin1(kCompass[index]);
}

// The whole circle around the place must lie inside the board's circle, not just its centre: with
// a radius of 50 at 100 km from the board's centre, the board needs at least 150.
bool FlightsBoard::covers(const FlightsPlace& place) const {
    return place.radiusKm + distanceKm(place.latitude, place.longitude, m_latitude, m_longitude) <= m_radiusKm;
}

FlightsReading FlightsBoard::reading(const FlightsPlace& place, double now) const {
    FlightsReading result;
    if (!covers(place)) {
        result.status = FlightsReading::Status::unavailable;
        return result;
    }
    const double generationAge = now - m_generatedAt;
    // Held at 0 so that a clock set back after receipt cannot make the stated ages look smaller.
    const double receiptAge = std::max(now - m_receivedAt, 0.0);
    // The ages stated on receipt keep growing while the board is held: an age of 20 received 30 s
    // ago is now 50, over the limit. A generation time more than 2 s ahead of the clock also
    // fails.
    const bool fresh = m_live && generationAge >= -kFutureSlack && generationAge <= kFreshAge &&
                       receiptAge + m_age <= kFreshAge && receiptAge + m_relayAge <= kFreshAge;
    if (!fresh) {
        result.status = FlightsReading::Status::stale;
        return result;
    }

    QList<NearbyAircraft> inside;
    for (const Observation& o : m_observations) {
        const double reportAge = now - o.observedAt;
        if (o.onGround || reportAge < -kFutureSlack || reportAge > kFreshAge)
            continue;
        const double distance = distanceKm(place.latitude, place.longitude, o.latitude, o.longitude);
        // Written as a negated comparison so that a NaN distance is skipped too.
        if (!(distance <= place.radiusKm))
            continue;
        const double phi1 = radians(place.latitude);
        const double phi2 = radians(o.latitude);
        const double dLambda = radians(o.longitude - place.longitude);
        // Initial bearing from the place to the aircraft: the first argument is the eastward part,
        // the second the northward. The result runs from -180 to 180 degrees once converted, and
        // compassWord wraps the negative half.
        const double theta = std::atan2(std::sin(dLambda) * std::cos(phi2),
                                        std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(dLambda));
        NearbyAircraft a;
        a.hex = o.hex;
        a.identity = o.identity;
        a.type = o.type;
        a.registration = o.registration;
        a.routeHint = o.routeHint;
        a.distanceKm = distance;
        a.direction = compassWord(theta * 180 / std::numbers::pi);
        a.altitudeFeet = o.altitude;
        a.observedAt = o.observedAt;
        inside.append(std::move(a));
    }
    // Nearest first, which the cut below depends on. A hex occurs once per board, so the tie-break
    // gives a fixed order.
    std::sort(inside.begin(), inside.end(), [](const NearbyAircraft& a, const NearbyAircraft& b) {
        if (a.distanceKm != b.distanceKm)
            return a.distanceKm < b.distanceKm;
        return a.hex < b.hex;
    });

    result.status = FlightsReading::Status::live;
    // The last moment at which the freshness test above can still pass. Generated at 1000,
    // received at 1010 with ages 8 and 12: the limits are 1045 and 1010 + 45 - 12 = 1043, so 1043.
    result.validUntil = std::min(m_generatedAt + kFreshAge, m_receivedAt + kFreshAge - std::max(m_age, m_relayAge));
    // Must be worked out before the list is cut: 40 aircraft inside give 32 and a partial reading.
    result.partial = m_partial || inside.size() > kMaxAircraft;
    if (inside.size() > kMaxAircraft)
        inside.resize(kMaxAircraft);
    result.aircraft = std::move(inside);
    return result;
}

}  // namespace quillmoor
