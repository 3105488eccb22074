// The loop that checks the common forms of JSON first (checkContainerFast) may only accept
// what the reader that builds values accepts, must end where the value ends, and must take
// the common forms itself, with SSE2 and without.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mcp/json_value.h"
#include "guarded_bytes.h"

namespace quillmoor::mcp::server {
namespace {

// Random JSON texts. `common` keeps to the forms the fast loop takes on its own: no
// exponent, integers of at most 18 digits, fractions of at most 15 digits.
class Texts {
public:
    explicit Texts(std::uint64_t seed) : m_random(seed) {}

    std::string document(bool common) {
        m_common = common;
        std::string out;
        space(out);
        container(out, 0);
        space(out);
        return out;
    }

    std::mt19937_64& random() { return m_random; }

private:
    std::size_t pick(std::size_t n) { return std::size_t(m_random() % n); }

    void space(std::string& out) {
        if (pick(4) != 0)
            return;  // compact, as the writers write it, most of the time
        static constexpr const char* kSpaces[] = {" ", "\n", "\t", "\r\n", "  "};
        for (std::size_t n = pick(3) + 1; n > 0; --n)
            out += kSpaces[pick(5)];
    }

    void container(std::string& out, int depth) {
        const bool object = pick(3) != 0;
        out += object ? '{' : '[';
        space(out);
        const std::size_t count = depth > 3 ? pick(2) : pick(7);
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) {
                out += ',';
                space(out);
            }
            if (object) {
                // Objects in arrays mostly repeat their keys: half of them come from a few.
                static constexpr const char* kKeys[] = {"\"id\"", "\"title\"", "\"totalTokens\"", "\"a\\\"b\"",
                                                        "\"\xC3\xA9\"", "\"fifteen_letters\"", "\"sixteen_letters_\""};
                if (pick(2) == 0)
                    out += kKeys[i < 3 && pick(4) != 0 ? i : pick(7)];
                else
                    string(out);
                space(out);
                out += ':';
                space(out);
            }
            value(out, depth);
            space(out);
        }
        out += object ? '}' : ']';
    }

    // An array of objects with the same keys in the same order, now and then one changed
    // or written with white space.
    void records(std::string& out, int depth) {
        static constexpr const char* kKeys[] = {"\"agent\"", "\"id\"", "\"status\"", "\"totalTokens\"", "\"a\"",
                                                "\"ab\"", "\"fifteen_letters\"", "\"sixteen_letters_\""};
        std::vector<std::string> keys;
        for (std::size_t n = pick(5) + 1; n > 0; --n)
            keys.push_back(kKeys[pick(8)]);
        out += '[';
        for (std::size_t i = 0, count = pick(5) + 1; i < count; ++i) {
            out += i > 0 ? ",{" : "{";
            for (std::size_t k = 0; k < keys.size(); ++k) {
                if (k > 0)
                    out += ',';
                if (pick(10) == 0)
                    space(out);
                out += pick(12) == 0 ? kKeys[pick(8)] : keys[k].c_str();
                out += ':';
                value(out, depth + 1);
            }
            out += '}';
        }
        out += ']';
    }

    void value(std::string& out, int depth) {
        if (depth < 3 && pick(8) == 0) {
            records(out, depth);
            return;
        }
        switch (pick(depth > 3 ? 4 : 6)) {
        case 0:
            string(out);
            return;
        case 1:
            number(out);
            return;
        case 2:
            out += pick(3) == 0 ? "null" : pick(2) == 0 ? "true" : "false";
            return;
        case 3:
            string(out);
            return;
        default:
            container(out, depth + 1);
        }
    }

    // Every length around the sixteen-byte chunks, and now and then an escape or a
    // character beyond ASCII at any place.
    void string(std::string& out) {
        static constexpr const char* kPieces[] = {"\\\"", "\\\\", "\\n", "\\/", "\\u00e9", "\\ud83d\\ude00",
                                                  "\xC3\xA9", "\xF0\x9F\x98\x80", "\xE2\x82\xAC", "\\t"};
        out += '"';
        const std::size_t length = pick(4) == 0 ? pick(70) : pick(20);
        for (std::size_t i = 0; i < length; ++i) {
            if (pick(30) == 0)
                out += kPieces[pick(10)];
            else
                out += char('a' + pick(26));
        }
        out += '"';
    }

