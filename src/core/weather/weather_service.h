#pragma once

// The forecast service (MET Norway locationforecast 2.0, "compact"): the request, the
// User-Agent it asks for, the refresh rule and the attribution its terms require.

#include <optional>

#include <QtCore/QString>
#include <QtCore/QUrl>

#include "core/network/http_request.h"
#include "core/network/service_endpoints.h"

namespace quillmoor::WeatherService {

// The largest answer body the decoder reads.
inline constexpr qsizetype maximumBytes = 4194304;

// "MET Norway · CC BY 4.0", the credit line under the forecast.
QString attribution();

// The API's documentation page on the forecast host; none when the host is not usable.
std::optional<QUrl> attributionURL(const ServiceEndpoints& endpoints = ServiceEndpoints::defaults());

// "Quillmoor/<version> (<web address>)", "dev" standing in for a missing version.
QString makeUserAgent(const std::optional<QString>& version);

// The User-Agent of this build, the same for every request of a run.
const QString& userAgent();

// The forecast request for a place; none for coordinates out of range or a host that
// is not usable. "If-Modified-Since" is sent only when given.
std::optional<HttpRequest> request(double latitude, double longitude,
                                   const std::optional<QString>& ifModifiedSince = std::nullopt,
                                   const ServiceEndpoints& endpoints = ServiceEndpoints::defaults());

// When to ask again: the "Expires" time, else in 30 minutes, but never sooner than 10.
double nextRefresh(std::optional<double> expires, double now);

// An HTTP date ("Tue, 01 Apr 2025 12:30:00 GMT") as seconds since 1970.
std::optional<double> httpDate(const std::optional<QString>& text);

}  // namespace quillmoor::WeatherService
