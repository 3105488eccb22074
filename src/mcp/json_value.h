#pragma once

// The JSON the MCP server reads and writes, without Qt: a strict reader (RFC 8259 byte
// by byte, with the app's number rules) and a writer whose bytes are the ones the app's
// Qt writer gives for the same values, so the server's replies read the same to every
// client whichever side wrote them.
//
// Texts are kept as UTF-8, except that a lone surrogate written as an escape ("\ud800")
// is kept as its three-byte form; the writer writes it back as an escape.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillmoor::mcp::server {

struct JsonMember;

// Bytes that stand for themselves inside a string: ASCII from the space up but the
// quotation mark and the backslash.
inline constexpr auto kPlainStringByte = [] {
    std::array<bool, 256> table{};
    for (int b = 0x20; b < 0x80; ++b)
        table[std::size_t(b)] = b != '"' && b != '\\';
    return table;
}();

#if defined(__SSE2__)
// The sixteen bytes at `at` that are not kPlainStringByte bytes, as bits: as signed bytes,
// control characters and every byte from 0x80 up are below 0x20.
[[gnu::always_inline]] inline unsigned plainStringMarks(const unsigned char* at) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i marked = _mm_or_si128(_mm_cmplt_epi8(chunk, _mm_set1_epi8(0x20)),
                                        _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('"')),
                                                     _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\\'))));
    return unsigned(_mm_movemask_epi8(marked));
}
#endif

// Where the run of kPlainStringByte bytes from `at` ends, before `size`: many bytes at a
// time.
std::size_t plainStringRunEndFar(const unsigned char* bytes, std::size_t at, std::size_t size);
// plainStringRunEndFar, a run that ends within sixteen bytes (a key, most texts of a
// request) found in one look without a call.
[[gnu::always_inline]] inline std::size_t plainStringRunEnd(const unsigned char* bytes, std::size_t at, std::size_t size) {
#if defined(__SSE2__)
    if (at + 16 <= size) {
        if (const unsigned flags = plainStringMarks(bytes + at))
            return at + std::size_t(__builtin_ctz(flags));
        at += 16;
    }
#endif
    return plainStringRunEndFar(bytes, at, size);
}

struct JsonValue {
    enum class Kind : std::uint8_t { null, boolean, integer, number, text, array, object };

    Kind kind = Kind::null;
    bool boolean = false;
    std::int64_t integer = 0;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;
    // One member per key, in the order of memberLess.
    std::vector<JsonMember> members;

    static JsonValue makeBool(bool value);
    static JsonValue makeInteger(std::int64_t value);
    // A whole number within ±2^53 is kept as an integer, as the app's writer keeps it.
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
    // Read from a key written with an escape. The app's reader keeps such a key as UTF-16
    // and any other as UTF-8: two keys of the first kind are ordered by their UTF-16 code
    // units, all others by their code points; and a byte-order mark opening a key of the
    // second kind counts in its order, but is not written.
    bool escaped = false;
};

// Orders two keys as their UTF-16 code units order them.
bool keyLess(std::string_view a, std::string_view b);
// Orders two members' keys as the app's reader orders them (see JsonMember::escaped).
bool memberLess(std::string_view a, bool aEscaped, std::string_view b, bool bEscaped);

// One top-level member's value as written: where it lies in the bytes read.
struct JsonSpan {
    std::size_t offset = 0;
    std::size_t length = 0;
};

struct JsonReadOptions {
    // The top-level members under this key are checked as strictly but read as null;
    // `skippedSpan` then gives where the last one's value lies.
    std::string_view skipKey;
    // The last top-level member under this key: where its value lies.
    std::string_view spanKey;
    // For readJsonMembers: see there.
    std::string_view rewrittenKey;
};

struct JsonRead {
    JsonValue value;
    std::optional<JsonSpan> skippedSpan;
    std::optional<JsonSpan> keySpan;
    // The text is JSON, but a whole number in it lies beyond a double's range: the value
    // cannot be read (the spans still hold).
    bool beyondDouble = false;
};

// Reads one object or array. Refused: a byte-order mark, anything but white space after
// the value, invalid UTF-8, raw control characters in texts, unknown escapes, nesting
// deeper than 1024, a number beyond a double (see beyondDouble), and a number that would read as a 64-bit
// integer it is not (such as -9223372036854775809, or 1.0000000000000001). A whole
// number within 64 bits, however written (2.0, 1e2), reads as that integer exactly.
// Of two members with one key, the last is kept.
std::optional<JsonRead> readJson(std::string_view bytes, const JsonReadOptions& options = {});

