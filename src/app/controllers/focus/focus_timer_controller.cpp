/*
 * Moves a focus timer along two paths: commands edit a copy through `commit`, while the passing of
 * time goes through `catchUp`. Both end in `schedule`, which arms a single wait whose callback
 * runs `catchUp` again, so one deadline leads to the next without polling. Construction arms
 * nothing, so a stored deadline is handled after the first `catchUp` or the first command that
 * changes the timer.
 */
#include "app/controllers/focus/focus_timer_controller.h"

#include <algorithm>

#include <QtCore/QPointer>

#include "app/platform/system_wake.h"
#include "core/foundation/json.h"
#include "core/foundation/wall_clock_timer.h"

namespace quillmoor {
namespace {

// Missing data and data that fails to decode both end at `fresh`, so an unreadable entry costs the
// stored state but does not stop construction.
template <typename T>
T storedOr(const Preferences& defaults, const char* key, T fresh) {
    if (const auto data = defaults.data(QString::fromLatin1(key))) {
        if (auto decoded = json::decode<T>(*data, json::KeyStyle::Exact))
            return std::move(*decoded);
    }
    return fresh;
}

}  // namespace

FocusTimerController::FocusTimerController(Preferences& defaults, Clock clock, std::shared_ptr<TimerSource> timers,
                                           QObject* parent)
    : QObject(parent),
      m_defaults(defaults),
      m_clock(clock ? std::move(clock) : Clock(&WallClockTimer::now)),
      m_timers(timers ? std::move(timers) : std::make_shared<WallClockTimerSource>()),
      m_timer(storedOr(defaults, timerKey, FocusTimer(FocusConfiguration()))),
      m_history(storedOr(defaults, historyKey, FocusHistory())) {}

FocusTimerController::~FocusTimerController() = default;

// Does not call `schedule`, so a wait armed earlier keeps the previous timer's deadline until the
// next command or catch-up.
void FocusTimerController::setTimer(FocusTimer timer) {
    if (timer == m_timer)
        return;
    m_timer = std::move(timer);
    m_defaults.setData(timerKey, json::toBytes(m_timer.toJson()));
    Q_EMIT changed();
}

void FocusTimerController::setHistory(FocusHistory history) {
    if (history == m_history)
        return;
    m_history = std::move(history);
    m_defaults.setData(historyKey, json::toBytes(m_history.toJson()));
    Q_EMIT changed();
}

void FocusTimerController::setReceipt(FocusCompletionReceipt receipt) {
    if (receipt == m_receipt)
        return;
    m_receipt = std::move(receipt);
    Q_EMIT changed();
}

void FocusTimerController::persist() {
    m_defaults.setData(timerKey, json::toBytes(m_timer.toJson()));
    m_defaults.setData(historyKey, json::toBytes(m_history.toJson()));
}

void FocusTimerController::schedule() {
    m_boundary.reset();
    const std::optional<double> deadline = m_timer.deadline();
    if (!deadline)
        return;
    // With a deadline of 1000.0 and a clock at 1000.2 the difference is -0.2 and the wait becomes
    // 0.05; at 940.0 it is 60.
    m_boundaryWait = std::max(*deadline - now(), minimumWait);
    QPointer<FocusTimerController> self(this);
    m_boundary = m_timers->after(m_boundaryWait, [self] {
        if (self)
            self->catchUp();
    });
}

void FocusTimerController::commit(const std::function<void(FocusTimer&)>& change) {
    FocusTimer next = m_timer;
    change(next);
    if (next == m_timer)
        return;
    m_timer = std::move(next);
    // Listeners of `changed` run before the new timer is stored and its wait armed; listeners of
    // `stateChanged` run after both.
    Q_EMIT changed();
    persist();
    schedule();
    Q_EMIT stateChanged();
}

QList<FocusTransition> FocusTimerController::catchUp() {
    m_live = true;
    const double at = now();
    FocusTimer next = m_timer;
    const QList<FocusTransition> transitions = next.advance(at);
    if (next != m_timer) {
        m_timer = std::move(next);
        Q_EMIT changed();
    }
    if (!transitions.isEmpty()) {
        // Three transitions give three receipt records and three `transitioned` signals, but one
        // write and one `stateChanged` after the loop.
        for (const FocusTransition& transition : transitions) {
            // Logged at the session's scheduled end, not at the time of the replay.
            if (transition.kind == FocusTransition::Kind::focusCompleted)
                m_history.record(transition.minutes, transition.endedAt);
            m_receipt.record({QUuid::createUuid(), transition});
            Q_EMIT changed();
            Q_EMIT transitioned(transition);
        }
        persist();
        Q_EMIT stateChanged();
    }
    // Runs even when nothing ended: this arms the first wait after a launch, and a new one when
    // the old wait fired before its deadline.
    schedule();
    return transitions;
}

void FocusTimerController::select(FocusMode mode) {
    commit([mode](FocusTimer& timer) { timer.select(mode); });
}

void FocusTimerController::toggle() {
    // Read before the catch-up, so the press is judged by the mode selected when it came. If a
    // phase of that mode ran out just before the press, the catch-up reports it and the press
    // stops there, instead of acting on the state that followed.
    const FocusMode mode = m_timer.selected();
    const QList<FocusTransition> done = catchUp();
    if (std::ranges::any_of(done, [mode](const FocusTransition& t) { return t.mode() == mode; }))
        return;
    const double at = now();
    commit([mode, at](FocusTimer& timer) {
        if (timer.isRunning(mode))
            timer.pause(mode, at);
        else
            timer.start(mode, at);
    });
}

void FocusTimerController::reset() {
    commit([](FocusTimer& timer) { timer.reset(timer.selected()); });
}

void FocusTimerController::skip() {
    commit([](FocusTimer& timer) { timer.skip(); });
}

void FocusTimerController::setTimerMinutes(double minutes) {
    commit([minutes](FocusTimer& timer) { timer.setTimerDuration(minutes * 60); });
}

void FocusTimerController::startTimer(double minutes) {
    const double at = now();
    // One commit makes the four steps a single change for listeners. The reset comes before the
    // length because a length is accepted only while the clock is idle; 25 minutes are passed as
    // 1500 seconds.
    commit([minutes, at](FocusTimer& timer) {
        timer.select(FocusMode::timer);
        timer.reset(FocusMode::timer);
        timer.setTimerDuration(minutes * 60);
        timer.start(FocusMode::timer, at);
    });
}

void FocusTimerController::startPomodoro() {
    const double at = now();
    commit([at](FocusTimer& timer) {
        timer.select(FocusMode::pomodoro);
        timer.start(FocusMode::pomodoro, at);
    });
}

void FocusTimerController::setConfiguration(const FocusConfiguration& configuration) {
    commit([&configuration](FocusTimer& timer) { timer.setConfiguration(configuration); });
}

void FocusTimerController::dismissCompletion(const QUuid& id) {
    if (m_receipt.acknowledge(id))
        Q_EMIT changed();
}

void FocusTimerController::stop() {
    m_boundary.reset();
    m_live = false;
}

void FocusTimerController::watchWake(SystemWake& wake) {
    // `m_live` is checked at each wake-up, not when connecting, so this may be called before the
    // first catch-up.
    connect(&wake, &SystemWake::woke, this, [this] {
        if (m_live)
            catchUp();
    });
}

}  // namespace quillmoor

#include "moc_focus_timer_controller.cpp"
