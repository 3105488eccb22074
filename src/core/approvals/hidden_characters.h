#pragma once

// Characters that draw as nothing or silently reorder the text around them, so that
// what a card shows is not what would run. They are named, replaced by visible tokens
// such as ⟨ZWSP⟩ or ⟨U+001B⟩, and flagged, also when a stored text holds them as tokens.

#include <limits>
#include <optional>
#include <utility>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace quillmoor {

namespace HiddenCharacters {

enum class Flag : quint8 { direction, other };

// "Contains hidden direction characters" or "Contains hidden characters".
QString label(Flag flag);

// The nineteen named characters in order, each with its Unicode abbreviation.
const QList<std::pair<char32_t, QString>>& names();
// The seventeen named characters other than the line and paragraph separators: the
// invisible and direction characters.
const QHash<char32_t, QString>& tokens();

// "⟨NAME⟩" for a named character, "⟨U+XXXX⟩" for a control character (C0 except tab
// and line feed, DEL, C1), else none.
std::optional<QString> token(char32_t scalar);

// Every character that has a token replaced by it; tab and line feed stay. The text
// comes back untouched when nothing needs revealing.
QString reveal(const QString& text);
// reveal() with line feeds and tabs as tokens too: how outside text that is shown on one
// line (a file name, a clipboard item's first line, a name from a link) is drawn, so it
// can neither turn itself around nor start a line of its own.
QString revealLine(const QString& text);
// The milder form for multi-line display: only the seventeen are replaced.
QString revealed(const QString& text);
// revealed(), each line started with a left-to-right mark, lines joined by line feeds.
QString leftToRightDisplay(const QString& text);

// direction when any text holds one of the seventeen, raw or as a token; other when a
// text holds only other hidden characters; none otherwise.
std::optional<Flag> flag(const QStringList& texts);

}  // namespace HiddenCharacters

namespace ComposedText {

// The location an input method reports when there is no marked text.
inline constexpr qsizetype notFound = std::numeric_limits<qsizetype>::max();

// A range in UTF-16 units.
struct MarkedRange {
    qsizetype location = 0;
    qsizetype length = 0;

    bool operator==(const MarkedRange&) const = default;
};

// The text without an input method's uncommitted (marked) text. An absent range, the
// not-found location, or a range that does not fit the text on character boundaries
// leaves the text unchanged.
QString committed(const QString& text, const std::optional<MarkedRange>& marked);

}  // namespace ComposedText

}  // namespace quillmoor
