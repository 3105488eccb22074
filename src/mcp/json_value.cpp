/*
 * Turns JSON bytes into a tree of JsonValue and writes such a tree back as compact JSON. The
 * reader makes one forward pass over the bytes: its steps share a position, fill an output or,
 * given null, only check, and the first false ends the read with an empty optional. Once an object
 * is closed its members are sorted by key, the order that insert() needs to find its place. The
 * writer appends to the caller's string and shares the UTF-8 check with the reader. Both sides
 * agree on one departure from UTF-8: a lone surrogate is held as three bytes starting with 0xED.
 */
#include "mcp/json_value.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace quillmoor::mcp::server {
namespace {

// The reader's nesting limit, the one the app's reader keeps.
constexpr int kMaxDepth = 1024;

bool isDigit(unsigned char b) {
    return b >= '0' && b <= '9';
}

// Gives 0 to 15, or -1 for a byte that is no hex digit; escape() uses the same -1 for the end of
// the input, so both refuse the escape in one test.
int hexValue(unsigned char b) {
    if (isDigit(b))
        return b - '0';
    if (b >= 'a' && b <= 'f')
        return b - 'a' + 10;
    if (b >= 'A' && b <= 'F')
        return b - 'A' + 10;
    return -1;
}

// A table of the bytes from 0 to 255 for which `holds` is true.
template <typename Holds>
constexpr std::array<bool, 256> byteTable(Holds holds) {
    std::array<bool, 256> table{};
    for (int b = 0; b < 256; ++b)
        table[std::size_t(b)] = holds(b);
    return table;
}

// Bytes that stand for themselves inside a string read: ASCII from the space up but the
// quotation mark and the backslash.
constexpr auto kPlainStringByte = byteTable([](int b) { return b >= 0x20 && b < 0x80 && b != '"' && b != '\\'; });
// ASCII bytes the writer writes as they are, with and without escaped slashes: all but
// control characters, the quotation mark and the backslash. The bytes from 0x80 up are
// checked as UTF-8 sequences first.
constexpr auto kWrittenAsIs = byteTable([](int b) { return b >= 0x20 && b < 0x80 && b != '"' && b != '\\'; });
// Leaving the slash out ends the writer's run there, which brings it to the escape lookup in
// writeJsonText. With the other table a slash never gets that far, so one lookup serves both
// modes.
constexpr auto kWrittenAsIsButSlash = byteTable([](int b) { return kWrittenAsIs[std::size_t(b)] && b != '/'; });

// The length of the well-formed UTF-8 sequence at `at`, or 0.
std::size_t utf8SequenceLength(const unsigned char* at, std::size_t available) {
    // Read before `available` is looked at, so a caller must have at least one byte here.
    const unsigned char b = at[0];
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII. ASCII
    // itself also ends in the 0 below: callers handle it before they ask.
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        // After 0xE0 a second byte under 0xA0 would spell a value that fits in two bytes: E0 9F BF
        // would be 0x7FF.
        low = b == 0xE0 ? 0xA0 : low;
        high = b == 0xED ? 0x9F : high;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        // The same rule for four bytes: after 0xF0, a second byte under 0x90 would give a value
        // below 0x10000.
        low = b == 0xF0 ? 0x90 : low;
        high = b == 0xF4 ? 0x8F : high;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    // The length is tested first, so at[1] is read just when it exists. The narrowed range applies
    // to the second byte alone; later ones may be anything from 0x80 to 0xBF.
    if (available < length || at[1] < low || at[1] > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (at[k] < 0x80 || at[k] > 0xBF)
            return 0;
    }
    return length;
}

// Surrogates are not refused here, which is what lets appendUnit store a lone one in three bytes.
// Example: 0x20AC takes the third branch and gives E2 82 AC.
void appendCodePoint(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// One UTF-16 code unit from an escape: a low surrogate right after a high one makes one
// character with it; a lone one stays in its three-byte form.
void appendUnit(std::string& out, std::uint32_t unit) {
    if (unit >= 0xDC00 && unit <= 0xDFFF && out.size() >= 3) {
        const auto* tail = reinterpret_cast<const unsigned char*>(out.data() + out.size() - 3);
        // 0xED followed by 0xA0 to 0xAF is a stored high surrogate. Raw input cannot have put it
        // there, as utf8SequenceLength refuses it, so in a text being read it comes from the
        // escape just before.
        if (tail[0] == 0xED && tail[1] >= 0xA0 && tail[1] <= 0xAF) {
            // Undoes the three-byte form. D83D is stored as ED A0 BD and comes back as 0xD000 |
            // 0x800 | 0x3D; with DE00 after it the sum below is 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            const std::uint32_t high = 0xD000 | (std::uint32_t(tail[1] & 0x3F) << 6) | (tail[2] & 0x3F);
            out.resize(out.size() - 3);
            appendCodePoint(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
            return;
        }
    }
    appendCodePoint(out, unit);
}

// Of members read in their written order, the last of each key, ordered by key.
void sortMembers(std::vector<JsonMember>& members) {
    const auto less = [](const JsonMember& a, const JsonMember& b) { return a.key < b.key; };
    // The writers write each key once, in order: nothing to do then.
    if (std::adjacent_find(members.begin(), members.end(), [&](const auto& a, const auto& b) { return !less(a, b); }) ==
        members.end())
        return;
    // Must be stable: equal keys have to stay in their written order for the loop below to keep
    // the last one. Members b:1, a:2, b:3 become a:2, b:1, b:3 and then a:2, b:3.
    std::stable_sort(members.begin(), members.end(), less);
    std::vector<JsonMember> kept;
    kept.reserve(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        // Compares with the member ahead, which has not been moved from yet; looking back would
        // compare with an emptied key.
        if (i + 1 < members.size() && members[i + 1].key == members[i].key)
            continue;
        kept.push_back(std::move(members[i]));
    }
    members = std::move(kept);
}

// A recursive-descent reader. Each step reads into `out`, or with `out` null only checks.
class Reader {
public:
    Reader(std::string_view bytes, const JsonReadOptions& options) : m_bytes(bytes), m_options(options) {}

    // One value alone in the bytes; with `containerOnly`, an object or an array.
    bool readAll(JsonValue& out, bool containerOnly) {
        skipSpace();
        if (containerOnly && !(more() && (peek() == '{' || peek() == '[')))
            return false;  // a byte-order mark opens neither
        // `out` must be freshly constructed, since the steps append to it. After a false return it
        // may hold a half-read value.
        if (!value(0, &out, true))
            return false;
        skipSpace();
        // Anything left but white space refuses the whole text, such as a second value after the
        // first.
        return !more();
    }

    std::optional<JsonSpan> checkedSpan;
    std::optional<JsonSpan> keySpan;
    // Set by number() and never cleared, also for numbers that are only checked, so a value under
    // the check-only key counts too.
    bool beyondDouble = false;

private:
    bool more() const { return m_at < m_bytes.size(); }
    // Callers test more() first. The cast keeps bytes from 0x80 up positive in comparisons and
    // table lookups.
    unsigned char peek() const { return static_cast<unsigned char>(m_bytes[m_at]); }

    void skipSpace() {
        while (more() && (peek() == ' ' || peek() == '\n' || peek() == '\r' || peek() == '\t'))
            ++m_at;
    }

    // Reads the value here into `out`, a value as constructed (null), or checks it.
    bool value(int depth, JsonValue* out, bool top) {
        if (!more())
            return false;
        switch (peek()) {
        case '{':
            // `depth` counts the containers around this value, so the 1024th nested one is entered
            // with 1023 and the next is refused. This bounds the recursion and with it the stack
            // used.
            return depth < kMaxDepth && object(depth + 1, out, top);
        case '[':
            return depth < kMaxDepth && array(depth + 1, out);
        case '"':
            if (out)
                out->kind = JsonValue::Kind::text;
            return string(out ? &out->text : nullptr);
        case 't':
            return literal("true", out, JsonValue::Kind::boolean, true);
        case 'f':
            return literal("false", out, JsonValue::Kind::boolean, false);
        case 'n':
            return literal("null", out, JsonValue::Kind::null, false);
        default:
            // Takes whatever starts no other value, including a closing bracket after a trailing
            // comma; number() refuses it for want of a digit.
            return number(out);
        }
    }

    bool literal(std::string_view word, JsonValue* out, JsonValue::Kind kind, bool boolean) {
        // substr stops at the end of the bytes, so a cut word like "tru" compares unequal. Letters
        // after a full word are left for the caller, which refuses them as neither a comma nor an
        // end.
        if (m_bytes.substr(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        if (out) {
            out->kind = kind;
            out->boolean = boolean;
        }
        return true;
    }

    // After a member or an item: past its comma (true, `closed` false) or past the
    // container's end `close` (true, `closed` true); false for anything else.
    bool next(char close, bool& closed) {
        skipSpace();
        if (!more() || (peek() != ',' && peek() != close))
            return false;
        closed = peek() == close;
        ++m_at;
        // Leaves the position on the next key or item, so the loops in object() and array() can
        // start reading at once.
        skipSpace();
        return true;
    }

    bool object(int depth, JsonValue* out, bool top) {
        if (out) {
            out->kind = JsonValue::Kind::object;
            out->members.reserve(8);
        }
        ++m_at;
        skipSpace();
        bool closed = more() && peek() == '}';
        if (closed)
            ++m_at;
        // Keys are read where they are kept or matched.
        const bool keys = out || top;
        std::string key;
        while (!closed) {
            // string() appends, so the reused buffer has to be emptied for each key.
            key.clear();
            // A closing brace after a comma fails here, which is how a trailing comma is refused.
            if (!more() || peek() != '"' || !string(keys ? &key : nullptr))
                return false;
            skipSpace();
            if (!more() || peek() != ':')
                return false;
            ++m_at;
            skipSpace();
            // Taken after the white space, so that the span covers the value alone: in {"a": 12}
            // it is offset 6, length 2.
            const std::size_t start = m_at;
            // Both comparisons must come before the swap below, which takes the key's text away.
            // An option left empty matches nothing.
            const bool checkOnly = top && !m_options.checkOnlyKey.empty() && key == m_options.checkOnlyKey;
            const bool spanned = top && !m_options.spanKey.empty() && key == m_options.spanKey;
            JsonValue* slot = nullptr;
            // A check-only member gets no entry in `members` at all; its value is read with a null
            // slot, and just its span remains.
            if (out && !checkOnly) {
                // The reference stays good while the value is read, because nested values grow
                // their own vectors and not this one.
                JsonMember& member = out->members.emplace_back();
                member.key.swap(key);
                slot = &member.value;
            }
            // Passing false for `top` keeps the options from matching keys of nested objects.
            if (!value(depth, slot, false))
                return false;
            const JsonSpan span{start, m_at - start};
            // A later member with the same key overwrites the span, in line with the last one
            // winning in sortMembers.
            if (checkOnly)
                checkedSpan = span;
            if (spanned)
                keySpan = span;
            if (!next('}', closed))
                return false;
        }
        if (out)
            sortMembers(out->members);
        return true;
    }

    bool array(int depth, JsonValue* out) {
        if (out)
            out->kind = JsonValue::Kind::array;
        ++m_at;
        skipSpace();
        bool closed = more() && peek() == ']';
        if (closed)
            ++m_at;
        while (!closed) {
            // next() runs just after a good value. An item is added before it is read, so a failed
            // read can leave a partial one behind.
            if (!value(depth, out ? &out->items.emplace_back() : nullptr, false) || !next(']', closed))
                return false;
        }
        return true;
    }

    // At the opening quotation mark; the text read is appended to `out`.
    bool string(std::string* out) {
        const char* const begin = m_bytes.data();
        const char* const end = begin + m_bytes.size();
        // The first turn starts past the opening quotation mark; later turns start wherever an
        // escape or a multi-byte character left m_at.
        for (const char* p = begin + m_at + 1;; p = begin + m_at) {
            const char* const run = p;
            while (p != end && kPlainStringByte[static_cast<unsigned char>(*p)])
                ++p;
            // Plain bytes are copied as one run, not byte by byte; the run may be empty.
            if (out)
                out->append(run, p);
            // The bytes ended before a closing quotation mark.
            if (p == end)
                return false;
            // The scan moved `p` alone. escape() works from m_at, so the two must agree before it
            // is called.
            m_at = std::size_t(p - begin);
            if (*p == '"') {
                ++m_at;
                return true;
            }
            if (*p == '\\') {
                if (!escape(out))
                    return false;
                continue;
            }
            const auto* at = reinterpret_cast<const unsigned char*>(p);
            // A raw control character gets length 0 and is refused, as is a broken sequence or a
            // surrogate in raw bytes.
            const std::size_t length = *at < 0x20 ? 0 : utf8SequenceLength(at, std::size_t(end - p));
            if (length == 0)
                return false;
            if (out)
                out->append(p, length);
            m_at += length;
        }
    }

    // At a backslash inside a string.
    bool escape(std::string* out) {
        ++m_at;
        if (!more())
            return false;
        const char c = char(peek());
        ++m_at;
        static constexpr std::string_view kEscaped = "\"\\/bfnrt";
        static constexpr std::string_view kMeant = "\"\\/\b\f\n\r\t";
        // The two strings run in parallel: the place of the letter in the first picks the byte
        // meant in the second, so `n` at index 5 gives a line feed.
        if (const std::size_t at = kEscaped.find(c); at != std::string_view::npos) {
            if (out)
                *out += kMeant[at];
            return true;
        }
        if (c != 'u')
            return false;
        std::uint32_t unit = 0;
        // Exactly four digits are taken: 00e9 gives 0xE9, stored as C3 A9. A fifth would be
        // ordinary text.
        for (int k = 0; k < 4; ++k, ++m_at) {
            const int digit = more() ? hexValue(peek()) : -1;
            if (digit < 0)
                return false;
            unit = unit * 16 + std::uint32_t(digit);
        }
        if (out)
            appendUnit(*out, unit);
        return true;
    }

    bool digits() {
        const std::size_t start = m_at;
        while (more() && isDigit(peek()))
            ++m_at;
        return m_at > start;
    }

    // A number in JSON's grammar: an integer that fits in 64 bits exactly, any other as
    // the nearest double.
    bool number(JsonValue* out) {
        const std::size_t start = m_at;
        if (peek() == '-')
            ++m_at;
        if (!more() || !isDigit(peek()))
            return false;
        // A leading zero stands alone. In 012 the number ends after the 0, and the caller then
        // refuses the 1.
        if (peek() == '0')
            ++m_at;
        else
            digits();
        const std::size_t integerEnd = m_at;
        // Steps past the point and then asks for at least one digit, so "1." is refused.
        if (more() && peek() == '.' && (++m_at, !digits()))
            return false;
        // Zero can mean "no exponent" because a real one comes after at least a digit and the
        // letter. It marks the place after the letter, where a sign may stand.
        std::size_t exponentAt = 0;
        if (more() && (peek() == 'e' || peek() == 'E')) {
            exponentAt = ++m_at;
            if (more() && (peek() == '+' || peek() == '-'))
                ++m_at;
            if (!digits())
                return false;
        }
        const char* first = m_bytes.data() + start;
        const char* last = m_bytes.data() + m_at;
        // Equal when there was neither a point nor an exponent. An integer too large for 64 bits
        // fails from_chars and goes on to the double below.
        if (integerEnd == m_at) {
            std::int64_t integer = 0;
            if (std::from_chars(first, last, integer).ec == std::errc()) {
                if (out) {
                    out->kind = JsonValue::Kind::integer;
                    out->integer = integer;
                }
                return true;
            }
        }
        double value = 0;
        // from_chars reports one error for both too large and too small and leaves `value` alone,
        // so overflows() has to tell them apart.
        if (std::from_chars(first, last, value).ec == std::errc::result_out_of_range) {
            if (overflows(start, integerEnd, exponentAt))
                beyondDouble = true;
            // Also stored when the number was too large. It is a mere placeholder then, and
            // beyondDouble says that it must not be used.
            value = m_bytes[start] == '-' ? -0.0 : 0.0;  // below the smallest double
        }
        if (out)
            *out = JsonValue::makeNumber(value);
        return true;
    }

    // Whether a number out of a double's range is too large (not too small): its first
    // significant digit's power of ten is positive.
    bool overflows(std::size_t start, std::size_t integerEnd, std::size_t exponentAt) const {
        std::size_t at = start + (m_bytes[start] == '-' ? 1 : 0);
        // 1e400 has one whole digit, giving 1 + 400 > 0, too large; 1e-400 gives 1 - 400, too
        // small.
        const long long wholeDigits = m_bytes[at] == '0' ? 0 : (long long)(integerEnd - at);
        long long exponent = 0;
        if (exponentAt) {
            at = exponentAt + (m_bytes[exponentAt] == '+' || m_bytes[exponentAt] == '-' ? 1 : 0);
            // Stopping at a billion keeps a very long exponent from overflowing `exponent`, which
            // stays below ten billion.
            for (; at < m_at && exponent < 1'000'000'000; ++at)
                exponent = exponent * 10 + (m_bytes[at] - '0');
            exponent = m_bytes[exponentAt] == '-' ? -exponent : exponent;
        }
        return wholeDigits + exponent > 0;
    }

    std::string_view m_bytes;
    // A reference, so the options must outlive the reader, as must the bytes viewed above.
    const JsonReadOptions& m_options;
    std::size_t m_at = 0;
};

char hexDigit(unsigned value) {
    return char(value < 10 ? '0' + value : 'a' + value - 10);
}

void writeNumber(std::string& out, double value) {
    // JSON has no spelling for an infinity or a NaN.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // The shortest text that reads back as the same double takes at most 24 characters, so the
    // conversion cannot run out of room and its error is not looked at.
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, written.ptr);
}

void writeInteger(std::string& out, std::int64_t value) {
    // The longest 64-bit integer takes 20 characters with its sign.
    char buffer[24];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, written.ptr);
}

}  // namespace

JsonValue JsonValue::makeBool(bool value) {
    JsonValue v;
    v.kind = Kind::boolean;
    v.boolean = value;
    return v;
}

JsonValue JsonValue::makeInteger(std::int64_t value) {
    JsonValue v;
    v.kind = Kind::integer;
    v.integer = value;
    return v;
}

// A whole number within ±2^53 is kept as an integer, as the app's writer writes it.
JsonValue JsonValue::makeNumber(double value) {
    constexpr double exact = 9007199254740992.0;  // 2^53
    // The range test also guards the cast, which is undefined for a double outside the integer's
    // range. A NaN or an infinity fails the condition and stays a number.
    if (std::trunc(value) == value && value >= -exact && value <= exact)
        return makeInteger(std::int64_t(value));
    JsonValue v;
    v.kind = Kind::number;
    v.number = value;
    return v;
}

JsonValue JsonValue::makeText(std::string value) {
    JsonValue v;
    v.kind = Kind::text;
    v.text = std::move(value);
    return v;
}

JsonValue JsonValue::makeArray() {
    JsonValue v;
    v.kind = Kind::array;
    return v;
}

JsonValue JsonValue::makeObject() {
    JsonValue v;
    v.kind = Kind::object;
    return v;
}

// The pointer leads into `members`, so an insert or a remove may leave it dangling. A value
// without members gives null.
const JsonValue* JsonValue::find(std::string_view key) const {
    for (const JsonMember& member : members) {
        if (member.key == key)
            return &member.value;
    }
    return nullptr;
}

void JsonValue::insert(std::string_view key, JsonValue value) {
    // The binary search relies on members being ordered by key, as sortMembers leaves them; adding
    // to the vector by hand out of order would break it.
    const auto at = std::lower_bound(members.begin(), members.end(), key,
                                     [](const JsonMember& m, std::string_view k) { return m.key < k; });
    if (at != members.end() && at->key == key) {
        at->value = std::move(value);
        return;
    }
    // Inserting at the place found keeps the order. The kind is not touched, and writeJson goes by
    // the kind, so the value must already be an object for its members to be written.
    members.insert(at, JsonMember{std::string(key), std::move(value)});
}

void JsonValue::remove(std::string_view key) {
    std::erase_if(members, [&](const JsonMember& m) { return m.key == key; });
}

std::optional<JsonRead> readJson(std::string_view bytes, const JsonReadOptions& options) {
    Reader reader(bytes, options);
    JsonRead read;
    // With containerOnly set, a bare text or number is refused although it is valid JSON.
    if (!reader.readAll(read.value, true))
        return std::nullopt;
    read.checkedSpan = reader.checkedSpan;
    read.keySpan = reader.keySpan;
    // A value comes back even when this is set, so the caller has to check it before using the
    // numbers.
    read.beyondDouble = reader.beyondDouble;
    return read;
}

std::optional<JsonValue> readJsonValue(std::string_view bytes) {
    const JsonReadOptions options;
    Reader reader(bytes, options);
    JsonValue value;
    // There is no flag in this result to report a number that is too large, so it refuses the
    // text.
    if (!reader.readAll(value, false) || reader.beyondDouble)
        return std::nullopt;
    return value;
}

void writeJsonText(std::string& out, std::string_view text, bool escapeSlashes) {
    // Room for the text and its two quotation marks; escapes can still make it grow.
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto& asIs = escapeSlashes ? kWrittenAsIsButSlash : kWrittenAsIs;
    for (std::size_t i = 0; i < text.size();) {
        // The bytes that stand for themselves go in as one run.
        const std::size_t run = i;
        while (i < text.size() && asIs[byte(i)])
            ++i;
        out.append(text, run, i - run);
        if (i == text.size())
            break;
        // Steps past `c` at once, so the branches below find its sequence at i - 1 and the loop
        // always moves on. A byte of no character is replaced alone: a text cut after E2 82 ends
        // in two replacement characters.
        const unsigned char c = byte(i++);
        static constexpr std::string_view kPlain = "\"\\/\b\f\n\r\t";
        static constexpr std::string_view kEscaped = "\"\\/bfnrt";
        if (const std::size_t at = kPlain.find(char(c)); at != std::string_view::npos) {
            out.append({'\\', kEscaped[at]});
        } else if (c < 0x20) {
            out += "\\u00";
            out += hexDigit(c >> 4);
            out += hexDigit(c & 0xF);
        } else if (const std::size_t length = utf8SequenceLength(
                       reinterpret_cast<const unsigned char*>(text.data()) + i - 1, text.size() - i + 1);
                   length > 0) {
            out.append(text, i - 1, length);
            // The lead byte is already counted, so just the bytes after it are skipped.
            i += length - 1;
        } else if (c == 0xED && i + 1 < text.size() && byte(i) >= 0xA0 && byte(i) <= 0xBF && byte(i + 1) >= 0x80 &&
                   byte(i + 1) <= 0xBF) {
            // A lone surrogate, kept in its three-byte form: written as its escape.
            const unsigned unit = 0xD000 | (unsigned(byte(i) & 0x3F) << 6) | unsigned(byte(i + 1) & 0x3F);
            out += "\\u";
            for (const int shift : {12, 8, 4, 0})
                out += hexDigit((unit >> shift) & 0xF);
            i += 2;
        } else {
            // Not UTF-8 (a path's raw bytes, a cut character): the replacement character,
            // so that what goes out is always JSON.
            out += "\xEF\xBF\xBD";
        }
    }
    out += '"';
}

void writeJson(std::string& out, const JsonValue& value, bool escapeSlashes) {
    // The kind alone decides which field is written; anything in the others is ignored.
    switch (value.kind) {
    case JsonValue::Kind::null:
        out += "null";
        return;
    case JsonValue::Kind::boolean:
        out += value.boolean ? "true" : "false";
        return;
    case JsonValue::Kind::integer:
        writeInteger(out, value.integer);
        return;
    case JsonValue::Kind::number:
        writeNumber(out, value.number);
        return;
    case JsonValue::Kind::text:
        writeJsonText(out, value.text, escapeSlashes);
        return;
    case JsonValue::Kind::array:
        out += '[';
        for (std::size_t i = 0; i < value.items.size(); ++i) {
            if (i > 0)
                out += ',';
            // Recurses once per nesting level with no limit of its own; values from the reader are
            // at most 1024 deep.
            writeJson(out, value.items[i], escapeSlashes);
        }
        out += ']';
        return;
    case JsonValue::Kind::object:
        out += '{';
        for (std::size_t i = 0; i < value.members.size(); ++i) {
            if (i > 0)
                out += ',';
            // Keys go through the same escaping as texts, with the same choice for slashes.
            writeJsonText(out, value.members[i].key, escapeSlashes);
            out += ':';
            writeJson(out, value.members[i].value, escapeSlashes);
        }
        out += '}';
        return;
    }
}

std::string toJson(const JsonValue& value, bool escapeSlashes) {
    std::string out;
    writeJson(out, value, escapeSlashes);
    return out;
}

}  // namespace quillmoor::mcp::server
