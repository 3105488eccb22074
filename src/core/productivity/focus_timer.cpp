#include "core/productivity/focus_timer.h"

#include <algorithm>

#include "core/foundation/raw_enum.h"

namespace quillmoor {
namespace {

constexpr std::array<const char*, 3> kFocusModeRaw{"pomodoro", "timer", "stopwatch"};
constexpr std::array<const char*, 3> kFocusPhaseRaw{"focus", "shortBreak", "longBreak"};

// Negative and not-a-number readings become 0.
double nonNegative(double value) {
    return value > 0 ? value : 0;
}

}  // namespace

QString toRaw(FocusMode mode) {
    return raw_enum::toRaw(kFocusModeRaw, mode);
}

std::optional<FocusMode> focusModeFromRaw(QStringView raw) {
    return raw_enum::fromRaw<FocusMode>(kFocusModeRaw, raw);
}

QString toRaw(FocusPhase phase) {
    return raw_enum::toRaw(kFocusPhaseRaw, phase);
}

std::optional<FocusPhase> focusPhaseFromRaw(QStringView raw) {
    return raw_enum::fromRaw<FocusPhase>(kFocusPhaseRaw, raw);
}

FocusConfiguration FocusConfiguration::validated() const {
    FocusConfiguration copy = *this;
    copy.focusMinutes = std::clamp(focusMinutes, 1, 180);
    copy.shortBreakMinutes = std::clamp(shortBreakMinutes, 1, 60);
    copy.longBreakMinutes = std::clamp(longBreakMinutes, 1, 90);
    copy.sessionsPerLongBreak = std::clamp(sessionsPerLongBreak, 2, 8);
    return copy;
}

FocusTimer::FocusTimer(const FocusConfiguration& configuration) : m_configuration(configuration.validated()) {}

FocusClock FocusTimer::clock(FocusMode mode) const {
    return m_clocks[static_cast<size_t>(mode)];
}

FocusClock& FocusTimer::clockRef(FocusMode mode) {
    return m_clocks[static_cast<size_t>(mode)];
}

void FocusTimer::start(FocusMode mode, double at) {
    FocusClock& clock = clockRef(mode);
    const bool countsDown = mode != FocusMode::stopwatch;
    switch (clock.state()) {
    case FocusClock::State::running:
        return;
    case FocusClock::State::paused:
        clock = FocusClock::running(countsDown ? at + clock.value() : at - clock.value());
        return;
    case FocusClock::State::idle:
        clock = FocusClock::running(at + duration(mode));
        return;
    }
}

void FocusTimer::pause(FocusMode mode, double at) {
    FocusClock& clock = clockRef(mode);
    if (clock.state() != FocusClock::State::running)
        return;
    if (mode == FocusMode::stopwatch) {
        clock = FocusClock::paused(nonNegative(at - clock.value()));
        return;
    }
    // At or past the deadline (or with a time that is not a number) the clock keeps running.
    if (at < clock.value())
        clock = FocusClock::paused(clock.value() - at);
}

double FocusTimer::duration(FocusPhase phase) const {
    switch (phase) {
    case FocusPhase::focus:
        return m_configuration.focusMinutes * 60.0;
    case FocusPhase::shortBreak:
        return m_configuration.shortBreakMinutes * 60.0;
    case FocusPhase::longBreak:
        return m_configuration.longBreakMinutes * 60.0;
    }
    return 0;
}

double FocusTimer::duration(FocusMode mode) const {
    switch (mode) {
    case FocusMode::pomodoro:
        return duration(m_phase);
    case FocusMode::timer:
        return m_timerDuration;
    case FocusMode::stopwatch:
        return 0;
    }
    return 0;
}

double FocusTimer::remaining(FocusMode mode, double at) const {
    if (mode == FocusMode::stopwatch)
        return 0;
    const FocusClock clock = this->clock(mode);
    switch (clock.state()) {
    case FocusClock::State::running:
        return nonNegative(clock.value() - at);
    case FocusClock::State::paused:
        return clock.value();
    case FocusClock::State::idle:
        return duration(mode);
    }
    return 0;
}

double FocusTimer::elapsed(FocusMode mode, double at) const {
    if (mode != FocusMode::stopwatch)
        return nonNegative(duration(mode) - remaining(mode, at));
    const FocusClock clock = this->clock(mode);
    switch (clock.state()) {
    case FocusClock::State::running:
        return nonNegative(at - clock.value());
    case FocusClock::State::paused:
        return clock.value();
    case FocusClock::State::idle:
        return 0;
    }
    return 0;
}

double FocusTimer::progress(FocusMode mode, double at) const {
    if (mode == FocusMode::stopwatch)
        return 0;
    const double length = duration(mode);
    if (!(length > 0))
        return 0;
    const double ratio = elapsed(mode, at) / length;
    if (!(ratio >= 0))
        return 0;
    return std::min(ratio, 1.0);
}

std::optional<FocusMode> FocusTimer::featured(std::span<const FocusMode> among) const {
    for (FocusMode mode : among) {
        if (isRunning(mode))
            return mode;
    }
    for (FocusMode mode : among) {
        if (clock(mode).state() == FocusClock::State::paused)
            return mode;
    }
    return std::nullopt;
}

bool FocusTimer::isInFocusSession() const {
    return (isActive(FocusMode::pomodoro) && m_phase == FocusPhase::focus) || isActive(FocusMode::timer) ||
           isActive(FocusMode::stopwatch);
}

}  // namespace quillmoor
