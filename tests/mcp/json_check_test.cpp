// The checking loop (checkJson, and the sessions of the state file read through it) must
// accept and refuse exactly what the reader that builds values does.

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include "json_corpus.h"
#include "mcp/json_value.h"

namespace quillmoor::mcp::server {
namespace {

// scanPlainNumber's finding as an optional, for the tables below.
std::optional<PlainNumber> readPlainNumberAt(const char* at, const char* end, const char*& past) {
    PlainNumber number;
    if (!scanPlainNumber(at, end, past, number))
        return std::nullopt;
    return number;
}

bool builtReads(const std::string& bytes) {
    return readJson(bytes).has_value();
}

// The verdicts of every reader on `bytes`, alone and as the sessions' value of a state file
// (there read by the checking loop) and as another member's (read by the loop that tracks
// the writer's form).
void expectSameVerdicts(const std::string& bytes, const std::string& name) {
    const bool built = builtReads(bytes);
    EXPECT_EQ(checkJson(bytes), built) << name;
    const auto members = readJsonMembers(bytes, "threads");
    EXPECT_EQ(members.has_value(), built) << name;
    for (const char* key : {"threads", "other"}) {
        const std::string wrapped = std::string(R"({"enabled":true,")") + key + R"(":)" + bytes + "}";
        const auto read = readJsonMembers(wrapped, "threads");
        const auto whole = readJson(wrapped);
        ASSERT_EQ(read.has_value(), whole.has_value()) << name << " under " << key;
        EXPECT_EQ(read.has_value(), checkJson(wrapped)) << name << " under " << key;
        if (read && std::string_view(key) == "other") {
            EXPECT_EQ(read->beyondDouble, whole->beyondDouble) << name;
        }
    }
}

std::string nested(int depth, bool objects) {
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += objects ? R"({"k":)" : "[";
    text += "1";
    for (int i = 0; i < depth; ++i)
        text += objects ? "}" : "]";
    return text;
}

TEST(JsonCheck, AgreesWithTheBuildingReaderOnTrickyTexts) {
    std::vector<std::string> texts = {
        "", " ", "{}", "[]", " {} ", "\t[\n]\r", "{,}", "[,]", "[1,]", "[,1]", "{\"a\":1,}", "{\"a\" 1}", "{\"a\":}",
        "{1:2}", "{\"a\":1 \"b\":2}", "[1 2]", "[[]", "[]]", "{}}", "{} x", "{}\f", "\v{}", "{\"a\":[]}", "[{}]",
        // containers closed inside others of the other kind
        R"({"a":[{}],"b":{"c":[]},"d":1})", R"([{"a":[]},{},[],1])", R"({"a":{}])", R"([[]})", R"({"a":[}]})",
        R"([{}:1])", R"({"a":[],"b"})", R"([{},"x":1])",
        "\xEF\xBB\xBF{}", " \xEF\xBB\xBF{}", "{\"\xEF\xBB\xBF\":1}", "\"text\"", "1", "null",
        // literals
        "[true,false,null]", "[tru]", "[truex]", "[nul]", "[nulll]", "[falsey]", "[True]", "[t]",
        // numbers
        "[0]", "[-0]", "[01]", "[-01]", "[1.]", "[.5]", "[-]", "[-a]", "[1e]", "[1e+]", "[1E5]", "[1e-5]", "[1.5e+3]",
        "[1.0]", "[2.0e0]", "[1.0000000000000001]", "[0.1]", "[123456789012345678]", "[1234567890123456789]",
        "[9223372036854775807]", "[9223372036854775808]", "[-9223372036854775808]", "[-9223372036854775809]",
        "[18446744073709551616]", "[1e400]", "[-1e400]", "[1.5e400]", "[1e-400]", "[1.5e-400]", "[1e308]",
        "[123456789012345678901234567890]", "[0.00000000000000000001]", "[1e18]", "[1e19]", "[-1e19]", "[1.5e18]",
        "[12345678901234567.5]", "[0e5]", "[-0.0e-0]", "[1+2]", "[1-]", "[1..2]", "[1e5.5]", "[00]", "[1 ]", "[1\t]",
        "[3.141592653589793238462643383279]", "[1e1000000000000]", "[1797240600.1234567]", "[-1797240600.8765432109]",
        "[99999999999999.15]", "[999999999999999.15]", "[0.9999999999999999999]", "[1.0000000000000000001]",
        "[1.1000000000000000001]", "[-5.8999999999999999999e0]", "[12345678901234.9999999]", "[0.10000000000000000001]",
        "[9007199254740993.5]", "[0.5]", "[-0.5]", "[00.5]", "[-.5]", "[5.000]", "[0.0]", "[1.5.3]", "[1.5-3]",
        "[123456789012345.5]", "[12345678901234.5]", "[12345678901234.9]", "[123456789012345678.5]",
        "[1234567890123456789.5]", "[99999999999999999999.5]", "[0.99999999999999999999]", "[7.0000000000000000001]", "[1e-1000000000000]", "[100000000000000000000e-2]",
        // strings and escapes
        R"(["a\"b"])", R"(["\\"])", R"(["\/"])", R"(["\b\f\n\r\t"])", R"(["\u0041"])", R"(["\u00e9\uD83D\uDE00"])",
        R"(["\ud800"])", R"(["\udc00\ud800"])", R"(["\u004"])", R"(["\u004g"])", R"(["\uGGGG"])", R"(["\x41"])",
        R"(["\a"])", R"(["\'"])", R"(["\"])", "[\"\\", "[\"\\u12", "[\"abc", "[\"abc\"", "[\"a\x01\"]", "[\"a\x1f\"]",
        "[\"a\x7f\"]", "[\"\t\"]", "[\"a\nb\"]",
        // UTF-8
        "[\"\xC3\xA9\"]", "[\"\xC0\x80\"]", "[\"\xC1\xBF\"]", "[\"\xC2\x80\"]", "[\"\xE0\x80\x80\"]", "[\"\xE0\xA0\x80\"]",
        "[\"\xED\x9F\xBF\"]", "[\"\xED\xA0\x80\"]", "[\"\xEF\xBF\xBF\"]", "[\"\xF0\x80\x80\x80\"]",
        "[\"\xF0\x90\x80\x80\"]", "[\"\xF4\x8F\xBF\xBF\"]", "[\"\xF4\x90\x80\x80\"]", "[\"\xF5\x80\x80\x80\"]",
        "[\"\xFF\"]", "[\"\x80\"]", "[\"\xC3\"]", "[\"\xE2\x82\"]", "[\"\xE2\x82\xAC\"]", "[\"\xF0\x9F\x98\"]",
        "[\"\xC3", "[\"\xE2\x82", "[\"\xE2\x28\xA1\"]",
        // keys
        R"({"":1})", R"({"a":1,"a":2})", R"({"\u0061":1})", "{\"\xC3\xA9\":1}", "{\"a\x01\":1}", R"({"a\q":1})",
    };
    // Every special byte at every place of a string's sixteen-byte chunks and around them.
    for (std::size_t length = 0; length < 40; ++length) {
        for (const char* special : {"\\\"", "\\n", "\x01", "\xC3\xA9", "\xC3", "\\u00e9", "\\z", "\x7f"}) {
            for (std::size_t at = 0; at <= length; at += 3) {
                std::string inner(length, 'x');
                inner.insert(at, special);
                texts.push_back("[\"" + inner + "\"]");
                texts.push_back("{\"" + inner + "\":\"" + inner + "\"}");
                texts.push_back("[\"" + inner);  // unterminated
            }
        }
    }
    for (const bool objects : {false, true}) {
        for (const int depth : {1, 2, 1022, 1023, 1024, 1025, 1100})
            texts.push_back(nested(depth, objects));
    }
    for (const std::string& text : texts)
        expectSameVerdicts(text, text.size() > 80 ? text.substr(0, 80) + "..." : text);
}

// The fuzz seeds and the recorded state files, whole, cut short at many places and with a
// byte replaced at many places.
TEST(JsonCheck, AgreesWithTheBuildingReaderOnTheCorpusAndItsMutations) {
    const auto files = testing::corpusFiles({QUILLMOOR_FUZZ_SEEDS "/agent_state", QUILLMOOR_FUZZ_SEEDS "/json_reader",
                                             QUILLMOOR_FUZZ_SEEDS "/mcp_request", QUILLMOOR_TEST_FIXTURES "/mcp_replies"});
    ASSERT_GT(files.size(), 30u);
    int accepted = 0;
    for (const auto& file : files) {
        const std::string& bytes = file.bytes;
        const std::string& name = file.name;
        accepted += builtReads(bytes);
        expectSameVerdicts(bytes, name);
        // Small files at every place, larger ones at a spread of places.
        const std::size_t step = bytes.size() < 300 ? 1 : bytes.size() < 1000 ? 7 : 151;
        for (std::size_t at = 0; at < bytes.size(); at += step) {
            expectSameVerdicts(bytes.substr(0, at), name + " cut at " + std::to_string(at));
            for (const char replacement : {'"', '\\', ']', ',', '\x80', 'e', '-'}) {
                std::string changed = bytes;
                changed[at] = replacement;
                expectSameVerdicts(changed, name + " with byte " + std::to_string(at) + " replaced");
            }
        }
    }
    EXPECT_GT(accepted, 20);  // most of the corpus is JSON, so both sides of the verdict are met
}

// Numbers are written as the app's Qt writer writes them, whether their digits are found
// from a short decimal or by a full conversion.
TEST(JsonNumbers, AreWrittenAsTheQtWriterWritesThem) {
    std::vector<double> values = {2.5,   37.5,     0.1,      0.3,      1e-7,    1.5e-7,  0.30000000000000004,
                                  1e15,  1e15 + 0.5, 999999999999999.9, 123456789012345.6, 1797240600.1234567,
                                  1797240600.25, 5e-324, 1.7976931348623157e308, 9007199254740993.0, 1e22, 1e23};
    std::mt19937_64 random(7919);
    static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12,
                                         1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    for (int i = 0; i < 20000; ++i) {
        // Short decimals of every length and scale, their neighbours, and any double.
        const std::uint64_t digits = random() % 1'000'000'000'000'000;
        const double decimal = double(digits % (std::uint64_t(1) << (random() % 50 + 1))) / kPowers[random() % 23];
        values.push_back(decimal);
        values.push_back(std::nextafter(decimal, 1e300));
        values.push_back(-decimal);
        const double any = std::bit_cast<double>(random());
        if (std::isfinite(any))
            values.push_back(any);
    }
    for (const double value : values) {
        std::string written;
        writeJsonNumber(written, value);
        const QByteArray qt = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        ASSERT_EQ(written, qt.mid(1, qt.size() - 2).toStdString()) << std::hexfloat << value;
    }
}

// A number written without an exponent is read as the full conversion reads it, and is
// copied into a reply as it stands only where the writer writes its value so.
TEST(JsonNumbers, PlainNumbersReadAsConvertedAndStandOnlyWhereWrittenSo) {
    // The texts the proof must accept: the app's times (16 and 17 digits) and short decimals.
    const std::vector<std::string> standing = {"2.5", "-0.75", "37.5", "0.001", "0.0012", "120000",
                                               "-42", "123456789012345", "1797549424.334041", "1797549696.6746764",
                                               "1797240600.1234567", "0.30000000000000004", "99999999999999.9"};
    std::vector<std::string> texts = standing;
    for (const char* text : {"61.0", "2.50", "0.", "3.", ".5", "-", "1.2.3", "12345678.12345678", "1234567.123456789", "0.0001", "0.00012", "-0", "-0.0", "0.0", "0", "1234567890123456", "1e3",
                             "9007199254740993.5", "1.0000000000000002", "0.9999999999999999", "1000000.0000001",
                             "100.00000000000001", "1.00000000000000001", "999999999999999999",
                             "0.10000000000000001", "1797549696.67467641", "5e-324", "-1797549696.6746764"})
        texts.emplace_back(text);
    std::mt19937_64 random(1061);
    for (int i = 0; i < 40000; ++i) {
        // Random digits with the point anywhere, and the shortest texts of random doubles
        // with their last digit moved and a zero appended.
        std::string digits = std::to_string(random() % 1'000'000'000'000'000'000 + 1).substr(0, random() % 18 + 1);
        const std::size_t point = random() % (digits.size() + 1);
        std::string decimal = point == 0 ? "0." + digits : digits.substr(0, point) + (point < digits.size() ? "." + digits.substr(point) : "");
        texts.push_back((random() % 4 == 0 ? "-" : "") + decimal);
        const double any = std::bit_cast<double>((random() >> 2) | (std::uint64_t(random() % 80 + 990) << 52));
        char buffer[64];
        std::string shortest(buffer, std::to_chars(buffer, buffer + sizeof buffer, any, std::chars_format::fixed).ptr);
        texts.push_back(shortest);
        if (shortest.find('.') != std::string::npos && shortest.back() < '9') {
            texts.push_back(shortest.substr(0, shortest.size() - 1) + char(shortest.back() + 1));
            texts.push_back(shortest + "0");
        }
    }
    // Out of JSON's grammar, where the reader in place finds them.
    for (const char* text : {"007.5", "-01", "00", "01.5", "-", "-.5", "1.e5", "3.", "-7.e1"}) {
        const char* past = nullptr;
        EXPECT_FALSE(readPlainNumberAt(text, text + std::strlen(text), past).has_value()) << text;
    }
    std::set<std::string> stood;
    int read = 0;
    for (const std::string& text : texts) {
        const auto plain = readPlainNumber(text);
        // Read where it lies, followed by what may follow a number in a file, or by the
        // start of an exponent (left to the caller): the same, and its end found.
        const bool grammar = !text.empty() && text.find_first_not_of("-0123456789.") == std::string::npos &&
                             text.find('.') == text.rfind('.') && !text.ends_with('.') &&
                             text.find(".") != (text.starts_with('-') ? 1u : 0u) && text != "-" &&
                             !(text.size() > 1 && text[text.starts_with('-') ? 1 : 0] == '0' &&
                               std::isdigit(static_cast<unsigned char>(text[text.starts_with('-') ? 2 : 1])));
        for (const char* after : {"", ",", "}1234567890", "]", " ", "e5", "E-1"}) {
            const std::string bytes = text + after;
            const char* past = nullptr;
            const auto at = readPlainNumberAt(bytes.data(), bytes.data() + bytes.size(), past);
            // (It reads at most 18 digits, leading zeros counted.)
            if (plain && grammar && std::count_if(text.begin(), text.end(), ::isdigit) <= 18) {
                ASSERT_TRUE(at.has_value()) << text << after;
            }
            if (at && past < bytes.data() + text.size()) {
                ASSERT_FALSE(grammar) << text << after;  // a number ends before the rest
            } else if (at) {
                ASSERT_EQ(past, bytes.data() + text.size()) << text << after;
                ASSERT_TRUE(plain.has_value() && grammar) << text << after;
                ASSERT_EQ(std::bit_cast<std::uint64_t>(at->value), std::bit_cast<std::uint64_t>(plain->value)) << text << after;
                ASSERT_EQ(at->asWritten, plain->asWritten) << text << after;
            }
        }
        // The proof finds the nearest double of every plain decimal of at most 18 digits
        // after the point and 18 significant ones, but near a power of two or out of
        // the reach of its exact arithmetic.
        double converted = 0;
        std::from_chars(text.data(), text.data() + text.size(), converted);
        const auto bits = std::bit_cast<std::uint64_t>(std::fabs(converted));
        const int e = 1075 - int(bits >> 52);
        const std::uint64_t mantissa = bits & ((std::uint64_t(1) << 52) - 1);
        const std::size_t point = text.find('.');
        const std::size_t first = text.find_first_not_of("-0.");
        const std::string digits = first == std::string::npos ? "" : text.substr(first);
        if (grammar && point != std::string::npos && text.size() - point - 1 <= 18 &&
            std::count_if(digits.begin(), digits.end(), ::isdigit) <= 18 && e >= 2 && e <= 65 && mantissa >= 2 &&
            mantissa <= (std::uint64_t(1) << 52) - 3) {
            ASSERT_TRUE(plain.has_value()) << text;
        }
        if (!plain)
            continue;
        ++read;
        ASSERT_EQ(plain->value, converted) << text;  // -0 reads as 0, as an integer does
        std::string written;
        writeJsonNumber(written, plain->value);
        if (plain->asWritten) {
            ASSERT_EQ(written, text);
            stood.insert(text);
        }
    }
    EXPECT_GT(read, 50000);
    for (const std::string& text : standing)
        EXPECT_TRUE(stood.contains(text)) << text;
    EXPECT_GT(stood.size(), 30000u);
}


// Where a number ends is found in steps of several bytes: every byte after runs of every
// length, and the end of the bytes right after them, end it where a byte at a time does.
TEST(JsonNumbers, PlainNumbersEndWhereTheirGrammarEndsWhateverFollows) {
    std::mt19937_64 random(7877);
    const auto digitsOf = [&](std::size_t count, bool first) {
        std::string digits;
        for (std::size_t i = 0; i < count; ++i)
            digits += char('0' + (first && i == 0 ? random() % 9 + 1 : random() % 10));
        return digits;
    };
    // The end of the grammar's number opening the bytes, found a byte at a time.
    const auto grammarEnd = [](std::string_view bytes) {
        std::size_t i = bytes.starts_with('-') ? 1 : 0;
        const std::size_t whole = i;
        while (i < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[i])))
            ++i;
        if (i + 1 < bytes.size() && bytes[i] == '.' && std::isdigit(static_cast<unsigned char>(bytes[i + 1]))) {
            i += 2;
            while (i < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[i])))
                ++i;
        }
        return i == whole ? std::string::npos : i;
    };
    int read = 0;
    for (std::size_t whole = 1; whole <= 19; ++whole) {
        for (std::size_t fraction = 0; whole + fraction <= 20; fraction += 1 + fraction / 4) {
            std::string text = (random() % 3 == 0 ? "-" : "") + (whole == 1 && random() % 4 == 0 ? "0" : digitsOf(whole, true));
            if (fraction > 0)
                text += "." + digitsOf(fraction, false);
            for (int after = -1; after < 512; ++after) {
                // Exactly as long as its bytes: no read past them goes unseen. Then with
                // 32 bytes more, where words are read past the number.
                std::string content = after < 0 ? text : text + char(after % 256);
                if (after >= 256)
                    content += std::string(32, "x5. "[after % 4]);
                const auto bytes = std::make_unique<char[]>(content.size());
                std::memcpy(bytes.get(), content.data(), content.size());
                const char* end = bytes.get() + content.size();
                const std::size_t expectedEnd = grammarEnd(content);
                const auto plain = readPlainNumber(content.substr(0, expectedEnd));
                const char* past = nullptr;
                PlainNumber scanned;
                const bool found = scanPlainNumber(bytes.get(), end, past, scanned);
                const auto at = readPlainNumberAt(bytes.get(), end, past);
                ASSERT_EQ(found, at.has_value()) << content;
                // A point without digits after it is left to the general reader, and so
                // is a number of more than 18 digits, leading zeros counted.
                const bool point = expectedEnd < content.size() && content[expectedEnd] == '.';
                if (whole + fraction <= 18 && !point) {
                    ASSERT_EQ(found, plain.has_value()) << content;
                }
                if (!found)
                    continue;
                ASSERT_TRUE(plain.has_value()) << content;
                ++read;
                ASSERT_EQ(std::size_t(past - bytes.get()), expectedEnd) << content;
                ASSERT_EQ(std::bit_cast<std::uint64_t>(scanned.value), std::bit_cast<std::uint64_t>(plain->value)) << content;
                ASSERT_EQ(scanned.asWritten, plain->asWritten) << content;
            }
        }
    }
    EXPECT_GT(read, 10000);
    // Random numbers of every length, the point anywhere, amid a document.
    for (int i = 0; i < 40000; ++i) {
        const std::string digits = std::to_string(random() % 1'000'000'000'000'000'000 + 1).substr(0, random() % 18 + 1);
        const std::size_t point = random() % (digits.size() + 1);
        std::string text = point == 0 ? "0." + digits
                                      : digits.substr(0, point) + (point < digits.size() ? "." + digits.substr(point) : "");
        text = (random() % 4 == 0 ? "-" : "") + text;
        const std::string content = text + (random() % 2 == 0 ? R"(,"hex":"abc100","identity":"ABC10"})" : "}],\"x\":[1.5,2]}  ");
        const char* past = nullptr;
        PlainNumber scanned;
        const bool found = scanPlainNumber(content.data(), content.data() + content.size(), past, scanned);
        const auto plain = readPlainNumber(text);
        if (std::count_if(text.begin(), text.end(), ::isdigit) <= 18) {
            ASSERT_EQ(found, plain.has_value()) << text;
        }
        if (!found)
            continue;
        ASSERT_TRUE(plain.has_value()) << text;
        ASSERT_EQ(past, content.data() + text.size()) << text;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(scanned.value), std::bit_cast<std::uint64_t>(plain->value)) << text;
        ASSERT_EQ(scanned.asWritten, plain->asWritten) << text;
    }
}

}  // namespace
}  // namespace quillmoor::mcp::server
