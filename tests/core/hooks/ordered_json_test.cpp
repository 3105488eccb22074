/*
 * Parses JSON into OrderedJSON values and checks the error messages, the lookups and edits, and
 * the text written back. Member order, duplicate keys and the spelling of numbers must survive a
 * round trip, while whitespace and the choice of escapes in strings need not. The helpers
 * parseError() and parsed() cover the two outcomes of a parse, and nested() builds inputs around
 * the depth limit.
 */
#include <gtest/gtest.h>

#include "core/hooks/ordered_json.h"
#include "support/qstring_print.h"

using namespace Qt::StringLiterals;

namespace quillmoor::ordered_json_test {
namespace {

// Returns a marker when the text parses, since there is no error to read then; the comparison in
// the caller fails and shows it.
QString parseError(QStringView text) {
    const auto result = OrderedJSON::parse(text);
    if (result)
        return u"<parsed>"_s;
    EXPECT_EQ(result.error().kind(), ApprovalError::Kind::invalidJSON);
    return result.error().payload();
}

// A failed parse is reported with its input and gives a default value, so the caller can go on.
OrderedJSON parsed(QStringView text) {
    auto result = OrderedJSON::parse(text);
    EXPECT_TRUE(result.has_value()) << text.toString().toStdString();
    return result.value_or(OrderedJSON());
}

// For example, a depth of 2 around 1 gives [[1]].
QString nested(int depth, QStringView inner) {
    return QString(depth, u'[') + inner + QString(depth, u']');
}

struct ErrorCase {
    QString text;
    QString message;
};

TEST(OrderedJSONTest, ReportsEachFaultWithItsMessage) {
    // Literals are recognised by their first letter and read without looking at what follows. So
    // nan is tried as null and gives unexpected text, while NaN is no value at all. In truex the
    // word true is accepted and the x is left over: inside an array a bracket was expected there,
    // at the top level it is text after the value.
    const QList<ErrorCase> cases{
        {u""_s, u"unexpected end"_s},
        {u" \n\t\r "_s, u"unexpected end"_s},
        {u"{\"a\": 1,}"_s, u"expected a key"_s},
        {u"{"_s, u"expected a key"_s},
        {u"{\"a\" 1}"_s, u"expected “:”"_s},
        {u"{\"a\": 1 \"b\": 2}"_s, u"expected “}”"_s},
        {u"[1 2]"_s, u"expected “]”"_s},
        {u"[truex]"_s, u"expected “]”"_s},
        {u"{\"a\": 1"_s, u"unterminated object"_s},
        {u"[1"_s, u"unterminated array"_s},
        {u"[1,]"_s, u"invalid value"_s},
        {u"\"abc"_s, u"unterminated string"_s},
        {u"\"a\tb\""_s, u"control character in a string"_s},
        {u"\"a\\"_s, u"unterminated escape"_s},
        {u"\"\\x\""_s, u"invalid escape"_s},
        {u"\"\\u12\""_s, u"invalid escape"_s},
        {u"\"\\u12"_s, u"invalid escape"_s},
        {u"\"\\ud83d\\u12zz\""_s, u"invalid escape"_s},
        {u"tru"_s, u"unexpected text"_s},
        {u"[nul"_s, u"unexpected text"_s},
        {u"True"_s, u"invalid value"_s},
        {u"{} x"_s, u"unexpected text after the value"_s},
        {u"truex"_s, u"unexpected text after the value"_s},
        {u"\uFEFF{}"_s, u"invalid value"_s},
        {u"// comment\n{}"_s, u"invalid value"_s},
        {u"'a'"_s, u"invalid value"_s},
        {u"01"_s, u"invalid value"_s},
        {u"+1"_s, u"invalid value"_s},
        {u"1."_s, u"invalid value"_s},
        {u".5"_s, u"invalid value"_s},
        {u"-"_s, u"invalid value"_s},
        {u"1e"_s, u"invalid value"_s},
        {u"1-2"_s, u"invalid value"_s},
        {u"NaN"_s, u"invalid value"_s},
        {u"nan"_s, u"unexpected text"_s},
        {u"Infinity"_s, u"invalid value"_s},
        {nested(129, u""), u"nested too deeply"_s},
        {nested(128, u"1"), u"nested too deeply"_s},
    };
    for (const ErrorCase& c : cases)
        EXPECT_EQ(parseError(c.text), c.message) << "input: " << c.text.toStdString();
}

TEST(OrderedJSONTest, RejectsBytesThatAreNotUtf8InsideStrings) {
    // The strings hold a byte UTF-8 never uses, an overlong slash, an encoded surrogate, a
    // sequence cut short, and a code point above U+10FFFF.
    for (const QByteArray& bytes : {QByteArray("\"\xff\""), QByteArray("\"\xc0\xaf\""), QByteArray("\"\xed\xa0\x80\""),
                                    QByteArray("\"\xe2\x82\""), QByteArray("\"\xf4\x90\x80\x80\"")}) {
        const auto result = OrderedJSON::parseUtf8(bytes);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), ApprovalError::invalidJSON(u"invalid UTF-8"_s));
    }
    // The delete character 0x7f is allowed raw in a string; the tab among the faults above is not.
    EXPECT_EQ(OrderedJSON::parseUtf8(QByteArray("\"\xc3\xa9\x7f\"")).value().stringValue(), u"é\x7f"_s);
}

