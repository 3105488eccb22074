/*
 * Runs a pomodoro, a countdown timer and a stopwatch side by side without any ticking: each
 * reading is computed from the time the caller passes in. A running countdown stores its deadline,
 * a running stopwatch the moment at which it read zero, and a paused clock the seconds left or
 * elapsed. Deadlines take effect only in advance(), so the caller has to call it, and deadline()
 * tells when the next one falls. The phase, the session count and the configuration belong to the
 * pomodoro alone. The last part stores and restores all of this as JSON.
 */
#include "core/focus/focus_timer.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonObject>

#include "core/foundation/checked_math.h"
#include "core/foundation/raw_enum.h"

namespace quillmoor {
namespace {

// Both tables follow the order of their enumerators. The words are also the stored form, so
// changing one makes older stored data unreadable.
constexpr std::array<const char*, 3> kFocusModeRaw{"pomodoro", "timer", "stopwatch"};
constexpr std::array<const char*, 3> kFocusPhaseRaw{"focus", "shortBreak", "longBreak"};

// Negative and not-a-number readings become 0.
double nonNegative(double value) {
    return value > 0 ? value : 0;
}

qint64 phaseMinutes(const FocusConfiguration& configuration, FocusPhase phase) {
    switch (phase) {
    case FocusPhase::focus:
        return configuration.focusMinutes;
    case FocusPhase::shortBreak:
        return configuration.shortBreakMinutes;
    case FocusPhase::longBreak:
        return configuration.longBreakMinutes;
    }
    return 0;
}

}  // namespace

QString toRaw(FocusMode mode) {
    return raw_enum::toRaw(kFocusModeRaw, mode);
}

std::optional<FocusMode> focusModeFromRaw(QStringView raw) {
    return raw_enum::fromRaw<FocusMode>(kFocusModeRaw, raw);
}

json::Result<FocusMode> decodeJson(const json::Value& value, std::type_identity<FocusMode>) {
    return raw_enum::decode<FocusMode>(kFocusModeRaw, value, "focus mode");
}

QString title(FocusMode mode) {
    switch (mode) {
    case FocusMode::pomodoro:
        return QStringLiteral("Pomodoro");
    case FocusMode::timer:
        return QStringLiteral("Timer");
    case FocusMode::stopwatch:
        return QStringLiteral("Stopwatch");
    }
    return {};
}

QString toRaw(FocusPhase phase) {
    return raw_enum::toRaw(kFocusPhaseRaw, phase);
}

std::optional<FocusPhase> focusPhaseFromRaw(QStringView raw) {
    return raw_enum::fromRaw<FocusPhase>(kFocusPhaseRaw, raw);
}

json::Result<FocusPhase> decodeJson(const json::Value& value, std::type_identity<FocusPhase>) {
    return raw_enum::decode<FocusPhase>(kFocusPhaseRaw, value, "focus phase");
}

QString title(FocusPhase phase) {
    switch (phase) {
    case FocusPhase::focus:
        //: Focus phase.
        return QCoreApplication::translate("QuillmoorCore", "Focus");
    case FocusPhase::shortBreak:
        //: Focus phase.
        return QCoreApplication::translate("QuillmoorCore", "Short break");
    case FocusPhase::longBreak:
        //: Focus phase.
        return QCoreApplication::translate("QuillmoorCore", "Long break");
    }
    return {};
}

FocusConfiguration FocusConfiguration::validated() const {
    FocusConfiguration copy = *this;
    copy.focusMinutes = std::clamp<qint64>(focusMinutes, 1, 180);
    copy.shortBreakMinutes = std::clamp<qint64>(shortBreakMinutes, 1, 60);
    copy.longBreakMinutes = std::clamp<qint64>(longBreakMinutes, 1, 90);
    // The lower bound also keeps the divisor in skip() and completePhase() from being zero.
    copy.sessionsPerLongBreak = std::clamp<qint64>(sessionsPerLongBreak, 2, 8);
    return copy;
}

// Applies new lengths to a pomodoro under way without losing the time already spent: the deadline
// or the time left moves by the difference between the old and new length of the current phase.
// Lengths of the other phases are picked up when those phases start.
void FocusTimer::setConfiguration(const FocusConfiguration& configuration) {
    const FocusConfiguration old = m_configuration.validated();
    m_configuration = configuration.validated();
    const qint64 before = phaseMinutes(old, m_phase);
    const qint64 after = phaseMinutes(m_configuration, m_phase);
    if (before == after)
        return;
    // In seconds. Going from 25 to 30 minutes gives 300, so a deadline of 1000 becomes 1300.
    const double delta = double(after - before) * 60;
    FocusClock& pomodoro = clockRef(FocusMode::pomodoro);
    switch (pomodoro.state()) {
    case FocusClock::State::running:
        // May land in the past; the next advance then completes the phase.
        pomodoro = FocusClock::running(pomodoro.value() + delta);
        return;
    case FocusClock::State::paused: {
        // With 200 seconds left, a cut from 25 to 20 minutes would give -100; the clock is then
        // held at 1 second, so a paused phase never has zero or less time left because of a new
        // setting.
        const double left = pomodoro.value() + delta;
        pomodoro = FocusClock::paused(left > 1 ? left : 1);
        return;
    }
    case FocusClock::State::idle:
        return;  // its length is taken when it starts
    }
}

FocusTimer::FocusTimer(const FocusConfiguration& configuration) : m_configuration(configuration.validated()) {}

FocusClock FocusTimer::clock(FocusMode mode) const {
    return m_clocks[static_cast<size_t>(mode)];
}

// The changeable slot behind clock(), which returns a copy. The mode's number is the index into
// the array.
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
        // With 90 seconds stored and a resume at 1000, a countdown gets the deadline 1090 and a
        // stopwatch the zero point 910, so the time spent paused counts for neither.
        clock = FocusClock::running(countsDown ? at + clock.value() : at - clock.value());
        return;
    case FocusClock::State::idle:
        // The stopwatch has a duration of 0, so this one line gives it its start time and a
        // countdown its deadline.
        clock = FocusClock::running(at + duration(mode));
        return;
    }
}

