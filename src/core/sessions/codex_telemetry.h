/*
 * Holds the agent part of a snapshot as plain values that are read from JSON, compared and written
 * back. A telemetry block owns its threads, and a thread may own a token usage. Fields keep what
 * was reported, and the const methods interpret it on demand, so no derived value can go stale.
 */
#pragma once

#include <optional>

#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>

#include "core/foundation/json_fwd.h"
#include "core/sessions/agent.h"
#include "core/sessions/task_count.h"

namespace quillmoor {

// Token counts of one session.
struct TokenUsage {
    qint64 inputTokens = 0;
    qint64 cachedInputTokens = 0;
    qint64 outputTokens = 0;
    qint64 reasoningOutputTokens = 0;
    qint64 totalTokens = 0;

    static json::Result<TokenUsage> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    bool operator==(const TokenUsage&) const = default;
};

// One agent session of any agent, as a collector reports it.
struct CodexThread {
    QString id;
    std::optional<QString> agent;
    std::optional<QString> link;
    QString title;
    QString project;
    // The reported word, unchecked; state() gives unknown for one it does not recognise.
    QString status;
    QString activity;
    double updatedAt = 0;
    std::optional<QString> model;
    std::optional<TokenUsage> usage;
    std::optional<qint64> contextTokens;
    std::optional<qint64> contextWindow;
    std::optional<double> lastOutputAt;
    bool toolRunning = false;
    std::optional<double> turnStartedAt;
    std::optional<QString> error;
    std::optional<QString> cwd;
    std::optional<QString> branch;
    // Expected as done, then total; checked by taskProgress(), not on reading.
    std::optional<QList<qint64>> tasks;
    qint64 agents = 0;

    Agent kind() const { return agentFromReported(agent); }
    ThreadState state() const;
    std::optional<TaskCount> taskProgress() const;
    // From 0 to 100; none without both context fields or with a window below 1.
    std::optional<double> contextPercent() const;

    static json::Result<CodexThread> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    // Times count too, so reports that differ only in updatedAt are unequal.
    bool operator==(const CodexThread&) const = default;
};

// The agent block of a snapshot: every agent's sessions and a few totals.
struct CodexTelemetry {
    QList<CodexThread> threads;
    qint64 totalTokens = 0;
    QString tokensScope;
    qint64 usageKnownThreads = 0;
    qint64 working = 0;
    qint64 waiting = 0;
    std::optional<QString> warning;

    static json::Result<CodexTelemetry> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    bool operator==(const CodexTelemetry&) const = default;
};

}  // namespace quillmoor