TEST(OrderedJSONTest, AcceptsDepthUpToTheLimit) {
    // The innermost value counts as a level of its own: 128 empty arrays fit, and so do 127 arrays
    // around a number, which also make 128.
    EXPECT_TRUE(OrderedJSON::parse(nested(128, u"")).has_value());
    EXPECT_TRUE(OrderedJSON::parse(nested(127, u"1")).has_value());
}

TEST(OrderedJSONTest, KeepsNumberTextsExactly) {
    // The 30-digit number fits neither a 64-bit integer nor a double without loss, so the text
    // itself has to be kept.
    for (const QString& number : {u"-0"_s, u"0.5"_s, u"1e5"_s, u"1E+2"_s, u"1.50"_s, u"-12.0e-07"_s,
                                  u"123456789012345678901234567890"_s}) {
        const OrderedJSON value = parsed(number);
        EXPECT_EQ(value.numberText(), number);
        EXPECT_EQ(value.serialized(u"  "), number);
    }
    // Equality compares the number texts, not their numeric values.
    EXPECT_NE(parsed(u"1.0"), parsed(u"1"));
}

TEST(OrderedJSONTest, EmptyContainersAndScalarsRoundTrip) {
    EXPECT_EQ(parsed(u" {} \n\r\n").serialized(u"  "), u"{}"_s);
    EXPECT_EQ(parsed(u"[]").serialized(u"  "), u"[]"_s);
    // An empty indent still puts the elements on lines of their own.
    EXPECT_EQ(parsed(u"[true,false,null]").serialized(u""), u"[\ntrue,\nfalse,\nnull\n]"_s);
}

