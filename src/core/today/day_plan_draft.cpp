/*
 * Tidies a proposed day plan, builds the sentence that reads it back and writes it into today's
 * plan. Tidying works on a new draft and follows the start item by title, because dropping items
 * shifts the indexes. The read-back and the writing take the items as they stand, so a caller that
 * needs clean titles or a task limit calls `sanitized` first.
 */
#include "core/today/day_plan_draft.h"

#include <algorithm>

#include <QtCore/QSet>
#include <QtCore/QTextBoundaryFinder>

#include "core/today/day_plan_text.h"
#include "core/today/today_plan.h"
#include "core/foundation/unicode_text.h"

namespace quillmoor {
namespace {

using namespace day_plan_text;

QString cleaned(const QString& text) {
    const QString bare = trimmed(text, [](char32_t c) { return isBlank(c) || c == U'.' || c == U';' || c == U':'; });
    return upperFirst(shortened(bare));
}

}  // namespace

std::optional<DayPlanDraft::Item> DayPlanDraft::nowItem() const {
    if (now < 0 || now >= items.size())
        return std::nullopt;
    return items[now];
}

DayPlanDraft DayPlanDraft::sanitized(int capacity) const {
    std::optional<QString> start;
    if (const auto item = nowItem())
        start = item->title;
    // The start is remembered by its raw title from here on, as its index may no longer fit the
    // new list.
    DayPlanDraft result;
    QSet<QString> seen;
    for (const Item& item : items) {
        const QString title = cleaned(item.title);
        if (title.isEmpty())
            continue;
        // Duplicates are judged on the cleaned title, composed and lowercased, so neither letter
        // case nor the two encodings of an accented letter makes a second task.
        const QString lowered = title.normalized(QString::NormalizationForm_C).toLower();
        if (seen.contains(lowered))
            continue;
        seen.insert(lowered);
        // The remembered start changes to the cleaned title along with its item, or the search
        // below would miss it.
        if (start && *start == item.title)
            start = title;
        std::optional<QString> step;
        if (item.firstStep) {
            const QString cleanedStep = cleaned(*item.firstStep);
            if (!cleanedStep.isEmpty())
                step = cleanedStep;
        }
        result.items.append(Item{title, step});
    }
    // The limit comes last, so empty and repeated titles use up no place. A negative capacity
    // becomes 0 because `mid` takes a length of -1 as everything.
    result.items = result.items.mid(0, std::max(capacity, 0));
    // Index 0 stands when the start was cut off: with a capacity of 2, a start at index 2 falls
    // back to the first task.
    result.now = 0;
    if (start) {
        for (qsizetype i = 0; i < result.items.size(); ++i) {
            if (result.items[i].title == *start) {
                result.now = int(i);
                break;
            }
        }
    }
    return result;
}

QString DayPlanDraft::readBack() const {
    const auto start = nowItem();
    if (!start)
        return QStringLiteral("There's nothing to set up yet.");
    QStringList titles;
    for (const Item& item : items)
        titles.append(inlined(item.title));
    const QString tail = start->firstStep ? QStringLiteral(", beginning with ") + inlined(*start->firstStep) : QString();
    const QString ask = QStringLiteral(" Shall I set that up?");
    if (items.size() == 1)
        return QStringLiteral("Here's your day: ") + sentenceList(titles) + tail + u'.' + ask;
    return QStringLiteral("Here's your day: ") + sentenceList(titles) + QStringLiteral(". Starting with ") +
           inlined(start->title) + tail + u'.' + ask;
}

void DayPlanDraft::apply(TodayPlan& plan, DayPlanMode mode, double at) const {
    if (mode == DayPlanMode::replace) {
        const QList<TodayPlan::Task> tasks = plan.tasks();
        for (const TodayPlan::Task& task : tasks)
            plan.remove(task.id, at);
    }
    std::optional<QUuid> startID;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        plan.add(item.title, at);  // a refusal (duplicate, full plan) is no error
        // Looking the task up by title also finds one that was already on the plan; an item that
        // did not get on is passed over.
        const QString folded = caselessForm(item.title);
        const auto& tasks = plan.tasks();
        const auto task = std::ranges::find_if(tasks, [&](const TodayPlan::Task& t) { return caselessForm(t.title) == folded; });
        if (task == tasks.end())
            continue;
        const QUuid id = task->id;
        if (item.firstStep && task->steps.isEmpty())
            plan.setSteps({*item.firstStep}, id);
        if (i == now)
            startID = id;
    }
    if (startID)
        plan.focus(*startID, at);
}

QString DayPlanDraft::sentenceList(const QStringList& texts) {
    if (texts.isEmpty())
        return {};
    if (texts.size() == 1)
        return texts.first();
    return texts.mid(0, texts.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + texts.last();
}

QString DayPlanDraft::inlined(const QString& title) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, title);
    // `toNextBoundary` gives -1 at the end, so an empty or one-character title comes back
    // unchanged.
    const qsizetype first = finder.toNextBoundary();
    const qsizetype second = finder.toNextBoundary();
    if (first <= 0 || second <= 0)
        return title;
    const char32_t secondChar = title.mid(first, second - first).toUcs4().value(0);
    // A lowercase second letter marks an ordinary word: "Call mum" becomes "call mum", while "PDF
    // report" and "A walk" stay.
    if (QChar::category(secondChar) != QChar::Letter_Lowercase)
        return title;
    const qsizetype space = title.indexOf(u' ');
    const QString firstWord = space < 0 ? title : title.left(space);
    if (firstWord == u"I" || firstWord == u"I'm" || firstWord == u"I'll")
        return title;
    return title.left(first).toLower() + title.mid(first);
}

}  // namespace quillmoor
