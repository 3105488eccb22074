#pragma once

// Places the app's OpenCode plugin in OpenCode's plugins folder, and only ever touches
// a file there that is the app's own (one that starts with the marker line).

#include <expected>
#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>

namespace quillmoor::OpenCodePlugin {

// The first bytes of every plugin file the app writes.
inline constexpr char marker[] = "// Quillmoor plugin";
inline constexpr char fileName[] = "quillmoor.js";
inline constexpr char resourceName[] = "quillmoor_opencode_plugin.js";
// The largest plugin the app ships or reads back.
inline constexpr qsizetype maximumSize = 65536;

// <config>/opencode/plugins, where <config> is XDG_CONFIG_HOME trimmed of spaces and
// tabs when that is an absolute path, else <home>/.config.
QString directory(const QHash<QString, QString>& environment, const QString& home);
// The installed plugin for the app's environment and home.
QString file();
// OpenCode's configuration folder exists, ~/.opencode/bin/opencode exists, or an
// executable "opencode" is in one of PATH's absolute folders.
bool isOpenCodePresent(const QHash<QString, QString>& environment, const QString& home);
// The shipped plugin, or none when it is missing, unreadable or larger than 64 KiB.
std::optional<QByteArray> bundled(const QString& resourcePath);
std::optional<QByteArray> bundled();

// Writes the shipped plugin when OpenCode is present and the installed file is missing
// or an older copy of the app's own: true when it wrote, false when there was nothing
// to do or it must not act (no plugin, no OpenCode, a file that is not the app's).
// A failed step gives its reason and leaves no temporary file behind.
std::expected<bool, QString> install(const QHash<QString, QString>& environment, const QString& home,
                                     const QString& resourcePath);
std::expected<bool, QString> install();

// Removes the installed plugin when it is the app's own (a regular file that starts
// with the marker); anything else at that path stays. True when it removed the file.
bool removeInstalled(const QHash<QString, QString>& environment, const QString& home);
bool removeInstalled();

}  // namespace quillmoor::OpenCodePlugin
