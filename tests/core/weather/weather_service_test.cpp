/*
 * Checks the pure parts of the weather service: building the request, choosing the next refresh
 * time, reading HTTP dates and wording errors. Nothing here goes over the network; each test calls
 * a static function and inspects the value it returns. Input that cannot be used comes back as an
 * empty optional, so the tests check for presence before they read a request's fields. Two tests
 * change the process-wide default locale and put it back at the end, because other tests in the
 * same run share it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QtCore/QLocale>
#include <QtCore/QUrlQuery>

#include "core/weather/weather_error.h"
#include "core/weather/weather_service.h"

namespace quillmoor {
namespace {

TEST(WeatherService, RequestPrintsFourDecimalsWithAPointInAnyLocale) {
    // A default-constructed QLocale copies the current default, so it has to be taken before
    // setDefault. German writes a decimal comma, which would show in the query if the numbers
    // followed the default locale.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const struct {
        double latitude, longitude;
        // 59.91389 rounds to 59.9139, and whole degrees are padded to four decimals. 90 and -180
        // lie on the limits and are still accepted.
        const char* query;
    } cases[] = {{59.91389, 10.75222, "lat=59.9139&lon=10.7522"},
                 {-33.8688, 151.2093, "lat=-33.8688&lon=151.2093"},
                 {90, -180, "lat=90.0000&lon=-180.0000"}};
    for (const auto& c : cases) {
        const auto request = WeatherService::request(c.latitude, c.longitude);
        ASSERT_TRUE(request.has_value()) << c.query;
        EXPECT_EQ(request->url.query(), QLatin1StringView(c.query));
        EXPECT_EQ(request->url.path(), QStringLiteral("/weatherapi/locationforecast/2.0/compact"));
        EXPECT_EQ(request->url.scheme(), QStringLiteral("https"));
    }
    QLocale::setDefault(saved);
}

TEST(WeatherService, RequestRefusesPlacesOutOfRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // NaN compares false with every number, so a check such as "greater than 90" would let it
    // through; it needs its own case on each axis.
    const std::pair<double, double> bad[] = {{90.0001, 0}, {0, 180.5}, {nan, 0}, {0, nan}, {inf, 0}, {-90.0001, 0}};
    for (const auto& [latitude, longitude] : bad)
        EXPECT_FALSE(WeatherService::request(latitude, longitude).has_value()) << latitude << " " << longitude;
}

TEST(WeatherService, RequestHeadersAndRevalidation) {
    const auto plain = WeatherService::request(59.9, 10.7);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->method, QByteArray("GET"));
    EXPECT_EQ(plain->timeoutSeconds, 20);
    EXPECT_TRUE(plain->bypassCache);
    EXPECT_EQ(plain->header("User-Agent"), WeatherService::userAgent().toUtf8());
    EXPECT_EQ(plain->header("Accept"), QByteArray("application/json"));
    EXPECT_FALSE(plain->header("If-Modified-Since").has_value());

    // The date is sent exactly as given. Asking for the header in lower case also shows that
    // lookup ignores case.
    const auto conditional = WeatherService::request(59.9, 10.7, QStringLiteral("Tue, 01 Apr 2025 12:30:00 GMT"));
    EXPECT_EQ(conditional->header("if-modified-since"), QByteArray("Tue, 01 Apr 2025 12:30:00 GMT"));
}

TEST(WeatherService, RequestGoesOnlyToAUsableHost) {
    ServiceEndpoints local = ServiceEndpoints::defaults();
    // Plain http is accepted for this loopback origin, port included, and the path and query are
    // the same as for the default host.
    local.weather = *ServiceEndpoints::origin(QStringLiteral("http://127.0.0.1:8080"));
    const auto request = WeatherService::request(1, 2, std::nullopt, local);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->url.toString(),
              QStringLiteral("http://127.0.0.1:8080/weatherapi/locationforecast/2.0/compact?lat=1.0000&lon=2.0000"));

    ServiceEndpoints plain = local;
    // Set directly rather than through origin(), so the refusal has to come from request() and
    // attributionURL() themselves: http to a named host yields no URL.
    plain.weather = QUrl(QStringLiteral("http://weather.example"));
    EXPECT_FALSE(WeatherService::request(1, 2, std::nullopt, plain).has_value());
    EXPECT_FALSE(WeatherService::attributionURL(plain).has_value());
    EXPECT_EQ(WeatherService::attributionURL(local)->path(), QStringLiteral("/weatherapi/locationforecast/2.0/documentation"));
}

TEST(WeatherService, UserAgentNamesVersionOrDev) {
    EXPECT_TRUE(WeatherService::makeUserAgent(QStringLiteral("1.4")).startsWith(QStringLiteral("Quillmoor/1.4 (")));
    EXPECT_TRUE(WeatherService::makeUserAgent(QString()).startsWith(QStringLiteral("Quillmoor/dev (")));
    EXPECT_TRUE(WeatherService::makeUserAgent(std::nullopt).startsWith(QStringLiteral("Quillmoor/dev (")));
    EXPECT_TRUE(WeatherService::makeUserAgent(std::nullopt).endsWith(u')'));
    // Compares addresses, not text: userAgent() must return a reference to one lasting object.
    EXPECT_EQ(&WeatherService::userAgent(), &WeatherService::userAgent());
}

TEST(WeatherService, NextRefreshWaitsTenMinutesAtLeast) {
    // The expiry time is used once it is at least 600 seconds away; 300 ahead or 50 in the past
    // both become now + 600. With no expiry the wait is 1800 seconds.
    const double now = 1'000'000;
    EXPECT_EQ(WeatherService::nextRefresh(now + 300, now), now + 600);
    EXPECT_EQ(WeatherService::nextRefresh(std::nullopt, now), now + 1800);
    EXPECT_EQ(WeatherService::nextRefresh(now + 7200, now), now + 7200);
    EXPECT_EQ(WeatherService::nextRefresh(now - 50, now), now + 600);
}

TEST(WeatherService, HttpDate) {
    EXPECT_EQ(WeatherService::httpDate(QStringLiteral("Tue, 01 Apr 2025 12:30:00 GMT")), 1'743'510'600.0);
    const QLocale saved;
    // Day and month names in HTTP dates are English, so parsing must not follow a French default
    // locale.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    EXPECT_EQ(WeatherService::httpDate(QStringLiteral("Tue, 01 Apr 2025 12:30:00 GMT")), 1'743'510'600.0);
    QLocale::setDefault(saved);
    EXPECT_FALSE(WeatherService::httpDate(QStringLiteral("2025-04-01T12:30:00Z")).has_value());
    EXPECT_FALSE(WeatherService::httpDate(QString()).has_value());
    EXPECT_FALSE(WeatherService::httpDate(std::nullopt).has_value());
    // The zone is part of the format: the same date without GMT is refused, as is a day that does
    // not exist, such as 31 February.
    EXPECT_FALSE(WeatherService::httpDate(QStringLiteral("Tue, 01 Apr 2025 12:30:00")).has_value());
    EXPECT_FALSE(WeatherService::httpDate(QStringLiteral("Tue, 31 Feb 2025 12:30:00 GMT")).has_value());
}

TEST(WeatherError, Descriptions) {
    EXPECT_EQ(WeatherError::http(503).description(), QStringLiteral("The weather service returned status 503."));
    EXPECT_EQ(WeatherError::invalidResponse().description(),
              QStringLiteral("The weather service returned an unexpected response."));
    EXPECT_EQ(WeatherError::noPlace().description(), QStringLiteral("Choose a place for weather."));
    EXPECT_NE(WeatherError::http(500), WeatherError::http(501));
    EXPECT_EQ(WeatherService::attribution(), QStringLiteral("MET Norway · CC BY 4.0"));
}

}  // namespace
}  // namespace quillmoor
