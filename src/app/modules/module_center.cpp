#include "app/modules/module_center.h"

#include "app/modules/audio/audio_device_controller.h"
#include "app/modules/flights/flights_controller.h"
#include "app/modules/focus/focus_timer_controller.h"
#include "app/modules/today/day_plan_voice_controller.h"
#include "app/shell/main_thread_watchdog.h"
#include "core/foundation/calendar.h"
#include "core/foundation/json.h"

namespace quillmoor {
namespace {

TodayPlan storedPlan(const Preferences& defaults, double now) {
    if (const auto data = defaults.data(QString::fromLatin1(ModuleCenter::todayPlanKey))) {
        if (auto plan = json::decode<TodayPlan>(*data, json::KeyStyle::Exact))
            return std::move(*plan);
    }
    return TodayPlan(now, Calendar::current());
}

}  // namespace

ModuleCenter::ModuleCenter(Preferences& defaults, std::optional<QString> supportDirectory, double now,
                           QObject* parent)
    : QObject(parent),
      m_defaults(defaults),
      m_supportDirectory(std::move(supportDirectory)),
      m_settings(QuillmoorModuleSettings::load(defaults)),
      m_focus(std::make_unique<FocusTimerController>(defaults)),
      m_flights(std::make_unique<FlightsController>(defaults)),
      m_dayPlanner(std::make_unique<DayPlanVoiceController>()),
      m_watchdog(std::make_unique<MainThreadWatchdog>(m_supportDirectory.value_or(QString()))),
      m_audio(std::make_unique<AudioDeviceController>()),
      m_todayPlan(storedPlan(defaults, now)) {
    // Every finished focus phase or timer reaches the crown as the newest completion.
    connect(m_focus.get(), &FocusTimerController::transitioned, this, [this] {
        if (const auto& latest = m_focus->receipt().latest; latest && onNotice)
            onNotice(ModuleNotice::completion(*latest));
    });
}

ModuleCenter::~ModuleCenter() = default;

void ModuleCenter::setSettings(QuillmoorModuleSettings settings) {
    if (settings == m_settings)
        return;
    const bool musicActivityChanged = settings.showMusicActivity != m_settings.showMusicActivity;
    m_settings = std::move(settings);
    m_settings.save(m_defaults);
    applyEnabled();
    Q_EMIT settingsChanged();
    if (musicActivityChanged && onMusicActivityChange)
        onMusicActivityChange();
}

void ModuleCenter::setDropTargeted(bool value) {
    if (value == m_dropTargeted)
        return;
    m_dropTargeted = value;
    Q_EMIT crownStateChanged();
}

void ModuleCenter::setFlash(std::optional<ModuleFlash> flash) {
    if (flash == m_flash)
        return;
    m_flash = std::move(flash);
    Q_EMIT crownStateChanged();
}

void ModuleCenter::startWatchdog() {
    m_watchdog->start();
}

bool ModuleCenter::watchdogRunning() const {
    return m_watchdog->running();
}

void ModuleCenter::applyEnabled() {
    refreshFlightsAdmission();
}

void ModuleCenter::refreshFlightsAdmission() {
    if (!m_running)
        return;
    if (m_settings.isEnabled(QuillmoorModuleID::flights))
        m_flights->start();
    else
        m_flights->stop();
}

void ModuleCenter::checkDay(double) {}

void ModuleCenter::setTodayPlan(TodayPlan plan) {
    if (plan == m_todayPlan)
        return;
    m_todayPlan = std::move(plan);
    m_defaults.setData(QString::fromLatin1(todayPlanKey), json::toBytes(m_todayPlan.toJson()));
    Q_EMIT todayPlanChanged();
}

void ModuleCenter::setPrompter(Teleprompter prompter) {
    if (prompter == m_prompter)
        return;
    m_prompter = std::move(prompter);
    Q_EMIT prompterChanged();
}

void ModuleCenter::setPerspective(PerspectivePreferences perspective) {
    if (perspective == m_perspective)
        return;
    m_perspective = std::move(perspective);
    Q_EMIT perspectiveChanged();
}

void ModuleCenter::stop() {
    m_running = false;
    m_flights->stop();
    m_watchdog->stop();
}

}  // namespace quillmoor
