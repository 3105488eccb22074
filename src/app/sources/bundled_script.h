#pragma once

// The one reader of the scripts and plugins the app ships in share/quillmoor: a file
// larger than its limit counts as missing, so a damaged install never sends or
// installs something unexpected.

#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace quillmoor::BundledScript {

// The path of a shipped file, for example path(u"quillmoor_codex_bridge.py"_s).
QString path(const QString& fileName);

// The bytes of a shipped file; none when it is missing, unreadable or above `limit`.
std::optional<QByteArray> read(const QString& fileName, qsizetype limit);

}  // namespace quillmoor::BundledScript