// Whether readJson accepts `bytes`, found by the checking loop that reads the values it
// only checks (the sessions of the state file) without building or keeping anything.
// `beyondDouble`, when given, is set as JsonRead::beyondDouble would be.
bool checkJson(std::string_view bytes, bool* beyondDouble = nullptr);

// The loop checkJson and the sessions' check try first, for the common form: just past the
// object or array opening at `at` (with `depth` containers open around it) when the strict
// reader surely accepts it, else 0, and the general loop judges. `wide` false: as on a
// machine without SSE2.
std::size_t checkContainerFast(std::string_view bytes, std::size_t at, int depth, bool wide = true);

// One value of any kind (a number beyond a double refused); for a member's span.
std::optional<JsonValue> readJsonValue(std::string_view bytes);

// A top-level member as written: its key read, its value's place in the bytes.
struct JsonMemberSpan {
    // A view of the bytes read, or (written with an escape) of the key read, kept by the
    // JsonMembers it came in.
    std::string_view key;
    JsonSpan value;
    // A decimal taken as written: the value readPlainNumber proved as it was checked; NaN
    // for any other value (and for every one read without the shortcut).
    double decimal = std::numeric_limits<double>::quiet_NaN();
    bool escaped = false;
    // The value's bytes are those the writer writes for it, but for its slashes: no white
    // space, no escapes but \" \\ \n \t \r \b \f, no text opening with a byte-order mark,
    // only integers of at most 18 digits and decimals readPlainNumber proves written as they
    // stand, object keys in order once each and unescaped.
    bool canonical = false;
    bool skipped = false;  // under the key left unread, checked only
};

struct JsonMembers {
    std::vector<JsonMemberSpan> members;  // as written: in the file's order, repeats kept
    bool beyondDouble = false;            // as JsonRead's, but for the member left unread
    // The keys written with escapes, read; each keeps its place while it is kept.
    std::vector<std::unique_ptr<std::string>> decodedKeys;
};

// A reader's own pass over the value under its rewritten key (readJsonMembers), which
// checks it and reads it at once.
class JsonValueScan {
public:
    // Just past the value opening at `at` when the bytes from there hold one that readJson
    // accepts, with no number beyond a double and nesting within the limit; none leaves
    // the value to the general check, which then decides.
    virtual const char* scan(const char* at, const char* end) = 0;

protected:
    ~JsonValueScan() = default;
};

// The members of a top-level object, checked as readJson checks the whole text, without
// building their values: a reader that writes most of them again as they are copies
// their bytes. The value under `skipKey` (as readJson's) is checked only. The value under
// `rewrittenKey` is checked as every other (by `rewrittenScan` first, when given) but
// never canonical: its reader writes it anew.
// An array reads as no members; anything that is not JSON as none. The members are put in
// `room` (emptied first), a reader that reads again and again keeping its allocation.
std::optional<JsonMembers> readJsonMembers(std::string_view bytes, std::string_view skipKey,
                                           std::string_view rewrittenKey = {}, JsonValueScan* rewrittenScan = nullptr,
                                           std::vector<JsonMemberSpan> room = {});
// readJsonMembers without its shortcut for the keys and values in the forms the writer
// gives most of them: the reference its tests hold it to.
std::optional<JsonMembers> readJsonMembersInFull(std::string_view bytes, std::string_view skipKey,
                                                 std::string_view rewrittenKey = {});

// The members of an object, or the items of an array, whose bytes were checked before
// (a value within bytes readJsonMembers or readJson accepted), one at a time, without
// checking them again and storing nothing: keys are read, values left in place. Of no use
// on bytes not checked. A value is passed over only when asked for, or when the walk moves
// on without being told where it ended: a reader that reads a value in place tells it.
class CheckedWalk {
public:
    // `container` opens with the bracket and may run past the closing one.
    CheckedWalk(std::string_view container, bool items);
    // Moves to the next member or item; false past the last.
    bool next();
    // The member's key, read (its text) when written with an escape; empty for an item.
    std::string_view key() const { return m_key; }
    bool escaped() const { return m_escaped; }
    // The value's bytes.
    std::string_view value();
    // Where the value starts, and where the bytes end.
    const char* valueStart() const { return m_at; }
    const char* end() const { return m_end; }
    // The value, read in place by the caller, ends just before `end`.
    void valueEndsAt(const char* end) { m_valueEnd = end; }
    // After the last member or item: just past the closing bracket.
    const char* closed() const { return m_at + 1; }

private:
    const char* m_at;  // the value's start; after the last one, the closing bracket
    const char* m_end;
    const char* m_valueEnd = nullptr;  // none until known
    bool m_items;
    bool m_started = false;
    bool m_escaped = false;
    std::string_view m_key;
    std::string m_decoded;  // a key written with an escape, read
};

