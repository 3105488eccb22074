/*
 * Checks how a NoticeArbiter reacts when its surroundings change: the user is away, a call is on,
 * focus is on, power is minimal, or sessions stop waiting. Tests feed it inputs with explicit
 * times and then compare the returned effects, the shown notice, the queue and the focus digest.
 * The usual path is to switch a condition on, let notices arrive, and switch it off again, which
 * releases what was held as a summary or as a plain notice. The NoticeSummary tests mostly call
 * Item::summary directly, to fix the wording, ids and ranking of the combined events. Conditions
 * are sent as a whole set, so each such input replaces the previous one.
 */
#include <gtest/gtest.h>

#include "core/crown/notice_arbiter.h"
#include "core/crown/notice_destination.h"
#include "notice_events.h"

using namespace Qt::StringLiterals;

namespace quillmoor::notice_arbiter_conditions_test {
namespace {

using namespace notice_test;
using Effect = NoticeArbiter::Effect;
using Input = NoticeArbiter::Input;
using Item = NoticeArbiter::Item;
using Conditions = NoticeArbiter::Conditions;

constexpr double t = 100;

// The pointer to member picks the one flag to raise; everything else keeps its default. Power is
// not a bool, so tests that need it set it separately.
Conditions with(bool Conditions::*flag) {
    Conditions c;
    c.*flag = true;
    return c;
}

// Each test gets a fresh arbiter. The helpers default to time t, so calls without a time all
// happen at the same instant, which matters because arrivals close together can merge.
class NoticeConditionsTest : public ::testing::Test {
protected:
    QList<Effect> send(const Input& input, double now = t) { return arbiter.send(input, now); }
    QList<Effect> arrive(QList<QuillmoorEvent> events, double now = t) {
        return send(Input::arrive(std::move(events)), now);
    }
    QList<Effect> set(const Conditions& c, double now = t) { return send(Input::conditions(c), now); }

