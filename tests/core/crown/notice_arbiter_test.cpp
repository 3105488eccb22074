/*
 * Exercises the normal life of notices in a NoticeArbiter: arrival, display, countdown, merging,
 * queueing and dismissal. Every step is one input with an explicit time, and the arbiter answers
 * with a list of effects such as show, announce, dwell or hide; no real timer or window is
 * involved. An ordinary notice is first shown, begins to count when an input reports it visible,
 * and ends when a dwellElapsed input arrives after its time is used up. Tests therefore have to
 * send these inputs in that order, which showCounting does for them. Shown item, queue, digest and
 * conditions are shared state within one arbiter, so cases in a table each create their own.
 */
#include <gtest/gtest.h>

#include "core/crown/notice_arbiter.h"
#include "notice_events.h"

using namespace Qt::StringLiterals;

namespace quillmoor::notice_arbiter_test {
namespace {

using namespace notice_test;
using Effect = NoticeArbiter::Effect;
using Input = NoticeArbiter::Input;
using Item = NoticeArbiter::Item;
using Hold = VisibleNoticeDwell::Hold;

constexpr double t = 100;

class NoticeArbiterTest : public ::testing::Test {
protected:
    QList<Effect> send(const Input& input, double now) { return arbiter.send(input, now); }
    QList<Effect> arrive(QList<QuillmoorEvent> events, double now) {
        return send(Input::arrive(std::move(events)), now);
    }
    // Conditions are sent at t, so tests call this before arrivals that are also stamped t.
    void setConditions(const NoticeArbiter::Conditions& c) { send(Input::conditions(c), t); }

    // Shows `event` and makes it visible at `at`, so that its countdown runs.
    void showCounting(const QuillmoorEvent& event, double at) {
        arrive({event}, at);
        // The event is on screen only if nothing else was shown before. A failed ASSERT returns
        // from this helper alone, and the calling test carries on.
        ASSERT_EQ(arbiter.current(), event);
        send(Input::visible(event.id, true), at);
    }