    void number(std::string& out) {
        if (pick(2) == 0)
            out += '-';
        const std::size_t whole = m_common ? pick(14) + 1 : pick(22) + 1;
        out += char(whole == 1 ? '0' + pick(10) : '1' + pick(9));
        for (std::size_t i = 1; i < whole; ++i)
            out += char('0' + pick(10));
        if (pick(2) == 0) {
            const std::size_t fraction = m_common ? pick(15 - whole) + 1 : pick(20) + 1;
            out += '.';
            for (std::size_t i = 0; i < fraction; ++i)
                out += char('0' + pick(10));
        }
        if (!m_common && pick(5) == 0)
            out += pick(2) == 0 ? "e+7" : "E-300";
    }

    std::mt19937_64 m_random;
    bool m_common = true;
};

std::size_t firstNonSpace(const std::string& text) {
    const std::size_t at = text.find_first_not_of(" \n\r\t");
    return at == std::string::npos ? text.size() : at;
}

// Whatever the fast loop accepts, with SIMD or without, the building reader accepts as
// one value, ending where the fast loop says; and checkJson agrees with the building reader.
void expectSound(const std::string& text, const std::string& name) {
    const auto whole = readJson(text);
    ASSERT_EQ(checkJson(text), whole.has_value()) << name;
    const std::size_t at = firstNonSpace(text);
    // Room after the value lets the loop read ahead, as it does inside a long document.
    for (const std::string& bytes : {text, text + std::string(40, ' '), text + std::string(100, ' ')}) {
        const std::size_t wide = checkContainerFast(bytes, at, 0, true);
        const std::size_t scalar = checkContainerFast(bytes, at, 0, false);
        ASSERT_EQ(wide, scalar) << name;
        if (wide == 0)
            continue;
        ASSERT_GT(wide, at) << name;
        const auto value = readJson(bytes.substr(at, wide - at));
        ASSERT_TRUE(value.has_value()) << name;
        ASSERT_FALSE(value->beyondDouble) << name;
        // The value it ends is the document's, when the rest is white space.
        if (firstNonSpace(bytes.substr(wide)) == bytes.size() - wide) {
            ASSERT_TRUE(whole.has_value()) << name;
        }
    }
}

TEST(JsonFastCheck, TakesTheCommonFormsItselfWithAndWithoutSimd) {
    Texts texts(1062);
    for (int i = 0; i < 3000; ++i) {
        const std::string text = texts.document(true);
        ASSERT_TRUE(readJson(text).has_value()) << text;
        const std::size_t at = firstNonSpace(text);
        const std::size_t end = text.find_last_not_of(" \n\r\t") + 1;
        ASSERT_EQ(checkContainerFast(text, at, 0, true), end) << text;
        ASSERT_EQ(checkContainerFast(text, at, 0, false), end) << text;
    }
    // Within containers already open: the depth limit counts them.
    const std::string deep = std::string(1000, '[') + std::string(1000, ']');
    EXPECT_EQ(checkContainerFast(deep, 0, 24, true), deep.size());
    EXPECT_EQ(checkContainerFast(deep, 0, 25, true), 0u);
    EXPECT_EQ(checkContainerFast(deep, 0, 25, false), 0u);
}

