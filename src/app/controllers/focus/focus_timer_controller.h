#pragma once

// Owner of the Focus module's timer, its history and its completion receipt; the pane,
// the crown, nudges and notice conditions read them. Every command is applied to a copy
// of the timer and committed only when the copy differs, so a command that changes
// nothing writes, arms and reports nothing. One wall-clock wait is armed for the next
// deadline; when deadlines pass (also while the app was closed or the machine slept)
// `catchUp` replays them in order, logs finished focus sessions at their scheduled
// ends and reports each phase change. The timer and the history are kept in the user
// defaults; the receipt lives for one run.

#include <functional>
#include <memory>

#include <QtCore/QObject>
#include <QtCore/QUuid>

#include "core/foundation/preferences.h"
#include "core/foundation/timer_source.h"
#include "core/focus/focus_completion_receipt.h"
#include "core/focus/focus_history.h"
#include "core/focus/focus_timer.h"

namespace quillmoor {

class SystemWake;

class FocusTimerController : public QObject {
    Q_OBJECT

public:
    static constexpr char timerKey[] = "focusTimer";
    static constexpr char historyKey[] = "focusHistory";
    // A deadline already past is handled this long after it is found, so a long absence
    // is replayed in batches that each let the event loop breathe.
    static constexpr double minimumWait = 0.05;

    using Clock = std::function<double()>;  // seconds since 1970

    // Reads the stored timer and history; a missing or unreadable one starts fresh.
    // Nothing is armed, written or reported here. `clock` defaults to the wall clock,
    // `timers` to waits on the wall clock.
    explicit FocusTimerController(Preferences& defaults, Clock clock = {}, std::shared_ptr<TimerSource> timers = {},
                                  QObject* parent = nullptr);
    ~FocusTimerController() override;
    Q_DISABLE_COPY_MOVE(FocusTimerController)

    // Fixtures (self-checks, tests) may set these directly: each is stored when it
    // changes, without arming or reporting anything.
    const FocusTimer& timer() const { return m_timer; }
    void setTimer(FocusTimer timer);
    const FocusHistory& history() const { return m_history; }
    void setHistory(FocusHistory history);
    const FocusCompletionReceipt& receipt() const { return m_receipt; }
    void setReceipt(FocusCompletionReceipt receipt);

    const FocusConfiguration& configuration() const { return m_timer.configuration(); }
    // The timer clamps it and moves a running phase by the change of its length.
    void setConfiguration(const FocusConfiguration& configuration);

    // Replays every deadline up to now (at most FocusTimer::maximumTransitions per call;
    // the rest follow `minimumWait` later), then arms the wait for the next one.
    QList<FocusTransition> catchUp();
    void select(FocusMode mode);
    // Catches up first; when that ended a phase of the selected mode the press only
    // brought the timer up to date. Otherwise pauses a running clock, starts any other.
    void toggle();
    // The selected mode's clock back to idle.
    void reset();
    // Ends the pomodoro phase uncounted: no history, no completion, no transition.
    void skip();
    // The timer's length, only while its clock is idle.
    void setTimerMinutes(double minutes);
    // Selects the timer and starts it afresh with this length.
    void startTimer(double minutes);
    // Selects the pomodoro and starts it; a running pomodoro is left as it is.
    void startPomodoro();
    // Clears the receipt only when `id` is its newest completion.
    void dismissCompletion(const QUuid& id);
    // Drops the deadline wait; the timer, history and receipt stay.
    void stop();

    // Catches up when `wake` reports a wake-up, while the module runs (from a catch-up
    // until `stop`).
    void watchWake(SystemWake& wake);

    // Whether a deadline wait is armed, and for how many seconds it was armed.
    bool boundaryArmed() const { return bool(m_boundary); }
    std::optional<double> boundaryWait() const { return m_boundary ? std::optional(m_boundaryWait) : std::nullopt; }

Q_SIGNALS:
    // The timer, the history or the receipt changed.
    void changed();
    // One phase change found by a catch-up; the receipt already holds it.
    void transitioned(const FocusTransition& transition);
    // After every committed command and every catch-up that found transitions.
    void stateChanged();

private:
    double now() const { return m_clock(); }
    void commit(const std::function<void(FocusTimer&)>& change);
    void persist();
    void schedule();

    Preferences& m_defaults;
    Clock m_clock;
    std::shared_ptr<TimerSource> m_timers;
    FocusTimer m_timer;
    FocusHistory m_history;
    FocusCompletionReceipt m_receipt;
    std::unique_ptr<TimerSource::Pending> m_boundary;
    double m_boundaryWait = 0;
    bool m_live = false;
};

}  // namespace quillmoor
