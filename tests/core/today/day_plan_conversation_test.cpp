/*
 * Drives a DayPlanConversation with scripted speaker, listener and interpreter doubles and a fake
 * clock, so each test decides when speech ends, what is heard, when an answer arrives and how much
 * time passes. The doubles record their calls in one shared Script and leave the conversation's
 * callbacks there, and the tests fire those callbacks to play the outside world. A callback is
 * there only once the conversation has called the double, so begin() has to come before hear().
 * Results are read from the conversation, from the Script and from the finishes that the fixture
 * collects.
 */
#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QtNumeric>

#include "core/today/day_plan_conversation.h"
#include "core/today/today_plan.h"
#include "support/fake_timers.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

using Phase = DayPlanConversation::Phase;
using Step = DayPlanInterview::Step;

// What the scripted doubles saw; shared because the conversation owns the doubles.
struct Script {
    QStringList spoken;
    // Empty when nothing is being spoken. endSpeech() empties it, so one utterance reports its end
    // at most once.
    std::function<void()> speaking;  // the pending `finished`
    int speakerStops = 0;
    // Makes stop() run the pending callback before it returns, as a speaker that reports its end
    // synchronously would.
    bool finishInsideStop = false;

    // Set by the listener's start() and kept after stop(), so a test can still deliver an event
    // that comes too late.
    DayPlanListener::Events events;
    int listenerStarts = 0;
    int listenerStops = 0;

    QList<DayPlanTranscript> interpreted;
    // Kept after cancel() as well, which lets a test answer a request that was already given up.
    DayPlanInterpreter::Done done;
    int interpreterCancels = 0;

    // The callback is taken out before it is called. It may lead straight to the next speak(), and
    // the callback stored by that call would be lost if the field were cleared afterwards.
    void endSpeech() {
        if (auto finished = std::exchange(speaking, nullptr))
            finished();
    }
    void hear(const DayPlanListenerEvent& event) const {
        // A failed ASSERT returns from hear() only; the calling test carries on with its next
        // line.
        ASSERT_TRUE(events);
        events(event);
    }
};

class ScriptedSpeaker final : public DayPlanSpeaker {
public:
    explicit ScriptedSpeaker(std::shared_ptr<Script> script) : m_script(std::move(script)) {}
    void speak(const QString& text, std::function<void()> finished) override {
        // This comes before the new text is recorded, so the old utterance's callback runs while
        // `spoken` still ends with the old text.
        m_script->endSpeech();  // a new utterance cuts the old one short
        m_script->spoken.append(text);
        m_script->speaking = std::move(finished);
    }
    // By default the pending callback stays where it is, so a test can let the speech end later,
    // after the stop.
    void stop() override {
        ++m_script->speakerStops;
        if (m_script->finishInsideStop)
            m_script->endSpeech();
    }

private:
    std::shared_ptr<Script> m_script;
};

class ScriptedListener final : public DayPlanListener {
public:
    explicit ScriptedListener(std::shared_ptr<Script> script) : m_script(std::move(script)) {}
    void start(Events events) override {
        ++m_script->listenerStarts;
        // A restart replaces the earlier callbacks, so hear() speaks to the latest start.
        m_script->events = std::move(events);
    }
    void stop() override { ++m_script->listenerStops; }

private:
    std::shared_ptr<Script> m_script;
};

// Holds the transcript until the test answers through `script->done`.
class ScriptedInterpreter final : public DayPlanInterpreter {
public:
    explicit ScriptedInterpreter(std::shared_ptr<Script> script) : m_script(std::move(script)) {}
    void interpret(const DayPlanTranscript& transcript, Done done) override {
        m_script->interpreted.append(transcript);
        m_script->done = std::move(done);
    }
    // Only counts the call. `done` is left in place for tests that answer after the cancel.
    void cancel() override { ++m_script->interpreterCancels; }

private:
    std::shared_ptr<Script> m_script;
};

