/*
 * Holds both sides of an exchange with a language model: the schema, instructions and prompt it
 * would be given, and the decoding of its JSON reply into a draft. A reply goes through
 * GeneratedDayPlan::fromJson and then draft(), which hands the tidying to DayPlanDraft::sanitized.
 * No model is called here: isAvailable() returns false and interpret() passes on an empty result
 * straight away. The class keeps no state, so each step can be used by itself.
 */
#include "core/today/foundation_models_interpreter.h"

#include <limits>

#include <QtCore/QJsonArray>
#include <QtCore/QStringList>

#include "core/foundation/json.h"

namespace quillmoor {

using namespace Qt::StringLiterals;
namespace {

QString quoted(const char* asked, const QString& answer) {
    // The text passed as `asked` already ends with the opening quotation mark, so only the closing
    // one is added.
    return QString::fromUtf8(asked) + answer + u'\u201D';
}

}  // namespace

json::Result<GeneratedDayTask> GeneratedDayTask::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    GeneratedDayTask task;
    // A task without a title fails to decode, while one without a first step is accepted and
    // leaves the optional empty.
    task.title = r.required<QString>(u"title");
    task.firstStep = r.optional<QString>(u"firstStep");
    return r.finish(std::move(task));
}

QJsonValue GeneratedDayTask::toJson() const {
    QJsonObject object;
    json::put(object, QLatin1StringView("title"), title);
    json::putOptional(object, QLatin1StringView("firstStep"), firstStep);
    return object;
}

json::Result<GeneratedDayPlan> GeneratedDayPlan::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    GeneratedDayPlan plan;
    plan.tasks = r.required<QList<GeneratedDayTask>>(u"tasks");
    // Read as 64 bits so that a number too large for an int is refused before the cast below
    // instead of being changed by it.
    const qint64 now = r.required<qint64>(u"now");
    // After an earlier failure `now` holds no usable value, so it is not judged again. Only the
    // fit into an int is tested: an index of 7 with two tasks still decodes and is left to
    // draft().
    if (!r.failed() && (now < std::numeric_limits<int>::min() || now > std::numeric_limits<int>::max()))
        r.fail(value.error(json::DecodeError::Kind::dataCorrupted, QStringLiteral("\"now\" is out of range")));
    plan.now = int(now);
    return r.finish(std::move(plan));
}

QJsonValue GeneratedDayPlan::toJson() const {
    QJsonObject object;
    json::put(object, QLatin1StringView("tasks"), json::toJsonValue(tasks));
    json::put(object, QLatin1StringView("now"), qint64(now));
    return object;
}

QJsonObject GeneratedDayPlan::schema() {
    // Only the title is listed as required, which has to stay in step with
    // GeneratedDayTask::fromJson, where the first step is optional.
    const QJsonObject task{
        {u"type"_s, u"object"_s},
        {u"description"_s, u"One task for today"_s},
        {u"properties"_s,
         QJsonObject{
             {u"title"_s,
              QJsonObject{{u"type"_s, u"string"_s},
                          {u"description"_s, QStringLiteral("Short imperative title, at most 60 characters, for "
                                                             "example \u201CFinish the pricing page\u201D")}}},
             {u"firstStep"_s,
              QJsonObject{{u"type"_s, u"string"_s},
                          {u"description"_s, u"The very first small step, as a short imperative, or nil if none was "
                                              u"given"_s}}},
         }},
        {u"required"_s, QJsonArray{u"title"_s}},
    };
    // The two limits belong together: at most three tasks give the indexes 0 to 2, so changing one
    // means changing the other. They are fixed here, whereas the capacity of a particular
    // transcript reaches the model through prompt() and is applied in draft().
    return QJsonObject{
        {u"type"_s, u"object"_s},
        {u"description"_s, u"A short plan for today"_s},
        {u"properties"_s,
         QJsonObject{
             {u"tasks"_s,
              QJsonObject{{u"type"_s, u"array"_s},
                          {u"items"_s, task},
                          {u"maxItems"_s, 3},
                          {u"description"_s, u"The tasks, in the order they were mentioned. Each title is a short "
                                              u"imperative, at most 60 characters."_s}}},
             {u"now"_s, QJsonObject{{u"type"_s, u"integer"_s},
                                     {u"minimum"_s, 0},
                                     {u"maximum"_s, 2},
                                     {u"description"_s, u"Zero-based index of the task to start with"_s}}},
         }},
        {u"required"_s, QJsonArray{u"tasks"_s, u"now"_s}},
    };
}

bool FoundationModelsInterpreter::isAvailable() {
    return false;
}

QString FoundationModelsInterpreter::instructions() {
    return QStringLiteral(
        "You turn someone's spoken answers about their day into a short to-do list. Keep their meaning and their "
        "words where you can; never invent tasks. Remove filler words, hedges and phrases like \u201CI need to\u201D "
        "or \u201Cprobably\u201D. Write each title as a short imperative starting with a verb, at most 60 characters, "
        "without a full stop. Keep each answer about another task as its own task, and split an answer that clearly "
        "lists two tasks.");
}

QString FoundationModelsInterpreter::prompt(const DayPlanTranscript& transcript) {
    // The answers go in as spoken: the model reads them as quoted speech.
    QStringList lines;
    lines.append(QStringLiteral("At most %1 tasks.").arg(transcript.capacity));
    lines.append(quoted("Asked \u201CWhat's the one thing that would make today a good day?\u201D, they said: \u201C",
                        transcript.mainThing));
    // Questions without an answer leave no line behind, so the model is not shown an empty
    // quotation.
    if (transcript.firstStep)
        lines.append(quoted("Asked for the very first small step on that, they said: \u201C", *transcript.firstStep));
    for (const QString& extra : transcript.extras)
        lines.append(quoted("Asked whether anything else has to happen today, they said: \u201C", extra));
    if (transcript.startWith)
        lines.append(quoted("Asked which one to start with, they said: \u201C", *transcript.startWith));
    lines.append(QStringLiteral("The first step belongs to the first task only."));
    return lines.join(u'\n');
}

DayPlanDraft FoundationModelsInterpreter::draft(const GeneratedDayPlan& plan, const DayPlanTranscript& transcript) {
    DayPlanDraft draft;
    // The order of the tasks must be kept, because `now` is an index into this list.
    for (const GeneratedDayTask& task : plan.tasks)
        draft.items.append({task.title, task.firstStep});
    draft.now = plan.now;
    // Comes last because the tidying needs both the items and the index in place.
    return draft.sanitized(transcript.capacity);
}

void FoundationModelsInterpreter::interpret(const DayPlanTranscript&, Done done) {
    // The callback runs before interpret() returns, so a caller must have its own state ready
    // before calling. Nothing stays pending afterwards, which is why cancel() has nothing to do.
    done(std::nullopt);
}

}  // namespace quillmoor
