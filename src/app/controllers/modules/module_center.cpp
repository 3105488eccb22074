/*
 * Builds the controllers behind the panel's modules, connects them to each other and runs them
 * according to the stored settings. The constructor creates them and wire() sets their callbacks,
 * through which notices reach onNotice and ring states become the crown's flash. From start() on,
 * applyEnabled() starts or stops controllers after a relevant settings change, and
 * updateVisibility() works out which module is showing from the running flag, the panel, the
 * selection and the settings. stop() ends the controllers and then saves what is still pending.
 * Without a support directory the center serves a self-check and leaves out the portal, wake,
 * presence and sound output connections.
 */
#include "app/controllers/modules/module_center.h"
#include "app/controllers/shortcuts/shortcut_center.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include "app/controllers/prompter/camera_mirror.h"
#include "app/controllers/prompter/prompter_controller.h"
#include "app/controllers/devices/mac_battery_monitor.h"
#include "app/controllers/audio/audio_device_controller.h"
#include "app/controllers/calendar/calendar_controller.h"
#include "app/controllers/clipboard/clipboard_monitor.h"
#include "app/controllers/devices/bluetooth_devices_controller.h"
#include "app/controllers/devices/device_announcements.h"
#include "app/controllers/flights/flights_controller.h"
#include "app/controllers/focus/focus_timer_controller.h"
#include "app/controllers/notes/notes_controller.h"
#include "app/controllers/shelf/downloads_watcher.h"
#include "app/controllers/shelf/shelf_controller.h"
#include "app/controllers/shelf/shelf_drops.h"
#include "app/controllers/sounds/noise_controller.h"
#include "app/controllers/sounds/noise_output_watch.h"
#include "app/controllers/today/day_plan_voice_controller.h"
#include "app/controllers/today/morning_plan_monitor.h"
#include "app/controllers/today/today_controller.h"
#include "app/controllers/today/weekly_summary_controller.h"
#include "app/controllers/weather/weather_controller.h"
#include "app/controllers/shelf/air_drop_sender.h"
#include "app/platform/color_picking.h"
#include "app/controllers/palette/custom_actions_controller.h"
#include "app/controllers/palette/keep_awake_controller.h"
#include "app/controllers/palette/screen_color_pick.h"
#include "app/platform/portal_color_picking.h"
#include "app/platform/qt_timer_source.h"
#include "app/platform/session_presence.h"
#include "app/platform/system_wake.h"
#include "app/controllers/lifecycle/display_preference.h"
#include "app/controllers/lifecycle/main_thread_watchdog.h"
#include "app/ui/quillmoor_theme.h"
#include "core/foundation/json.h"
#include "core/devices/bluetooth_audio_device.h"
#include "core/palette/custom_action.h"
#include "core/today/day_plan_draft.h"
#include "core/today/today_plan.h"