    NoticeArbiter arbiter;
};

// Showing gives no dwell effect; the 4 seconds start with the visible input. With an empty queue
// the end gives a hide, together with a stop for the timer that was running.
TEST_F(NoticeArbiterTest, ShownNoticeCountsOnlyOnceVisibleAndEndsWhenItsTimeIsUp) {
    const auto a = finished(u"a"_s);
    expectEffects(arrive({a}, t), {Effect::show(a), Effect::announce(a)});
    expectEffects(send(Input::visible(u"a"_s, true), t), {Effect::dwell(u"a"_s, 4)});
    expectEffects(send(Input::dwellElapsed(u"a"_s), t + 4), {Effect::hide(), Effect::stopDwell()});
    EXPECT_FALSE(arbiter.showing());
}

// When another notice is waiting, it replaces the old one directly and no hide is sent. The stop
// is still needed: b has not been reported visible, so the old timer must not run on in its place.
TEST_F(NoticeArbiterTest, EndingNoticeHandsOverToTheNextQueuedOne) {
    const auto a = finished(u"a"_s);
    const auto b = finished(u"b"_s);
    showCounting(a, t);
    arrive({b}, t + 1);
    expectEffects(send(Input::dwellElapsed(u"a"_s), t + 4),
                  {Effect::show(b), Effect::announce(b), Effect::stopDwell()});
}

// The elapsed input is checked against the arbiter's own time, not taken at its word. At 3.9 s
// there is 0.1 s left and the timer is armed again; at 3.96 s the remaining 0.04 s is small enough
// to count as finished.
TEST_F(NoticeArbiterTest, EarlyTimerIsReArmedForWhatIsLeft) {
    showCounting(finished(u"a"_s), t);
    expectEffects(send(Input::dwellElapsed(u"a"_s), t + 3.9), {Effect::dwell(u"a"_s, 0.1)});
    ASSERT_TRUE(arbiter.showing());
    // Within the timer's slack the notice is over.
    expectEffects(send(Input::dwellElapsed(u"a"_s), t + 3.96), {Effect::hide(), Effect::stopDwell()});
}

// Held time does not count: pausing after 1 s leaves 3 s, however long the hold lasts. In the
// second part only 0.5 s is left at the pause, so the release raises it to the minimum of 2 s.
TEST_F(NoticeArbiterTest, PointerHoldPausesAndReleaseLeavesAtLeastTwoSeconds) {
    showCounting(finished(u"a"_s), t);
    expectEffects(send(Input::hold(u"a"_s, Hold::pointer, true), t + 1), {Effect::stopDwell()});
    expectEffects(send(Input::hold(u"a"_s, Hold::pointer, false), t + 10), {Effect::dwell(u"a"_s, 3)});

    NoticeArbiter late;
    late.send(Input::arrive({finished(u"b"_s)}), t);
    late.send(Input::visible(u"b"_s, true), t);
    late.send(Input::hold(u"b"_s, Hold::voiceOver, true), t + 3.5);
    expectEffects(late.send(Input::hold(u"b"_s, Hold::voiceOver, false), t + 20), {Effect::dwell(u"b"_s, 2)});
}

// Covering a notice keeps it shown and only suspends its countdown, so the 49 seconds out of sight
// cost nothing.
TEST_F(NoticeArbiterTest, CoveringANoticePausesItWithItsWholeRemainingTime) {
    showCounting(finished(u"a"_s), t);
    expectEffects(send(Input::visible(u"a"_s, false), t + 1), {Effect::stopDwell()});
    ASSERT_TRUE(arbiter.showing());
    expectEffects(send(Input::visible(u"a"_s, true), t + 50), {Effect::dwell(u"a"_s, 3)});
}

TEST_F(NoticeArbiterTest, InputsNamingAnotherNoticeChangeNothing) {
    showCounting(finished(u"a"_s), t);
    // Comparing with a full copy catches silent state changes that an empty effect list would not
    // reveal. The inputs come at t + 5, after a's time would be up, so a late timer for another id
    // must not end a.
    const NoticeArbiter before = arbiter;
    for (const Input& input :
         {Input::visible(u"b"_s, false), Input::hold(u"b"_s, Hold::pointer, true), Input::dwellElapsed(u"b"_s)}) {
        EXPECT_TRUE(send(input, t + 5).isEmpty());
        EXPECT_EQ(arbiter, before);
    }
    NoticeArbiter empty;
    EXPECT_TRUE(empty.send(Input::dwellElapsed(u"a"_s), t).isEmpty());
    EXPECT_TRUE(empty.send(Input::dismiss(), t).isEmpty());
}

// An echo starts its countdown as soon as it is shown, so the dwell effect comes with show and
// announce. Losing visibility leaves it running, while a pointer hold still pauses it.
TEST_F(NoticeArbiterTest, EchoIgnoresVisibilityButNotHolds) {
    const auto echo = moduleEvent(u"e"_s, CrownNotice::echo);
    expectEffects(send(Input::echo(echo), t), {Effect::show(echo), Effect::announce(echo), Effect::dwell(u"e"_s, 1.5)});
    EXPECT_TRUE(send(Input::visible(u"e"_s, false), t + 0.5).isEmpty());
    EXPECT_TRUE(arbiter.showing()->dwell->isRunning());
    expectEffects(send(Input::hold(u"e"_s, Hold::pointer, true), t + 0.5), {Effect::stopDwell()});
}

TEST_F(NoticeArbiterTest, NeedsYouNoticeStaysUntilSomethingHandlesIt) {
    const auto n = needsYou(u"n"_s);
    expectEffects(arrive({n}, t), {Effect::show(n), Effect::announce(n), Effect::alertSound()});
    // Having no dwell at all is what keeps the notice up: the visible, hold and elapsed inputs
    // below have no countdown to act on. Dismissing it therefore gives a hide without a stopDwell.
    EXPECT_FALSE(arbiter.showing()->dwell);
    for (const Input& input : {Input::visible(u"n"_s, true), Input::dwellElapsed(u"n"_s),
                               Input::hold(u"n"_s, Hold::pointer, true), Input::visible(u"n"_s, false)})
        EXPECT_TRUE(send(input, t + 100).isEmpty());
    EXPECT_EQ(arbiter.current(), n);
    expectEffects(send(Input::dismiss(), t + 200), {Effect::hide()});
}

// The first dismiss interrupts a counting notice, so a stop is expected after the next one is
// shown. The second removes a needs-you notice, which has no countdown, so hide is enough.
TEST_F(NoticeArbiterTest, DismissShowsTheNextItemAndStopsACountingTimer) {
    const auto a = finished(u"a"_s);
    const auto b = needsYou(u"b"_s);
    showCounting(a, t);
    arrive({b}, t + 1);
    expectEffects(send(Input::dismiss(), t + 2),
                  {Effect::show(b), Effect::announce(b), Effect::alertSound(), Effect::stopDwell()});
    expectEffects(send(Input::dismiss(), t + 3), {Effect::hide()});
}

// Three base lengths are involved: 1.5 s for an echo, 4 s standard and 8 s long. "Longer"
// multiplies them by 1.5 and "longest" by 2.5, so a low battery warning lasts 4 × 2.5 = 10 s.
TEST_F(NoticeArbiterTest, DwellFollowsTheKindsLengthAndTheScale) {
    const struct {
        CrownNotice notice;
        NoticeLengthScale scale;
        double seconds;
    } cases[] = {
        {CrownNotice::echo, NoticeLengthScale::default_, 1.5},
        {CrownNotice::echo, NoticeLengthScale::longest, 3.75},
        {CrownNotice::finished, NoticeLengthScale::default_, 4},
        {CrownNotice::finished, NoticeLengthScale::longer, 6},
        {CrownNotice::lowBattery, NoticeLengthScale::longest, 10},
        {CrownNotice::usage, NoticeLengthScale::default_, 8},
        {CrownNotice::usage, NoticeLengthScale::longest, 20},
        {CrownNotice::callEnded, NoticeLengthScale::longer, 12},
    };
    for (const auto& c : cases) {
        NoticeArbiter arbiter;
        NoticeArbiter::Conditions conditions;
        conditions.scale = c.scale;
        arbiter.send(Input::conditions(conditions), t);
        // The echo input puts any kind on screen directly, and the length still follows the kind
        // of the event, not the kind of input.
        arbiter.send(Input::echo(moduleEvent(u"x"_s, c.notice)), t);
        ASSERT_TRUE(arbiter.showing() && arbiter.showing()->dwell) << toRaw(c.notice).toStdString();
        EXPECT_DOUBLE_EQ(arbiter.showing()->dwell->remaining, c.seconds) << toRaw(c.notice).toStdString();
    }
}

// The scale is applied when a notice is shown. A later change to "longest" would make this one 10
// s, but it keeps its 4 s and no new timer is requested.
TEST_F(NoticeArbiterTest, ScaleChangeLeavesTheShownNoticesDwellAlone) {
    showCounting(finished(u"a"_s), t);
    NoticeArbiter::Conditions longest;
    longest.scale = NoticeLengthScale::longest;
    EXPECT_TRUE(send(Input::conditions(longest), t).isEmpty());
    EXPECT_DOUBLE_EQ(arbiter.showing()->dwell->remaining, 4);
}

// The batch is merged before anything is shown, so there is one show and one announce, and none of
// the members is left in the queue.
TEST_F(NoticeArbiterTest, ThreeArrivalsInOneBatchAreShownAsOneMergedNotice) {
    const auto effects = arrive({finished(u"a"_s), finished(u"b"_s), finished(u"c"_s)}, t);
    ASSERT_TRUE(arbiter.showing());
    const Item& shown = arbiter.showing()->item;
    EXPECT_EQ(shown.kind(), Item::Kind::merged);
    EXPECT_EQ(shown.members().size(), 3);
    EXPECT_EQ(shown.event().id, u"merged:a"_s);
    EXPECT_TRUE(arbiter.queue().isEmpty());
    expectEffects(effects, {Effect::show(shown.event()), Effect::announce(shown.event())});
}

// The window is 4 seconds and includes its end: a third arrival at exactly 4.0 s still merges. The
// first two stay separate, one shown and one queued. A merge absorbs both and empties the queue;
// at 4.1 s the new one just joins b there, which makes two.
TEST_F(NoticeArbiterTest, MergingNeedsThreeArrivalsInsideTheWindow) {
    const struct {
        double third;
        bool merges;
    } cases[] = {{3.9, true}, {4.0, true}, {4.1, false}};
    for (const auto& c : cases) {
        NoticeArbiter arbiter;
        arbiter.send(Input::arrive({finished(u"a"_s), finished(u"b"_s)}), t);
        EXPECT_EQ(arbiter.showing()->item.kind(), Item::Kind::single);
        arbiter.send(Input::arrive({finished(u"c"_s)}), t + c.third);
        const bool merged = arbiter.showing()->item.kind() == Item::Kind::merged;
        EXPECT_EQ(merged, c.merges) << c.third;
        EXPECT_EQ(arbiter.queue().size(), c.merges ? 0 : 2) << c.third;
    }
}

// The merged id comes from the first member and must not change as the burst grows, because later
// visible, hold and elapsed inputs are matched by id.
TEST_F(NoticeArbiterTest, BurstGrowsOnScreenKeepingItsIdAndNeverLosingTime) {
    showCounting(finished(u"a"_s), t);
    arrive({finished(u"b"_s)}, t + 1);
    // The dwell is sent at once, without a new visible input: the burst takes over the place of a
    // notice that was already visible and counting.
    const auto effects = arrive({finished(u"c"_s)}, t + 2);
    const auto merged = arbiter.current();
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->id, u"merged:a"_s);
    // 2 s were left of the first notice; the burst gets a whole standard length again.
    expectEffects(effects, {Effect::show(*merged), Effect::announce(*merged), Effect::dwell(u"merged:a"_s, 4)});

