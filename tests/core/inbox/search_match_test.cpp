/*
 * Tests how typed search text is folded and split, how it ranks inbox entries, and how the
 * selected result moves. A SearchQuery turns the text into a phrase and its terms. Its rank method
 * compares these with a title and details and gives 0 for the best match, 4 for the weakest, or
 * nothing. rankedGroups reads each entry through a callback that returns SearchFields, then orders
 * entries and groups by that rank. The SearchSelection functions work apart from the query, on a
 * list of ids and the current selection.
 */
#include <gtest/gtest.h>

#include "core/inbox/search_match.h"

namespace quillmoor::search_match_test {
namespace {

using namespace Qt::StringLiterals;

const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

SearchQuery query(const QString& text, const QLocale& locale = kEnglish) {
    return SearchQuery(text, locale);
}

CurtainedText text(const QString& value) {
    return CurtainedText::text(value);
}

// Carries just what ranking needs plus an id to recognise it by. The defaulted equality lets a
// test compare whole groups, details included.
struct Entry {
    QString id;
    CurtainedText title;
    QList<CurtainedText> details;
    bool operator==(const Entry&) const = default;
};

// Leaves the details empty, so an entry made here can rank 0 to 3 through its title but not 4.
Entry entry(const char* id, const char* title) {
    return Entry{QString::fromLatin1(id), text(QString::fromUtf8(title)), {}};
}

// Reduces the ranked groups to ids, keeping both orders. A group that was emptied but not removed
// would still appear as an empty list, so the expected lists can tell the two apart.
QList<QList<QString>> rankedIDs(const SearchQuery& q, const QList<QList<Entry>>& groups) {
    const auto ranked = q.rankedGroups(groups, [](const Entry& e) { return SearchFields{e.title, e.details}; });
    QList<QList<QString>> ids;
    for (const auto& group : ranked) {
        QList<QString> groupIDs;
        for (const Entry& e : group)
            groupIDs.append(e.id);
        ids.append(groupIDs);
    }
    return ids;
}

// Folding is narrower than full compatibility normalisation plus case folding. Full-width letters
// and half-width katakana take their usual width and accents go, but the ﬁ ligature is not split
// into two letters and ß does not become ss. Tabs, line breaks and Unicode spaces separate terms
// just as a plain space does.
TEST(SearchQueryText, FoldsAndCollapsesWhiteSpace) {
    const struct {
        const char* name;
        QString typed;
        QString phrase;
        QStringList terms;
    } cases[] = {
        {"spaces and capitals", u"  Fix   the BUILD "_s, u"fix the build"_s, {u"fix"_s, u"the"_s, u"build"_s}},
        {"tabs, line breaks and a no-break space", u"\tdeploy\r\n\u00a0main\u2028now"_s, u"deploy main now"_s,
         {u"deploy"_s, u"main"_s, u"now"_s}},
        {"ideographic space and full-width letters", u"\uff26\uff49\uff58\u3000\uff22\uff35\uff29\uff2c\uff24"_s,
         u"fix build"_s, {u"fix"_s, u"build"_s}},
        {"accents", u"Café Crème"_s, u"cafe creme"_s, {u"cafe"_s, u"creme"_s}},
        {"decomposed accent", u"Cafe\u0301"_s, u"cafe"_s, {u"cafe"_s}},
        {"half-width katakana", u"\uff76\uff80\uff76\uff85"_s, u"\u30ab\u30bf\u30ab\u30ca"_s,
         {u"\u30ab\u30bf\u30ab\u30ca"_s}},
        {"letters without a decomposition stay", u"Ørsted ß ﬁle"_s, u"ørsted ß ﬁle"_s,
         {u"ørsted"_s, u"ß"_s, u"ﬁle"_s}},
        {"only white space", u" \n\t \u3000 "_s, QString(), {}},
        {"empty", QString(), QString(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SearchQuery q = query(c.typed);
        EXPECT_EQ(q.phrase, c.phrase);
        EXPECT_EQ(q.terms, c.terms);
        // Text made of white space alone leaves no terms, so it must count as empty just like a
        // missing string.
        EXPECT_EQ(q.isEmpty(), c.terms.isEmpty());
    }
}

TEST(SearchQueryText, LowersCaseInTheGivenLocale) {
    EXPECT_EQ(query(u"TITLE"_s, QLocale(QLocale::Turkish, QLocale::Turkey)).phrase, u"tıtle"_s);
    EXPECT_EQ(query(u"TITLE"_s).phrase, u"title"_s);
    EXPECT_EQ(query(u"\u0130stanbul"_s).phrase, u"istanbul"_s);
}

// The ranks run from 0 for a title equal to the phrase, through 1 for its start, 2 for anywhere
// inside and 3 for all terms in any order, to 4 when details are needed. One term found nowhere
// spoils the match: "deploy linux" gives no rank although "deploy" is the whole title.
TEST(SearchQueryRank, RanksTitleAndDetailMatches) {
    // The first detail has two words, so "mac" must be found inside a detail, not just as the
    // whole of one.
    const QList<CurtainedText> deployDetails{text(u"This Mac"_s), text(u"main"_s)};
    const struct {
        const char* name;
        QString typed;
        CurtainedText title;
        QList<CurtainedText> details;
        std::optional<int> rank;
    } cases[] = {
        {"the whole title", u"café menu"_s, text(u"Café Menu"_s), {}, 0},
        {"the title's start, accent and case folded", u"CAFE"_s, text(u"Café Menu"_s), {}, 1},
        {"inside the title", u"menu"_s, text(u"Café Menu"_s), {}, 2},
        {"every term in another order", u"menu cafe"_s, text(u"Café Menu"_s), {}, 3},
        {"title white space normalised", u"cafe menu"_s, text(u"  Café\n\tMenu "_s), {}, 0},
        {"full-width title, half-width query", u"build"_s, text(u"\uff22\uff35\uff29\uff2c\uff24 log"_s), {}, 1},
        {"half-width title, full-width query", u"\uff4c\uff4f\uff47"_s, text(u"Build log"_s), {}, 2},
        {"terms split between title and details", u"deploy mac"_s, text(u"Deploy"_s), deployDetails, 4},
        {"a term in neither", u"deploy linux"_s, text(u"Deploy"_s), deployDetails, std::nullopt},
        {"a phrase across two details is not one term", u"mac main"_s, text(u"Deploy"_s), deployDetails, 4},
        {"a bar title matches through the details", u"this main"_s, CurtainedText::bar(), deployDetails, 4},
        {"a bar title never matches by itself", u"deploy"_s, CurtainedText::bar(), deployDetails, std::nullopt},
        {"an omitted title is empty", u"mac"_s, CurtainedText::omitted(), deployDetails, 4},
        {"an omitted detail is skipped", u"deploy secret"_s, text(u"Deploy"_s),
         {CurtainedText::omitted(), text(u"main"_s)}, std::nullopt},
        {"a bar detail is skipped", u"deploy main"_s, text(u"Deploy"_s), {CurtainedText::bar()}, std::nullopt},
        {"an empty query ranks everything first", u"  \n "_s, CurtainedText::bar(), {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(query(c.typed).rank(c.title, c.details), c.rank);
    }
}

// Entries are sorted by rank within their group, and groups by the best rank they hold. In the
// first case a1 has 2 and a2 has 0, so a2 leads; both groups then have 0 as their best and stay in
// place. Sorting must be stable, or d1 and a1, both 2, could swap in the last case.
TEST(SearchQueryGroups, OrderGroupsByTheirBestEntryAndKeepTies) {
    const Entry a1 = entry("a1", "Fix the build");  // "build" inside: 2
    const Entry a2 = entry("a2", "Build");          // whole title: 0
    const Entry a3 = entry("a3", "Build notes");    // start: 1
    const Entry b1 = entry("b1", "build");          // 0
    const Entry c1 = entry("c1", "Deploy");         // no match
    const Entry d1 = entry("d1", "Rebuild");        // 2

    const struct {
        const char* name;
        QList<QList<Entry>> groups;
        QList<QList<QString>> ids;
    } cases[] = {
        {"equal best ranks keep the group order", {{a1, a2}, {b1}}, {{u"a2"_s, u"a1"_s}, {u"b1"_s}}},
        {"a better group moves ahead", {{d1}, {a3, a1}}, {{u"a3"_s, u"a1"_s}, {u"d1"_s}}},
        {"a group without matches disappears", {{c1}, {d1}, {}}, {{u"d1"_s}}},
        {"equal ranks keep their order in the group", {{d1, a1, a3}}, {{u"a3"_s, u"d1"_s, u"a1"_s}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rankedIDs(query(u"build"_s), c.groups), c.ids);
    }
}

// The empty middle group must survive here, whereas a query with terms drops groups that have no
// match.
TEST(SearchQueryGroups, AnEmptyQueryReturnsTheGroupsUnchanged) {
    const QList<QList<Entry>> groups{{entry("c1", "Deploy")}, {}, {entry("a1", "Fix"), entry("a2", "Build")}};
    const auto ranked = query(u" \n"_s).rankedGroups(groups, [](const Entry& e) {
        return SearchFields{e.title, e.details};
    });
    EXPECT_EQ(ranked, groups);
}

TEST(SearchSelectionRules, ResolveKeepsAListedSelectionElseTheFirst) {
    const QStringList ids{u"a"_s, u"b"_s, u"c"_s};
    EXPECT_EQ(SearchSelection::resolved(u"b"_s, ids), u"b"_s);
    EXPECT_EQ(SearchSelection::resolved(u"gone"_s, ids), u"a"_s);
    EXPECT_EQ(SearchSelection::resolved(std::nullopt, ids), u"a"_s);
    EXPECT_EQ(SearchSelection::resolved(u"a"_s, {}), std::nullopt);
}

// The new index is held between the first and last id, without wrapping. From c at index 2, an
// offset of 5 ends at index 3, the second b. A selection that is absent or not listed gives the
// first id whatever the offset, so "gone" moved by 2 is a, not c.
TEST(SearchSelectionRules, MoveStopsAtTheEnds) {
    const QStringList ids{u"a"_s, u"b"_s, u"c"_s, u"b"_s};
    const struct {
        std::optional<QString> selection;
        qint64 offset;
        std::optional<QString> result;
    } cases[] = {
        {u"a"_s, 1, u"b"_s},
        {u"b"_s, 1, u"c"_s},  // the first occurrence counts
        {u"c"_s, -1, u"b"_s},
        {u"c"_s, 5, u"b"_s},
        {u"b"_s, -5, u"a"_s},
        {u"b"_s, 0, u"b"_s},
        {u"a"_s, std::numeric_limits<qint64>::max(), u"b"_s},
        {u"c"_s, std::numeric_limits<qint64>::min(), u"a"_s},
        {u"gone"_s, 2, u"a"_s},
        {std::nullopt, -1, u"a"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SearchSelection::moved(c.selection, c.offset, ids), c.result)
            << c.selection.value_or(u"none"_s).toStdString() << " by " << c.offset;
    }
    // With no ids there is nothing to select, so the old selection is not kept.
    EXPECT_EQ(SearchSelection::moved(u"a"_s, 1, {}), std::nullopt);
    EXPECT_EQ(SearchSelection::moved(u"a"_s, 1, {u"a"_s}), u"a"_s);
}

}  // namespace
}  // namespace quillmoor::search_match_test
