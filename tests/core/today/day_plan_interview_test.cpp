/*
 * Walks a DayPlanInterview through its questions without any audio, timers or interpreter. It
 * starts from today's titles and the hour; each answer() either moves to another step or keeps the
 * step and changes question(). The usual path is replaceOrAdd when there are tasks already, then
 * mainThing, firstStep, anythingElse, whichFirst and thinking, with steps left out when there is
 * nothing to ask. Thinking is left by resolve(), which must be called before a draft can be
 * confirmed, fixed or saved.
 */
#include <gtest/gtest.h>

#include "core/today/day_plan_interview.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

using Step = DayPlanInterview::Step;

// The leading space separates it from the greeting put in front.
const QString interviewMainQuestion = u" What's the one thing that would make today a good day?"_s;

// Gives the answers in order and returns the interview as it stands after the last one. The
// default hour of 9 leads to the "Morning." greeting.
DayPlanInterview answered(const QStringList& existing, const QStringList& answers, int hour = 9) {
    DayPlanInterview interview(existing, hour);
    for (const QString& answer : answers)
        interview.answer(answer);
    return interview;
}

TEST(DayPlanInterview, GreetingFollowsTheHour) {
    // Both sides of each border are tried: 11 and 12, then 17 and 18. Midnight counts as morning.
    const std::pair<int, const char*> cases[] = {{9, "Morning."}, {11, "Morning."}, {12, "Hi."},
                                                 {17, "Hi."},     {18, "Evening."}, {0, "Morning."}};
    for (const auto& [hour, greeting] : cases) {
        const DayPlanInterview interview({}, hour);
        EXPECT_EQ(interview.step(), Step::mainThing);
        EXPECT_EQ(interview.question(), QString::fromUtf8(greeting) + interviewMainQuestion) << hour;
    }
    EXPECT_EQ(DayPlanInterview({}, 9).question(), u"Morning. What's the one thing that would make today a good day?"_s);
}

TEST(DayPlanInterview, ReplaceOrAddQuestions) {
    EXPECT_EQ(DayPlanInterview({u"A"_s}, 9).question(),
              u"You already have one thing for today. Replace it, or add to it?"_s);
    // The wording follows the number of tasks: "it" for one, "them" for more.
    EXPECT_EQ(DayPlanInterview({u"A"_s, u"B"_s}, 9).question(),
              u"You already have two things for today. Replace them, or add to them?"_s);
    // Three tasks fill the day, so the choice offered is to keep them and not to add.
    EXPECT_EQ(DayPlanInterview({u"A"_s, u"B"_s, u"C"_s}, 9).question(),
              u"You already have three things today. Replace them, or keep them?"_s);
}

TEST(DayPlanInterview, ReplaceOrAddAnswers) {
    const QStringList three{u"A"_s, u"B"_s, u"C"_s};
    // Keeping a full list leaves nothing to plan, so the interview ends as cancelled.
    const DayPlanInterview kept = answered(three, {u"keep them"_s});
    EXPECT_EQ(kept.step(), Step::cancelled);
    EXPECT_EQ(kept.question(), u"Okay. Nothing has changed."_s);

    const DayPlanInterview replaced = answered(three, {u"replace"_s});
    EXPECT_EQ(replaced.step(), Step::mainThing);
    // Replacing frees the room of the old tasks, so all three places are open again.
    EXPECT_EQ(replaced.capacity(), 3);
    EXPECT_EQ(replaced.question(), u"Morning."_s + interviewMainQuestion);

    // "no" is taken as not replacing, which means adding. One of three places is used, so the
    // capacity is 2, and the transcript carries the same number.
    const DayPlanInterview added = answered({u"A"_s}, {u"no"_s});
    EXPECT_EQ(added.mode(), DayPlanMode::add);
    EXPECT_EQ(added.capacity(), 2);
    EXPECT_EQ(added.transcript().capacity, 2);
    EXPECT_EQ(added.question(), u"What else would make today a good day?"_s);

    // "hmm, sure" names neither choice, so the step stays and the question is put more plainly.
    const DayPlanInterview unclear = answered({u"A"_s}, {u"hmm, sure"_s});
    EXPECT_EQ(unclear.step(), Step::replaceOrAdd);
    EXPECT_EQ(unclear.question(), u"Should I replace today's list, or add to it?"_s);

    DayPlanInterview skipped({u"A"_s, u"B"_s}, 9);
    // Skipping must not throw tasks away, so it counts as adding.
    skipped.skip();
    EXPECT_EQ(skipped.mode(), DayPlanMode::add);
    EXPECT_EQ(skipped.step(), Step::mainThing);
}

