#pragma once

#include <variant>

#include <QtCore/QString>

#include "core/foundation/json_fwd.h"

namespace quillmoor {

// Failures of the weather feed; the description is the sentence the user sees, shown
// as written.
class WeatherError {
public:
    enum class Kind : quint8 { http, invalidResponse, emptyForecast, noPlace };

    static WeatherError http(int status) { return WeatherError(Kind::http, status); }
    static WeatherError invalidResponse() { return WeatherError(Kind::invalidResponse); }
    static WeatherError emptyForecast() { return WeatherError(Kind::emptyForecast); }
    static WeatherError noPlace() { return WeatherError(Kind::noPlace); }

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }  // the status code of http, else 0

    QString description() const;

    bool operator==(const WeatherError&) const = default;

private:
    explicit WeatherError(Kind kind, int status = 0) : m_kind(kind), m_status(status) {}

    Kind m_kind;
    int m_status;
};

// A forecast answer is refused with the feed's own error, or with the JSON reader's
// error (not JSON, a missing key, a wrong type) passed through unchanged.
using WeatherFailure = std::variant<WeatherError, json::DecodeError>;

}  // namespace quillmoor
