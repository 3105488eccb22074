/*
 * Tests stepping through waiting threads while their list changes, and filtering the inbox by
 * agent. A WaitingThreadCursor keeps its place and the order it last saw; step takes the current
 * order, moves one thread on or back, and returns the new Position, or nothing for an empty list.
 * Because the cursor learns the order through step, a test must step through an old list before it
 * can check recovery in a new one. The Inbox tests use a separate path: rows are counted across
 * its lists to decide whether a filter is offered, and filtered then keeps one agent's rows.
 */
#include <optional>

#include <gtest/gtest.h>

#include "core/inbox/waiting_threads.h"

namespace quillmoor::waiting_threads_test {
namespace {

using Direction = WaitingThreadCursor::Direction;
using Position = WaitingThreadCursor::Position;
constexpr Direction kNext = Direction::next;
constexpr Direction kPrevious = Direction::previous;

QList<QString> order(std::initializer_list<const char*> texts) {
    QList<QString> result;
    for (const char* text : texts)
        result.append(QString::fromLatin1(text));
    return result;
}

// The number is the one-based place in the list passed to step, so the last of three threads is 3
// of 3.
Position at(const char* id, qint64 number, qint64 count) {
    return Position{QString::fromLatin1(id), number, count};
}

// A cursor standing on `id`, having last seen `lastOrder`.
WaitingThreadCursor standingOn(const char* id, const QList<QString>& lastOrder) {
    WaitingThreadCursor cursor;
    const qint64 index = lastOrder.indexOf(QString::fromLatin1(id));
    // A fresh cursor's first step forward lands on index 0, so reaching an index takes one step
    // more than its value: b in a, b, c, d has index 1 and needs two. An id not in the list gives
    // -1, the loop does not run, and the cursor stays fresh.
    for (qint64 i = 0; i <= index; ++i)
        cursor.step(kNext, lastOrder);
    return cursor;
}

TEST(WaitingThreadCursor, WalksAndWrapsAround) {
    const QList<QString> abc = order({"a", "b", "c"});
    WaitingThreadCursor cursor;
    EXPECT_EQ(cursor.step(kNext, abc), at("a", 1, 3));
    EXPECT_EQ(cursor.step(kNext, abc), at("b", 2, 3));
    EXPECT_EQ(cursor.step(kPrevious, abc), at("a", 1, 3));
    EXPECT_EQ(cursor.step(kPrevious, abc), at("c", 3, 3));
    EXPECT_EQ(cursor.step(kNext, abc), at("a", 1, 3));

    // With no place yet, a step back starts at the last thread, just as a step forward starts at
    // the first.
    WaitingThreadCursor fresh;
    EXPECT_EQ(fresh.step(kPrevious, abc), at("c", 3, 3));

    // With one thread both directions wrap onto that same thread, so each step still gives a
    // position.
    WaitingThreadCursor single;
    EXPECT_EQ(single.step(kNext, order({"a"})), at("a", 1, 1));
    EXPECT_EQ(single.step(kNext, order({"a"})), at("a", 1, 1));
    EXPECT_EQ(single.step(kPrevious, order({"a"})), at("a", 1, 1));
}

// When the current thread is gone, the cursor walks its old order in the chosen direction,
// wrapping, until it meets a thread that still waits. That neighbour is the result itself, not one
// step past it: from b, with a, c, d left, forward gives c. The number comes from the new order,
// so c is 3 of 3 in z, d, c. If no old thread is left, the new list is entered at its first or
// last thread.
TEST(WaitingThreadCursor, RecoversFromTheOldNeighboursOfAThreadThatStoppedWaiting) {
    const QList<QString> abcd = order({"a", "b", "c", "d"});
    const struct {
        const char* standing;
        QList<QString> now;
        Direction direction;
        Position expected;
    } cases[] = {
        {"b", order({"a", "c", "d"}), kNext, at("c", 2, 3)},
        {"b", order({"a", "c", "d"}), kPrevious, at("a", 1, 3)},
        {"d", order({"b", "c"}), kNext, at("b", 1, 2)},      // walks a (gone), then b
        {"d", order({"b", "c"}), kPrevious, at("c", 2, 2)},  // walks c
        {"b", order({"x", "y"}), kNext, at("x", 1, 2)},      // no old neighbour left
        {"b", order({"x", "y"}), kPrevious, at("y", 2, 2)},
        {"a", order({"z", "d", "c"}), kNext, at("c", 3, 3)},  // b is gone, c comes next
        {"a", order({"z", "d", "c"}), kPrevious, at("d", 2, 3)},
    };
    for (const auto& c : cases) {
        WaitingThreadCursor cursor = standingOn(c.standing, abcd);
        EXPECT_EQ(cursor.step(c.direction, c.now), c.expected) << c.standing << " " << int(c.direction);
    }
}

TEST(WaitingThreadCursor, StartsOverWhenNoOldNeighbourIsLeft) {
    const QList<QString> abc = order({"a", "b", "c"});
    WaitingThreadCursor forward = standingOn("x", order({"x"}));
    // Copied before either one steps, so both directions start from the same state.
    WaitingThreadCursor backward = forward;
    EXPECT_EQ(forward.step(kNext, abc), at("a", 1, 3));
    EXPECT_EQ(backward.step(kPrevious, abc), at("c", 3, 3));
}

TEST(WaitingThreadCursor, AnEmptyListForgetsTheCursor) {
    WaitingThreadCursor cursor = standingOn("b", order({"a", "b", "c"}));
    EXPECT_EQ(cursor.step(kNext, {}), std::nullopt);
    // Compares the state directly, because the next step would not reveal a kept place: a cursor
    // still on b would also wrap to a in the list a, b.
    EXPECT_EQ(cursor, WaitingThreadCursor());
    EXPECT_EQ(cursor.step(kNext, order({"a", "b"})), at("a", 1, 2));
    cursor.step(kPrevious, {});
    EXPECT_EQ(cursor.step(kPrevious, order({"a", "b"})), at("b", 2, 2));
}

// Sets just the id and agent; the other fields keep their defaults, so rows built twice from the
// same arguments can be compared.
InboxItem row(const char* id, Agent agent) {
    InboxItem r;
    r.id = QString::fromLatin1(id);
    r.agent = agent;
    return r;
}

// Each row sits in a different one of the five lists, so the count must span them all. Four rows
// from two agents are too few, and five rows from one agent leave nothing to choose between.
TEST(InboxAgentFilter, OfferedForFiveRowsFromMoreThanOneAgent) {
    const Inbox four({row("a", Agent::claude)}, {row("b", Agent::codex)}, {row("c", Agent::codex)},
                     {row("d", Agent::codex)});
    EXPECT_FALSE(four.offersAgentFilter());
    // While the filter is not offered, asking for an agent changes nothing. Otherwise a choice
    // made earlier could hide rows with no control to bring them back.
    EXPECT_EQ(four.filtered(InboxAgentFilter::claude), four);

    const Inbox oneAgent({row("a", Agent::codex)}, {row("b", Agent::codex)}, {row("c", Agent::codex)},
                         {row("d", Agent::codex)}, {row("e", Agent::codex)});
    EXPECT_FALSE(oneAgent.offersAgentFilter());

    const Inbox mixed({row("a", Agent::codex)}, {row("b", Agent::codex)}, {row("c", Agent::codex)},
                      {row("d", Agent::codex)}, {row("e", Agent::claude)});
    EXPECT_TRUE(mixed.offersAgentFilter());
    // The remaining row stays in the list it came from, the fifth, and the other lists become
    // empty.
    EXPECT_EQ(mixed.filtered(InboxAgentFilter::claude), Inbox({}, {}, {}, {}, {row("e", Agent::claude)}));
    EXPECT_EQ(mixed.filtered(InboxAgentFilter::all), mixed);
    EXPECT_EQ(mixed.filtered(InboxAgentFilter::opencode), Inbox());
}

// The four inbox rows already come from two agents, so the row count alone holds the filter back.
// Counting the five notification rows as well would wrongly offer it.
TEST(InboxAgentFilter, NotificationRowsNeitherCountNorSurviveFiltering) {
    QList<QuillmoorEvent> events;
    for (int i = 0; i < 4; ++i)
        events.append(historyEvent(QuillmoorEventKind::completed, QStringLiteral("src"),
                                   QStringLiteral("s%1").arg(i), 100 - i, i == 0 ? Agent::claude : Agent::codex));
    // Two agent sessions of one id: five notification rows, four inbox rows.
    events.append(historyEvent(QuillmoorEventKind::completed, QStringLiteral("src"), QStringLiteral("s1"), 50,
                               Agent::claude));
    const Inbox built = Inbox::build({}, events, {}, 100, {});
    ASSERT_EQ(built.notificationFinished()->size(), 5);
    EXPECT_FALSE(built.offersAgentFilter());

    // A working thread supplies the fifth inbox row, while the events stay the same.
    CodexThread fifth;
    fifth.id = QStringLiteral("w");
    fifth.status = QStringLiteral("working");
    const Inbox five = Inbox::build({fifth}, events, {}, 100, {});
    ASSERT_TRUE(five.offersAgentFilter());
    const Inbox codex = five.filtered(InboxAgentFilter::codex);
    // s1, s2 and s3 remain, and s0 goes because it belongs to the other agent. The merged s1 row
    // therefore counts as codex, the agent of the event given 99 rather than 50.
    EXPECT_EQ(codex.finished.size(), 3);
    EXPECT_EQ(codex.working.size(), 1);
    EXPECT_FALSE(codex.notificationFinished());
}

TEST(InboxAgentFilter, RawValuesTitlesAndAgents) {
    const struct {
        InboxAgentFilter filter;
        const char* raw;
        const char* title;
        std::optional<Agent> agent;
    } cases[] = {
        {InboxAgentFilter::all, "all", "All", std::nullopt},
        {InboxAgentFilter::claude, "claude", "Claude", Agent::claude},
        {InboxAgentFilter::codex, "codex", "Codex", Agent::codex},
        {InboxAgentFilter::opencode, "opencode", "OpenCode", Agent::opencode},
    };
    // Stops the test on a length mismatch, since the loop indexes both lists with the same
    // counter. The order of the filters is checked along with their values.
    ASSERT_EQ(std::size(cases), kAllInboxAgentFilters.size());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(kAllInboxAgentFilters[i], c.filter);
        EXPECT_EQ(toRaw(c.filter), QString::fromLatin1(c.raw));
        EXPECT_EQ(inboxAgentFilterFromRaw(QString::fromLatin1(c.raw)), c.filter);
        EXPECT_EQ(inboxAgentFilterTitle(c.filter), QString::fromLatin1(c.title));
        EXPECT_EQ(inboxAgentFilterAgent(c.filter), c.agent);
    }
    // Raw values are matched with case, so a title is not accepted in place of one.
    EXPECT_EQ(inboxAgentFilterFromRaw(u"Claude"), std::nullopt);
    EXPECT_EQ(inboxAgentFilterFromRaw(u""), std::nullopt);
}

}  // namespace
}  // namespace quillmoor::waiting_threads_test
