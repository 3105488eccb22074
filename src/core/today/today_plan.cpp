/*
 * Holds one day's tasks with their steps, tracks which task is current and since when, and carries
 * unfinished work into the next day. Titles given to the editing methods pass through
 * cleanTitle(), and changes to the current task update m_currentID and m_currentSince together.
 * wrapUp() stores what to keep for tomorrow, and rollOver() later turns that, or else the open
 * tasks, into m_carryOver and empties the plan. rollOver() has to run before needsCheckIn() on a
 * new day, since the check-in requires the stored day to be today. The JSON methods save and
 * restore this state.
 */
#include "core/today/today_plan.h"

#include <algorithm>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include "core/foundation/json.h"
#include "core/foundation/text.h"
#include "core/foundation/uuid_text.h"
#include "core/foundation/unicode_text.h"

namespace quillmoor {
namespace {

// White space and line breaks: the space separators, U+2028, U+2029, tab, U+000A to
// U+000D and U+0085.
bool isBlankOrBreak(QChar c) {
    return c.category() == QChar::Separator_Space || c == u'\t' || isNewline(c.unicode());
}

}  // namespace

std::optional<TodayPlan::Step> TodayPlan::Task::nextStep() const {
    for (const Step& step : steps) {
        if (!step.done)
            return step;
    }
    return std::nullopt;
}

TodayPlan::TodayPlan(double now, const Calendar& calendar) : m_day(key(now, calendar)) {}

QString TodayPlan::key(double at, const Calendar& calendar) {
    return key(calendar.date(at).value_or(QDate()));
}

// Tells whether a stored day later than today is still believable. With today 2024-03-10, a stored
// 2024-03-12 is two days ahead and is kept; 2024-03-13 is not, and neither is text that is no
// date.
bool TodayPlan::keepsLaterDay(QDate today, const QString& storedKey) {
    constexpr qint64 kMostDaysAhead = 2;
    const QDate stored = QDate::fromString(storedKey, QStringLiteral("yyyy-MM-dd"));
    return stored.isValid() && today.daysTo(stored) <= kMostDaysAhead;
}

// Zero padding makes the text sort in date order, which rollOver() relies on when it compares keys
// with <. The key for an invalid date sorts before those of real days.
QString TodayPlan::key(QDate day) {
    if (!day.isValid())
        return QStringLiteral("0000-00-00");
    return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

// Trims before cutting, so blanks at the start don't use up the length limit. The cut falls
// between graphemes and can't split a visible character. A blank title comes back empty, which
// callers treat as nothing to add or change.
QString TodayPlan::cleanTitle(const QString& title) {
    qsizetype begin = 0;
    qsizetype end = title.size();
    while (begin < end && isBlankOrBreak(title[begin]))
        ++begin;
    while (end > begin && isBlankOrBreak(title[end - 1]))
        --end;
    return firstGraphemes(title.sliced(begin, end - begin), titleLength);
}

// The pointer leads into m_tasks and is valid only until that list is changed.
TodayPlan::Task* TodayPlan::task(const QUuid& id) {
    const auto found = std::ranges::find(m_tasks, id, &Task::id);
    return found == m_tasks.end() ? nullptr : &*found;
}

std::optional<QUuid> TodayPlan::firstOpenID() const {
    const auto found = std::ranges::find_if(m_tasks, [](const Task& t) { return !t.isDone(); });
    if (found == m_tasks.end())
        return std::nullopt;
    return found->id;
}

// Refuses a blank title, a full plan and a title already present in any letter case, finished
// tasks included.
bool TodayPlan::add(const QString& title, double at) {
    const QString cleaned = cleanTitle(title);
    if (cleaned.isEmpty() || m_tasks.size() >= limit)
        return false;
    const QString folded = caselessForm(cleaned);
    if (std::ranges::any_of(m_tasks, [&](const Task& t) { return caselessForm(t.title) == folded; }))
        return false;
    const QUuid id = QUuid::createUuid();
    m_tasks.append(Task{id, cleaned, std::nullopt, {}});
    // The title is in the plan now, so it must not be offered as left over from before as well.
    m_carryOver.removeIf([&](const QString& entry) { return caselessForm(entry) == folded; });
    m_checkedIn = true;
    // A new task becomes current only when there is none, for example after the last open one was
    // finished.
    if (!m_currentID) {
        m_currentID = id;
        m_currentSince = at;
    }
    return true;
}

void TodayPlan::remove(const QUuid& id, double at) {
    m_tasks.removeIf([&](const Task& t) { return t.id == id; });
    if (m_currentID != id)
        return;
    // The task is already gone from the list, so the search can't pick it again.
    m_currentID = firstOpenID();
    m_currentSince = m_currentID ? std::optional(at) : std::nullopt;
}

void TodayPlan::rename(const QUuid& id, const QString& title) {
    const QString cleaned = cleanTitle(title);
    if (cleaned.isEmpty())
        return;
    if (Task* found = task(id))
        found->title = cleaned;
}

// Finishing the current task moves on to the first open one. With A current and B open, toggling A
// at 100 makes B current since 100; toggling A again reopens it but leaves B current.
void TodayPlan::toggle(const QUuid& id, double at) {
    Task* found = task(id);
    if (!found)
        return;
    if (found->isDone()) {
        found->doneAt.reset();
        if (!m_currentID) {
            m_currentID = id;
            m_currentSince = at;
        }
        return;
    }
    found->doneAt = at;
    if (m_currentID == id) {
        // Set even when no open task is left; `current` then reports none.
        m_currentID = firstOpenID();
        m_currentSince = at;
    }
}

void TodayPlan::focus(const QUuid& id, double at) {
    const Task* found = task(id);
    if (!found || found->isDone())
        return;
    // Focusing the task that is already current keeps its start time, so repeated calls don't
    // restart the count.
    if (m_currentID != id)
        m_currentSince = at;
    m_currentID = id;
}

// Replaces the old steps together with their ticks. Blank titles are skipped and don't count
// towards the limit; an empty list clears the steps.
void TodayPlan::setSteps(const QStringList& titles, const QUuid& taskID) {
    Task* found = task(taskID);
    if (!found)
        return;
    QList<Step> steps;
    for (const QString& title : titles) {
        if (steps.size() >= stepLimit)
            break;
        const QString cleaned = cleanTitle(title);
        if (!cleaned.isEmpty())
            steps.append(Step{QUuid::createUuid(), cleaned, false});
    }
    found->steps = std::move(steps);
}

void TodayPlan::addStep(const QString& title, const QUuid& taskID) {
    const QString cleaned = cleanTitle(title);
    if (cleaned.isEmpty())
        return;
    Task* found = task(taskID);
    if (!found || found->steps.size() >= stepLimit)
        return;
    found->steps.append(Step{QUuid::createUuid(), cleaned, false});
}

void TodayPlan::toggleStep(const QUuid& stepID, const QUuid& taskID, double at) {
    Task* found = task(taskID);
    if (!found)
        return;
    const auto step = std::ranges::find(found->steps, stepID, &Step::id);
    if (step == found->steps.end())
        return;
    step->done = !step->done;
    // Ticking a step off counts as progress and restarts the time; taking the tick back does not.
    if (step->done)
        m_currentSince = at;
}

// Returns true when a new day was started. An unknown date or an unchanged day leaves the plan as
// it is.
bool TodayPlan::rollOver(double now, const Calendar& calendar) {
    const auto today = calendar.date(now);
    if (!today)
        return false;
    const QString newKey = key(now, calendar);
    if (newKey == m_day)
        return false;
    if (newKey < m_day) {
        // An earlier day keeps the plan, unless the stored day lies so far ahead that only
        // a wrong clock could have written it (or is no date at all).
        if (keepsLaterDay(*today, m_day))
            return false;
    }
    QStringList carry;
    // A stored list wins even when it is empty: after a wrap-up that kept nothing, nothing is
    // carried over. Open tasks are used only when there was no wrap-up.
    if (m_plannedForTomorrow) {
        carry = *m_plannedForTomorrow;
    } else {
        for (const Task& t : m_tasks) {
            if (!t.isDone())
                carry.append(t.title);
        }
    }
    m_carryOver = carry.mid(0, limit);
    m_plannedForTomorrow.reset();
    m_wrappedUp = false;
    m_day = newKey;
    m_tasks.clear();
    m_currentID.reset();
    m_currentSince.reset();
    m_checkedIn = false;
    return true;
}

// Adding a task sets m_checkedIn, and it stays set until rollOver(), so removing the tasks again
// does not bring the check-in back. An unknown hour counts as 0.
bool TodayPlan::needsCheckIn(double now, int startHour, const Calendar& calendar) const {
    return !m_checkedIn && m_tasks.isEmpty() && key(now, calendar) == m_day &&
           calendar.hour(now).value_or(0) >= startHour;
}

bool TodayPlan::needsWrapUp(double now, int hour, const Calendar& calendar) const {
    return !m_wrappedUp && std::ranges::any_of(m_tasks, [](const Task& t) { return !t.isDone(); }) &&
           calendar.hour(now).value_or(0) >= hour;
}

// Keeps the titles from `keeping` that belong to open tasks, in the order and spelling given
// there; the rest are dropped. A second call replaces the first choice.
void TodayPlan::wrapUp(const QStringList& keeping) {
    QStringList open;
    for (const Task& t : m_tasks) {
        if (!t.isDone())
            open.append(canonicalForm(t.title));
    }
    QStringList kept;
    for (const QString& title : keeping) {
        if (open.contains(canonicalForm(title)))
            kept.append(title);
    }
    m_plannedForTomorrow = kept;
    m_wrappedUp = true;
}

// Checks the task itself as well as the ID, since a stored ID may belong to a task that is
// finished or no longer in the list. The result is a copy.
std::optional<TodayPlan::Task> TodayPlan::current() const {
    if (!m_currentID)
        return std::nullopt;
    const auto found = std::ranges::find(m_tasks, *m_currentID, &Task::id);
    if (found == m_tasks.end() || found->isDone())
        return std::nullopt;
    return *found;
}

qsizetype TodayPlan::doneCount() const {
    return std::ranges::count_if(m_tasks, &Task::isDone);
}

double TodayPlan::progress() const {
    if (m_tasks.isEmpty())
        return 0;
    return double(doneCount()) / double(m_tasks.size());
}

bool TodayPlan::allDone() const {
    // all_of is true for an empty list, so an empty plan has to be excluded here.
    return !m_tasks.isEmpty() && std::ranges::all_of(m_tasks, &Task::isDone);
}

// --- stored form ---

json::Result<TodayPlan::Step> TodayPlan::Step::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    Step step;
    step.id = r.required<QUuid>(u"id");
    step.title = r.required<QString>(u"title");
    step.done = r.required<bool>(u"done");
    return r.finish(std::move(step));
}

QJsonValue TodayPlan::Step::toJson() const {
    QJsonObject object;
    json::put(object, QLatin1StringView("id"), uuidText(id));
    json::put(object, QLatin1StringView("title"), title);
    json::put(object, QLatin1StringView("done"), done);
    return object;
}

json::Result<TodayPlan::Task> TodayPlan::Task::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    Task task;
    task.id = r.required<QUuid>(u"id");
    task.title = r.required<QString>(u"title");
    task.doneAt = r.optional<double>(u"doneAt");
    task.steps = r.optional<QList<Step>>(u"steps").value_or(QList<Step>());
    return r.finish(std::move(task));
}