namespace quillmoor {

using namespace Qt::StringLiterals;

namespace {

QString moduleKey(const char* name) {
    return QString::fromLatin1(name);
}

// Seconds with a fraction: 1500 ms after the epoch is 1.5.
double moduleWallClock() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Unusable stored data is removed at once, so the key never holds an empty record.
YearViewPreferences storedYearView(Preferences& defaults) {
    // Bytes that do not decode and a record without `life` end alike: the key is removed, and the
    // next load finds nothing stored.
    const auto data = defaults.data(moduleKey(ModuleCenter::yearViewKey));
    if (!data)
        return {};
    auto decoded = json::decode<YearViewPreferences>(*data, json::KeyStyle::Exact);
    YearViewPreferences result = decoded ? std::move(*decoded) : YearViewPreferences{};
    if (!result.life)
        defaults.remove(moduleKey(ModuleCenter::yearViewKey));
    return result;
}

}  // namespace

// Members are initialised in the order the class declares them, not the order written here, so the
// clock, calendar, timers and support directory must be declared before the controllers that take
// them, and the shelf, sender and downloads watcher before the drops object. An empty clock falls
// back to the wall clock. `timers` is copied and not moved, because it is tested again for the
// today controller, which gets a coarser source of its own when none was given.
ModuleCenter::ModuleCenter(Preferences& defaults, std::optional<QString> supportDirectory, Clock clock,
                           Calendar calendar, std::shared_ptr<TimerSource> timers, QObject* parent)
    : QObject(parent),
      m_defaults(defaults),
      m_supportDirectory(std::move(supportDirectory)),
      m_clock(clock ? std::move(clock) : Clock(&moduleWallClock)),
      m_calendar(std::move(calendar)),
      m_timers(timers ? timers : std::make_shared<QtTimerSource>()),
      m_audio(std::make_unique<AudioDeviceController>()),
      m_devices(std::make_unique<BluetoothDevicesController>()),
      m_airDrop(std::make_unique<AirDropSender>()),
      m_battery(std::make_unique<MacBatteryMonitor>()),
      m_mirror(std::make_unique<CameraMirror>()),
      m_prompter(std::make_unique<PrompterController>(defaults, m_clock, m_timers)),
      m_keepAwake(std::make_unique<KeepAwakeController>(QDBusConnection::sessionBus(), m_clock)),
      m_downloads(std::make_unique<DownloadsWatcher>()),
      m_displayPreference(std::make_unique<DisplayPreference>(defaults)),
      m_settings(QuillmoorModuleSettings::load(defaults)),
      m_yearView(storedYearView(defaults)),
      m_hiddenFromCapture(defaults.boolean(moduleKey(hiddenFromCaptureKey)).value_or(true)),
      m_focus(std::make_unique<FocusTimerController>(defaults, m_clock)),
      m_clipboard(std::make_unique<ClipboardMonitor>(m_supportDirectory, defaults)),
      m_shelf(std::make_unique<ShelfController>(m_supportDirectory, defaults)),
      m_shelfDrops(std::make_unique<ShelfDrops>(*m_shelf, *m_airDrop, *m_downloads)),
      m_weather(std::make_unique<WeatherController>(defaults)),
      m_calendarController(std::make_unique<CalendarController>(
          defaults, m_supportDirectory.has_value(), [this] {
              // The live calendar with this center's clock and calendar; the rest as the controller defaults them.
              CalendarController::Platform platform;
              platform.clock = m_clock;
              platform.calendar = m_calendar;
              return platform;
          }())),
      m_flights(std::make_unique<FlightsController>(defaults)),
      m_notes(std::make_unique<NotesController>(defaults)),
      m_actions(std::make_unique<CustomActionsController>(defaults)),
      // Self-checks make no sound.
      m_noise(std::make_unique<NoiseController>(
          defaults, std::make_shared<NoisePlayer>(m_supportDirectory ? NoiseOutputFactory() : NoisePlayer::quietOutput()))),
      m_dayPlanner(std::make_unique<DayPlanVoiceController>(defaults, m_supportDirectory.has_value())),
      m_weekly(std::make_unique<WeeklySummaryController>(defaults, m_clock,
                                                         [calendar = m_calendar] { return calendar; })),
      // The nudges look every five minutes and may be a second late.
      m_today(std::make_unique<TodayController>(
          defaults, m_clock, m_calendar, *m_weekly,
          timers ? timers : std::make_shared<QtTimerSource>(Qt::VeryCoarseTimer))),
      m_watchdog(std::make_unique<MainThreadWatchdog>(m_supportDirectory.value_or(QString()))) {
    // The shortcut registry is loaded now, while the preferences still show whether this
    // is an existing install: loaded later, the keys this run wrote meanwhile would make a
    // fresh home look like an upgrade and show the upgrade note.
    m_shortcuts = std::make_shared<ShortcutCenter>(m_defaults);
    // Asked at each opening of the panel for the clipboard's paste target. It can be replaced; an
    // empty function means no target.
    frontmostApplication = &ClipboardMonitor::systemActiveWindow;
    // Until the panel lays itself out, the known screens follow the platform's here.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Refreshes the whole list for either signal. With the center as context object, both
        // connections end with it.
        const auto refreshScreens = [this] { m_displayPreference->refresh(DisplayPreference::platformScreens()); };
        connect(gui, &QGuiApplication::screenAdded, this, refreshScreens);
        connect(gui, &QGuiApplication::screenRemoved, this, refreshScreens);
    }
    // The desktop portal's colour sampler; self-checks pick nothing.
    if (m_supportDirectory)
        m_colorPicking = std::make_shared<PortalColorPicking>();
    // A deadline that passed while the machine slept is replayed on waking; self-checks
    // listen to no bus.
    if (m_supportDirectory) {
        // KDE Connect's daemon answers whether the drop targets offer sending.
        m_airDrop->watch(QDBusConnection::sessionBus());
        m_focus->watchWake(SystemWake::shared());
        // The morning invitation looks again when the machine wakes or the user returns.
        m_dayPlanner->monitor().watchWake(SystemWake::shared());
        // Kept as a member because two listen to it: the planner's monitor and, below, the noise
        // controller.
        m_dayPlannerPresence = SessionPresence::system(this);
        m_dayPlanner->monitor().watchPresence(*m_dayPlannerPresence);
        // Noise stops when the machine sleeps or the session is switched away.
        connect(&SystemWake::shared(), &SystemWake::goingToSleep, m_noise.get(), &NoiseController::suspend);
        connect(m_dayPlannerPresence.get(), &SessionPresence::sessionDeactivated, m_noise.get(),
                &NoiseController::suspend);
        m_noiseOutput = std::make_unique<NoiseOutputWatch>(PulseAudioClient::shared(), *m_noise);
    }
    // Comes last, since the callbacks reach into nearly all the controllers and the watchdog built
    // above.
    wire();
}

