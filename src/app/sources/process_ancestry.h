#pragma once

// Names a process and its parents: the executable path and argument zero of each,
// nearest first, read from /proc. Starts nothing and keeps no handle.

#include <optional>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "app/platform/process_table.h"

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

}  // namespace quillmoor::ProcessAncestry
