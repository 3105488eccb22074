/*
 * Builds the forecast request and works out when the next one is due. request() checks the
 * coordinates and the host before it puts a path and query on the endpoint's URL. httpDate() reads
 * a header date into seconds, the form nextRefresh() takes as its expiry. The functions keep no
 * state between calls except the User-Agent text, which is built once.
 */
#include "core/weather/weather_service.h"

#include <cmath>

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QTimeZone>
#include <QtCore/QUrlQuery>

namespace quillmoor::WeatherService {
namespace {

constexpr double kDefaultRefresh = 1800;
constexpr double kShortestRefresh = 600;

QString fixedFour(double degrees) {
    // C formatting: a point whatever the user's locale.
    return QString::asprintf("%.4f", degrees);
}

}  // namespace

QString attribution() {
    return QStringLiteral("MET Norway · CC BY 4.0");
}

std::optional<QUrl> attributionURL(const ServiceEndpoints& endpoints) {
    if (!ServiceEndpoints::isAcceptable(endpoints.weather))
        return std::nullopt;
    QUrl url = endpoints.weather;
    url.setPath(QStringLiteral("/weatherapi/locationforecast/2.0/documentation"));
    return url;
}

QString makeUserAgent(const std::optional<QString>& version) {
    // An empty version counts as missing, so the agent never reads "Quillmoor/" with nothing after
    // the slash.
    const QString shown = version && !version->isEmpty() ? *version : QStringLiteral("dev");
    return QStringLiteral("Quillmoor/") + shown + QStringLiteral(" (") + QStringLiteral(QUILLMOOR_WEB_ADDRESS) +
           u')';
}

const QString& userAgent() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid between calls.
    static const QString agent = makeUserAgent(QStringLiteral(QUILLMOOR_VERSION));
    return agent;
}

std::optional<HttpRequest> request(double latitude, double longitude, const std::optional<QString>& ifModifiedSince,
                                   const ServiceEndpoints& endpoints) {
    // NaN needs its own test: every comparison with it is false, so the range checks alone would
    // let it through.
    if (!std::isfinite(latitude) || std::fabs(latitude) > 90 || !std::isfinite(longitude) ||
        std::fabs(longitude) > 180)
        return std::nullopt;
    if (!ServiceEndpoints::isAcceptable(endpoints.weather))
        return std::nullopt;
    QUrl url = endpoints.weather;
    url.setPath(QStringLiteral("/weatherapi/locationforecast/2.0/compact"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("lat"), fixedFour(latitude));
    query.addQueryItem(QStringLiteral("lon"), fixedFour(longitude));
    url.setQuery(query);
    if (!url.isValid())
        return std::nullopt;

    HttpRequest request;
    request.url = url;
    request.method = "GET";
    request.timeoutSeconds = 20;
    request.bypassCache = true;
    request.headers.append(std::pair<QByteArray, QByteArray>("User-Agent", userAgent().toUtf8()));
    request.headers.append(std::pair<QByteArray, QByteArray>("Accept", "application/json"));
    if (ifModifiedSince)
        request.headers.append(std::pair<QByteArray, QByteArray>("If-Modified-Since", ifModifiedSince->toUtf8()));
    return request;
}

double nextRefresh(std::optional<double> expires, double now) {
    // With `now` at 1000, no expiry gives 2800, an expiry of 1200 is raised to 1600, and one of
    // 5000 is kept.
    const double candidate = expires.value_or(now + kDefaultRefresh);
    // A NaN "Expires" never wins over the shortest wait.
    return candidate > now + kShortestRefresh ? candidate : now + kShortestRefresh;
}

std::optional<double> httpDate(const std::optional<QString>& text) {
    // The space belongs to the tested suffix, so the four characters chopped below are exactly "
    // GMT".
    if (!text || !text->endsWith(QStringLiteral(" GMT")))
        return std::nullopt;
    const QString stamp = text->chopped(4);
    // Parsed as date and time apart, so no local-time rule can shift or refuse it.
    const qsizetype split = stamp.lastIndexOf(u' ');
    // The date part has spaces of its own, so the last space is the one that parts it from the
    // time.
    if (split < 0)
        return std::nullopt;
    const QLocale c = QLocale::c();
    // The C locale reads English day and month names whatever language the user runs.
    const QDate date = c.toDate(stamp.left(split), QStringLiteral("ddd, dd MMM yyyy"));
    const QTime time = c.toTime(stamp.mid(split + 1), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return double(QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch()) / 1000;
}

}  // namespace quillmoor::WeatherService
