#pragma once

// Keeps the user's custom actions (stored under "customActions") and runs them: an open
// action hands its target to the desktop, a shell action runs its command line in a
// login shell with a time limit, and an action that wants confirmation asks first.
// Each result is reported.

#include <functional>
#include <memory>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include "core/foundation/preferences.h"
#include "core/presentation/custom_action.h"

namespace quillmoor {

class CustomActionsController {
public:
    // Reads the stored actions; unreadable ones are left out.
    explicit CustomActionsController(Preferences& defaults);
    // Ends the commands still running without reporting them.
    ~CustomActionsController();
    CustomActionsController(const CustomActionsController&) = delete;
    CustomActionsController& operator=(const CustomActionsController&) = delete;

    // The user's actions, in their order.
    const QList<CustomAction>& list() const { return m_list; }
    void setList(QList<CustomAction> list) { m_list = std::move(list); }
    // The ids of the actions running now.
    const QSet<QUuid>& running() const { return m_running; }
    void setRunning(const QUuid& id, bool running);
    // The last result of each action that ran: whether it succeeded and its detail.
    struct Result {
        bool succeeded = false;
        QString detail;
    };
    const QHash<QUuid, Result>& results() const { return m_results; }

    // Asks first when the action wants confirmation, then runs it; an action that is
    // running already is not started twice.
    void run(const CustomAction& action);

    // Replaceable parts: the question before a confirmed action (answers through the
    // callback, later), and the running itself.
    std::function<void(const CustomAction&, std::function<void(bool)>)> confirm;
    std::function<void(const CustomAction&)> runner;

    // The action, whether it succeeded, the detail it reported.
    std::function<void(const CustomAction&, bool, const QString&)> onResult;
    // The list, the running set or a result changed.
    std::function<void()> onChanged;

private:
    void start(const CustomAction& action);
    void finish(const CustomAction& action, bool succeeded, const QString& detail);

    Preferences& m_defaults;
    QList<CustomAction> m_list;
    QSet<QUuid> m_running;
    QHash<QUuid, Result> m_results;
    // Parent of the running processes: they end with the controller, and their callbacks
    // with it.
    std::unique_ptr<QObject> m_processes = std::make_unique<QObject>();
};

}  // namespace quillmoor
