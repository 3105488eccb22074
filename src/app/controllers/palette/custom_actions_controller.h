#pragma once

// Keeps the user's custom actions (stored under "customActions") and runs them: an open
// action hands its target to the desktop, a shell action runs its command line in a
// login shell with a time limit, and an action that wants confirmation asks first.
// Each result is reported.

#include <expected>
#include <functional>
#include <memory>

#include <QtCore/QFuture>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QUuid>

#include "core/foundation/preferences.h"
#include "core/foundation/timer_source.h"
#include "core/palette/custom_action.h"

namespace quillmoor {

struct ModuleNotice;

class CustomActionsController : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomActionsController)

public:
    // Reads the stored actions; unreadable ones are left out and nothing is written back.
    explicit CustomActionsController(Preferences& defaults, QObject* parent = nullptr);
    // Ends the commands still running without reporting them.
    ~CustomActionsController() override;

    // The user's actions, in their order.
    const QList<CustomAction>& list() const { return m_list.actions(); }
    // Replaces the list in memory only (not stored).
    void setList(QList<CustomAction> list);
    // The ids of the actions running now.
    const QSet<QUuid>& running() const { return m_running; }
    void setRunning(const QUuid& id, bool running);
    // The last result of each action that ran since launch: whether it succeeded and its line.
    struct Result {
        bool succeeded = false;
        QString detail;

        bool operator==(const Result&) const = default;
    };
    const QHash<QUuid, Result>& results() const { return m_results; }

    // Asks first when the action wants confirmation, then runs it; an action that is
    // running already is not started twice.
    void run(const CustomAction& action);

    // Validates the action, replaces the one with its id in place or appends it, and
    // stores the list. On an error (tooMany for a 25th) nothing changes.
    std::expected<void, CustomAction::ValidationError> save(const CustomAction& action);
    // Removes the action with this id and stores the list; its last result stays.
    void remove(const CustomAction& action);
    // Moves the action by `offset` places (negative: up), stopping at either end, and
    // stores the list.
    void move(const CustomAction& action, qint64 offset);
    // The names of the user's shortcuts, sorted. This system has no shortcuts tool: the
    // answer is empty and ready at once.
    QFuture<QStringList> availableShortcuts() const;

    // The result line of a finished run: its exit status, whether it hit the time-out,
    // its output and the time-out in seconds.
    static Result resultOf(int status, bool timedOut, const QString& output, double timeout);
    // The non-empty lines of `text`, split at every line break a user would see as one.
    static QStringList outputLines(const QString& text);

    // Seconds a shell run may take before it is stopped; tests shorten it.
    double timeout = CustomAction::shellTimeout;
    // Where a shell run's time-out and the grace before its kill are timed (empty: Qt's
    // own timers); tests hand a fake clock.
    std::shared_ptr<TimerSource> timers;

    // Replaceable parts: the question before a confirmed action (answers through the
    // callback, later), the running itself, and handing a URL to the desktop.
    std::function<void(const CustomAction&, std::function<void(bool)>)> confirm;
    std::function<void(const CustomAction&)> runner;
    std::function<bool(const QUrl&)> open;

    // The action, whether it succeeded, the line it reported.
    std::function<void(const CustomAction&, bool, const QString&)> onResult;
    // What the crown says of a result the open panel did not show.
    static ModuleNotice resultNotice(const CustomAction& action, bool succeeded, const QString& detail);
    // The list, the running set or a result changed (also the changed() signal).
    std::function<void()> onChanged;

Q_SIGNALS:
    void changed();

private:
    void start(const CustomAction& action);
    void finish(const CustomAction& action, bool succeeded, const QString& detail);
    void persist();
    void notify();

    Preferences& m_defaults;
    CustomActionList m_list;
    QSet<QUuid> m_running;
    QHash<QUuid, Result> m_results;
    // The runs still going, so the controller's end can end them.
    QHash<QUuid, QFuture<void>> m_runs;
};

}  // namespace quillmoor
