#include <gtest/gtest.h>

#include "core/foundation/json.h"

namespace quillmoor::json {
namespace {

struct Inner {
    qint64 count = 0;
    std::optional<QString> note;

    static Result<Inner> fromJson(const Value& value) {
        ObjectReader r(value);
        Inner inner;
        inner.count = r.required<qint64>(u"count");
        inner.note = r.optional<QString>(u"note");
        return r.finish(std::move(inner));
    }
};

struct Outer {
    double sampledAt = 0;
    QList<Inner> items;
    std::optional<QList<qint64>> tolerantList;

    static Result<Outer> fromJson(const Value& value) {
        ObjectReader r(value);
        Outer outer;
        outer.sampledAt = r.required<double>(u"sampledAt");
        outer.items = r.required<QList<Inner>>(u"items");
        outer.tolerantList = r.tolerant<QList<qint64>>(u"tolerantList");
        return r.finish(std::move(outer));
    }
};

TEST(SnakeCaseConversion, FollowsTheKeyRule) {
    const struct {
        const char* key;
        const char* expected;
    } cases[] = {
        {"schema_version", "schemaVersion"},
        {"sampled_at", "sampledAt"},
        {"Sampled_At", "sampledAt"},
        {"SampledAt", "SampledAt"},
        {"sampledAt", "sampledAt"},
        {"network_rx_bytes_per_second", "networkRxBytesPerSecond"},
        {"_private_key_", "_privateKey_"},
        {"__a__b__", "__aB__"},
        {"_id", "_id"},
        {"___", "___"},
        {"", ""},
        {"ALL_CAPS", "allCaps"},
        {"a__b", "aB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(convertFromSnakeCase(QString::fromLatin1(c.key)), QString::fromLatin1(c.expected)) << c.key;
}

TEST(ObjectReader, ReadsSnakeCaseKeysAtEveryDepth) {
    const auto outer = decode<Outer>(R"({"sampled_at": 12.5, "items": [{"count": 3, "note": "x"}, {"COUNT": 1, "count": 4}]})",
                                     KeyStyle::SnakeCase);
    ASSERT_TRUE(outer.has_value()) << outer.error().description().toStdString();
    EXPECT_EQ(outer->sampledAt, 12.5);
    ASSERT_EQ(outer->items.size(), 2);
    EXPECT_EQ(outer->items[0].note, QStringLiteral("x"));
    EXPECT_EQ(outer->items[1].count, 4);
}

TEST(ObjectReader, ExactKeysIgnoreSnakeCase) {
    const auto outer = decode<Outer>(R"({"sampled_at": 1, "items": []})", KeyStyle::Exact);
    ASSERT_FALSE(outer.has_value());
    EXPECT_EQ(outer.error().kind, DecodeError::Kind::keyNotFound);
}

TEST(ObjectReader, ReportsTheFirstFailureWithItsPath) {
    const struct {
        const char* json;
        DecodeError::Kind kind;
        const char* path;
    } cases[] = {
        {R"({"items": []})", DecodeError::Kind::keyNotFound, "sampledAt"},
        {R"({"sampled_at": null, "items": []})", DecodeError::Kind::valueNotFound, "sampledAt"},
        {R"({"sampled_at": "1", "items": []})", DecodeError::Kind::typeMismatch, "sampledAt"},
        {R"({"sampled_at": 1, "items": [{"count": 1}, {"count": 1.5}]})", DecodeError::Kind::typeMismatch, "items[1].count"},
        {R"({"sampled_at": 1, "items": [{"count": 1}, {"count": "1"}]})", DecodeError::Kind::typeMismatch, "items[1].count"},
        {R"({"sampled_at": 1, "items": [{"count": 9223372036854775808}]})", DecodeError::Kind::typeMismatch, "items[0].count"},
        {R"({"sampled_at": 1, "items": [{"count": 1, "note": 2}]})", DecodeError::Kind::typeMismatch, "items[0].note"},
        {R"({"sampled_at": 1, "items": [null]})", DecodeError::Kind::valueNotFound, "items[0]"},
        {R"({"sampled_at": 1, "items": {}})", DecodeError::Kind::typeMismatch, "items"},
        {R"([1])", DecodeError::Kind::typeMismatch, ""},
        {R"({"sampled_at": 1,)", DecodeError::Kind::invalidJson, ""},
        // The first missing field wins over later type errors.
        {R"({"items": 5})", DecodeError::Kind::keyNotFound, "sampledAt"},
    };
    for (const auto& c : cases) {
        const auto outer = decode<Outer>(c.json, KeyStyle::SnakeCase);
        ASSERT_FALSE(outer.has_value()) << c.json;
        EXPECT_EQ(outer.error().kind, c.kind) << c.json;
        EXPECT_EQ(outer.error().path, QString::fromLatin1(c.path)) << c.json;
        EXPECT_FALSE(outer.error().description().isEmpty());
    }
}

TEST(ObjectReader, IntegersTakeWholeNumbersOnly) {
    const struct {
        const char* json;
        std::optional<qint64> expected;
    } cases[] = {
        {R"({"count": 0})", 0},
        {R"({"count": -9223372036854775808})", std::numeric_limits<qint64>::min()},
        {R"({"count": 9223372036854775807})", std::numeric_limits<qint64>::max()},
        // JSON has one number type; a whole number written with a fraction is still that integer.
        {R"({"count": 2.0})", 2},
        {R"({"count": 2.5})", std::nullopt},
        {R"({"count": true})", std::nullopt},
        {R"({"count": "7"})", std::nullopt},
        {R"({"count": 1e300})", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto inner = decode<Inner>(c.json, KeyStyle::Exact);
        if (c.expected) {
            ASSERT_TRUE(inner.has_value()) << c.json;
            EXPECT_EQ(inner->count, *c.expected) << c.json;
        } else {
            EXPECT_FALSE(inner.has_value()) << c.json;
        }
    }
}

TEST(ObjectReader, TolerantMembersNeverFail) {
    for (const char* list : {R"("two")", "[1, \"x\"]", "{}", "null"}) {
        const QByteArray json = QByteArray(R"({"sampledAt": 1, "items": [], "tolerantList": )") + list + "}";
        const auto outer = decode<Outer>(json, KeyStyle::Exact);
        ASSERT_TRUE(outer.has_value()) << list;
        EXPECT_FALSE(outer->tolerantList.has_value()) << list;
    }
    const auto outer = decode<Outer>(R"({"sampledAt": 1, "items": [], "tolerantList": [2, 5]})", KeyStyle::Exact);
    ASSERT_TRUE(outer.has_value());
    EXPECT_EQ(outer->tolerantList, (QList<qint64>{2, 5}));
}

TEST(Writer, LeavesAbsentOptionalsOut) {
    QJsonObject object;
    putOptional(object, QLatin1StringView("a"), std::optional<double>{});
    putOptional(object, QLatin1StringView("b"), std::optional<QString>(QStringLiteral("x")));
    EXPECT_FALSE(object.contains(QLatin1StringView("a")));
    EXPECT_EQ(toBytes(object), QByteArray(R"({"b":"x"})"));
}

}  // namespace
}  // namespace quillmoor::json
