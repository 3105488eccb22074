/*
 * Checks the clipboard history through its whole life: recording, pinning, capping, searching,
 * merging with a saved copy, and storing it as JSON in an owner-only file. Items are listed newest
 * first, and nearly every rule depends on that order, on the copy times the tests pass in and on
 * which items are pinned. Recording either replaces the newest item, moves a listed one up or adds
 * a new one, and then unpinned items over the cap fall off the end. The incremental search must
 * always agree with the plain search on the history, so the two are compared step by step.
 */
#include <functional>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include "core/foundation/json.h"
#include "core/foundation/paths.h"
#include "core/clipboard/clipboard_history.h"
#include "support/hang_guard.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// Held as optionals because a copy's source can be unknown, and one table below compares known
// with unknown sources.
const std::optional<QString> appA = u"Notes"_s;
const std::optional<QString> appB = u"Terminal"_s;

QStringList texts(const QList<ClipboardItem>& items) {
    QStringList result;
    for (const ClipboardItem& item : items)
        result.append(item.text());
    return result;
}

// Copies are 10 seconds apart, far beyond the one second in which a longer text replaces a shorter
// one, so each text gets its own item. Given one, two, three, the times are 10, 20 and 30 and the
// list reads three, two, one.
ClipboardHistory recorded(const QStringList& newestLast, double from = 0) {
    ClipboardHistory history;
    double at = from;
    for (const QString& text : newestLast)
        EXPECT_TRUE(history.record(text, at += 10, appA));
    return history;
}

// The result refers to an item inside the history, so a caller that goes on to change the history
// should take a copy first. A missing text marks the test as failed and falls back to the first
// item, which needs a list that is not empty.
const ClipboardItem& itemWithText(const ClipboardHistory& history, const QString& text) {
    for (const ClipboardItem& item : history.items()) {
        if (item.text() == text)
            return item;
    }
    ADD_FAILURE() << "no item " << text.toStdString();
    return history.items().first();
}

json::Result<ClipboardHistory> decoded(const char* text) {
    return json::decode<ClipboardHistory>(QByteArray(text), json::KeyStyle::Exact);
}

TEST(ClipboardHistory, AGrowingCopyFromTheSameAppWithinASecondReplacesTheNewest) {
    ClipboardHistory history;
    ASSERT_TRUE(history.record(u"Hel"_s, 100.0, appA));
    const QUuid first = history.items().first().id();
    ASSERT_TRUE(history.record(u"Hello"_s, 100.8, appA));
    EXPECT_EQ(texts(history.items()), QStringList{u"Hello"_s});
    // The longer text is a new item and not an edit of the old one, so an id remembered from
    // before no longer finds anything.
    EXPECT_NE(history.items().first().id(), first);
    EXPECT_EQ(history.items().first().copiedAt(), 100.8);

    ClipboardHistory exact;
    exact.record(u"Hel"_s, 100.0, appA);
    exact.record(u"Hello"_s, 101.0, appA);  // one second, both ends included
    EXPECT_EQ(exact.items().size(), 1);

    // Any text that begins with the whole newest text extends it, "Help" included.
    ClipboardHistory typed;
    typed.record(u"Hel"_s, 100.0, appA);
    typed.record(u"Help"_s, 100.4, appA);
    EXPECT_EQ(texts(typed.items()), QStringList{u"Help"_s});

    // Two unknown sources count as the same app; one known and one unknown do not, as the next
    // test shows.
    ClipboardHistory anonymous;
    anonymous.record(u"Hel"_s, 100.0, std::nullopt);
    anonymous.record(u"Hello"_s, 100.5, std::nullopt);
    EXPECT_EQ(anonymous.items().size(), 1);
}

