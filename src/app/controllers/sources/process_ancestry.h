#pragma once

// Names a process and its parents: the executable path and argument zero of each,
// nearest first, read from /proc; and the same walk as the approval hook's origin check
// takes it. Starts nothing and keeps no handle.

#include <optional>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "app/platform/process_table.h"
#include "core/approvals/agent_origin.h"

namespace quillmoor::ProcessAncestry {

// The process itself and at most three parents.
inline constexpr qsizetype maximumLevels = 4;

// Per level, nearest first: the executable path, then argument zero, each left out when
// it cannot be read. The walk ends at 4 levels, at pid 0, at an unreadable parent, or
// at a process that is its own parent. Ids of 0 or less give an empty list.
QList<QStringList> names(qint32 pid, const ProcessTable& table = ProcessTable());

// The target of the exe link, " (deleted)" dropped; none when unreadable or not UTF-8.
std::optional<QString> executablePath(qint32 pid, const ProcessTable& table = ProcessTable());
// The first string of cmdline; none when empty, unreadable or not UTF-8.
std::optional<QString> argumentZero(qint32 pid, const ProcessTable& table = ProcessTable());
std::optional<qint32> parent(qint32 pid, const ProcessTable& table = ProcessTable());

// The process that wrote a request and the parents the origin check examines, nearest
// first: per process its executable (never its argument zero, which any program can
// set), its real user and, for a script runtime, its arguments. The walk ends as names()
// does. The chain's user is the current one.
OriginChain origin(qint32 pid, const ProcessTable& table = ProcessTable());

}  // namespace quillmoor::ProcessAncestry
