/*
 * Turns host texts into checked origins and hands them out as one value. Compiled-in and
 * configured texts both pass through origin(), which relies on isAcceptable() for the rules and
 * then normalizes the result.
 */
#include "core/network/service_endpoints.h"

#include <QtCore/QStringList>

namespace quillmoor {
namespace {

bool isLoopback(const QString& host) {
    if (host == u"localhost" || host == u"::1")
        return true;
    const QStringList parts = host.split(u'.');
    if (parts.size() != 4 || parts[0] != u"127")
        return false;
    for (const QString& part : parts) {
        bool ok = false;
        const uint n = part.toUInt(&ok, 10);
        if (!ok || n > 255 || part.isEmpty() || part.size() > 3)
            return false;
    }
    return true;
}

// A text origin() refuses, an empty one included, becomes an empty QUrl, which the flight fields
// read as switched off.
QUrl compiledIn(const char* text) {
    return ServiceEndpoints::origin(QString::fromUtf8(text)).value_or(QUrl());
}

}  // namespace

bool ServiceEndpoints::isAcceptable(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    // A lone slash passes here because origin() removes it, so both spellings end as equal values.
    if (!url.path().isEmpty() && url.path() != u"/")
        return false;
    const QString scheme = url.scheme();
    if (scheme == u"https")
        return true;
    return scheme == u"http" && isLoopback(url.host());
}

std::optional<QUrl> ServiceEndpoints::origin(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!isAcceptable(url))
        return std::nullopt;
    return url.adjusted(QUrl::StripTrailingSlash | QUrl::RemovePath);
}

const ServiceEndpoints& ServiceEndpoints::defaults() {
    // Initializers are matched to fields by position, and all are QUrl, so a swapped pair would
    // compile unnoticed. The static is built once, on the first call.
    static const ServiceEndpoints endpoints{
        compiledIn(QUILLMOOR_WEATHER_HOST),       compiledIn(QUILLMOOR_FLIGHTS_BOARD_HOST),
        compiledIn(QUILLMOOR_FLIGHTS_WEB_HOST),   compiledIn(QUILLMOOR_MIXPANEL_US_HOST),
        compiledIn(QUILLMOOR_MIXPANEL_EU_HOST),   compiledIn(QUILLMOOR_MIXPANEL_IN_HOST),
        compiledIn(QUILLMOOR_REVENUECAT_API_HOST), compiledIn(QUILLMOOR_REVENUECAT_DASHBOARD_HOST),
    };
    return endpoints;
}

// Matching is exact, so "US" also gives the empty URL.
QUrl ServiceEndpoints::mixpanel(const QString& region) const {
    if (region == u"us")
        return mixpanelUS;
    if (region == u"eu")
        return mixpanelEU;
    if (region == u"in")
        return mixpanelIN;
    return {};
}

}  // namespace quillmoor
