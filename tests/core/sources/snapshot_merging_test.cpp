/*
 * Checks how Snapshot::merging joins a primary snapshot with a local one. thread() and snapshot()
 * build the inputs, and ids() reduces a result to its session order. The primary supplies the host
 * name and approvals, and a local session joins when no session with its id and agent is there
 * yet. The joined list is sorted and its states are counted anew, while token totals grow by the
 * added sessions alone. Limits are chosen for each agent by their time.
 */
#include <limits>

#include <gtest/gtest.h>

#include "core/sources/snapshot.h"

namespace quillmoor {
namespace {

// Agent and usage stay unset when not given, so the tests can cover a session that names no agent
// and one whose tokens are unknown.
CodexThread thread(const char* id, std::optional<const char*> agent, const char* status, double updatedAt,
                   std::optional<qint64> tokens = std::nullopt) {
    CodexThread t;
    t.id = QString::fromLatin1(id);
    if (agent)
        t.agent = QString::fromLatin1(*agent);
    t.title = t.id;
    t.status = QString::fromLatin1(status);
    t.updatedAt = updatedAt;
    // The fifth number is the one by which the merged token total grows; the other four stay zero.
    if (tokens)
        t.usage = TokenUsage{0, 0, 0, 0, *tokens};
    return t;
}

Snapshot snapshot(const char* host, QList<CodexThread> threads) {
    Snapshot s = Snapshot::placeholder(100);
    s.machine.hostname = QString::fromLatin1(host);
    s.codex.threads = std::move(threads);
    // These counts don't follow from the thread list. A 9 that turns up in a merged result was
    // copied rather than recounted, and the 1000 tokens over 4 sessions are the base that
    // additions are measured from.
    s.codex.totalTokens = 1000;
    s.codex.usageKnownThreads = 4;
    s.codex.working = 9;
    s.codex.waiting = 9;
    return s;
}

QStringList ids(const Snapshot& s) {
    QStringList list;
    for (const CodexThread& t : s.codex.threads)
        list.append(t.id);
    return list;
}

TEST(SnapshotMerging, PassesASingleSourceThroughUnchanged) {
    // With one side missing, the result equals the input, order and counts included: the completed
    // "a" stays ahead of the waiting "b", although joining two snapshots would sort and recount
    // them.
    const Snapshot only = snapshot("remote", {thread("a", "codex", "completed", 1), thread("b", "codex", "waiting", 2)});
    EXPECT_EQ(Snapshot::merging(std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(Snapshot::merging(only, std::nullopt), only);
    EXPECT_EQ(Snapshot::merging(std::nullopt, only), only);
}

TEST(SnapshotMerging, KeepsThePrimaryAndAddsNewLocalSessions) {
    Snapshot primary = snapshot("remote", {thread("shared", "codex", "completed", 10, 5)});
    primary.approvals = PendingApprovals{};
    // A session's key is its id with its agent, and a missing agent counts as codex. The first row
    // therefore matches the primary's "shared" and is dropped, even though it is newer and
    // waiting. Of the two "new" rows the first stays, again in spite of the later time on the
    // second.
    Snapshot local = snapshot("laptop", {
                                            thread("shared", std::nullopt, "waiting", 99, 700),  // same key as primary
                                            thread("shared", "claude", "working", 20, 30),       // other agent: kept
                                            thread("new", "opencode", "failed", 5, 40),
                                            thread("new", "opencode", "waiting", 6, 50),  // local duplicate
                                            thread("plain", "claude", "stopped", 1),      // no usage
                                        });
    local.codex.warning = QStringLiteral("local warning");

    const auto merged = Snapshot::merging(primary, local);
    ASSERT_TRUE(merged.has_value());
    EXPECT_EQ(merged->machine.hostname, QStringLiteral("remote"));
    EXPECT_EQ(merged->approvals, primary.approvals);
    // The order is working, failed, stopped, completed, so a session from the primary can end up
    // behind the local ones.
    EXPECT_EQ(ids(*merged), (QStringList{QStringLiteral("shared"), QStringLiteral("new"), QStringLiteral("plain"),
                                         QStringLiteral("shared")}));
    EXPECT_EQ(merged->codex.threads[0].kind(), Agent::claude);  // the working local "shared"
    EXPECT_EQ(merged->codex.threads[3].kind(), Agent::codex);   // the primary's completed copy
    EXPECT_EQ(merged->codex.threads[3].status, QStringLiteral("completed"));
    // The sum takes 30 from the claude copy and 40 from the first "new"; the 700 and 50 of the
    // dropped rows don't count. "plain" has no usage, so it joins the list without raising the
    // known count, which goes from 4 to 6.
    EXPECT_EQ(merged->codex.totalTokens, 1000 + 30 + 40);
    EXPECT_EQ(merged->codex.usageKnownThreads, 4 + 2);
    // Recounted from the merged list: both waiting rows were dropped, so none is left.
    EXPECT_EQ(merged->codex.working, 1);
    EXPECT_EQ(merged->codex.waiting, 0);
    EXPECT_EQ(merged->codex.warning, QStringLiteral("local warning"));

    // The local warning shows through while the primary has none; once the primary has its own,
    // that one wins.
    primary.codex.warning = QStringLiteral("remote warning");
    EXPECT_EQ(Snapshot::merging(primary, local)->codex.warning, QStringLiteral("remote warning"));
}

TEST(SnapshotMerging, SortsByStateThenNewestFirst) {
    // Waiting leads, then working, failed, unrecognised, stopped and completed. Within a state the
    // later time comes first, 60 before 50. "paused" and "unknown" both count as unrecognised and
    // share the time 300; the expected order is the one they came in.
    const Snapshot primary = snapshot("remote", {
                                                    thread("done", "codex", "completed", 100),
                                                    thread("old-wait", "codex", "waiting", 50),
                                                    thread("busy", "codex", "working", 200),
                                                    thread("paused", "codex", "paused", 300),
                                                    thread("new-wait", "codex", "waiting", 60),
                                                    thread("halted", "codex", "stopped", 400),
                                                    thread("broke", "codex", "failed", 1),
                                                    thread("tie-a", "codex", "unknown", 300),
                                                });
    // An empty local snapshot still leads to a full merge, so the primary's own sessions are
    // sorted and the 9s become 2 and 1.
    const auto merged = Snapshot::merging(primary, snapshot("laptop", {}));
    EXPECT_EQ(ids(*merged), (QStringList{QStringLiteral("new-wait"), QStringLiteral("old-wait"), QStringLiteral("busy"),
                                         QStringLiteral("broke"), QStringLiteral("paused"), QStringLiteral("tie-a"),
                                         QStringLiteral("halted"), QStringLiteral("done")}));
    EXPECT_EQ(merged->codex.waiting, 2);
    EXPECT_EQ(merged->codex.working, 1);
    EXPECT_EQ(merged->codex.totalTokens, 1000);
    EXPECT_EQ(merged->codex.usageKnownThreads, 4);
}

TEST(SnapshotMerging, TimesThatAreNotNumbersSortLast) {
    // NaN compares false with every number, so a bare comparison of times would treat it as equal
    // to both 1 and 2 and break the strict weak order that standard sorting needs. It stands first
    // here and has to move behind both.
    const Snapshot primary = snapshot("remote", {thread("nan", "codex", "waiting", std::nan("")),
                                                 thread("a", "codex", "waiting", 1), thread("b", "codex", "waiting", 2)});
    const auto merged = Snapshot::merging(primary, snapshot("laptop", {}));
    EXPECT_EQ(ids(*merged), (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("nan")}));
}

TEST(SnapshotMerging, TokenSumsSaturate) {
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    Snapshot primary = snapshot("remote", {});
    // max - 10 plus 7 still fits, but the second 7 would pass the limit, and signed overflow is
    // undefined behaviour. Both the sum and the known count have to stop at max.
    primary.codex.totalTokens = max - 10;
    primary.codex.usageKnownThreads = max;
    const Snapshot local = snapshot("laptop", {thread("a", "codex", "working", 1, 7), thread("b", "codex", "working", 1, 7)});
    const auto merged = Snapshot::merging(primary, local);
    EXPECT_EQ(merged->codex.totalTokens, max);
    EXPECT_EQ(merged->codex.usageKnownThreads, max);

    // At the lower end, min + 1 with -5 added would land four below min, so the sum stops there.
    primary.codex.totalTokens = std::numeric_limits<qint64>::min() + 1;
    const Snapshot negative = snapshot("laptop", {thread("c", "codex", "working", 1, -5)});
    EXPECT_EQ(Snapshot::merging(primary, negative)->codex.totalTokens, std::numeric_limits<qint64>::min());
}

TEST(SnapshotMerging, TakesEachAgentsNewerLimits) {
    Snapshot primary = snapshot("remote", {});
    Snapshot local = snapshot("laptop", {});
    // The third value is the time that decides. Claude has 1000 on both sides and codex has 1000
    // against 1001, so the merged limits take one agent from each snapshot.
    primary.limits = UsageLimits{AgentLimits{LimitWindow{10, std::nullopt}, std::nullopt, 1000, std::nullopt, std::nullopt},
                                 AgentLimits{LimitWindow{20, std::nullopt}, std::nullopt, 1000, std::nullopt, std::nullopt}};
    local.limits = UsageLimits{AgentLimits{LimitWindow{30, std::nullopt}, std::nullopt, 1000, std::nullopt, std::nullopt},
                               AgentLimits{LimitWindow{40, std::nullopt}, std::nullopt, 1001, std::nullopt, std::nullopt}};
    const auto merged = Snapshot::merging(primary, local);
    EXPECT_EQ(merged->limits->claude, primary.limits->claude);  // equal times keep the primary's
    EXPECT_EQ(merged->limits->codex, local.limits->codex);

    // Without limits on the primary, the local ones are taken whole.
    primary.limits.reset();
    EXPECT_EQ(Snapshot::merging(primary, local)->limits, local.limits);
}

}  // namespace
}  // namespace quillmoor
