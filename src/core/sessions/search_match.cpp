#include "core/sessions/search_match.h"

#include "core/foundation/checked_math.h"

namespace quillmoor {
namespace {

// Full-width and half-width forms become their ordinary characters; nothing else of
// the compatibility mappings (ligatures, superscripts) is applied.
QString foldWidth(const QString& text) {
    QString folded;
    folded.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        const QChar::Decomposition tag = QChar::decompositionTag(c);
        if (tag == QChar::Wide || tag == QChar::Narrow)
            folded += QChar::decomposition(c);
        else
            folded += QString::fromUcs4(&c, 1);
    }
    return folded;
}

// Marks that sit on a base letter (accents, umlauts, cedillas) are dropped after
// canonical decomposition; the rest is composed again.
QString foldDiacritics(const QString& text) {
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString stripped;
    stripped.reserve(decomposed.size());
    for (const char32_t c : decomposed.toUcs4()) {
        if (QChar::category(c) != QChar::Mark_NonSpacing)
            stripped += QString::fromUcs4(&c, 1);
    }
    return stripped.normalized(QString::NormalizationForm_C);
}

QString fold(const QString& text, const QLocale& locale) {
    return foldDiacritics(locale.toLower(foldWidth(text)).toCaseFolded());
}

// Folded, split at every white-space character, empty pieces dropped, joined by one space.
QString normalize(const QString& text, const QLocale& locale) {
    const QString folded = fold(text, locale);
    QStringList words;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= folded.size(); ++i) {
        const bool space = i == folded.size() || folded.at(i).isSpace();
        if (space && start >= 0) {
            words.append(folded.sliced(start, i - start));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return words.join(u' ');
}

}  // namespace

SearchQuery::SearchQuery(const QString& text, const QLocale& locale)
    : locale(locale), phrase(normalize(text, locale)) {
    if (!phrase.isEmpty())
        terms = phrase.split(u' ');
}

std::optional<int> SearchQuery::rank(const CurtainedText& title, const QList<CurtainedText>& details) const {
    if (terms.isEmpty())
        return 0;
    const std::optional<QString> shownTitle = title.shownText();
    const QString titleText = shownTitle ? normalize(*shownTitle, locale) : QString();
    if (titleText == phrase)
        return 0;
    if (titleText.startsWith(phrase))
        return 1;
    if (titleText.contains(phrase))
        return 2;

    QStringList missing;
    for (const QString& term : terms) {
        if (!titleText.contains(term))
            missing.append(term);
    }
    if (missing.isEmpty())
        return 3;

    QStringList shownDetails;
    for (const CurtainedText& detail : details) {
        if (const auto text = detail.shownText())
            shownDetails.append(normalize(*text, locale));
    }
    const QString detailsText = shownDetails.join(u' ');
    for (const QString& term : missing) {
        if (!detailsText.contains(term))
            return std::nullopt;
    }
    return 4;
}

std::optional<QString> SearchSelection::resolved(const std::optional<QString>& selection, const QStringList& ids) {
    if (ids.isEmpty())
        return std::nullopt;
    if (selection && ids.contains(*selection))
        return selection;
    return ids.first();
}

std::optional<QString> SearchSelection::moved(const std::optional<QString>& selection, qint64 offset,
                                              const QStringList& ids) {
    if (ids.isEmpty())
        return std::nullopt;
    const qsizetype index = selection ? ids.indexOf(*selection) : -1;
    if (index < 0)
        return ids.first();
    // Saturating, so an offset of any size only pins the highlight to an end.
    const qint64 target = std::clamp<qint64>(checked::saturatingAdd(index, offset), 0, ids.size() - 1);
    return ids.at(target);
}

}  // namespace quillmoor
