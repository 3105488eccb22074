#pragma once

#include <algorithm>
#include <optional>
#include <utility>

#include <QtCore/QList>
#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "core/curtain/curtain.h"

namespace quillmoor {

// What the palette shows of one entry: only text values can match.
struct SearchFields {
    CurtainedText title = CurtainedText::omitted();
    QList<CurtainedText> details;

    bool operator==(const SearchFields&) const = default;
};

// Typed text made ready for matching: folded for case, diacritics and character width
// in the given locale, with every run of white space read as one space.
struct SearchQuery {
    QLocale locale;
    QString phrase;
    QStringList terms;  // the phrase's words; never an empty one

    SearchQuery() = default;
    SearchQuery(const QString& text, const QLocale& locale);

    bool isEmpty() const { return terms.isEmpty(); }

    // 0 (best) to 4, or none when some term is in neither the title nor the details:
    // 0 an empty query or the whole title, 1 the title's start, 2 anywhere in the
    // title, 3 every term in the title, 4 every term in the title or the details.
    std::optional<int> rank(const CurtainedText& title, const QList<CurtainedText>& details) const;

    // Drops the entries that do not match, orders each group by rank and the groups by
    // their best rank; ties keep their given order. An empty query changes nothing.
    template <typename Entry, typename Fields>
    QList<QList<Entry>> rankedGroups(const QList<QList<Entry>>& groups, Fields&& fields) const;

    bool operator==(const SearchQuery&) const = default;
};

// Keeps the palette's highlighted entry valid while the list changes.
namespace SearchSelection {

// The selection while it is still listed, else the first id; none without ids.
std::optional<QString> resolved(const std::optional<QString>& selection, const QStringList& ids);

// The selection moved by `offset` (negative moves up), stopping at either end; a
// selection that is absent or no longer listed gives the first id.
std::optional<QString> moved(const std::optional<QString>& selection, qint64 offset, const QStringList& ids);

}  // namespace SearchSelection

template <typename Entry, typename Fields>
QList<QList<Entry>> SearchQuery::rankedGroups(const QList<QList<Entry>>& groups, Fields&& fields) const {
    if (isEmpty())
        return groups;

    struct RankedGroup {
        int rank;
        QList<Entry> entries;
    };
    QList<RankedGroup> kept;
    for (const QList<Entry>& group : groups) {
        QList<std::pair<int, qsizetype>> ranked;
        for (qsizetype i = 0; i < group.size(); ++i) {
            const SearchFields entry = fields(group.at(i));
            if (const auto r = rank(entry.title, entry.details))
                ranked.append({*r, i});
        }
        if (ranked.isEmpty())
            continue;
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        RankedGroup result{ranked.first().first, {}};
        result.entries.reserve(ranked.size());
        for (const auto& [r, index] : ranked)
            result.entries.append(group.at(index));
        kept.append(std::move(result));
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const RankedGroup& a, const RankedGroup& b) { return a.rank < b.rank; });

    QList<QList<Entry>> result;
    result.reserve(kept.size());
    for (RankedGroup& group : kept)
        result.append(std::move(group.entries));
    return result;
}

}  // namespace quillmoor
