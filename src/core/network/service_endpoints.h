#pragma once

// The outside services' base addresses in one value. The public hosts are compiled in
// (CMake cache variables); tests and local setups pass their own value instead.

#include <optional>

#include <QtCore/QString>
#include <QtCore/QUrl>

namespace quillmoor {

struct ServiceEndpoints {
    QUrl weather;              // MET Norway locationforecast
    QUrl flightsBoard;         // the flight service's board; empty: no board
    QUrl flightsWeb;           // the flight service's web pages; empty: no links
    QUrl mixpanelUS;           // Mixpanel query API per region
    QUrl mixpanelEU;
    QUrl mixpanelIN;
    QUrl revenueCatAPI;        // RevenueCat API host (the "/v2/" path is added by its requests)
    QUrl revenueCatDashboard;  // RevenueCat web dashboard

    // The compiled-in hosts.
    static const ServiceEndpoints& defaults();

    // An origin ("https://host[:port]") from configuration text. Plain http is taken
    // only for a loopback host, so a setting can never send keys or places over the
    // network in the clear; anything with a path, query, fragment or user info is refused.
    static std::optional<QUrl> origin(const QString& text);

    // True when `url` is an origin that origin() would accept.
    static bool isAcceptable(const QUrl& url);

    // The Mixpanel API host of a region ("us", "eu", "in"); empty for any other text.
    QUrl mixpanel(const QString& region) const;

    bool operator==(const ServiceEndpoints&) const = default;
};

}  // namespace quillmoor
