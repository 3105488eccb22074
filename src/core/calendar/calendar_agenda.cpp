/*
 * Orders the day's entries once, in the constructor, and then answers each query by walking that
 * list from the front. Lists and counts share one predicate each, so a limited list and its total
 * agree about what belongs. status builds on current, and reminder and reminders share one test of
 * what is due. No query changes the agenda: the caller supplies the time and the set of announced
 * ids.
 */
#include "core/calendar/calendar_agenda.h"

#include <algorithm>
#include <cmath>

#include "core/foundation/text.h"

namespace quillmoor {
namespace {

// The whole minutes until a meeting, as a duration with wide unit names.
QString minutesText(int minutes) {
    // Only exactly 1 takes the singular; status passes values from 1 to 60.
    if (minutes == 1)
        //: Time until the next meeting in the calendar status line: "Next: Standup in 1 minute".
        return coreText("%1 minute").arg(minutes);
    //: Time until the next meeting in the calendar status line: "Next: Standup in 5 minutes".
    return coreText("%1 minutes").arg(minutes);
}

}  // namespace

CalendarAgenda::CalendarAgenda(QList<CalendarEntry> entries) {
    // The sort moves these small keys instead of whole entries, and the normalised title is
    // computed once per entry rather than in each comparison.
    struct Keyed {
        qsizetype index;
        QList<uint> title;  // Unicode scalars of the canonical title
    };
    QList<Keyed> keyed;
    keyed.reserve(entries.size());
    // Form C makes a composed and a decomposed "é" equal. Comparing UCS-4 values keeps code point
    // order: U+1F600 sorts after U+FF01, while its UTF-16 surrogate 0xD83D would sort before it.
    for (qsizetype i = 0; i < entries.size(); ++i)
        keyed.append({i, entries.at(i).title().normalized(QString::NormalizationForm_C).toUcs4()});
    // Stable, so entries that tie on all three keys stay in the order given. The comparator reads
    // entries through the stored indices, so that list must not change until the copy below is
    // done.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        const CalendarEntry& x = entries.at(a.index);
        const CalendarEntry& y = entries.at(b.index);
        if (x.isAllDay() != y.isAllDay())
            return x.isAllDay();
        if (x.start() != y.start())
            return x.start() < y.start();
        return a.title < b.title;
    });
    m_entries.reserve(entries.size());
    for (const Keyed& k : keyed)
        m_entries.append(entries.at(k.index));
}

namespace {

// An entry that ends exactly at the given time is already over.
bool calendarAgendaRemains(const CalendarEntry& entry, double at) {
    return !entry.isAllDay() && entry.end() > at;
}

bool calendarAgendaAllDayNow(const CalendarEntry& entry, double at) {
    return entry.isAllDay() && entry.isOngoing(at);
}

// The first `limit` (all when negative) entries that pass `keep`, without copying the rest.
template <typename Keep>
QList<CalendarEntry> calendarAgendaFirst(const QList<CalendarEntry>& entries, qsizetype limit, Keep keep) {
    QList<CalendarEntry> result;
    for (const CalendarEntry& entry : entries) {
        // A limit of 0 stops before the first entry; a negative one never stops the loop.
        if (limit >= 0 && result.size() >= limit)
            break;
        if (keep(entry))
            result.append(entry);
    }
    return result;
}

}  // namespace

QList<CalendarEntry> CalendarAgenda::remaining(double at, qsizetype limit) const {
    return calendarAgendaFirst(m_entries, limit, [at](const CalendarEntry& e) { return calendarAgendaRemains(e, at); });
}

// Counts with the predicate that remaining uses, without building a list.
qsizetype CalendarAgenda::remainingCount(double at) const {
    return std::ranges::count_if(m_entries, [at](const CalendarEntry& e) { return calendarAgendaRemains(e, at); });
}

QList<CalendarEntry> CalendarAgenda::allDay(double at, qsizetype limit) const {
    return calendarAgendaFirst(m_entries, limit, [at](const CalendarEntry& e) { return calendarAgendaAllDayNow(e, at); });
}

qsizetype CalendarAgenda::allDayCount(double at) const {
    return std::ranges::count_if(m_entries, [at](const CalendarEntry& e) { return calendarAgendaAllDayNow(e, at); });
}

