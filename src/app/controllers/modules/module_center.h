#pragma once

// Owner of every panel module's controller and of the module settings. The store
// creates it, starts it (watchdog, enabled modules, day check) and stops it; the panel
// opening and closing reach it through `panelVisibilityChanged`.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QTimer>

#include "app/controllers/crown/module_notice.h"
#include "app/controllers/year_view/year_view_fixture.h"
#include "app/ui/ring_state.h"
#include "core/foundation/calendar.h"
#include "core/foundation/preferences.h"
#include "core/foundation/timer_source.h"
#include "core/devices/mac_battery_policy.h"
#include "core/shelf/shelf_preferences.h"
#include "core/palette/keep_awake.h"
#include "core/modules/module_settings.h"
#include "core/modules/quillmoor_modules.h"
#include "core/year_view/year_view_preferences.h"

namespace quillmoor {

class AirDropSender;
class AudioDeviceController;
class BluetoothDevicesController;
class CalendarController;
class CalendarEntry;
class CameraMirror;
class ClipboardMonitor;
struct PasteTarget;
class ColorPicking;
class CustomActionsController;
class DayPlanVoiceController;
class DisplayPreference;
class DownloadsWatcher;
class FlightsController;
class FocusTimerController;
class KeepAwakeController;
class MacBatteryMonitor;
class MainThreadWatchdog;
class NoiseController;
class NoiseOutputWatch;
class NotesController;
class PrompterController;
class SessionPresence;
class ShelfController;
class ShelfDrops;
class ShelfItemProvider;
namespace ShelfDropLoader {
struct Batch;
}
class ShortcutCenter;
class TodayController;
class WeatherController;
class WeeklySummaryController;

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
    static constexpr char yearViewKey[] = "perspective";
    static constexpr char hiddenFromCaptureKey[] = "hiddenFromCapture";
    static constexpr char airPodsOpenedKey[] = "airPodsOpened";

    using Clock = std::function<double()>;  // seconds since 1970

    // Without a support directory (self-checks) the calendar and the day planner are
    // not live and the watchdog writes no log. Stored state is read here; nothing starts.
    // `timers` end the crown flash, put off the prompter's save and pace the nudges; Qt timers
    // when none.
    ModuleCenter(Preferences& defaults, std::optional<QString> supportDirectory, Clock clock = {},
                 Calendar calendar = Calendar::current(), std::shared_ptr<TimerSource> timers = {},
                 QObject* parent = nullptr);
    ~ModuleCenter() override;
    ModuleCenter(const ModuleCenter&) = delete;
    ModuleCenter& operator=(const ModuleCenter&) = delete;

    const std::optional<QString>& supportDirectory() const { return m_supportDirectory; }
    double now() const { return m_clock(); }
    const Calendar& calendar() const { return m_calendar; }

    FocusTimerController& focus() { return *m_focus; }
    const FocusTimerController& focus() const { return *m_focus; }
    AudioDeviceController& audio() { return *m_audio; }
    const AudioDeviceController& audio() const { return *m_audio; }
    ClipboardMonitor& clipboard() { return *m_clipboard; }
    BluetoothDevicesController& devices() { return *m_devices; }
    WeatherController& weather() { return *m_weather; }
    FlightsController& flights() { return *m_flights; }
    const FlightsController& flights() const { return *m_flights; }
    NotesController& notes() { return *m_notes; }
    CustomActionsController& actions() { return *m_actions; }
    AirDropSender& airDrop() { return *m_airDrop; }
    MacBatteryMonitor& battery() { return *m_battery; }
    CalendarController& calendarController() { return *m_calendarController; }
    CameraMirror& mirror() { return *m_mirror; }
    PrompterController& prompter() { return *m_prompter; }
    const PrompterController& prompter() const { return *m_prompter; }
    KeepAwakeController& keepAwake() { return *m_keepAwake; }
    DownloadsWatcher& downloads() { return *m_downloads; }
    DisplayPreference& displayPreference() { return *m_displayPreference; }
    ShelfController& shelf() { return *m_shelf; }
    NoiseController& noise() { return *m_noise; }
    DayPlanVoiceController& dayPlanner() { return *m_dayPlanner; }
    const DayPlanVoiceController& dayPlanner() const { return *m_dayPlanner; }
    WeeklySummaryController& weekly() { return *m_weekly; }
    TodayController& today() { return *m_today; }
    const TodayController& today() const { return *m_today; }
    MainThreadWatchdog& watchdog() { return *m_watchdog; }
    // The global shortcuts, over the registry stored in these defaults.
    ShortcutCenter& shortcuts();
    // The screen colour sampler; none where the platform offers none.
    void setColorPicking(std::shared_ptr<ColorPicking> picking) { m_colorPicking = std::move(picking); }

    // Stored under "modules" when it changes; a changed enabled list or battery reading
    // re-applies the modules; a changed music activity switch is reported.
    const QuillmoorModuleSettings& settings() const { return m_settings; }
    void setSettings(QuillmoorModuleSettings settings);

    // Every assignment is stored and reported, also one that keeps the value: X11
    // cannot keep windows out of captures, so the switch is kept for its callers only.
    bool hiddenFromCapture() const { return m_hiddenFromCapture; }
    void setHiddenFromCapture(bool hidden);
    std::function<void()> onCapturePrivacyChange;

    bool running() const { return m_running; }
    // Watchdog, enabled modules, then the day check; once until `stop`.
    void start();
    // Stops every controller; pending saves are written now.
    void stop();
    // Writes now what waits for a delayed save (the note's draft, the prompter's script, a
    // recorded copy), running or not.
    void saveKept();
    bool watchdogRunning() const;
    // While running: Flights runs exactly when its module is enabled.
    void refreshFlightsAdmission();

