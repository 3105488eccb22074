/*
 * Derives views of an inbox from its row lists: new rows, per-agent badges, short previews, and
 * copies with the watched or muted sessions taken out. The Inbox queries change nothing in the
 * inbox and hand back new lists or a new Inbox. Alert modes are looked up by row id on each call,
 * with the caller's default for the rest. Notification queries take finished rows through
 * notificationFinishedRows(), while the other queries use `finished` directly. Only
 * NoOutputNotices carries state from one call to the next, so its answer depends on the rows it
 * was given before.
 */
#include "core/inbox/inbox_queries.h"
#include "core/foundation/checked_math.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include <QtCore/QSet>

namespace quillmoor {
namespace {

using Section = InboxItem::Section;
using BadgeTone = AgentNotificationBadge::Tone;

// Both bounds are strict: with `since` at 100, a row at 100 is old and one at 101 is new, and a
// row exactly unseenWindow old has expired. A NaN time fails the comparisons and is left out.
QList<InboxItem> unseen(const QList<InboxItem>& rows, double since, double now) {
    QList<InboxItem> result;
    for (const InboxItem& row : rows) {
        if (row.at > since && now - row.at < Inbox::unseenWindow)
            result.append(row);
    }
    return result;
}


// False for an empty list. Callers use it to skip rebuilding an inbox that would lose no rows.
bool hasMode(const QList<InboxItem>& rows, const SessionAlertModes& modes, SessionAlertMode fallback,
             SessionAlertMode mode) {
    return std::any_of(rows.cbegin(), rows.cend(),
                       [&](const InboxItem& row) { return modes.mode(row.id, fallback) == mode; });
}

QList<InboxItem> withoutMode(const QList<InboxItem>& rows, const SessionAlertModes& modes, SessionAlertMode fallback,
                             SessionAlertMode mode) {
    QList<InboxItem> kept;
    for (const InboxItem& row : rows) {
        if (modes.mode(row.id, fallback) != mode)
            kept.append(row);
    }
    return kept;
}

// Working rows share the finished tone, as does a value outside the listed sections.
BadgeTone toneFor(Section section) {
    switch (section) {
    case Section::failed:
        return BadgeTone::failed;
    case Section::stopped:
        return BadgeTone::stopped;
    case Section::needsYou:
        return BadgeTone::needsYou;
    case Section::finished:
    case Section::working:
        break;
    }
    return BadgeTone::finished;
}

// QList::first needs a count within the list, hence the clamp: asking for 5 of 3 rows gives 3, and
// a negative count gives none.
QList<InboxItem> firstRows(const QList<InboxItem>& rows, qsizetype count) {
    return rows.first(std::clamp<qsizetype>(count, 0, rows.size()));
}

}  // namespace

// A notification list that is set but empty still wins; only an unset one falls back to
// `finished`. The result is a reference into this inbox, so it must not outlive it.
const QList<InboxItem>& Inbox::notificationFinishedRows() const {
    return m_notificationFinished ? *m_notificationFinished : finished;
}

QList<InboxItem> Inbox::unseenFailed(double since, double now) const {
    return unseen(failed, since, now);
}

QList<InboxItem> Inbox::unseenStopped(double since, double now) const {
    return unseen(stopped, since, now);
}

// Reads `finished` itself, so it can differ from the finished rows that notificationBadges counts.
QList<InboxItem> Inbox::unseenFinished(double since, double now) const {
    return unseen(finished, since, now);
}

QList<AgentNotificationBadge> Inbox::notificationBadges(double since, double now,
                                                        const QSet<AgentSession>& approvals,
                                                        const SessionAlertModes& modes,
                                                        SessionAlertMode defaultMode) const {
    QList<InboxItem> candidates = unseen(failed, since, now);
    candidates.append(unseen(stopped, since, now));
    candidates.append(unseen(notificationFinishedRows(), since, now));
    // Newest first; rows with equal times follow the order of the Section enumerators. The loop
    // below depends on this order to pick a session's tone.
    std::stable_sort(candidates.begin(), candidates.end(), [](const InboxItem& a, const InboxItem& b) {
        if (checked::newestFirst(a.at, b.at))
            return true;
        if (checked::newestFirst(b.at, a.at))
            return false;
        return a.section < b.section;
    });

    // Each session takes the tone of its newest new row.
    QHash<AgentSession, BadgeTone> tones;
    for (const InboxItem& row : std::as_const(candidates)) {
        if (row.lastSeen || modes.mode(row.id, defaultMode) == SessionAlertMode::mute)
            continue;
        const AgentSession session{row.id, row.agent};
        // The first row met is the newest, so later ones must not replace it: a session that
        // failed at 50 and finished at 80 gets the finished tone.
        if (!tones.contains(session))
            tones.insert(session, toneFor(row.section));
    }
    // A session that needs the user counts whatever its mode.
    for (const InboxItem& row : needsYou) {
        // insert replaces a tone stored earlier under the same key, so the session turns to
        // needsYou but is still counted once. No time window applies to these rows.
        if (!row.lastSeen)
            tones.insert(AgentSession{row.id, row.agent}, BadgeTone::needsYou);
    }
    for (const AgentSession& session : approvals)
        tones.insert(session, BadgeTone::needsYou);

    QList<AgentNotificationBadge> badges;
    // QHash has no fixed iteration order, so this array sets the order of the badges.
    for (const Agent agent : std::array{Agent::claude, Agent::codex, Agent::opencode}) {
        qint64 count = 0;
        BadgeTone tone = BadgeTone::finished;
        bool allWatched = true;
        for (auto it = tones.cbegin(); it != tones.cend(); ++it) {
            if (it.key().agent != agent)
                continue;
            ++count;
            // The largest enumerator wins, so reordering Tone changes which tone a badge shows.
            tone = std::max(tone, it.value());
            if (modes.mode(it.key().id, defaultMode) != SessionAlertMode::watch)
                allWatched = false;
        }
        if (count == 0)
            continue;
        // The last field is true only when each counted session is on watch and none needs the
        // user; one session in another mode makes it false.
        badges.append(AgentNotificationBadge{agent, count, tone, tone != BadgeTone::needsYou && allWatched});
    }
    return badges;
}

// Gives the moments at which unseen() starts to reject each row. The list is unsorted, may repeat
// a time or hold past ones, and takes no account of alert modes.
QList<double> Inbox::notificationExpiries() const {
    QList<double> expiries;
    for (const QList<InboxItem>* rows : {&failed, &stopped, &notificationFinishedRows()}) {
        for (const InboxItem& row : *rows)
            expiries.append(row.at + unseenWindow);
    }
    return expiries;
}

InboxSplit Inbox::splittingWatched(const SessionAlertModes& modes, SessionAlertMode defaultMode) const {
    constexpr SessionAlertMode watch = SessionAlertMode::watch;
    if (!hasMode(failed, modes, defaultMode, watch) && !hasMode(finished, modes, defaultMode, watch) &&
        !hasMode(stopped, modes, defaultMode, watch))
        return InboxSplit{*this, {}};

    // Needs-you and working rows stay whatever their mode. The five lists share one type, so
    // swapping two arguments would still compile.
    Inbox inbox(needsYou, withoutMode(failed, modes, defaultMode, watch),
                withoutMode(finished, modes, defaultMode, watch), working,
                withoutMode(stopped, modes, defaultMode, watch));
    // Watched rows of the notification list are dropped, not moved.
    if (m_notificationFinished)
        inbox.m_notificationFinished = withoutMode(*m_notificationFinished, modes, defaultMode, watch);

    QList<InboxItem> earlier;
    for (const QList<InboxItem>* rows : {&failed, &finished, &stopped}) {
        for (const InboxItem& row : *rows) {
            if (modes.mode(row.id, defaultMode) == watch)
                earlier.append(row);
        }
    }
    // Rows with equal times keep the order they were gathered in: failed, then finished, then
    // stopped.
    std::stable_sort(earlier.begin(), earlier.end(),
                     [](const InboxItem& a, const InboxItem& b) { return checked::newestFirst(a.at, b.at); });
    return InboxSplit{std::move(inbox), std::move(earlier)};
}

// Muting hides only failed, finished and stopped rows; needs-you and working rows remain. Unlike
// in splittingWatched, the removed rows are not returned.
Inbox Inbox::removingMuted(const SessionAlertModes& modes, SessionAlertMode defaultMode) const {
    constexpr SessionAlertMode mute = SessionAlertMode::mute;
    if (!hasMode(failed, modes, defaultMode, mute) && !hasMode(finished, modes, defaultMode, mute) &&
        !hasMode(stopped, modes, defaultMode, mute))
        return *this;
    Inbox inbox(needsYou, withoutMode(failed, modes, defaultMode, mute),
                withoutMode(finished, modes, defaultMode, mute), working,
                withoutMode(stopped, modes, defaultMode, mute));
    // The constructor is not given this list, so it has to be carried over; otherwise notification
    // queries on the copy would read `finished`.
    if (m_notificationFinished)
        inbox.m_notificationFinished = withoutMode(*m_notificationFinished, modes, defaultMode, mute);
    return inbox;
}

// Stopped rows do not count here, in line with peekRows, peekCount and summary, which leave them
// out too.
bool Inbox::isEmpty() const {
    return needsYou.isEmpty() && failed.isEmpty() && finished.isEmpty() && working.isEmpty();
}

// Earlier lists use up the limit first: with a limit of 5 and 3 needs-you, 1 failed and 4 finished
// rows, the result holds 3, 1 and 1, and no working row.
QList<InboxItem> Inbox::peekRows(qsizetype limit) const {
    QList<InboxItem> rows;
    qsizetype left = std::max<qsizetype>(limit, 0);
    for (const QList<InboxItem>* list : {&needsYou, &failed, &finished, &working}) {
        const QList<InboxItem> taken = firstRows(*list, left);
        rows.append(taken);
        left -= taken.size();
    }
    return rows;
}

// The number of rows peekRows would return without a limit.
qsizetype Inbox::peekCount() const {
    return needsYou.size() + failed.size() + finished.size() + working.size();
}

Inbox Inbox::summary(qsizetype limit) const {
    qsizetype left = std::max<qsizetype>(limit, 0);
    const auto spend = [&left](const QList<InboxItem>& rows) {
        QList<InboxItem> kept = firstRows(rows, left);
        left -= kept.size();
        return kept;
    };
    // Each call lowers `left`, so these stay separate statements: C++ does not fix the order in
    // which function arguments are evaluated, and needs-you rows must be served first.
    QList<InboxItem> keptNeedsYou = spend(needsYou);
    QList<InboxItem> keptFailed = spend(failed);
    QList<InboxItem> keptFinished = spend(finished);
    QList<InboxItem> keptWorking = spend(working);
    return Inbox(std::move(keptNeedsYou), std::move(keptFailed), std::move(keptFinished), std::move(keptWorking));
}

bool Inbox::hasUnwatchedRows() const {
    for (const QList<InboxItem>* list : {&needsYou, &failed, &finished, &working}) {
        if (std::any_of(list->cbegin(), list->cend(), [](const InboxItem& row) { return row.lastSeen.has_value(); }))
            return true;
    }
    return false;
}

// An id is listed once, at the place of its first accepted event. Threads now waiting or working
// are left out even if they completed a turn earlier.
QList<QString> Inbox::finishedIDs(const QList<QuillmoorEvent>& events, const QList<CodexThread>& threads,
                                  double now) {
    QSet<QString> active;
    for (const CodexThread& thread : threads) {
        if (thread.status == u"waiting" || thread.status == u"working")
            active.insert(thread.id);
    }
    QList<QString> ids;
    QSet<QString> seen;
    for (const QuillmoorEvent& event : events) {
        if (event.kind != QuillmoorEventKind::completed || !event.threadID || active.contains(*event.threadID))
            continue;
        // The comparisons are negated so that a NaN `now` rejects the event. An event exactly
        // finishedWindow old still counts, as does one up to futureTolerance ahead of `now`.
        if (!std::isfinite(event.occurredAt) || !(now - event.occurredAt <= finishedWindow) ||
            !(event.occurredAt <= now + Inbox::futureTolerance))
            continue;
        if (!seen.contains(*event.threadID)) {
            seen.insert(*event.threadID);
            ids.append(*event.threadID);
        }
    }
    return ids;
}

QList<InboxItem> NoOutputNotices::newlyFlagged(const QList<InboxItem>& rows) {
    QList<InboxItem> result;
    QHash<QString, double> announced;
    for (const InboxItem& row : rows) {
        if (!row.noOutputSince)
            continue;
        // Compares with the previous call's starts: a silence from 100 is reported once, stays
        // quiet while its start is 100, and is reported again if the start becomes 160.
        const auto it = m_announced.constFind(row.id);
        if (it == m_announced.constEnd() || it.value() != *row.noOutputSince)
            result.append(row);
        if (!announced.contains(row.id))
            announced.insert(row.id, *row.noOutputSince);
    }
    // Replacing the map, instead of adding to it, is what forgets sessions that are no longer
    // flagged.
    m_announced = std::move(announced);
    return result;
}

}  // namespace quillmoor
