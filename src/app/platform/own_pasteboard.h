#pragma once

// The app's writes to the clipboard. The clipboard history ignores changes the app made
// itself: after every write the change count it produced is kept in `changeCount()`.
// The count is the number of `QClipboard::changed` signals seen for the clipboard.

#include <optional>

#include <QtCore/QString>

namespace quillmoor::OwnPasteboard {

// The clipboard's current change count.
int currentChangeCount();
// The change count of the app's last own write; none before the first.
std::optional<int>& changeCount();
// Clears the clipboard, puts the text on it as plain text and records the change count.
void writeText(const QString& text);
// Clears the clipboard and puts the text on it as plain text like any other copy: the
// history records it (a picked colour is worth keeping).
void writeRecordedText(const QString& text);

}  // namespace quillmoor::OwnPasteboard