std::optional<CalendarEntry> CalendarAgenda::current(double at) const {
    // Timed entries are in start order, so the first one that has not begun is the nearest to
    // come. When two meetings overlap, the one that started earlier is returned. The pointer stays
    // valid because m_entries does not change during the call.
    const CalendarEntry* next = nullptr;
    for (const CalendarEntry& entry : m_entries) {
        if (!calendarAgendaRemains(entry, at))
            continue;
        if (entry.isOngoing(at))
            return entry;
        if (!next)
            next = &entry;
    }
    if (!next)
        return std::nullopt;
    return *next;
}

QString CalendarAgenda::status(double at, const std::function<QString(double)>& time) const {
    const std::optional<CalendarEntry> entry = current(at);
    // current skips all-day entries, so a day that holds nothing else reads "Nothing else today"
    // and not "Nothing on today".
    if (!entry)
        return m_entries.isEmpty() ? QStringLiteral("Nothing on today") : QStringLiteral("Nothing else today");
    if (entry->isOngoing(at))
        return QStringLiteral("Now: ") + entry->title() + QStringLiteral(" \u00B7 until ") + time(entry->end());
    // Rounds up, so a start 90 seconds away reads 2 minutes and one 20 seconds away reads 1
    // minute.
    const double minutes = std::max(std::ceil((entry->start() - at) / 60), 1.0);
    // 3600 seconds gives 60 and still counts in minutes; 3601 gives 61 and switches to the clock
    // time. Testing before the cast keeps the value within int.
    if (minutes <= 60)
        return QStringLiteral("Next: ") + entry->title() + QStringLiteral(" in ") + minutesText(int(minutes));
    return QStringLiteral("Next: ") + entry->title() + QStringLiteral(" at ") + time(entry->start());
}

namespace {

// The end of the meeting cuts the grace short. With a lead of 120, a start of 1000 and an end of
// 1100, the reminder is due from 880 up to but not including 1100, not 1300.
bool calendarAgendaReminderDue(const CalendarEntry& entry, double at, double lead, const QSet<QString>& announced) {
    return !entry.isAllDay() && entry.end() > at && entry.start() - lead <= at &&
           at < entry.start() + CalendarAgenda::reminderGrace && !announced.contains(entry.id());
}

}  // namespace

std::optional<CalendarEntry> CalendarAgenda::reminder(double at, double lead, const QSet<QString>& announced) const {
    // Written as a negation so that a NaN lead is refused too; lead <= 0 would let it through.
    if (!(lead > 0))
        return std::nullopt;
    for (const CalendarEntry& entry : m_entries) {
        if (calendarAgendaReminderDue(entry, at, lead, announced))
            return entry;
    }
    return std::nullopt;
}

// For the same arguments, the first entry here is the one reminder returns.
QList<CalendarEntry> CalendarAgenda::reminders(double at, double lead, const QSet<QString>& announced) const {
    QList<CalendarEntry> due;
    if (!(lead > 0))
        return due;
    for (const CalendarEntry& entry : m_entries) {
        if (calendarAgendaReminderDue(entry, at, lead, announced))
            due.append(entry);
    }
    return due;
}

// Collects up to four moments per unfinished timed entry and keeps the earliest one still ahead.
// With after 1000, lead 300, start 1200 and end 3000 the candidates are 900, 1200, 1500 and 3000,
// and the answer is 1200.
std::optional<double> CalendarAgenda::nextBoundary(double after, double lead) const {
    // A lead that is not a number counts as none.
    const double ahead = lead > 0 ? lead : 0;
    std::optional<double> earliest;
    for (const CalendarEntry& entry : m_entries) {
        if (!calendarAgendaRemains(entry, after))
            continue;
        for (const double candidate :
             {entry.start() - ahead, entry.start(), entry.start() + reminderGrace, entry.end()}) {
            // Strictly later, so passing a returned moment back in moves on to the next one
            // instead of repeating it.
            if (candidate > after && (!earliest || candidate < *earliest))
                earliest = candidate;
        }
    }
    return earliest;
}

}  // namespace quillmoor
