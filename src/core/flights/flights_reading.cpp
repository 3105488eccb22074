/*
 * Turns a flights reading into spoken text and a web link, and reads and writes its JSON form. The
 * time-dependent part is current(), which filters a reading for one moment through liveAt() and
 * isFresh(). answer() then speaks whatever reading it is called on, building its text from the
 * aircraft's summary(), which in turn uses the number helpers at the top. So a caller takes
 * current() first and calls answer() on the result.
 */
#include "core/flights/flights_reading.h"

#include <cmath>

#include <QtCore/QLocale>
#include <QtCore/QStringList>

#include "core/foundation/raw_enum.h"
#include "core/foundation/text.h"

namespace quillmoor {
namespace {

// In the order of the Status enumerators; a new status needs its word at the same position.
constexpr std::array<const char*, 5> kStatusRaw{"disabled", "unconfigured", "unavailable", "stale", "live"};
constexpr qsizetype kAnsweredAircraft = 3;

// Numbers of spoken sentences: the current locale's digits without grouping.
QLocale spokenLocale() {
    QLocale locale;
    // Added to the options already set, so the locale's other number settings stay. 12500 feet is
    // then written as 12500 without a separator.
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale;
}

// At most one fraction digit, and none when it would be ".0".
QString distanceText(double km) {
    // 4.26 becomes 42.6, then 43, then 4.3. Adding 0.0 turns a negative zero into plain zero, so a
    // tiny negative value is not spoken as "-0".
    const double rounded = std::round(km * 10) / 10 + 0.0;
    const bool whole = rounded == std::trunc(rounded);
    const QString number = spokenLocale().toString(rounded, 'f', whole ? 0 : 1);
    // Compares the rounded number, so that the noun fits what is spoken: both 0.96 and 1.04 give
    // "1 kilometer".
    if (rounded == 1)
        //: Distance of an aircraft; %1 is the number 1.
        return QCoreApplication::translate(kCoreTextContext, "%1 kilometer").arg(number);
    //: Distance of an aircraft; %1 is a number other than 1.
    return QCoreApplication::translate(kCoreTextContext, "%1 kilometers").arg(number);
}

QString altitudeText(double feet) {
    // Whole feet only; as with distances, adding 0.0 removes the sign of a negative zero, for
    // example from -0.3.
    const double rounded = std::round(feet) + 0.0;
    const QString number = spokenLocale().toString(rounded, 'f', 0);
    if (rounded == 1)
        //: Altitude of an aircraft; %1 is the number 1.
        return QCoreApplication::translate(kCoreTextContext, "%1 foot").arg(number);
    //: Altitude of an aircraft; %1 is a number other than 1.
    return QCoreApplication::translate(kCoreTextContext, "%1 feet").arg(number);
}

}  // namespace

QString toRaw(FlightsReading::Status status) {
    return raw_enum::toRaw(kStatusRaw, status);
}

std::optional<FlightsReading::Status> flightsStatusFromRaw(QStringView raw) {
    return raw_enum::fromRaw<FlightsReading::Status>(kStatusRaw, raw);
}

json::Result<FlightsReading::Status> decodeJson(const json::Value& value, std::type_identity<FlightsReading::Status>) {
    return raw_enum::decode<FlightsReading::Status>(kStatusRaw, value, "flights status");
}

// An aircraft observed at 1000 is fresh from 998 to 1045, both included. The small allowance below
// zero accepts a report stamped slightly ahead of the caller's clock. A time that is not a number
// fails both comparisons and is not fresh.
bool NearbyAircraft::isFresh(double at) const {
    const double age = at - observedAt;
    return age >= -2 && age <= 45;
}

std::optional<QUrl> NearbyAircraft::link(const ServiceEndpoints& endpoints) const {
    if (!ServiceEndpoints::isAcceptable(endpoints.flightsWeb))
        return std::nullopt;
    QUrl url = endpoints.flightsWeb;
    // Replaces any path the configured address has, and the next step does the same to its query.
    url.setPath(QStringLiteral("/"));
    // The hex is percent-encoded because it may come from stored JSON, which is not checked for
    // hexadecimal digits; a stray "&" would otherwise begin another parameter. Strict mode makes a
    // malformed query invalidate the URL instead of being repaired, which the test below catches.
    url.setQuery(QStringLiteral("f=") + QString::fromLatin1(QUrl::toPercentEncoding(hex)) + QStringLiteral("&view=dub"),
                 QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QString NearbyAircraft::summary() const {
    const QString altitude = altitudeFeet
                                 //: Aircraft altitude above sea level.
                                 ? QCoreApplication::translate(kCoreTextContext, "reported altitude %1")
                                       .arg(altitudeText(*altitudeFeet))
                                 : coreText("altitude unknown");
    // Brings its own comma, so a missing type leaves no gap in the sentence. The sentence below
    // fills all five places in one arg() call, so a "%1" inside a supplied name is not replaced in
    // turn.
    const QString typePhrase = type ? QStringLiteral(", ") + *type : QString();
    //: Identity, model, distance, direction and altitude.
    QString sentence = QCoreApplication::translate(kCoreTextContext, "%1%2, %3 %4, %5.")
                           .arg(identity, typePhrase, distanceText(distanceKm), direction, altitude);
    if (routeHint)
        //: Unverified source route hint.
        sentence += QCoreApplication::translate(kCoreTextContext, " Supplied route hint: %1.").arg(*routeHint);
    return sentence;
}

// Takes the values as stored: ranges and the form of the hex are not checked here. An error in a
// field surfaces at finish().
json::Result<NearbyAircraft> NearbyAircraft::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    NearbyAircraft a;
    a.hex = r.required<QString>(u"hex");
    a.identity = r.required<QString>(u"identity");
    a.type = r.optional<QString>(u"type");
    a.registration = r.optional<QString>(u"registration");
    a.routeHint = r.optional<QString>(u"routeHint");
    a.distanceKm = r.required<double>(u"distanceKm");
    a.direction = r.required<QString>(u"direction");
    a.altitudeFeet = r.optional<double>(u"altitudeFeet");
    a.observedAt = r.required<double>(u"observedAt");
    return r.finish(std::move(a));
}

QJsonValue NearbyAircraft::toJson() const {
    QJsonObject o;
    json::put(o, QLatin1StringView("hex"), hex);
    json::put(o, QLatin1StringView("identity"), identity);
    json::putOptional(o, QLatin1StringView("type"), type);
    json::putOptional(o, QLatin1StringView("registration"), registration);
    json::putOptional(o, QLatin1StringView("routeHint"), routeHint);
    json::put(o, QLatin1StringView("distanceKm"), distanceKm);
    json::put(o, QLatin1StringView("direction"), direction);
    json::putOptional(o, QLatin1StringView("altitudeFeet"), altitudeFeet);
    json::put(o, QLatin1StringView("observedAt"), observedAt);
    return o;
}

// Starts from an empty reading and copies only what still holds, so the aircraft, the validity and
// the partial mark of a reading that is not live are dropped. A reading valid until 1000 is still
// live at exactly 1000 and stale just after it. A live reading without a validity time also turns
// stale.
FlightsReading FlightsReading::current(double at) const {
    FlightsReading result;
    if (liveAt(at)) {
        result.status = Status::live;
        result.validUntil = validUntil;
        result.partial = partial;
        for (const NearbyAircraft& a : aircraft) {
            // Freshness is judged for each aircraft on its own, so a live result may end up with
            // an empty list. The order of the rest is kept.
            if (a.isFresh(at))
                result.aircraft.append(a);
        }
        return result;
    }
    result.status = status == Status::live ? Status::stale : status;
    return result;
}

QString FlightsReading::answer() const {
    switch (status) {
    case Status::disabled:
        return coreText("Flights is off.");
    case Status::unconfigured:
        return coreText("Choose a Flights area in Settings.");
    case Status::unavailable:
        return coreText("Vantorel does not currently have live coverage for this area.");
    case Status::stale:
        return coreText("Vantorel’s aircraft reports are unavailable or stale.");
    // Only a live reading goes on to its aircraft; the other statuses have answered by now.
    case Status::live:
        break;
    }
    const QString prefix = partial ? coreText("Some reports are unavailable. ") : QString();
    if (aircraft.isEmpty())
        return prefix +
               coreText("No fresh airborne reports within your nearby radius. Coverage is not a guarantee of an empty sky.");
    QStringList summaries;
    // first() must not be asked for more than the list holds, hence the minimum: two aircraft give
    // two sentences, five give the first three in list order.
    for (const NearbyAircraft& a : aircraft.first(std::min(aircraft.size(), kAnsweredAircraft)))
        summaries.append(a.summary());
    return prefix + summaries.join(u' ');
}

json::Result<FlightsReading> FlightsReading::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    FlightsReading reading;
    reading.status = r.required<Status>(u"status");
    reading.validUntil = r.optional<double>(u"validUntil");
    // A reading without a list is accepted as one with no aircraft.
    reading.aircraft = r.optional<QList<NearbyAircraft>>(u"aircraft").value_or(QList<NearbyAircraft>{});
    reading.partial = r.optional<bool>(u"partial").value_or(false);
    return r.finish(std::move(reading));
}

QJsonValue FlightsReading::toJson() const {
    QJsonObject o;
    json::put(o, QLatin1StringView("status"), toRaw(status));
    json::putOptional(o, QLatin1StringView("validUntil"), validUntil);
    json::put(o, QLatin1StringView("aircraft"), json::toJsonValue(aircraft));
    json::put(o, QLatin1StringView("partial"), partial);
    return o;
}

}  // namespace quillmoor
