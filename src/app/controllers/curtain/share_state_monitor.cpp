/*
 * Turns calls, recordings, prompter takes and mirrored displays into a set of active triggers and
 * feeds it, with a time, to a ShareState value. start() hooks up the sources and takes the first
 * reading; later signals arrive through triggersChanged() or displaysChanged() and end in
 * update(). Changes are made on a copy of the state, which assign() compares with the current one,
 * so listeners hear only of real differences. After an update one timer is armed for the next
 * change the state will make by itself.
 */
#include "app/controllers/curtain/share_state_monitor.h"

#include <time.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include "app/controllers/modules/module_center.h"
#include "app/controllers/prompter/prompter_controller.h"
#include "app/platform/call_signal_monitor.h"
#include "app/platform/display_mirroring.h"
#include "app/controllers/recording/screen_recording_controller.h"
#include "core/foundation/boot_timer.h"

namespace quillmoor {

namespace {

double shareStateNow() {
    // This clock also counts time spent in suspend, so a hold that runs out while the machine
    // sleeps is over on waking.
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

}  // namespace

ShareStateMonitor::ShareStateMonitor(Preferences& defaults, ScreenRecordingController& screenRecording,
                                     ModuleCenter& modules, QObject* parent)
    : ShareStateMonitor(defaults, Inputs{}, parent) {
    // m_inputs.timers only borrows this object. m_release is declared after m_ownTimers and so is
    // destroyed before it.
    m_ownTimers = std::make_unique<BootTimerSource>();
    m_inputs.call = [] { return CallSignalMonitor::shared().state(); };
    // This and the prompter input keep references, so both controllers must outlive the monitor's
    // last reading.
    m_inputs.recording = [&screenRecording] { return screenRecording.state().isBusy(); };
    m_inputs.prompterTake = [&modules] { return modules.prompter().playing(); };
    m_inputs.mirroring = &DisplayMirroring::anyDisplayMirrored;
    m_inputs.timers = m_ownTimers.get();
    m_inputs.now = &shareStateNow;
    // Each change is handled after it has taken effect, once.
    m_connect = [this, &screenRecording, &modules] {
        const auto later = [this] {
            QMetaObject::invokeMethod(this, &ShareStateMonitor::triggersChanged, Qt::QueuedConnection);
        };
        connect(&CallSignalMonitor::shared(), &CallSignalMonitor::stateChanged, this, later);
        connect(&screenRecording, &ScreenRecordingController::stateChanged, this, later);
        connect(&modules.prompter(), &PrompterController::changed, this, later);
        // Qt follows XRandR's reconfigurations; the layout is read again at the end of each.
        if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            const auto watchScreen = [this](QScreen* screen) {
                connect(screen, &QScreen::geometryChanged, this, &ShareStateMonitor::displaysChanged,
                        Qt::QueuedConnection);
            };
            // Screens present at the start are watched here, later ones from screenAdded.
            for (QScreen* screen : QGuiApplication::screens())
                watchScreen(screen);
            connect(gui, &QGuiApplication::screenAdded, this, [this, watchScreen](QScreen* screen) {
                watchScreen(screen);
                displaysChanged();
            });
            connect(gui, &QGuiApplication::screenRemoved, this, &ShareStateMonitor::displaysChanged,
                    Qt::QueuedConnection);
        }
    };
}

// With given inputs m_connect stays empty, so start() reads once and connects nothing. An input
// left empty counts as a trigger that is off.
ShareStateMonitor::ShareStateMonitor(Preferences& defaults, Inputs inputs, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_inputs(std::move(inputs)), m_state(loadCurtainSetting(defaults)) {}

ShareStateMonitor::~ShareStateMonitor() = default;

void ShareStateMonitor::start() {
    if (m_running)
        return;
    m_running = true;
    if (m_connect)
        m_connect();
    // Read before apply(), because readTriggers() uses the cached mirroring value and does not ask
    // the displays itself.
    m_mirroring = m_inputs.mirroring && m_inputs.mirroring();
    apply(readTriggers());
}

QSet<ShareTrigger> ShareStateMonitor::readTriggers() const {
    return activeShareTriggers(m_inputs.call ? m_inputs.call() : std::nullopt, m_mirroring,
                               m_inputs.recording && m_inputs.recording(),
                               m_inputs.prompterTake && m_inputs.prompterTake());
}

void ShareStateMonitor::triggersChanged() {
    if (m_running)
        apply(readTriggers());
}

void ShareStateMonitor::displaysChanged() {
    if (!m_running)
        return;
    // Moving or resizing a screen often leaves mirroring as it was; the other triggers are then
    // not read again.
    const bool mirroring = m_inputs.mirroring && m_inputs.mirroring();
    if (mirroring == m_mirroring)
        return;
    m_mirroring = mirroring;
    apply(readTriggers());
}

void ShareStateMonitor::setSetting(CurtainSetting setting) {
    ShareState next = m_state;
    next.setSetting(setting);
    // Saved even when the setting is unchanged; assign() then just emits nothing.
    saveCurtainSetting(m_defaults, setting);
    assign(std::move(next));
}

void ShareStateMonitor::setHideDetailsNow(bool on) {
    ShareState next = m_state;
    next.setManual(on);
    assign(std::move(next));
}

void ShareStateMonitor::assign(ShareState state) {
    if (state == m_state)
        return;
    // Replaced before the signal, so a listener that calls state() sees the new value.
    m_state = std::move(state);
    Q_EMIT changed();
}

void ShareStateMonitor::apply(const QSet<ShareTrigger>& active) {
    update(active, m_inputs.now ? m_inputs.now() : shareStateNow());
}

void ShareStateMonitor::update(const QSet<ShareTrigger>& active, double now) {
    ShareState next = m_state;
    next.update(active, now);
    assign(std::move(next));
    schedule();
}

// One pending release at a time, for the moment the hold runs out.
void ShareStateMonitor::schedule() {
    m_release.reset();
    const std::optional<double> due = m_state.nextChange();
    if (!due || !m_inputs.timers)
        return;
    const double now = m_inputs.now ? m_inputs.now() : shareStateNow();
    // With a change due at 103.0 and the clock at 100.0 the wait is 3.0 s; a moment already past
    // gives 0 instead of a negative wait.
    m_release = m_inputs.timers->after(std::max(0.0, *due - now), [this] {
        m_release.reset();
        ShareState next = m_state;
        // The clock is read afresh here, and schedule() then arms again if the advanced state
        // still has a change ahead.
        next.advance(m_inputs.now ? m_inputs.now() : shareStateNow());
        assign(std::move(next));
        schedule();
    });
}

void ShareStateMonitor::reveal(CurtainPane pane) {
    ShareState next = m_state;
    next.reveal(pane);
    assign(std::move(next));
}

}  // namespace quillmoor

#include "moc_share_state_monitor.cpp"
