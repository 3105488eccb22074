/*
 * Exercises the word rules that turn conversational answers into a day plan. The static functions
 * classify an answer, clean it into titles or match it against existing ones, and draft() brings
 * titles, first step and starting choice together for a whole transcript. DayPlanEcho comes last:
 * it removes words of the question repeated at the start of an answer.
 */
#include <gtest/gtest.h>

#include "core/today/day_plan_echo.h"
#include "core/today/rule_interpreter.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// Case is folded, curly apostrophes become straight, and other punctuation and runs of spaces
// shrink to one space. The accent in the third case is a separate combining mark, which is neither
// dropped nor composed.
TEST(RuleInterpreter, NormalizedKeepsLettersMarksDigitsAndApostrophes) {
    EXPECT_EQ(RuleInterpreter::normalized(u"Yes, please!"_s), u"yes please"_s);
    EXPECT_EQ(RuleInterpreter::normalized(u"That\u2019s IT."_s), u"that's it"_s);
    EXPECT_EQ(RuleInterpreter::normalized(u"  caf\u0065\u0301 -- 42 "_s), u"caf\u0065\u0301 42"_s);
    EXPECT_EQ(RuleInterpreter::normalized(u"\U0001D7D8 STRASSE"_s), u"\U0001D7D8 strasse"_s);  // a digit beyond UTF-16's first plane
}

TEST(RuleInterpreter, Intent) {
    struct Case {
        QString answer;
        DayPlanIntent intent;
    };
    // Leading fillers are skipped, then the whole answer is judged: "so, well, nope" ends the
    // list, while "stop by the bank" is content despite its first word. Silence or bare
    // punctuation means done, but a lone filler counts as content.
    const Case cases[] = {
        {u""_s, DayPlanIntent::done},
        {u"..."_s, DayPlanIntent::done},
        {u"Yes, please!"_s, DayPlanIntent::yes},
        {u"um, yes"_s, DayPlanIntent::yes},
        {u"so, well, nope"_s, DayPlanIntent::done},
        {u"no thank you"_s, DayPlanIntent::done},
        {u"Never mind."_s, DayPlanIntent::cancel},
        {u"I don\u2019t know"_s, DayPlanIntent::unsure},
        {u"please"_s, DayPlanIntent::content},
        {u"um"_s, DayPlanIntent::content},
        {u"stop by the bank"_s, DayPlanIntent::content},
        {u"okay"_s, DayPlanIntent::yes},
        {u"no, next"_s, DayPlanIntent::unsure},
        {u"skip it then"_s, DayPlanIntent::unsure},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RuleInterpreter::intent(c.answer), c.intent) << c.answer.toStdString();
}

TEST(RuleInterpreter, Mode) {
    EXPECT_EQ(RuleInterpreter::mode(u"keep them"_s), DayPlanMode::add);
    EXPECT_EQ(RuleInterpreter::mode(u"Replace them."_s), DayPlanMode::replace);
    // Replacing wins when both wishes appear in one answer.
    EXPECT_EQ(RuleInterpreter::mode(u"add more but start over"_s), DayPlanMode::replace);
    EXPECT_EQ(RuleInterpreter::mode(u"let's start over"_s), DayPlanMode::replace);
    EXPECT_EQ(RuleInterpreter::mode(u"renew"_s), std::nullopt);
    EXPECT_EQ(RuleInterpreter::mode(u"sure"_s), std::nullopt);
}

TEST(RuleInterpreter, TaskTitles) {
    struct Case {
        QString answer;
        QString title;
    };
    // Fillers and openers go from the front, trailing words such as "today" or "probably" from the
    // end, and the first remaining letter is raised. An answer of nothing but filler leaves an
    // empty title, which a caller must treat as no task.
    const Case cases[] = {
        {u"Um, I think I need to finish the report today."_s, u"Finish the report"_s},
        {u"okay, call the bank"_s, u"Call the bank"_s},
        {u"um"_s, u""_s},
        {u"I'll email Sam first"_s, u"Email Sam"_s},
        {u"I\u2019ll email Sam first"_s, u"Email Sam"_s},
        {u"so - uh - write the tests, um, probably!"_s, u"Write the tests"_s},
        {u"the first step would be open the laptop"_s, u"Open the laptop"_s},
        {u"ölçek the charts"_s, u"Ölçek the charts"_s},
        {u"ßig deal"_s, u"SSig deal"_s},  // full case mapping
    };
    for (const Case& c : cases)
        EXPECT_EQ(RuleInterpreter::task(c.answer), c.title) << c.answer.toStdString();

    const QString unbroken = QString(90, u'x');
    // Titles stop at 60 characters; with no space to break at, the 90 letters are cut to one
    // capital and 59 more.
    EXPECT_EQ(RuleInterpreter::task(unbroken), u'X' + QString(59, u'x'));
}

// A bare "and" may join nouns, so "milk and eggs" stays whole, while ", and" and "and then" split
// here. A refusal gives an empty list rather than a task called "No".
TEST(RuleInterpreter, SeveralTasks) {
    EXPECT_EQ(RuleInterpreter::tasks(u"buy milk and eggs, and call the plumber"_s),
              (QStringList{u"Buy milk and eggs"_s, u"Call the plumber"_s}));
    EXPECT_EQ(RuleInterpreter::tasks(u"salt and pepper"_s), QStringList{u"Salt and pepper"_s});
    EXPECT_EQ(RuleInterpreter::tasks(u"no"_s), QStringList());
    EXPECT_EQ(RuleInterpreter::tasks(u"email Sam and then book the flight"_s),
              (QStringList{u"Email Sam"_s, u"Book the flight"_s}));
    EXPECT_EQ(RuleInterpreter::tasks(u"write the memo; next"_s), QStringList{u"Write the memo; next"_s});
}

