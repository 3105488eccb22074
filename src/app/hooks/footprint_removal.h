#pragma once

// Paths that a full removal could not delete while the app ran, removed on the way out.

#include <QtCore/QStringList>

namespace quillmoor::FootprintRemoval {

void leaveForQuit(const QString& path);
QStringList pendingForQuit();

// Removes every pending path (folders with their contents, links as links); a failure is
// logged and the others still go.
void finishOnQuit();

}  // namespace quillmoor::FootprintRemoval
