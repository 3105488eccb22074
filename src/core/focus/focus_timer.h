#pragma once

// The Focus module's three independent clocks: a pomodoro walking through focus phases
// and breaks, a count-down timer and a count-up stopwatch. A plain value with no clock
// of its own: every reading and change takes the moment (seconds since 1970).

#include <array>
#include <optional>
#include <span>
#include <type_traits>

#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include "core/foundation/json_fwd.h"

namespace quillmoor {

// Raw values are the case names.
enum class FocusMode : quint8 { pomodoro, timer, stopwatch };

inline constexpr std::array<FocusMode, 3> kAllFocusModes{FocusMode::pomodoro, FocusMode::timer,
                                                         FocusMode::stopwatch};

QString toRaw(FocusMode mode);
std::optional<FocusMode> focusModeFromRaw(QStringView raw);
json::Result<FocusMode> decodeJson(const json::Value& value, std::type_identity<FocusMode>);
// "Pomodoro", "Timer", "Stopwatch"; fixed, not translated.
QString title(FocusMode mode);
// The pomodoro and the timer count down; the stopwatch counts up.
constexpr bool countsDown(FocusMode mode) {
    return mode != FocusMode::stopwatch;
}

// Raw values are the case names.
enum class FocusPhase : quint8 { focus, shortBreak, longBreak };

QString toRaw(FocusPhase phase);
std::optional<FocusPhase> focusPhaseFromRaw(QStringView raw);
json::Result<FocusPhase> decodeJson(const json::Value& value, std::type_identity<FocusPhase>);
// "Focus", "Short break", "Long break", translated.
QString title(FocusPhase phase);

// One clock: idle, running from an anchor, or paused holding a value. For a count-down
// clock the anchor is the deadline and the paused value the seconds remaining; for the
// stopwatch the anchor is the moment elapsed time counts from and the value the seconds
// elapsed.
class FocusClock {
public:
    enum class State : quint8 { idle, running, paused };

    FocusClock() = default;
    static FocusClock idle() { return FocusClock(State::idle, 0); }
    static FocusClock running(double anchor) { return FocusClock(State::running, anchor); }
    static FocusClock paused(double value) { return FocusClock(State::paused, value); }

    State state() const { return m_state; }
    // The anchor while running, the value while paused, 0 while idle.
    double value() const { return m_value; }

    // Stored as an object holding exactly one of "idle", "running" and "paused".
    static json::Result<FocusClock> fromJson(const json::Value& value);
    QJsonValue toJson() const;

    bool operator==(const FocusClock&) const = default;

private:
    FocusClock(State state, double value) : m_state(state), m_value(value) {}

    State m_state = State::idle;
    double m_value = 0;
};

// The pomodoro settings; `validated()` clamps each length into its range.
struct FocusConfiguration {
    qint64 focusMinutes = 25;         // 1...180
    qint64 shortBreakMinutes = 5;     // 1...60
    qint64 longBreakMinutes = 15;     // 1...90
    qint64 sessionsPerLongBreak = 4;  // 2...8
    bool autoStartBreaks = true;
    bool autoStartFocus = false;

    FocusConfiguration validated() const;

    // Missing or null keys take the defaults; the numbers are kept as stored.
    static json::Result<FocusConfiguration> fromJson(const json::Value& value);
    QJsonValue toJson() const;

    bool operator==(const FocusConfiguration&) const = default;
};

// One completion reported by `FocusTimer::advance`.
struct FocusTransition {
    enum class Kind : quint8 { focusCompleted, breakCompleted, timerFinished };

    // `minutes` is the configured focus length, `endedAt` the deadline the phase ended at.
    static FocusTransition focusCompleted(qint64 minutes, double endedAt, FocusPhase next, bool autoStarted) {
        return {Kind::focusCompleted, minutes, endedAt, next, autoStarted, 0};
    }
    static FocusTransition breakCompleted(bool autoStarted) {
        return {Kind::breakCompleted, 0, 0, FocusPhase::focus, autoStarted, 0};
    }
    static FocusTransition timerFinished(double seconds) {
        return {Kind::timerFinished, 0, 0, FocusPhase::focus, false, seconds};
    }

    // The timer for a finished timer, else the pomodoro.
    FocusMode mode() const { return kind == Kind::timerFinished ? FocusMode::timer : FocusMode::pomodoro; }

