#pragma once

// Text comparisons and searches as a user sees text: canonically equivalent texts are
// equal, prefixes end on whole characters, and searches ignore case, diacritics and
// character width.

#include <optional>

#include <QtCore/QChar>
#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QStringView>

namespace quillmoor {

// Unicode White_Space, line breaks included.
inline bool isWhiteSpace(char16_t c) {
    return QChar::isSpace(c);
}

// A space separator (Unicode Zs) or the tab; line breaks are not among them.
inline bool isSpaceOrTab(char16_t c) {
    return c == u'\t' || QChar::category(c) == QChar::Separator_Space;
}

// Spaces and tabs removed from both ends.
QStringView trimmedSpacesAndTabs(QStringView text);

// True when `a` and `b` are canonically equivalent (equal after NFC normalisation).
bool canonicallyEqual(const QString& a, const QString& b);
// The composed canonical form (NFC): canonically equivalent texts give one text.
QString canonicalForm(const QString& text);
// The canonical form with letter case folded: equal for texts that differ only in case.
QString caselessForm(const QString& text);

// Where `prefix` ends in `text` when `text` begins with it character by character
// (grapheme clusters compared under canonical equivalence); none otherwise. An empty
// prefix ends at 0.
std::optional<qsizetype> characterPrefixEnd(const QString& text, const QString& prefix);

// The bytes `text` takes as UTF-8.
qsizetype utf8Length(QStringView text);

// `text` folded for searching in `locale`: full-width and half-width forms become their
// ordinary characters, letter case is folded, and marks on base letters are dropped.
// A text contains a query, in the search's sense, when the folded text contains the
// folded query.
QString foldedForSearch(const QString& text, const QLocale& locale);

}  // namespace quillmoor