    NoticeArbiter arbiter;
};

TEST_F(NoticeConditionsTest, LockingHoldsNoticesBackAndUnlockingSummarisesThem) {
    arrive({finished(u"a"_s)});
    send(Input::visible(u"a"_s, true));
    // The notice was visible and counting, so hiding it must also stop its timer. It goes back to
    // the queue, not away for good, and therefore counts in the later summary.
    expectEffects(set(with(&Conditions::away), t + 1), {Effect::hide(), Effect::stopDwell()});
    EXPECT_EQ(ids(arbiter.queue()), QStringList{u"a"_s});

    EXPECT_TRUE(arrive({finished(u"b"_s), finished(u"c"_s), finished(u"d"_s, 7)}, t + 2).isEmpty());
    EXPECT_FALSE(arbiter.showing());

    // All four finished notices are covered: the one taken off screen and the three that arrived
    // while away. The id is built from the reason and the first member, and the time 7 is that of
    // the last member.
    const auto effects = set(Conditions{}, t + 60);
    const auto summary = arbiter.current();
    ASSERT_TRUE(summary);
    EXPECT_EQ(arbiter.showing()->item.heldReason(), Item::Held::away);
    EXPECT_EQ(summary->id, u"held:away:a"_s);
    EXPECT_EQ(summary->title, u"While you were away"_s);
    EXPECT_EQ(summary->symbol, u"lock.open"_s);
    EXPECT_EQ(summary->detail, u"4 finished"_s);
    EXPECT_EQ(summary->occurredAt, 7);
    EXPECT_EQ(summary->crown, CrownNotice::callEnded);
    EXPECT_EQ(summary->kind, QuillmoorEventKind::completed);
    // A summary stands for several sessions, so it must not carry the thread or agent of any
    // single one.
    EXPECT_FALSE(summary->threadID);
    EXPECT_FALSE(summary->agent);
    expectEffects(effects, {Effect::show(*summary), Effect::announce(*summary)});
    // Timed by the long length.
    EXPECT_DOUBLE_EQ(arbiter.showing()->dwell->remaining, 8);
}

// The needs-you notice is counted in the summary but also stays queued, since the user still has
// to act on it. The finished notice is used up by the summary and does not come back.
TEST_F(NoticeConditionsTest, SummaryCountsANeedsYouNoticeThatIsStillShownAfterwards) {
    set(with(&Conditions::away));
    arrive({finished(u"a"_s), needsYou(u"n"_s)});
    const auto effects = set(Conditions{}, t + 60);
    const auto summary = arbiter.current();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->detail, u"1 need you · 1 finished"_s);
    EXPECT_EQ(ids(arbiter.queue()), QStringList{u"n"_s});
    // A held summary asks for the sound when a member needs the user.
    expectEffects(effects, {Effect::show(*summary), Effect::announce(*summary), Effect::alertSound()});
}

// Two notices are waiting, yet no summary appears: the low battery warning does not count towards
// one, which leaves a single held notice. That one is shown unchanged, and the warning follows
// from the queue.
TEST_F(NoticeConditionsTest, OneHeldNoticeIsNotSummarised) {
    set(with(&Conditions::away));
    arrive({finished(u"a"_s), moduleEvent(u"l"_s, CrownNotice::lowBattery)});
    set(Conditions{}, t + 60);
    EXPECT_EQ(arbiter.current()->id, u"a"_s);
    EXPECT_EQ(ids(arbiter.queue()), QStringList{u"l"_s});
}

// A call is stricter than being away with what is already on screen: a finished notice is dropped,
// whereas locking puts it back in the queue. Only the needs-you notice is queued again here.
TEST_F(NoticeConditionsTest, CallTakesNoticesOffScreenExceptALowBatteryWarning) {
    const struct {
        const char* name;
        QuillmoorEvent shown;
        bool stays;
        bool requeued;
    } cases[] = {
        {"finished", finished(u"x"_s), false, false},
        {"needs you", needsYou(u"x"_s), false, true},
        {"low battery", moduleEvent(u"x"_s, CrownNotice::lowBattery), true, false},
    };
    for (const auto& c : cases) {
        // This local arbiter hides the fixture's, so no case inherits the queue or conditions of
        // the one before.
        NoticeArbiter arbiter;
        arbiter.send(Input::arrive({c.shown}), t);
        const auto effects = arbiter.send(Input::conditions(with(&Conditions::quiet)), t + 1);
        EXPECT_EQ(arbiter.current().has_value(), c.stays) << c.name;
        EXPECT_EQ(ids(arbiter.queue()), c.requeued ? QStringList{u"x"_s} : QStringList{}) << c.name;
        // No stopDwell is expected because the notice was never reported visible, so its countdown
        // had not begun.
        if (!c.stays)
            expectEffects(effects, {Effect::hide()});
    }
}

// Failures are listed before finished notices although they arrived later. The usage notice has no
// count of its own and falls under "other updates", a wording that stays plural even for one.
TEST_F(NoticeConditionsTest, WhatPiledUpDuringACallIsSummarisedWhenItEnds) {
    set(with(&Conditions::quiet));
    arrive({finished(u"a"_s), failed(u"b"_s), moduleEvent(u"u"_s, CrownNotice::usage)});
    EXPECT_FALSE(arbiter.showing());
    set(Conditions{}, t + 60);
    const auto summary = arbiter.current();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->title, u"During your call"_s);
    EXPECT_EQ(summary->symbol, u"phone.down"_s);
    EXPECT_EQ(summary->detail, u"1 failed · 1 finished · 1 other updates"_s);
}

// Both reasons end in the same input, but only one summary can name a reason, so away takes
// priority over the call.
TEST_F(NoticeConditionsTest, AwayWinsWhenAwayAndCallEndTogether) {
    Conditions both;
    both.away = true;
    both.quiet = true;
    set(both);
    arrive({finished(u"a"_s), finished(u"b"_s)});
    set(Conditions{}, t + 60);
    EXPECT_EQ(arbiter.showing()->item.heldReason(), Item::Held::away);
}