// A countdown that is already due is left for advance() to complete. Pausing it would hide the
// deadline from advance(), and the completion would not be reported.
void FocusTimer::pause(FocusMode mode, double at) {
    FocusClock& clock = clockRef(mode);
    if (clock.state() != FocusClock::State::running)
        return;
    if (mode == FocusMode::stopwatch) {
        // A caller's time before the zero point, as after the system clock is set back, gives 0
        // instead of a negative reading.
        clock = FocusClock::paused(nonNegative(at - clock.value()));
        return;
    }
    // At or past the deadline (or with a time that is not a number) the clock keeps running.
    if (at < clock.value())
        clock = FocusClock::paused(clock.value() - at);
}

void FocusTimer::toggle(FocusMode mode, double at) {
    if (isRunning(mode))
        pause(mode, at);
    else
        start(mode, at);
}

// Puts one clock back to idle; for the pomodoro it also returns to a focus phase of full length.
void FocusTimer::reset(FocusMode mode) {
    clockRef(mode) = FocusClock::idle();
    if (mode != FocusMode::pomodoro)
        return;
    // Leaving a long break ends the cycle. From a focus phase or a short break the count of
    // finished sessions stays, so the next long break comes as planned.
    if (m_phase == FocusPhase::longBreak)
        m_cycleSessions = 0;
    m_phase = FocusPhase::focus;
}

// Moves to the next phase without reporting a transition and leaves it idle, whatever the
// automatic start settings say.
void FocusTimer::skip() {
    switch (m_phase) {
    // The test for at least one session is needed because 0 divides evenly and would give a long
    // break at once. A long break can be due here when two sessions are finished and the setting
    // is lowered from 4 to 2.
    case FocusPhase::focus:
        // A skipped focus phase does not count towards the long break.
        m_phase = m_cycleSessions >= 1 && m_cycleSessions % m_configuration.sessionsPerLongBreak == 0
                      ? FocusPhase::longBreak
                      : FocusPhase::shortBreak;
        break;
    case FocusPhase::shortBreak:
        m_phase = FocusPhase::focus;
        break;
    case FocusPhase::longBreak:
        m_phase = FocusPhase::focus;
        m_cycleSessions = 0;
        break;
    }
    // The old deadline or time left belonged to the phase just left, so it must not carry over.
    clockRef(FocusMode::pomodoro) = FocusClock::idle();
}