    Kind kind = Kind::breakCompleted;
    qint64 minutes = 0;                   // focusCompleted
    double endedAt = 0;                   // focusCompleted
    FocusPhase next = FocusPhase::focus;  // focusCompleted: the break that follows
    bool autoStarted = false;             // focusCompleted, breakCompleted: the next phase started by itself
    double seconds = 0;                   // timerFinished: the timer's length

    bool operator==(const FocusTransition&) const = default;
};

class FocusTimer {
public:
    // The longest timer: 24 hours.
    static constexpr double maximumTimer = 86400;
    // Completions one `advance` reports at most; a later call goes on from there.
    static constexpr qsizetype maximumTransitions = 16;

    explicit FocusTimer(const FocusConfiguration& configuration = {});

    const FocusConfiguration& configuration() const { return m_configuration; }
    // Stores the configuration clamped. When the current phase's length changes, a
    // running pomodoro moves its deadline by the difference and a paused one keeps at
    // least a second; the timer and the stopwatch are never touched.
    void setConfiguration(const FocusConfiguration& configuration);

    FocusMode selected() const { return m_selected; }
    FocusPhase phase() const { return m_phase; }
    qint64 cycleSessions() const { return m_cycleSessions; }
    double timerDuration() const { return m_timerDuration; }

    void select(FocusMode mode) { m_selected = mode; }

    // Starts or resumes one clock; a running clock is left alone and the others are
    // never touched.
    void start(FocusMode mode, double at);
    // Pauses a running clock. A count-down clock whose deadline has been reached keeps
    // running, so that its completion is not lost.
    void pause(FocusMode mode, double at);
    // Pauses a running clock, starts any other.
    void toggle(FocusMode mode, double at);
    // Back to idle; the pomodoro also returns to a focus phase, and leaving a long
    // break starts a new cycle.
    void reset(FocusMode mode);
    // Ends the pomodoro phase at once, uncounted, and stops in the next phase.
    void skip();
    // Sets the timer length (whole seconds, 1...maximumTimer) while the timer is idle.
    void setTimerDuration(double seconds);
    // Completes every deadline up to `at`, each at its own deadline, in order.
    QList<FocusTransition> advance(double at);

    FocusClock clock(FocusMode mode) const;
    bool isRunning(FocusMode mode) const { return clock(mode).state() == FocusClock::State::running; }
    bool isActive(FocusMode mode) const { return clock(mode).state() != FocusClock::State::idle; }

    // A phase's configured length in seconds.
    double duration(FocusPhase phase) const;
    // A mode's full length in seconds: the current phase, the timer length, 0 for the stopwatch.
    double duration(FocusMode mode) const;

    // Seconds left of the pomodoro phase or the timer, never negative; 0 for the stopwatch.
    double remaining(FocusMode mode, double at) const;
    // Seconds run, never negative.
    double elapsed(FocusMode mode, double at) const;
    // Fraction 0 to 1 of the phase or timer; always 0 for the stopwatch.
    double progress(FocusMode mode, double at) const;

    // The deadline of a running pomodoro or timer.
    std::optional<double> deadline(FocusMode mode) const;
    // The earliest deadline of all clocks.
    std::optional<double> deadline() const;

    // Of the given modes in order, the first running one, else the first paused one.
    std::optional<FocusMode> featured(std::span<const FocusMode> among) const;
    std::optional<FocusMode> featured() const { return featured(kAllFocusModes); }

    bool isAnyRunning() const;
    bool isAnyActive() const;
    // A pomodoro focus phase, the timer or the stopwatch running now.
    bool isFocusing() const;
    // A pomodoro focus phase that has started (paused counts), or a timer or stopwatch
    // that is not idle.
    bool isInFocusSession() const;

    // The stored form; it also reads the older form with one clock for all modes.
    static json::Result<FocusTimer> fromJson(const json::Value& value);
    QJsonValue toJson() const;

    bool operator==(const FocusTimer&) const = default;

private:
    FocusClock& clockRef(FocusMode mode);
    FocusTransition completePhase(double endedAt);

    FocusConfiguration m_configuration;
    FocusMode m_selected = FocusMode::pomodoro;
    FocusPhase m_phase = FocusPhase::focus;
    qint64 m_cycleSessions = 0;
    double m_timerDuration = 300;
    std::array<FocusClock, 3> m_clocks{FocusClock::idle(), FocusClock::idle(), FocusClock::idle()};
};

}  // namespace quillmoor