TEST(DayPlanInterview, MainThingReAsksAndCancels) {
    // A filler word and a bare "yes" name no task. Neither is stored as the main thing; the
    // question is asked again in other words.
    for (const QString& answer : {u"um"_s, u"yes"_s}) {
        const DayPlanInterview interview = answered({}, {answer});
        EXPECT_EQ(interview.step(), Step::mainThing);
        EXPECT_EQ(interview.question(), u"What's one thing you'd like to get done today?"_s);
        EXPECT_TRUE(interview.transcript().mainThing.isEmpty());
    }
    EXPECT_EQ(answered({}, {u"nothing"_s}).step(), Step::cancelled);
    // Asking again does not use up the chance to give up: "never mind" still cancels on the second
    // try.
    EXPECT_EQ(answered({}, {u"um"_s, u"never mind"_s}).step(), Step::cancelled);
}

TEST(DayPlanInterview, ExtrasAreCountedAndReAsked) {
    DayPlanInterview interview = answered({}, {u"finish the report"_s, u"open the doc"_s});
    EXPECT_EQ(interview.step(), Step::anythingElse);
    EXPECT_EQ(interview.question(), u"Anything else that has to happen today?"_s);

    // "yes" says that there is more but not what, so the step stays and asks for it.
    interview.answer(u"yes"_s);
    EXPECT_EQ(interview.question(), u"What is it?"_s);
    EXPECT_EQ(interview.step(), Step::anythingElse);

    // Compared without regard to case, and against the main thing as well as the extras. A
    // repeated task is not added.
    interview.answer(u"FINISH the report"_s);  // a duplicate
    EXPECT_EQ(interview.question(), u"Sorry, what was that?"_s);
    EXPECT_TRUE(interview.transcript().extras.isEmpty());

    interview.answer(u"email Sam"_s);  // the first counted turn
    EXPECT_EQ(interview.step(), Step::anythingElse);
    EXPECT_EQ(interview.question(), u"Anything else?"_s);
    EXPECT_EQ(interview.titles(), (QStringList{u"Finish the report"_s, u"Email Sam"_s}));

    // A second counted turn moves on with room left... here the plan is full anyway.
    interview.answer(u"call the bank"_s);
    // The main thing and two extras make three, the full capacity, so there is no further
    // "Anything else?".
    EXPECT_EQ(interview.step(), Step::whichFirst);
    EXPECT_EQ(interview.question(), u"Which one do you want to start with?"_s);
}

TEST(DayPlanInterview, UnusableExtraReAsksThenDoneMovesOn) {
    DayPlanInterview interview = answered({}, {u"finish the report"_s, u"skip"_s, u"email Sam"_s});
    EXPECT_EQ(interview.step(), Step::anythingElse);
    // "skip" was the answer to the first step, which therefore stays unset.
    EXPECT_EQ(interview.transcript().firstStep, std::nullopt);
    interview.answer(u"hmm"_s);  // content that cleans to nothing
    EXPECT_EQ(interview.question(), u"Sorry, what was that?"_s);
    // The transcript keeps the words as they were said; the capital appears only in titles(). The
    // failed answer takes nothing away from what was gathered before.
    EXPECT_EQ(interview.transcript().extras, QStringList{u"email Sam"_s});
    interview.answer(u"that's all"_s);
    EXPECT_EQ(interview.step(), Step::whichFirst);
}

TEST(DayPlanInterview, OneTaskOfRoomSkipsTheExtras) {
    DayPlanInterview interview = answered({u"A"_s, u"B"_s}, {u"add"_s, u"write the memo"_s});
    // Two of three places are taken, so one is left and the main thing uses it.
    EXPECT_EQ(interview.capacity(), 1);
    // Means that there is no first step, and is not stored as one. With a single task there are no
    // extras to ask for and nothing to choose between, so the interview goes straight to thinking.
    interview.answer(u"no idea"_s);
    EXPECT_EQ(interview.transcript().firstStep, std::nullopt);
    EXPECT_EQ(interview.step(), Step::thinking);
    EXPECT_EQ(interview.question(), u"One moment."_s);
}

TEST(DayPlanInterview, ConfirmFixAndSave) {
    DayPlanInterview interview =
        answered({}, {u"finish the report"_s, u"open the doc"_s, u"email Sam"_s, u"no"_s, u"the email one"_s});
    ASSERT_EQ(interview.step(), Step::thinking);
    // Without an interpreter's draft the interview builds one from the answers. "the email one"
    // makes the second task the start.
    interview.resolve(std::nullopt);
    ASSERT_EQ(interview.step(), Step::confirm);
    EXPECT_EQ(interview.question(),
              u"Here's your day: finish the report and email Sam. Starting with email Sam. Shall I set that up?"_s);

    // Neither a yes nor a change that can be understood, so the question explains what may be
    // said.
    interview.answer(u"the deck"_s);
    EXPECT_EQ(interview.question(), u"Say yes to set it up, or tell me what to change."_s);
    // Opens the corrections although it contains the word "sure", so that word alone may not be
    // taken for a yes.
    interview.answer(u"not sure"_s);
    EXPECT_EQ(interview.step(), Step::fixing);
    EXPECT_EQ(interview.question(),
              u"What should I change? You can say \u201Cchange the second one to\u2026\u201D, \u201Cstart with\u2026\u201D, "
              u"or \u201Ccancel\u201D."_s);
    // A correction given in words returns to confirm. "the first one" is index 0, so the closing
    // line below names the report and no longer Sam.
    interview.answer(u"start with the first one"_s);
    EXPECT_EQ(interview.step(), Step::confirm);
    EXPECT_EQ(interview.draft().now, 0);
    interview.answer(u"yes"_s);
    EXPECT_EQ(interview.step(), Step::saved);
    EXPECT_EQ(interview.question(), u"Done. Starting with finish the report."_s);

    interview.answer(u"cancel"_s);  // final for answers
    EXPECT_EQ(interview.step(), Step::saved);
    interview.cancel();  // but not for cancel()
    EXPECT_EQ(interview.step(), Step::cancelled);
}