void FocusTimer::setTimerDuration(double seconds) {
    // Refused while the timer is in use, because progress and the finished transition are both
    // based on this length. Values that are not finite must go too, as clamping does not remove a
    // NaN.
    if (isActive(FocusMode::timer) || !std::isfinite(seconds))
        return;
    // Rounding comes before the limits, so 0.4 becomes 0 and then 1, and 89.6 becomes 90.
    m_timerDuration = std::clamp(std::round(seconds), 1.0, maximumTimer);
}

// Completes whatever fell due up to now, in order of deadline, including phases that started and
// ended since the last call. With 25 and 5 minutes, both automatic starts on and a start at 0, a
// call at 2000 reports the focus phase ended at 1500 and the break ended at 1800, and leaves a
// focus phase due at 3300. The limit bounds one call after a long gap; what is left stays due for
// the next call.
QList<FocusTransition> FocusTimer::advance(double at) {
    QList<FocusTransition> transitions;
    while (transitions.size() < maximumTransitions) {
        const auto due = deadline();
        // Negated so that a time that is not a number ends the loop.
        if (!due || !(at >= *due))
            break;
        // A timer due with the pomodoro is reported first.
        if (clock(FocusMode::timer) == FocusClock::running(*due)) {
            // Must go idle before the next round, or the same deadline would be found again.
            clockRef(FocusMode::timer) = FocusClock::idle();
            transitions.append(FocusTransition::timerFinished(m_timerDuration));
            continue;
        }
        transitions.append(completePhase(*due));
    }
    return transitions;
}

// Moves the pomodoro on from a phase that ended at the given time and returns what to report. The
// caller must have found the phase due, since that is not checked here.
FocusTransition FocusTimer::completePhase(double endedAt) {
    FocusClock& pomodoro = clockRef(FocusMode::pomodoro);
    if (m_phase == FocusPhase::focus) {
        // Counted before the choice of break: with 4 sessions per long break, the fourth
        // completion makes the count 4 and gives the long one.
        m_cycleSessions = checked::saturatingAdd(m_cycleSessions, 1);
        const FocusPhase next = m_cycleSessions % m_configuration.sessionsPerLongBreak == 0 ? FocusPhase::longBreak
                                                                                           : FocusPhase::shortBreak;
        m_phase = next;
        const bool autoStarted = m_configuration.autoStartBreaks;
        // Back to back: the break starts when the focus phase ended, not now.
        pomodoro = autoStarted ? FocusClock::running(endedAt + duration(next)) : FocusClock::idle();
        // Reports the configured length as the session's minutes, not a measured time.
        return FocusTransition::focusCompleted(m_configuration.focusMinutes, endedAt, next, autoStarted);
    }
    // The cycle restarts only after the long break; a short one keeps the count.
    if (m_phase == FocusPhase::longBreak)
        m_cycleSessions = 0;
    m_phase = FocusPhase::focus;
    const bool autoStarted = m_configuration.autoStartFocus;
    pomodoro = autoStarted ? FocusClock::running(endedAt + duration(FocusPhase::focus)) : FocusClock::idle();
    return FocusTransition::breakCompleted(autoStarted);
}

double FocusTimer::duration(FocusPhase phase) const {
    return double(phaseMinutes(m_configuration, phase)) * 60;
}

double FocusTimer::duration(FocusMode mode) const {
    switch (mode) {
    case FocusMode::pomodoro:
        // Depends on the current phase, so the phase must already be right when an idle pomodoro
        // is started or shown.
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
        // A deadline that has passed but has not yet been handled by advance() reads as 0.
        return nonNegative(clock.value() - at);
    case FocusClock::State::paused:
        return clock.value();
    case FocusClock::State::idle:
        // An idle countdown shows its full length, ready to start.
        return duration(mode);
    }
    return 0;
}

// For a countdown this is the length minus what remains: 1500 seconds with 600 left gives 900, and
// an idle one gives 0. The floor covers a restored clock with more time left than its length.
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
    // Guards the division. The timer length is taken from JSON without a range check, and the
    // negated test also catches a NaN.
    if (!(length > 0))
        return 0;
    // 900 of 1500 seconds gives 0.6.
    const double ratio = elapsed(mode, at) / length;
    if (!(ratio >= 0))
        return 0;
    return std::min(ratio, 1.0);
}