// Just past the value opening at `at`, within bytes checked before (as CheckedWalk).
const char* skipCheckedValue(const char* at, const char* end);

// A number written without an exponent (120000, 1797240600.1234567), of at most 18
// significant digits, read as the app's reader reads it: an integer exactly, then as the
// nearest double; a decimal as the nearest double, found without a general conversion (a
// guess proven nearest in exact integer arithmetic). `asWritten`: writeJsonNumber(value)
// is proven to write exactly `text` (an integer of at most 15 digits, or a decimal that
// is its double's shortest text). None for any other form or when the proof of the
// nearest double fails; a full conversion then reads it.
struct PlainNumber {
    double value = 0;
    bool asWritten = false;
};
std::optional<PlainNumber> readPlainNumber(std::string_view text);
// readPlainNumber of the plain number in JSON's grammar ([-]W or [-]W.F, W without a
// leading zero) that opens at `at`, before `end`, read in the pass that finds where it
// ends (`past`). What follows it (an exponent, another point) is the caller's to check.
// False for none, with `past` and `number` left as they are. (Not an optional: one
// returned through memory is read back in wider pieces than it was stored in, which
// stalls the load in a hot loop.)
bool scanPlainNumber(const char* at, const char* end, const char*& past, PlainNumber& number);

// A canonical span (JsonMemberSpan::canonical) as the writer writes it, slashes escaped.
void writeJsonSpan(std::string& out, std::string_view text);

// Compact JSON in the app writer's form: keys sorted, texts escaped as it escapes them,
// numbers written as it writes them. With `escapeSlashes`, every "/" is written "\/".
void writeJson(std::string& out, const JsonValue& value, bool escapeSlashes);
std::string toJson(const JsonValue& value, bool escapeSlashes);
// A text as a JSON string, quotation marks included.
void writeJsonText(std::string& out, std::string_view text, bool escapeSlashes);
// A number as writeJson writes JsonValue::makeNumber(value).
void writeJsonNumber(std::string& out, double value);

// A reply carries the status as a JSON text inside a JSON string. These write the pieces
// of that text straight in their escaped form (as writeJsonText, slashes escaped, would
// write them inside the string), so the text is written once instead of built and then
// escaped. Brackets, commas, colons, numbers and literals need no escape.
// `json` escaped, without quotation marks.
void writeJsonEscaped(std::string& out, std::string_view json);
// writeJsonText(text, slashes escaped), escaped.
void writeJsonTextEscaped(std::string& out, std::string_view text);
// writeJsonTextEscaped at `at`, which has room for 8 bytes per byte of `text` and 4
// more; returns the end. For a writer that makes room once for many pieces.
char* writeJsonTextEscapedAt(char* at, std::string_view text);
// writeJsonNumber at `at`, which has room for 32 bytes; returns the end.
char* writeJsonNumberAt(char* at, double value);
// writeJsonSpan(text) of a canonical span, escaped.
void writeJsonSpanEscaped(std::string& out, std::string_view text);

// The size of the literal (true, false or null) at `at`, which has `left` bytes, when
// they start with one; 0 otherwise.
[[gnu::always_inline]] inline std::size_t jsonLiteralSize(const void* at, std::size_t left) {
    const auto* b = static_cast<const unsigned char*>(at);
    switch (b[0]) {
    case 't':
        return left >= 4 && std::memcmp(b, "true", 4) == 0 ? 4 : 0;
    case 'f':
        return left >= 5 && std::memcmp(b, "false", 5) == 0 ? 5 : 0;
    case 'n':
        return left >= 4 && std::memcmp(b, "null", 4) == 0 ? 4 : 0;
    default:
        return 0;
    }
}

// The bytes that end a number or a literal in checked JSON: what may follow a value.
inline constexpr std::array<bool, 256> kEndsScalar = [] {
    std::array<bool, 256> table{};
    for (const char c : {',', '}', ']', ' ', '\n', '\r', '\t'})
        table[static_cast<unsigned char>(c)] = true;
    return table;
}();

}  // namespace quillmoor::mcp::server
