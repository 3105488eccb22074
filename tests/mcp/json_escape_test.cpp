// A reply carries the status as a JSON text inside a JSON string, written straight in its
// escaped form: each piece must come out exactly as writing it and then escaping it would.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "guarded_bytes.h"
#include "json_corpus.h"
#include "mcp/json_value.h"

namespace quillmoor::mcp::server {
namespace {

// The escaping the reply's string gives any text: writeJsonText without the quotation marks.
std::string escapedOnce(const std::string& text) {
    std::string quoted;
    writeJsonText(quoted, text, true);
    return quoted.substr(1, quoted.size() - 2);
}

TEST(JsonEscaping, TextsComeOutAsWrittenThenEscaped) {
    const std::string longRun(40, 'x');
    const std::vector<std::string> texts = {
        "",
        "north",
        "say \"hi\"",
        "C:\\Users\\me/box",
        "a/b/c",
        std::string("\x01\x1f\x7f", 3),
        "tab\there\nnew line\r\b\f",
        "\xC3\xA9\xE4\xB8\xAD\xE2\x80\xA8",          // é, 中, U+2028
        "\xED\x9F\xBF",                              // U+D7FF, which opens with 0xED
        "\xED\xA0\x80x\xED\xB0\x80",                 // lone surrogates kept in their three-byte form
        "\xEF\xBB\xBF" "bom",
        "\xF0\x9F\x9A\x80 rocket",
        longRun + "\"" + longRun + "/" + longRun + "\\" + longRun,  // past the sixteen-byte steps
        longRun + std::string("\x00", 1) + longRun,
    };
    for (const std::string& text : texts) {
        std::string out = "[";
        writeJsonTextEscaped(out, text);
        std::string written;
        writeJsonText(written, text, true);
        EXPECT_EQ(out, "[" + escapedOnce(written)) << text;

        std::string escaped = "[";
        writeJsonEscaped(escaped, text);
        EXPECT_EQ(escaped, "[" + escapedOnce(text)) << text;
    }
}

// A text written where the caller made room is what writeJsonTextEscaped writes, with each
// byte that needs a look, and its neighbours that do not, at every place of the short
// forms, of the eight-byte steps and of the last word that overlaps them.
TEST(JsonEscaping, TextsWrittenInPlaceComeOutAsWrittenThenEscaped) {
    std::vector<std::string> texts;
    for (std::size_t length = 0; length < 30; ++length) {
        texts.push_back(std::string(length, 'x'));
        for (const char* special : {"\"", "\\", "/", "\x01", "\x1f", " ", "\x7f", "\xC3\xA9", "\xEC\x80\x80",
                                    "\xED\x9F\xBF", "\xED\xA0\x80", "\xEE\x80\x80", "\n"}) {
            for (std::size_t at = 0; at <= length; ++at) {
                std::string text(length, 'x');
                text.insert(at, special);
                texts.push_back(text);
            }
        }
    }
    texts.push_back(std::string("a\0b", 3));
    for (const std::string& text : texts) {
        std::string expected;
        writeJsonTextEscaped(expected, text);
        std::string room(8 * text.size() + 4 + 1, '#');
        char* end = writeJsonTextEscapedAt(room.data(), text);
        EXPECT_EQ(std::string(room.data(), end), expected) << text;
        EXPECT_LE(std::size_t(end - room.data()), 8 * text.size() + 4) << text;
    }
}

// Every member the files hold in the writer's form, copied into the reply escaped.
TEST(JsonEscaping, CanonicalSpansComeOutAsWrittenThenEscaped) {
    int spans = 0;
    for (const auto& file : testing::corpusFiles({QUILLMOOR_FUZZ_SEEDS "/agent_state", QUILLMOOR_TEST_FIXTURES "/mcp_replies"})) {
        const std::string& bytes = file.bytes;
        const auto members = readJsonMembers(bytes, "threads", "flights");
        if (!members)
            continue;
        for (const JsonMemberSpan& member : members->members) {
            if (!member.canonical)
                continue;
            const std::string span = bytes.substr(member.value.offset, member.value.length);
            std::string out = "[";
            writeJsonSpanEscaped(out, span);
            std::string written;
            writeJsonSpan(written, span);
            EXPECT_EQ(out, "[" + escapedOnce(written)) << file.name << " " << member.key;
            ++spans;
        }
    }
    EXPECT_GT(spans, 50);
}

// A member taken as written in the writer's form is what the writer writes for its value:
// on the files and on a table of members in every form the reader takes.
TEST(JsonEscaping, CanonicalSpansAreWhatTheWriterWrites) {
    std::vector<std::string> files;
    for (auto& file : testing::corpusFiles({QUILLMOOR_FUZZ_SEEDS "/agent_state", QUILLMOOR_TEST_FIXTURES "/mcp_replies"}))
        files.push_back(std::move(file.bytes));
    const char* values[] = {
        "true", "false", "null", "0", "-0", "7", "-42", "123456789012345678", "1234567890123456789", "2.5", "2.50",
        "-0.0", "0.001", "0.0001", "1e2", "1E2", "2.5e0", "1797240600.6746764", "1797240600.334041",
        "1797240600.1234567", "61.0", "0.30000000000000004", "9007199254740993", R"("plain")", R"("")",
        R"("a\"b\\c\n\t\r\b\f")", R"("a\/b")", R"("\u00e9")", R"("\ud800")", "\"\xEF\xBB\xBF" "bom\"", "\"caf\xC3\xA9\"",
        "\"a/b\"", R"([])", R"({})", R"([1,2.5,"x"])", R"([1, 2])", R"({"a":1,"b":[true,null]})", R"({"b":1,"a":2})",
        R"({"a":1,"a":2})", R"({"\u0061":1})", R"({"":1,"a":2})", R"([{"a":"1.50"},-0])", R"([[[]]])",
    };
    for (const char* value : values) {
        files.push_back(std::string(R"({"enabled":true,"m":)") + value + "}");
        files.push_back(std::string(R"({"m" : )") + value + " }");
    }
    int spans = 0;
    for (const std::string& bytes : files) {
        const auto members = readJsonMembers(bytes, "threads", "flights");
        if (!members || members->beyondDouble)
            continue;
        for (const JsonMemberSpan& member : members->members) {
            if (!member.canonical)
                continue;
            const std::string span = bytes.substr(member.value.offset, member.value.length);
            const auto value = readJsonValue(span);
            ASSERT_TRUE(value.has_value()) << span;
            std::string asWritten;
            writeJsonSpan(asWritten, span);
            EXPECT_EQ(toJson(*value, true), asWritten) << member.key;
            ++spans;
        }
    }
    EXPECT_GT(spans, 100);
}

// Spans with the bytes that change (quotation marks, backslashes, slashes) at every place
// of the sixteen-byte steps, alone, side by side and as a whole step, before and past the
// last 32 bytes.
TEST(JsonEscaping, SpansWithEscapesAtEveryPlaceComeOutAsWrittenThenEscaped) {
    std::vector<std::string> spans;
    for (std::size_t length = 0; length < 80; ++length) {
        for (const char* special : {"\\\"", "\\\\", "/", "\\\"/\\\\", "\xC3\xA9/"}) {
            for (std::size_t at = 0; at <= length; at += (length < 40 ? 1 : 7)) {
                std::string inner(length, 'x');
                inner.insert(at, special);
                spans.push_back("\"" + inner + "\"");
                spans.push_back("[\"" + inner + "\",\"" + inner + "\"]");
            }
        }
        spans.push_back("\"" + std::string(length, '/') + "\"");
        spans.push_back("\"" + std::string(length / 2, '\\') + std::string(length / 2, '\\') + "\"");
        spans.push_back(R"({"a/b":")" + std::string(length, 'y') + R"(","c":[1,"\""],"d":"e/f"})");
    }
    for (const std::string& span : spans) {
        std::string out = "[";
        writeJsonSpanEscaped(out, span);
        std::string written;
        writeJsonSpan(written, span);
        EXPECT_EQ(out, "[" + escapedOnce(written)) << span;
    }
}

