/*
 * Models how much of each agent's plan windows is used, decides which windows count at a given
 * moment, and converts them to and from JSON. UsageLimits::readings() walks the agents and their
 * windows and keeps those that isOpen() accepts; highest() picks from that list. merged() chooses
 * between two sources per agent through AgentLimits::newer(), and rebased() shifts an observation
 * to a new moment. Nothing here reads the clock: callers pass the time, on the same scale in
 * seconds as the reset times.
 */
#include "core/sessions/usage_limits.h"

#include <cmath>

#include "core/foundation/checked_math.h"
#include "core/foundation/raw_enum.h"

namespace quillmoor {

using json::ObjectReader;
using json::put;
using json::putOptional;

namespace {

constexpr std::array<const char*, 2> kUsageWindowKindRaw{"fiveHour", "weekly"};

void rebaseWindow(std::optional<LimitWindow>& window, double delta) {
    if (window && window->resetsAt)
        window->resetsAt = delta + *window->resetsAt;
}

void rebaseAgent(std::optional<AgentLimits>& limits, double observedAt) {
    // Without an old observation time there is no shift to compute, so the agent stays as it was,
    // reset times included.
    if (!limits || !limits->observedAt)
        return;
    // Observed at 1000 with a reset at 4600 and rebased to 5000, the delta is 4000 and the reset
    // becomes 8600, still 3600 seconds after the observation.
    const double delta = observedAt - *limits->observedAt;
    rebaseWindow(limits->fiveHour, delta);
    rebaseWindow(limits->weekly, delta);
    limits->observedAt = observedAt;
}

}  // namespace

// --- LimitWindow ---

bool LimitWindow::isOpen(double now) const {
    if (!std::isfinite(now))
        return false;
    // A percentage out of range closes the window instead of being clamped: 100 still counts,
    // 100.5 does not.
    if (!std::isfinite(usedPercent) || usedPercent < 0 || usedPercent > 100)
        return false;
    // An unknown reset time does not hide the usage; the window counts at every finite now.
    if (!resetsAt)
        return true;
    if (!std::isfinite(*resetsAt))
        return false;
    const double left = *resetsAt - now;
    // Two finite times can still differ by more than a double holds, hence the second finiteness
    // check. A reset exactly at now has already happened, so zero seconds left means closed.
    if (!std::isfinite(left) || !(left > 0))
        return false;
    if (!checked::truncatedToInt64(left))
        return false;
    // Alert keys carry the reset bucket, so a window without one must never become a reading.
    return usageResetBucket(*resetsAt).has_value();
}

json::Result<LimitWindow> LimitWindow::fromJson(const json::Value& value) {
    ObjectReader r(value);
    LimitWindow window;
    // The range is not checked while decoding; isOpen() leaves out a value such as 150 later.
    window.usedPercent = r.required<double>(u"usedPercent");
    window.resetsAt = r.optional<double>(u"resetsAt");
    return r.finish(std::move(window));
}

QJsonValue LimitWindow::toJson() const {
    QJsonObject o;
    put(o, QLatin1StringView("usedPercent"), usedPercent);
    putOptional(o, QLatin1StringView("resetsAt"), resetsAt);
    return o;
}

// Nearby reset times share a bucket, so small shifts between snapshots usually keep it: 5990 and
// 6010 both give 10, while 6300 is 10.5 and rounds to 11.
std::optional<qint64> usageResetBucket(double resetsAt) {
    return checked::roundedToInt64(resetsAt / 600.0);
}

// --- UsageWindowKind ---

QString toRaw(UsageWindowKind kind) {
    return raw_enum::toRaw(kUsageWindowKindRaw, kind);
}

std::optional<UsageWindowKind> usageWindowKindFromRaw(QStringView raw) {
    return raw_enum::fromRaw<UsageWindowKind>(kUsageWindowKindRaw, raw);
}

QString usageWindowLabel(UsageWindowKind kind) {
    switch (kind) {
    case UsageWindowKind::fiveHour:
        return QStringLiteral("5h");
    case UsageWindowKind::weekly:
        return QStringLiteral("week");
    }
    // Reached only by a value outside the enumerators, which gets a null string.
    return {};
}

QString usageWindowTitle(UsageWindowKind kind) {
    switch (kind) {
    case UsageWindowKind::fiveHour:
        return QStringLiteral("5-hour limit");
    case UsageWindowKind::weekly:
        return QStringLiteral("weekly limit");
    }
    return {};
}

// --- AgentLimits ---

const std::optional<LimitWindow>& AgentLimits::window(UsageWindowKind kind) const {
    return kind == UsageWindowKind::fiveHour ? fiveHour : weekly;
}

// Picks one whole record and never mixes fields: if the newer one lacks a weekly window, the older
// one's is not carried over. A missing time counts as 0, so a first without a time loses to a
// second with a positive one.
std::optional<AgentLimits> AgentLimits::newer(const std::optional<AgentLimits>& first,
                                              const std::optional<AgentLimits>& second) {
    if (!first)
        return second;
    if (!second)
        return first;
    // A time that is not a number compares false, so it keeps the first source.
    if (second->observedAt.value_or(0) > first->observedAt.value_or(0))
        return second;
    return first;
}

json::Result<AgentLimits> AgentLimits::fromJson(const json::Value& value) {
    ObjectReader r(value);
    AgentLimits limits;
    limits.fiveHour = r.optional<LimitWindow>(u"fiveHour");
    limits.weekly = r.optional<LimitWindow>(u"weekly");
    limits.observedAt = r.optional<double>(u"observedAt");
    limits.source = r.optional<QString>(u"source");
    limits.plan = r.optional<QString>(u"plan");
    return r.finish(std::move(limits));
}

QJsonValue AgentLimits::toJson() const {
    QJsonObject o;
    putOptional(o, QLatin1StringView("fiveHour"), fiveHour);
    putOptional(o, QLatin1StringView("weekly"), weekly);
    putOptional(o, QLatin1StringView("observedAt"), observedAt);
    putOptional(o, QLatin1StringView("source"), source);
    putOptional(o, QLatin1StringView("plan"), plan);
    return o;
}

// --- UsageLimits ---

std::optional<AgentLimits> UsageLimits::limits(Agent agent) const {
    switch (agent) {
    case Agent::claude:
        return claude;
    case Agent::codex:
        return codex;
    case Agent::opencode:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<UsageLimits> UsageLimits::merged(const std::optional<UsageLimits>& first,
                                               const std::optional<UsageLimits>& second) {
    if (!first)
        return second;
    if (!second)
        return first;
    // The agents are chosen independently, so the result can hold claude from one source and codex
    // from the other.
    return UsageLimits{AgentLimits::newer(first->claude, second->claude),
                       AgentLimits::newer(first->codex, second->codex)};
}

QList<UsageReading> UsageLimits::readings(double now) const {
    QList<UsageReading> result;
    // This order, with the five-hour window before the weekly one, is the order of the result, and
    // highest() relies on it to settle ties.
    for (const Agent agent : {Agent::claude, Agent::codex}) {
        // Held in a named local because window() below returns a reference into it.
        const std::optional<AgentLimits> agentLimits = limits(agent);
        if (!agentLimits)
            continue;
        for (const UsageWindowKind kind : kAllUsageWindowKinds) {
            const std::optional<LimitWindow>& window = agentLimits->window(kind);
            if (window && window->isOpen(now))
                result.append(UsageReading{agent, kind, *window});
        }
    }
    return result;
}

std::optional<UsageReading> UsageLimits::highest(double now) const {
    std::optional<UsageReading> best;
    for (const UsageReading& reading : readings(now)) {
        // The strict comparison keeps the earlier of two equal readings. isOpen() has already
        // dropped percentages that are not numbers, so the comparison is always meaningful.
        if (!best || reading.window.usedPercent > best->window.usedPercent)
            best = reading;
    }
    return best;
}

UsageLimits UsageLimits::rebased(double observedAt) const {
    // Works on a copy; the agents are shifted separately, each by the distance from its own
    // observation time.
    UsageLimits result = *this;
    rebaseAgent(result.claude, observedAt);
    rebaseAgent(result.codex, observedAt);
    return result;
}

json::Result<UsageLimits> UsageLimits::fromJson(const json::Value& value) {
    // A broken agent loses only itself; a limits value that is no object loses both.
    UsageLimits limits;
    if (!value.raw().isObject())
        return limits;
    const ObjectReader r(value);
    limits.claude = r.tolerant<AgentLimits>(u"claude");
    limits.codex = r.tolerant<AgentLimits>(u"codex");
    return limits;
}

QJsonValue UsageLimits::toJson() const {
    QJsonObject o;
    putOptional(o, QLatin1StringView("claude"), claude);
    putOptional(o, QLatin1StringView("codex"), codex);
    return o;
}

// --- UsageReading ---

UsageReading::Level UsageReading::level() const {
    const double used = window.usedPercent;
    // Tested from the top down, since a value that meets one threshold meets the lower ones too.
    // Each bound is inclusive: 79.9 is normal, 80 high, 90 nearLimit and 100 limitReached.
    if (used >= 100)
        return Level::limitReached;
    if (used >= alertThreshold)
        return Level::nearLimit;
    if (used >= crownThreshold)
        return Level::high;
    return Level::normal;
}

std::optional<QString> usageLevelLabel(UsageReading::Level level) {
    switch (level) {
    case UsageReading::Level::normal:
        return std::nullopt;
    case UsageReading::Level::high:
        return QStringLiteral("High");
    case UsageReading::Level::nearLimit:
        return QStringLiteral("Near limit");
    case UsageReading::Level::limitReached:
        return QStringLiteral("Limit reached");
    }
    return std::nullopt;
}

}  // namespace quillmoor
