#pragma once

#include <array>
#include <optional>

#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include "core/foundation/json_fwd.h"
#include "core/sessions/agent.h"

namespace quillmoor {

// One metered plan window: used percent (0-100) and when it resets, if known.
struct LimitWindow {
    double usedPercent = 0;
    std::optional<double> resetsAt;

    // Whether the window counts at `now`.
    bool isOpen(double now) const;

    static json::Result<LimitWindow> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    bool operator==(const LimitWindow&) const = default;
};

enum class UsageWindowKind : quint8 { fiveHour, weekly };

inline constexpr std::array<UsageWindowKind, 2> kAllUsageWindowKinds{UsageWindowKind::fiveHour,
                                                                     UsageWindowKind::weekly};
QString toRaw(UsageWindowKind kind);
std::optional<UsageWindowKind> usageWindowKindFromRaw(QStringView raw);
QString usageWindowLabel(UsageWindowKind kind);  // "5h", "week"
QString usageWindowTitle(UsageWindowKind kind);  // "5-hour limit", "weekly limit"

// One agent's windows as read at one moment.
struct AgentLimits {
    std::optional<LimitWindow> fiveHour;
    std::optional<LimitWindow> weekly;
    std::optional<double> observedAt;
    std::optional<QString> source;
    std::optional<QString> plan;

    const std::optional<LimitWindow>& window(UsageWindowKind kind) const;

    // The newer of two observations; ties and unknown times keep `first`.
    static std::optional<AgentLimits> newer(const std::optional<AgentLimits>& first,
                                            const std::optional<AgentLimits>& second);

    static json::Result<AgentLimits> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    bool operator==(const AgentLimits&) const = default;
};

struct UsageReading;

// The plan windows of the agents that have them (Claude Code and Codex).
struct UsageLimits {
    std::optional<AgentLimits> claude;
    std::optional<AgentLimits> codex;

    std::optional<AgentLimits> limits(Agent agent) const;

    // Each agent taken from the newer of the two sources.
    static std::optional<UsageLimits> merged(const std::optional<UsageLimits>& first,
                                             const std::optional<UsageLimits>& second);

    // Open windows in the order Claude 5h, Claude weekly, Codex 5h, Codex weekly.
    QList<UsageReading> readings(double now) const;
    // The open reading with the largest used percent; ties go to the earlier one.
    std::optional<UsageReading> highest(double now) const;
    // Every window keeps its time left, measured from the new observation time.
    UsageLimits rebased(double observedAt) const;

    // Never fails: a malformed agent becomes absent, a non-object gives both absent.
    static json::Result<UsageLimits> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    bool operator==(const UsageLimits&) const = default;
};

// One open window of one agent.
struct UsageReading {
    enum class Level : quint8 { normal, high, nearLimit, limitReached };

    static constexpr double crownThreshold = 80;
    static constexpr double alertThreshold = 90;

    Agent agent = Agent::claude;
    UsageWindowKind kind = UsageWindowKind::fiveHour;
    LimitWindow window;

    Level level() const;

    bool operator==(const UsageReading&) const = default;
};

// "High", "Near limit", "Limit reached"; none for normal.
std::optional<QString> usageLevelLabel(UsageReading::Level level);

// The ten-minute reset bucket of a reset time (resetsAt / 600, halves away from zero);
// none when it is not finite or does not fit a signed 64-bit integer.
std::optional<qint64> usageResetBucket(double resetsAt);

}  // namespace quillmoor