TEST_F(NoticeConditionsTest, DuringACallOnlyALowBatteryWarningIsShownAndAwayShowsNothing) {
    set(with(&Conditions::quiet));
    arrive({finished(u"a"_s), needsYou(u"n"_s), moduleEvent(u"l"_s, CrownNotice::lowBattery)});
    // The warning arrived last in the batch but is shown at once, because the two before it are
    // blocked by the call. They keep their arrival order in the queue.
    EXPECT_EQ(arbiter.current()->id, u"l"_s);
    EXPECT_EQ(ids(arbiter.queue()), (QStringList{u"a"_s, u"n"_s}));

    // Away has no such exception: even the low battery warning has to wait.
    NoticeArbiter away;
    away.send(Input::conditions(with(&Conditions::away)), t);
    away.send(Input::arrive({moduleEvent(u"l"_s, CrownNotice::lowBattery), needsYou(u"n"_s)}), t);
    EXPECT_FALSE(away.showing());
}

// Minimal power also acts on notices that are already waiting or shown, not just on new arrivals.
// Away is kept on in the first half so that everything stays in the queue, where the survivors can
// be read off in order.
TEST_F(NoticeConditionsTest, MinimalPowerDropsWhatIsNotUrgent) {
    set(with(&Conditions::away));
    const QList<QuillmoorEvent> events{finished(u"a"_s), moduleEvent(u"f"_s, CrownNotice::focusEnded),
                                       moduleEvent(u"u"_s, CrownNotice::usage), needsYou(u"n"_s),
                                       moduleEvent(u"l"_s, CrownNotice::lowBattery)};
    // Far apart, so that nothing merges.
    for (qsizetype i = 0; i < events.size(); ++i)
        arrive({events[i]}, t + 10.0 * i);
    EXPECT_EQ(ids(arbiter.queue()), (QStringList{u"a"_s, u"f"_s, u"u"_s, u"n"_s, u"l"_s}));
    Conditions minimal = with(&Conditions::away);
    minimal.power = PowerMode::minimal;
    set(minimal);
    EXPECT_EQ(ids(arbiter.queue()), (QStringList{u"f"_s, u"n"_s, u"l"_s}));

    // Without away the notice is on screen when power drops. It is hidden and not queued, so it is
    // lost, unlike a needs-you notice interrupted by a call.
    NoticeArbiter shown;
    shown.send(Input::arrive({finished(u"a"_s)}), t);
    Conditions onlyMinimal;
    onlyMinimal.power = PowerMode::minimal;
    expectEffects(shown.send(Input::conditions(onlyMinimal), t), {Effect::hide()});
    EXPECT_TRUE(shown.queue().isEmpty());
}

TEST_F(NoticeConditionsTest, FocusEndQueuesOneSummaryBeforeTheFirstUrgentItem) {
    set(with(&Conditions::focus));
    arrive({needsYou(u"n"_s), finished(u"a"_s), finished(u"b"_s)});
    // Focus lets the needs-you notice through to the screen, while the two finished ones go to the
    // digest and not to the queue.
    EXPECT_EQ(arbiter.current()->id, u"n"_s);
    EXPECT_EQ(arbiter.focusDigest().size(), 2);
    EXPECT_TRUE(arbiter.queue().isEmpty());

    // Keep the needs-you notice queued so that the summary's place shows.
    send(Input::echo(moduleEvent(u"e"_s, CrownNotice::echo)));
    arrive({moduleEvent(u"u"_s, CrownNotice::usage)});
    EXPECT_EQ(ids(arbiter.queue()), (QStringList{u"n"_s, u"u"_s}));
    set(Conditions{});
    // The echo still holds the screen when focus ends, so the summary has to queue. It goes in
    // front of the needs-you notice, giving summary, n, u, and the digest is emptied so that its
    // events are not reported twice.
    ASSERT_EQ(arbiter.queue().size(), 3);
    const QuillmoorEvent summary = arbiter.queue().first().event();
    EXPECT_EQ(summary.title, u"During focus"_s);
    EXPECT_EQ(summary.symbol, u"timer"_s);
    EXPECT_EQ(summary.detail, u"2 finished"_s);
    EXPECT_EQ(ids(arbiter.queue()).mid(1), (QStringList{u"n"_s, u"u"_s}));
    EXPECT_TRUE(arbiter.focusDigest().isEmpty());
}

