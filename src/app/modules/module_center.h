#pragma once

// Owner of every panel module's controller and of the module settings. The store
// creates it, starts it (watchdog, enabled modules, day check) and stops it.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QObject>
#include <QtCore/QString>

#include "app/crown/module_notice.h"
#include "app/ui/ring_state.h"
#include "core/foundation/preferences.h"
#include "core/presentation/module_settings.h"
#include "core/presentation/notice_destination.h"
#include "core/presentation/quillmoor_modules.h"
#include "core/productivity/perspective_preferences.h"
#include "core/productivity/task_coach.h"
#include "core/productivity/teleprompter.h"
#include "core/productivity/today_plan.h"
#include "core/sessions/quillmoor_event.h"

namespace quillmoor {

class AudioDeviceController;
class DayPlanVoiceController;
class FlightsController;
class FocusTimerController;
class MainThreadWatchdog;
class ShortcutCenter;

// A short level reading a module raises, such as volume or battery, shown until `until`
// (seconds since 1970).
struct ModuleFlash {
    RingState state;
    double until = 0;
    bool operator==(const ModuleFlash&) const = default;
};

class ModuleCenter : public QObject {
    Q_OBJECT

public:
    static constexpr char todayPlanKey[] = "todayPlan";

    // Without a support directory (self-checks) the watchdog writes no log. Today's
    // plan is read from the user defaults; a missing or unreadable one starts empty
    // for the day of `now` in the user's calendar.
    ModuleCenter(Preferences& defaults, std::optional<QString> supportDirectory, double now,
                 QObject* parent = nullptr);
    ~ModuleCenter() override;
    ModuleCenter(const ModuleCenter&) = delete;
    ModuleCenter& operator=(const ModuleCenter&) = delete;

    const std::optional<QString>& supportDirectory() const { return m_supportDirectory; }
    FlightsController& flights() { return *m_flights; }
    const FlightsController& flights() const { return *m_flights; }
    FocusTimerController& focus() { return *m_focus; }
    const FocusTimerController& focus() const { return *m_focus; }
    DayPlanVoiceController& dayPlanner() { return *m_dayPlanner; }
    AudioDeviceController& audio() { return *m_audio; }
    const AudioDeviceController& audio() const { return *m_audio; }

    // A file drag hovers over the panel.
    bool dropTargeted() const { return m_dropTargeted; }
    void setDropTargeted(bool value);
    // The newest module flash; it stays until replaced or cleared.
    const std::optional<ModuleFlash>& flash() const { return m_flash; }
    void setFlash(std::optional<ModuleFlash> flash);
    MainThreadWatchdog& watchdog() { return *m_watchdog; }
    // The global shortcuts, over the registry stored in these defaults.
    ShortcutCenter& shortcuts();

    // Storing settings writes them under "modules", applies the enabled list, and tells
    // `onMusicActivityChange` when the music activity switch changed.
    const QuillmoorModuleSettings& settings() const { return m_settings; }
    void setSettings(QuillmoorModuleSettings settings);

    bool running() const { return m_running; }
    void setRunning(bool running) { m_running = running; }
    void startWatchdog();
    bool watchdogRunning() const;
    // Starts or stops the controllers of enabled modules; nothing before the center runs.
    void applyEnabled();
    // While running: Flights runs exactly when its module is enabled.
    void refreshFlightsAdmission();
    void checkDay(double now);
    // Stops every module controller and the watchdog, and clears the running mark.
    void stop();
    // The panel opened or closed.
    void panelVisibilityChanged(bool visible) { m_panelVisible = visible; }
    bool panelVisible() const { return m_panelVisible; }

    // Stored again whenever it changes.
    const TodayPlan& todayPlan() const { return m_todayPlan; }
    void setTodayPlan(TodayPlan plan);
    // None unless something provides a coach.
    TaskCoach* taskCoach() const { return m_taskCoach.get(); }
    void setTaskCoach(std::shared_ptr<TaskCoach> coach) { m_taskCoach = std::move(coach); }

    const Teleprompter& prompter() const { return m_prompter; }
    void setPrompter(Teleprompter prompter);
    // Whether the teleprompter is playing or paused.
    bool prompterPlaying() const { return m_prompter.isActive(); }

    const PerspectivePreferences& perspective() const { return m_perspective; }
    void setPerspective(PerspectivePreferences perspective);

    std::function<void(const ModuleNotice&)> onNotice;
    std::function<void()> onMusicActivityChange;
    std::function<bool()> isBusy;

Q_SIGNALS:
    void settingsChanged();
    void prompterChanged();
    void todayPlanChanged();
    void perspectiveChanged();
    // `dropTargeted` or `flash` changed.
    void crownStateChanged();

private:
    Preferences& m_defaults;
    std::optional<QString> m_supportDirectory;
    QuillmoorModuleSettings m_settings;
    std::unique_ptr<FocusTimerController> m_focus;
    std::unique_ptr<FlightsController> m_flights;
    std::unique_ptr<DayPlanVoiceController> m_dayPlanner;
    std::unique_ptr<MainThreadWatchdog> m_watchdog;
    std::unique_ptr<AudioDeviceController> m_audio;
    bool m_dropTargeted = false;
    std::optional<ModuleFlash> m_flash;
    TodayPlan m_todayPlan;
    std::shared_ptr<TaskCoach> m_taskCoach;
    Teleprompter m_prompter{QString(), 140, 22};
    PerspectivePreferences m_perspective;
    bool m_running = false;
    bool m_panelVisible = false;
    std::shared_ptr<ShortcutCenter> m_shortcuts;
};

}  // namespace quillmoor
