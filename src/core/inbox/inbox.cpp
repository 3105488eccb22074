#include "core/inbox/inbox.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <QtCore/QCoreApplication>

#include "core/foundation/checked_math.h"
#include "core/foundation/count_text.h"

namespace quillmoor {
namespace {

constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();
using Section = InboxItem::Section;


double clearance(const QHash<QString, double>& cleared, const QString& id) {
    return cleared.value(id, kMinusInfinity);
}

InboxItem threadRow(const CodexThread& thread, Section section, const QHash<QString, double>& lastSeen) {
    InboxItem row;
    row.id = thread.id;
    row.section = section;
    row.agent = thread.kind();
    row.title = thread.title;
    row.detail = Inbox::displayActivity(thread.activity);
    row.project = thread.project;
    row.at = thread.updatedAt;
    if (const auto it = lastSeen.constFind(thread.id); it != lastSeen.constEnd())
        row.lastSeen = it.value();
    row.branch = thread.branch;
    row.tasks = thread.taskProgress();
    row.agents = thread.agents;
    row.turnStartedAt = thread.turnStartedAt;
    return row;
}

// The row of a session that finished a turn and has since left the snapshot.
InboxItem departedRow(const QString& id, Agent agent, double at) {
    InboxItem row;
    row.id = id;
    row.section = Section::finished;
    row.agent = agent;
    row.title = agentConversation(agent);
    //: Inbox row detail.
    row.detail = QCoreApplication::translate("QuillmoorCore", "Finished its turn");
    row.at = at;
    return row;
}

// The threads that pass `take`, newest update first; equal times keep snapshot order.
template <typename Predicate>
QList<const CodexThread*> newestFirst(const QList<CodexThread>& threads, Predicate take) {
    QList<const CodexThread*> taken;
    for (const CodexThread& thread : threads) {
        if (take(thread))
            taken.append(&thread);
    }
    std::stable_sort(taken.begin(), taken.end(),
                     [](const CodexThread* a, const CodexThread* b) { return checked::newestFirst(a->updatedAt, b->updatedAt); });
    return taken;
}

bool isActiveOrFailed(ThreadState state) {
    return state == ThreadState::working || state == ThreadState::waiting || state == ThreadState::failed;
}

// A completed turn: when, and the agent it resolved to (the event's, else the thread's,
// else codex).
struct Completion {
    double at = 0;
    Agent agent = Agent::codex;
};

// A map that remembers the order in which its keys first arrived, so that rows built
// from it come out the same on every run.
template <typename Key>
struct OrderedCompletions {
    QList<Key> order;
    QHash<Key, Completion> byKey;