TEST(OrderedJSONTest, DecodesEscapesAndSurrogates) {
    struct Case {
        QString json;
        QString text;
    };
    // The pair d83d de00 joins into U+1F600. In d83d d83d de00 the first unit stays alone and the
    // second one finds its partner; de00 d83d is in the wrong order, so both stay alone.
    const QList<Case> cases{
        {u"\"\\ud83d\\ude00\""_s, u"😀"_s},
        // A surrogate escape that is not half of a pair stays that one unit.
        {u"\"\\ud83d\""_s, QString(QChar(0xD83D))},
        {u"\"\\ud83d\\u0041\""_s, QChar(0xD83D) + u"A"_s},
        {u"\"\\udc00\""_s, QString(QChar(0xDC00))},
        {u"\"\\ud83d\\ud83d\\ude00\""_s, QChar(0xD83D) + u"😀"_s},
        {u"\"\\ude00\\ud83d\""_s, QString(QChar(0xDE00)) + QChar(0xD83D)},
        {u"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\""_s, u"\"\\/\b\f\n\r\t"_s},
        {u"\"\\u00E9\\u00e9\""_s, u"éé"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parsed(c.json).stringValue(), c.text) << c.json.toStdString();
}

TEST(OrderedJSONTest, QuotesStringsWithTheEscapingTable) {
    // Quotes, backslashes and control characters are escaped, with the short form where JSON has
    // one and lower-case hex digits otherwise. The slash, 0x7f, non-ASCII letters and the
    // separators U+2028 and U+2029 are written as they are.
    const OrderedJSON value = OrderedJSON::string(u"\"\\\b\t\n\f\r\x01\x1f/\x7f é😀\u2028\u2029"_s);
    EXPECT_EQ(value.serialized(u"  "), u"\"\\\"\\\\\\b\\t\\n\\f\\r\\u0001\\u001f/\x7f é😀\u2028\u2029\""_s);
    // An escaped slash loses its backslash, because strings are stored decoded and their first
    // spelling is not kept.
    EXPECT_EQ(parsed(u"\"a\\/b\"").serialized(u"  "), u"\"a/b\""_s);
    EXPECT_EQ(parsed(u"\"\\u00e9\"").serialized(u"  "), u"\"é\""_s);
}

// A lone surrogate has no UTF-8 form, so the user can only have written it as an
// escape; an edit elsewhere writes that escape back instead of a replacement character.
TEST(OrderedJSONTest, WritesALoneSurrogateBackAsItsEscape) {
    // Lone surrogates stand in a key as well as in values. In the member called pair the first two
    // escapes form a character and are written as one, and only the last unit goes back to an
    // escape.
    const QString text = u"{\n  \"\\udc00key\": \"a\\ud800\",\n  \"pair\": \"\\ud83d\\ude00\\ud83d\",\n  \"n\": 1\n}"_s;
    OrderedJSON value = parsed(text);
    value.set(u"n", OrderedJSON::number(qint64(2)));
    EXPECT_EQ(value.serialized(u"  "),
              u"{\n  \"\\udc00key\": \"a\\ud800\",\n  \"pair\": \"😀\\ud83d\",\n  \"n\": 2\n}"_s);
    EXPECT_EQ(OrderedJSON::string(QChar(0xDBFF) + u"x"_s).serialized(u""), u"\"\\udbffx\""_s);
}

TEST(OrderedJSONTest, WritesNestedValuesWithTheGivenIndent) {
    const OrderedJSON value = parsed(u"{\"a\":[1,{}],\"b\":{\"c\":\"x\\ny\"}}");
    const QString expected = u"{\n"
                             u"  \"a\": [\n"
                             u"    1,\n"
                             u"    {}\n"
                             u"  ],\n"
                             u"  \"b\": {\n"
                             u"    \"c\": \"x\\ny\"\n"
                             u"  }\n"
                             u"}"_s;
    EXPECT_EQ(value.serialized(u"  "), expected);
    // Nesting repeats the given indent, so four spaces at depth two become two tabs. The single
    // space after a colon is not part of a pair and stays.
    EXPECT_EQ(value.serialized(u"\t"), QString(expected).replace(u"    "_s, u"\t\t"_s).replace(u"  "_s, u"\t"_s));
}

TEST(OrderedJSONTest, KeepsMemberOrderAndDuplicateKeys) {
    const QString text = u"{\n  \"z\": 1,\n  \"a\": 1,\n  \"a\": 2,\n  \"m\": [\n    \"x\"\n  ]\n}"_s;
    OrderedJSON value = parsed(text);
    EXPECT_EQ(value.serialized(u"  "), text);
    ASSERT_EQ(value.members().size(), 4);
    // Lookup takes the first of two equal keys.
    EXPECT_EQ(value[u"a"], OrderedJSON::number(u"1"_s));

    OrderedJSON changed = value;
    changed.set(u"a", OrderedJSON::number(u"3"_s));
    EXPECT_EQ(changed.serialized(u""), u"{\n\"z\": 1,\n\"a\": 3,\n\"a\": 2,\n\"m\": [\n\"x\"\n]\n}"_s);
    // The copy changed alone.
    EXPECT_EQ(value[u"a"], OrderedJSON::number(u"1"_s));

    OrderedJSON removed = value;
    // Removing takes out the first match only, so the second member called a, with the value 2,
    // becomes visible.
    removed.set(u"a", std::nullopt);
    EXPECT_EQ(removed.members().size(), 3);
    EXPECT_EQ(removed[u"a"], OrderedJSON::number(u"2"_s));
}

TEST(OrderedJSONTest, SetAppendsNewKeysAndIgnoresNonObjects) {
    OrderedJSON object = parsed(u"{\"a\":1}");
    // Clearing a key that is not there changes nothing; it must not add an empty member.
    object.set(u"b", std::nullopt);
    EXPECT_EQ(object, parsed(u"{\"a\":1}"));
    object.set(u"b", OrderedJSON::boolean(true));
    EXPECT_EQ(object, parsed(u"{\"a\":1,\"b\":true}"));

    for (OrderedJSON other : {parsed(u"[1]"), OrderedJSON::string(u"s"_s), OrderedJSON::null()}) {
        const OrderedJSON before = other;
        other.set(u"a", OrderedJSON::number(qint64(1)));
        EXPECT_EQ(other, before);
        EXPECT_FALSE(other[u"a"].has_value());
    }
}

TEST(OrderedJSONTest, MovedFromValuesAreNull) {
    OrderedJSON object = parsed(u"{\"a\":[1]}");
    const OrderedJSON moved = std::move(object);
    // A moved-from value is promised to be null here, which is more than the usual valid but
    // unspecified state.
    EXPECT_EQ(object, OrderedJSON::null());  // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(object.members().isEmpty());
    EXPECT_EQ(moved[u"a"], parsed(u"[1]"));
}

TEST(OrderedJSONTest, LooksUpCanonicallyEquivalentKeys) {
    // The stored key uses the single character U+00E9, the lookup an e followed by the combining
    // accent U+0301. Both have to find the member, while a plain e must not.
    const OrderedJSON value = parsed(u"{\"caf\\u00e9\": 1}");
    EXPECT_EQ(value[u"cafe\u0301"], OrderedJSON::number(u"1"_s));
    EXPECT_FALSE(value[u"cafe"].has_value());
}

TEST(OrderedJSONTest, EqualityFollowsCasesAndOrder) {
    EXPECT_EQ(parsed(u"{\"a\":1,\"b\":[null]}"), parsed(u"{ \"a\" : 1 , \"b\" : [ null ] }"));
    EXPECT_NE(parsed(u"{\"a\":1,\"b\":2}"), parsed(u"{\"b\":2,\"a\":1}"));
    EXPECT_NE(parsed(u"\"1\""), parsed(u"1"));
    EXPECT_NE(parsed(u"[]"), parsed(u"{}"));
    EXPECT_EQ(OrderedJSON::null(), parsed(u"null"));
}

TEST(OrderedJSONTest, SerializedTextParsesBackToTheSameValue) {
    // Combines the awkward cases: a null character, a lone surrogate, a negative zero with an
    // exponent, empty containers, a repeated key and a line break in a key.
    const QString text =
        u"{\"k\":[{\"x\":\"\\u0000\\ud800\",\"y\":-0.0E-0},[],{},\"\\u2028\"],\"k\":\"dup\",\"\\n\":false}"_s;
    const OrderedJSON value = parsed(text);
    for (const QString& indent : {u""_s, u"  "_s, u"\t"_s, u"    "_s}) {
        const OrderedJSON again = parsed(value.serialized(indent));
        EXPECT_EQ(again, value);
        EXPECT_EQ(again.serialized(indent), value.serialized(indent));
    }
}

}  // namespace
}  // namespace quillmoor::ordered_json_test