    arrive({finished(u"d"_s)}, t + 3);
    EXPECT_EQ(arbiter.current()->id, u"merged:a"_s);
    EXPECT_EQ(arbiter.showing()->item.members().size(), 4);
    // The crown's inputs keep matching the grown notice.
    expectEffects(send(Input::visible(u"merged:a"_s, false), t + 3.5), {Effect::stopDwell()});
}

// Three notices arrive together, but the needs-you one does not count towards a burst. That leaves
// two, one short of a merge, so they queue individually behind it.
TEST_F(NoticeArbiterTest, NeedsYouNoticeIsNeverMergedByItsOwnArrival) {
    arrive({needsYou(u"n"_s), finished(u"a"_s), finished(u"b"_s)}, t);
    EXPECT_EQ(arbiter.showing()->item, Item::single(needsYou(u"n"_s)));
    EXPECT_EQ(ids(arbiter.queue()), (QStringList{u"a"_s, u"b"_s}));
}

TEST_F(NoticeArbiterTest, AmbientEventIsOnlyAnnounced) {
    const auto ambient = moduleEvent(u"card"_s, CrownNotice::ambient);
    expectEffects(arrive({ambient}, t), {Effect::announce(ambient)});
    // Being equal to a new arbiter means that the event was neither shown nor queued. Under
    // minimal power even the announcement is dropped.
    EXPECT_EQ(arbiter, NoticeArbiter());

    NoticeArbiter::Conditions minimal;
    minimal.power = PowerMode::minimal;
    setConditions(minimal);
    EXPECT_TRUE(arrive({ambient}, t).isEmpty());
}

// Kinds are filtered on arrival, so the finished and usage notices never reach the queue; the
// other three keep their order.
TEST_F(NoticeArbiterTest, MinimalPowerLetsOnlyUrgentKindsIn) {
    NoticeArbiter::Conditions minimal;
    minimal.power = PowerMode::minimal;
    minimal.away = true;  // keep everything queued to look at it
    setConditions(minimal);
    arrive({finished(u"a"_s), moduleEvent(u"f"_s, CrownNotice::focusEnded),
            moduleEvent(u"l"_s, CrownNotice::lowBattery), needsYou(u"n"_s), moduleEvent(u"u"_s, CrownNotice::usage)},
           t);
    EXPECT_EQ(ids(arbiter.queue()), (QStringList{u"f"_s, u"l"_s, u"n"_s}));
}

// An event goes to the digest only if it belongs to a session and can wait. The low battery event
// has a session but is urgent, and the usage event could wait but has no session, so both are
// queued like the needs-you notice.
TEST_F(NoticeArbiterTest, FocusCollectsSessionNoticesThatCanWait) {
    NoticeArbiter::Conditions focus;
    focus.focus = true;
    focus.away = true;  // keep everything queued to look at it
    setConditions(focus);
    auto usageWithoutSession = moduleEvent(u"u"_s, CrownNotice::usage);
    arrive({finished(u"a"_s), needsYou(u"n"_s),
            sessionEvent(u"l"_s, QuillmoorEventKind::completed, CrownNotice::lowBattery), usageWithoutSession},
           t);
    ASSERT_EQ(arbiter.focusDigest().size(), 1);
    EXPECT_EQ(arbiter.focusDigest().first().id, u"a"_s);
    EXPECT_EQ(ids(arbiter.queue()), (QStringList{u"n"_s, u"l"_s, u"u"_s}));
}

// Watched events produce no effects in either case. Without focus they leave no trace; with focus
// the session event is kept for the digest, while the module event, which has no session, is not.
TEST_F(NoticeArbiterTest, WatchedEventsAreNeverShownAndOnlyFocusKeepsThem) {
    EXPECT_TRUE(send(Input::watched({finished(u"a"_s)}), t).isEmpty());
    EXPECT_EQ(arbiter, NoticeArbiter());

    NoticeArbiter::Conditions focus;
    focus.focus = true;
    setConditions(focus);
    EXPECT_TRUE(send(Input::watched({finished(u"a"_s), moduleEvent(u"m"_s, CrownNotice::usage)}), t).isEmpty());
    ASSERT_EQ(arbiter.focusDigest().size(), 1);
    EXPECT_EQ(arbiter.focusDigest().first().id, u"a"_s);
    EXPECT_FALSE(arbiter.showing());
}

TEST_F(NoticeArbiterTest, FocusDigestKeepsTheNewestFiftyDistinctEvents) {
    NoticeArbiter::Conditions focus;
    focus.focus = true;
    setConditions(focus);
    // Ids 0 to 50 make 51 events, one over the limit, so "0" is pushed out. Sending "50" again
    // must not add an entry: a duplicate would push out "1" as well, and the first id below would
    // then be "2".
    for (int i = 0; i < 51; ++i)
        send(Input::watched({finished(QString::number(i))}), t);
    send(Input::watched({finished(u"50"_s)}), t);
    ASSERT_EQ(arbiter.focusDigest().size(), 50);
    EXPECT_EQ(arbiter.focusDigest().first().id, u"1"_s);
    EXPECT_EQ(arbiter.focusDigest().last().id, u"50"_s);
}

// The limit of six pushes out the oldest entry, so q0 goes and q1 becomes the first. Needs-you
// notices are exempt, and while the user is away finished ones are kept beyond six too.
TEST_F(NoticeArbiterTest, QueueKeepsSixUnlessAwayAndNeverDropsNeedsYou) {
    const struct {
        const char* name;
        bool away;
        bool needing;
        qsizetype kept;
        const char* oldestKept;
    } cases[] = {
        {"finished, normal", false, false, 6, "q1"},
        {"needs you, normal", false, true, 7, "q0"},
        {"finished, away", true, false, 7, "q0"},
    };
    for (const auto& c : cases) {
        NoticeArbiter arbiter;
        // A needs-you notice has no countdown, so it occupies the screen throughout and forces the
        // following arrivals into the queue.
        arbiter.send(Input::arrive({needsYou(u"shown"_s)}), t);
        if (c.away) {
            NoticeArbiter::Conditions away;
            away.away = true;
            arbiter.send(Input::conditions(away), t);
        }
        // Five seconds apart, so that nothing merges.
        for (int i = 0; i < 7; ++i) {
            const QString id = u"q"_s + QString::number(i);
            arbiter.send(Input::arrive({c.needing ? needsYou(id) : finished(id)}), t + 5.0 * (i + 1));
        }
        QStringList queued = ids(arbiter.queue());
        // Going away moves the shown notice into the queue, so it is removed here to count only
        // the seven arrivals. In the other cases this does nothing.
        queued.removeAll(u"shown"_s);
        EXPECT_EQ(queued.size(), c.kept) << c.name;
        // value(0) gives an empty string for an empty list, so a wrong result fails the comparison
        // without an out-of-range access.
        EXPECT_EQ(queued.value(0), QString::fromLatin1(c.oldestKept)) << c.name;
    }
}

// One id is on screen and the other is queued, so both places are checked for duplicates. The
// repeat comes after 10 s, outside the merge window, so merging plays no part.
TEST_F(NoticeArbiterTest, PendingIdsAreNotQueuedTwice) {
    arrive({finished(u"a"_s), finished(u"b"_s)}, t);
    EXPECT_TRUE(arrive({finished(u"a"_s), finished(u"b"_s)}, t + 10).isEmpty());
    EXPECT_EQ(ids(arbiter.queue()), QStringList{u"b"_s});
}

// An echo takes the screen at once. A needs-you notice goes back to the front of the queue, ahead
// of what was already waiting, because it still has to be handled; a finished one is simply given
// up.
TEST_F(NoticeArbiterTest, EchoSetsANeedsYouNoticeAsideButDiscardsOthers) {
    const auto echo = moduleEvent(u"e"_s, CrownNotice::echo);
    arrive({needsYou(u"n"_s), finished(u"a"_s)}, t);
    send(Input::echo(echo), t);
    EXPECT_EQ(arbiter.current(), echo);
    EXPECT_EQ(ids(arbiter.queue()), (QStringList{u"n"_s, u"a"_s}));

    NoticeArbiter other;
    other.send(Input::arrive({finished(u"a"_s)}), t);
    other.send(Input::echo(echo), t);
    EXPECT_TRUE(other.queue().isEmpty());
    // The echo's time runs out; nothing comes back.
    expectEffects(other.send(Input::dwellElapsed(u"e"_s), t + 1.5), {Effect::hide(), Effect::stopDwell()});
}

TEST_F(NoticeArbiterTest, EchoDuringACallIsOnlyAnnounced) {
    NoticeArbiter::Conditions quiet;
    quiet.quiet = true;
    setConditions(quiet);
    const auto echo = moduleEvent(u"e"_s, CrownNotice::echo);
    expectEffects(send(Input::echo(echo), t), {Effect::announce(echo)});
    EXPECT_FALSE(arbiter.showing());
}

TEST_F(NoticeArbiterTest, ClearEmptiesEverythingButTheConditions) {
    NoticeArbiter::Conditions focus;
    focus.focus = true;
    setConditions(focus);
    // These three events fill every place that has to be emptied: n is shown, a goes to the focus
    // digest and u is queued. The conditions describe the surroundings and not the notices, so
    // focus stays on after the clear.
    arrive({needsYou(u"n"_s), finished(u"a"_s), moduleEvent(u"u"_s, CrownNotice::usage)}, t);
    expectEffects(send(Input::clear(), t), {Effect::hide()});
    EXPECT_FALSE(arbiter.showing());
    EXPECT_TRUE(arbiter.queue().isEmpty());
    EXPECT_TRUE(arbiter.focusDigest().isEmpty());
    EXPECT_EQ(arbiter.conditions(), focus);
}

TEST_F(NoticeArbiterTest, AwaitsHandlingOnlyWithASessionsNeedsYouNoticePending) {
    EXPECT_FALSE(arbiter.awaitsHandling());
    // The module's needs-you notice has the right kind but no session, so it does not count. The
    // session's own one does, even though it is only queued behind the finished notice.
    arrive({finished(u"a"_s), moduleEvent(u"m"_s, CrownNotice::needsYou)}, t);
    EXPECT_FALSE(arbiter.awaitsHandling());
    arrive({needsYou(u"n"_s)}, t);
    EXPECT_TRUE(arbiter.awaitsHandling());
}

TEST(NoticeArbiterItem, CompactAgentUpdateNeedsAgentSessionsOfTheThreeAgentKinds) {
    // The lambda is called on the spot, so noAgent is a const event: a finished one with its agent
    // removed.
    const auto noAgent = [] {
        auto e = finished(u"x"_s);
        e.agent.reset();
        return e;
    }();
    const struct {
        const char* name;
        Item item;
        bool compact;
    } cases[] = {
        {"finished", Item::single(finished(u"a"_s)), true},
        {"needs you", Item::single(needsYou(u"a"_s)), true},
        {"failed burst", Item::merged({failed(u"a"_s), finished(u"b"_s)}), true},
        {"not watching", Item::single(notWatching(u"a"_s)), false},
        {"no agent", Item::single(noAgent), false},
        {"module notice", Item::single(moduleEvent(u"m"_s, CrownNotice::finished)), false},
        {"held", Item::held(Item::Held::away, {finished(u"a"_s), finished(u"b"_s)}), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.item.compactAgentUpdate(), c.compact) << c.name;
}

}  // namespace
}  // namespace quillmoor::notice_arbiter_test