    // Keeps `completion` when it is strictly later than the one kept so far.
    void offer(const Key& key, const Completion& completion) {
        const auto it = byKey.find(key);
        if (it == byKey.end()) {
            order.append(key);
            byKey.insert(key, completion);
        } else if (completion.at > it->at) {
            *it = completion;
        }
    }
};

// "%1m", "%1h", "%1d" for whole seconds of at least a minute: the largest unit that is
// not zero, rounded down.
QString narrowDuration(qint64 seconds, const QLocale& locale) {
    constexpr qint64 minute = 60;
    constexpr qint64 hour = 3600;
    constexpr qint64 day = 86400;
    if (seconds >= day) {
        //: Narrow duration in whole days, as in "3d". Keep it short.
        return QCoreApplication::translate("QuillmoorCore", "%1d").arg(locale.toString(seconds / day));
    }
    if (seconds >= hour) {
        //: Narrow duration in whole hours, as in "2h". Keep it short.
        return QCoreApplication::translate("QuillmoorCore", "%1h").arg(locale.toString(seconds / hour));
    }
    //: Narrow duration in whole minutes, as in "5m". Keep it short.
    return QCoreApplication::translate("QuillmoorCore", "%1m").arg(locale.toString(seconds / minute));
}

}  // namespace

Inbox::Inbox(QList<InboxItem> needsYou, QList<InboxItem> failed, QList<InboxItem> finished, QList<InboxItem> working,
             QList<InboxItem> stopped)
    : needsYou(std::move(needsYou)),
      failed(std::move(failed)),
      finished(std::move(finished)),
      working(std::move(working)),
      stopped(std::move(stopped)) {}

Inbox Inbox::build(const QList<CodexThread>& threads, const QList<QuillmoorEvent>& events,
                   const QHash<QString, double>& cleared, double now, const QHash<QString, double>& lastSeen) {
    // 1. The first thread of an id (and of an agent session) wins.
    QHash<QString, const CodexThread*> byID;
    QHash<AgentSession, const CodexThread*> bySession;
    for (const CodexThread& thread : threads) {
        if (!byID.contains(thread.id))
            byID.insert(thread.id, &thread);
        const AgentSession session{thread.id, thread.kind()};
        if (!bySession.contains(session))
            bySession.insert(session, &thread);
    }

    const auto isRecent = [&](const QuillmoorEvent& event) {
        if (!event.threadID || !std::isfinite(event.occurredAt))
            return false;
        return now - event.occurredAt <= finishedWindow && event.occurredAt <= now + Inbox::futureTolerance &&
               event.occurredAt > clearance(cleared, *event.threadID);
    };

    // 2. The latest recent attention request per thread, and every completion per thread.
    QHash<QString, double> attention;
    QHash<QString, QList<double>> completionTimes;
    for (const QuillmoorEvent& event : events) {
        if (!event.threadID)
            continue;
        if (event.kind == QuillmoorEventKind::completed)
            completionTimes[*event.threadID].append(event.occurredAt);
        if (event.kind == QuillmoorEventKind::needsAttention && isRecent(event)) {
            const auto it = attention.find(*event.threadID);
            if (it == attention.end())
                attention.insert(*event.threadID, event.occurredAt);
            else
                *it = std::max(*it, event.occurredAt);
        }
    }

    // One completed turn after the question still leaves the session asking; two end it.
    const auto stillAsking = [&](const CodexThread& thread) {
        const auto asked = attention.constFind(thread.id);
        if (asked == attention.constEnd() || thread.state() == ThreadState::working)
            return false;
        const QList<double> completions = completionTimes.value(thread.id);
        const auto after = std::count_if(completions.cbegin(), completions.cend(),
                                         [&](double at) { return at > asked.value(); });
        return after < 2;
    };

    // 3. Needs you.
    QList<InboxItem> needsYou;
    for (const CodexThread* thread : newestFirst(threads, [&](const CodexThread& t) {
             return (t.state() == ThreadState::waiting && t.updatedAt > clearance(cleared, t.id)) || stillAsking(t);
         }))
        needsYou.append(threadRow(*thread, Section::needsYou, lastSeen));

    // 4.
    QSet<QString> needsYouIDs;
    QSet<AgentSession> needsYouSessions;
    for (const InboxItem& row : std::as_const(needsYou)) {
        needsYouIDs.insert(row.id);
        needsYouSessions.insert(AgentSession{row.id, row.agent});
    }

    // 5. Working, whatever the clearances; a session seen only through a source that is
    // not live cannot be judged silent.
    QList<InboxItem> working;
    for (const CodexThread* thread :
         newestFirst(threads, [](const CodexThread& t) { return t.state() == ThreadState::working; })) {
        InboxItem row = threadRow(*thread, Section::working, lastSeen);
        if (!lastSeen.contains(thread->id)) {
            if (const std::optional<double> flag = NoOutputRule::flagsAt(*thread); flag && now >= *flag) {
                row.noOutputSince = *flag - NoOutputRule::quiet;
                row.detail = NoOutputRule::detail();
            }
        }
        working.append(std::move(row));
    }

    // 6. Failed: the error text, even an empty one, else the activity.
    QList<InboxItem> failed;
    for (const CodexThread* thread : newestFirst(threads, [&](const CodexThread& t) {
             return t.state() == ThreadState::failed && t.updatedAt > clearance(cleared, t.id);
         })) {
        InboxItem row = threadRow(*thread, Section::failed, lastSeen);
        if (thread->error)
            row.detail = *thread->error;
        failed.append(std::move(row));
    }

    // 7. Stopped.
    QList<InboxItem> stopped;
    for (const CodexThread* thread : newestFirst(threads, [&](const CodexThread& t) {
             return t.state() == ThreadState::stopped && t.updatedAt > clearance(cleared, t.id);
         }))
        stopped.append(threadRow(*thread, Section::stopped, lastSeen));

    // 8. The latest recent completion per thread id and per agent session.
    OrderedCompletions<QString> byThread;
    OrderedCompletions<AgentSession> bySessionCompletion;
    for (const QuillmoorEvent& event : events) {
        if (event.kind != QuillmoorEventKind::completed || !isRecent(event))
            continue;
        const QString& id = *event.threadID;
        Agent agent = Agent::codex;
        if (event.agent)
            agent = *event.agent;
        else if (const CodexThread* thread = byID.value(id))
            agent = thread->kind();
        const Completion completion{event.occurredAt, agent};
        byThread.offer(id, completion);
        bySessionCompletion.offer(AgentSession{id, agent}, completion);
    }

    // 9. Finished, by thread id.
    QList<InboxItem> finished;
    for (const QString& id : std::as_const(byThread.order)) {
        const Completion completion = byThread.byKey.value(id);
        if (const CodexThread* thread = byID.value(id)) {
            if (isActiveOrFailed(thread->state()) || needsYouIDs.contains(id))
                continue;
            InboxItem row = threadRow(*thread, Section::finished, lastSeen);
            row.at = completion.at;
            finished.append(std::move(row));
        } else {
            // Without a thread the resolved agent is the event's own, or codex.
            finished.append(departedRow(id, completion.agent, completion.at));
        }
    }
    std::stable_sort(finished.begin(), finished.end(),
                     [](const InboxItem& a, const InboxItem& b) { return checked::newestFirst(a.at, b.at); });
    if (finished.size() > maximumFinished)
        finished.resize(maximumFinished);

    // 10. Finished, by agent session, for the notification queries: neither sorted nor capped.
    QList<InboxItem> notificationFinished;
    for (const AgentSession& session : std::as_const(bySessionCompletion.order)) {
        const Completion completion = bySessionCompletion.byKey.value(session);
        if (const CodexThread* thread = bySession.value(session)) {
            if (isActiveOrFailed(thread->state()) || needsYouSessions.contains(session))
                continue;
            InboxItem row = threadRow(*thread, Section::finished, lastSeen);
            row.at = completion.at;
            notificationFinished.append(std::move(row));
        } else {
            notificationFinished.append(departedRow(session.id, session.agent, completion.at));
        }
    }

    // 11.
    Inbox inbox(std::move(needsYou), std::move(failed), std::move(finished), std::move(working), std::move(stopped));
    inbox.m_notificationFinished = std::move(notificationFinished);
    return inbox;
}

QString Inbox::displayActivity(const QString& activity) {
    if (activity.startsWith(u"Message Type: MESSAGE") || activity.startsWith(u"Message Type: FINAL_ANSWER")) {
        //: Inbox row detail.
        return QCoreApplication::translate("QuillmoorCore", "Working with an agent");
    }
    return activity;
}

QString Inbox::age(double time, double now, const QLocale& locale) {
    const double elapsed = now - time;
    if (std::isnan(elapsed) || elapsed < 60) {
        //: Inbox row age under a minute. Keep it short.
        return QCoreApplication::translate("QuillmoorCore", "now");
    }
    if (elapsed >= 86400 && elapsed < 172800) {
        //: Inbox row age.
        return QCoreApplication::translate("QuillmoorCore", "Yesterday");
    }
    // An age beyond 64-bit seconds (an infinite time, say) has no text to show.
    const std::optional<qint64> seconds = checked::truncatedToInt64(elapsed);
    if (!seconds)
        return {};
    return narrowDuration(*seconds, locale);
}

QStringList InboxItem::facts(double now, const QLocale& locale) const {
    QStringList facts;
    if (section == Section::working && turnStartedAt && std::isfinite(*turnStartedAt) && now - *turnStartedAt >= 60)
        facts.append(Inbox::age(*turnStartedAt, now, locale));
    if (tasks) {
        //: Inbox row: Claude's task list progress.
        facts.append(countText("QuillmoorCore", "%1 of %n task(s)", tasks->total).arg(locale.toString(tasks->done)));
    }
    if (section == Section::working && agents > 0) {
        //: Inbox row: subagents running now.
        facts.append(countText("QuillmoorCore", "%n agent(s)", agents));
    }
    if (branch && !branch->isEmpty())
        facts.append(*branch);
    return facts;
}

}  // namespace quillmoor
