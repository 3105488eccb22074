#pragma once

// Putting a verified update archive in place of an installed copy. The installed copy
// lists its files in share/quillmoor/installed-files; only when the user owns and can
// write every one of them is the archive unpacked (regular files and folders only: no
// absolute paths, no "..", no links or devices) into a staging folder and swapped in by
// renames, all undone when one fails.

#include <expected>

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace quillmoor::UpdateInstaller {

// The largest list of installed files read.
inline constexpr qint64 kInstalledListLimit = 1'048'576;
// Where an installed copy, and an update archive, list their files (itself included).
inline constexpr char kInstalledList[] = "share/quillmoor/installed-files";

// One line of a list in its one written form: "./bin/x", "bin//x" and "bin/./x" are all
// "bin/x". Empty for a line that leaves the folder or names nothing.
QString normalizedListLine(const QString& line);

// The installed copy's files, relative to `prefix`, each once and normalised; none when
// the list cannot be read. With `requireDistinct`, a list that names one file twice is
// refused instead (an update's own list: two renames of one file lose the backup).
std::expected<QStringList, QString> installedFiles(const QString& prefix, bool requireDistinct = false);

// Whether the user owns and can write every listed file and the folders holding them.
bool canReplace(const QString& prefix);

// Unpacks `archive` into `staging` (created 0700) and returns the files it held,
// relative to `staging`; an error sentence for an unsafe or unreadable archive.
std::expected<QStringList, QString> unpack(const QString& archive, const QString& staging);

// Unpacks `archive` and renames the files its own list names into `prefix`, then removes
// the files the installed list names and the new one does not; on any failure every
// renamed file is put back and the error sentence returned.
std::expected<void, QString> install(const QString& archive, const QString& prefix);

}  // namespace quillmoor::UpdateInstaller
