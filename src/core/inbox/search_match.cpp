/*
 * Matches typed text against entry titles and details. Query and entry text go through the same
 * normalize(), so plain string comparison is enough afterwards. rank() tries the strongest match
 * first and returns at the first that holds; the header's rankedGroups() sorts by that number. The
 * selection helpers keep no state and work on the ids passed in.
 */
#include "core/inbox/search_match.h"

#include "core/foundation/checked_math.h"
#include "core/foundation/unicode_text.h"

namespace quillmoor {
namespace {

// Folded, split at every white-space character, empty pieces dropped, joined by one space.
QString normalize(const QString& text, const QLocale& locale) {
    const QString folded = foldedForSearch(text, locale);
    QStringList words;
    qsizetype start = -1;
    // Runs one step past the end so that a word touching the end is closed too; the size test must
    // come before at(i).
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
    // Splitting an empty string would give one empty term, and isEmpty() would then be false.
    if (!phrase.isEmpty())
        terms = phrase.split(u' ');
}

std::optional<int> SearchQuery::rank(const CurtainedText& title, const QList<CurtainedText>& details) const {
    if (terms.isEmpty())
        return 0;
    const std::optional<QString> shownTitle = title.shownText();
    // A title that is not shown becomes empty text, which cannot match the non-empty phrase.
    const QString titleText = shownTitle ? normalize(*shownTitle, locale) : QString();
    if (titleText == phrase)
        return 0;
    if (titleText.startsWith(phrase))
        return 1;
    if (titleText.contains(phrase))
        return 2;

    // For the query "login api", the title "fix login" leaves only "api" to be found in the
    // details, which gives 4.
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
    // Terms contain no spaces, so none can match across the join between two details.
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
    // With three ids and the highlight at index 1, an offset of 5 gives index 2 and -5 gives index
    // 0.
    return ids.at(target);
}

}  // namespace quillmoor
