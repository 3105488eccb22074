#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>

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
        // Read exactly, never through a double.
        {R"({"count": 9007199254740993})", 9007199254740993},
        {R"({"count": -9007199254740993})", -9007199254740993},
        {R"({"count": 9007199254740993.0})", 9007199254740993},
        {R"({"count": 90071992547409930e-1})", 9007199254740993},
        {R"({"count": 9223372036854775807e0})", std::numeric_limits<qint64>::max()},
        {R"({"count": -9223372036854775808.00})", std::numeric_limits<qint64>::min()},
        {R"({"count": 1e2})", 100},
        {R"({"count": 1E+2})", 100},
        {R"({"count": 250e-2})", std::nullopt},
        {R"({"count": 1200e-2})", 12},
        {R"({"count": -0})", 0},
        {R"({"count": 0.0e5})", 0},
        // Outside 64 bits: refused, not clamped.
        {R"({"count": -9223372036854775809})", std::nullopt},
        {R"({"count": 9223372036854775808})", std::nullopt},
        {R"({"count": 9223372036854775807.5})", std::nullopt},
        {R"({"count": 18446744073709551616})", std::nullopt},
        {R"({"count": -92233720368547758090e-1})", std::nullopt},
        // A fraction finer than a double keeps is still a fraction.
        {R"({"count": 1.0000000000000001})", std::nullopt},
        {R"({"count": 9007199254740993.5})", std::nullopt},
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

TEST(Parse, RefusesWhatTheJsonGrammarRefuses) {
    const struct {
        QByteArray json;
        const char* why;
    } cases[] = {
        {QByteArray("[\"a\tb\"]"), "raw tab in a string"},
        {QByteArray("[\"a\x01\"]"), "raw control character in a string"},
        {QByteArray("[\"a\x1f\"]"), "raw unit separator in a string"},
        {QByteArray("[\"a\0b\"]", 7), "raw NUL in a string"},
        {QByteArray("{\"k\nx\": 1}"), "raw line feed in a key"},
        {QByteArray(R"(["\q"])"), "unknown escape"},
        {QByteArray(R"(["\x41"])"), "hexadecimal escape"},
        {QByteArray(R"(["\u12"])"), "short unicode escape"},
        {QByteArray(R"(["\u12G4"])"), "unicode escape with a non-hex digit"},
        {QByteArray(R"(["\)"), "unterminated escape"},
        {QByteArray("\xEF\xBB\xBF{}"), "leading byte-order mark"},
        {QByteArray("[\"\xff\"]"), "invalid UTF-8 byte"},
        {QByteArray("[\"\xc3\"]"), "truncated UTF-8 sequence"},
        {QByteArray("[\"\xc0\xaf\"]"), "overlong UTF-8"},
        {QByteArray("[\"\xed\xa0\x80\"]"), "encoded surrogate"},
        {QByteArray("[\"\xf4\x90\x80\x80\"]"), "beyond U+10FFFF"},
        {QByteArray("[1]\xc2\xa0"), "no-break space after the value"},
        {QByteArray("\x0c[1]"), "form feed is no JSON white space"},
        {QByteArray("[01]"), "leading zero"},
        {QByteArray("[+1]"), "leading plus"},
        {QByteArray("[1.]"), "bare point"},
        {QByteArray("[.5]"), "no integer part"},
        {QByteArray("[-]"), "lone minus"},
        {QByteArray("[1e]"), "empty exponent"},
        {QByteArray("[NaN]"), "NaN"},
        {QByteArray("[1,]"), "trailing comma"},
        {QByteArray("{\"a\":1,}"), "trailing comma in an object"},
        {QByteArray("['a']"), "single quotes"},
        {QByteArray("[1] // note"), "comment"},
        {QByteArray("[tru]"), "cut word"},
        {QByteArray("{} {}"), "two values"},
        {QByteArray("1"), "a bare number"},
        {QByteArray("\"text\""), "a bare string"},
        {QByteArray(""), "nothing"},
        {QByteArray("  "), "only white space"},
        {QByteArray(1100, '[') + QByteArray(1100, ']'), "nested too deeply"},
    };
    for (const auto& c : cases) {
        const auto parsed = parse(c.json);
        ASSERT_FALSE(parsed.has_value()) << c.why;
        EXPECT_EQ(parsed.error().kind, DecodeError::Kind::invalidJson) << c.why;
        EXPECT_FALSE(parsed.error().message.isEmpty()) << c.why;
    }
}

TEST(Parse, SaysWhatIsWrongAndWhere) {
    EXPECT_EQ(parse("[\"a\tb\"]").error().message, QStringLiteral("control character in a string at offset 3"));
    EXPECT_EQ(parse("{\"a\" 1}").error().message, QStringLiteral("expected \u201c:\u201d at offset 5"));
    EXPECT_EQ(parse("\xEF\xBB\xBF[]").error().description(),
              QStringLiteral("The data is not valid JSON: byte-order mark before the value at offset 0."));
}

TEST(Parse, ReadsEveryValidForm) {
    const auto parsed = parse(QByteArray(" \t\r\n{\"a\": [true, false, null, -0.5e-3, 1E+2, \"\\\"\\\\\\/\\b\\f\\n\\r\\t\", "
                                         "\"\\u00e9\\ud83d\\ude00\xc3\xa9\xf0\x9f\x98\x80\x7f\"], \"b\": {}} \n"));
    ASSERT_TRUE(parsed.has_value()) << parsed.error().description().toStdString();
    const QJsonArray a = parsed->toObject().value(QLatin1StringView("a")).toArray();
    ASSERT_EQ(a.size(), 7);
    EXPECT_EQ(a.at(3).toDouble(), -0.5e-3);
    EXPECT_EQ(a.at(4).toDouble(), 100.0);
    EXPECT_EQ(a.at(5).toString(), QStringLiteral("\"\\/\b\f\n\r\t"));
    EXPECT_EQ(a.at(6).toString(), QString::fromUtf8("\xc3\xa9\xf0\x9f\x98\x80\xc3\xa9\xf0\x9f\x98\x80\x7f"));
    EXPECT_TRUE(parse(QByteArray(1000, '[') + QByteArray(1000, ']')).has_value());
}

TEST(Parse, RefusesNumbersItCannotKeepApart) {
    // Once read, these look like 64-bit integers they are not; refusing the document is
    // the only way to keep an integer field from taking them.
    for (const char* json : {"[-9223372036854775809]", "[1.0000000000000001]", "[9007199254740993.5]"}) {
        const auto parsed = parse(json);
        EXPECT_FALSE(parsed.has_value()) << json;
    }
    // Real-valued fields still read numbers of any size and precision a double can hold.
    const auto parsed = parse("[1e300, 18446744073709551616, 0.30000000000000004, 1797240600.1234567]");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->toArray().at(0).toDouble(), 1e300);
    EXPECT_EQ(parsed->toArray().at(1).toDouble(), 18446744073709551616.0);
    EXPECT_EQ(parsed->toArray().at(2).toDouble(), 0.30000000000000004);
    EXPECT_EQ(parsed->toArray().at(3).toDouble(), 1797240600.1234567);
}