struct Fixture {
    // A false flag passes null for that double, which is how a conversation without voice or
    // without an interpreter is set up. The tests below show the three numbers at work: 1.2
    // seconds of quiet submit an answer, 8 seconds end the wait for the interpreter, and 6 seconds
    // without speech set the hint.
    explicit Fixture(bool speaker = true, bool listener = true, bool interpreter = true,
                     DayPlanInterview interview = DayPlanInterview({}, 9))
        : script(std::make_shared<Script>()),
          timers(std::make_shared<FakeTimers>()),
          conversation(std::move(interview), speaker ? std::make_unique<ScriptedSpeaker>(script) : nullptr,
                       listener ? std::make_unique<ScriptedListener>(script) : nullptr,
                       interpreter ? std::make_unique<ScriptedInterpreter>(script) : nullptr, 1.2, 8, 6, timers) {
        // The lambda keeps the fixture's address, so the fixture must stay where it was built.
        conversation.setOnFinish([this](std::optional<DayPlanDraft> draft, DayPlanMode mode) {
            finishes.append({std::move(draft), mode});
        });
    }

    // Members are initialised in the order of declaration, and the conversation's initialiser
    // reads both pointers, so they have to stay above it.
    std::shared_ptr<Script> script;
    std::shared_ptr<FakeTimers> timers;
    DayPlanConversation conversation;
    // One entry for each call of the finish callback, so the size shows whether it ran once.
    QList<std::pair<std::optional<DayPlanDraft>, DayPlanMode>> finishes;
};

const QString mainQuestion = u"Morning. What's the one thing that would make today a good day?"_s;
const QString firstStepQuestion = u"What's the very first small step on that?"_s;

// Runs the whole interview by typing, with the real RuleInterpreter in place of the scripted one.
// The confirm question is already there when the fourth submit() returns, so no clock step is
// needed to get past thinking.
TEST(DayPlanConversation, TypedScriptRunsToASavedPlan) {
    // Lends only its timers here; its own conversation is never begun.
    Fixture f(false, false, false);
    auto conversation = std::make_unique<DayPlanConversation>(DayPlanInterview({}, 9), nullptr, nullptr,
                                                              std::make_unique<RuleInterpreter>(), 1.2, 8, 6, f.timers);
    std::optional<DayPlanDraft> saved;
    int finishes = 0;
    conversation->setOnFinish([&](std::optional<DayPlanDraft> draft, DayPlanMode mode) {
        ++finishes;
        saved = std::move(draft);
        EXPECT_EQ(mode, DayPlanMode::replace);
    });
    QStringList questions;
    conversation->begin();
    questions.append(conversation->question());
    EXPECT_EQ(conversation->phase(), Phase::waiting);
    // The third answer holds two tasks. With the main thing they make three, which fills the plan,
    // so the next question is which one to start with. The last answer also checks that spaces and
    // a line break around the words do no harm.
    for (const QString& answer : {u"Um, I think I need to finish the report today."_s, u"open the doc"_s,
                                  u"email Sam and call the bank"_s, u"  the bank one\n"_s}) {
        conversation->submit(answer);
        questions.append(conversation->question());
    }
    // Five questions: one after begin() and one after each of the four answers.
    EXPECT_EQ(questions, (QStringList{mainQuestion, firstStepQuestion, u"Anything else that has to happen today?"_s,
                                      u"Which one do you want to start with?"_s,
                                      u"Here's your day: finish the report, email Sam and call the bank. Starting with "
                                      u"call the bank. Shall I set that up?"_s}));
    EXPECT_EQ(conversation->phase(), Phase::waiting);
    conversation->submit(u"Yes, please!"_s);
    EXPECT_EQ(conversation->phase(), Phase::finished);
    EXPECT_EQ(conversation->question(), u"Done. Starting with call the bank."_s);
    EXPECT_EQ(finishes, 1);
    ASSERT_TRUE(saved);
    // The start is an index from zero, so 2 is the third task, the one meant by "the bank one".
    // Titles and the first step come out with a capital although they were typed without one.
    EXPECT_EQ(*saved, (DayPlanDraft{{{u"Finish the report"_s, u"Open the doc"_s},
                                     {u"Email Sam"_s, std::nullopt},
                                     {u"Call the bank"_s, std::nullopt}},
                                    2}));

    // A fixed date in UTC keeps the result independent of the machine's clock and time zone.
    const Calendar calendar(QTimeZone::utc());
    const double now = double(QDateTime(QDate(2026, 3, 10), QTime(8, 30), QTimeZone::utc()).toSecsSinceEpoch());
    TodayPlan plan(now, calendar);
    // Applies the draft to an empty plan, to check that index 2 ends up as the plan's current
    // task.
    saved->apply(plan, DayPlanMode::replace, now);
    ASSERT_EQ(plan.tasks().size(), 3);
    EXPECT_EQ(plan.tasks()[0].title, u"Finish the report"_s);
    EXPECT_EQ(plan.tasks()[0].steps.value(0).title, u"Open the doc"_s);
    EXPECT_EQ(plan.current()->title, u"Call the bank"_s);
    EXPECT_EQ(f.timers->pending(), 0);  // no wait left behind
}

