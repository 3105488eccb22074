#pragma once

// Owner-only file writes for everything the app keeps in its support folder. A file
// written here is never readable by anyone else, not even for a moment: it is created
// 0600 under a temporary name, synced, then renamed over the target.

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace quillmoor::PrivateFiles {

// Writes `bytes` to `path` atomically with mode 0600. False when any step failed; the
// previous file (if any) is then left as it was and no temporary file remains.
bool write(const QByteArray& bytes, const QString& path);

// Removes the name `path` without following a link. False when it could not be
// removed (a missing file counts as removed).
bool remove(const QString& path);

// Removes what interrupted writes to `path` left behind: regular files named
// "<name>.tmp-<hex>" beside it that were last changed at least `minimumAge` seconds ago
// (younger ones may belong to a write in progress). Returns how many were removed.
int sweepLeftovers(const QString& path, double minimumAge = 60);

// Creates `path` and its missing parents; the folder itself is created with mode 0700
// (never wider, not even for a moment), and an existing one is set to 0700.
bool makePrivateFolder(const QString& path);

}  // namespace quillmoor::PrivateFiles
