#pragma once

// Runs the user's custom actions and reports each result.

#include <functional>

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include "core/foundation/preferences.h"
#include "core/presentation/custom_action.h"

namespace quillmoor {

class CustomActionsController {
public:
    explicit CustomActionsController(Preferences& defaults) : m_defaults(defaults) {}
    CustomActionsController(const CustomActionsController&) = delete;
    CustomActionsController& operator=(const CustomActionsController&) = delete;

    // The user's actions, in their order.
    const QList<CustomAction>& list() const { return m_list; }
    void setList(QList<CustomAction> list) { m_list = std::move(list); }
    // The ids of the actions running now.
    const QSet<QUuid>& running() const { return m_running; }
    void setRunning(const QUuid& id, bool running) {
        if (running)
            m_running.insert(id);
        else
            m_running.remove(id);
    }

    // Runs an action through `runner`; an action that is running already is not
    // started twice.
    void run(const CustomAction& action) {
        if (m_running.contains(action.id) || !runner)
            return;
        runner(action);
    }
    // What running means: asking first when the action wants it, then starting its
    // process or opening its target, and reporting through `onResult`.
    std::function<void(const CustomAction&)> runner;

    // The action, whether it succeeded, the detail it reported.
    std::function<void(const CustomAction&, bool, const QString&)> onResult;

private:
    Preferences& m_defaults;
    QList<CustomAction> m_list;
    QSet<QUuid> m_running;
};

}  // namespace quillmoor
