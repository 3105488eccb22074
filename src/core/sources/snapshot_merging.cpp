/*
 * Folds two machines' snapshots into one, starting from a copy of the primary. Local threads the
 * primary does not list are appended along with their token usage, then all threads are sorted by
 * urgency and recounted. With only one snapshot present, that one is returned as it is.
 */
#include <algorithm>
#include <limits>

#include <QtCore/QSet>

#include "core/foundation/checked_math.h"
#include "core/sources/snapshot.h"

namespace quillmoor {
namespace {

// A lower rank sorts earlier, so threads waiting for the user lead the list and completed ones end
// it.
int stateRank(ThreadState state) {
    switch (state) {
    case ThreadState::waiting:
        return 0;
    case ThreadState::working:
        return 1;
    case ThreadState::failed:
        return 2;
    case ThreadState::unknown:
        return 3;
    case ThreadState::stopped:
        return 4;
    case ThreadState::completed:
        return 5;
    }
    return 3;
}

// The kind is part of the key, so equal ids of two different kinds stay separate threads.
QString threadKey(const CodexThread& thread) {
    return toRaw(thread.kind()) + u':' + thread.id;
}


}  // namespace

std::optional<Snapshot> Snapshot::merging(const std::optional<Snapshot>& primary, const std::optional<Snapshot>& local) {
    if (!primary)
        return local;
    if (!local)
        return primary;

    // Whatever is not changed below stays the primary's: machine, readings, sample time and
    // approvals.
    Snapshot merged = *primary;
    CodexTelemetry& codex = merged.codex;

    QSet<QString> keys;
    keys.reserve(primary->codex.threads.size() + local->codex.threads.size());
    for (const CodexThread& thread : std::as_const(primary->codex.threads))
        keys.insert(threadKey(thread));

    for (const CodexThread& thread : local->codex.threads) {
        const QString key = threadKey(thread);
        if (keys.contains(key))
            continue;
        // Inserting the key also drops a second local thread with the same key.
        keys.insert(key);
        codex.threads.append(thread);
        // Only appended threads add usage, so a thread on both sides is counted once. With a
        // primary total of 100, one new thread of 40 tokens and one without usage give 140 and one
        // more known thread.
        if (thread.usage) {
            codex.totalTokens = checked::saturatingAdd(codex.totalTokens, thread.usage->totalTokens);
            codex.usageKnownThreads = checked::saturatingAdd(codex.usageKnownThreads, 1);
        }
    }

    struct Keyed {
        int rank;
        double updatedAt;
        qsizetype index;
    };
    QList<Keyed> order;
    order.reserve(codex.threads.size());
    for (qsizetype i = 0; i < codex.threads.size(); ++i)
        order.append({stateRank(codex.threads[i].state()), codex.threads[i].updatedAt, i});
    // The sort is stable, so threads equal in rank and time keep the primary's ahead of the local
    // ones.
    std::stable_sort(order.begin(), order.end(), [](const Keyed& a, const Keyed& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        return checked::newestFirst(a.updatedAt, b.updatedAt);
    });
    QList<CodexThread> sorted;
    sorted.reserve(order.size());
    // The primary's counts do not cover the appended threads, so both are counted again over the
    // merged list.
    codex.working = 0;
    codex.waiting = 0;
    for (const Keyed& k : std::as_const(order)) {
        const CodexThread& thread = codex.threads[k.index];
        if (thread.status == QLatin1StringView("working"))
            ++codex.working;
        else if (thread.status == QLatin1StringView("waiting"))
            ++codex.waiting;
        sorted.append(thread);
    }
    codex.threads = std::move(sorted);

    if (!codex.warning)
        codex.warning = local->codex.warning;
    merged.limits = UsageLimits::merged(primary->limits, local->limits);
    return merged;
}

}  // namespace quillmoor