TEST(DayPlanConversation, WhiteSpaceAloneIsNoAnswer) {
    Fixture f(false, false);
    f.conversation.begin();
    int changes = 0;
    // Connected after begin(), so that changes raised by the first question are not counted.
    QObject::connect(&f.conversation, &DayPlanConversation::changed, [&] { ++changes; });
    // Includes a tab and U+2028, the Unicode line separator, so trimming plain spaces alone would
    // not be enough.
    f.conversation.submit(u" \t\u2028 "_s);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(f.conversation.question(), mainQuestion);
}

// The microphone is open while the question is spoken, so the listener can pick up the speaker's
// own words. These must not be taken for an answer.
TEST(DayPlanConversation, EchoOfTheQuestionNeitherInterruptsNorCounts) {
    Fixture f;
    f.conversation.begin();
    ASSERT_EQ(f.conversation.phase(), Phase::speaking);
    EXPECT_EQ(f.script->spoken, QStringList{mainQuestion});
    EXPECT_EQ(f.script->listenerStarts, 1);  // listening while the question is spoken

    // Matches the start of the question although the full stop and the capital W are missing, so
    // the comparison cannot be an exact one.
    f.script->hear(DayPlanListenerEvent::partial(u"Morning what's the one thing"_s));
    EXPECT_EQ(f.script->speakerStops, 0);
    EXPECT_TRUE(f.conversation.heard().isEmpty());
    EXPECT_EQ(f.conversation.phase(), Phase::speaking);

    // Real words over the question stop the speaker; the echo stays stripped for the turn.
    f.script->hear(DayPlanListenerEvent::partial(u"Morning what's the one thing finish the deck"_s));
    // The partial carries the text of the whole turn, echo included. Taking off the echoed words
    // leaves "finish the deck", and only that counts as heard.
    EXPECT_EQ(f.script->speakerStops, 1);
    EXPECT_EQ(f.conversation.phase(), Phase::listening);
    EXPECT_EQ(f.conversation.heard(), u"finish the deck"_s);
}

TEST(DayPlanConversation, QuietAfterTheLastWordsSubmitsTheAnswer) {
    Fixture f;
    f.conversation.begin();
    f.script->endSpeech();
    ASSERT_EQ(f.conversation.phase(), Phase::listening);
    f.script->hear(DayPlanListenerEvent::partial(u"finish"_s));
    // 1.0 is below the 1.2 seconds of quiet, so nothing is submitted yet.
    f.timers->advance(1.0);
    f.script->hear(DayPlanListenerEvent::partial(u"finish the deck"_s));
    f.timers->advance(1.0);
    // 2.0 seconds have passed in all, but only 1.0 since the text last changed.
    EXPECT_EQ(f.conversation.interview().step(), Step::mainThing);  // the quiet began again
    f.script->hear(DayPlanListenerEvent::partial(u"finish the deck"_s));  // the same text restarts nothing
    // Brings the quiet to 1.0 + 0.2 = 1.2 seconds. Had the repeated partial restarted the wait,
    // the step would still be mainThing.
    f.timers->advance(0.2);
    EXPECT_EQ(f.conversation.interview().step(), Step::firstStep);
    EXPECT_EQ(f.conversation.interview().transcript().mainThing, u"finish the deck"_s);
    EXPECT_EQ(f.script->spoken.last(), firstStepQuestion);
    EXPECT_EQ(f.conversation.phase(), Phase::speaking);
    EXPECT_TRUE(f.conversation.heard().isEmpty());
    EXPECT_EQ(f.script->listenerStarts, 2);  // afresh for the new question
}

// The hint is only a flag beside the phase: listening goes on when it is set, and the next words
// take it away.
TEST(DayPlanConversation, NoSpeechSetsTheHintAndWordsClearIt) {
    Fixture f;
    f.conversation.begin();
    f.timers->advance(10);  // still speaking: the wait starts when the speech ends
    EXPECT_FALSE(f.conversation.nothingHeard());
    f.script->endSpeech();
    f.timers->advance(5.9);
    EXPECT_FALSE(f.conversation.nothingHeard());
    // 5.9 + 0.1 reaches the 6 seconds, counted from the end of the speech and not from begin().
    f.timers->advance(0.1);
    EXPECT_TRUE(f.conversation.nothingHeard());
    EXPECT_EQ(f.conversation.phase(), Phase::listening);
    f.script->hear(DayPlanListenerEvent::partial(u"write the memo"_s));
    EXPECT_FALSE(f.conversation.nothingHeard());
}

