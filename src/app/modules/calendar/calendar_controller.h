#pragma once

// The Calendar module's controller as the module center drives it. Not live (self-checks)
// means it never reads a calendar.

#include <functional>

#include "core/foundation/preferences.h"
#include "core/productivity/calendar_entry.h"

namespace quillmoor {

class CalendarController {
public:
    CalendarController(Preferences& defaults, bool live) : m_defaults(defaults), m_live(live) {}
    CalendarController(const CalendarController&) = delete;
    CalendarController& operator=(const CalendarController&) = delete;

    bool live() const { return m_live; }
    void start() { m_running = true; }
    void stop() {
        m_running = false;
        ++m_generation;
    }
    bool running() const { return m_running; }
    // While running and live, reads the calendar access again.
    void refreshAuthorization() {
        if (m_running && m_live)
            ++m_authorizationReads;
    }
    int authorizationReads() const { return m_authorizationReads; }

    // A meeting's reminder time has come.
    std::function<void(const CalendarEntry&)> onReminder;

private:
    Preferences& m_defaults;
    bool m_live;
    bool m_running = false;
    quint64 m_generation = 0;
    int m_authorizationReads = 0;
};

}  // namespace quillmoor
