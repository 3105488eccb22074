#pragma once

#include <optional>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QLocale>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "core/sessions/session_alert_modes.h"
#include "core/sessions/agent.h"
#include "core/sessions/agent_activity.h"
#include "core/sessions/agent_notification_badge.h"
#include "core/sessions/codex_telemetry.h"
#include "core/notices/quillmoor_event.h"
#include "core/sessions/task_count.h"

namespace quillmoor {

enum class InboxAgentFilter : quint8;  // waiting_threads.h

// One inbox row: a session, identified by its thread id, in the list it was built for.
struct InboxItem {
    // In the order the badge query ranks rows of equal time.
    enum class Section : quint8 { needsYou, failed, stopped, finished, working };

    QString id;
    Section section = Section::needsYou;
    Agent agent = Agent::codex;
    QString title;
    QString detail;
    QString project;  // empty for rows without a thread
    // What the row is sorted and aged by: the thread's update, or for finished rows the
    // completion.
    double at = 0;
    // Present only while the session's source is not live.
    std::optional<double> lastSeen;
    // For a working row flagged silent: since when it has written nothing.
    std::optional<double> noOutputSince;
    std::optional<QString> branch;
    std::optional<TaskCount> tasks;
    qint64 agents = 0;  // sub-agents running now
    std::optional<double> turnStartedAt;

    // Short facts in display order: turn age, task progress, sub-agents, branch.
    QStringList facts(double now, const QLocale& locale) const;

    bool operator==(const InboxItem&) const = default;
};

// An inbox with the watched sessions' failed, finished and stopped rows taken out into
// `earlier`.
struct InboxSplit;

// The sessions that want the user, in five lists. Never stored: it is rebuilt from the
// threads, events and clearances whenever it is needed.
class Inbox {
public:
    // How old a lifecycle event may be and still count (seconds).
    static constexpr double finishedWindow = 86400;
    // The most rows `finished` holds.
    static constexpr qsizetype maximumFinished = 12;
    // How long a failed, stopped or finished row counts as new (seconds).
    static constexpr double unseenWindow = 1800;
    // Events up to this far in the future still count (clock skew between machines).
    static constexpr double futureTolerance = 5;

    QList<InboxItem> needsYou;
    QList<InboxItem> failed;
    QList<InboxItem> finished;  // newest first, at most maximumFinished
    QList<InboxItem> working;
    QList<InboxItem> stopped;

    Inbox() = default;
    Inbox(QList<InboxItem> needsYou, QList<InboxItem> failed, QList<InboxItem> finished, QList<InboxItem> working,
          QList<InboxItem> stopped = {});

    // Every finished session of the last day, one row per agent session, uncapped;
    // present only in a built inbox. The notification queries read it instead of
    // `finished` when present.
    const std::optional<QList<InboxItem>>& notificationFinished() const { return m_notificationFinished; }

    // `cleared`: thread id -> clearance time. `lastSeen`: thread id -> last receipt, for
    // the sessions that no live source reports.
    static Inbox build(const QList<CodexThread>& threads, const QList<QuillmoorEvent>& events,
                       const QHash<QString, double>& cleared, double now, const QHash<QString, double>& lastSeen);

    // The row detail for a thread's activity text.
    static QString displayActivity(const QString& activity);

    // The relative age of `time` used for rows across the app: "now", a one-unit narrow
    // duration ("5m", "2h", "3d") or "Yesterday".
    static QString age(double time, double now, const QLocale& locale);

    // --- queries (inbox_queries.cpp) ---

    // Rows at a time after `since` and less than unseenWindow before `now`, list order kept.
    QList<InboxItem> unseenFailed(double since, double now) const;
    QList<InboxItem> unseenStopped(double since, double now) const;
    QList<InboxItem> unseenFinished(double since, double now) const;

    // One badge per agent with something to show, in the order claude, codex, opencode.
    QList<AgentNotificationBadge> notificationBadges(double since, double now, const QSet<AgentSession>& approvals,
                                                     const SessionAlertModes& modes,
                                                     SessionAlertMode defaultMode) const;
    // When each failed, stopped and notification-finished row stops counting as new.
    QList<double> notificationExpiries() const;

    InboxSplit splittingWatched(const SessionAlertModes& modes, SessionAlertMode defaultMode) const;
    Inbox removingMuted(const SessionAlertModes& modes, SessionAlertMode defaultMode) const;

    // The peek leaves stopped rows out.
    bool isEmpty() const;
    QList<InboxItem> peekRows(qsizetype limit) const;
    qsizetype peekCount() const;
    // The peek's lists cut to a budget of `limit` rows, spent in peek order.
    Inbox summary(qsizetype limit) const;
    // Some peek row comes from a source that is not live.
    bool hasUnwatchedRows() const;

    // Ids of the sessions that completed a turn within the day and are not waiting or
    // working now, each once. Clearances are not applied.
    static QList<QString> finishedIDs(const QList<QuillmoorEvent>& events, const QList<CodexThread>& threads,
                                      double now);

    // --- agent filter (waiting_threads.cpp) ---

    // At least five rows, from more than one agent.
    bool offersAgentFilter() const;
    Inbox filtered(InboxAgentFilter filter) const;

    bool operator==(const Inbox&) const = default;

private:
    // The finished rows the notification queries read.
    const QList<InboxItem>& notificationFinishedRows() const;

    std::optional<QList<InboxItem>> m_notificationFinished;
};

struct InboxSplit {
    Inbox inbox;
    QList<InboxItem> earlier;  // newest first
    bool operator==(const InboxSplit&) const = default;
};

}  // namespace quillmoor
