#pragma once

// A coach that breaks a task of today's plan into small steps. The app ships none; the
// module center holds one when something provides it.

#include <QtCore/QFuture>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace quillmoor {

class TaskCoach {
public:
    virtual ~TaskCoach() = default;

    // Step titles for `title`, given the titles of all of today's tasks in plan order.
    // A coach that cannot help finishes the future with an exception; the caller
    // ignores it and hands a non-empty result to `TodayPlan::setSteps`.
    virtual QFuture<QStringList> suggestSteps(const QString& title, const QStringList& others) = 0;
};

}  // namespace quillmoor
