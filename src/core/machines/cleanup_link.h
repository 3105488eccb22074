#pragma once

// The Codex link that hands freeing disk space to a new Codex task, with a fixed careful
// instruction and the user's home folder as its working location.

#include <optional>

#include <QtCore/QString>
#include <QtCore/QUrl>

namespace quillmoor::DiskCleanupHandoff {

// The fixed English instruction (625 characters).
QString prompt();

// codex://new?prompt=…&path=… for a local home folder; none for anything else.
std::optional<QUrl> url(const QUrl& homeDirectory);

}  // namespace quillmoor::DiskCleanupHandoff
