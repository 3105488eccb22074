#pragma once

// Makes quillmoor:// links reach this program: the desktop entry
// "$XDG_DATA_HOME/applications/quillmoor.desktop" is written when it differs, and the
// entry is made the scheme's default handler with xdg-mime unless it already is.

#include <QtCore/QString>

class QObject;

namespace quillmoor::LinkHandlerRegistration {

// The entry's path.
QString entryPath();

// Writes the entry when its text differs; false when that write failed.
bool writeEntry(const QString& programPath);

// Writes the entry, then asks xdg-mime in the background, bounded, whether it is the
// default and makes it so when not. Nothing is reported after `context` is gone.
void ensure(const QString& programPath, QObject* context);

}  // namespace quillmoor::LinkHandlerRegistration