// With a single event in the digest there is nothing to combine, so the original event returns
// with its own id and title, not under "During focus".
TEST_F(NoticeConditionsTest, OneFocusEventComesBackAsAPlainNotice) {
    set(with(&Conditions::focus));
    arrive({finished(u"a"_s)});
    EXPECT_FALSE(arbiter.showing());
    const auto effects = set(Conditions{});
    EXPECT_EQ(arbiter.showing()->item, Item::single(finished(u"a"_s)));
    expectEffects(effects, {Effect::show(finished(u"a"_s)), Effect::announce(finished(u"a"_s))});
}

// The waiting input carries the threads that still need the user. Needs-you notices for other
// threads disappear from both the screen and the queue; one without a thread cannot be matched
// against the list and is kept.
TEST_F(NoticeConditionsTest, NeedsYouNoticesOfSessionsThatNoLongerWaitAreDropped) {
    const auto n = needsYou(u"n"_s);
    const auto m = needsYou(u"m"_s);
    const auto general = moduleEvent(u"g"_s, CrownNotice::needsYou);
    arrive({n, m, general});
    // Only "m" still waits: the shown "n" gives way to it; the one without a session stays.
    expectEffects(send(Input::waiting({*m.threadID})), {Effect::show(m), Effect::announce(m), Effect::alertSound()});
    EXPECT_EQ(ids(arbiter.queue()), QStringList{u"g"_s});

    // With no thread waiting, "m" goes and the general notice takes its place, again with a sound.
    // Repeating the same input then has no effect.
    expectEffects(send(Input::waiting({})), {Effect::show(general), Effect::announce(general), Effect::alertSound()});
    EXPECT_TRUE(send(Input::waiting({})).isEmpty());
    EXPECT_EQ(arbiter.current(), general);
}

// The count in the title is the number of members. Only uniform failed, finished or not-watching
// groups get their own wording; everything else, even a group made up of needs-you notices, reads
// "updates". The crown kind is chosen by rank and not by position: airDropFailed comes last in its
// list but still represents the finished and needs-you notices before it.
TEST(NoticeSummary, MergedTitleSymbolAndKindFollowTheMembers) {
    const struct {
        const char* name;
        QList<QuillmoorEvent> members;
        QString title;
        std::optional<QString> symbol;
        CrownNotice crown;
    } cases[] = {
        {"mixed",
         {notWatching(u"a"_s), finished(u"b"_s), finished(u"c"_s)},
         u"3 updates"_s,
         {},
         CrownNotice::notWatching},
        {"failed", {failed(u"a"_s), failed(u"b"_s), failed(u"c"_s)}, u"3 sessions failed"_s, {}, CrownNotice::failed},
        {"finished",
         {finished(u"a"_s), finished(u"b"_s), finished(u"c"_s)},
         u"3 sessions finished"_s,
         u"checkmark.circle"_s,
         CrownNotice::finished},
        {"not watching",
         {notWatching(u"a"_s), notWatching(u"b"_s)},
         u"2 sessions not watching"_s,
         {},
         CrownNotice::notWatching},
        {"long kind ranks first",
         {moduleEvent(u"a"_s, CrownNotice::usage), finished(u"b"_s), finished(u"c"_s)},
         u"3 updates"_s,
         {},
         CrownNotice::usage},
        {"later long kind replaces standard",
         {finished(u"a"_s), needsYou(u"b"_s), moduleEvent(u"c"_s, CrownNotice::airDropFailed)},
         u"3 updates"_s,
         {},
         CrownNotice::airDropFailed},
        {"echo above needs you",
         {needsYou(u"a"_s), moduleEvent(u"b"_s, CrownNotice::echo)},
         u"2 updates"_s,
         {},
         CrownNotice::echo},
        {"uniform other kind", {needsYou(u"a"_s), needsYou(u"b"_s)}, u"2 updates"_s, {}, CrownNotice::needsYou},
    };
    for (const auto& c : cases) {
        // The table is const, so a copy is changed. Marking the last member with 42 shows that the
        // combined event takes its time from there, while its id comes from the first member.
        QList<QuillmoorEvent> members = c.members;
        members.last().occurredAt = 42;
        const QuillmoorEvent e = Item::summary(members);
        EXPECT_EQ(e.id, u"merged:a"_s) << c.name;
        EXPECT_EQ(e.title, c.title) << c.name;
        EXPECT_EQ(e.detail, u"See them in the panel"_s) << c.name;
        EXPECT_EQ(e.symbol, c.symbol) << c.name;
        EXPECT_EQ(e.crown, c.crown) << c.name;
        EXPECT_EQ(e.occurredAt, 42) << c.name;
        EXPECT_FALSE(e.threadID || e.agent || e.curtained) << c.name;
    }
}