TEST(JsonFastCheck, AcceptsOnlyWhatTheBuildingReaderAccepts) {
    std::vector<std::string> table = {
        "{}", "[]", "{ }", "[ ]", "{,}", "[,]", "[1,]", "{\"a\":1,}", "{\"a\" 1}", "{\"a\":}", "{1:2}", "[1 2]",
        "[[]", "[]]", "{\"a\":[}]}", "[{}:1]", "{\"a\":1\"b\":2}", "[\"a\" \"b\"]", "[tru]", "[nul]", "[falsy]",
        "[true false]", "[-]", "[-a]", "[01]", "[-01]", "[00]", "[1.]", "[.5]", "[1.5.3]", "[1e5]", "[1E+5]",
        "[-0]", "[0.0]", "[123456789012345678]", "[1234567890123456789]", "[-123456789012345678]",
        "[123456789012345.5]", "[12345678901234.9]", "[12345678901234.05]", "[1797240600.1234567]",
        "[1797240600.0234567]", "[1797240600.9234567]", "[99999999999999.15]", "[9999999999999.99999]", "[-9223372036854775809]", "[9223372036854775808]",
        "[-9223372036854775808]", "[1+2]", "[1-2]", "[1]x",
        "[\"a\x01\"]", "[\"a\x1f\"]", "[\"\x7f\"]", "[\"\t\"]", "[\"\\x\"]", "[\"\\u12\"]", "[\"\\u12g4\"]",
        "[\"\\ud800\"]", "[\"\xC0\x80\"]", "[\"\xED\xA0\x80\"]", "[\"\xF4\x90\x80\x80\"]", "[\"\xC3\"]",
        "[\"\xE2\x82\"]", "\xEF\xBB\xBF[]", "[\"\xEF\xBB\xBF\"]", std::string("[\"a\0b\"]", 7), "{\"\":0}", "{\"a\":1,\"a\":2}",
        "{\"b\":1,\"a\":2}",
        // Keys written as in the object before, where no key may stand or after white space.
        R"([{"a":1,"b":2},{"a":1},"b":3])", R"({"k":[{"a":1,"b":2},{"a":1},"b":3]})", R"([{"a":1,"b":2},{"a":1,"b":2}])",
        R"([{"a":1,"b":2},{"a":1,"b"2}])", R"([{"a":1,"b":2},{"a":1,"c":2}])", R"([{"a":1,"b":2},{ "a":1 ,"b":2}])",
        R"([{"a":1,"b":2},{"a" :1,"b" 2}])", R"([{"ab":1},{"a":1}])", R"([{"a":1},{"ab":1}])", R"([{"a":{"b":1}},{"a":{"b"}}])",
        R"([{"a":1 ,"b":2},{"a":1,"b":2}])", R"([{"a":1,"b":2},{"a":1,"b":2,"b":3}])", R"([{"":1},{"":2},{"":}])",
        R"([{"a":true},{"a":tfalse}])", R"([{"a":"x"},{"a":"x"y"}])", R"([{"a":"x","b":1},{"a":1,"b":"y"}])",
        R"([{"a":-1},{"a":-"x"}])", R"([{"a":[1]},{"a":[1}])", R"([{"a":"x"},{"a":"}])",
        "[null,{\"k\":[true,{\"l\":-1.5}]}]", "[\n1\t,\r2 ]", "{ \"a\" : [ 1 , { } ] }",
        // An object closing and the next opening with the keys the one before opened with,
        // where no object may open, or after bytes that do not part two values of an array.
        R"([{"a":1},{"a":2},{"a":3}])", R"([{"a":{"b":1},"c":2},{"a":{"b":1},"c":2}])", R"({"o":{"a":1},{"a":1}})",
        R"({"o":{"a":1},"p":{"a":1},{"a":1}})", R"([{"a":1} {"a":1}])", R"([{"a":1}x{"a":1}])", R"([{"a":1}],{"a":1})",
        R"([{"a":1},{"a":1}],{"a":1})", R"([{"a":1},{"a":1}:{"a":1}])", R"([[{"a":1}],{"a":1},{"a":1}])",
        // Keys kept only as written without white space before them.
        R"([{"a":1, "b":2},{"a":1 "b":2}])", "[{\"a\":1,\t\"b\":\"x\"},{\"a\":1\t\"b\":\"x\"}]",
        // Numbers right after a key kept.
        R"([{"a":1,"b":2},{"a":1,"b":02}])", R"([{"a":1,"b":0},{"a":1,"b":0}])", R"([{"a":1,"b":2},{"a":1,"b":2x}])",
        R"([{"a":1,"b":2},{"a":1,"b":-2}])", R"([{"a":1,"b":2},{"a":1,"b":2.5}])", R"([{"a":1,"b":2},{"a":1,"b":2e5}])",
    };
    // Past sixteen keys the places of the keys after a comma wrap around: none of them may
    // pass where an object opens.
    {
        std::string object = "{";
        for (int k = 0; k <= 16; ++k)
            object += (k > 0 ? ",\"k" : "\"k") + std::to_string(k) + "\":" + std::to_string(k);
        table.push_back("[" + object + "}," + object + "}]");
        table.push_back("[" + object + "},,\"k16\":16}]");
        table.push_back("[" + object + "},,\"k0\":0}]");
    }
    // Numbers of every length, ending every way, around the eight-byte words.
    for (std::size_t digits = 1; digits <= 24; ++digits) {
        for (const char* end : {"]", ",1]", " ]", "x]", ".5]", "e1]", "-]", "."}) {
            std::string number;
            for (std::size_t i = 0; i < digits; ++i)
                number += char('1' + i % 9);
            table.push_back("[" + number + end);
            table.push_back("[-" + number + end);
            table.push_back("[0." + number + end);
            table.push_back("[12345." + number + end);
        }
    }
    // Special bytes at places of strings as long as three chunks and more, a control byte
    // and a quotation mark at every place.
    for (std::size_t length = 0; length < 56; ++length) {
        for (const std::string special : {"\x01", "\"", "\\\"", "\\u00e9", "\xC3\xA9", "\xC3", "\\q", "\x80"}) {
            for (std::size_t at = 0; at <= length; at += special.size() == 1 && special[0] < '#' ? 1 : 5) {
                std::string inner(length, 'x');
                inner.insert(at, special);
                table.push_back("{\"" + inner + "\":\"" + inner + "\"}");
                table.push_back("[\"" + inner + "\"]");
                table.push_back("[\"" + inner);
            }
        }
    }
    for (const std::string& text : table)
        expectSound(text, text);
    // A small document cut short at every place.
    const std::string small = R"({"a":[1,-2.5,"x\"y",{"b":null}],"c":"\u00e9)" "\xC3\xA9" R"(","d":true})";
    for (std::size_t cut = 0; cut <= small.size(); ++cut)
        expectSound(small.substr(0, cut), "cut at " + std::to_string(cut));
    // Random documents, whole, cut short, and with a byte replaced or put in.
    Texts texts(1063);
    static constexpr char kBytes[] = {'"', '\\', ',', ':', '}', ']', '{', '[', ' ', '\n', '\x01', '\x80', '0', 'e', '.', '-'};
    for (int i = 0; i < 4000; ++i) {
        const std::string text = texts.document(i % 2 == 0);
        expectSound(text, text);
        const std::size_t at = std::size_t(texts.random()() % (text.size() + 1));
        expectSound(text.substr(0, at), text + " cut at " + std::to_string(at));
        if (at < text.size()) {
            std::string changed = text;
            changed[at] = kBytes[texts.random()() % sizeof kBytes];
            expectSound(changed, changed);
            changed = text;
            changed.insert(at, 1, kBytes[texts.random()() % sizeof kBytes]);
            expectSound(changed, changed);
        }
    }
}

// The loop reads ahead in chunks where it knows the bytes are there: cut short at any
// place, a document is judged without a read past its end.
TEST(JsonFastCheck, ReadsNothingPastTheEnd) {
    std::string records = "[";
    for (int i = 0; i < 6; ++i) {
        records += std::string(i > 0 ? "," : "") + R"({"agent":"codex","id":"019a7c1e-5b2d-7f00-8c3a-00000000000)" +
                   std::to_string(i) + R"(","title":"Migrate settings page to the new form kit )" +
                   std::to_string(i) + R"(","totalTokens":12000)" + std::to_string(i) + "}";
    }
    records += "]";
    testing::GuardedPage memory;
    for (const std::string& document : {records, R"({"a":")" + std::string(60, 'x') + R"(","b":"y"})"}) {
        ASSERT_LT(document.size(), memory.size());
        for (std::size_t cut = 1; cut <= document.size(); ++cut) {
            const std::string_view view = memory.atEnd(std::string_view(document).substr(0, cut));
            for (const bool wide : {true, false})
                ASSERT_EQ(checkContainerFast(view, 0, 0, wide), cut == document.size() ? cut : 0u) << cut;
        }
    }
}

}  // namespace
}  // namespace quillmoor::mcp::server
