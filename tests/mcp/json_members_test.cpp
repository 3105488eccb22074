// readJsonMembers takes the keys and values in the forms the writer gives most of them by
// a shortcut: it must find exactly what the general way finds, member by member.

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "guarded_bytes.h"
#include "json_corpus.h"
#include "mcp/json_value.h"

namespace quillmoor::mcp::server {
namespace {

int decimals = 0;  // decimals found with their value, over all the tests

void expectSameMembers(const std::string& bytes, const std::string& name) {
    // Read into the room an earlier reading left, as a reader that reads again does.
    static std::vector<JsonMemberSpan> room;
    room.assign(3, JsonMemberSpan{.key = "left", .value = {1, 2}, .decimal = 2.5, .escaped = true, .canonical = true,
                                  .skipped = true});
    const auto fast = readJsonMembers(bytes, "threads", "flights", nullptr, std::move(room));
    const auto full = readJsonMembersInFull(bytes, "threads", "flights");
    ASSERT_EQ(fast.has_value(), full.has_value()) << name;
    if (!fast)
        return;
    EXPECT_EQ(fast->beyondDouble, full->beyondDouble) << name;
    ASSERT_EQ(fast->members.size(), full->members.size()) << name;
    for (std::size_t i = 0; i < fast->members.size(); ++i) {
        const JsonMemberSpan& a = fast->members[i];
        const JsonMemberSpan& b = full->members[i];
        EXPECT_EQ(a.key, b.key) << name;
        EXPECT_EQ(a.escaped, b.escaped) << name << " " << b.key;
        EXPECT_EQ(a.value.offset, b.value.offset) << name << " " << b.key;
        EXPECT_EQ(a.value.length, b.value.length) << name << " " << b.key;
        EXPECT_EQ(a.canonical, b.canonical) << name << " " << b.key;
        EXPECT_EQ(a.skipped, b.skipped) << name << " " << b.key;
        // A decimal's value, found as it was checked, is the one readPlainNumber gives.
        EXPECT_TRUE(std::isnan(b.decimal)) << name;
        if (!std::isnan(a.decimal)) {
            const auto plain = readPlainNumber(std::string_view(bytes).substr(a.value.offset, a.value.length));
            ASSERT_TRUE(plain.has_value()) << name;
            EXPECT_EQ(a.decimal, plain->value) << name;
            ++decimals;
        }
    }
}

const std::vector<std::string>& memberValues() {
    static const std::vector<std::string> table = {
        // literals and empty containers, and what only looks like them
        "true", "false", "null", "tru", "truex", "nul", "[]", "{}", "[ ]", "{ }", "[", "{", "[1]", R"({"a":1})",
        R"({"b":1,"a":2})", "[[[[[[{}]]]]]]",
        // integers
        "0", "-0", "7", "-7", "01", "-01", "00", "-", "123456789012345678", "-123456789012345678", "1234567890123456789",
        "9223372036854775808", "-9223372036854775809", "18446744073709551616", "1e400", "123456789012345678901234567890",
        "1+", "1-", "1e", "1E2", "1e2", "-0e0", "1.", ".5", "1.5.3",
        // decimals
        "2.5", "2.50", "-2.5", "0.5", "-0.5", "0.0", "-0.0", "61.0", "5.000", "0.001", "0.30000000000000004",
        "1797240600.1234567", "1797240600.6746764", "1797240600.334041", "1797240600.12345678", "1.0000000000000001",
        "7.0000000000000000001", "0.99999999999999999999", "9007199254740993.5", "123456789012345678.5", "2.5e0",
        "2.5E+1", "1.5e400", "00.5", "-0.000", "0.00", "61.00000000000000000000", "123456789012345678.0",
        "1234567890123456789.0", "-123456789012345678.00", "10.0e0", "10.01", "01.0",
        "1" + std::string(400, '0') + ".0", "-1" + std::string(400, '0') + ".0",
        // texts
        R"("")", R"("plain")", R"("a/b")", R"("a\/b")", R"("a\"b")", R"("a\\b")", R"("\n\t\r\b\f")", R"("\u0041")",
        R"("\u00e9")", R"("\ud83d\ude00")", R"("\ud800")", R"("\udc00")", R"("\u12")", R"("\x")", "\"\xEF\xBB\xBF" "bom\"",
        "\"caf\xC3\xA9\"", "\"\xC3\"", "\"\xE2\x82\"", "\"\xED\xA0\x80\"", "\"\xF0\x9F\x9A\x80\"", "\"\xFF\"", "\"a\x01\"",
        "\"a\x7f\"", std::string("\"a\0b\"", 5), "\"unterminated", "\"" + std::string(40, 'x') + "\"",
        "\"" + std::string(17, 'x') + "\\\"" + std::string(17, 'y') + "\"",
    };
    return table;
}

const std::vector<std::string>& memberKeys() {
    static const std::vector<std::string> table = {
        "a", "", "threads", "flights", "thread", "threadsx", "flight", "th\\u0072eads", "fl\\u0069ghts",
        "\xEF\xBB\xBF" "threads", "\xEF\xBB\xBF" "flights", "\xEF\xBB\xBF", "caf\xC3\xA9", "a\\/b", "a/b", "a\\\"b",
        std::string(20, 'k'), "a\x01", "\xC3",
    };
    return table;
}

// Each value under many keys, in several places of a file and with white space around it.
TEST(JsonMembers, TheShortcutFindsWhatTheGeneralWayFinds) {
    for (const std::string& value : memberValues()) {
        for (const std::string& key : memberKeys()) {
            const std::string member = "\"" + key + "\":" + value;
            const std::string files[] = {
                "{" + member + "}",
                R"({"enabled":true,)" + member + R"(,"z":1})",
                "{" + member + "," + member + "}",
                " {\n\t\"" + key + "\" : " + value + " ,\r\"z\":\"\"}\n",
                "{" + member + "]",
                "{" + member + " x}",
                "{" + member,
                "[" + value + "]",
            };
            for (const std::string& file : files)
                expectSameMembers(file, file);
        }
    }
}

// A small state file cut short at every place, and with each byte replaced by others.
TEST(JsonMembers, TheShortcutFindsWhatTheGeneralWayFindsOnEveryCut) {
    const std::string file =
        R"({"connected":true,"cpuPercent":37.5,"demo":false,"fleet":[],"flights":{"aircraft":[],"status":"live"},)"
        R"("health":"ok","integrations":{},"machine":"m/1","sampledAt":1797240600.1234567,"temperatureCelsius":61.0,)"
        R"("threads":[{"id":"t"}],"waiting":-0,"working":24,"writtenAt":1797240600.25,"x":null})";
    for (std::size_t at = 0; at <= file.size(); ++at) {
        expectSameMembers(file.substr(0, at), "cut at " + std::to_string(at));
        if (at == file.size())
            break;
        for (const char replacement : {'"', '\\', ' ', '0', '.', 'e', '-', '}', ']', ',', ':', '\x80', '\x01'}) {
            std::string changed = file;
            changed[at] = replacement;
            expectSameMembers(changed, "byte " + std::to_string(at) + " replaced by " + replacement);
        }
    }
}

// The members read in place look at a key's closing bytes and at what follows a value
// two bytes at a time: a file cut short at any place, its last byte where readable memory
// ends, reads as it does from anywhere else, without a read past its end.
TEST(JsonMembers, TheShortcutReadsNothingPastTheEnd) {
    const std::string file =
        R"({"connected":true,"cpuPercent":37.5,"fleet":[],"health":"ok","machine":"demo-workstation-with-a-long-name",)"
        R"("temperatureCelsius":61.0,"waiting":8,"writtenAt":1797240600.25,"x":null,"y":{}})";
    testing::GuardedPage memory;
    ASSERT_LT(file.size(), memory.size());
    for (std::size_t cut = 0; cut <= file.size(); ++cut) {
        const std::string bytes = file.substr(0, cut);
        const auto expected = readJsonMembers(bytes, "threads", "flights");
        const auto guarded = readJsonMembers(memory.atEnd(bytes), "threads", "flights");
        ASSERT_EQ(guarded.has_value(), expected.has_value()) << bytes;
        if (!expected)
            continue;
        ASSERT_EQ(guarded->members.size(), expected->members.size()) << bytes;
        for (std::size_t i = 0; i < expected->members.size(); ++i) {
            EXPECT_EQ(guarded->members[i].key, expected->members[i].key) << bytes;
            EXPECT_EQ(guarded->members[i].value.offset, expected->members[i].value.offset) << bytes;
            EXPECT_EQ(guarded->members[i].value.length, expected->members[i].value.length) << bytes;
            EXPECT_EQ(guarded->members[i].canonical, expected->members[i].canonical) << bytes;
        }
    }
}

// The recorded state files and the seeds, and random files of the tokens that matter.
TEST(JsonMembers, TheShortcutFindsWhatTheGeneralWayFindsOnTheCorpusAndAtRandom) {
    const auto files = testing::corpusFiles({QUILLMOOR_FUZZ_SEEDS "/agent_state", QUILLMOOR_TEST_FIXTURES "/mcp_replies"});
    for (const auto& file : files)
        expectSameMembers(file.bytes, file.name);
    EXPECT_GT(files.size(), 10u);
    EXPECT_GT(decimals, 100);

    std::mt19937 random(7919);
    const auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    for (int round = 0; round < 20000; ++round) {
        std::string file = "{";
        const int count = int(random() % 5);
        for (int i = 0; i < count; ++i) {
            file += (i ? "," : "") + std::string(random() % 4 ? "" : " ") + "\"" + pick(memberKeys()) + "\"" +
                    (random() % 4 ? ":" : " : ") + pick(memberValues());
        }
        file += random() % 8 ? "}" : "";
        expectSameMembers(file, file);
    }
}

}  // namespace
}  // namespace quillmoor::mcp::server
