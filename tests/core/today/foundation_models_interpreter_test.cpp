/*
 * Checks both ends of a model-backed day planner: the prompt built from a transcript, and the way
 * back from generated JSON to a draft. Reply text is decoded strictly into a GeneratedDayPlan,
 * which draft() then tidies and cuts to size. The last test covers a host without a model, where
 * the rule interpreter is chosen instead.
 */
#include <gtest/gtest.h>

#include "core/foundation/json.h"
#include "core/today/day_plan_interpreters.h"
#include "core/today/foundation_models_interpreter.h"
#include "core/today/rule_interpreter.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// A malformed reply comes back as a failed result, so tests check it before dereferencing.
json::Result<GeneratedDayPlan> readGeneratedPlan(const char* text) {
    return json::decode<GeneratedDayPlan>(QByteArray(text), json::KeyStyle::Exact);
}

// Only the main thing is answered, so the questions about a first step, extras and a starting task
// leave no line. Quotes inside the answer stay unescaped.
TEST(FoundationModelsInterpreter, PromptOfASmallTranscriptHasThreeLines) {
    DayPlanTranscript transcript;
    transcript.mainThing = u"finish the \"report\""_s;
    transcript.capacity = 1;
    EXPECT_EQ(FoundationModelsInterpreter::prompt(transcript),
              u"At most 1 tasks.\n"
              u"Asked \u201CWhat's the one thing that would make today a good day?\u201D, they said: \u201Cfinish the "
              u"\"report\"\u201D\n"
              u"The first step belongs to the first task only."_s);
}

// Each extra gets its own line with the question repeated, between the first-step and start-with
// answers.
TEST(FoundationModelsInterpreter, PromptKeepsTheAnswersInOrder) {
    const DayPlanTranscript transcript{u"the deck"_s, u""_s, {u"email Sam"_s, u"call the bank"_s}, u"the bank"_s, 3};
    const QStringList lines = FoundationModelsInterpreter::prompt(transcript).split(u'\n');
    EXPECT_EQ(lines, (QStringList{
                         u"At most 3 tasks."_s,
                         u"Asked \u201CWhat's the one thing that would make today a good day?\u201D, they said: "
                         u"\u201Cthe deck\u201D"_s,
                         u"Asked for the very first small step on that, they said: \u201C\u201D"_s,
                         u"Asked whether anything else has to happen today, they said: \u201Cemail Sam\u201D"_s,
                         u"Asked whether anything else has to happen today, they said: \u201Ccall the bank\u201D"_s,
                         u"Asked which one to start with, they said: \u201Cthe bank\u201D"_s,
                         u"The first step belongs to the first task only."_s,
                     }));
}

// The reply's now counts in its own list and must be remapped after cleaning: 3 means "Book the
// flight", which becomes item 2 once the second memo title, equal but for case and full stop, is
// dropped. "Pay rent" falls to the limit of three, and the blank first step becomes none.
TEST(FoundationModelsInterpreter, GeneratedPlanIsTidiedToCapacity) {
    const auto plan = readGeneratedPlan(R"({"tasks": [{"title": "Write the memo."}, {"title": "write the MEMO"},
        {"title": "Call Sam", "firstStep": "  "}, {"title": "Book the flight"}, {"title": "Pay rent"}], "now": 3})");
    ASSERT_TRUE(plan) << plan.error().description().toStdString();
    DayPlanTranscript transcript;
    const DayPlanDraft draft = FoundationModelsInterpreter::draft(*plan, transcript);
    EXPECT_EQ(draft, (DayPlanDraft{{{u"Write the memo"_s, {}}, {u"Call Sam"_s, {}}, {u"Book the flight"_s, {}}}, 2}));

    // Four distinct tasks, the fourth to start with: three items and the first to start.
    const auto four = readGeneratedPlan(R"({"tasks": [{"title": "A"}, {"title": "B"}, {"title": "C"}, {"title": "D"}], "now": 3})");
    ASSERT_TRUE(four);
    const DayPlanDraft cut = FoundationModelsInterpreter::draft(*four, transcript);
    EXPECT_EQ(cut.items.size(), 3);
    EXPECT_EQ(cut.now, 0);
}

// A missing required key, a fractional index or one beyond the int range fails the whole decode
// instead of being rounded or wrapped. A null firstStep counts as absent and is left out again on
// encoding.
TEST(FoundationModelsInterpreter, GeneratedPlanNeedsTasksNowAndTitles) {
    EXPECT_FALSE(readGeneratedPlan(R"({"now": 0})"));
    EXPECT_FALSE(readGeneratedPlan(R"({"tasks": []})"));
    EXPECT_FALSE(readGeneratedPlan(R"({"tasks": [{"firstStep": "x"}], "now": 0})"));
    EXPECT_FALSE(readGeneratedPlan(R"({"tasks": [], "now": 0.5})"));
    EXPECT_FALSE(readGeneratedPlan(R"({"tasks": [], "now": 99999999999})"));
    const auto plan = readGeneratedPlan(R"({"tasks": [{"title": "A", "firstStep": null}], "now": 0})");
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->tasks[0].firstStep, std::nullopt);
    EXPECT_FALSE(plan->toJson().toObject().value(u"tasks"_s).toArray()[0].toObject().contains(u"firstStep"_s));
}

TEST(FoundationModelsInterpreter, SchemaCarriesTheGuides) {
    const QJsonObject schema = GeneratedDayPlan::schema();
    EXPECT_EQ(schema.value(u"description"_s).toString(), u"A short plan for today"_s);
    const QJsonObject properties = schema.value(u"properties"_s).toObject();
    EXPECT_EQ(properties.value(u"tasks"_s).toObject().value(u"maxItems"_s).toInt(), 3);
    // Zero-based, so 2 is the last of the three tasks allowed above.
    EXPECT_EQ(properties.value(u"now"_s).toObject().value(u"maximum"_s).toInt(), 2);
}

TEST(DayPlanInterpreters, WithoutAnOnDeviceModelTheRulesAreUsed) {
    // The expectations below hold only where no on-device model is available.
    EXPECT_FALSE(FoundationModelsInterpreter::isAvailable());
    EXPECT_EQ(DayPlanInterpreters::preferredName(), u"rules on this computer"_s);
    const auto preferred = DayPlanInterpreters::preferred();
    EXPECT_NE(dynamic_cast<RuleInterpreter*>(preferred.get()), nullptr);

    // Without a model, asking fails at once, so the conversation keeps the rules' draft.
    FoundationModelsInterpreter model;
    // Read right after interpret() returns, so the callback must have run exactly once by then,
    // not later from an event loop.
    int calls = 0;
    model.interpret({}, [&](std::optional<DayPlanDraft> draft) {
        ++calls;
        EXPECT_EQ(draft, std::nullopt);
    });
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace quillmoor