// A stopwatch has none, because its stored moment lies at its start, and a paused countdown has
// none until it is resumed.
std::optional<double> FocusTimer::deadline(FocusMode mode) const {
    if (!countsDown(mode) || !isRunning(mode))
        return std::nullopt;
    return clock(mode).value();
}

std::optional<double> FocusTimer::deadline() const {
    const auto pomodoro = deadline(FocusMode::pomodoro);
    const auto timer = deadline(FocusMode::timer);
    if (pomodoro && timer)
        return std::min(*pomodoro, *timer);
    // When neither is running, this passes on the empty value.
    return pomodoro ? pomodoro : timer;
}

// Two passes, so a running clock late in the list wins over a paused one before it. Within each
// pass the caller's order decides.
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

bool FocusTimer::isAnyRunning() const {
    return std::ranges::any_of(kAllFocusModes, [this](FocusMode mode) { return isRunning(mode); });
}

bool FocusTimer::isAnyActive() const {
    return std::ranges::any_of(kAllFocusModes, [this](FocusMode mode) { return isActive(mode); });
}

// A running break does not count by itself, though a timer or stopwatch running beside it does.
bool FocusTimer::isFocusing() const {
    return (isRunning(FocusMode::pomodoro) && m_phase == FocusPhase::focus) || isRunning(FocusMode::timer) ||
           isRunning(FocusMode::stopwatch);
}

bool FocusTimer::isInFocusSession() const {
    return (isActive(FocusMode::pomodoro) && m_phase == FocusPhase::focus) || isActive(FocusMode::timer) ||
           isActive(FocusMode::stopwatch);
}

// --- stored form ---

namespace {

// In the order of the clock's states, because the index of the key found is turned directly into a
// state.
constexpr std::array<QStringView, 3> kClockKeys{u"idle", u"running", u"paused"};

// The clocks object: one clock per mode, idle when missing or null.
struct StoredClocks {
    std::array<FocusClock, 3> clocks;

    static json::Result<StoredClocks> fromJson(const json::Value& value) {
        json::ObjectReader r(value);
        StoredClocks stored;
        for (FocusMode mode : kAllFocusModes) {
            const QString key = toRaw(mode);
            stored.clocks[size_t(mode)] = r.optional<FocusClock>(key).value_or(FocusClock::idle());
        }
        return r.finish(std::move(stored));
    }
};

// The payload object of one clock case.
struct ClockPayload {
    double number = 0;
};

// Reads the one number a running or paused clock carries; the two store it under different names.
json::Result<ClockPayload> readPayload(const json::Value& value, QStringView field) {
    json::ObjectReader r(value);
    ClockPayload payload;
    payload.number = r.required<double>(field);
    return r.finish(std::move(payload));
}

}  // namespace

// Expects an object with exactly one of the three state keys, for example {"running": {"anchor":
// 1000}}. Other keys are not counted.
json::Result<FocusClock> FocusClock::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    if (r.failed())
        return std::unexpected(*r.error());
    std::optional<size_t> which;
    int found = 0;
    for (size_t i = 0; i < kClockKeys.size(); ++i) {
        if (r.contains(kClockKeys[i])) {
            which = i;
            ++found;
        }
    }
    // Refuses both no state and two at once. After this test the index is known to be set.
    if (found != 1)
        return std::unexpected(value.error(json::DecodeError::Kind::typeMismatch,
                                           QStringLiteral("Invalid number of keys found, expected one.")));
    const auto state = State(*which);
    const QStringView key = kClockKeys[*which];
    const auto payload = r.required<QJsonValue>(key);
    if (r.failed())
        return std::unexpected(*r.error());
    // The case's payload must be an object; an idle clock's is not read any further.
    json::PathStep step{value.pathStep(), key, -1};
    // Carries the path down to the payload, so that an error inside it can name its place. The
    // step is passed by address and has to live as long as this value.
    const json::Value inner(payload, value.keyStyle(), &step);
    if (!payload.isObject())
        return std::unexpected(inner.typeMismatch("object"));
    if (state == State::idle)
        return idle();
    const auto number = readPayload(inner, state == State::running ? u"anchor" : u"value");
    if (!number)
        return std::unexpected(number.error());
    return FocusClock(state, number->number);
}

