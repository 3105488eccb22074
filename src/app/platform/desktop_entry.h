#pragma once

// The desktop entries the app writes for itself: the one that makes quillmoor:// links
// reach it, and the autostart entry of the login item. Both run the program by its
// absolute path, quoted as the desktop entry format requires.

#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace quillmoor::DesktopEntry {

// The program path as one Exec argument: as it is when it holds no reserved character,
// else quoted ("…" with `"`, `` ` ``, `$` and `\` escaped, then the string escapes,
// `%` doubled).
QString execArgument(const QString& programPath);

// The link handler's entry: runs the program with the link (%u).
QByteArray linkHandler(const QString& programPath);

// The autostart entry: runs the program at login.
QByteArray autostart(const QString& programPath);

// The program an entry runs: its Exec line's first argument, unquoted; empty when the
// entry has none or it cannot be read.
QString program(const QByteArray& entry);

// The value of `key` in a group of a key file in the desktop entry format (the entry's
// [Desktop Entry] group unless told); none when absent.
std::optional<QByteArray> value(const QByteArray& entry, const QByteArray& key,
                                QByteArrayView group = "Desktop Entry");

// Whether the entry is turned off: Hidden=true or X-GNOME-Autostart-enabled=false.
bool disabled(const QByteArray& entry);

}  // namespace quillmoor::DesktopEntry
