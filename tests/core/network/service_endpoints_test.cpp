/*
 * Checks which addresses may replace a service host, that the built-in hosts meet the same kind of
 * rule, and that printing a request shows header names without their values. The tests use literal
 * inputs and send nothing over the network.
 */
#include <gtest/gtest.h>

#include <QtCore/QDebug>

#include "core/network/http_request.h"
#include "core/network/service_endpoints.h"

namespace quillmoor {
namespace {

TEST(ServiceEndpoints, OverridesMustBeHttpsOrLoopbackHttp) {
    // Plain http is accepted for loopback hosts only, and the host is judged as a whole:
    // 127.0.0.1.evil.example merely begins like a loopback address and is refused. A lone trailing
    // slash is dropped from the result, while a path, query or user name makes the text
    // unacceptable.
    const struct {
        const char* text;
        const char* origin;  // nullptr: refused
    } cases[] = {
        {"https://weather.example", "https://weather.example"},
        {"https://weather.example/", "https://weather.example"},
        {"https://weather.example:8443", "https://weather.example:8443"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://localhost:9", "http://localhost:9"},
        {"http://[::1]:9", "http://[::1]:9"},
        {"http://weather.example", nullptr},
        {"http://127.0.0.1.evil.example", nullptr},
        {"http://10.0.0.1", nullptr},
        {"ftp://weather.example", nullptr},
        {"https://user:pw@weather.example", nullptr},
        {"https://weather.example/api", nullptr},
        {"https://weather.example?q=1", nullptr},
        {"weather.example", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const auto origin = ServiceEndpoints::origin(QString::fromLatin1(c.text));
        if (!c.origin) {
            EXPECT_FALSE(origin.has_value()) << c.text;
        } else {
            // Stops before the dereference below, which would be undefined on an empty optional.
            ASSERT_TRUE(origin.has_value()) << c.text;
            EXPECT_EQ(origin->toString(), QString::fromLatin1(c.origin)) << c.text;
        }
    }
}

TEST(ServiceEndpoints, CompiledInHosts) {
    const ServiceEndpoints& defaults = ServiceEndpoints::defaults();
    EXPECT_TRUE(ServiceEndpoints::isAcceptable(defaults.weather));
    EXPECT_TRUE(ServiceEndpoints::isAcceptable(defaults.revenueCatAPI));
    EXPECT_TRUE(ServiceEndpoints::isAcceptable(defaults.revenueCatDashboard));
    for (const char* region : {"us", "eu", "in"})
        EXPECT_TRUE(ServiceEndpoints::isAcceptable(defaults.mixpanel(QString::fromLatin1(region)))) << region;
    // Region codes match by exact case; an unknown one gives an empty URL rather than some other
    // region's host.
    EXPECT_TRUE(defaults.mixpanel(QStringLiteral("EU")).isEmpty());
}

TEST(HttpRequest, PrintsNoHeaderValues) {
    // The method is left unset, and the description then shows GET.
    HttpRequest request;
    request.url = QUrl(QStringLiteral("https://api.example/v2/projects"));
    request.headers = {{"Authorization", "Bearer sk_secret_value"}, {"Accept", "application/json"}};
    EXPECT_EQ(request.description(), QStringLiteral("GET https://api.example/v2/projects [Authorization, Accept]"));
    // The stream operator is a second way for a request to reach a log, so it is checked apart
    // from description().
    QString printed;
    QDebug(&printed) << request;
    EXPECT_FALSE(printed.contains(QStringLiteral("sk_secret_value")));
    EXPECT_TRUE(printed.contains(QStringLiteral("Authorization")));
    // Lookup ignores the case of the name and does return the value, which only the printed forms
    // leave out.
    EXPECT_EQ(request.header("authorization"), QByteArray("Bearer sk_secret_value"));
    EXPECT_FALSE(request.header("Cookie").has_value());
}

}  // namespace
}  // namespace quillmoor
