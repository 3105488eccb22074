#pragma once

// The JSON the MCP server reads and writes, without Qt: one strict reader (RFC 8259, byte
// by byte) and one compact writer.
//
// Texts are kept as UTF-8, except that a lone surrogate written as an escape ("\ud800"),
// which the app's Qt writer writes for one, is kept in its three-byte form; the writer
// writes it back as an escape. Texts made from other bytes (a path, an environment
// variable) may hold anything: the writer writes each byte that is not part of a UTF-8
// character as U+FFFD, so what it writes is always JSON.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::mcp::server {

struct JsonMember;

struct JsonValue {
    enum class Kind : std::uint8_t { null, boolean, integer, number, text, array, object };

    Kind kind = Kind::null;
    bool boolean = false;
    std::int64_t integer = 0;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;
    // One member per key, ordered by the keys' bytes.
    std::vector<JsonMember> members;

    static JsonValue makeBool(bool value);
    static JsonValue makeInteger(std::int64_t value);
    static JsonValue makeNumber(double value);
    static JsonValue makeText(std::string value);
    static JsonValue makeArray();
    static JsonValue makeObject();

    bool isNull() const { return kind == Kind::null; }
    bool isNumber() const { return kind == Kind::integer || kind == Kind::number; }
    double toDouble() const { return kind == Kind::integer ? double(integer) : number; }

    // The member under `key`, or none.
    const JsonValue* find(std::string_view key) const;
    // Puts `value` under `key`, replacing a member of that key.
    void insert(std::string_view key, JsonValue value);
    // Removes the member under `key`, if any.
    void remove(std::string_view key);
};

struct JsonMember {
    std::string key;
    JsonValue value;
};

// Where a value lies in the bytes read.
struct JsonSpan {
    std::size_t offset = 0;
    std::size_t length = 0;
};

struct JsonReadOptions {
    // The top-level members under this key are only checked (left null), and the last
    // one's place given in checkedSpan: a reader that needs it rarely reads it then.
    std::string_view checkOnlyKey;
    // The last top-level member under this key: its place, in keySpan.
    std::string_view spanKey;
};

struct JsonRead {
    JsonValue value;
    std::optional<JsonSpan> checkedSpan;
    std::optional<JsonSpan> keySpan;
    // The text is JSON, but a number in it lies beyond a double's range: the value cannot
    // be used (the spans still hold).
    bool beyondDouble = false;
};

// Reads one object or array alone in `bytes` (white space around it allowed). Refused:
// a byte-order mark, invalid UTF-8, raw control characters in texts, unknown escapes,
// nesting deeper than 1024. An integer written without a point or an exponent that fits
// in 64 bits is kept exactly; every other number as the nearest double. Of two members
// with one key, the last is kept.
std::optional<JsonRead> readJson(std::string_view bytes, const JsonReadOptions& options = {});

// One value of any kind alone in `bytes`; a number beyond a double refuses it.
std::optional<JsonValue> readJsonValue(std::string_view bytes);

// Compact JSON: members in their order, texts escaped (a control character, a quotation
// mark, a backslash and a lone surrogate; every "/" too with `escapeSlashes`; a byte of no
// UTF-8 character as U+FFFD), whole
// numbers within 2^53 as integers, other numbers as their shortest text.
void writeJson(std::string& out, const JsonValue& value, bool escapeSlashes);
std::string toJson(const JsonValue& value, bool escapeSlashes);
// A text as a JSON string, quotation marks included.
void writeJsonText(std::string& out, std::string_view text, bool escapeSlashes);

}  // namespace quillmoor::mcp::server
