// A reply carries the status as a JSON text inside a JSON string, written straight in its
// escaped form: each piece must come out exactly as writing it and then escaping it would.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

// Every member the files hold in the writer's form, copied into the reply escaped.
TEST(JsonEscaping, CanonicalSpansComeOutAsWrittenThenEscaped) {
    int spans = 0;
    for (const char* folder : {QUILLMOOR_FUZZ_SEEDS "/agent_state", QUILLMOOR_TEST_FIXTURES "/mcp_replies"}) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() != ".json")
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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
                EXPECT_EQ(out, "[" + escapedOnce(written)) << entry.path().filename() << " " << member.key;
                ++spans;
            }
        }
    }
    EXPECT_GT(spans, 50);
}

}  // namespace
}  // namespace quillmoor::mcp::server
