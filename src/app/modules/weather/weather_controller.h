#pragma once

// The Weather module's controller as the module center drives it.

#include "core/foundation/preferences.h"

namespace quillmoor {

class WeatherController {
public:
    explicit WeatherController(Preferences& defaults) : m_defaults(defaults) {}
    WeatherController(const WeatherController&) = delete;
    WeatherController& operator=(const WeatherController&) = delete;

    void start() { m_running = true; }
    void stop() { m_running = false; }
    bool running() const { return m_running; }

private:
    Preferences& m_defaults;
    bool m_running = false;
};

}  // namespace quillmoor