// With nobody listening, silence means nothing, so the phase goes to waiting and no hint may
// appear, even long after the 6 seconds.
TEST(DayPlanConversation, SpeakerWithoutListenerWaitsForTypingWithoutTheHint) {
    Fixture f(true, false);
    f.conversation.begin();
    EXPECT_EQ(f.conversation.phase(), Phase::speaking);
    EXPECT_FALSE(f.conversation.listening());
    f.script->endSpeech();
    EXPECT_EQ(f.conversation.phase(), Phase::waiting);
    f.timers->advance(30);
    EXPECT_FALSE(f.conversation.nothingHeard());
}

// The finished callback runs inside stop(), so the conversation is entered again while it is still
// handling the partial that caused the stop. The words heard must survive this, and the wait for
// quiet must still run.
TEST(DayPlanConversation, SpeakerThatFinishesInsideStop) {
    Fixture f;
    f.script->finishInsideStop = true;
    f.conversation.begin();
    f.script->hear(DayPlanListenerEvent::partial(u"call the bank"_s));
    EXPECT_EQ(f.conversation.phase(), Phase::listening);
    EXPECT_EQ(f.conversation.heard(), u"call the bank"_s);
    EXPECT_FALSE(f.conversation.nothingHeard());
    // The quiet wait set by that partial is still in force and submits the answer.
    f.timers->advance(1.2);
    EXPECT_EQ(f.conversation.interview().transcript().mainThing, u"call the bank"_s);
}

TEST(DayPlanConversation, LevelIsKeptWithinZeroAndOne) {
    Fixture f;
    f.conversation.begin();
    int changes = 0;
    QObject::connect(&f.conversation, &DayPlanConversation::changed, [&] { ++changes; });
    f.script->hear(DayPlanListenerEvent::inputLevel(1.7));
    EXPECT_EQ(f.conversation.level(), 1);
    // NaN compares false with everything, so a plain range check may let it through. Here it has
    // to leave both the level and the change count alone.
    f.script->hear(DayPlanListenerEvent::inputLevel(qQNaN()));
    EXPECT_EQ(f.conversation.level(), 1);
    EXPECT_EQ(changes, 1);  // the same value twice is one change
    f.script->hear(DayPlanListenerEvent::inputLevel(-0.2));
    EXPECT_EQ(f.conversation.level(), 0);
}

// A failing listener does not cut the question short. The notice shows at once, but the phase
// moves to waiting only when the speech ends.
TEST(DayPlanConversation, ListenerFailureWhileSpeakingTurnsToTyping) {
    Fixture f;
    f.conversation.begin();
    f.script->hear(DayPlanListenerEvent::failed(u"The microphone is not available."_s));
    EXPECT_EQ(f.conversation.notice(), u"The microphone is not available."_s);
    EXPECT_FALSE(f.conversation.listening());
    EXPECT_EQ(f.conversation.phase(), Phase::speaking);
    f.script->endSpeech();
    EXPECT_EQ(f.conversation.phase(), Phase::waiting);

    // A new listener turns voice back on and clears the notice.
    f.conversation.attach(std::make_unique<ScriptedListener>(f.script));
    // Attached while a question is waiting for its answer, the listener starts at once and not
    // with the next question.
    EXPECT_TRUE(f.conversation.listening());
    EXPECT_EQ(f.conversation.notice(), std::nullopt);
    EXPECT_EQ(f.conversation.phase(), Phase::listening);
}

TEST(DayPlanConversation, DetachWhileListeningWaitsForTyping) {
    Fixture f;
    f.conversation.begin();
    f.script->endSpeech();
    // Raises the level first, so that its return to 0 on detaching can be seen.
    f.script->hear(DayPlanListenerEvent::inputLevel(0.5));
    f.conversation.detachListener();
    EXPECT_EQ(f.conversation.phase(), Phase::waiting);
    EXPECT_EQ(f.conversation.level(), 0);
    EXPECT_FALSE(f.conversation.listening());
    EXPECT_EQ(f.script->listenerStops, 1);
    // Longer than the 6 seconds: the wait for the hint must go away together with the listener.
    f.timers->advance(10);
    EXPECT_FALSE(f.conversation.nothingHeard());
}

