#pragma once

// Finds a Python 3.9 or later interpreter on this machine for the collector and the
// hook helpers: walks LocalPython's candidates and runs each one's version probe. It
// is the one search every caller uses (live sources, approvals helper, usage settings,
// self-checks); nothing is cached, every call searches again.

#include <optional>

#include <QtCore/QFuture>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace quillmoor::PythonFinder {

// Each probe's time-out and the most bytes of version text it may print.
inline constexpr double probeTimeout = 2.0;
inline constexpr qsizetype versionLimit = 32;
inline constexpr qsizetype developerFolderLimit = 1024;

// The absolute path of the first accepted interpreter, or none. Runs off the calling
// thread; cancelling the future ends the running probe and starts no other.
QFuture<std::optional<QString>> findPython();

// The same walk over the given candidates, in order: one that is not an executable
// file is never started; one that fails, prints more than 32 bytes or takes longer
// than `timeout` is skipped.
QFuture<std::optional<QString>> firstUsable(const QStringList& candidates, double timeout = probeTimeout);

}  // namespace quillmoor::PythonFinder
