#pragma once

// Which country a place lies in, for the automatic temperature unit. Qt 6.4 on Debian
// has no geocoder, so the app's lookup answers none and "Auto" follows the time zone and
// the locale; the seam stays so a geocoder can answer later.

#include <functional>
#include <optional>

#include <QtCore/QString>

namespace quillmoor {

// Answers once with an ISO country code, or none; may answer before it returns.
using CountryLookup =
    std::function<void(double latitude, double longitude, std::function<void(std::optional<QString>)> answer)>;

inline CountryLookup noCountryLookup() {
    return [](double, double, const std::function<void(std::optional<QString>)>& answer) { answer(std::nullopt); };
}

}  // namespace quillmoor