// Answers typed up to the thinking step.
void toThinking(Fixture& f) {
    f.conversation.begin();
    // "skip" leaves the task without a first step, and "no" ends the extras with two tasks, so
    // there is still a choice of which to start with. Typed answers are taken even while the
    // speaker is in the middle of a question.
    for (const QString& answer : {u"finish the report"_s, u"skip"_s, u"email Sam"_s, u"no"_s})
        f.conversation.submit(answer);
    ASSERT_EQ(f.conversation.interview().step(), Step::whichFirst);
    // Answering whichFirst ends the questions and hands the transcript to the interpreter, which
    // holds it until a test calls `done`.
    f.conversation.submit(u"the email one"_s);
    ASSERT_EQ(f.conversation.phase(), Phase::thinking);
    ASSERT_EQ(f.script->interpreted.size(), 1);
}

TEST(DayPlanConversation, LateInterpreterIsDropped) {
    Fixture f;
    toThinking(f);
    f.conversation.submit(u"hello"_s);  // typing is ignored while thinking
    f.conversation.skip();
    EXPECT_EQ(f.conversation.phase(), Phase::thinking);
    f.timers->advance(7.9);
    EXPECT_EQ(f.conversation.phase(), Phase::thinking);
    // 7.9 + 0.1 reaches the 8 seconds. The interpreter is cancelled and the interview goes on to
    // confirm with the draft made from the rules.
    f.timers->advance(0.1);
    EXPECT_EQ(f.script->interpreterCancels, 1);
    EXPECT_EQ(f.conversation.interview().step(), Step::confirm);
    EXPECT_EQ(f.conversation.interview().titles(), (QStringList{u"Finish the report"_s, u"Email Sam"_s}));
    // The answer that comes after the time-out changes nothing.
    f.script->done(DayPlanDraft{{{u"A"_s, {}}, {u"B"_s, {}}, {u"C"_s, {}}}, 0});
    // The late titles have nothing in common with the plan, so any use of that draft would show
    // here.
    EXPECT_EQ(f.conversation.interview().titles(), (QStringList{u"Finish the report"_s, u"Email Sam"_s}));
}

TEST(DayPlanConversation, FailingInterpreterGivesTheRulesDraftAtOnce) {
    Fixture f;
    toThinking(f);
    f.script->done(std::nullopt);
    EXPECT_EQ(f.conversation.interview().step(), Step::confirm);
    // Index 1 is "Email Sam", chosen by "the email one" in toThinking().
    EXPECT_EQ(f.conversation.interview().draft().now, 1);
    // The interpreter has already answered, so there is nothing to cancel.
    EXPECT_EQ(f.script->interpreterCancels, 0);
    EXPECT_EQ(f.timers->pending(), 0);  // the time-out went with the answer
}

// Both drafts have two tasks, and then the interpreter's is taken, which here adds a first step
// that was never typed. It is tidied on the way in: "open the inbox" gets its capital.
TEST(DayPlanConversation, FullerInterpreterDraftWins) {
    Fixture f;
    toThinking(f);
    f.script->done(DayPlanDraft{{{u"finish the report"_s, {}}, {u"email sam"_s, u"open the inbox"_s}}, 1});
    EXPECT_EQ(f.conversation.interview().draft().items[1].firstStep, u"Open the inbox"_s);
}

// There is no draft to confirm yet, so nothing is saved. The running request is cancelled and the
// transcript is sent a second time.
TEST(DayPlanConversation, ConfirmWhileThinkingStartsTheStepAgain) {
    Fixture f;
    toThinking(f);
    f.conversation.confirm();
    EXPECT_EQ(f.script->interpreterCancels, 1);
    EXPECT_EQ(f.script->interpreted.size(), 2);
    EXPECT_EQ(f.conversation.phase(), Phase::thinking);
}

// No question is open while thinking, so the new listener stays idle until the answer leads to the
// confirm question.
TEST(DayPlanConversation, ListenerAttachedWhileThinkingStartsWithTheNextQuestion) {
    Fixture f(true, false);
    toThinking(f);
    f.conversation.attach(std::make_unique<ScriptedListener>(f.script));
    EXPECT_EQ(f.script->listenerStarts, 0);
    f.script->done(std::nullopt);
    EXPECT_EQ(f.script->listenerStarts, 1);
}