ModuleCenter::~ModuleCenter() = default;

// ---------------------------------------------------------------- wiring

void ModuleCenter::wire() {
    // The callbacks are stored in other objects, so they hold a guarded pointer: once the center
    // is gone they do nothing or answer false.
    QPointer<ModuleCenter> self(this);
    // Copied so that the planner's callbacks can still answer without the center.
    const Calendar calendar = m_calendar;
    const Clock clock = m_clock;

    // Reads the settings at each call, so switching the module takes effect without wiring again.
    const auto todayOn = [self] { return self && self->m_settings.isEnabled(QuillmoorModuleID::today); };
    m_today->enabled = todayOn;
    m_today->focusRunning = [self] { return self && self->m_focus->timer().isAnyRunning(); };
    m_today->onNotice = [self](const ModuleNotice& todayNotice) {
        if (self)
            self->notify(todayNotice);
    };
    m_today->onFlash = [self](const RingState& state, double seconds) {
        if (self)
            self->showFlash(state, seconds);
    };
    // Without the center, the planner gets a new plan made from the copied clock and calendar and
    // not a dangling reference.
    m_dayPlanner->plan = [self, calendar, clock] {
        return self ? self->m_today->plan() : TodayPlan(clock(), calendar);
    };
    m_dayPlanner->save = [self](const DayPlanDraft& draft, DayPlanMode mode) {
        if (!self)
            return;
        // The draft is applied to a copy, and the today controller receives the finished plan in
        // one step through setPlan().
        TodayPlan plan = self->m_today->plan();
        draft.apply(plan, mode, self->now());
        self->m_today->setPlan(std::move(plan));
    };
    m_dayPlanner->todayEnabled = todayOn;
    m_dayPlanner->now = clock;
    m_dayPlanner->calendar = [calendar] { return calendar; };

    // Every finished focus phase or timer reaches the crown as the newest completion.
    connect(m_focus.get(), &FocusTimerController::transitioned, this, [this] {
        // A transition may leave no latest completion; then there is nothing to tell.
        if (const auto& latest = m_focus->receipt().latest)
            notify(ModuleNotice::completion(*latest));
    });
    connect(m_focus.get(), &FocusTimerController::stateChanged, this, [this] {
        // Any running timer counts as focus seen, while the noise pairing below asks for a focus
        // phase alone. The pairing also runs when everything has stopped, since that is when the
        // noise has to end.
        if (m_focus->timer().isAnyRunning())
            m_today->focusSeen(now());
        pairNoiseWithFocus();
    });

    // Holds the player itself and not the controller or the center, so a stall can silence the
    // sound without going through their state.
    m_watchdog->onStall([player = m_noise->player()] { player->silence(); });

    m_audio->onBluetoothOutputAdded = [self](const AudioDevice& device) {
        if (self && self->m_settings.isEnabled(QuillmoorModuleID::devices))
            self->m_devices->audioDeviceConnected(device.name);
    };
    m_audio->onOutputLevelChange = [self](float volume, bool muted) {
        if (!self || !self->m_settings.showVolumeReading)
            return;
        // A muted output shows an empty ring whatever its volume: at 0.6 the ring reads 0 with the
        // muted tone, and 0.6 again once unmuted.
        self->showFlash(muted ? RingState::level(0, RingTone::muted) : RingState::level(volume, RingTone::volume), 1.4);
    };
    m_devices->onConnect = [self](const BluetoothAudioDevice& device) {
        if (!self)
            return;
        // The flash is optional, the notice is not: a device without a flash is still announced.
        if (const auto flash = headphonesFlash(device))
            self->showFlash(*flash, 2.4);
        self->notify(headphonesNotice(device));
    };
    m_actions->onResult = [self](const CustomAction& action, bool succeeded, const QString& detail) {
        // With the panel open the result gives no notice; the flag is read when the action ends,
        // not when it was started.
        if (self && !self->m_panelVisible)
            self->notify(CustomActionsController::resultNotice(action, succeeded, detail));
    };
    m_battery->onEvent = [self](const MacBatteryPolicy::Event& event) {
        if (self)
            self->announceBattery(event);
    };
    m_calendarController->onReminder = [self](const CalendarEntry& entry) {
        if (self)
            self->announceMeeting(entry, self->now());
    };
    m_keepAwake->onEnd = [self] {
        if (self)
            self->notify(KeepAwakeController::endedNotice());
    };
    m_flights->onNotice = [self](const ModuleNotice& flightsNotice) {
        if (self)
            self->notify(flightsNotice);
    };
    m_shelf->onNotice = [self](const ModuleNotice& shelfNotice) {
        if (self)
            self->notify(shelfNotice);
    };
    m_shelf->clock = clock;
    // The shelf's own preferences decide part of the downloads rule, so a change there has to be
    // weighed again with the module switch.
    m_shelf->onPreferencesChange = [self] {
        if (self)
            self->syncDownloads();
    };
    m_shelfDrops->onNotice = [self](const ModuleNotice& dropNotice) {
        if (self)
            self->notify(dropNotice);
    };
    // Once sending has begun, the drop highlight of the crown is taken back.
    m_shelfDrops->onSending = [self] {
        if (self)
            self->setDropTargeted(false);
    };
    m_shelfDrops->shelfOn = [self] { return self && self->m_settings.isEnabled(QuillmoorModuleID::shelf); };
}

