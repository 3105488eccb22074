/*
 * Checks how SourceFreshness judges sources by the time of their last receipt. record() stores one
 * time per source, and queries that depend on the present take it as an argument, so no test has
 * to wait. A source is live below an age of 6, not watching from there and disconnected from 120.
 * The same receipts also yield the list of stale sources, the moments at which links change and
 * the time a session was last seen.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/sources/source_freshness.h"

namespace quillmoor {
namespace {

using Link = SourceFreshness::Link;

const QString kThisMac = QStringLiteral("@this-mac");
const QString kRemote = QStringLiteral("user@build-box");
// Near 1.7 billion, neighbouring doubles lie about 0.0000002 apart, so adding an age of 5.9 or
// 119.9 doesn't round it up to the limit.
constexpr double T = 1'700'000'000;

TEST(SourceFreshness, KnowsNothingBeforeAnyReceipt) {
    // A source without a receipt isn't treated as disconnected: it has no link at all, and it is
    // neither live nor listed by notLive().
    const SourceFreshness freshness;
    EXPECT_EQ(freshness.link(kThisMac, T), std::nullopt);
    EXPECT_EQ(freshness.lastReceived(kThisMac), std::nullopt);
    EXPECT_FALSE(freshness.isLive(kThisMac, T));
    EXPECT_TRUE(freshness.notLive(T).isEmpty());
    EXPECT_TRUE(freshness.expiries().isEmpty());
    EXPECT_TRUE(freshness.lastSeen({{kThisMac, {QStringLiteral("t1")}}}, T).isEmpty());
}

TEST(SourceFreshness, LinkFollowsTheAgeOfTheLastReceipt) {
    SourceFreshness freshness;
    freshness.record(kRemote, T);
    // Each limit belongs to the later state: 6 is already not watching and 120 already
    // disconnected. A receipt from the future has a negative age and counts as live. A
    // disconnected link carries the time of the receipt, T, and not the time of the question.
    const struct {
        double age;
        Link expected;
    } cases[] = {
        {-10, Link::live()},  // a receipt from the future
        {0, Link::live()},
        {5.9, Link::live()},
        {6, Link::notWatching()},
        {119.9, Link::notWatching()},
        {120, Link::disconnected(T)},
        {86400, Link::disconnected(T)},
    };
    for (const auto& c : cases) {
        const double now = T + c.age;
        EXPECT_EQ(freshness.link(kRemote, now), c.expected) << "age " << c.age;
        // link(), isLive(), isFresh() and notLive() must agree at each age, so one expected kind
        // decides the answers of the other three.
        const bool live = c.expected.kind() == Link::Kind::live;
        EXPECT_EQ(freshness.isLive(kRemote, now), live) << "age " << c.age;
        EXPECT_EQ(SourceFreshness::isFresh(T, now), live) << "age " << c.age;
        EXPECT_EQ(freshness.notLive(now).contains(kRemote), !live) << "age " << c.age;
    }
}

TEST(SourceFreshness, RecordReplacesEvenWithAnEarlierTime) {
    SourceFreshness freshness;
    freshness.record(kRemote, T);
    // The last call counts, not the latest time. T gives way to T - 200, so at T the age is 200
    // and the link is disconnected.
    freshness.record(kRemote, T - 200);
    EXPECT_EQ(freshness.lastReceived(kRemote), T - 200);
    EXPECT_EQ(freshness.link(kRemote, T), Link::disconnected(T - 200));
}

TEST(SourceFreshness, DisconnectedLinksAreEqualOnlyWithTheSameDate) {
    EXPECT_EQ(Link::disconnected(T), Link::disconnected(T));
    EXPECT_NE(Link::disconnected(T), Link::disconnected(T + 1));
    EXPECT_NE(Link::disconnected(T), Link::notWatching());
    EXPECT_NE(Link::live(), Link::notWatching());
    EXPECT_EQ(Link::live().since(), std::nullopt);
    EXPECT_EQ(Link::disconnected(T).since(), T);
}

TEST(SourceFreshness, NotLiveListsStaleSourcesInCodePointOrder) {
    SourceFreshness freshness;
    freshness.record(QStringLiteral("b"), T);
    freshness.record(kThisMac, T);
    // Its age is 1 when asked at T + 30, so it is left out, while the other two are 30 old. "@"
    // sorts before "b" although "b" was recorded first.
    freshness.record(QStringLiteral("live-one"), T + 29);
    EXPECT_EQ(freshness.notLive(T + 30), (QList<QString>{kThisMac, QStringLiteral("b")}));

    // UTF-16 order would put the surrogate pair of U+1F600 before U+FF21.
    const QString fullwidthA = QStringLiteral("\uFF21");
    // Stored as the units D83D and DE00, of which D83D is below FF21, while the code point 1F600
    // is above it.
    const QString emoji = QStringLiteral("\U0001F600");
    SourceFreshness wide;
    wide.record(emoji, T);
    wide.record(fullwidthA, T);
    EXPECT_EQ(wide.notLive(T + 30), (QList<QString>{fullwidthA, emoji}));
}

TEST(SourceFreshness, ExpiriesAreBothChangesOfEverySourceInOrder) {
    SourceFreshness freshness;
    // With receipts 50 apart the moments fall at 6, 56, 120 and 170 after T, so the two sources
    // take turns. A list grouped by source would fail, and kRemote is recorded first although its
    // receipt is the later one.
    const double u = T + 50;
    freshness.record(kRemote, u);
    freshness.record(kThisMac, T);
    EXPECT_EQ(freshness.expiries(), (QList<double>{T + 6, u + 6, T + 120, u + 120}));

    // Equal moments are kept once for each source and not merged.
    SourceFreshness together;
    together.record(kRemote, T);
    together.record(kThisMac, T);
    EXPECT_EQ(together.expiries(), (QList<double>{T + 6, T + 6, T + 120, T + 120}));
}

TEST(SourceFreshness, ExpiriesPutAnUnreadableTimeLast) {
    SourceFreshness freshness;
    freshness.record(kRemote, std::numeric_limits<double>::quiet_NaN());
    freshness.record(kThisMac, T);
    // NaN plus 6 and NaN plus 120 are both NaN, and a plain < gives a sort no valid order for
    // them. They are checked with isnan because NaN doesn't even equal itself.
    const QList<double> expiries = freshness.expiries();
    ASSERT_EQ(expiries.size(), 4);
    EXPECT_EQ(expiries[0], T + 6);
    EXPECT_EQ(expiries[1], T + 120);
    EXPECT_TRUE(std::isnan(expiries[2]) && std::isnan(expiries[3]));
}

TEST(SourceFreshness, LastSeenCoversSessionsThatNoLiveSourceReports) {
    const double now = T + 1000;
    const double older = T;        // disconnected at now
    const double newer = now - 30;  // not watching at now
    SourceFreshness freshness;
    freshness.record(kThisMac, now - 1);
    freshness.record(kRemote, older);
    freshness.record(QStringLiteral("spare"), newer);

    // At now the ages are 1, 1000 and 30, so kThisMac is live and the other two recorded sources
    // are stale. "shared-with-live" drops out because a live source has it too. "two-stale" takes
    // the later receipt, T + 970 over T. A source that was never recorded has no time to offer, so
    // "unknown" is missing from the result.
    const QHash<QString, QList<QString>> threads{
        {kThisMac, {QStringLiteral("shared-with-live"), QStringLiteral("only-live")}},
        {kRemote, {QStringLiteral("shared-with-live"), QStringLiteral("two-stale"), QStringLiteral("old-only")}},
        {QStringLiteral("spare"), {QStringLiteral("two-stale")}},
        {QStringLiteral("never-recorded"), {QStringLiteral("unknown")}},
    };
    const QHash<QString, double> expected{
        {QStringLiteral("two-stale"), newer},
        {QStringLiteral("old-only"), older},
    };
    EXPECT_EQ(freshness.lastSeen(threads, now), expected);
}

TEST(SourceFreshness, LastSeenTakesTheLatestReceiptWhicheverSourceComesFirst) {
    // Many stale sources report one session, so any visiting order meets both
    // smaller-then-larger and larger-then-smaller.
    SourceFreshness freshness;
    QHash<QString, QList<QString>> threads;
    for (int i = 0; i < 20; ++i) {
        const QString source = QStringLiteral("host-%1").arg(i);
        freshness.record(source, T + i);
        threads.insert(source, {QStringLiteral("s")});
    }
    // Even the latest receipt, T + 19, is 481 old by then, so all twenty sources are stale and
    // take part, and the greatest time wins.
    EXPECT_EQ(freshness.lastSeen(threads, T + 500).value(QStringLiteral("s")), T + 19);
}

TEST(SourceFreshness, EqualWhenTheReceiptsAreEqual) {
    SourceFreshness a;
    SourceFreshness b;
    a.record(kRemote, T);
    EXPECT_NE(a, b);
    b.record(kRemote, T);
    EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace quillmoor