    // The panel opened or closed.
    void panelVisibilityChanged(bool visible);
    bool panelVisible() const { return m_panelVisible; }
    bool panelWarming = false;

    // Selection.
    QuillmoorModuleID selected() const { return m_selected; }
    // Only an enabled module; leaving the teleprompter stops it and the mirror.
    void select(QuillmoorModuleID id);
    // The same without the enabled test.
    void discover(QuillmoorModuleID id);
    // Self-checks: the selection and nothing else.
    void setDiagnosticSelection(QuillmoorModuleID id);
    // Flights cannot be turned on while its controller refuses.
    void setEnabled(QuillmoorModuleID id, bool on);

    // The short crown flash.
    const std::optional<ModuleFlash>& flash() const { return m_flash; }
    void setFlash(std::optional<ModuleFlash> flash);
    void showFlash(const RingState& state, double seconds);
    bool dropTargeted() const { return m_dropTargeted; }
    void setDropTargeted(bool value);

    // Drops on the notch. The shelf module is on, so the notch has a shelf half.
    bool shelfTakesDrops() const;
    // Takes the shelf's one-drop reservation and reads the drop later, for the shelf or
    // the nearby-sharing service; false when the shelf refused it (it said so itself).
    bool ingestDrop(const QList<std::shared_ptr<ShelfItemProvider>>& providers, ShelfDropTarget target);
    // Sends what a drop held, after saying what could not go.
    void sendDrop(const ShelfDropLoader::Batch& batch);

    // Starts a pomodoro on the day's current task and shows the focus module.
    void focusOnCurrentTask();

    // The year view: written at once; no life configuration removes the key.
    const YearViewPreferences& yearView() const { return m_yearView; }
    void setYearView(YearViewPreferences yearView);
    // Self-check renders only: the year view pane draws this moment, calendar and lens.
    std::optional<YearViewFixture> diagnosticYearView;

    // Readings.
    void announceBattery(const MacBatteryPolicy::Event& event);
    void startKeepAwake(KeepAwakeDuration duration);
    void pickColor();
    void syncDownloads();
    void announceMeeting(const CalendarEntry& entry, double now);

    std::function<void(const ModuleNotice&)> onNotice;
    std::function<void()> onMusicActivityChange;
    // The window in front, read when the panel opens as the clipboard's paste target
    // (X11's active window; none elsewhere).
    std::function<std::optional<PasteTarget>()> frontmostApplication;

    // Sets `panelWarming` and tells the panel's view, which mounts the content while warming.
    void setPanelWarming(bool warming);

Q_SIGNALS:
    void settingsChanged();
    void selectedChanged();
    void yearViewChanged();
    void hiddenFromCaptureChanged();
    // `dropTargeted` or `flash` changed.
    void crownStateChanged();
    // `panelWarming` changed through setPanelWarming.
    void panelWarmingChanged();

private:
    void wire();
    void applyEnabled();
    void updateVisibility();
    void pairNoiseWithFocus();
    void notify(const ModuleNotice& notice);

    Preferences& m_defaults;
    std::optional<QString> m_supportDirectory;
    Clock m_clock;
    Calendar m_calendar;
    std::shared_ptr<TimerSource> m_timers;

    std::unique_ptr<AudioDeviceController> m_audio;
    std::unique_ptr<BluetoothDevicesController> m_devices;
    std::unique_ptr<AirDropSender> m_airDrop;
    std::unique_ptr<MacBatteryMonitor> m_battery;
    std::unique_ptr<CameraMirror> m_mirror;
    std::unique_ptr<PrompterController> m_prompter;
    std::unique_ptr<KeepAwakeController> m_keepAwake;
    std::unique_ptr<DownloadsWatcher> m_downloads;
    std::unique_ptr<DisplayPreference> m_displayPreference;
    QuillmoorModuleSettings m_settings;
    YearViewPreferences m_yearView;
    bool m_hiddenFromCapture = true;
    std::unique_ptr<FocusTimerController> m_focus;
    std::unique_ptr<ClipboardMonitor> m_clipboard;
    std::unique_ptr<ShelfController> m_shelf;
    std::unique_ptr<ShelfDrops> m_shelfDrops;
    std::unique_ptr<WeatherController> m_weather;
    std::unique_ptr<CalendarController> m_calendarController;
    std::unique_ptr<FlightsController> m_flights;
    std::unique_ptr<NotesController> m_notes;
    std::unique_ptr<CustomActionsController> m_actions;
    std::unique_ptr<NoiseController> m_noise;
    // Moves playing noise to a new default output, or stops it on the built-in speakers.
    std::unique_ptr<NoiseOutputWatch> m_noiseOutput;
    std::unique_ptr<DayPlanVoiceController> m_dayPlanner;
    // The user's return to the machine, for the morning invitation.
    std::unique_ptr<SessionPresence> m_dayPlannerPresence;
    std::unique_ptr<WeeklySummaryController> m_weekly;
    std::unique_ptr<TodayController> m_today;
    std::unique_ptr<MainThreadWatchdog> m_watchdog;
    std::shared_ptr<ColorPicking> m_colorPicking;

    QuillmoorModuleID m_selected = QuillmoorModuleID::inbox;
    std::optional<ModuleFlash> m_flash;
    std::unique_ptr<TimerSource::Pending> m_flashEnd;
    bool m_dropTargeted = false;
    bool m_running = false;
    bool m_panelVisible = false;
    std::shared_ptr<ShortcutCenter> m_shortcuts;
};

}  // namespace quillmoor
