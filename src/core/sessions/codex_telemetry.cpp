/*
 * Carries agent session reports between JSON and structs, and derives a few display values from
 * the stored fields. Each fromJson fills a struct by key through one ObjectReader and passes it to
 * finish, which yields the result, while toJson writes the same keys back. The types nest: the
 * telemetry block reads a list of threads, and a thread may hold a token usage. Every key is
 * spelled once in the reader and once in the writer, so a rename has to change both. The derived
 * values are computed on each call and change nothing.
 */
#include "core/sessions/codex_telemetry.h"

#include <algorithm>

#include "core/foundation/json.h"

namespace quillmoor {

using json::ObjectReader;
using json::put;
using json::putOptional;

// The counts are taken as reported; totalTokens is read like the others, not added up from them.
json::Result<TokenUsage> TokenUsage::fromJson(const json::Value& value) {
    ObjectReader r(value);
    TokenUsage usage;
    usage.inputTokens = r.required<qint64>(u"inputTokens");
    usage.cachedInputTokens = r.required<qint64>(u"cachedInputTokens");
    usage.outputTokens = r.required<qint64>(u"outputTokens");
    usage.reasoningOutputTokens = r.required<qint64>(u"reasoningOutputTokens");
    usage.totalTokens = r.required<qint64>(u"totalTokens");
    return r.finish(std::move(usage));
}

QJsonValue TokenUsage::toJson() const {
    QJsonObject o;
    put(o, QLatin1StringView("inputTokens"), inputTokens);
    put(o, QLatin1StringView("cachedInputTokens"), cachedInputTokens);
    put(o, QLatin1StringView("outputTokens"), outputTokens);
    put(o, QLatin1StringView("reasoningOutputTokens"), reasoningOutputTokens);
    put(o, QLatin1StringView("totalTokens"), totalTokens);
    return o;
}

// The status stays raw text in the struct, so a word that maps to no state still goes back out
// unchanged through toJson; only this call turns it into unknown.
ThreadState CodexThread::state() const {
    return threadStateFromRaw(status).value_or(ThreadState::unknown);
}

std::optional<TaskCount> CodexThread::taskProgress() const {
    // The list must be exactly a done and total pair; this check also makes the two at() calls
    // below valid.
    if (!tasks || tasks->size() != 2)
        return std::nullopt;
    const qint64 done = tasks->at(0);
    const qint64 total = tasks->at(1);
    // A finished list counts as no progress: [3, 5] gives 3 of 5, while [5, 5], [0, 0] and [-1, 4]
    // give none.
    if (total < 1 || done < 0 || done >= total)
        return std::nullopt;
    return TaskCount{done, total};
}

std::optional<double> CodexThread::contextPercent() const {
    // A window below 1 is refused here, which also keeps zero out of the division.
    if (!contextTokens || !contextWindow || *contextWindow < 1)
        return std::nullopt;
    // Both counts become doubles first, since integer division would drop the fraction: 50000 of
    // 200000 gives 25.
    const double percent = double(*contextTokens) / double(*contextWindow) * 100.0;
    // Reported tokens may exceed the window: 250000 of 200000 would be 125 and is held at 100.
    return std::clamp(percent, 0.0, 100.0);
}

json::Result<CodexThread> CodexThread::fromJson(const json::Value& value) {
    ObjectReader r(value);
    CodexThread t;
    t.id = r.required<QString>(u"id");
    t.agent = r.optional<QString>(u"agent");
    t.link = r.optional<QString>(u"link");
    t.title = r.required<QString>(u"title");
    t.project = r.required<QString>(u"project");
    t.status = r.required<QString>(u"status");
    t.activity = r.required<QString>(u"activity");
    t.updatedAt = r.required<double>(u"updatedAt");
    t.model = r.optional<QString>(u"model");
    t.usage = r.optional<TokenUsage>(u"usage");
    t.contextTokens = r.optional<qint64>(u"contextTokens");
    t.contextWindow = r.optional<qint64>(u"contextWindow");
    t.lastOutputAt = r.optional<double>(u"lastOutputAt");
    // An absent flag reads as false, and toJson writes it regardless, so a record read without
    // this key gains it when written.
    t.toolRunning = r.optional<bool>(u"toolRunning").value_or(false);
    t.turnStartedAt = r.optional<double>(u"turnStartedAt");
    t.error = r.optional<QString>(u"error");
    t.cwd = r.optional<QString>(u"cwd");
    t.branch = r.optional<QString>(u"branch");
    // Collectors differ in how they report these two; a bad value never costs the line.
    t.tasks = r.tolerant<QList<qint64>>(u"tasks");
    t.agents = r.tolerant<qint64>(u"agents").value_or(0);
    return r.finish(std::move(t));
}

QJsonValue CodexThread::toJson() const {
    QJsonObject o;
    put(o, QLatin1StringView("id"), id);
    putOptional(o, QLatin1StringView("agent"), agent);
    putOptional(o, QLatin1StringView("link"), link);
    put(o, QLatin1StringView("title"), title);
    put(o, QLatin1StringView("project"), project);
    put(o, QLatin1StringView("status"), status);
    put(o, QLatin1StringView("activity"), activity);
    put(o, QLatin1StringView("updatedAt"), updatedAt);
    putOptional(o, QLatin1StringView("model"), model);
    putOptional(o, QLatin1StringView("usage"), usage);
    putOptional(o, QLatin1StringView("contextTokens"), contextTokens);
    putOptional(o, QLatin1StringView("contextWindow"), contextWindow);
    putOptional(o, QLatin1StringView("lastOutputAt"), lastOutputAt);
    put(o, QLatin1StringView("toolRunning"), toolRunning);
    putOptional(o, QLatin1StringView("turnStartedAt"), turnStartedAt);
    putOptional(o, QLatin1StringView("error"), error);
    putOptional(o, QLatin1StringView("cwd"), cwd);
    putOptional(o, QLatin1StringView("branch"), branch);
    // Written as held, even when taskProgress rejects the list, so its raw form is kept.
    putOptional(o, QLatin1StringView("tasks"), tasks);
    put(o, QLatin1StringView("agents"), agents);
    return o;
}

json::Result<CodexTelemetry> CodexTelemetry::fromJson(const json::Value& value) {
    ObjectReader r(value);
    CodexTelemetry c;
    // The totals that follow are read from the report and not recomputed from this list.
    c.threads = r.required<QList<CodexThread>>(u"threads");
    c.totalTokens = r.required<qint64>(u"totalTokens");
    c.tokensScope = r.required<QString>(u"tokensScope");
    c.usageKnownThreads = r.required<qint64>(u"usageKnownThreads");
    c.working = r.required<qint64>(u"working");
    c.waiting = r.required<qint64>(u"waiting");
    c.warning = r.optional<QString>(u"warning");
    return r.finish(std::move(c));
}

QJsonValue CodexTelemetry::toJson() const {
    QJsonObject o;
    put(o, QLatin1StringView("threads"), json::toJsonValue(threads));
    put(o, QLatin1StringView("totalTokens"), totalTokens);
    put(o, QLatin1StringView("tokensScope"), tokensScope);
    put(o, QLatin1StringView("usageKnownThreads"), usageKnownThreads);
    put(o, QLatin1StringView("working"), working);
    put(o, QLatin1StringView("waiting"), waiting);
    putOptional(o, QLatin1StringView("warning"), warning);
    return o;
}

}  // namespace quillmoor