// A plan with a task in it opens with the question whether to replace or add. "add to it" sets the
// mode, and the finish callback reports that mode even though there is no draft.
TEST(DayPlanConversation, CancelFinishesOnceWithoutADraft) {
    Fixture f(true, true, true, DayPlanInterview({u"Old"_s}, 9));
    f.conversation.begin();
    f.conversation.submit(u"add to it"_s);
    f.conversation.cancel();
    ASSERT_EQ(f.finishes.size(), 1);
    EXPECT_EQ(f.finishes[0].first, std::nullopt);
    EXPECT_EQ(f.finishes[0].second, DayPlanMode::add);
    EXPECT_EQ(f.conversation.phase(), Phase::finished);
    // Copied after the cancel, so anything cancel() itself says is not held against the calls
    // below.
    const QStringList spoken = f.script->spoken;

    // Once finished, a conversation stays finished: each call below must leave the interview, the
    // speech, the timers and the number of finishes as they are.
    const DayPlanInterview before = f.conversation.interview();
    f.conversation.cancel();
    f.conversation.begin();
    f.conversation.submit(u"write the memo"_s);
    f.conversation.skip();
    f.conversation.confirm();
    f.conversation.apply(DayPlanEdit::startOver());
    f.conversation.attach(std::make_unique<ScriptedListener>(f.script));
    EXPECT_EQ(f.finishes.size(), 1);
    EXPECT_EQ(f.conversation.interview(), before);
    EXPECT_EQ(f.script->spoken, spoken);
    EXPECT_EQ(f.timers->pending(), 0);
}

TEST(DayPlanConversation, SavingSpeaksTheClosingLine) {
    Fixture f;
    toThinking(f);
    f.script->done(std::nullopt);
    f.conversation.confirm();
    ASSERT_EQ(f.finishes.size(), 1);
    ASSERT_TRUE(f.finishes[0].first);
    EXPECT_EQ(f.finishes[0].first->items.size(), 2);
    // The closing line puts the title inside a sentence, so "Email Sam" is spoken with a small e.
    EXPECT_EQ(f.script->spoken.last(), u"Done. Starting with email Sam."_s);
}

// Starting over from the confirm step goes back to the first question, greeting included, and
// speaks it again.
TEST(DayPlanConversation, StartOverAsksTheMainThingAgain) {
    Fixture f;
    toThinking(f);
    f.script->done(std::nullopt);
    f.conversation.apply(DayPlanEdit::startOver());
    EXPECT_EQ(f.conversation.interview().step(), Step::mainThing);
    EXPECT_EQ(f.script->spoken.last(), mainQuestion);
}

TEST(DayPlanConversation, DroppedConversationIgnoresLateCallbacks) {
    auto f = std::make_unique<Fixture>();
    f->conversation.begin();
    // These copies keep the script and the timers alive after the fixture is gone, with the
    // conversation's callbacks still stored in them.
    auto script = f->script;
    auto timers = f->timers;
    f->conversation.stopAudio();
    f.reset();
    // Each of the three calls plays a source that reports late: the speaker, the listener and the
    // clock. None may touch the destroyed conversation. There is nothing left to inspect, so the
    // test passes by reaching its end.
    script->endSpeech();
    script->hear(DayPlanListenerEvent::partial(u"anything"_s));
    timers->advance(20);
    SUCCEED();
}

TEST(DayPlanConversation, DiagnosticStateWithoutAudio) {
    Fixture f(false, false, false);
    // Sets a state directly. The one answer given moves the interview from mainThing to firstStep;
    // the other two values are the words heard so far and the level. The phase reads as listening
    // although no listener is attached, and no wait is started.
    f.conversation.setDiagnostic({u"finish the report"_s}, u"open the"_s, 0.4);
    EXPECT_EQ(f.conversation.interview().step(), Step::firstStep);
    EXPECT_EQ(f.conversation.heard(), u"open the"_s);
    EXPECT_EQ(f.conversation.level(), 0.4);
    EXPECT_EQ(f.conversation.phase(), Phase::listening);
    EXPECT_TRUE(f.conversation.listening());
    EXPECT_EQ(f.timers->pending(), 0);
}

}  // namespace
}  // namespace quillmoor
