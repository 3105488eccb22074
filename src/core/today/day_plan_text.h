#pragma once

// Text helpers shared by the day-plan models. Answers arrive as free speech in any
// script, so characters are classed per code point (letters, marks and numbers count as
// alphanumeric) and counted as user-perceived characters where a length matters.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace quillmoor::day_plan_text {

// Space separators and tab.
bool isSpace(char32_t c);
// Spaces plus every line break.
bool isBlank(char32_t c);
// Letters, marks and numbers of any script.
bool isAlphanumeric(char32_t c);
bool isPunctuation(char32_t c);

// The text without the leading and trailing code points that `drop` accepts.
template <typename Drop>
QString trimmed(const QString& text, Drop drop);

// The text split on blanks, empty pieces dropped.
QStringList words(const QString& text);

// The first user-perceived character upper-cased (full mapping), the rest unchanged.
QString upperFirst(const QString& text);

// Titles longer than 60 characters keep their first 60, cut back to the last space
// when that lies more than 30 characters in, then lose ",", ";", ":" and spaces at
// either end.
QString shortened(const QString& text);

// Replaces the typographic apostrophe that dictation produces with the plain one.
QString plainApostrophes(QString text);

// ---

template <typename Drop>
QString trimmed(const QString& text, Drop drop) {
    const QList<uint> points = text.toUcs4();
    qsizetype begin = 0;
    qsizetype end = points.size();
    while (begin < end && drop(char32_t(points[begin])))
        ++begin;
    while (end > begin && drop(char32_t(points[end - 1])))
        --end;
    if (begin == 0 && end == points.size())
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()) + begin, end - begin);
}

}  // namespace quillmoor::day_plan_text
