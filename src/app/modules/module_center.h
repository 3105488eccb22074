#pragma once

// Owner of every panel module's controller. The store creates it, starts it (watchdog,
// enabled modules, day check) and stops it.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QString>

#include "core/foundation/preferences.h"
#include "core/sessions/quillmoor_event.h"

namespace quillmoor {

class FlightsController;

// A notice raised by a module.
struct ModuleNotice {
    QString symbol;
    QString title;
    QString detail;
    QuillmoorEventKind kind = QuillmoorEventKind::completed;
    std::optional<CrownNotice> crown;
    std::optional<CurtainedNotice> curtained;
    std::optional<QString> occurrenceID;
    bool operator==(const ModuleNotice&) const = default;
};

class ModuleCenter {
public:
    ModuleCenter(Preferences& defaults, std::optional<QString> supportDirectory);
    ~ModuleCenter();
    ModuleCenter(const ModuleCenter&) = delete;
    ModuleCenter& operator=(const ModuleCenter&) = delete;

    const std::optional<QString>& supportDirectory() const { return m_supportDirectory; }
    FlightsController& flights() { return *m_flights; }
    const FlightsController& flights() const { return *m_flights; }

    bool running() const { return m_running; }
    void setRunning(bool running) { m_running = running; }
    void startWatchdog();
    bool watchdogRunning() const { return m_watchdog; }
    void applyEnabled();
    void checkDay(double now);
    // Stops every module controller and the watchdog, and clears the running mark.
    void stop();

    // Whether the teleprompter is playing or paused.
    bool prompterPlaying() const { return false; }

    std::function<void(const ModuleNotice&)> onNotice;
    std::function<bool()> isBusy;

private:
    Preferences& m_defaults;
    std::optional<QString> m_supportDirectory;
    std::unique_ptr<FlightsController> m_flights;
    bool m_running = false;
    bool m_watchdog = false;
};

}  // namespace quillmoor
