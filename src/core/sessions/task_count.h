#pragma once

#include <QtCore/QtGlobal>

namespace quillmoor {

// Task-list progress of a session: done of total.
struct TaskCount {
    qint64 done = 0;
    qint64 total = 0;
    bool operator==(const TaskCount&) const = default;
};

}  // namespace quillmoor