// Texts and spans against unreadable memory on either side, at every length the steps
// and the copies of the last bytes handle: written as from anywhere else, without a read
// past either end.
TEST(JsonEscaping, WritersReadNothingPastTheirBytes) {
    testing::GuardedPage memory;
    for (std::size_t length = 0; length < 80; ++length) {
        std::string span = "\"" + std::string(length, 'x') + "\"";
        for (std::size_t at = 1; at < span.size(); at += 3)
            span[at] = "/\"a"[at % 3];
        std::string text(length, 'x');
        if (length > 2)
            text[length / 2] = '/';
        for (const bool atEnd : {true, false}) {
            const std::string_view guardedSpan = atEnd ? memory.atEnd(span) : memory.atStart(span);
            std::string expected = "[";
            writeJsonSpanEscaped(expected, span);
            std::string out = "[";
            writeJsonSpanEscaped(out, guardedSpan);
            EXPECT_EQ(out, expected) << span;

            for (const std::string& each : {std::string(length, 'x'), text}) {
                const std::string_view guardedText = atEnd ? memory.atEnd(each) : memory.atStart(each);
                std::string room(8 * each.size() + 4, '#');
                std::string written;
                writeJsonTextEscaped(written, each);
                EXPECT_EQ(std::string(room.data(), writeJsonTextEscapedAt(room.data(), guardedText)), written) << each;
            }
        }
    }
}

}  // namespace
}  // namespace quillmoor::mcp::server
