/*
 * Checks the draft of a day by itself: a list of tasks, each with an optional first step, and
 * `now`, the index of the task to start with. sanitized() returns a tidied copy cut to a capacity,
 * readBack() turns a draft into the sentence to be confirmed, and apply() writes it into a
 * TodayPlan. The index has to follow its task through all of these, which is why many cases look
 * at it after tasks were dropped or matched.
 */
#include <gtest/gtest.h>

#include <QtCore/QDateTime>

#include "core/today/day_plan_draft.h"
#include "core/today/today_plan.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

using Item = DayPlanDraft::Item;

const Calendar calendar(QTimeZone::utc());
// Seconds since the epoch, so `morning + 60` below is one minute later.
const double morning = double(QDateTime(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc()).toSecsSinceEpoch());

QStringList titles(const DayPlanDraft& draft) {
    QStringList result;
    for (const Item& item : draft.items)
        result.append(item.title);
    return result;
}

TEST(DayPlanDraft, TidyingDropsEmptyAndRepeatedTitles) {
    // "buy milk." becomes "Buy milk" when tidied and then equals the second title, so duplicates
    // are judged by the tidied text. The blank title is dropped.
    const DayPlanDraft draft{{{u"buy milk."_s, {}}, {u"Buy milk"_s, {}}, {u"  "_s, {}}}, 0};
    const DayPlanDraft tidy = draft.sanitized(3);
    ASSERT_EQ(tidy.items.size(), 1);
    EXPECT_EQ(tidy.items[0].title, u"Buy milk"_s);
    EXPECT_EQ(tidy.now, 0);
}

TEST(DayPlanDraft, LongTitlesAreCutAtSixtyCharactersOrAtALateSpace) {
    // Last space within the first 60 characters at position 20: a plain cut at 60.
    const QString early = QString(20, u'a') + u' ' + QString(49, u'b');
    // 20 letters, one space and 49 letters.
    ASSERT_EQ(early.size(), 70);
    const DayPlanDraft earlyDraft{{{early, {}}}, 0};
    const QString earlyCut = earlyDraft.sanitized(3).items[0].title;
    EXPECT_EQ(earlyCut.size(), 60);
    // The capital A stands for the first letter, and the 59 characters after it make up the 60, so
    // the cut falls inside the second word.
    EXPECT_EQ(earlyCut, u'A' + early.mid(1, 59));

    // At position 45: cut there.
    const QString late = QString(45, u'a') + u' ' + QString(24, u'b');
    const DayPlanDraft lateDraft{{{late, {}}}, 0};
    // The result has 45 letters: the cut is made at the space, and the space itself goes too.
    EXPECT_EQ(lateDraft.sanitized(3).items[0].title, u'A' + QString(44, u'a'));

    // Characters are user-perceived: an accented letter made of two code points counts once.
    const QString accented = u"e\u0301"_s.repeated(70);
    const DayPlanDraft accentedDraft{{{accented, {}}}, 0};
    // 60 visible characters are 120 code units here. Counting code units would keep only 30
    // letters, and the first letter must keep its mark when it becomes a capital.
    EXPECT_EQ(accentedDraft.sanitized(3).items[0].title, u"E\u0301"_s + u"e\u0301"_s.repeated(59));
}

TEST(DayPlanDraft, TidyingKeepsTheStartOnTheSameTaskAndCutsToCapacity) {
    // First steps are tidied like titles: outer spaces and the closing semicolon go, and a step of
    // nothing but dots counts as no step.
    const DayPlanDraft draft{{{u"email Sam."_s, u" find the address ;"_s},
                              {u"book the flight"_s, u"..."_s},
                              {u"call mum"_s, {}}},
                             1};
    const DayPlanDraft tidy = draft.sanitized(3);
    EXPECT_EQ(titles(tidy), (QStringList{u"Email Sam"_s, u"Book the flight"_s, u"Call mum"_s}));
    EXPECT_EQ(tidy.items[0].firstStep, u"Find the address"_s);
    EXPECT_EQ(tidy.items[1].firstStep, std::nullopt);
    EXPECT_EQ(tidy.now, 1);

    // With room for one task only "Email Sam" stays. The start was index 1, which no longer
    // exists, so it falls back to 0.
    EXPECT_EQ(draft.sanitized(1).now, 0);  // the start fell away
    EXPECT_TRUE(draft.sanitized(0).items.isEmpty());
    EXPECT_TRUE(draft.sanitized(-1).items.isEmpty());
    // 7 was out of range from the beginning and falls back to 0 in the same way.
    EXPECT_EQ((DayPlanDraft{draft.items, 7}).sanitized(3).now, 0);
}

