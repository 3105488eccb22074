#pragma once

// Text broken into the lines a view draws: wrapped at words (or inside a word too long
// for the width), at most `maxLines` of them, the last one taking the rest of the text
// cut with an ellipsis. Views that draw their own wrapped text measure and paint it
// through here, so sizes and drawing agree.

#include <QtCore/QStringList>
#include <QtGui/QFont>

namespace quillmoor {

// `maxLines` of 0 or less means no limit. Empty text gives no lines.
QStringList wrappedLines(const QString& text, const QFont& font, double width, int maxLines);

// `text` with a zero-width space between the characters of each word longer than
// `longWord` characters, so a word-wrapped label can break inside it instead of growing
// wider than its view. Short words keep breaking only between them.
QString breakableText(const QString& text, int longWord = 16);

}  // namespace quillmoor