bool ModuleCenter::shelfTakesDrops() const {
    return m_settings.isEnabled(QuillmoorModuleID::shelf);
}

bool ModuleCenter::ingestDrop(const QList<std::shared_ptr<ShelfItemProvider>>& providers, ShelfDropTarget target) {
    return m_shelfDrops->ingest(providers, target);
}

void ModuleCenter::sendDrop(const ShelfDropLoader::Batch& batch) {
    m_shelfDrops->send(batch);
}

// The common way out for all modules' notices; with no receiver set they are dropped.
void ModuleCenter::notify(const ModuleNotice& moduleNotice) {
    if (onNotice)
        onNotice(moduleNotice);
}

// ---------------------------------------------------------------- settings and capture

void ModuleCenter::setSettings(QuillmoorModuleSettings settings) {
    // Equal settings end here, so nothing is written, restarted or signalled for them.
    if (settings == m_settings)
        return;
    const QuillmoorModuleSettings old = std::exchange(m_settings, std::move(settings));
    // Saved before anything reacts, so whoever reads the preferences from here on finds the new
    // values.
    m_settings.save(m_defaults);
    // The enabled list in its order: a new navigation order of the same modules counts.
    if (old.enabled() != m_settings.enabled() || old.navigationOrder() != m_settings.navigationOrder() ||
        old.showBatteryReading != m_settings.showBatteryReading)
        applyEnabled();
    // Sent after applyEnabled(), so listeners meet controllers that already follow the new
    // settings.
    Q_EMIT settingsChanged();
    if (old.showMusicActivity != m_settings.showMusicActivity && onMusicActivityChange)
        onMusicActivityChange();
}

// Setting the same value again still stores it and calls the privacy callback, which lets the
// caller have it applied anew; the signal alone depends on a real change.
void ModuleCenter::setHiddenFromCapture(bool hidden) {
    const bool changed = hidden != m_hiddenFromCapture;
    m_hiddenFromCapture = hidden;
    m_defaults.setValue(hiddenFromCaptureKey, hidden);
    if (changed)
        Q_EMIT hiddenFromCaptureChanged();
    if (onCapturePrivacyChange)
        onCapturePrivacyChange();
}

