/*
 * Sorts code points into classes by Unicode category and uses them to split, trim, capitalise and
 * shorten free text. Nothing here keeps state between calls. Title lengths are counted in grapheme
 * clusters while strings are cut at UTF-16 offsets, so the two kinds of position must not be
 * mixed.
 */
#include "core/today/day_plan_text.h"

#include <QtCore/QChar>
#include <QtCore/QTextBoundaryFinder>

#include "core/foundation/text.h"

namespace quillmoor::day_plan_text {
namespace {

constexpr qsizetype kTitleLength = 60;
// A cut at the last space is only worth it when it keeps more than this many characters.
constexpr qsizetype kShortestCut = 30;

}  // namespace

bool isSpace(char32_t c) {
    // By category a tab is a control character, not a separator, so it needs its own test.
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

bool isBlank(char32_t c) {
    // isNewline takes a single UTF-16 unit, hence the range check: without it U+1000A would narrow
    // to U+000A and pass for a line feed.
    return isSpace(c) || (c <= 0xFFFF && isNewline(char16_t(c)));
}

bool isAlphanumeric(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

bool isPunctuation(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
        return true;
    default:
        return false;
    }
}

QStringList words(const QString& text) {
    QStringList result;
    QString word;
    for (const char32_t c : text.toUcs4()) {
        if (isBlank(c)) {
            if (!word.isEmpty())
                result.append(std::exchange(word, QString()));
        } else {
            word.append(QString::fromUcs4(&c, 1));
        }
    }
    if (!word.isEmpty())
        result.append(word);
    return result;
}

QString upperFirst(const QString& text) {
    if (text.isEmpty())
        return text;
    // The whole cluster is upper-cased so that a combining accent stays with its letter. The
    // result can be longer than the input: "ß" becomes "SS".
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    if (end <= 0)
        return text;
    return text.left(end).toUpper() + text.mid(end);
}

QString shortened(const QString& text) {
    QString cut = firstGraphemes(text, kTitleLength);
    if (cut.size() == text.size())
        return text;
    // Position of the last space, in user-perceived characters.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, cut);
    qsizetype index = 0;
    qsizetype start = 0;
    qsizetype lastSpace = -1;
    qsizetype lastSpaceOffset = -1;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        // A space that carries a combining mark forms a longer cluster and is no place to cut.
        if (end - start == 1 && cut[start] == u' ') {
            lastSpace = index;
            lastSpaceOffset = start;
        }
        start = end;
        ++index;
    }
    // The limit is compared with the cluster index, the cut uses the offset. A last space at index
    // 31 is cut there, leaving 31 characters; one at index 30 leaves all 60, even if that ends
    // inside a word.
    if (lastSpace > kShortestCut) {
        cut.truncate(lastSpaceOffset);
        cut = trimmed(cut, [](char32_t c) { return c == U',' || c == U';' || c == U':' || c == U' '; });
    }
    return cut;
}

QString plainApostrophes(QString text) {
    return text.replace(u'\u2019', u'\'');
}

}  // namespace quillmoor::day_plan_text