// Usage lasts 8 seconds and finished 4, so a burst containing both gets the longer time of the
// kind that represents it. The value can be read before the notice is visible, because the dwell
// exists from the start and is merely not running yet.
TEST(NoticeSummary, BurstIsTimedByItsRepresentativeKind) {
    NoticeArbiter arbiter;
    arbiter.send(Input::arrive({moduleEvent(u"u"_s, CrownNotice::usage), finished(u"b"_s), finished(u"c"_s)}), t);
    ASSERT_TRUE(arbiter.showing());
    EXPECT_EQ(arbiter.showing()->item.kind(), Item::Kind::merged);
    EXPECT_DOUBLE_EQ(arbiter.showing()->dwell->remaining, 8);
}

// The members are deliberately shuffled, so the order of the text cannot come from arrival. All
// seven are accounted for: 2 + 1 + 1 + 1 + 2, with shelfKept and usage sharing the last group.
TEST(NoticeSummary, HeldDetailCountsEachKindInAFixedOrder) {
    const QuillmoorEvent e =
        Item::summary(Item::Held::call,
                      {finished(u"a"_s), moduleEvent(u"x"_s, CrownNotice::shelfKept), failed(u"b"_s), needsYou(u"c"_s),
                       notWatching(u"d"_s), needsYou(u"e"_s), moduleEvent(u"y"_s, CrownNotice::usage)});
    EXPECT_EQ(e.id, u"held:call:a"_s);
    EXPECT_EQ(e.detail, u"2 need you · 1 not watching · 1 failed · 1 finished · 2 other updates"_s);
}

// A summary id embeds its first member's id, which may itself name a module or a link. The prefix
// must win when the id is parsed, or opening a summary of many notices would lead to the
// destination of just one.
TEST(NoticeSummary, SummaryIdsOpenThePanel) {
    const auto merged = Item::summary({finished(u"module:today:nudge"_s), finished(u"b"_s)});
    const auto held = Item::summary(Item::Held::focus, {finished(u"link:x:https://example.com"_s)});
    EXPECT_TRUE(NoticeDestination::fromEventID(merged.id).isPanel()) << merged.id.toStdString();
    EXPECT_TRUE(NoticeDestination::fromEventID(held.id).isPanel()) << held.id.toStdString();
}

// These strings become part of the summary ids, as in "held:away:a", so renaming one changes the
// ids too.
TEST(NoticeSummary, HeldReasonsHaveTheirRawValues) {
    EXPECT_EQ(toRaw(Item::Held::away), u"away"_s);
    EXPECT_EQ(toRaw(Item::Held::call), u"call"_s);
    EXPECT_EQ(toRaw(Item::Held::focus), u"focus"_s);
}

}  // namespace
}  // namespace quillmoor::notice_arbiter_conditions_test