TEST(Parse, FindsTheSourceOfATopLevelMember) {
    EXPECT_EQ(memberSource(R"({"id": 12345678901234567890123 , "x": 1})", u"id"), QByteArray("12345678901234567890123"));
    EXPECT_EQ(memberSource(R"({"id":1,"id":{"a": [1, "/"]}})", u"id"), QByteArray(R"({"a": [1, "/"]})"));
    EXPECT_EQ(memberSource(R"({"\u0069d":"x"})", u"id"), QByteArray(R"("x")"));
    EXPECT_EQ(memberSource(R"({"a":{"id":1}})", u"id"), std::nullopt);
    EXPECT_EQ(memberSource(R"([{"id":1}])", u"id"), std::nullopt);
    EXPECT_EQ(memberSource(R"({"id":1,})", u"id"), std::nullopt);
}

// The members read from the bytes are the members parse reads, value for value; what
// the quick read leaves to parse is refused whole.
// An omitted member is checked as strictly as the rest but reads as null; members of the
// same name deeper down are kept.
TEST(Parse, OmitsATopLevelMemberAfterCheckingIt) {
    struct Case {
        QByteArray text;
        QByteArray omitted;  // parseOmitting's answer, compact; empty when refused
    };
    const QList<Case> cases = {
        {R"({"a":2.0,"threads":[1.0,2e0,{"x":1}],"b":3e0})", R"({"a":2,"b":3,"threads":null})"},
        {R"({"threads":{"threads":1},"a":{"threads":[5]}})", R"({"a":{"threads":[5]},"threads":null})"},
        {R"({"threads":1,"threads":[2]})", R"({"threads":null})"},
        {R"({"thr\u0065ads":[1]})", R"({"threads":null})"},
        {R"({"a":1})", R"({"a":1})"},
        {R"([{"threads":1}])", R"([{"threads":1}])"},
        {R"({"threads":[01]})", ""},              // refused inside it as anywhere
        {R"({"threads":["a\q"],"a":1})", ""},
        {R"({"threads":[1.0000000000000001]})", ""},
    };
    for (const Case& c : cases) {
        const auto omitted = json::parseOmitting(c.text, u"threads");
        const auto whole = json::parse(c.text);
        ASSERT_EQ(omitted.has_value(), !c.omitted.isEmpty()) << c.text.toStdString();
        ASSERT_EQ(whole.has_value(), omitted.has_value()) << c.text.toStdString();
        if (!omitted)
            continue;
        const QByteArray compact = omitted->isObject() ? QJsonDocument(omitted->toObject()).toJson(QJsonDocument::Compact)
                                                       : QJsonDocument(omitted->toArray()).toJson(QJsonDocument::Compact);
        EXPECT_EQ(compact, c.omitted) << c.text.toStdString();
        if (whole->isObject()) {
            QJsonObject rest = whole->toObject();
            if (rest.contains(QStringLiteral("threads")))
                rest.insert(QStringLiteral("threads"), QJsonValue::Null);
            EXPECT_EQ(rest, omitted->toObject()) << c.text.toStdString();
        }
    }
}

