/*
 * Feeds ActivityHistory snapshots and connection records with fixed times and checks what it
 * derives from them. The first snapshot of a source sets baselines, and later ones are compared
 * with those, so a status change takes two ingest() calls with rising times. recordConnection()
 * works on the same source state, which is why a snapshot after a disconnection counts as a
 * reconnection. Results are read from the returned events, the merged events() list, revision()
 * and the state of one source, and again after the history was encoded and decoded.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include "core/foundation/json.h"
#include "core/inbox/activity_history.h"

using namespace Qt::StringLiterals;

namespace quillmoor::activity_history_test {
namespace {

using K = QuillmoorEventKind;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
// Seven days in seconds, 7 * 86400, the age up to which events are kept.
constexpr double kWeek = 604800;

const QString kMac = QStringLiteral("@this-mac");
// A bare destination, not a key made by remoteSource(). In memory it works as a live source key,
// but decoding a stored history would turn it into the machine's remote key.
const QString kRemote = QStringLiteral("dev@box");
const QString kDemo = QStringLiteral("demo");

// Tokens and agent stay absent unless given, because an unknown total and a total of zero lead to
// different samples. The token count goes into the last usage field, with the others at zero.
CodexThread thread(const QString& id, const char* status, double updatedAt, std::optional<qint64> tokens = std::nullopt,
                   std::optional<const char*> agent = std::nullopt) {
    CodexThread t;
    t.id = id;
    t.status = QString::fromLatin1(status);
    t.updatedAt = updatedAt;
    if (tokens)
        t.usage = TokenUsage{0, 0, 0, 0, *tokens};
    if (agent)
        t.agent = QString::fromLatin1(*agent);
    return t;
}

// Converts the id to a QString, which makes the inner call choose the overload above instead of
// this one again.
CodexThread thread(const char* id, const char* status, double updatedAt, std::optional<qint64> tokens = std::nullopt,
                   std::optional<const char*> agent = std::nullopt) {
    return thread(QString::fromLatin1(id), status, updatedAt, tokens, agent);
}

// The time passed in becomes the sample time that ingest() compares and stores. Everything but the
// sessions keeps its placeholder value unless a test sets it afterwards.
Snapshot snapshot(double at, QList<CodexThread> threads = {}) {
    Snapshot s = Snapshot::placeholder(at);
    s.codex.threads = std::move(threads);
    return s;
}

QList<K> kinds(const QList<QuillmoorEvent>& events) {
    QList<K> list;
    for (const QuillmoorEvent& e : events)
        list.append(e.kind);
    return list;
}

// An unknown key gives an empty source instead of an invalid iterator, so a missing source shows
// up as failed expectations. The static object is needed because a reference is returned. Tests
// fetch the source again after an update, since the update may change or drop it.
const ActivityHistory::SourceHistory& sourceOf(const ActivityHistory& history, const QString& key) {
    static const ActivityHistory::SourceHistory none;
    const auto it = history.sources().constFind(key);
    return it == history.sources().cend() ? none : *it;
}

TEST(ActivityHistory, StartsEmpty) {
    const ActivityHistory history;
    EXPECT_TRUE(history.events().isEmpty());
    EXPECT_EQ(history.revision(), 0);
    EXPECT_TRUE(history.sources().isEmpty());
}

TEST(ActivityHistory, FirstSnapshotOnlySetsBaselines) {
    ActivityHistory history;
    // The session is already completed when it is first seen. There is no earlier status to
    // compare with, so no completion is reported.
    EXPECT_TRUE(history.ingest(snapshot(1000, {thread("t1", "completed", 990, 40)}), kMac).isEmpty());
    // An accepted snapshot raises the revision even when it brings no event.
    EXPECT_EQ(history.revision(), 1);
    EXPECT_TRUE(history.events().isEmpty());

    const auto& source = sourceOf(history, kMac);
    EXPECT_EQ(source.firstObservedAt, 1000.0);
    EXPECT_EQ(source.lastSampleAt, 1000.0);
    EXPECT_EQ(source.connected, true);
    EXPECT_TRUE(source.hasConnected);
    // In order: the status, the session's own update time, its token total, and the time of the
    // snapshot that showed it.
    EXPECT_EQ(source.threads.value(QStringLiteral("t1")),
              (ActivityHistory::ThreadBaseline{QStringLiteral("completed"), 990, 40, 1000}));
}

// One thread seen in two snapshots: the first at 1000 with `from`, the second `gap`
// seconds later with `to` and the given update time.
TEST(ActivityHistory, StatusChangesBetweenConsecutiveSnapshots) {
    // Events come from sessions that were working or waiting: completed and failed count from
    // either, waiting only from working. With the second snapshot at 1002, update times from 822
    // (1002 - 180) to 1007 (1002 + 5) are accepted, while 821 and 1008 are not. The time 800
    // equals the first observation and so shows no progress.
    const struct {
        const char* from;
        const char* to;
        double gap;
        double updatedAt;  // of the second observation; the first is 800
        // Empty where the change must raise no event.
        std::optional<K> kind;
    } cases[] = {
        {"working", "waiting", 2, 1001, K::needsAttention},
        {"working", "completed", 2, 1001, K::completed},
        {"waiting", "completed", 2, 1001, K::completed},
        {"working", "failed", 2, 1001, K::failed},
        {"waiting", "failed", 2, 1001, K::failed},
        {"waiting", "waiting", 2, 1001, std::nullopt},
        {"waiting", "working", 2, 1001, std::nullopt},
        {"working", "stopped", 2, 1001, std::nullopt},
        {"working", "unknown", 2, 1001, std::nullopt},
        {"completed", "failed", 2, 1001, std::nullopt},
        {"failed", "completed", 2, 1001, std::nullopt},
        {"stopped", "completed", 2, 1001, std::nullopt},
        // Statuses compare exactly: a capital letter is another status.
        {"Working", "waiting", 2, 1001, std::nullopt},
        {"working", "Waiting", 2, 1001, std::nullopt},
        // Continuity: a gap of 30 s still counts, 31 s does not.
        {"working", "waiting", 30, 1001, K::needsAttention},
        {"working", "waiting", 31, 1001, std::nullopt},
        // The update must advance and lie within [t - 180, t + 5].
        {"working", "waiting", 2, 800, std::nullopt},
        {"working", "waiting", 2, 1007, K::needsAttention},
        {"working", "waiting", 2, 1008, std::nullopt},
        {"working", "waiting", 2, 822, K::needsAttention},
        {"working", "waiting", 2, 821, std::nullopt},
        {"working", "waiting", 2, kNaN, std::nullopt},
        {"working", "waiting", 2, kInf, std::nullopt},
    };
    for (const auto& c : cases) {
        ActivityHistory history;
        // A new history per case keeps baselines and event ids of earlier cases out of this one.
        history.ingest(snapshot(1000, {thread("t1", c.from, 800)}), kMac);
        const auto events = history.ingest(snapshot(1000 + c.gap, {thread("t1", c.to, c.updatedAt)}), kMac);
        const auto label = testing::Message() << c.from << " -> " << c.to << " gap " << c.gap << " at "
                                              << c.updatedAt;
        if (!c.kind) {
            EXPECT_TRUE(events.isEmpty()) << label;
            EXPECT_TRUE(history.events().isEmpty()) << label;
            continue;
        }
        ASSERT_EQ(events.size(), 1) << label;
        EXPECT_EQ(events[0].kind, *c.kind) << label;
        // The event happens when the session changed, not when the snapshot came.
        EXPECT_EQ(events[0].occurredAt, c.updatedAt) << label;
        EXPECT_EQ(events[0].threadID, QStringLiteral("t1")) << label;
        // The id depends on source, session, kind and update time, not on the snapshot that
        // brought the change.
        EXPECT_EQ(events[0].id, historyEventID(kMac, QStringLiteral("t1"), *c.kind, c.updatedAt)) << label;
        // With a single source, the returned events, the merged list and the source's own list
        // must be the same.
        EXPECT_EQ(history.events(), events) << label;
        EXPECT_EQ(sourceOf(history, kMac).events, events) << label;
    }
}

TEST(ActivityHistory, SessionEventsCarryTheThreadsAgent) {
    // Agent names are matched exactly. An absent name, an unknown one or one with a capital letter
    // falls back to codex, and the title follows the agent that was chosen.
    const struct {
        std::optional<const char*> agent;
        Agent expected;
        const char* title;
    } cases[] = {
        {"claude", Agent::claude, "Claude needs you"},
        {"opencode", Agent::opencode, "OpenCode needs you"},
        {"codex", Agent::codex, "Codex needs you"},
        {std::nullopt, Agent::codex, "Codex needs you"},
        {"Claude", Agent::codex, "Codex needs you"},
        {"gemini", Agent::codex, "Codex needs you"},
    };
    for (const auto& c : cases) {
        ActivityHistory history;
        history.ingest(snapshot(1000, {thread("t1", "working", 900, std::nullopt, c.agent)}), kMac);
        const auto events =
            history.ingest(snapshot(1002, {thread("t1", "waiting", 1001, std::nullopt, c.agent)}), kMac);
        ASSERT_EQ(events.size(), 1);
        EXPECT_EQ(events[0].agent, c.expected);
        EXPECT_EQ(events[0].title, QString::fromLatin1(c.title));
    }
}

TEST(ActivityHistory, AChangeThatRaisedNothingIsNotRaisedLater) {
    ActivityHistory history;
    history.ingest(snapshot(1000, {thread("t1", "working", 900)}), kMac);
    // Six seconds ahead of the snapshot: ignored, but the baseline now says waiting.
    EXPECT_TRUE(history.ingest(snapshot(1002, {thread("t1", "waiting", 1008)}), kMac).isEmpty());
    EXPECT_EQ(sourceOf(history, kMac).threads.value(QStringLiteral("t1")).status, QStringLiteral("waiting"));
    // The update time 1009 is now well within the limits around 1010, but waiting to waiting is no
    // change, so the event that was passed over stays lost.
    EXPECT_TRUE(history.ingest(snapshot(1010, {thread("t1", "waiting", 1009)}), kMac).isEmpty());
}

TEST(ActivityHistory, ASessionMissingForMoreThan30SecondsOnlyResetsItsBaseline) {
    ActivityHistory history;
    history.ingest(snapshot(1000, {thread("t1", "working", 900)}), kMac);
    // This snapshot keeps the source itself continuous, with gaps of 20 and 11 seconds. The
    // session was last seen at 1000, though, 31 seconds before 1031, and its own gap is what
    // decides.
    history.ingest(snapshot(1020), kMac);
    EXPECT_TRUE(history.ingest(snapshot(1031, {thread("t1", "waiting", 1030)}), kMac).isEmpty());
    // The late sighting still replaces the baseline, so the following comparison starts from
    // waiting at 1031.
    EXPECT_EQ(sourceOf(history, kMac).threads.value(QStringLiteral("t1")).observedAt, 1031.0);
    // Baselines of sessions that left the snapshot stay.
    history.ingest(snapshot(1040), kMac);
    EXPECT_TRUE(sourceOf(history, kMac).threads.contains(QStringLiteral("t1")));
}

TEST(ActivityHistory, RepeatedCompletionsGetTheirOwnIdsAndDuplicatesAreKeptOnce) {
    ActivityHistory history;
    history.ingest(snapshot(1000, {thread("t1", "working", 100.0000)}), kMac);
    EXPECT_EQ(kinds(history.ingest(snapshot(1002, {thread("t1", "completed", 1000.0001)}), kMac)),
              QList<K>{K::completed});
    // Going back to working makes the next completion a real change with an advancing update time,
    // so nothing but the equal id can hold it back. 1000.0001 and 1000.0003 both fall on the
    // millisecond 1000.000.
    history.ingest(snapshot(1004, {thread("t1", "working", 1000.0002)}), kMac);
    // Same thread, kind and millisecond: the same id, so nothing new.
    EXPECT_TRUE(history.ingest(snapshot(1006, {thread("t1", "completed", 1000.0003)}), kMac).isEmpty());
    history.ingest(snapshot(1008, {thread("t1", "working", 1007)}), kMac);
    const auto second = history.ingest(snapshot(1010, {thread("t1", "completed", 1009)}), kMac);
    ASSERT_EQ(second.size(), 1);
    ASSERT_EQ(history.events().size(), 2);
    EXPECT_NE(history.events()[0].id, history.events()[1].id);
}

TEST(ActivityHistory, IgnoresUnusableAndStaleSnapshotTimes) {
    ActivityHistory history;
    history.ingest(snapshot(1000, {thread("t1", "working", 900)}), kMac);
    const ActivityHistory before = history;
    // The first five times are unusable in themselves: zero, negative or not finite. The last two
    // are usable but do not lie after the sample at 1000: one repeats it and one is older.
    for (const double t : {0.0, -5.0, kNaN, kInf, -kInf, 1000.0, 999.0}) {
        EXPECT_TRUE(history.ingest(snapshot(t, {thread("t1", "waiting", 999)}), kMac).isEmpty()) << t;
        EXPECT_EQ(history, before) << t;
    }
}

TEST(ActivityHistory, OnlyTheFirst64ThreadsAreExamined) {
    QList<CodexThread> working;
    QList<CodexThread> waiting;
    // Creates t0 to t64, one session more than is examined, so the last one must leave no trace in
    // either snapshot.
    for (int i = 0; i < 65; ++i) {
        working.append(thread(QStringLiteral("t%1").arg(i), "working", 900));
        waiting.append(thread(QStringLiteral("t%1").arg(i), "waiting", 1001));
    }
    ActivityHistory history;
    history.ingest(snapshot(1000, working), kMac);
    EXPECT_EQ(sourceOf(history, kMac).threads.size(), 64);
    EXPECT_FALSE(sourceOf(history, kMac).threads.contains(QStringLiteral("t64")));
    const auto events = history.ingest(snapshot(1002, waiting), kMac);
    ASSERT_EQ(events.size(), 64);
    // In the order of the snapshot's threads.
    EXPECT_EQ(events.front().threadID, QStringLiteral("t0"));
    EXPECT_EQ(events.back().threadID, QStringLiteral("t63"));
    EXPECT_FALSE(sourceOf(history, kMac).threads.contains(QStringLiteral("t64")));
}

TEST(ActivityHistory, KeepsThe256LatestObservedBaselines) {
    ActivityHistory history;
    // Five rounds of 64 different sessions make 320 baselines. Keeping 256 leaves room for four
    // rounds, so all of round 0 has to go.
    for (int round = 0; round < 5; ++round) {
        QList<CodexThread> threads;
        for (int i = 0; i < 64; ++i)
            threads.append(thread(QStringLiteral("r%1-%2").arg(round).arg(i), "working", 900));
        // The rounds are two seconds apart, which gives later rounds a later observation time and
        // makes clear which baselines are the oldest.
        history.ingest(snapshot(1000 + round * 2, threads), kMac);
    }
    const auto& baselines = sourceOf(history, kMac).threads;
    EXPECT_EQ(baselines.size(), 256);
    EXPECT_FALSE(baselines.contains(QStringLiteral("r0-0")));
    EXPECT_TRUE(baselines.contains(QStringLiteral("r1-0")));
    EXPECT_TRUE(baselines.contains(QStringLiteral("r4-63")));
}

TEST(ActivityHistory, SampleTokensAreTheGrowthOfKnownTotals) {
    // In the first case a grows from 1000 to 1500 and adds 500, while b falls from 200 to 100 and
    // adds nothing, so the sample holds 500. A sample without any known total stays empty, and one
    // with known totals but nothing to compare them with holds 0. That is why going from -5 to 10
    // gives 0 and not 15.
    const struct {
        QList<CodexThread> first;
        QList<CodexThread> second;
        double gap;
        std::optional<qint64> firstTokens;
        std::optional<qint64> secondTokens;
    } cases[] = {
        // Growth counts, a counter reset adds nothing.
        {{thread("a", "working", 1, 1000), thread("b", "working", 1, 200)},
         {thread("a", "working", 1, 1500), thread("b", "working", 1, 100)}, 2, 0, 500},
        // No usage anywhere: no tokens at all.
        {{thread("a", "working", 1)}, {thread("a", "working", 1)}, 2, std::nullopt, std::nullopt},
        // A negative total is unknown.
        {{thread("a", "working", 1, -5)}, {thread("a", "working", 1, -1)}, 2, std::nullopt, std::nullopt},
        {{thread("a", "working", 1, -5)}, {thread("a", "working", 1, 10)}, 2, std::nullopt, 0},
        // A session without a baseline, or after a gap, counts as known but adds nothing.
        {{}, {thread("a", "working", 1, 700)}, 2, std::nullopt, 0},
        {{thread("a", "working", 1, 100)}, {thread("a", "working", 1, 900)}, 31, 0, 0},
        // The total stops at the largest integer.
        {{thread("a", "working", 1, 0), thread("b", "working", 1, 0)},
         {thread("a", "working", 1, kMax), thread("b", "working", 1, 10)}, 2, 0, kMax},
    };
    for (const auto& c : cases) {
        ActivityHistory history;
        history.ingest(snapshot(1000, c.first), kMac);
        history.ingest(snapshot(1000 + c.gap, c.second), kMac);
        const auto& samples = sourceOf(history, kMac).samples;
        ASSERT_FALSE(samples.isEmpty());
        EXPECT_EQ(samples.back().tokens, c.secondTokens);
        // A gap of 31 seconds starts the series again and drops the first sample, so that sample
        // can be checked only in the other cases.
        if (c.gap <= 30) {
            ASSERT_EQ(samples.size(), 2);
            EXPECT_EQ(samples.front().tokens, c.firstTokens);
        }
    }
}

TEST(ActivityHistory, AGapOfMoreThan30SecondsRestartsTheSamplesOnly) {
    ActivityHistory history;
    history.ingest(snapshot(1000, {thread("t1", "working", 900)}), kMac);
    history.ingest(snapshot(1002, {thread("t1", "completed", 1001)}), kMac);
    ASSERT_EQ(sourceOf(history, kMac).samples.size(), 2);
    // A copy, because the next snapshot changes the source's own list.
    const auto bucketsBefore = sourceOf(history, kMac).buckets;
    // Comes 31 seconds after the sample at 1002, one second too late to continue the series.
    history.ingest(snapshot(1033, {thread("t1", "working", 1030)}), kMac);
    const auto& source = sourceOf(history, kMac);
    EXPECT_EQ(source.samples.size(), 1);
    EXPECT_EQ(source.samples.front().at, 1033.0);
    // The completion raised at 1002 is still there: the gap clears samples, not events.
    EXPECT_EQ(source.events.size(), 1);
    EXPECT_GE(source.buckets.size(), bucketsBefore.size());
    // Buckets start on whole minutes. The samples at 1000 and 1002 belong to 960 and the one at
    // 1033 belongs to 1020, so the first bucket must not change.
    EXPECT_EQ(source.buckets.front(), bucketsBefore.front());
}

TEST(ActivityHistory, DisconnectAndReconnectRaiseOneEventEach) {
    ActivityHistory history;
    history.ingest(snapshot(1000), kMac);

    const auto down = history.recordConnection(K::disconnected, kMac, 1100);
    ASSERT_TRUE(down.has_value());
    EXPECT_EQ(down->title, QStringLiteral("Not watching"));
    // Source, kind and time are all part of the id, so recording the same change again gives the
    // same id and can be recognised.
    EXPECT_EQ(down->id, QStringLiteral("9:@this-mac|connection|disconnected|1100.000"));
    EXPECT_EQ(down->agent, std::nullopt);
    EXPECT_EQ(history.revision(), 2);
    // A second disconnection in a row is stored without an event.
    EXPECT_EQ(history.recordConnection(K::disconnected, kMac, 1200), std::nullopt);
    // The record counts as an update although it raises no event.
    EXPECT_EQ(history.revision(), 3);

    // A snapshot is proof enough that the source is back; no separate reconnection record is
    // needed. The event takes the snapshot's time, 1300, and not the session's update time, 1290.
    const auto back = history.ingest(snapshot(1300, {thread("t1", "working", 1290)}), kMac);
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0].kind, K::reconnected);
    EXPECT_EQ(back[0].title, QStringLiteral("Connected again"));
    EXPECT_EQ(back[0].occurredAt, 1300.0);
    EXPECT_EQ(back[0].threadID, std::nullopt);
    EXPECT_EQ(kinds(history.events()), (QList<K>{K::disconnected, K::reconnected}));

    // Connected again: the next snapshot raises nothing more.
    EXPECT_TRUE(history.ingest(snapshot(1302), kMac).isEmpty());
}

TEST(ActivityHistory, TheReconnectionComesBeforeSessionEvents) {
    ActivityHistory history;
    history.ingest(snapshot(1000, {thread("t1", "working", 900)}), kMac);
    history.recordConnection(K::disconnected, kMac, 1001);
    // The session changed at 1001.5, before the reconnection at 1002, yet the reconnection is
    // returned first: the returned list is not sorted by time. The disconnection in between does
    // not break the session's continuity, as its two sightings are two seconds apart.
    const auto events = history.ingest(snapshot(1002, {thread("t1", "waiting", 1001.5)}), kMac);
    EXPECT_EQ(kinds(events), (QList<K>{K::reconnected, K::needsAttention}));
}

TEST(ActivityHistory, ConnectionRecordsFollowTheConnectionState) {
    // A source that never connected: stored, no event.
    {
        ActivityHistory history;
        EXPECT_EQ(history.recordConnection(K::disconnected, kRemote, 50), std::nullopt);
        EXPECT_EQ(history.revision(), 1);
        const auto& source = sourceOf(history, kRemote);
        EXPECT_EQ(source.firstObservedAt, 50.0);
        // Two fields are kept apart here: connected is the state now, hasConnected says whether
        // the source was ever connected. Without the second, the first snapshot would look like a
        // reconnection.
        EXPECT_EQ(source.connected, false);
        EXPECT_FALSE(source.hasConnected);
        // Its first snapshot is no reconnection.
        EXPECT_TRUE(history.ingest(snapshot(60), kRemote).isEmpty());
    }
    // A reconnection record after a disconnection raises the event at its own time.
    {
        ActivityHistory history;
        history.ingest(snapshot(1000), kRemote);
        history.recordConnection(K::disconnected, kRemote, 1100);
        const auto event = history.recordConnection(K::reconnected, kRemote, 1150);
        ASSERT_TRUE(event.has_value());
        EXPECT_EQ(event->occurredAt, 1150.0);
        EXPECT_EQ(event->detail, QStringLiteral("Live telemetry is flowing again."));
        // A second reconnection in a row is no change and raises nothing, so the history stays at
        // two events.
        EXPECT_EQ(history.recordConnection(K::reconnected, kRemote, 1160), std::nullopt);
        EXPECT_EQ(history.events().size(), 2);
        // The next snapshot finds the source connected.
        EXPECT_TRUE(history.ingest(snapshot(1170), kRemote).isEmpty());
    }
    // A reconnection record on an unknown source marks it connected, without an event.
    {
        ActivityHistory history;
        EXPECT_EQ(history.recordConnection(K::reconnected, kRemote, 10), std::nullopt);
        EXPECT_TRUE(sourceOf(history, kRemote).hasConnected);
        // The reconnection record alone made the source count as once connected, so losing it now
        // is worth an event even though no snapshot ever came.
        EXPECT_TRUE(history.recordConnection(K::disconnected, kRemote, 20).has_value());
    }
}

TEST(ActivityHistory, ConnectionRecordsThatChangeNothing) {
    ActivityHistory history;
    history.ingest(snapshot(1000), kMac);
    const ActivityHistory before = history;
    // Kinds that do not describe a connection are refused and leave the history untouched.
    for (const K kind : {K::completed, K::needsAttention, K::failed, K::nudge})
        EXPECT_EQ(history.recordConnection(kind, kMac, 1100), std::nullopt);
    for (const double at : {0.0, -1.0, kNaN, kInf})
        EXPECT_EQ(history.recordConnection(K::disconnected, kMac, at), std::nullopt);
    EXPECT_EQ(history, before);

    // An event already held leaves the whole history as it was.
    history.recordConnection(K::disconnected, kMac, 1100);
    history.recordConnection(K::reconnected, kMac, 1150);
    const ActivityHistory held = history;
    // The source is connected at this point, so a disconnection would be a change, but its id at
    // 1100 is already held. The record must be dropped as a whole; marking the source as
    // disconnected without an event would make the next snapshot raise a false reconnection.
    EXPECT_EQ(history.recordConnection(K::disconnected, kMac, 1100), std::nullopt);
    EXPECT_EQ(history, held);
}

TEST(ActivityHistory, KeepsEightSourcesDroppingTheLeastRecentlyActive) {
    ActivityHistory history;
    // The sources s0 to s7 get sample times 1000 to 1007, which fills all eight places.
    for (int i = 0; i < 8; ++i)
        history.ingest(snapshot(1000 + i, {thread("t", "working", 900)}), QStringLiteral("s%1").arg(i));
    // s0 becomes the most recent; s1 is now the oldest.
    history.ingest(snapshot(2000), QStringLiteral("s0"));
    history.recordConnection(K::disconnected, QStringLiteral("s2"), 3000);  // no sample: s2 stays at 1002
    // A ninth source forces one out. The oldest sample is now that of s1 at 1001, just behind s2
    // at 1002.
    history.ingest(snapshot(1500), QStringLiteral("s8"));
    EXPECT_EQ(history.sources().size(), 8);
    EXPECT_FALSE(history.sources().contains(QStringLiteral("s1")));
    EXPECT_TRUE(history.sources().contains(QStringLiteral("s0")));
    EXPECT_TRUE(history.sources().contains(QStringLiteral("s8")));

    // A source known only from a connection record counts from its first sighting.
    history.recordConnection(K::disconnected, QStringLiteral("late"), 1);
    // With no sample, its first sighting at 1 is what counts. That makes it the oldest of nine, so
    // the new source itself is dropped at once.
    EXPECT_FALSE(history.sources().contains(QStringLiteral("late")));
    EXPECT_EQ(history.sources().size(), 8);
}

// The store (its file is outside input) may hold far more sources than are kept: the
// first update keeps the eight with the latest activity, ties going in key order.
TEST(ActivityHistory, TheFirstUpdateKeepsTheEightLatestOfAnyNumberOfSources) {
    QJsonObject sources;
    for (int i = 0; i < 41; ++i) {
        QJsonObject source;
        // The integer division gives s32 to s35 the time 108, s36 to s39 the time 109 and s40 the
        // time 110. Five of the eight places go to the last two groups and three are left for the
        // four sources at 108.
        source.insert(QStringLiteral("lastSampleAt"), 100.0 + i / 4);  // four sources per time
        // Two digits with a leading zero make the key order agree with the numbers, which the tie
        // rule depends on.
        sources.insert(ActivityHistory::remoteSource(QStringLiteral("s%1").arg(i, 2, 10, QLatin1Char('0'))), source);
    }
    QJsonObject root;
    root.insert(QStringLiteral("sources"), sources);
    auto history = ActivityHistory::fromJson(json::Value(root, json::KeyStyle::Exact));
    ASSERT_TRUE(history.has_value());
    // Decoding keeps all the sources; the limit is applied by the update that follows.
    ASSERT_EQ(history->sources().size(), 41);

    history->ingest(snapshot(50), kMac);  // the oldest of all, so it goes as well
    QStringList kept;
    // Removes the common prefix, whatever its length, by measuring the key of an empty
    // destination.
    for (const QString& key : history->sources().keys())
        kept.append(key.sliced(ActivityHistory::remoteSource(QString()).size()));
    // s32 to s35 share a time: the first of them in key order goes.
    EXPECT_EQ(kept, (QStringList{u"s33"_s, u"s34"_s, u"s35"_s, u"s36"_s, u"s37"_s, u"s38"_s, u"s39"_s, u"s40"_s}));
}

// Each snapshot changes the source where it is stored: a minute's bucket is updated
// without copying the week of buckets before it.
TEST(ActivityHistory, ASnapshotUpdatesTheSourceInPlace) {
    ActivityHistory history;
    // 1200 is the start of a minute, so the samples at 1200, 1202 and 1204 share one bucket.
    history.ingest(snapshot(1200), kMac);
    history.ingest(snapshot(1202), kMac);
    // An unchanged address after the next snapshot shows that the list was neither copied nor
    // allocated anew. The test keeps no copy of the history, since shared data would have to be
    // copied before a change.
    const MinuteBucket* storage = sourceOf(history, kMac).buckets.constData();
    history.ingest(snapshot(1204), kMac);
    EXPECT_EQ(sourceOf(history, kMac).buckets.constData(), storage);
    EXPECT_EQ(sourceOf(history, kMac).buckets.size(), 1);
}

// A snapshot from a clock that ran ahead must not freeze the source once the clock is
// right again, not even after the history was stored and read back.
TEST(ActivityHistory, ASampleTimeFarAheadNoLongerHoldsBackNewerSnapshots) {
    for (const bool stored : {false, true}) {
        ActivityHistory history;
        // The clock is an hour ahead here: the sample is stored at 4600, and the right time 1000
        // lies 3600 seconds behind it.
        history.ingest(snapshot(1000 + 3600, {thread("t1", "working", 4500)}), kMac);
        if (stored)
            history = *ActivityHistory::decode(history.encode());

        // Read after the optional round trip, because a decoded history starts counting from 0
        // again.
        const qint64 revision = history.revision();
        // Accepted although it is older. It sets the baselines anew, so the change to waiting two
        // seconds later is found as usual.
        history.ingest(snapshot(1000, {thread("t1", "working", 990)}), kMac);
        EXPECT_EQ(history.revision(), revision + 1) << stored;
        EXPECT_EQ(sourceOf(history, kMac).lastSampleAt, 1000.0) << stored;
        EXPECT_EQ(sourceOf(history, kMac).samples.size(), 1) << stored;  // the series starts again
        EXPECT_EQ(kinds(history.ingest(snapshot(1002, {thread("t1", "waiting", 1001)}), kMac)),
                  QList<K>{K::needsAttention})
            << stored;
    }

    // Up to ten minutes ahead is still a repeat or an older snapshot and is ignored.
    ActivityHistory history;
    // A sample at 1000 is exactly 600 seconds behind this one and is ignored. One at 999.5 is
    // 600.5 seconds behind, which counts as a clock that was wrong, and is accepted.
    history.ingest(snapshot(1600), kMac);
    const ActivityHistory before = history;
    history.ingest(snapshot(1000), kMac);
    EXPECT_EQ(history, before);
    history.ingest(snapshot(999.5), kMac);
    EXPECT_EQ(sourceOf(history, kMac).lastSampleAt, 999.5);
}

// An SSH destination may be any host alias, "demo" included; its source must never be
// taken for the sample data.
TEST(ActivityHistory, RemoteSourceKeysNeverMeetTheSampleDataOrThisMachine) {
    const QString demoMachine = ActivityHistory::remoteSource(u"demo"_s);
    EXPECT_NE(demoMachine, ActivityHistory::demoSource());
    EXPECT_NE(ActivityHistory::remoteSource(u"this-mac"_s), kMac);
    EXPECT_NE(ActivityHistory::remoteSource(u"a"_s), ActivityHistory::remoteSource(u"b"_s));

    ActivityHistory history;
    history.ingest(snapshot(1000, {thread("r", "working", 900)}), demoMachine);
    history.ingest(snapshot(1002, {thread("r", "completed", 1001)}), demoMachine);
    history.ingest(snapshot(1000, {thread("d", "working", 900)}), kDemo);
    history.ingest(snapshot(1002, {thread("d", "failed", 1001)}), kDemo);
    // The merged list follows the kind of source that was updated last. After a sample-data
    // snapshot it holds the sample event alone, and after the machine's next snapshot the live
    // event alone. If the two keys met, both events would belong to one source.
    EXPECT_EQ(kinds(history.events()), QList<K>{K::failed});
    history.ingest(snapshot(1004), demoMachine);
    EXPECT_EQ(kinds(history.events()), QList<K>{K::completed});
}

// Files written before remote machines had their own keys name them by destination;
// those keys are read as the machine's key and written back in the new form. "demo"
// stays the sample data: an old file cannot tell it apart from a machine named so.
TEST(ActivityHistory, StoredDestinationKeysAreReadAsRemoteSources) {
    const auto decoded = ActivityHistory::decode(
        R"({"sources":{"dev@box":{"lastSampleAt":50},"demo":{"lastSampleAt":60},"@this-mac":{"lastSampleAt":70}}})");
    ASSERT_TRUE(decoded.has_value());
    // The source keys come back in sorted order. Sorting the expected list avoids relying on where
    // the remote prefix falls among the others.
    QStringList expected{kMac, ActivityHistory::remoteSource(kRemote), kDemo};
    expected.sort();
    EXPECT_EQ(decoded->sources().keys(), expected);
    EXPECT_EQ(sourceOf(*decoded, ActivityHistory::remoteSource(kRemote)).lastSampleAt, 50.0);

    // The second pass reads keys that are already in the new form; they must not be converted once
    // more.
    const auto again = ActivityHistory::decode(decoded->encode());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->sources(), decoded->sources());

    // A key already in the new form wins over an old one for the same machine.
    const auto both = ActivityHistory::decode(
        QByteArray(R"({"sources":{"dev@box":{"lastSampleAt":50},")") + ActivityHistory::remoteSource(kRemote).toUtf8() +
        R"(":{"lastSampleAt":80}}})");
    ASSERT_TRUE(both.has_value());
    // Both entries name the same machine, so they end up as one source instead of two.
    EXPECT_EQ(both->sources().size(), 1);
    EXPECT_EQ(sourceOf(*both, ActivityHistory::remoteSource(kRemote)).lastSampleAt, 80.0);
}

TEST(ActivityHistory, DemoEventsAndLiveEventsAreNeverMerged) {
    ActivityHistory history;
    history.ingest(snapshot(1000, {thread("m", "working", 900)}), kMac);
    history.ingest(snapshot(1002, {thread("m", "completed", 1001)}), kMac);
    history.ingest(snapshot(1000, {thread("r", "working", 900)}), kRemote);
    history.ingest(snapshot(1002, {thread("r", "failed", 1001.5)}), kRemote);
    // Live sources share one list ordered by time: the completion at 1001 comes before the failure
    // at 1001.5.
    EXPECT_EQ(kinds(history.events()), (QList<K>{K::completed, K::failed}));

    history.ingest(snapshot(1000, {thread("d", "working", 900)}), kDemo);
    // One snapshot of the sample data is enough to switch the list. It is empty because the sample
    // source has no event of its own yet.
    EXPECT_TRUE(history.events().isEmpty());
    history.ingest(snapshot(1002, {thread("d", "waiting", 1001)}), kDemo);
    EXPECT_EQ(kinds(history.events()), QList<K>{K::needsAttention});

    // The next live snapshot brings the live events back even though it raises nothing.
    EXPECT_TRUE(history.ingest(snapshot(1004), kMac).isEmpty());
    EXPECT_EQ(kinds(history.events()), (QList<K>{K::completed, K::failed}));
}

TEST(ActivityHistory, TheMergedListIsOnlyRebuiltWhenSomethingChanged) {
    ActivityHistory history;
    history.ingest(snapshot(1000, {thread("m", "working", 900)}), kMac);
    history.ingest(snapshot(1002, {thread("m", "completed", 1001)}), kMac);
    history.ingest(snapshot(1000), kRemote);
    ASSERT_EQ(history.events().size(), 1);

    // A decoded history keeps its stored merged list until the first update rebuilds it.
    QJsonObject stored = history.toJson().toObject();
    // Emptying the stored merged list while the source keeps its completion makes the two
    // disagree, so the test can tell which one events() returns.
    stored.insert(QStringLiteral("events"), QJsonArray());
    auto decoded = ActivityHistory::fromJson(json::Value(stored, json::KeyStyle::Exact));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(decoded->events().isEmpty());
    EXPECT_EQ(decoded->revision(), 0);
    // The updated source has no events at all. The one that appears comes from the other live
    // source, which shows that the list was rebuilt from all of them.
    decoded->ingest(snapshot(1004), kRemote);  // nothing new, but no merged source yet
    EXPECT_EQ(decoded->events().size(), 1);
}

TEST(ActivityHistory, EventsAreBoundedPerSourceByRecordingAndMergedByTime) {
    ActivityHistory history;
    // Collects the events in the order in which they were returned, to compare with the order in
    // which old ones are dropped.
    QList<QuillmoorEvent> recorded;
    double t = 10000;
    // Five rounds of 64 completions whose update times run backwards within a snapshot.
    for (int round = 0; round < 5; ++round) {
        QList<CodexThread> working;
        QList<CodexThread> done;
        for (int i = 0; i < 64; ++i) {
            // This update time lies before all completion times of the round, the earliest of
            // which is t + 2 - 63 = t - 61, so every completion is an advance. It is also recent
            // enough for the limit of 180 seconds.
            working.append(thread(QStringLiteral("t%1").arg(i), "working", t - 170));
            done.append(thread(QStringLiteral("t%1").arg(i), "completed", t + 2 - i));
        }
        history.ingest(snapshot(t, working), kMac);
        recorded += history.ingest(snapshot(t + 2, done), kMac);
        // Two seconds within a round and two up to the next keep the sessions continuous
        // throughout.
        t += 4;
    }
    ASSERT_EQ(recorded.size(), 320);
    const auto& own = sourceOf(history, kMac).events;
    // Of 320 events 256 stay, and the 64 recorded first are dropped. Recording order decides, not
    // time: the times run backwards within a snapshot, so the two orders differ.
    EXPECT_EQ(own, recorded.mid(64));

    // A second live source with older events: the merged list takes the newest overall.
    history.ingest(snapshot(9000, {thread("old", "working", 8990)}), kRemote);
    history.ingest(snapshot(9002, {thread("old", "completed", 9001)}), kRemote);
    QList<QuillmoorEvent> all = own + sourceOf(history, kRemote).events;
    // Works out the expected merge on its own: by time, and by id where times are equal. Equal
    // times do occur, since t4 completes four seconds before the end of its round, at the same
    // time as t0 of the round before.
    std::stable_sort(all.begin(), all.end(), [](const QuillmoorEvent& a, const QuillmoorEvent& b) {
        return a.occurredAt != b.occurredAt ? a.occurredAt < b.occurredAt : a.id < b.id;
    });
    ASSERT_EQ(history.events().size(), 256);
    // The two sources hold 257 events together, so one must go. It is the remote completion at
    // 9001, the oldest of all.
    EXPECT_EQ(history.events(), all.mid(all.size() - 256));
    EXPECT_TRUE(std::is_sorted(history.events().cbegin(), history.events().cend(),
                               [](const auto& a, const auto& b) { return a.occurredAt < b.occurredAt; }));
}

TEST(ActivityHistory, EventsOlderThanAWeekAreDroppedOnIngest) {
    // The event happened at 1000. A snapshot exactly one week later keeps it, and one second more
    // drops it from the source and from the merged list.
    for (const auto& [later, kept] : {std::pair{kWeek, true}, std::pair{kWeek + 1, false}}) {
        ActivityHistory history;
        history.ingest(snapshot(1000, {thread("t1", "working", 900)}), kMac);
        history.ingest(snapshot(1002, {thread("t1", "completed", 1000)}), kMac);
        history.ingest(snapshot(1000 + later), kMac);
        EXPECT_EQ(sourceOf(history, kMac).events.size(), kept ? 1 : 0) << later;
        EXPECT_EQ(history.events().size(), kept ? 1 : 0) << later;
    }
}

TEST(ActivityHistory, StoresEveryKeyUnderItsFieldName) {
    ActivityHistory history;
    Snapshot first = snapshot(1000, {thread("t1", "working", 900, 10)});
    first.system.cpuPercent = 12.5;
    history.ingest(first, kMac);
    history.ingest(snapshot(1002, {thread("t1", "waiting", 1001, 30, "claude")}), kMac);

    const QJsonObject root = history.toJson().toObject();
    // The revision is not among the stored keys.
    EXPECT_EQ(root.keys(), (QStringList{QStringLiteral("events"), QStringLiteral("sources")}));
    const QJsonObject source = root.value(QStringLiteral("sources")).toObject().value(kMac).toObject();
    QStringList sourceKeys = source.keys();
    sourceKeys.sort();
    EXPECT_EQ(sourceKeys, (QStringList{QStringLiteral("buckets"), QStringLiteral("connected"),
                                       QStringLiteral("events"), QStringLiteral("firstObservedAt"),
                                       QStringLiteral("hasConnected"), QStringLiteral("lastSampleAt"),
                                       QStringLiteral("samples"), QStringLiteral("threads")}));
    const QJsonObject baseline =
        source.value(QStringLiteral("threads")).toObject().value(QStringLiteral("t1")).toObject();
    // Holds the second observation: the status, time and total of the first have been replaced.
    EXPECT_EQ(baseline, (QJsonObject{{QStringLiteral("status"), QStringLiteral("waiting")},
                                     {QStringLiteral("updatedAt"), 1001},
                                     {QStringLiteral("tokens"), 30},
                                     {QStringLiteral("observedAt"), 1002}}));
    const QJsonArray samples = source.value(QStringLiteral("samples")).toArray();
    // The first total of 10 is known but has nothing to grow from, so the sample stores 0 tokens
    // rather than none.
    EXPECT_EQ(samples.at(0).toObject(), (QJsonObject{{QStringLiteral("at"), 1000},
                                                     {QStringLiteral("cpu"), 12.5},
                                                     {QStringLiteral("tokens"), 0}}));
    const QJsonObject bucket = source.value(QStringLiteral("buckets")).toArray().at(0).toObject();
    // The minute starts at 960, that is 16 * 60. It covers the 2 seconds between the snapshots and
    // the growth from 10 to 30 tokens, and the change to waiting counts as one call for attention.
    // Only the first snapshot was given a processor reading, so the sum and the peak are both
    // 12.5.
    EXPECT_EQ(bucket, (QJsonObject{{QStringLiteral("at"), 960},
                                   {QStringLiteral("seconds"), 2},
                                   {QStringLiteral("cpuSum"), 12.5},
                                   {QStringLiteral("cpuCount"), 1},
                                   {QStringLiteral("peakCPU"), 12.5},
                                   {QStringLiteral("tokens"), 20},
                                   {QStringLiteral("completed"), 0},
                                   {QStringLiteral("attention"), 1}}));
    EXPECT_EQ(root.value(QStringLiteral("events")).toArray().at(0).toObject().value(QStringLiteral("agent")),
              QStringLiteral("claude"));

    // Absent optionals write no key.
    ActivityHistory quiet;
    quiet.recordConnection(K::disconnected, kRemote, 5);
    const QJsonObject unsampled =
        quiet.toJson().toObject().value(QStringLiteral("sources")).toObject().value(kRemote).toObject();
    EXPECT_FALSE(unsampled.contains(QStringLiteral("lastSampleAt")));
    // False is written out, unlike an absent value: a source known to be disconnected differs from
    // one whose state is unknown.
    EXPECT_EQ(unsampled.value(QStringLiteral("connected")), QJsonValue(false));
}

TEST(ActivityHistory, RoundTripsThroughItsStoredBytes) {
    ActivityHistory history;
    Snapshot first = snapshot(1000, {thread("t1", "working", 900, 10), thread("t2", "working", 900)});
    first.system.cpuPercent = 40;
    first.system.cpuCelsius = 61.5;
    first.system.memoryUsedBytes = 4;
    first.system.memoryTotalBytes = 16;
    history.ingest(first, kMac);
    history.ingest(snapshot(1002, {thread("t1", "completed", 1001, 99), thread("t2", "failed", 1001.25)}), kMac);
    history.recordConnection(K::disconnected, kMac, 1100);
    // As the sample data comes last, the merged list now covers that source alone, which has no
    // events. The completion, the failure and the disconnection of the other source are compared
    // through sources().
    history.ingest(snapshot(1000, {thread("d", "working", 1)}), kDemo);

    const auto decoded = ActivityHistory::decode(history.encode());
    ASSERT_TRUE(decoded.has_value()) << decoded.error().description().toStdString();
    EXPECT_EQ(decoded->sources(), history.sources());
    EXPECT_EQ(decoded->events(), history.events());
    // The revision counts updates in memory and starts at 0 after reading.
    EXPECT_EQ(decoded->revision(), 0);
}

TEST(ActivityHistory, DecodingFillsDefaultsForMissingKeys) {
    const auto empty = ActivityHistory::decode("{}");
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(*empty, ActivityHistory());

    const auto decoded = ActivityHistory::decode(R"({"sources":{"@this-mac":{"lastSampleAt":50}}})");
    ASSERT_TRUE(decoded.has_value());
    const auto& source = sourceOf(*decoded, kMac);
    // A missing first sighting is filled in from the last sample time, here 50. With neither key
    // present it becomes 0, as the bare source further down shows.
    EXPECT_EQ(source.firstObservedAt, 50.0);
    EXPECT_EQ(source.lastSampleAt, 50.0);
    // A missing connection state stays unknown; it is not read as disconnected.
    EXPECT_EQ(source.connected, std::nullopt);
    EXPECT_FALSE(source.hasConnected);
    EXPECT_TRUE(source.threads.isEmpty());
    EXPECT_TRUE(source.samples.isEmpty());
    EXPECT_TRUE(source.buckets.isEmpty());
    EXPECT_TRUE(source.events.isEmpty());

    const auto bare = ActivityHistory::decode(R"({"sources":{"@this-mac":{}}})");
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(sourceOf(*bare, kMac).firstObservedAt, 0.0);
}

TEST(ActivityHistory, OneBadElementRejectsTheWholeDocument) {
    const char* event = R"({"id":"e","kind":"completed","title":"T","detail":"D","occurredAt":5})";
    const char* bucket = R"({"at":60,"seconds":2,"cpuSum":1,"cpuCount":1,"tokens":0,"completed":0,"attention":0})";
    // Proves that the sound event and bucket are accepted, so the cases below fail because of the
    // one thing changed in them. The peak value may be left out.
    ASSERT_TRUE(ActivityHistory::decode(QByteArray(R"({"events":[)") + event + R"(],"sources":{"s":{"buckets":[)" +
                                        bucket + "]}}}")
                    .has_value());

    const struct {
        const char* json;
        // Where the error is expected: names joined by dots and list positions in brackets, down
        // to the faulty or missing key.
        const char* path;
    } cases[] = {
        {R"({"sources":{"s":{"buckets":[{"at":60,"seconds":2,"cpuSum":1,"tokens":0,"completed":0,"attention":0}]}}})",
         "sources.s.buckets[0].cpuCount"},
        {R"({"sources":{"s":{"buckets":[{"at":60,"seconds":2,"cpuSum":1,"cpuCount":1.5,"tokens":0,"completed":0,"attention":0}]}}})",
         "sources.s.buckets[0].cpuCount"},
        {R"({"sources":{"s":{"threads":{"t1":{"updatedAt":1,"observedAt":2}}}}})", "sources.s.threads.t1.status"},
        {R"({"sources":{"s":{"threads":{"t1":{"status":"working","updatedAt":1}}}}})",
         "sources.s.threads.t1.observedAt"},
        {R"({"sources":{"s":{"samples":[{"cpu":3}]}}})", "sources.s.samples[0].at"},
        {R"({"sources":{"s":{"samples":[{"at":1,"tokens":"5"}]}}})", "sources.s.samples[0].tokens"},
        {R"({"sources":{"s":{"events":[{"id":"e","kind":"done","title":"T","detail":"D","occurredAt":5}]}}})",
         "sources.s.events[0].kind"},
        {R"({"events":[{"id":"e","kind":"completed","title":"T","detail":"D","occurredAt":5,"agent":"gemini"}]})",
         "events[0].agent"},
        {R"({"sources":{"s":{"hasConnected":"yes"}}})", "sources.s.hasConnected"},
        {R"({"sources":[]})", "sources"},
        {R"({"sources":{"s":null}})", "sources.s"},
    };
    for (const auto& c : cases) {
        const auto decoded = ActivityHistory::decode(QByteArray(c.json));
        ASSERT_FALSE(decoded.has_value()) << c.json;
        EXPECT_EQ(decoded.error().path, QString::fromLatin1(c.path)) << c.json;
    }
    EXPECT_FALSE(ActivityHistory::decode("not json").has_value());
    EXPECT_FALSE(ActivityHistory::decode("[]").has_value());
}

TEST(ActivityHistory, AbsurdReadingsStillStoreAsAReadableDocument) {
    ActivityHistory history;
    // JSON has no form for NaN or infinity, so these update times must be kept out of the stored
    // document or it could not be read back.
    Snapshot first = snapshot(1000, {thread("nan", "working", kNaN), thread("inf", "working", kInf),
                                     thread("ok", "working", 900)});
    // Two readings of this size add up to more than the largest double. The sum has to stop at
    // that value, because infinity could not be stored.
    first.system.cpuPercent = 1.7e308;
    history.ingest(first, kMac);
    // All three sessions now wait, with a good update time. For the first two the earlier time was
    // not a finite number, so no advance can be shown and no event is raised.
    Snapshot second = snapshot(1002, {thread("nan", "waiting", 1001), thread("inf", "waiting", 1001),
                                      thread("ok", "waiting", 1001)});
    second.system.cpuPercent = 1.7e308;
    second.system.cpuCelsius = kNaN;
    const auto events = history.ingest(second, kMac);
    // Only the thread with a readable earlier update changes state.
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].threadID, QStringLiteral("ok"));

    // The second snapshot had given this session a finite time again. Sending NaN once more makes
    // sure that an unusable baseline is present when the history is encoded.
    history.ingest(snapshot(1004, {thread("nan", "working", kNaN)}), kMac);
    const auto decoded = ActivityHistory::decode(history.encode());
    ASSERT_TRUE(decoded.has_value()) << decoded.error().description().toStdString();
    const auto& source = sourceOf(*decoded, kMac);
    EXPECT_FALSE(source.threads.contains(QStringLiteral("nan")));
    EXPECT_TRUE(source.threads.contains(QStringLiteral("ok")));
    EXPECT_EQ(source.buckets.front().cpuSum, std::numeric_limits<double>::max());
    // Both readings are counted, although their sum was cut off.
    EXPECT_EQ(source.buckets.front().cpuCount, 2);
}

TEST(ActivityHistory, HugeSnapshotTimesAreHandledWithoutOverflow) {
    ActivityHistory history;
    // No 64-bit integer can hold such times, so working out a minute through one would overflow.
    history.ingest(snapshot(1e300, {thread("t1", "working", 1e300)}), kMac);
    history.ingest(snapshot(1.7e308, {thread("t1", "waiting", 1.7e308)}), kMac);
    const auto& source = sourceOf(history, kMac);
    EXPECT_EQ(source.lastSampleAt, 1.7e308);
    // The distance between the two times is far more than 30 seconds and far more than a week, so
    // the series starts again and the older bucket is gone.
    EXPECT_EQ(source.samples.size(), 1);
    EXPECT_EQ(source.buckets.size(), 1);
    EXPECT_TRUE(ActivityHistory::decode(history.encode()).has_value());

    // Rounding to a minute near the largest double must not step over it: the start of the bucket
    // has to stay finite and no later than the sample, or the history could not be stored and read
    // back.
    const double largest = std::numeric_limits<double>::max();
    history.ingest(snapshot(largest, {thread("t1", "completed", largest)}), kMac);
    const auto& last = sourceOf(history, kMac);
    ASSERT_EQ(last.buckets.size(), 1);
    EXPECT_TRUE(std::isfinite(last.buckets.front().at));
    EXPECT_LE(last.buckets.front().at, largest);
    EXPECT_TRUE(ActivityHistory::decode(history.encode()).has_value());
}

}  // namespace
}  // namespace quillmoor::activity_history_test