// ---------------------------------------------------------------- lifecycle

void ModuleCenter::start() {
    if (m_running)
        return;
    // Set before applyEnabled(), which does nothing while the center is not running.
    m_running = true;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        m_displayPreference->refresh(DisplayPreference::platformScreens());
    m_watchdog->start();
    applyEnabled();
    m_today->checkDay(now());
}

bool ModuleCenter::watchdogRunning() const {
    return m_watchdog->running();
}

// Before start() a settings change is just stored, and start() applies it. Every module is gone
// through each time, not just the changed one, so the controllers' start and stop calls must bear
// being repeated.
void ModuleCenter::applyEnabled() {
    if (!m_running)
        return;
    const auto on = [this](QuillmoorModuleID id) { return m_settings.isEnabled(id); };
    if (on(QuillmoorModuleID::focus))
        m_focus->catchUp();
    else
        m_focus->stop();
    // Devices needs the audio controller too: its report of a new Bluetooth output is what wire()
    // passes on to the devices controller.
    if (on(QuillmoorModuleID::audio) || on(QuillmoorModuleID::devices))
        m_audio->start();
    else
        m_audio->stop();
    if (on(QuillmoorModuleID::clipboard))
        m_clipboard->start();
    else
        m_clipboard->stop();
    if (on(QuillmoorModuleID::shelf))
        m_shelf->start();
    else
        m_shelf->stop();
    if (on(QuillmoorModuleID::devices)) {
        // Being enabled is not enough: the devices controller waits until its page has been shown
        // once, which updateVisibility() records under this key. Later starts then run it at once.
        if (m_defaults.boolean(moduleKey(airPodsOpenedKey)).value_or(false))
            m_devices->running = true;
    } else {
        m_devices->stop();
    }
    if (on(QuillmoorModuleID::weather))
        m_weather->start();
    else
        m_weather->stop();
    if (on(QuillmoorModuleID::calendar))
        m_calendarController->start();
    else
        m_calendarController->stop();
    if (on(QuillmoorModuleID::flights))
        m_flights->start();
    else
        m_flights->stop();
    if (on(QuillmoorModuleID::today)) {
        m_today->startNudges();
        m_dayPlanner->resume();
    } else {
        m_today->stopNudges();
        m_dayPlanner->end(true);
        m_dayPlanner->stopMonitor();
    }
    // Enabling sounds starts nothing here; noise begins when it is played or when a focus phase is
    // paired with it.
    if (!on(QuillmoorModuleID::sounds))
        m_noise->stop();
    // Follows its own setting and not a module, which is why setSettings() compares that flag
    // separately.
    if (m_settings.showBatteryReading)
        m_battery->start();
    else
        m_battery->stop();
    // These two come last because they combine the new settings with other state: the shelf's
    // preferences, the panel and the selection.
    syncDownloads();
    updateVisibility();
}

void ModuleCenter::updateVisibility() {
    const auto showing = [this](QuillmoorModuleID id) {
        // All four must hold: with devices selected and enabled but the panel closed, nothing is
        // showing.
        return m_running && m_panelVisible && m_selected == id && m_settings.isEnabled(id);
    };
    const bool devicesShowing = showing(QuillmoorModuleID::devices);
    if (devicesShowing) {
        // Remembers the first showing for good, so applyEnabled() may run the devices controller
        // without the page from now on.
        m_defaults.setValue(airPodsOpenedKey, true);
        m_devices->running = true;
    }
    m_flights->setVisible(showing(QuillmoorModuleID::flights));
    m_devices->setVisible(devicesShowing);
    if (showing(QuillmoorModuleID::calendar))
        m_calendarController->refreshAuthorization();
}

// Repeats the flights part of applyEnabled() alone, leaving the other controllers untouched.
// Before start() it does nothing.
void ModuleCenter::refreshFlightsAdmission() {
    if (!m_running)
        return;
    if (m_settings.isEnabled(QuillmoorModuleID::flights))
        m_flights->start();
    else
        m_flights->stop();
}

