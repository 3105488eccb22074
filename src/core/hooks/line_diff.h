#pragma once

// The line difference shown before the app changes an agent's configuration file.

#include <QtCore/QList>
#include <QtCore/QString>

namespace quillmoor::LineDiff {

enum class Kind : quint8 { same, added, removed };

struct Line {
    Kind kind = Kind::same;
    QString text;  // without its line feed
    bool operator==(const Line&) const = default;
};

// Above this many cells (old lines times new lines) the texts are not matched: every old
// line is listed as removed, then every new line as added.
inline constexpr qint64 maximumCells = 4000000;

// The full line-by-line comparison in reading order. On a tie an added line comes
// before the removed one, so a line changed in place shows its new text first.
QList<Line> lines(const QString& oldText, const QString& newText);

// The listing shown to the user: changed lines with `context` neighbours on each side,
// "+ ", "- " or two spaces before each line, "  …" where lines are left out, no final
// line feed; "No changes." when nothing differs.
QString unified(const QString& oldText, const QString& newText, int context);

}  // namespace quillmoor::LineDiff
