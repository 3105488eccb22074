#pragma once

// Copies a folder into place through a staging folder beside the destination, so the
// destination is either absent or complete.

#include <expected>

#include <QtCore/QString>

namespace quillmoor::LegacyFolderImport {

// "<destination>.importing".
QString stagingPath(const QString& destination);

// Nothing to do when the source is missing or the destination exists. Otherwise removes
// whatever sits at the staging path (a symbolic link is removed itself, never followed),
// copies the source there (links copied as links) and renames it to the destination.
// The error is a readable description of the failed step.
std::expected<void, QString> copy(const QString& source, const QString& destination);

}  // namespace quillmoor::LegacyFolderImport