TEST(Parse, PlainMembersAreWhatParseReads) {
    const struct {
        QByteArray bytes;
        QByteArrayList members;  // "parent key=value"; empty when refused
    } cases[] = {
        {R"( { "id" : 7 , "p" : { "n" : "a/b" , "q" : { "r" : [ 1 , {} ] } } , "e" : {} } )",
         {"-1 id=7", "-1 p={ \"n\" : \"a/b\" , \"q\" : { \"r\" : [ 1 , {} ] } }", "1 n=\"a/b\"",
          "1 q={ \"r\" : [ 1 , {} ] }", "-1 e={}"}},
        {R"({"a":[{"b":1}],"c":{"d":null,"d":true}})",
         {"-1 a=[{\"b\":1}]", "-1 c={\"d\":null,\"d\":true}", "1 d=null", "1 d=true"}},
        {"{}", {}},
        {R"({"id":-123456789012345678})", {"-1 id=-123456789012345678"}},
        // Left to parse: escapes, bytes beyond ASCII, numbers it rewrites or checks, deep
        // nesting, and anything it refuses.
        {R"({"i\u0064":1})", {}},
        {R"({"id":"a\/b"})", {}},
        {"{\"id\":\"\xc3\xa9\"}", {}},
        {R"({"id":1.5})", {}},
        {R"({"id":2e400000})", {}},
        {R"({"id":1234567890123456789})", {}},
        {"{\"a\":" + QByteArray(16, '[') + QByteArray(16, ']') + "}", {}},
        {R"([{"id":1}])", {}},
        {R"({"id":1,})", {}},
        {R"({"id":1} x)", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        const auto members = plainMembers(c.bytes);
        QByteArrayList read;
        if (members) {
            for (const MemberSpan& member : *members)
                read.append(QByteArray::number(member.parent) + ' ' + member.key.toByteArray() + '=' + member.value.toByteArray());
            // Each value read alone is the value parse keeps under its key.
            const QJsonObject parsed = parse(c.bytes)->toObject();
            for (const MemberSpan& member : *members) {
                if (member.parent >= 0)
                    continue;
                const QJsonValue alone = parse("[" + member.value.toByteArray() + "]")->toArray().at(0);
                EXPECT_EQ(parsed.value(QString::fromUtf8(member.key)), alone) << c.bytes.toStdString();
            }
        }
        EXPECT_EQ(read, c.members) << c.bytes.toStdString();
        EXPECT_EQ(members.has_value(), !c.members.isEmpty() || c.bytes == "{}") << c.bytes.toStdString();
    }
    // Nesting up to its limit is read.
    EXPECT_TRUE(plainMembers(QByteArray("{\"a\":" + QByteArray(15, '[') + QByteArray(15, ']') + "}")));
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
