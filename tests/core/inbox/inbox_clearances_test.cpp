/*
 * Checks how a map from id to clearing time is filled, pruned and carried through JSON. Most tests
 * seed or decode `values`, call `clear(ids, now)` and then look at the map itself. A call to
 * `clear` prunes even when it adds nothing, so several tests pass no usable id to see the pruning
 * alone. Two limits meet there: an age of 604800 seconds measured from the given `now`, and a size
 * of 256 entries.
 */
#include <limits>

#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>

#include "core/foundation/json.h"
#include "core/inbox/inbox_clearances.h"

namespace quillmoor::inbox_clearances_test {
namespace {

// `count` entries "id0".. at times 1000, 1001, ...
InboxClearances stored(int count) {
    // Fills `values` directly instead of going through `clear`, so a map can start above the limit
    // of 256.
    InboxClearances c;
    for (int i = 0; i < count; ++i)
        c.values.insert(QStringLiteral("id%1").arg(i), 1000.0 + i);
    return c;
}

TEST(InboxClearances, ClearingAgainMovesTheTime) {
    InboxClearances c;
    c.clear({QStringLiteral("a")}, 1000);
    // The same id twice in one call still leaves a single entry, which carries the later time.
    c.clear({QStringLiteral("a"), QStringLiteral("a")}, 2000);
    EXPECT_EQ(c.values, (QHash<QString, double>{{QStringLiteral("a"), 2000.0}}));
}

TEST(InboxClearances, IgnoresEmptyIdsAndIdsOver128Bytes) {
    const struct {
        const char* name;
        QString id;
        bool kept;
    } cases[] = {
        {"empty", QString(), false},
        {"128 ASCII", QString(128, u'a'), true},
        {"129 ASCII", QString(129, u'a'), false},
        {"42 three-byte characters (126 bytes)", QString(42, QChar(0x20AC)), true},
        {"43 three-byte characters (129 bytes)", QString(43, QChar(0x20AC)), false},
    };
    // The size is checked as well as the key, so an ignored id cannot leave an entry under some
    // other key.
    for (const auto& c : cases) {
        InboxClearances clearances;
        clearances.clear({c.id}, 100);
        EXPECT_EQ(clearances.values.contains(c.id), c.kept) << c.name;
        EXPECT_EQ(clearances.values.size(), c.kept ? 1 : 0) << c.name;
    }
}

TEST(InboxClearances, DropsEntriesOlderThanSevenDaysOnEveryClear) {
    const struct {
        double now;
        bool kept;
    } cases[] = {{604800, true}, {604800.5, false}, {-50, true}};
    // The entry sits at time 0, so `now` is its age. Exactly 7 * 86400 = 604800 is kept and half a
    // second more is dropped. A clock that went back to -50 gives a negative age, which is kept.
    for (const auto& c : cases) {
        InboxClearances clearances{{{QStringLiteral("old"), 0.0}}};
        clearances.clear({}, c.now);
        EXPECT_EQ(clearances.values.contains(QStringLiteral("old")), c.kept) << c.now;
    }
}

TEST(InboxClearances, NotANumberTimesAreDropped) {
    InboxClearances clearances{{{QStringLiteral("bad"), std::numeric_limits<double>::quiet_NaN()},
                                {QStringLiteral("good"), 10.0}}};
    // The 200-byte id is too long to be stored, so this call only prunes. "good" is 10 seconds old
    // and stays.
    clearances.clear({QString(200, u'x')}, 20);
    EXPECT_EQ(clearances.values, (QHash<QString, double>{{QStringLiteral("good"), 10.0}}));
}

TEST(InboxClearances, AFullMapDropsItsOldestEntryForANewOne) {
    InboxClearances c = stored(256);
    // The stored times run from 1000 to 1255, far less than seven days before 5000, so only the
    // size limit can remove an entry here.
    c.clear({QStringLiteral("new")}, 5000);
    EXPECT_EQ(c.values.size(), 256);
    EXPECT_FALSE(c.values.contains(QStringLiteral("id0")));
    EXPECT_TRUE(c.values.contains(QStringLiteral("id1")));
    EXPECT_EQ(c.values.value(QStringLiteral("new")), 5000.0);
}

TEST(InboxClearances, ThreeHundredEntriesKeepTheNewest256) {
    InboxClearances c = stored(300);
    c.clear({}, 2000);
    ASSERT_EQ(c.values.size(), 256);
    // 300 - 256 = 44 entries must go, and times rise with the index, so id0 to id43 are the ones
    // dropped.
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(c.values.contains(QStringLiteral("id%1").arg(i)), i >= 44) << i;
}

TEST(InboxClearances, JsonRoundTripUsesTheValuesKey) {
    InboxClearances c{{{QStringLiteral("t1"), 12.5}, {QStringLiteral("t|2"), 3.0}}};
    const QJsonValue json = c.toJson();
    EXPECT_EQ(json.toObject().keys(), QStringList{QStringLiteral("values")});
    EXPECT_EQ(json::decode<InboxClearances>(json::toBytes(json), json::KeyStyle::Exact), c);
    EXPECT_EQ(json::toBytes(InboxClearances{}.toJson()), QByteArray(R"({"values":{}})"));
}

TEST(InboxClearances, Decoding) {
    const struct {
        const char* json;
        bool ok;
        // Read only when decoding succeeds; the 0 in the failing rows is a filler.
        qsizetype size;
    } cases[] = {
        {"{}", true, 0},
        {R"({"values":null})", true, 0},
        {R"({"values":{}})", true, 0},
        {R"({"values":{"a":1,"b":2.5}})", true, 2},
        {R"({"values":{"a":"1"}})", false, 0},
        {R"({"values":[]})", false, 0},
        {R"({"values":{"a":null}})", false, 0},
        {"[]", false, 0},
    };
    for (const auto& c : cases) {
        const auto decoded = json::decode<InboxClearances>(QByteArray(c.json), json::KeyStyle::Exact);
        ASSERT_EQ(decoded.has_value(), c.ok) << c.json;
        if (decoded) {
            EXPECT_EQ(decoded->values.size(), c.size) << c.json;
        }
    }
    const auto bad = json::decode<InboxClearances>(QByteArray(R"({"values":{"a":"1"}})"), json::KeyStyle::Exact);
    // The error path leads to the offending entry, not just to the `values` object.
    EXPECT_EQ(bad.error().path, QStringLiteral("values.a"));
}

TEST(InboxClearances, DecodingKeepsOldEntriesUntilTheNextClear) {
    auto decoded = json::decode<InboxClearances>(QByteArray(R"({"values":{"old":0}})"), json::KeyStyle::Exact);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->values.contains(QStringLiteral("old")));
    // At 1e7 seconds the entry from time 0 is past the 604800 limit, so the first `clear` after
    // decoding removes it.
    decoded->clear({}, 1e7);
    EXPECT_TRUE(decoded->values.isEmpty());
}

}  // namespace
}  // namespace quillmoor::inbox_clearances_test
