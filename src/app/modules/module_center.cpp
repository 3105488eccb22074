#include "app/modules/module_center.h"

#include "app/modules/flights/flights_controller.h"
#include "app/modules/focus/focus_timer_controller.h"
#include "app/modules/today/day_plan_voice_controller.h"
#include "app/shell/main_thread_watchdog.h"

namespace quillmoor {

ModuleCenter::ModuleCenter(Preferences& defaults, std::optional<QString> supportDirectory, QObject* parent)
    : QObject(parent),
      m_defaults(defaults),
      m_supportDirectory(std::move(supportDirectory)),
      m_settings(QuillmoorModuleSettings::load(defaults)),
      m_focus(std::make_unique<FocusTimerController>()),
      m_flights(std::make_unique<FlightsController>(defaults)),
      m_dayPlanner(std::make_unique<DayPlanVoiceController>()),
      m_watchdog(std::make_unique<MainThreadWatchdog>(m_supportDirectory.value_or(QString()))) {}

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

void ModuleCenter::setPrompter(Teleprompter prompter) {
    if (prompter == m_prompter)
        return;
    m_prompter = std::move(prompter);
    Q_EMIT prompterChanged();
}

void ModuleCenter::stop() {
    m_running = false;
    m_flights->stop();
    m_watchdog->stop();
}

}  // namespace quillmoor