TEST(ClipboardHistory, BothCopiesStayWhenTheExtensionRuleDoesNotHold) {
    struct Case {
        const char* name;
        QString second;
        double at;
        std::optional<QString> secondApp;
        bool pinFirst = false;
        std::optional<QString> firstApp = appA;
    };
    // Each row breaks one condition of the rule, starting from "Hel" at 100.0. "Too late" is 1.2
    // seconds on, and "earlier time" is half a second back, so a bare upper limit on the
    // difference would wrongly accept it. In the last row the code units do begin with "Hel", but
    // the accent turns the final "l" into another character.
    const QList<Case> cases = {
        {"too late", u"Hello"_s, 101.2, appA},
        {"other app", u"Hello"_s, 100.8, appB},
        {"pinned", u"Hello"_s, 100.8, appA, true},
        {"not an extension", u"Hex"_s, 100.8, appA},
        {"earlier time", u"Hello"_s, 99.5, appA},
        {"only the first app known", u"Hello"_s, 100.5, std::nullopt},
        {"only the second app known", u"Hello"_s, 100.5, appA, false, std::nullopt},
        {"a combining mark changes the last character", u"Hel\u0301lo"_s, 100.5, appA},
    };
    for (const Case& c : cases) {
        ClipboardHistory history;
        history.record(u"Hel"_s, 100.0, c.firstApp);
        // The pin has to be set before the second copy arrives, because that is when the rule
        // looks at it.
        if (c.pinFirst)
            history.togglePin(history.items().first().id());
        ASSERT_TRUE(history.record(c.second, c.at, c.secondApp)) << c.name;
        EXPECT_EQ(texts(history.items()), (QStringList{c.second, u"Hel"_s})) << c.name;
    }
}