QJsonValue TodayPlan::Task::toJson() const {
    QJsonObject object;
    json::put(object, QLatin1StringView("id"), uuidText(id));
    json::put(object, QLatin1StringView("title"), title);
    json::putOptional(object, QLatin1StringView("doneAt"), doneAt);
    json::put(object, QLatin1StringView("steps"), json::toJsonValue(steps));
    return object;
}

json::Result<TodayPlan> TodayPlan::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    TodayPlan plan;
    plan.m_day = r.required<QString>(u"day");
    plan.m_tasks = r.optional<QList<Task>>(u"tasks").value_or(QList<Task>());
    plan.m_currentID = r.optional<QUuid>(u"currentID");
    plan.m_carryOver = r.optional<QList<QString>>(u"carryOver").value_or(QList<QString>());
    plan.m_checkedIn = r.optional<bool>(u"checkedIn").value_or(false);
    plan.m_wrappedUp = r.optional<bool>(u"wrappedUp").value_or(false);
    // Left without a default, because rollOver() treats a missing list and an empty one
    // differently.
    plan.m_plannedForTomorrow = r.optional<QList<QString>>(u"plannedForTomorrow");
    plan.m_currentSince = r.optional<double>(u"currentSince");
    return r.finish(std::move(plan));
}

QJsonValue TodayPlan::toJson() const {
    QJsonObject object;
    json::put(object, QLatin1StringView("day"), m_day);
    json::put(object, QLatin1StringView("tasks"), json::toJsonValue(m_tasks));
    if (m_currentID)
        json::put(object, QLatin1StringView("currentID"), uuidText(*m_currentID));
    json::put(object, QLatin1StringView("carryOver"), QJsonArray::fromStringList(m_carryOver));
    json::put(object, QLatin1StringView("checkedIn"), m_checkedIn);
    json::put(object, QLatin1StringView("wrappedUp"), m_wrappedUp);
    // Written even when the list is empty, so that "nothing kept" survives saving and is not read
    // back as "no wrap-up yet".
    if (m_plannedForTomorrow)
        json::put(object, QLatin1StringView("plannedForTomorrow"), QJsonArray::fromStringList(*m_plannedForTomorrow));
    json::putOptional(object, QLatin1StringView("currentSince"), m_currentSince);
    return object;
}

}  // namespace quillmoor
