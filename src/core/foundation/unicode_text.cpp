#include "core/foundation/unicode_text.h"

#include <QtCore/QTextBoundaryFinder>

namespace quillmoor {
namespace {

// Appends one code point, written as one or two UTF-16 units.
void appendCodePoint(QString& out, char32_t c) {
    if (QChar::requiresSurrogates(c)) {
        out.append(QChar(QChar::highSurrogate(c)));
        out.append(QChar(QChar::lowSurrogate(c)));
    } else {
        out.append(QChar(char16_t(c)));
    }
}

// Calls `visit` with each code point of `text`; a lone surrogate is passed on as it is.
template <typename Visit>
void forEachCodePoint(const QString& text, Visit&& visit) {
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            visit(QChar::surrogateToUcs4(c, text.at(i + 1).unicode()));
            ++i;
        } else {
            visit(char32_t(c));
        }
    }
}

// Full-width and half-width forms become their ordinary characters; nothing else of
// the compatibility mappings (ligatures, superscripts) is applied.
QString foldWidth(const QString& text) {
    QString folded;
    folded.reserve(text.size());
    forEachCodePoint(text, [&](char32_t c) {
        if (c >= 0x80) {
            const QChar::Decomposition tag = QChar::decompositionTag(c);
            if (tag == QChar::Wide || tag == QChar::Narrow) {
                folded += QChar::decomposition(c);
                return;
            }
        }
        appendCodePoint(folded, c);
    });
    return folded;
}

// Marks that sit on a base letter (accents, umlauts, cedillas) are dropped after
// canonical decomposition; the rest is composed again.
QString foldDiacritics(const QString& text) {
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString stripped;
    stripped.reserve(decomposed.size());
    forEachCodePoint(decomposed, [&](char32_t c) {
        if (c < 0x80 || QChar::category(c) != QChar::Mark_NonSpacing)
            appendCodePoint(stripped, c);
    });
    return stripped.normalized(QString::NormalizationForm_C);
}

}  // namespace

QString canonicalForm(const QString& text) {
    return text.normalized(QString::NormalizationForm_C);
}

QString caselessForm(const QString& text) {
    return canonicalForm(text).toCaseFolded();
}

QStringView trimmedSpacesAndTabs(QStringView text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpaceOrTab(text.at(start).unicode()))
        ++start;
    while (end > start && isSpaceOrTab(text.at(end - 1).unicode()))
        --end;
    return text.sliced(start, end - start);
}

bool canonicallyEqual(const QString& a, const QString& b) {
    return a == b || canonicalForm(a) == canonicalForm(b);
}

std::optional<qsizetype> characterPrefixEnd(const QString& text, const QString& prefix) {
    if (prefix.isEmpty())
        return 0;
    QTextBoundaryFinder textBounds(QTextBoundaryFinder::Grapheme, text);
    // The common case: the same code units, ending between two characters of `text`.
    if (text.startsWith(prefix)) {
        textBounds.setPosition(prefix.size());
        if (textBounds.isAtBoundary())
            return prefix.size();
    }
    textBounds.toStart();
    QTextBoundaryFinder prefixBounds(QTextBoundaryFinder::Grapheme, prefix);
    qsizetype textStart = 0;
    qsizetype prefixStart = 0;
    while (true) {
        const qsizetype prefixEnd = prefixBounds.toNextBoundary();
        if (prefixEnd < 0)
            return textStart;
        const qsizetype textEnd = textBounds.toNextBoundary();
        if (textEnd < 0)
            return std::nullopt;
        const QString a = text.sliced(textStart, textEnd - textStart);
        const QString b = prefix.sliced(prefixStart, prefixEnd - prefixStart);
        if (!canonicallyEqual(a, b))
            return std::nullopt;
        textStart = textEnd;
        prefixStart = prefixEnd;
    }
}

qsizetype utf8Length(QStringView text) {
    qsizetype bytes = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x80) {
            bytes += 1;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3;  // a lone surrogate is written as U+FFFD
        }
    }
    return bytes;
}

QString foldedForSearch(const QString& text, const QLocale& locale) {
    return foldDiacritics(locale.toLower(foldWidth(text)).toCaseFolded());
}

}  // namespace quillmoor