TEST(RuleInterpreter, ContentWords) {
    // Words too common to tell titles apart are dropped, and the rest come back in lower case
    // without order.
    EXPECT_EQ(RuleInterpreter::contentWords(u"Let's do the email one about Sam"_s),
              (QSet<QString>{u"email"_s, u"sam"_s}));
}

TEST(RuleInterpreter, Ordinals) {
    struct Case {
        QString text;
        qsizetype count;
        std::optional<int> index;
    };
    // Indices are zero-based, and a position beyond the count gives nothing. "last" is count - 1,
    // which is -1 for an empty list, so the result needs a range check before it indexes anything.
    const Case cases[] = {
        {u"the second one please"_s, 3, 1},
        {u"last"_s, 3, 2},
        {u"third"_s, 2, std::nullopt},
        {u"number two"_s, 3, 1},
        {u"let's start with the first"_s, 1, 0},
        {u"last"_s, 0, -1},
        {u"the last one"_s, 2, 1},
        {u"the bank"_s, 3, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RuleInterpreter::ordinal(c.text, c.count), c.index) << c.text.toStdString();
}

TEST(RuleInterpreter, Choose) {
    // Shared words come before ordinals: "the email one" meets only the first title, while "the
    // first one" shares nothing and goes by position.
    const QStringList titles{u"Email Sam"_s, u"Book the flight"_s};
    EXPECT_EQ(RuleInterpreter::choose(u"the email one"_s, titles), 0);
    EXPECT_EQ(RuleInterpreter::choose(u"the flight"_s, titles), 1);
    EXPECT_EQ(RuleInterpreter::choose(u"the first one"_s, titles), 0);
    // A tie of overlaps falls back to ordinal words.
    EXPECT_EQ(RuleInterpreter::choose(u"second report"_s, {u"Draft report"_s, u"Send report"_s}), std::nullopt);
    // "report" fits both titles and left the choice open above; without it, the ordinal alone
    // settles on index 1.
    EXPECT_EQ(RuleInterpreter::choose(u"the second"_s, {u"Draft report"_s, u"Send report"_s}), 1);
    EXPECT_EQ(RuleInterpreter::choose(u"anything"_s, {}), std::nullopt);
}

TEST(RuleInterpreter, Edits) {
    const QStringList two{u"Finish the deck"_s, u"Call the bank"_s};
    struct Case {
        QString answer;
        std::optional<DayPlanEdit> edit;
    };
    // The task to change is found by title words or position, and a new title is cleaned like any
    // task. An edit with no target, or whose new title cleans to nothing, is no edit, so a task
    // does not lose its name.
    const Case cases[] = {
        {u"Change the second one to call the bank"_s, DayPlanEdit::rename(1, u"Call the bank"_s)},
        {u"Let's start with the bank one"_s, DayPlanEdit::startWith(1)},
        {u"drop the last one"_s, DayPlanEdit::remove(1)},
        {u"Restart!"_s, DayPlanEdit::startOver()},
        {u"start over with the report"_s, DayPlanEdit::startOver()},
        {u"change it"_s, std::nullopt},
        {u"rename the first one to um"_s, std::nullopt},
        {u"yes"_s, std::nullopt},
        {u"Make the deck one INTO email Sam."_s, DayPlanEdit::rename(0, u"Email Sam"_s)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RuleInterpreter::edit(c.answer, two), c.edit) << c.answer.toStdString();
}

TEST(RuleInterpreter, DraftFromTranscript) {
    RuleInterpreter rules;
    DayPlanTranscript transcript;
    transcript.mainThing = u"um"_s;
    transcript.extras = {u"email Sam and then book the flight"_s, u"call mum, and water the plants"_s};
    const DayPlanDraft draft = rules.draft(transcript);
    // "um" gives no title and the extras give four, so the draft is cut at three and the plants
    // are left out.
    ASSERT_EQ(draft.items.size(), 3);
    EXPECT_EQ(draft.items[0].title, u"Email Sam"_s);
    EXPECT_EQ(draft.items[2].title, u"Call mum"_s);

    transcript.mainThing = u"I need to finish the report"_s;
    transcript.firstStep = u"open the doc"_s;
    transcript.extras = {u"email Sam"_s};
    transcript.startWith = u"the email one"_s;
    const DayPlanDraft started = rules.draft(transcript);
    // The first step stays with the main thing, even though the starting choice picks item 1.
    EXPECT_EQ(started.items[0], (DayPlanDraft::Item{u"Finish the report"_s, u"Open the doc"_s}));
    EXPECT_EQ(started.now, 1);

    transcript.startWith = u"the gym"_s;
    // A starting choice that matches no title falls back to the first item.
    EXPECT_EQ(rules.draft(transcript).now, 0);

    std::optional<DayPlanDraft> given;
    // The result is compared straight afterwards, so the rules must answer before interpret()
    // returns.
    rules.interpret(transcript, [&](std::optional<DayPlanDraft> d) { given = d; });
    EXPECT_EQ(given, rules.draft(transcript));
}

TEST(DayPlanEcho, StripsLeadingQuestionWords) {
    const QString question = u"What's the very first small step on that?"_s;
    EXPECT_EQ(DayPlanEcho::strip(u"What's the very first small step on that? Open the laptop"_s, question),
              u"Open the laptop"_s);
    EXPECT_EQ(DayPlanEcho::strip(u"what\u2019s the very first"_s, question), QString());
    // Echoed words need not be adjacent in the question: "the" and "first" both go although "very"
    // stands between them there. Stripping stops at "draft", the first word the question lacks.
    EXPECT_EQ(DayPlanEcho::strip(u"the first draft"_s, question), u"draft"_s);
}

}  // namespace
}  // namespace quillmoor
