#pragma once

// The Focus module's three independent clocks: a pomodoro walking through focus phases
// and breaks, a count-down timer and a count-up stopwatch. A plain value with no clock
// of its own: every reading and change takes the moment (seconds since 1970).

#include <array>
#include <optional>
#include <span>

#include <QtCore/QString>
#include <QtCore/QStringView>

namespace quillmoor {

// Raw values are the case names.
enum class FocusMode : quint8 { pomodoro, timer, stopwatch };

inline constexpr std::array<FocusMode, 3> kAllFocusModes{FocusMode::pomodoro, FocusMode::timer,
                                                         FocusMode::stopwatch};

QString toRaw(FocusMode mode);
std::optional<FocusMode> focusModeFromRaw(QStringView raw);

// Raw values are the case names.
enum class FocusPhase : quint8 { focus, shortBreak, longBreak };

QString toRaw(FocusPhase phase);
std::optional<FocusPhase> focusPhaseFromRaw(QStringView raw);

// One clock: idle, running from an anchor, or paused holding a value. For a count-down
// clock the anchor is the deadline and the paused value the seconds remaining; for the
// stopwatch the anchor is the moment elapsed time counts from and the value the seconds
// elapsed.
class FocusClock {
public:
    enum class State : quint8 { idle, running, paused };

    static FocusClock idle() { return FocusClock(State::idle, 0); }
    static FocusClock running(double anchor) { return FocusClock(State::running, anchor); }
    static FocusClock paused(double value) { return FocusClock(State::paused, value); }

    State state() const { return m_state; }
    // The anchor while running, the value while paused, 0 while idle.
    double value() const { return m_value; }

    bool operator==(const FocusClock&) const = default;

private:
    FocusClock(State state, double value) : m_state(state), m_value(value) {}

    State m_state;
    double m_value;
};

// The pomodoro settings; `validated()` clamps each length into its range.
struct FocusConfiguration {
    int focusMinutes = 25;         // 1...180
    int shortBreakMinutes = 5;     // 1...60
    int longBreakMinutes = 15;     // 1...90
    int sessionsPerLongBreak = 4;  // 2...8
    bool autoStartBreaks = true;
    bool autoStartFocus = false;

    FocusConfiguration validated() const;
    bool operator==(const FocusConfiguration&) const = default;
};

class FocusTimer {
public:
    explicit FocusTimer(const FocusConfiguration& configuration = {});

    const FocusConfiguration& configuration() const { return m_configuration; }
    FocusMode selected() const { return m_selected; }
    FocusPhase phase() const { return m_phase; }
    int cycleSessions() const { return m_cycleSessions; }
    double timerDuration() const { return m_timerDuration; }

    // Starts or resumes one clock; a running clock is left alone and the others are
    // never touched.
    void start(FocusMode mode, double at);
    // Pauses a running clock. A count-down clock whose deadline has been reached keeps
    // running, so that its completion is not lost.
    void pause(FocusMode mode, double at);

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

    // Of the given modes in order, the first running one, else the first paused one.
    std::optional<FocusMode> featured(std::span<const FocusMode> among) const;
    std::optional<FocusMode> featured() const { return featured(kAllFocusModes); }

    // A pomodoro focus phase that has started (paused counts), or a timer or stopwatch
    // that is not idle.
    bool isInFocusSession() const;

    bool operator==(const FocusTimer&) const = default;

private:
    FocusClock& clockRef(FocusMode mode);

    FocusConfiguration m_configuration;
    FocusMode m_selected = FocusMode::pomodoro;
    FocusPhase m_phase = FocusPhase::focus;
    int m_cycleSessions = 0;
    double m_timerDuration = 300;
    std::array<FocusClock, 3> m_clocks{FocusClock::idle(), FocusClock::idle(), FocusClock::idle()};
};

}  // namespace quillmoor