TEST(DayPlanDraft, ReadBackSentences) {
    struct Case {
        DayPlanDraft draft;
        QString sentence;
    };
    const Case cases[] = {
        {{}, u"There's nothing to set up yet."_s},
        {{{{u"Email Sam"_s, {}}}, 0}, u"Here's your day: email Sam. Shall I set that up?"_s},
        {{{{u"PR review"_s, {}}}, 0}, u"Here's your day: PR review. Shall I set that up?"_s},
        {{{{u"Email Sam"_s, u"Open the inbox"_s}}, 0},
         u"Here's your day: email Sam, beginning with open the inbox. Shall I set that up?"_s},
        {{{{u"Finish the deck"_s, {}}, {u"Call the bank"_s, u"Find the account number"_s}}, 1},
         u"Here's your day: finish the deck and call the bank. Starting with call the bank, beginning with find the "
         u"account number. Shall I set that up?"_s},
        {{{{u"I'll see"_s, {}}, {u"Write notes"_s, {}}, {u"X"_s, {}}}, 2},
         u"Here's your day: I'll see, write notes and X. Starting with X. Shall I set that up?"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.draft.readBack(), c.sentence);
}

TEST(DayPlanDraft, SentenceListAndInline) {
    // QString treats null and empty as equal, so either one passes.
    EXPECT_EQ(DayPlanDraft::sentenceList({}), QString());
    EXPECT_EQ(DayPlanDraft::sentenceList({u"a"_s}), u"a"_s);
    EXPECT_EQ(DayPlanDraft::sentenceList({u"a"_s, u"b"_s, u"c"_s}), u"a, b and c"_s);
    EXPECT_EQ(DayPlanDraft::inlined(u"Ölen tidy"_s), u"ölen tidy"_s);
    EXPECT_EQ(DayPlanDraft::inlined(u"I'm off"_s), u"I'm off"_s);
    EXPECT_EQ(DayPlanDraft::inlined(u"Ideas"_s), u"ideas"_s);
    EXPECT_EQ(DayPlanDraft::inlined(u"A"_s), u"A"_s);
    EXPECT_EQ(DayPlanDraft::inlined(u"E\u0301crire"_s), u"e\u0301crire"_s);  // the mark is part of the first character
}

TEST(DayPlanDraft, ApplyReplacesTodaysTasks) {
    TodayPlan plan(morning, calendar);
    plan.add(u"Old task"_s, morning);
    const DayPlanDraft draft{{{u"Email Sam"_s, u"Find the address"_s}, {u"Call the bank"_s, {}}}, 1};
    draft.apply(plan, DayPlanMode::replace, morning + 60);
    ASSERT_EQ(plan.tasks().size(), 2);
    EXPECT_EQ(plan.tasks()[0].title, u"Email Sam"_s);
    ASSERT_EQ(plan.tasks()[0].steps.size(), 1);
    EXPECT_EQ(plan.tasks()[0].steps[0].title, u"Find the address"_s);
    EXPECT_EQ(plan.current()->title, u"Call the bank"_s);
    // The current task counts from the time given to apply(), not from when the plan was made.
    EXPECT_EQ(plan.currentSince(), morning + 60);
}

// "Email Sam" matches the plan's "email sam" regardless of case. The plan keeps its own spelling,
// takes over the first step because it had none, and makes that task the current one.
TEST(DayPlanDraft, ApplyInAddModeReusesAMatchingTask) {
    TodayPlan plan(morning, calendar);
    plan.add(u"Write report"_s, morning);
    plan.add(u"email sam"_s, morning);
    const DayPlanDraft draft{{{u"Email Sam"_s, u"Open the inbox"_s}}, 0};
    draft.apply(plan, DayPlanMode::add, morning + 60);
    ASSERT_EQ(plan.tasks().size(), 2);  // not added again
    ASSERT_EQ(plan.tasks()[1].steps.size(), 1);
    EXPECT_EQ(plan.tasks()[1].steps[0].title, u"Open the inbox"_s);
    EXPECT_EQ(plan.current()->title, u"email sam"_s);
    EXPECT_EQ(plan.currentSince(), morning + 60);

    // A task that already has steps keeps them.
    const DayPlanDraft again{{{u"EMAIL SAM"_s, u"Something else"_s}}, 0};
    again.apply(plan, DayPlanMode::add, morning + 120);
    EXPECT_EQ(plan.tasks()[1].steps[0].title, u"Open the inbox"_s);
}

}  // namespace
}  // namespace quillmoor