// An idle clock still writes an empty object as its payload, because fromJson() refuses any other
// kind.
QJsonValue FocusClock::toJson() const {
    switch (m_state) {
    case State::idle:
        return QJsonObject{{QLatin1StringView("idle"), QJsonObject()}};
    case State::running:
        return QJsonObject{{QLatin1StringView("running"), QJsonObject{{QLatin1StringView("anchor"), m_value}}}};
    case State::paused:
        return QJsonObject{{QLatin1StringView("paused"), QJsonObject{{QLatin1StringView("value"), m_value}}}};
    }
    return {};
}

// A missing field keeps the default of a new configuration. Limits are not applied here; a
// FocusTimer applies them when it takes the configuration.
json::Result<FocusConfiguration> FocusConfiguration::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    FocusConfiguration configuration;
    configuration.focusMinutes = r.optional<qint64>(u"focusMinutes").value_or(configuration.focusMinutes);
    configuration.shortBreakMinutes = r.optional<qint64>(u"shortBreakMinutes").value_or(configuration.shortBreakMinutes);
    configuration.longBreakMinutes = r.optional<qint64>(u"longBreakMinutes").value_or(configuration.longBreakMinutes);
    configuration.sessionsPerLongBreak =
        r.optional<qint64>(u"sessionsPerLongBreak").value_or(configuration.sessionsPerLongBreak);
    configuration.autoStartBreaks = r.optional<bool>(u"autoStartBreaks").value_or(configuration.autoStartBreaks);
    configuration.autoStartFocus = r.optional<bool>(u"autoStartFocus").value_or(configuration.autoStartFocus);
    return r.finish(std::move(configuration));
}

QJsonValue FocusConfiguration::toJson() const {
    QJsonObject object;
    json::put(object, QLatin1StringView("focusMinutes"), json::toJsonValue(focusMinutes));
    json::put(object, QLatin1StringView("shortBreakMinutes"), json::toJsonValue(shortBreakMinutes));
    json::put(object, QLatin1StringView("longBreakMinutes"), json::toJsonValue(longBreakMinutes));
    json::put(object, QLatin1StringView("sessionsPerLongBreak"), json::toJsonValue(sessionsPerLongBreak));
    json::put(object, QLatin1StringView("autoStartBreaks"), autoStartBreaks);
    json::put(object, QLatin1StringView("autoStartFocus"), autoStartFocus);
    return object;
}

json::Result<FocusTimer> FocusTimer::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    // Going through the constructor brings stored settings into range before anything uses them.
    FocusTimer timer(r.optional<FocusConfiguration>(u"configuration").value_or(FocusConfiguration()));
    // Read before the clocks, because a single stored clock is placed by this mode.
    timer.m_selected = r.optional<FocusMode>(u"mode").value_or(FocusMode::pomodoro);
    timer.m_phase = r.optional<FocusPhase>(u"phase").value_or(FocusPhase::focus);
    timer.m_cycleSessions = r.optional<qint64>(u"cycleSessions").value_or(0);
    timer.m_timerDuration = r.optional<double>(u"timerDuration").value_or(300);
    // The key's presence decides, not its content: with "clocks" there, even as null, the single
    // clock is not looked at.
    if (r.contains(u"clocks")) {
        if (const auto stored = r.optional<StoredClocks>(u"clocks"))
            timer.m_clocks = stored->clocks;
    } else if (const auto single = r.optional<FocusClock>(u"clock")) {
        // The older form kept one clock, belonging to the selected mode.
        timer.clockRef(timer.m_selected) = *single;
    }
    return r.finish(std::move(timer));
}

// Writes only the form with one clock per mode, under the same words that StoredClocks looks up.
QJsonValue FocusTimer::toJson() const {
    QJsonObject clocks;
    for (FocusMode mode : kAllFocusModes)
        clocks.insert(toRaw(mode), clock(mode).toJson());
    QJsonObject object;
    json::put(object, QLatin1StringView("configuration"), m_configuration.toJson());
    json::put(object, QLatin1StringView("mode"), toRaw(m_selected));
    json::put(object, QLatin1StringView("phase"), toRaw(m_phase));
    json::put(object, QLatin1StringView("cycleSessions"), json::toJsonValue(m_cycleSessions));
    json::put(object, QLatin1StringView("timerDuration"), m_timerDuration);
    json::put(object, QLatin1StringView("clocks"), clocks);
    return object;
}

}  // namespace quillmoor
