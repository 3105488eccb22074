// The server's JSON reader and writer: what the reader takes and refuses, what it reads a
// text as, and that what the writer writes reads back as the same value.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mcp/json_value.h"

namespace quillmoor::mcp::server {
namespace {

// The depth counts the arrays alone, so nested(2) is "[[1]]" and the 1 in the middle adds no
// level.
std::string nested(int depth) {
    return std::string(std::size_t(depth), '[') + "1" + std::string(std::size_t(depth), ']');
}

TEST(JsonReader, TakesJsonAndRefusesTheRest) {
    const struct {
        std::string text;
        bool taken;
    } cases[] = {
        {"{}", true}, {" [ ] ", true}, {"\t{\"a\":[1,{\"b\":null}]}\r\n", true}, {"", false}, {"42", false},
        {"\"text\"", false}, {"{,}", false}, {"[1,]", false}, {"{\"a\":1,}", false}, {"{\"a\" 1}", false},
        {"{1:2}", false}, {"[1 2]", false}, {"[[]", false}, {"[]]", false}, {"{} x", false}, {"\v{}", false},
        {"\xEF\xBB\xBF{}", false}, {"[true,false,null]", true}, {"[tru]", false}, {"[True]", false},
        // numbers
        {"[0,-0,1.5,-2e3,1E+2,0.1e-2]", true}, {"[01]", false}, {"[1.]", false}, {"[.5]", false}, {"[-]", false},
        {"[1e]", false}, {"[+1]", false}, {"[0x10]", false}, {"[1e400]", true}, {"[1e-400]", true},
        {"[123456789012345678901234567890]", true},
        // strings
        {R"(["\"\\\/\b\f\n\r\t\u00e9\uD83D\uDE00"])", true}, {R"(["\ud800","\udc00x"])", true}, {R"(["\u004g"])", false},
        {R"(["\x41"])", false}, {R"(["\'"])", false}, {"[\"a\x01\"]", false}, {"[\"a\nb\"]", false},
        {"[\"a\x7f\"]", true}, {"[\"abc", false},
        // UTF-8
        {"[\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"]", true}, {"[\"\xC0\x80\"]", false}, {"[\"\xE0\x80\x80\"]", false},
        {"[\"\xED\xA0\x80\"]", false}, {"[\"\xF4\x90\x80\x80\"]", false}, {"[\"\xFF\"]", false}, {"[\"\xC3\"]", false},
        {"[\"\xE2\x28\xA1\"]", false},
        // keys
        {R"({"":1,"a":1,"a":2,"\u0061":3})", true}, {"{\"a\x01\":1}", false}, {R"({"a\q":1})", false},
        // nesting
        {nested(1024), true}, {nested(1025), false},
    };
    // Cutting the message at 60 characters keeps a failure of the nesting cases readable:
    // nested(1024) alone is 2049 characters long.
    for (const auto& c : cases)
        EXPECT_EQ(readJson(c.text).has_value(), c.taken) << c.text.substr(0, 60);
}

TEST(JsonReader, ReadsValuesAsWritten) {
    // 9007199254740993 is 2^53 + 1, which a double would round to ...992, so it shows that
    // integers do not pass through one. 18446744073709551616 is 2^64, too large for 64 bits.
    const auto read = readJson(R"({"b":[9007199254740993,-9223372036854775808,18446744073709551616,2.0,1e2,0.5,-0.0,1e-400],)"
                               R"("a":"x\u00e9\ud83d\ude00\ud800","c":1,"c":{"z":true,"y":null}})");
    ASSERT_TRUE(read.has_value());
    ASSERT_FALSE(read->beyondDouble);
    const JsonValue& value = read->value;
    // Members in the keys' order, the last of each key.
    ASSERT_EQ(value.members.size(), 3u);
    // The text holds b, a, c, c; the value holds a, b, c. The object given for the second c has
    // replaced the 1, and its own members are sorted too, y before z.
    EXPECT_EQ(value.members[0].key, "a");
    EXPECT_EQ(value.members[2].value.kind, JsonValue::Kind::object);
    EXPECT_EQ(value.members[2].value.members[0].key, "y");
    EXPECT_EQ(value.find("a")->text, "x\xC3\xA9\xF0\x9F\x98\x80\xED\xA0\x80");
    const std::vector<JsonValue>& numbers = value.find("b")->items;
    EXPECT_EQ(numbers[0].integer, 9007199254740993);
    EXPECT_EQ(numbers[1].integer, INT64_MIN);
    EXPECT_EQ(numbers[2].kind, JsonValue::Kind::number);
    EXPECT_EQ(numbers[2].number, 18446744073709551616.0);
    // These are 2.0, 1e2, -0.0 and 1e-400. The kind follows the value and not the spelling: a
    // number that comes out whole is an integer, and 1e-400 comes out as zero.
    for (std::size_t i : {3u, 4u, 6u, 7u})
        EXPECT_EQ(numbers[i].kind, JsonValue::Kind::integer) << i;
    EXPECT_EQ(numbers[4].integer, 100);
    EXPECT_EQ(numbers[5].number, 0.5);
    // A number beyond a double: the text is JSON, its value is not there to use.
    for (const char* beyond : {"[1e400]", "[-1.5e309]", "{\"a\":[1,2E+99999999999999]}"})
        EXPECT_TRUE(readJson(beyond)->beyondDouble) << beyond;
    // Too small is not beyond a double: 1e-400 and the last text, about 1e-330, round to zero.
    // 1e308 still lies under the largest double, about 1.8e308.
    for (const char* within : {"[1e308]", "[1e-400]", "[0.000000000000000000000000000001e-300]"})
        EXPECT_FALSE(readJson(within)->beyondDouble) << within;
    // Here the number is refused outright, where readJson gives a value with a flag.
    EXPECT_FALSE(readJsonValue("1e400").has_value());
}

TEST(JsonWriter, WritesWhatReadsBackAsTheSameValue) {
    const std::string texts[] = {
        R"({"a/b":["x\"y\\z\/\b\f\n\r\t\u0001\u001f\u007f",1.5,-0.25,1e-7,1e+22,123456789.125,9007199254740993]})",
        R"(["\ud800","\udbff\udfff","\udc00x","caf\u00e9","\uFEFF"])",
        R"([true,false,null,{},[],{"":{"":[]}}])",
    };
    for (const std::string& text : texts) {
        const auto read = readJson(text);
        ASSERT_TRUE(read.has_value()) << text;
        // The flag chooses whether a slash is written as \/ or as it stands; both forms must read
        // back.
        for (const bool slashes : {false, true}) {
            const std::string written = toJson(read->value, slashes);
            const auto again = readJson(written);
            ASSERT_TRUE(again.has_value()) << written;
            // The second writing is held against the first and not against the source text, whose
            // spelling may change: "\/" comes out as a plain slash when the flag is false.
            EXPECT_EQ(toJson(again->value, slashes), written);
        }
    }
    std::string out;
    writeJsonText(out, "a/\x01\xED\xA0\x80\xF0\x9F\x98\x80", true);
    // The control character and the lone surrogate come out as lower-case escapes, the slash as
    // \/, and the four-byte character as its own bytes.
    EXPECT_EQ(out, "\"a\\/\\u0001\\ud800\xF0\x9F\x98\x80\"");
    // Bytes of no UTF-8 character, as a path or an environment variable may hold, each
    // written as U+FFFD; every well-formed character as it is.
    const struct {
        std::string text;
        std::string written;
    } raw[] = {
        {"a\xFF", "\"a\xEF\xBF\xBD\""},
        {"\xC3", "\"\xEF\xBF\xBD\""},                                 // cut at the end
        {"\xC3(", "\"\xEF\xBF\xBD(\""},                               // cut before ASCII
        {"\xE2\x82", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                 // a cut three-byte one
        {"\xC0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                 // an overlong NUL
        {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // past U+10FFFF
        {"\xED\xA0", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                 // a cut surrogate
        {"\x80\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xED\x9F\xBF", "\"\xEF\xBF\xBD\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xED\x9F\xBF\""},
        {"\x7F/", "\"\x7F\\/\""},
    };
    // Each stray byte gets its own U+FFFD, so F4 90 80 80 gives four. A byte that starts a
    // character anew is kept, as the parenthesis after C3 is.
    for (const auto& c : raw) {
        std::string written;
        writeJsonText(written, c.text, true);
        EXPECT_EQ(written, c.written) << c.text;
        // The brackets are needed because readJson refuses a bare string at the top.
        EXPECT_TRUE(readJson("[" + written + "]").has_value()) << c.text;
        JsonValue object = JsonValue::makeObject();
        object.members.push_back({c.text, JsonValue::makeText(c.text)});  // keys too
        EXPECT_TRUE(readJson(toJson(object, false)).has_value()) << c.text;
    }
    // A whole number is written without a fraction, and 0.1 with the few digits that read back as
    // the same double.
    EXPECT_EQ(toJson(JsonValue::makeNumber(2.0), false), "2");
    EXPECT_EQ(toJson(JsonValue::makeNumber(0.1), false), "0.1");
    EXPECT_EQ(toJson(JsonValue::makeNumber(1797240600.25), false), "1797240600.25");
}

}  // namespace
}  // namespace quillmoor::mcp::server