TEST(DayPlanInterview, Corrections) {
    DayPlanInterview one = answered({}, {u"finish the report"_s, u"skip"_s, u"no"_s});
    one.resolve(std::nullopt);
    // The only task cannot be removed; the plan and the step stay as they are.
    one.apply(DayPlanEdit::remove(0));
    EXPECT_EQ(one.titles(), QStringList{u"Finish the report"_s});
    EXPECT_EQ(one.step(), Step::confirm);

    DayPlanInterview three =
        answered({}, {u"finish the report"_s, u"skip"_s, u"email Sam"_s, u"call the bank"_s, u"the bank one"_s});
    three.resolve(std::nullopt);
    ASSERT_EQ(three.titles().size(), 3);
    ASSERT_EQ(three.draft().now, 2);
    // Each correction works on its own copy, so the cases do not affect one another.
    DayPlanInterview removedMiddle = three;
    removedMiddle.apply(DayPlanEdit::remove(1));
    // The start was index 2. Removing index 1 moves that task up by one, so the index has to go
    // down to 1 to stay on it.
    EXPECT_EQ(removedMiddle.draft().now, 1);
    DayPlanInterview removedStart = three;
    removedStart.apply(DayPlanEdit::remove(2));
    // Here the starting task itself is removed, and the start falls back to the first one.
    EXPECT_EQ(removedStart.draft().now, 0);

    DayPlanInterview renamed = three;
    renamed.apply(DayPlanEdit::rename(0, u"um"_s));  // cleans to nothing
    EXPECT_EQ(renamed.titles()[0], u"Finish the report"_s);
    renamed.apply(DayPlanEdit::rename(0, u"I need to write the memo"_s));
    EXPECT_EQ(renamed.titles()[0], u"Write the memo"_s);
    // Out of range for three tasks, so the start stays where it was.
    renamed.apply(DayPlanEdit::startWith(5));
    EXPECT_EQ(renamed.draft().now, 2);

    DayPlanInterview restarted = three;
    // Said as an answer and not applied as an edit. Draft and transcript must both be empty
    // afterwards, or old tasks would return in the next round.
    restarted.answer(u"start over"_s);
    EXPECT_EQ(restarted.step(), Step::mainThing);
    EXPECT_TRUE(restarted.draft().items.isEmpty());
    EXPECT_EQ(restarted.transcript(), DayPlanTranscript{});
    EXPECT_EQ(restarted.question(), u"Morning."_s + interviewMainQuestion);
}

TEST(DayPlanInterview, ResolveChoosesTheFullerDraft) {
    // One answer with a comma gives two extras at once. That fills the plan and leads directly to
    // whichFirst.
    const DayPlanInterview three = answered({}, {u"finish the report"_s, u"skip"_s, u"email Sam, call the bank"_s});
    ASSERT_EQ(three.step(), Step::whichFirst);
    DayPlanInterview thinking = three;
    thinking.answer(u"the first"_s);
    ASSERT_EQ(thinking.step(), Step::thinking);

    DayPlanInterview fewer = thinking;
    // Two tasks against the three that were said: a draft that loses a task is not used, and the
    // one built from the answers stays.
    fewer.resolve(DayPlanDraft{{{u"A"_s, {}}, {u"B"_s, {}}}, 0});
    EXPECT_EQ(fewer.titles().size(), 3);
    EXPECT_EQ(fewer.titles()[0], u"Finish the report"_s);

    DayPlanInterview same = thinking;
    // With the same number of tasks the given draft is taken. It is tidied first, so "a." becomes
    // "A", and its start index 2 is kept.
    same.resolve(DayPlanDraft{{{u"a."_s, {}}, {u"b"_s, {}}, {u"c"_s, {}}}, 2});
    EXPECT_EQ(same.titles(), (QStringList{u"A"_s, u"B"_s, u"C"_s}));
    EXPECT_EQ(same.draft().now, 2);
    EXPECT_EQ(same.step(), Step::confirm);

    DayPlanInterview empty = answered({u"A"_s, u"B"_s}, {u"add"_s});
    // Choosing to add and then skipping the main thing leaves nothing to add.
    empty.skip();  // no main thing: cancelled
    EXPECT_EQ(empty.step(), Step::cancelled);
}

}  // namespace
}  // namespace quillmoor