void ModuleCenter::panelVisibilityChanged(bool visible) {
    // Stored first, because updateVisibility() below and the custom action results read it.
    m_panelVisible = visible;
    if (visible) {
        // Taken anew at each opening, so the target is the window active at that moment and not
        // one from an earlier opening.
        m_clipboard->pasteTarget = frontmostApplication ? frontmostApplication() : std::nullopt;
        m_today->checkDay(now());
    } else {
        // A paste still pending when the panel closes is dropped.
        m_clipboard->setPendingPaste(std::nullopt);
    }
    m_weekly->panelVisibilityChanged(visible, m_focus->history());
    if (!visible) {
        // Closing the panel ends what needs it in view: editing in the prompter, the planner's
        // panel work and the camera mirror. The prompter itself is not stopped here.
        m_prompter->setEditing(false);
        m_dayPlanner->panelClosed();
        m_mirror->stop();
    }
    // Runs for opening and closing alike, so flights and devices also learn that they are no
    // longer showing.
    updateVisibility();
}

void ModuleCenter::stop() {
    // Cleared first, so a callback raised while the controllers stop cannot bring any back through
    // applyEnabled() or syncDownloads(), which both test it.
    m_running = false;
    m_focus->stop();
    m_audio->stop();
    m_clipboard->stop();
    m_devices->stop();
    m_weather->stop();
    m_noise->stop();
    m_shelf->stop();
    m_today->stopNudges();
    m_dayPlanner->end(true);
    m_dayPlanner->stopMonitor();
    m_battery->stop();
    m_calendarController->stop();
    m_mirror->stop();
    m_keepAwake->release();
    m_keepAwake->clearActive();
    m_downloads->stop();
    m_flights->stop();
    m_watchdog->stop();
    m_prompter->stop();
    // Saved after the controllers have stopped, so changes made while stopping are included.
    saveKept();
}

// Stops nothing, so it can also be called while the center runs. Notes are written just when a
// draft waits; the prompter and the clipboard are flushed each time.
void ModuleCenter::saveKept() {
    if (m_notes->draftSavePending())
        m_notes->persist();
    m_prompter->flush();
    m_clipboard->flush();
}

void ModuleCenter::pairNoiseWithFocus() {
    const bool focusing = m_focus->timer().isFocusing();
    // Released before the checks below, so a held start does not outlast its focus phase even when
    // sounds or the pairing is off.
    if (!focusing)
        m_noise->focusStartHeld = false;
    if (!m_settings.isEnabled(QuillmoorModuleID::sounds) || !m_noise->withFocus())
        return;
    // Noise that already plays is left alone. If the user starts noise and then a focus phase,
    // nothing starts here, and at the end of the phase startedByFocus() is false, so the user's
    // noise goes on.
    if (focusing && !m_noise->playing())
        m_noise->play(true);
    else if (!focusing && m_noise->playing() && m_noise->startedByFocus())
        m_noise->stop();
}

// ---------------------------------------------------------------- selection and flash

void ModuleCenter::select(QuillmoorModuleID id) {
    // A disabled module is ignored and the selection stays; discover() has no such check.
    if (!m_settings.isEnabled(id))
        return;
    discover(id);
}

void ModuleCenter::discover(QuillmoorModuleID id) {
    // Leaving the prompter ends its run and the camera mirror; choosing it again while it is
    // selected interrupts neither.
    if (m_selected == QuillmoorModuleID::prompter && id != QuillmoorModuleID::prompter) {
        m_prompter->stop();
        m_mirror->stop();
    }
    setDiagnosticSelection(id);
    // Needs the new selection, so it follows the line above.
    updateVisibility();
}

// Changes the selection and signals it, nothing more: no controller is stopped and visibility is
// not worked out again, which discover() does around it.
void ModuleCenter::setDiagnosticSelection(QuillmoorModuleID id) {
    if (id == m_selected)
        return;
    m_selected = id;
    Q_EMIT selectedChanged();
}

void ModuleCenter::setEnabled(QuillmoorModuleID id, bool on) {
    // Refuses switching flights on while its controller does not allow it; switching off goes
    // through in any case.
    if (id == QuillmoorModuleID::flights && on && !m_flights->canEnable())
        return;
    // Works on a copy, because setSettings() compares with the current settings and would see no
    // change if they were edited in place.
    QuillmoorModuleSettings settings = m_settings;
    settings.set(id, on);
    setSettings(std::move(settings));
    // A selected module that was just switched off gives way to the inbox. This goes through
    // select(), so it happens when the inbox is enabled.
    if (!m_settings.isEnabled(m_selected))
        select(QuillmoorModuleID::inbox);
}

