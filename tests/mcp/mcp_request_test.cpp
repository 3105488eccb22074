// A get_status call is answered from the members of its line. The pass over the forms
// clients write must find exactly what the checking reader finds, and take only lines
// that reader accepts.

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mcp/mcp_server.h"

namespace quillmoor::mcp::server {
namespace {

// Whether the one pass took the line; when it did, it found what the general way finds.
bool expectSameRequest(const std::string& line) {
    const auto plain = plainRequestMembers(line);
    if (!plain)
        return false;
    const auto general = requestMembers(line);
    EXPECT_TRUE(general.has_value()) << line;
    if (general) {
        EXPECT_TRUE(*plain == *general) << line;
    }
    return true;
}

const std::vector<std::string>& requestValues() {
    static const std::vector<std::string> table = {
        "1", "0", "-0", "-7", "01", "-01", "-", "123456789012345678", "1234567890123456789", "-123456789012345678",
        "1.5", "1e2", "1E2", "-0.0", "1.", "12345678901234567890123", "1e400", "1x", "true", "false", "null", "tru",
        "nulls", R"("")", R"("2.0")", R"("tools/call")", R"("get_status")", R"("a\"b")", R"("a\/b")", R"("\u0061")",
        "\"\xEF\xBB\xBF" "2.0\"", "\"caf\xC3\xA9\"", "\"\xC3\x28\"", "\"a\x01\"", "\"a\x7F\"", "\"open", "{}", "{ }",
        "[]", "[ ]", R"({"a":1})", R"({"a":[1,{"b":null}]})", R"({"a":1,})", R"({"a" 1})", R"({1:2})", "[1,]", "[1 2]",
        R"([{"name":"x"}])", "{", "[", "]", "}", std::string(40, '[') + std::string(40, ']'),
        std::string(20, '[') + std::string(20, ']'),
    };
    static const std::vector<std::string> withLong = [] {
        // Every byte that ends a plain text, at each place of the sixteen-byte steps and past them.
        std::vector<std::string> values = table;
        for (std::size_t at = 0; at < 40; at += 3) {
            for (const char* special : {"", "\\\"", "\x7F", "\x01", "\xC3\xA9", "\\u0041", "\x80"}) {
                std::string inner(40, 'x');
                inner.insert(at, special);
                values.push_back("\"" + inner + "\"");
            }
        }
        return values;
    }();
    return withLong;
}

const std::vector<std::string>& requestKeys() {
    static const std::vector<std::string> table = {
        "id", "jsonrpc", "method", "params", "name", "arguments", "x", "", "i\\u0064", "\xEF\xBB\xBF" "id", "ids",
        "par\"ams",
    };
    return table;
}

// Each tricky value under each key, at the top and inside params, with white space around.
TEST(RequestMembers, TheOnePassFindsWhatTheGeneralWayFinds) {
    const std::string call = R"("jsonrpc":"2.0","method":"tools/call")";
    int taken = 0;
    for (const std::string& key : requestKeys()) {
        for (const std::string& value : requestValues()) {
            const std::string member = "\"" + key + "\":" + value;
            const std::string lines[] = {
                "{" + member + "}",
                R"({"id":1,)" + call + R"(,"params":{"name":"get_status",)" + member + "}," + member + "}",
                "{" + member + R"(,"id":7,)" + call + R"(,"params":{)" + member + R"(,"name":"get_status"}})",
                " {\t\"" + key + "\" : " + value + " ,\n\"params\" : { \"" + key + "\" :" + value + " } }\r ",
                R"({"params":{"name":"get_status"},"params":)" + value + "}",
                "{" + member + "} x",
                "{" + member,
                "[" + value + "]",
                value,
            };
            for (const std::string& line : lines)
                taken += expectSameRequest(line);
        }
    }
    EXPECT_GT(taken, 500);  // the one pass meets most of them
}

// The lines clients write, cut short at every place and with each byte replaced.
TEST(RequestMembers, TheOnePassFindsWhatTheGeneralWayFindsOnEveryCut) {
    const std::string lines[] = {
        R"({"jsonrpc": "2.0", "id": 1, "method": "tools/call", "params": {"name": "get_status", "arguments": {}}})",
        R"({"id":-12,"jsonrpc":"2.0","method":"tools/call","params":{"arguments":{"a":[true,null]},"name":"x"}})",
    };
    for (const std::string& line : lines) {
        EXPECT_TRUE(expectSameRequest(line)) << line;
        for (std::size_t at = 0; at <= line.size(); ++at) {
            expectSameRequest(line.substr(0, at));
            if (at == line.size())
                break;
            for (const char replacement : {'"', '\\', ' ', '0', '.', 'e', '-', '{', '}', '[', ']', ',', ':', 'n', '\x80',
                                           '\x01', '\0'}) {
                std::string changed = line;
                changed[at] = replacement;
                expectSameRequest(changed);
            }
        }
    }
}

TEST(RequestMembers, TheOnePassFindsWhatTheGeneralWayFindsAtRandom) {
    std::mt19937 random(7919);
    const auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    const auto object = [&](int count) {
        std::string text = "{";
        for (int i = 0; i < count; ++i)
            text += (i ? std::string(random() % 3 ? "," : " , ") : std::string()) + "\"" + pick(requestKeys()) + "\"" +
                    (random() % 3 ? ":" : " : ") + pick(requestValues());
        return text + (random() % 10 ? "}" : "");
    };
    int taken = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string line = object(int(random() % 5));
        // Now and then an object as a member's value, params' most of all.
        if (random() % 2 && line.size() > 2)
            line.insert(1, "\"" + pick(requestKeys()) + "\":" + object(int(random() % 4)) + ",");
        taken += expectSameRequest(line);
    }
    EXPECT_GT(taken, 1000);
}

}  // namespace
}  // namespace quillmoor::mcp::server