TEST(ClipboardHistory, RefusesBlankAndOversizedTexts) {
    ClipboardHistory history;
    // Blank covers Unicode white space such as the line separator and the no-break space, not only
    // ASCII.
    EXPECT_FALSE(history.record(u" \t\r\n\u2028\u00A0"_s, 1, appA));
    EXPECT_FALSE(history.record(QString(), 1, appA));
    // The limit is 128 * 1024 = 131,072 bytes, so this text is one byte over; a text of exactly
    // that size is accepted below.
    EXPECT_FALSE(history.record(QString(131'073, u'a'), 1, appA));
    // Counted in UTF-8 bytes, not characters: 43,691 three-byte characters are 131,073 bytes.
    EXPECT_FALSE(history.record(QString(43'691, u'\u20AC'), 1, appA));
    EXPECT_TRUE(history.items().isEmpty());
    EXPECT_TRUE(history.record(QString(131'072, u'a'), 1, appA));
    EXPECT_TRUE(history.record(u"  padded  "_s, 2, appA));
    EXPECT_EQ(history.items().first().text(), u"  padded  "_s);  // kept untrimmed
}

TEST(ClipboardHistory, ACopyOfAListedTextMovesItUpKeepingItsIdentity) {
    ClipboardHistory history = recorded({u"one"_s, u"two"_s, u"three"_s});
    // Taken as a copy, since recording moves the item within the list and the old values are
    // needed for comparison.
    const ClipboardItem one = itemWithText(history, u"one"_s);
    history.togglePin(one.id());
    ASSERT_TRUE(history.record(u"one"_s, 500, appB));
    const ClipboardItem moved = history.items().first();
    EXPECT_EQ(texts(history.items()), (QStringList{u"one"_s, u"three"_s, u"two"_s}));
    EXPECT_EQ(moved.id(), one.id());
    EXPECT_TRUE(moved.pinned());
    // Only the position and the time change. The item still names the app it first came from,
    // although this copy was made in another one.
    EXPECT_EQ(moved.sourceApp(), appA);
    EXPECT_EQ(moved.copiedAt(), 500);

    // Canonically equivalent spellings are the same text.
    ASSERT_TRUE(history.record(u"Caf\u00E9"_s, 600, appA));
    ASSERT_TRUE(history.record(u"Cafe\u0301"_s, 601, appA));
    EXPECT_EQ(history.items().size(), 4);
    // The spelling stored first stays; the equivalent one only refreshes the item.
    EXPECT_EQ(history.items().first().text(), u"Caf\u00E9"_s);
}

TEST(ClipboardHistory, KeepsTwoHundredUnpinnedItemsAndEveryPin) {
    ClipboardHistory history;
    for (int i = 0; i < 10; ++i) {
        history.record(u"pin %1"_s.arg(i), i, appA);
        history.togglePin(history.items().first().id());
    }
    // These copies are just one second apart, within reach of the extension rule. They stay
    // separate because no number begins with the digits of the one before it: 10 does not start
    // with 9.
    for (int i = 0; i < 201; ++i)
        history.record(u"copy %1"_s.arg(i), 100 + i, appA);
    EXPECT_EQ(history.pinned().size(), 10);
    // Of 201 copies the oldest, "copy 0", is dropped. Pins are not counted, so the list holds 210
    // items in all.
    EXPECT_EQ(history.recent().size(), 200);
    EXPECT_EQ(history.recent().last().text(), u"copy 1"_s);
    EXPECT_EQ(history.pinned().last().text(), u"pin 0"_s);  // older than every unpinned item, still kept
}

TEST(ClipboardHistory, UnpinningAtTheCapDropsTheLastUnpinnedItem) {
    // Unpinning turns 200 unpinned items into 201, and the last in the list has to go. If the
    // former pin is last, it is dropped itself; if it was copied again and sits on top, "copy 0"
    // goes instead.
    for (const bool pinIsLast : {false, true}) {
        ClipboardHistory history;
        history.record(u"pinned"_s, 0, appA);
        history.togglePin(history.items().first().id());
        for (int i = 0; i < 200; ++i)
            history.record(u"copy %1"_s.arg(i), 10 + i, appA);
        if (!pinIsLast)
            history.record(u"pinned"_s, 1000, appA);  // moves it to the top
        history.togglePin(itemWithText(history, u"pinned"_s).id());
        EXPECT_EQ(history.items().size(), 200);
        EXPECT_TRUE(history.pinned().isEmpty());
        const QStringList kept = texts(history.items());
        if (pinIsLast) {
            EXPECT_FALSE(kept.contains(u"pinned"_s));
            EXPECT_TRUE(kept.contains(u"copy 0"_s));
        } else {
            EXPECT_TRUE(kept.contains(u"pinned"_s));
            EXPECT_FALSE(kept.contains(u"copy 0"_s));
        }
    }
}

TEST(ClipboardHistory, RemoveClearAndUnknownIds) {
    ClipboardHistory history = recorded({u"a"_s, u"b"_s, u"c"_s, u"d"_s});
    history.togglePin(itemWithText(history, u"b"_s).id());
    history.togglePin(itemWithText(history, u"d"_s).id());
    // A full copy to compare against: an id that is not listed must leave the history untouched
    // and raise no error.
    const ClipboardHistory before = history;
    history.togglePin(QUuid::createUuid());
    history.remove(QUuid::createUuid());
    EXPECT_EQ(history, before);

    history.remove(itemWithText(history, u"c"_s).id());
    EXPECT_EQ(texts(history.items()), (QStringList{u"d"_s, u"b"_s, u"a"_s}));
    // Clearing spares the pins, so only "a" goes here; "c" was removed just before, and "d" and
    // "b" keep their order.
    history.clear();
    EXPECT_EQ(texts(history.items()), (QStringList{u"d"_s, u"b"_s}));
    EXPECT_TRUE(history.recent().isEmpty());
}

TEST(ClipboardHistory, SearchIgnoresCaseDiacriticsAndWidth) {
    ClipboardHistory history;
    history.record(u"Café au lait"_s, 1, appA);
    history.record(u"ＡＢＣ wide"_s, 2, std::nullopt);
    history.record(u"plain"_s, 3, u"Terminal"_s);
    const QLocale english(QLocale::English);
    EXPECT_EQ(texts(history.search(u"cafe"_s, english)), QStringList{u"Café au lait"_s});
    EXPECT_EQ(texts(history.search(u"  CAFÉ AU  "_s, english)), QStringList{u"Café au lait"_s});
    EXPECT_EQ(texts(history.search(u"abc"_s, english)), QStringList{u"ＡＢＣ wide"_s});
    // The source app is searched too: "plain" does not contain "termin", but it was copied from
    // Terminal.
    EXPECT_EQ(texts(history.search(u"termin"_s, english)), QStringList{u"plain"_s});
    // A query of white space only counts as no query and returns the whole list.
    EXPECT_EQ(texts(history.search(u" \n "_s, english)), texts(history.items()));
    EXPECT_TRUE(history.search(u"au  lait"_s, english).isEmpty());  // a substring, spaces as typed
}

// Typing narrows: each step looks only into what the step before found; erasing looks
// only into what it did not find; the answers are always those of a full search.
TEST(ClipboardSearch, LooksOnlyWhereTheQueryCanStillMatch) {
    QStringList copied;
    // Gives 10 "alpha beta" texts (every fourth), 10 "alpine" texts (the other even numbers) and
    // 20 "zulu" texts. So "al" finds 20 and "alph" finds 10, the figures the steps below are built
    // on.
    for (int i = 0; i < 40; ++i)
        copied << (i % 4 == 0 ? u"alpha beta %1"_s.arg(i) : i % 2 == 0 ? u"alpine %1"_s.arg(i) : u"zulu %1"_s.arg(i));
    const ClipboardHistory history = recorded(copied);
    const QLocale english(QLocale::English);
    struct Step {
        QString query;
        qsizetype searched;
        qsizetype found;
    };
    const QList<Step> steps = {
        {u"a"_s, 40, 20},      // "zulu" and the app "Notes" hold no "a"
        {u"al"_s, 20, 20},     // narrowing: only what "a" found
        {u"alp"_s, 20, 20},
        {u"alph"_s, 20, 10},
        {u"alphx"_s, 10, 0},
        {u"alphxy"_s, 0, 0},   // nothing found before, nothing to look into
        {u"alphx"_s, 40, 0},   // erasing: what "alphxy" did not find
        {u"ALPH "_s, 40, 10},  // the trimmed query, folded, is what counts
        {u"alph"_s, 0, 10},    // the same query again looks into nothing
        {u"alp"_s, 30, 20},    // erasing: the 30 that "alph" did not find
        {u"be"_s, 40, 10},     // neither query holds the other: every item
        {QString(), 0, 40},
    };
    // One object serves all the steps and remembers the last query and its hits, so the rows only
    // make sense in this order.
    ClipboardSearch search;
    for (const Step& step : steps) {
        const QList<ClipboardItem> found = search.find(history, step.query, english);
        // The full search on the history is the reference; the narrowed one may save work but must
        // not change the result or its order.
        EXPECT_EQ(texts(found), texts(history.search(step.query, english))) << step.query.toStdString();
        EXPECT_EQ(found.size(), step.found) << step.query.toStdString();
        EXPECT_EQ(search.lastSearched(), step.searched) << step.query.toStdString();
    }
}

// Any change to the history starts again from every item, so a new copy, a pin or a
// removal is never missed.
TEST(ClipboardSearch, AChangedHistoryIsSearchedWhole) {
    ClipboardHistory history = recorded({u"apple"_s, u"apricot"_s, u"banana"_s});
    const QLocale english(QLocale::English);
    ClipboardSearch search;
    EXPECT_EQ(search.find(history, u"ap"_s, english).size(), 2);
    // The changes add up on the same history. After the copy it has 4 items, after the pin still
    // 4, after the removal of "grape" 3, and after the clear only the pinned "apple".
    const std::function<void(ClipboardHistory&)> changes[] = {
        [](ClipboardHistory& h) { h.record(u"grape"_s, 100, appB); },
        [](ClipboardHistory& h) { h.togglePin(h.items().last().id()); },
        [](ClipboardHistory& h) { h.remove(h.items().first().id()); },
        [](ClipboardHistory& h) { h.clear(); },
    };
    for (const auto& change : changes) {
        // Puts the search in a state where "apr" would normally look only into the hits for "ap".
        // That makes the count checked below proof that the change was noticed.
        search.find(history, u"ap"_s, english);
        change(history);
        const QList<ClipboardItem> found = search.find(history, u"apr"_s, english);
        EXPECT_EQ(search.lastSearched(), history.items().size());
        EXPECT_EQ(texts(found), texts(history.search(u"apr"_s, english)));
        // Hits are compared with the current item because a remembered one could still carry the
        // old pin state. After the clear nothing matches "apr", hence the test for an empty
        // result.
        ASSERT_TRUE(found.isEmpty() || found.first().pinned() == itemWithText(history, found.first().text()).pinned());
    }
    // Another history of equal length is another list.
    const ClipboardHistory other = recorded({u"grape"_s});
    ClipboardHistory single = recorded({u"apricot"_s});
    search.find(single, u"ap"_s, english);
    EXPECT_EQ(texts(search.find(other, u"gra"_s, english)), QStringList{u"grape"_s});
}

TEST(ClipboardItem, PreviewIsTheFirstLineWithText) {
    struct Case {
        QString text;
        QString preview;
    };
    // Lines with only white space are skipped, and the chosen line is trimmed and then cut to 160
    // characters. The last row counts characters as a reader sees them: 159 letters plus "e" with
    // its accent make 160, though that is 161 code units.
    const QList<Case> cases = {
        {u"\n\n   \n  first line  \nsecond"_s, u"first line"_s},
        {u"\t\u00A0word\t"_s, u"word"_s},
        {u"\r\n\u2029\u0085 x"_s, u"x"_s},
        {u" \n\t\n"_s, QString()},
        {QString(500, u'x'), QString(160, u'x')},
        {QString(159, u'x') + u"e\u0301tail"_s, QString(159, u'x') + u"e\u0301"_s},  // whole characters
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClipboardItem(QUuid::createUuid(), c.text, 0, false, std::nullopt).preview(), c.preview)
            << c.text.toStdString();
}

TEST(ClipboardItem, LineCountIgnoresTrailingBreaks) {
    struct Case {
        QString text;
        qsizetype lines;
    };
    // A carriage return with a line feed is one break, and blank lines between text do count. Even
    // an empty text, or one made only of breaks, has one line.
    const QList<Case> cases = {
        {u"a\nb\n\n"_s, 2}, {u"a\r\nb"_s, 2}, {u"a\rb\u2028c"_s, 3}, {QString(), 1},
        {u"\n\n\r\n"_s, 1}, {u"a\n\nb"_s, 3}, {u"single"_s, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClipboardItem(QUuid::createUuid(), c.text, 0, false, std::nullopt).lineCount(), c.lines)
            << c.text.toStdString();
}

TEST(ClipboardHistory, RestoreMergesTheSavedHistoryBehindTheCurrentOne) {
    // Listed newest first this is old, gone, shared, old pin, with the last two pinned. The merges
    // below are all worked out from this order.
    ClipboardHistory saved = recorded({u"old pin"_s, u"shared"_s, u"gone"_s, u"old"_s});
    saved.togglePin(itemWithText(saved, u"old pin"_s).id());
    saved.togglePin(itemWithText(saved, u"shared"_s).id());

    // Into an empty list with no overrides: the saved items as they were.
    ClipboardHistory empty;
    empty.restore(saved, false, {}, {});
    EXPECT_EQ(empty, saved);

    ClipboardHistory current;
    current.record(u"new"_s, 1000, appA);
    current.record(u"shared"_s, 1001, appA);
    // The third argument names texts removed while the saved history was loading, so "gone" does
    // not come back. The saved items follow the current ones, and "shared" is not listed twice: it
    // keeps its new place and time.
    current.restore(saved, false, {u"gone"_s}, {});
    EXPECT_EQ(texts(current.items()), (QStringList{u"shared"_s, u"new"_s, u"old"_s, u"old pin"_s}));
    EXPECT_TRUE(itemWithText(current, u"shared"_s).pinned());  // the saved pin carries over
    EXPECT_EQ(itemWithText(current, u"shared"_s).copiedAt(), 1001);
    EXPECT_EQ(itemWithText(current, u"old"_s).id(), itemWithText(saved, u"old"_s).id());

    // An override of false unpins both the current and the saved item of that text.
    ClipboardHistory unpinned;
    unpinned.record(u"shared"_s, 1000, appA);
    unpinned.restore(saved, false, {}, {{u"shared"_s, false}, {u"old"_s, true}});
    // The two pins are "old", through its override, and "old pin", which has none and keeps its
    // saved state.
    EXPECT_TRUE(unpinned.pinned().size() == 2);
    EXPECT_FALSE(itemWithText(unpinned, u"shared"_s).pinned());
    EXPECT_TRUE(itemWithText(unpinned, u"old"_s).pinned());

    // A clear during the load keeps only the saved items that end up pinned.
    ClipboardHistory cleared;
    // Overrides are applied before the clear decides: "old" survives because it is now pinned,
    // "old pin" is dropped because it no longer is, and "shared" stays through its saved pin.
    cleared.restore(saved, true, {}, {{u"old"_s, true}, {u"old pin"_s, false}});
    EXPECT_EQ(texts(cleared.items()), (QStringList{u"old"_s, u"shared"_s}));
}

TEST(ClipboardHistory, RestoreSkipsDuplicateIdsAndAppliesTheCap) {
    ClipboardHistory saved;
    for (int i = 0; i < 150; ++i)
        saved.record(u"saved %1"_s.arg(i), i, appA);
    ClipboardHistory current;
    for (int i = 0; i < 100; ++i)
        current.record(u"now %1"_s.arg(i), 1000 + i, appA);
    // Together there are 250 unpinned items. The 100 current ones come first, which leaves room
    // for the 100 newest saved ones, 149 down to 50. The removed text matches no saved item, so it
    // takes nothing away.
    current.restore(saved, false, {u"Cafe\u0301"_s}, {});
    EXPECT_EQ(current.items().size(), 200);
    EXPECT_EQ(current.items().first().text(), u"now 99"_s);
    EXPECT_EQ(current.items().last().text(), u"saved 50"_s);

    // A saved item whose id is already listed is not appended twice.
    ClipboardHistory again = current;
    again.restore(current, false, {}, {});
    EXPECT_EQ(again, current);
}

TEST(ClipboardHistory, DecodingDropsUnreadableItems) {
    // One bad item must not cost the others. The second has a number as its id, the fourth is no
    // object and the last has text where a boolean belongs; these go, while an unknown key is
    // simply ignored.
    const auto history = decoded(R"({"items": [
        {"text": "first"},
        {"id": 7, "text": "second"},
        {"text": "x", "kind": "code", "unknown": true},
        null,
        {"text": "y", "pinned": "yes"}
    ]})");
    ASSERT_TRUE(history.has_value()) << history.error().description().toStdString();
    ASSERT_EQ(texts(history->items()), (QStringList{u"first"_s, u"x"_s}));
    for (const ClipboardItem& item : history->items()) {
        // The third item was stored with the kind "code", yet it reads as text: the kind follows
        // from the text and is not taken from the file.
        EXPECT_EQ(item.kind(), ClipboardKind::text);
        EXPECT_EQ(item.copiedAt(), 0);
        EXPECT_FALSE(item.pinned());
        EXPECT_EQ(item.sourceApp(), std::nullopt);
        // An item stored without an id gets a new one, and each gets its own, because pinning and
        // removing find items by id.
        EXPECT_FALSE(item.id().isNull());
    }
    EXPECT_NE(history->items().at(0).id(), history->items().at(1).id());

    // A missing or null list is an empty history, but a value of the wrong type is an error, so a
    // damaged file is not mistaken for an empty one.
    EXPECT_EQ(decoded("{}").value(), ClipboardHistory());
    EXPECT_EQ(decoded(R"({"items": null})").value(), ClipboardHistory());
    EXPECT_FALSE(decoded(R"({"items": "none"})").has_value());
    EXPECT_FALSE(decoded(R"([])").has_value());
}

TEST(ClipboardHistory, DecodingNeitherCapsNorRemovesDuplicates) {
    QJsonArray items;
    for (int i = 0; i < 205; ++i)
        items.append(QJsonObject{{u"text"_s, u"same"_s}});
    const auto history = json::Value(QJsonObject{{u"items"_s, items}}, json::KeyStyle::Exact).as<ClipboardHistory>();
    ASSERT_TRUE(history.has_value());
    // The cap and the check for equal texts belong to recording and restoring, so decoding keeps
    // all 205 equal texts as they are.
    EXPECT_EQ(history->items().size(), 205);
}

TEST(ClipboardHistory, StoredFormRoundTrips) {
    ClipboardHistory history;
    history.record(u"https://example.com"_s, 12.5, appA);
    history.record(u"note"_s, 13, std::nullopt);
    history.togglePin(history.items().first().id());
    const QJsonObject stored = history.toJson().toObject();
    const QJsonObject first = stored[u"items"_s].toArray().at(0).toObject();
    // QJsonObject returns its keys in alphabetical order. The note has no known source, and its
    // "sourceApp" key is left out instead of being written as null.
    EXPECT_EQ(first.keys(), (QStringList{u"copiedAt"_s, u"id"_s, u"kind"_s, u"pinned"_s, u"text"_s}));
    // Ids are stored in capitals, while QUuid writes lower case by default, so the conversion must
    // not be lost.
    EXPECT_EQ(first[u"id"_s].toString(), first[u"id"_s].toString().toUpper());
    const QJsonObject second = stored[u"items"_s].toArray().at(1).toObject();
    EXPECT_EQ(second[u"kind"_s].toString(), u"link"_s);
    EXPECT_EQ(second[u"sourceApp"_s].toString(), u"Notes"_s);
    EXPECT_EQ(json::Value(stored, json::KeyStyle::Exact).as<ClipboardHistory>().value(), history);
}

TEST(ClipboardFile, IsWrittenOwnerOnlyAndReadsBackEqual) {
    testing::TempHome home;
    ASSERT_TRUE(QDir().mkpath(paths::supportDirectory()));
    const QString path = ClipboardFile::path(paths::supportDirectory());
    EXPECT_TRUE(path.endsWith(u"/Quillmoor/clipboard.json"_s));

    ClipboardHistory history = recorded({u"secret-ish text"_s, u"Café"_s});
    history.togglePin(history.items().last().id());
    ASSERT_TRUE(ClipboardFile::write(history, path));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask takes in the set-id and sticky bits as well, so any bit beyond the owner's read and
    // write fails the check.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(ClipboardFile::read(path).value(), history);

    // Rewriting an existing file keeps it owner-only.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    ASSERT_TRUE(ClipboardFile::write(ClipboardHistory(), path));
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // A file that is not there is an error and not an empty history, so the caller can tell the
    // two apart.
    EXPECT_FALSE(ClipboardFile::read(path + u".missing"_s).has_value());
}

TEST(ClipboardFile, ALinkFifoOrOversizedFileIsRefusedWithoutWaiting) {
    testing::TempHome home;
    ASSERT_TRUE(QDir().mkpath(paths::supportDirectory()));
    const QString path = ClipboardFile::path(paths::supportDirectory());
    const QString elsewhere = home.path() + u"/elsewhere.json"_s;
    const ClipboardHistory kept = recorded({u"kept"_s});
    // The link's target is a good history, so a refusal can only come from the link itself and not
    // from its content.
    ASSERT_TRUE(ClipboardFile::write(kept, elsewhere));
    // Each entry puts a different kind of object at the same path. Setting the size one byte over
    // the cap needs no large buffer in the test.
    const struct {
        const char* name;
        std::function<bool()> make;
    } cases[] = {
        {"a FIFO", [&] { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }},
        {"a link to a history", [&] { return QFile::link(elsewhere, path); }},
        {"one byte over the cap", [&] {
             QFile file(path);
             return file.open(QIODevice::WriteOnly) && file.resize(ClipboardFile::maximumFileBytes + 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make());
        {
            // Opening a FIFO to read normally waits until something opens it to write, and nothing
            // does here. The guard covers only this block, so the setup and the removal are
            // outside its watch.
            const testing::HangGuard guard("reading a clipboard file that is not a small regular file");
            EXPECT_FALSE(ClipboardFile::read(path).has_value());
        }
        // The path has to be free again, as neither a FIFO nor a link can be created over an
        // existing entry. For the link this removes the link and not its target, which the last
        // check reads once more.
        ASSERT_TRUE(QFile::remove(path));
    }
    EXPECT_EQ(ClipboardFile::read(elsewhere).value(), kept);
}

}  // namespace
}  // namespace quillmoor