void ModuleCenter::setFlash(std::optional<ModuleFlash> flash) {
    // The end time is part of the flash, so the same ring state with a later deadline still counts
    // as a change.
    if (flash == m_flash)
        return;
    m_flash = std::move(flash);
    Q_EMIT crownStateChanged();
}

// The deadline and the timer are worked out separately: 1.2345 s sets the deadline exactly, while
// the wait becomes 1234.5 ms, rounded up to 1235. Zero or negative seconds give a wait of zero.
void ModuleCenter::showFlash(const RingState& state, double seconds) {
    setFlash(ModuleFlash{state, now() + seconds});
    // The newer wait replaces the older one, so an older flash never clears a newer one;
    // whole milliseconds rounded up, so the wait never ends before the deadline.
    m_flashEnd = m_timers->after(std::ceil(std::max(0.0, seconds) * 1000.0) / 1000.0, [this] {
        // Looks at the flash held now and clears it when its deadline has come by the center's
        // clock.
        if (m_flash && m_flash->until <= now())
            setFlash(std::nullopt);
    });
}

void ModuleCenter::setDropTargeted(bool value) {
    if (value == m_dropTargeted)
        return;
    m_dropTargeted = value;
    // The drop highlight and the flash share this signal, so a listener reads both again.
    Q_EMIT crownStateChanged();
}

// ---------------------------------------------------------------- stored modules

void ModuleCenter::setYearView(YearViewPreferences yearView) {
    // Compared before the move below replaces the old value. `life` alone decides whether anything
    // is stored and signalled.
    const bool same = yearView.life == m_yearView.life;
    m_yearView = std::move(yearView);
    if (same)
        return;
    // Having no `life` is stored as a missing key, the same state storedYearView() leaves behind
    // for unusable data.
    if (!m_yearView.life)
        m_defaults.remove(moduleKey(yearViewKey));
    else
        m_defaults.setData(yearViewKey, json::toBytes(m_yearView.toJson()));
    Q_EMIT yearViewChanged();
}

// ---------------------------------------------------------------- today

void ModuleCenter::focusOnCurrentTask() {
    // Without a current task no timer starts and the selection stays.
    if (!m_today->plan().current())
        return;
    m_focus->startPomodoro();
    select(QuillmoorModuleID::focus);
}

// ---------------------------------------------------------------- readings

void ModuleCenter::announceBattery(const MacBatteryPolicy::Event& event) {
    // The flash is shown for every event, the notice just for those whose announcement carries
    // one.
    const DeviceAnnouncement announcement = batteryAnnouncement(event);
    showFlash(announcement.flash, announcement.flashSeconds);
    if (announcement.notice)
        notify(*announcement.notice);
}

void ModuleCenter::startKeepAwake(KeepAwakeDuration duration) {
    m_keepAwake->startAndTell(duration, m_calendar.timeZone(), [this](const ModuleNotice& said) { notify(said); });
}

void ModuleCenter::pickColor() {
    if (!m_colorPicking)
        return;
    // The answer may come long after the call, when the user has picked, so the center is held
    // through a guarded pointer.
    QPointer<ModuleCenter> self(this);
    pickScreenColor(*m_colorPicking, [self](const ModuleNotice& said) {
        if (self)
            self->notify(said);
    });
}

// Collects while the center runs, the shelf is enabled and its preferences ask for it. It must be
// called whenever one of these changes; stop() instead stops the watcher directly.
void ModuleCenter::syncDownloads() {
    m_shelfDrops->collectDownloads(m_running && m_settings.isEnabled(QuillmoorModuleID::shelf) &&
                                   m_shelf->preferences().collectDownloads());
}

void ModuleCenter::announceMeeting(const CalendarEntry& entry, double at) {
    notify(CalendarController::reminderNotice(entry, at));
}

void ModuleCenter::setPanelWarming(bool warming) {
    if (warming == panelWarming)
        return;
    panelWarming = warming;
    Q_EMIT panelWarmingChanged();
}

// The constructor has normally made the registry already. The reference belongs to the shared
// pointer held here, so callers must not keep it beyond that.
ShortcutCenter& ModuleCenter::shortcuts() {
    if (!m_shortcuts)
        m_shortcuts = std::make_shared<ShortcutCenter>(m_defaults);
    return *m_shortcuts;
}

}  // namespace quillmoor

#include "moc_module_center.cpp"
