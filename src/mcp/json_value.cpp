#include "mcp/json_value.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillmoor::mcp::server {
namespace {

// The reader's nesting limit, the one the app's reader keeps.
constexpr int kMaximumDepth = 1024;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isDigit(unsigned char b) {
    return b >= '0' && b <= '9';
}

int hexValue(unsigned char b) {
    if (isDigit(b))
        return b - '0';
    if (b >= 'a' && b <= 'f')
        return b - 'a' + 10;
    if (b >= 'A' && b <= 'F')
        return b - 'A' + 10;
    return -1;
}

// The length of the well-formed UTF-8 sequence at `at`, or 0.
std::size_t utf8SequenceLength(const unsigned char* at, std::size_t available) {
    const unsigned char b = at[0];
    if (b < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0)
            low = 0xA0;
        else if (b == 0xED)
            high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0)
            low = 0x90;
        else if (b == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (available < length || at[1] < low || at[1] > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (at[k] < 0x80 || at[k] > 0xBF)
            return 0;
    }
    return length;
}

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

constexpr std::uint64_t kOnes = 0x0101010101010101;

// Two bytes as a 16-bit load reads them.
constexpr std::uint16_t bytePair(char first, char second) {
    return std::endian::native == std::endian::little ? std::uint16_t(std::uint8_t(first) | std::uint8_t(second) << 8)
                                                      : std::uint16_t(std::uint8_t(first) << 8 | std::uint8_t(second));
}
constexpr std::uint16_t kQuoteColon = bytePair('"', ':');
constexpr std::uint16_t kCommaQuote = bytePair(',', '"');
constexpr std::uint64_t kHighs = 0x8080808080808080;

// The bytes of a word below `n` (at most 0x80), each marked by its high bit; a marked
// byte may follow a true one, never precede it.
std::uint64_t bytesBelow(std::uint64_t word, std::uint64_t n) {
    return (word - kOnes * n) & ~word & kHighs;
}

std::uint64_t bytesEqual(std::uint64_t word, unsigned char c) {
    return bytesBelow(word ^ (kOnes * c), 1);
}

// Where the run of bytes that stand for themselves in a string (printable ASCII but the
// quotation mark and the backslash), from `at`, ends: eight bytes at a time, then one.
std::size_t plainRunEnd(const unsigned char* bytes, std::size_t at, std::size_t size) {
    while (at + 8 <= size) {
        std::uint64_t word;
        std::memcpy(&word, bytes + at, 8);
        const std::uint64_t flags = bytesBelow(word, 0x20) | bytesEqual(word, '"') | bytesEqual(word, '\\') | (word & kHighs);
        if (flags != 0)
            return at + std::size_t(std::countr_zero(flags)) / 8;  // the lowest flag is exact
        at += 8;
    }
    while (at < size && kPlainStringByte[bytes[at]])
        ++at;
    return at;
}

// As plainRunEnd, sixteen bytes at a time where SSE2 is there.
[[gnu::always_inline]] inline std::size_t plainRunEndWide(const unsigned char* bytes, std::size_t at, std::size_t size) {
#if defined(__SSE2__)
    while (at + 16 <= size) {
        if (const unsigned flags = plainStringMarks(bytes + at))
            return at + std::size_t(std::countr_zero(flags));
        at += 16;
    }
#endif
    return plainRunEnd(bytes, at, size);
}


bool isSpace(unsigned char b) {
    return b == ' ' || b == '\n' || b == '\r' || b == '\t';
}

// The bytes of a word that are not ASCII digits, flagged: a byte is a digit when its high
// half is 3 both as it stands and with 6 added. A carry from a byte never reaches a lower
// one, so the lowest flagged byte is exact.
inline std::uint64_t nonDigits(std::uint64_t word) {
    constexpr std::uint64_t kHighHalves = 0xF0F0F0F0F0F0F0F0;
    constexpr std::uint64_t kThrees = 0x3030303030303030;
    return ((word & kHighHalves) ^ kThrees) | (((word + kOnes * 6) & kHighHalves) ^ kThrees);
}

// Where the run of ASCII digits from `at` ends, eight bytes at a time.
inline std::size_t digitRunEnd(const unsigned char* p, std::size_t at, std::size_t size) {
    while (at + 8 <= size) {
        std::uint64_t word;
        std::memcpy(&word, p + at, 8);
        const std::uint64_t flags = nonDigits(word);
        if (flags != 0)
            return at + std::size_t(std::countr_zero(flags)) / 8;
        at += 8;
    }
    while (at < size && isDigit(p[at]))
        ++at;
    return at;
}

// A string checked as the strict reader checks it, sixteen bytes at a time with `kWide`
// where SSE2 is there. The scanner holds the constants, so a loop over many short strings
// sets them up once.
template <bool kWide>
struct StringScan {
#if defined(__SSE2__)
    const __m128i two = _mm_set1_epi8(0x02);
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
#endif

#if defined(__SSE2__)
    // The bytes of the sixteen at `at` that do not stand for themselves in a string, as bits.
    [[gnu::always_inline]] static unsigned marks(const unsigned char* at) {
        // Read from memory where they are used, rather than kept in registers that any
        // call on a rare path would make the loop save.
        alignas(16) static constexpr unsigned char kConstants[3][16] = {
            {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
            {32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32},
            {92, 92, 92, 92, 92, 92, 92, 92, 92, 92, 92, 92, 92, 92, 92, 92}};
        const auto constant = [](int k) { return *reinterpret_cast<const __m128i*>(kConstants[k]); };
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        // With bit 1 flipped, the quotation mark becomes the space and no other byte crosses
        // it, and as signed bytes, control characters and every byte from 0x80 up stay below
        // it: one comparison leaves only the backslash to rule out.
        const __m128i plain = _mm_andnot_si128(_mm_cmpeq_epi8(chunk, constant(2)),
                                               _mm_cmpgt_epi8(_mm_xor_si128(chunk, constant(0)), constant(1)));
        return unsigned(_mm_movemask_epi8(plain)) ^ 0xFFFF;
    }
#endif

    // The string opening at `at` (its quotation mark): `at` moved just past it, or false
    // when it is not valid. `kRoomy`: the caller knows 50 bytes from `at` are there.
    template <bool kRoomy = false>
    [[gnu::always_inline]] bool skip(const unsigned char* p, std::size_t& at, std::size_t size) const {
#if defined(__SSE2__)
        // Most strings are plain ASCII and end within three chunks: those end here.
        if (kWide && (kRoomy || at + 50 <= size)) {
            const unsigned char* const from = p + at + 1;
            unsigned flags = marks(from);
            unsigned mark = 0;
            if (flags == 0) {
                flags = marks(from + 16);
                mark = 16;
                if (flags == 0) {
                    flags = marks(from + 32) | 0x10000;
                    mark = 32;
                }
            }
            mark += unsigned(__builtin_ctz(flags));
            at += mark;  // the general loop goes on from the mark, past it when it ends the string
            if (from[mark] == '"') {
                at += 2;
                return true;
            }
        }
#endif
        at = endFrom(p, at, size);
        return at != 0;
    }

    // Just past the string whose bytes start at `at + 1`, or 0 when it is not valid.
    [[gnu::noinline]] std::size_t endFrom(const unsigned char* p, std::size_t at, std::size_t size) const {
        ++at;
        for (;;) {
#if defined(__SSE2__)
            if constexpr (kWide) {
                for (;;) {
                    if (at + 16 > size) {
                        at = plainRunEnd(p, at, size);
                        break;
                    }
                    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
                    // As signed bytes, control characters and every byte from 0x80 up are below 0x20.
                    const __m128i marked = _mm_or_si128(_mm_cmplt_epi8(chunk, space),
                                                        _mm_or_si128(_mm_cmpeq_epi8(chunk, quote),
                                                                     _mm_cmpeq_epi8(chunk, backslash)));
                    const unsigned flags = unsigned(_mm_movemask_epi8(marked));
                    if (flags != 0) {
                        at += std::size_t(std::countr_zero(flags));
                        break;
                    }
                    at += 16;
                }
            } else {
                at = plainRunEnd(p, at, size);
            }
#else
            at = plainRunEnd(p, at, size);
#endif
            if (at >= size)
                return 0;
            const unsigned char b = p[at];
            if (b == '"')
                return at + 1;
            if (b < 0x20)
                return 0;
            if (b >= 0x80) {
                const std::size_t length = utf8SequenceLength(p + at, size - at);
                if (length == 0)
                    return 0;
                at += length;
                continue;
            }
            if (++at >= size)  // past the backslash
                return 0;
            const unsigned char escape = p[at++];
            if (escape == 'u') {
                if (size - at < 4 || hexValue(p[at]) < 0 || hexValue(p[at + 1]) < 0 || hexValue(p[at + 2]) < 0 ||
                    hexValue(p[at + 3]) < 0)
                    return 0;
                at += 4;
                continue;
            }
            if (escape != '"' && escape != '\\' && escape != '/' && escape != 'b' && escape != 'f' && escape != 'n' &&
                escape != 'r' && escape != 't')
                return 0;
        }
    }
};

// The object or array opening at `at`, with `depth` containers open around it, checked for
// what the strict reader accepts in one tight loop: just past it when accepted, or 0 when
// unsure (refused, or a number `otherNumber` leaves). The caller's general loop then
// decides, so this loop may leave any rare form to it. `otherNumber(at)` judges a number
// of any other form than the common ones: just past it, or 0.
template <bool kWide, typename OtherNumber>
[[gnu::noinline]] std::size_t checkContainerAt(const unsigned char* p, std::size_t at, std::size_t size, int depth,
                             OtherNumber&& otherNumber) {
    // Per open container: its opening bracket, after one byte that is neither, so the
    // container around the outermost one reads as no array. `top` is the innermost's.
    unsigned char kinds[kMaximumDepth + 1];
    kinds[0] = 0;
    unsigned char* top = kinds;
    if (depth < 0 || depth >= kMaximumDepth)
        return 0;
    const unsigned char* const deepest = kinds + (kMaximumDepth - depth);
    const StringScan<kWide> strings;
    // Objects in an array mostly write the same keys in the same order. The bytes from the
    // brace or comma before a key to the colon after it, when written without white space,
    // are kept by the key's place in its object: where they start, how many (at most 16),
    // and the sixteen bits but as many (one more when none are kept, so none match).
    // The same bytes in the same place, a brace opening an object or a comma after one of
    // its values, were checked there as they are here, so they pass without a second look.
    // When a text follows, its opening quotation mark is kept too, and read as its start.
    // Any opening kept passes in any object (the place only makes a match likely), so the
    // place is taken modulo their number. Those after a comma and the one after a brace are
    // kept separately, so each passes only where its first byte may stand.
    struct Opening {
        std::size_t at;
        std::uint16_t past;  // through the colon
        std::uint16_t text;  // 1 when a text follows
        std::uint32_t others;  // the bits of the bytes past it
    };
    constexpr unsigned kOpenings = 16;
    constexpr Opening kNone{0, 0, 0, 0x10000};
    Opening openings[kOpenings];  // after a comma
    for (Opening& opening : openings)
        opening = kNone;
    Opening braceOpening = kNone;
    // The place of the next key in the innermost object, in steps of an opening's size:
    // modulo the openings' size, it is the offset of its opening in them.
    constexpr unsigned kStep = sizeof(Opening);
    unsigned member = 0;
    const auto openingAt = [&](unsigned place) -> Opening& {
        return *reinterpret_cast<Opening*>(reinterpret_cast<unsigned char*>(openings) + place % sizeof openings);
    };
    // Whether the bytes from `from`, where 16 are there, are those of `opening`.
    const auto sameOpening = [&](std::size_t from, const Opening& opening) __attribute__((always_inline)) {
#if defined(__SSE2__)
        if constexpr (kWide) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from));
            const __m128i there = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + opening.at));
            const unsigned same = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(here, there)));
            if ((same | opening.others) != 0xFFFF)
                return false;
        } else
#endif
        {
            if (opening.past == 0 || std::memcmp(p + from, p + opening.at, opening.past + opening.text) != 0)
                return false;
        }
        return true;
    };
    // A short whole number (a count of tokens) from `from`, which is a digit but zero and
    // has 8 bytes there, in one word: its digits, then a byte that ends a value. Just past
    // it, or 0.
    const auto shortWhole = [&](std::size_t from) __attribute__((always_inline)) -> std::size_t {
        std::uint64_t word;
        std::memcpy(&word, p + from, 8);
        const std::uint64_t flags = nonDigits(word);
        if (flags == 0)
            return 0;
        const std::size_t end = from + std::size_t(__builtin_ctzll(flags)) / 8;
        return kEndsScalar[p[end]] ? end : 0;
    };
    // The last place with 66 bytes from it; a value ends past the opening bracket, so no
    // place is roomy in fewer bytes.
    const std::size_t roomy = size >= 66 ? size - 66 : 0;
    unsigned char c = 0;
    // `at` moved past white space and `c` set to the byte there; false at the end.
    const auto settle = [&]() __attribute__((always_inline)) {
        if (at >= size)
            return false;
        c = p[at];
        if (isSpace(c)) {
            while (++at < size && isSpace(p[at])) {
            }
            if (at >= size)
                return false;
            c = p[at];
        }
        return true;
    };
    if (at >= size)
        return 0;
    c = p[at];
    if (c != '{' && c != '[')
        return 0;
opened:
    // `c` is the opening bracket at `at`.
    if (top == deepest)
        return 0;
    *++top = c;
    if (c == '{') {
        member = kStep;
        if (at + 16 <= size && sameOpening(at, braceOpening))
            goto opening;
        member = 0;
    }
    ++at;
    if (!settle())
        return 0;
    if (c == *top + 2) {  // the closing bracket
        ++at;
        goto closed;
    }
    if (*top == '[')
        goto value;
key:
    // `c` is the byte at `at`, which is not white space.
    if (c != '"')
        return 0;
    {
        // The brace or comma before the key, when no white space stands between.
        const std::size_t memberStart = at - 1;
        if (!strings.skip(p, at, size) || at >= size)
            return 0;
        const std::size_t past = at + 1 - memberStart;
        const bool text = past < 16 && at + 1 < size && p[at + 1] == '"';
        (member == 0 ? braceOpening : openingAt(member)) =
            (p[memberStart] == ',' || p[memberStart] == '{') && p[at] == ':' && past <= 16
                ? Opening{memberStart, std::uint16_t(past), std::uint16_t(text), 0xFFFFu << (past + text) & 0xFFFF}
                : kNone;
        member += kStep;
    }
    if (p[at] != ':') {
        while (at < size && isSpace(p[at]))
            ++at;
        if (at >= size || p[at] != ':')
            return 0;
    }
    ++at;
colon:
    // Just past the colon.
    if (!settle())
        return 0;
value:
    // `c` is the byte at `at`, which is not white space.
    if (c == '"') {
    text:
        if (!strings.skip(p, at, size))
            return 0;
        goto after;
    }
    if (c >= '1' && c <= '9' && at + 8 <= size) {
        if (const std::size_t end = shortWhole(at)) {
            at = end;
            goto after;
        }
    }
    if (isDigit(c) || c == '-') {
        // As the general loop: a plain integer of up to 18 digits, a fraction of at most
        // 15 digits, or one whose whole part has at most 14 digits and whose fraction
        // opens with 1 to 8. Every other number is left to `otherNumber`.
        std::size_t end = at + (c == '-' ? 1 : 0);
        const std::size_t first = end;
        if (end >= size || !isDigit(p[end]) || (p[end] == '0' && end + 1 < size && isDigit(p[end + 1]))) {
            at = otherNumber(at);
            if (at == 0)
                return 0;
            goto after;
        }
        end = digitRunEnd(p, end + 1, size);
        const std::size_t whole = end - first;
        if (end < size && p[end] == '.') {
            const std::size_t point = end;
            end = digitRunEnd(p, end + 1, size);
            const std::size_t fraction = end - point - 1;
            if (fraction == 0 ||
                (whole + fraction > 15 && (whole > 14 || p[point + 1] < '1' || p[point + 1] > '8')))
                end = 0;
        } else if (whole > 18) {
            end = 0;
        }
        if (end == 0 ||
            (end < size && (p[end] == 'e' || p[end] == 'E' || p[end] == '.' || p[end] == '+' || p[end] == '-'))) {
            at = otherNumber(at);
            if (at == 0)
                return 0;
        } else {
            at = end;
        }
        goto after;
    }
    if (c == '{' || c == '[')
        goto opened;
    if (const std::size_t literal = jsonLiteralSize(p + at, size - at))
        at += literal;
    else
        return 0;
after:
    // Past a value inside a container.
    if (*top != '{')
        goto afterAny;
afterInObject:
    // Room for an opening, and after it a text of up to 48 bytes or a number's word: none
    // of them looks again.
    if (at > roomy)
        goto afterAny;
    {
        // Every opening after a comma starts with one.
        const Opening& opening = openingAt(member);
        if (sameOpening(at, opening)) {
            at += opening.past;
            member += kStep;
            if (opening.text)
                goto objectText;
            // Right after the colon: no white space to pass.
            c = p[at];
            if (c >= '1' && c <= '9') {
                if (const std::size_t end = shortWhole(at)) {
                    at = end;
                    goto afterInObject;
                }
            }
            goto colon;
        }
        if (p[at] == '}' && top[-1] == '[' && p[at + 1] == ',' && sameOpening(at + 2, braceOpening)) {
            // The object closes and the next in its array opens with the keys it opened with.
            at += 2;
            member = kStep;
            goto opening;
        }
    }
    goto afterAny;
objectText:
    // At a text's opening quotation mark in an object, with 50 bytes there.
    if (!strings.template skip<true>(p, at, size))
        return 0;
    goto afterInObject;
afterAny:
    if (!settle())
        return 0;
    if (c == ',') {
        ++at;
        if (!settle())
            return 0;
        if (*top == '{')
            goto key;
        goto value;
    }
    if (c != *top + 2)
        return 0;
    ++at;
closed:
    if (--top == kinds)
        return at;
    goto after;
opening:
    // At an object's opening brace that passes.
    at += braceOpening.past;
    if (braceOpening.text) {
        if (at + 50 <= size)
            goto objectText;
        goto text;
    }
    goto colon;
}

class Reader {
public:
    Reader(std::string_view bytes, const JsonReadOptions& options)
        : m_bytes(reinterpret_cast<const unsigned char*>(bytes.data())), m_size(bytes.size()), m_options(options) {}

    std::optional<JsonRead> run() {
        skipWhitespace();
        if (m_size - m_position >= 3 && m_bytes[m_position] == 0xEF && m_bytes[m_position + 1] == 0xBB &&
            m_bytes[m_position + 2] == 0xBF)
            return std::nullopt;
        if (atEnd() || (peek() != '{' && peek() != '['))
            return std::nullopt;
        JsonRead read;
        if (!value(0, read.value, true))
            return std::nullopt;
        skipWhitespace();
        if (!atEnd())
            return std::nullopt;
        read.skippedSpan = m_skippedSpan;
        read.keySpan = m_keySpan;
        read.beyondDouble = m_beyondDouble;
        return read;
    }

    // An object or an array alone in the bytes, checked only.
    bool runCheck(bool* beyondDouble) {
        m_countBeyond = beyondDouble != nullptr;
        skipWhitespace();
        if (atEnd() || (peek() != '{' && peek() != '['))
            return false;  // a byte-order mark opens neither
        if (!check(0))
            return false;
        skipWhitespace();
        if (beyondDouble)
            *beyondDouble = m_beyondDouble;
        return atEnd();
    }

    // One value of any kind, alone in the bytes.
    std::optional<JsonValue> runValue() {
        skipWhitespace();
        JsonValue result;
        if (!value(0, result, true))
            return std::nullopt;
        skipWhitespace();
        if (!atEnd() || m_beyondDouble)
            return std::nullopt;
        return result;
    }

    // The members of a top-level object as spans (see readJsonMembers).
    std::optional<JsonMembers> runMembers(JsonValueScan* rewrittenScan = nullptr, std::vector<JsonMemberSpan> room = {}) {
        m_rewrittenScan = rewrittenScan;
        skipWhitespace();
        if (m_size - m_position >= 3 && m_bytes[m_position] == 0xEF && m_bytes[m_position + 1] == 0xBB &&
            m_bytes[m_position + 2] == 0xBF)
            return std::nullopt;
        if (atEnd() || (peek() != '{' && peek() != '['))
            return std::nullopt;
        JsonMembers read;
        read.members = std::move(room);
        read.members.clear();
        read.members.reserve(32);  // the state file's members, without growing on the way
        if (peek() == '[') {
            // JSON, but not an object.
            if (!value(0, m_scratch, false))
                return std::nullopt;
        } else if (!topMembers(read)) {
            return std::nullopt;
        }
        skipWhitespace();
        if (!atEnd())
            return std::nullopt;
        read.beyondDouble = m_beyondDouble;
        return read;
    }

private:
    bool atEnd() const { return m_position >= m_size; }
    unsigned char peek() const { return m_bytes[m_position]; }

    void skipWhitespace() {
        // Compact JSON, as the writers write it, has none: one look.
        if (m_position < m_size && m_bytes[m_position] > ' ')
            return;
        std::size_t position = m_position;
        while (position < m_size) {
            const unsigned char b = m_bytes[position];
            if (b != ' ' && b != '\n' && b != '\r' && b != '\t')
                break;
            ++position;
        }
        if (position != m_position)
            notCanonical();
        m_position = position;
    }

    // While a top-level value is read as a span: it is not written as the writer writes it.
    void notCanonical() {
        if (m_canonical)
            *m_canonical = false;
    }

    bool topMembers(JsonMembers& out) {
        // In locals, what the loop looks at: stores into the members cannot be taken to
        // change them.
        const unsigned char* const p = m_bytes;
        const std::size_t size = m_size;
        const bool shortcuts = m_shortcuts;
        const std::string_view skipKey = m_options.skipKey;
        const std::string_view rewrittenKey = m_options.rewrittenKey;
        ++m_position;
        skipWhitespace();
        if (!atEnd() && peek() == '}') {
            ++m_position;
            return true;
        }
        for (;;) {
            space();
            if (atEnd() || peek() != '"')
                return false;
        key:
            // At a key's quotation mark.
            JsonMemberSpan& member = out.members.emplace_back();
            // A key of printable ASCII without escapes (every key the app writes) is its
            // bytes, and opens with no byte-order mark: taken and matched as it stands.
            const std::size_t keyStart = m_position + 1;
            const std::size_t keyEnd = plainStringRunEnd(p, keyStart, size);
            if (shortcuts && keyEnd < size && p[keyEnd] == '"') {
                const std::string_view key(reinterpret_cast<const char*>(p) + keyStart, keyEnd - keyStart);
                std::size_t valueStart = keyEnd + 2;
                // Compact: the closing quotation mark and the colon, then the value.
                std::uint16_t closed = 0;
                if (valueStart < size)
                    std::memcpy(&closed, p + keyEnd, 2);
                if (closed != kQuoteColon || p[valueStart] <= ' ') {
                    m_position = keyEnd + 1;
                    space();
                    if (atEnd() || peek() != ':')
                        return false;
                    ++m_position;
                    space();
                    valueStart = m_position;
                }
                // The size rules out most keys without a look at their bytes.
                const auto named = [&](std::string_view wanted) {
                    return key.size() == wanted.size() && !key.empty() && key[0] == wanted[0] && key == wanted;
                };
                const bool skipped = named(skipKey);
                const bool canonical = !skipped && !named(rewrittenKey);
                member.key = key;
                member.skipped = skipped;
                member.canonical = canonical;
                m_position = valueStart;
                if (canonical) {
                    if (const std::size_t end = plainValue(p, size, valueStart, member)) {
                        member.value = JsonSpan{valueStart, end - valueStart};
                        // Compact: a comma and the next key's quotation mark.
                        std::uint16_t next = 0;
                        if (end + 1 < size)
                            std::memcpy(&next, p + end, 2);
                        if (next == kCommaQuote) {
                            m_position = end + 1;
                            goto key;
                        }
                        m_position = end;
                        goto after;
                    }
                }
            } else {
                m_key.clear();
                if (!string(&m_key, &member.escaped))
                    return false;
                // A key without escapes reads as its bytes.
                if (member.escaped) {
                    out.decodedKeys.push_back(std::make_unique<std::string>(m_key));
                    member.key = *out.decodedKeys.back();
                } else {
                    member.key = std::string_view(reinterpret_cast<const char*>(p) + keyStart, m_position - 1 - keyStart);
                }
                if (!colon())
                    return false;
                member.skipped = keyMatches(member.key, member.escaped, m_options.skipKey);
                member.canonical = !member.skipped && !keyMatches(member.key, member.escaped, m_options.rewrittenKey);
            }
            {
                const std::size_t valueStart = m_position;
                // A value its reader writes anew is only checked, or checked by that reader.
                const bool rewritten = !member.skipped && !member.canonical;
                const char* scanned = rewritten && m_rewrittenScan
                                          ? m_rewrittenScan->scan(reinterpret_cast<const char*>(p + m_position),
                                                                  reinterpret_cast<const char*>(p + size))
                                          : nullptr;
                if (scanned) {
                    m_position = std::size_t(reinterpret_cast<const unsigned char*>(scanned) - p);
                } else {
                    // A number beyond a double in a member left unread does not make the file unreadable.
                    m_countBeyond = !member.skipped;
                    m_canonical = member.canonical ? &member.canonical : nullptr;
                    const bool read = value(1, m_scratch, false);
                    m_canonical = nullptr;
                    m_countBeyond = false;
                    if (!read)
                        return false;
                }
                member.value = JsonSpan{valueStart, m_position - valueStart};
            }
        after:
            // Past a member's value.
            space();
            if (atEnd())
                return false;
            if (peek() == ',') {
                ++m_position;
                continue;
            }
            if (peek() != '}')
                return false;
            ++m_position;
            return true;
        }
    }

    // skipWhitespace, looked for without a call: the members' compact form has none.
    void space() {
        if (m_position >= m_size || m_bytes[m_position] <= ' ')
            skipWhitespace();
    }

    // The value at `at` of the bytes `p` (`size` of them) when it takes one of the forms
    // the writer gives most values, which read as they stand and in the writer's form: a
    // text of printable ASCII without escapes, an integer of at most 18 digits but -0, a
    // decimal readPlainNumber proves written as it stands, a literal, an empty array or
    // object; and a whole number written with a fraction of zeros, which reads but is not
    // in that form. Just past it then; 0 for any other form (value() reads it).
    [[gnu::always_inline]] static std::size_t plainValue(const unsigned char* p, std::size_t size, std::size_t at,
                                                         JsonMemberSpan& member) {
        if (at + 1 >= size)
            return 0;
        const unsigned char b = p[at];
        if (b == '"') {
            const std::size_t end = plainStringRunEnd(p, at + 1, size);
            if (end >= size || p[end] != '"')
                return 0;
            return end + 1;
        }
        if (b == '-' || isDigit(b)) {
            const std::size_t digitsStart = at + (b == '-' ? 1 : 0);
            std::size_t end = digitRunEnd(p, digitsStart, size);
            const std::size_t digits = end - digitsStart;
            if (digits == 0 || (digits > 1 && p[digitsStart] == '0') || end >= size)
                return 0;
            if (kEndsScalar[p[end]]) {
                if (digits > 18 || (b == '-' && p[digitsStart] == '0'))
                    return 0;
                return end;
            }
            if (p[end] != '.')
                return 0;
            const std::size_t fractionStart = end + 1;
            end = digitRunEnd(p, fractionStart, size);
            if (end == fractionStart || end >= size || !kEndsScalar[p[end]])
                return 0;
            // A whole number of at most 18 digits with a fraction of zeros (61.0) reads as
            // that integer, but the writer writes it without them.
            if (digits <= 18 && std::all_of(p + fractionStart, p + end, [](unsigned char d) { return d == '0'; })) {
                member.canonical = false;
                return end;
            }
            // A decimal its double writes back as it stands is no whole number: it reads.
            const auto plain = readPlainNumber(std::string_view(reinterpret_cast<const char*>(p) + at, end - at));
            if (!plain || !plain->asWritten)
                return 0;
            member.decimal = plain->value;
            return end;
        }
        if (b == '[' || b == '{')
            return size - at >= 2 && p[at + 1] == b + 2 ? at + 2 : 0;  // empty
        const std::size_t literal = jsonLiteralSize(p + at, size - at);
        return literal ? at + literal : 0;
    }

    // `build` false: the value is checked, and left null.
    bool value(int depth, JsonValue& out, bool build) {
        if (!build && !m_canonical)
            return check(depth);
        if (atEnd())
            return false;
        switch (peek()) {
        case '{':
            return object(depth + 1, out, build);
        case '[':
            return array(depth + 1, out, build);
        case '"': {
            if (!build)
                return string(nullptr, nullptr);
            out.kind = JsonValue::Kind::text;
            bool escaped = false;
            if (!string(&out.text, &escaped))
                return false;
            // The app's reader drops a byte-order mark that opens a text written without
            // escapes, as it decodes such a text whole.
            if (!escaped && out.text.starts_with(kByteOrderMark))
                out.text.erase(0, kByteOrderMark.size());
            return true;
        }
        case 't':
            return word("true", out, build, JsonValue::Kind::boolean, true);
        case 'f':
            return word("false", out, build, JsonValue::Kind::boolean, false);
        case 'n':
            return word("null", out, build, JsonValue::Kind::null, false);
        default:
            return number(out, build);
        }
    }

    // One value checked, nothing kept: the rules of value() in one loop over the bytes,
    // without a call per token. `depth`: the containers already open around it.
    bool check(int depth) {
        // The common form first; anything it is unsure of, the loop below judges.
        const std::size_t start = m_position;
        const auto otherNumber = [this](std::size_t at) -> std::size_t {
            m_position = at;
            return number(m_scratch, false) ? m_position : 0;
        };
        if (const std::size_t end = checkContainerAt<true>(m_bytes, start, m_size, depth, otherNumber)) {
            m_position = end;
            return true;
        }
        m_position = start;
        constexpr std::size_t kWords = kMaximumDepth / 64 + 1;
        std::uint64_t objects[kWords];  // per open container: a set bit is an object
        int open = 0;
        const unsigned char* const p = m_bytes;
        const std::size_t size = m_size;
        std::size_t at = m_position;
        bool object = false;
        const auto skipSpace = [&] {
            if (at < size && p[at] > ' ')
                return;  // compact JSON, as the writers write it, has none
            while (at < size && isSpace(p[at]))
                ++at;
        };
    value:
        if (at >= size)
            return false;
        switch (p[at]) {
        case '{':
        case '[':
            if (depth + open + 1 > kMaximumDepth)
                return false;
            object = p[at] == '{';
            if (object)
                objects[open >> 6] |= std::uint64_t(1) << (open & 63);
            else
                objects[open >> 6] &= ~(std::uint64_t(1) << (open & 63));
            ++open;
            ++at;
            skipSpace();
            if (at < size && p[at] == (object ? '}' : ']')) {
                ++at;
                --open;
                object = open > 0 && ((objects[(open - 1) >> 6] >> ((open - 1) & 63)) & 1);
                goto after;
            }
            if (object)
                goto key;
            goto value;
        case '"':
            if (!skipString(at))
                return false;
            goto after;
        case 't':
        case 'f':
        case 'n': {
            const std::size_t literal = jsonLiteralSize(p + at, size - at);
            if (literal == 0)
                return false;
            at += literal;
            goto after;
        }
        default: {
            // A plain integer of up to 18 digits needs no more look; any other number
            // goes through number().
            // So does a fraction of at most 15 digits, which always reads as a finite
            // double, and one whose whole part has at most 14 digits and whose fraction
            // opens with 1 to 8 (see classify).
            std::size_t end = at + (p[at] == '-' ? 1 : 0);
            const std::size_t first = end;
            if (end < size && isDigit(p[end]) && (p[end] != '0' || end + 1 >= size || !isDigit(p[end + 1]))) {
                while (++end < size && isDigit(p[end])) {
                }
                const std::size_t whole = end - first;
                std::size_t fraction = 0;
                bool plainEnd = true;
                if (end < size && p[end] == '.') {
                    const std::size_t point = end;
                    while (++end < size && isDigit(p[end])) {
                    }
                    fraction = end - point - 1;
                    plainEnd = fraction > 0 && (whole + fraction <= 15 ||
                                                (whole <= 14 && p[point + 1] >= '1' && p[point + 1] <= '8'));
                }
                if (plainEnd && (fraction > 0 || whole <= 18) &&
                    (end == size || (p[end] != '.' && p[end] != 'e' && p[end] != 'E' && p[end] != '+' && p[end] != '-'))) {
                    at = end;
                    goto after;
                }
            }
            m_position = at;
            if (!number(m_scratch, false))
                return false;
            at = m_position;
            goto after;
        }
        }
    key:
        if (at >= size || p[at] != '"' || !skipString(at))
            return false;
        skipSpace();
        if (at >= size || p[at] != ':')
            return false;
        ++at;
        skipSpace();
        goto value;
    after:
        if (open == 0) {
            m_position = at;
            return true;
        }
        skipSpace();
        if (at >= size)
            return false;
        if (p[at] == ',') {
            ++at;
            skipSpace();
            if (object)
                goto key;
            goto value;
        }
        if (p[at] != (object ? '}' : ']'))
            return false;
        ++at;
        --open;
        // Back in the container around: its kind, kept in its bit.
        object = open > 0 && ((objects[(open - 1) >> 6] >> ((open - 1) & 63)) & 1);
        goto after;
    }

    // Checks the string opening at `at` (its quotation mark) as string() does; `at` ends
    // past its closing one.
    [[gnu::always_inline]] bool skipString(std::size_t& at) const {
        const unsigned char* const p = m_bytes;
        const std::size_t size = m_size;
        ++at;
        for (;;) {
            at = plainRunEndWide(p, at, size);
            if (at >= size)
                return false;
            const unsigned char b = p[at];
            if (b == '"') {
                ++at;
                return true;
            }
            if (b < 0x20)
                return false;
            if (b >= 0x80) {
                const std::size_t length = utf8SequenceLength(p + at, size - at);
                if (length == 0)
                    return false;
                at += length;
                continue;
            }
            if (++at >= size)  // past the backslash
                return false;
            const unsigned char escape = p[at++];
            if (escape == 'u') {
                for (int k = 0; k < 4; ++k, ++at) {
                    if (at >= size || hexValue(p[at]) < 0)
                        return false;
                }
                continue;
            }
            if (escape != '"' && escape != '\\' && escape != '/' && escape != 'b' && escape != 'f' && escape != 'n' &&
                escape != 'r' && escape != 't')
                return false;
        }
    }

    bool word(std::string_view text, JsonValue& out, bool build, JsonValue::Kind kind, bool flag) {
        if (m_size - m_position < text.size() || std::memcmp(m_bytes + m_position, text.data(), text.size()) != 0)
            return false;
        m_position += text.size();
        if (build) {
            out.kind = kind;
            out.boolean = flag;
        }
        return true;
    }

    bool object(int depth, JsonValue& out, bool build) {
        if (depth > kMaximumDepth)
            return false;
        ++m_position;
        if (build) {
            out.kind = JsonValue::Kind::object;
            out.members.reserve(8);
        }
        skipWhitespace();
        if (!atEnd() && peek() == '}') {
            ++m_position;
            return true;
        }
        bool sorted = true;
        std::string_view previousKey;
        bool hadKey = false;
        for (;;) {
            skipWhitespace();
            if (atEnd() || peek() != '"')
                return false;
            if (!build) {
                // Only checked: neither the key nor the value is kept. A span written as
                // the writer writes it has its keys in order, once each, without escapes.
                const std::size_t keyStart = m_position + 1;
                bool escapedKey = false;
                if (!string(nullptr, m_canonical ? &escapedKey : nullptr))
                    return false;
                if (m_canonical) {
                    const std::string_view key(reinterpret_cast<const char*>(m_bytes) + keyStart,
                                               m_position - 1 - keyStart);
                    if (escapedKey || (!previousKey.empty() && !(previousKey < key)) || key.starts_with(kByteOrderMark))
                        notCanonical();
                    previousKey = key;
                    // An empty key sorts first: only the first member may have one.
                    if (key.empty() && hadKey)
                        notCanonical();
                    hadKey = true;
                }
                if (!colon() || !value(depth, m_scratch, false))
                    return false;
            } else {
                // Read in place; the reference holds while the members below are read,
                // as nothing else is added to this object meanwhile.
                JsonMember& member = out.members.emplace_back();
                if (!string(&member.key, &member.escaped) || !colon())
                    return false;
                const std::size_t count = out.members.size();
                if (count > 1) {
                    const JsonMember& before = out.members[count - 2];
                    sorted = sorted && memberLess(before.key, before.escaped, member.key, member.escaped);
                }
                const std::size_t valueStart = m_position;
                const bool skip = depth == 1 && keyMatches(member.key, member.escaped, m_options.skipKey);
                if (!value(depth, member.value, !skip))
                    return false;
                if (skip)
                    m_skippedSpan = JsonSpan{valueStart, m_position - valueStart};
                if (depth == 1 && keyMatches(member.key, member.escaped, m_options.spanKey))
                    m_keySpan = JsonSpan{valueStart, m_position - valueStart};
            }
            skipWhitespace();
            if (atEnd())
                return false;
            if (peek() == ',') {
                ++m_position;
                continue;
            }
            if (peek() != '}')
                return false;
            ++m_position;
            if (build && !sorted)
                sortMembers(out.members);
            return true;
        }
    }

    // The colon after a key, and the white space around it.
    bool colon() {
        skipWhitespace();
        if (atEnd() || peek() != ':')
            return false;
        ++m_position;
        skipWhitespace();
        return true;
    }

    // A top-level key the caller names, matched as the app's reader matches it: a key
    // written without escapes is decoded whole, so a byte-order mark opening it is dropped.
    static bool keyMatches(std::string_view key, bool escaped, std::string_view wanted) {
        if (wanted.empty() || (key.size() != wanted.size() && key.size() != wanted.size() + kByteOrderMark.size()))
            return false;
        if (key == wanted)
            return true;
        return !escaped && key.starts_with(kByteOrderMark) && key.substr(kByteOrderMark.size()) == wanted;
    }

    // Sorted by key; of equal keys the last written stays. The order is found on indexes,
    // and each member moved once.
    static void sortMembers(std::vector<JsonMember>& members) {
        std::vector<std::uint32_t> order(members.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = std::uint32_t(i);
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return memberLess(members[a].key, members[a].escaped, members[b].key, members[b].escaped);
        });
        std::vector<JsonMember> sorted;
        sorted.reserve(members.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (i + 1 < order.size() && members[order[i + 1]].key == members[order[i]].key)
                continue;
            sorted.push_back(std::move(members[order[i]]));
        }
        members = std::move(sorted);
    }

    bool array(int depth, JsonValue& out, bool build) {
        if (depth > kMaximumDepth)
            return false;
        ++m_position;
        if (build)
            out.kind = JsonValue::Kind::array;
        skipWhitespace();
        if (!atEnd() && peek() == ']') {
            ++m_position;
            return true;
        }
        for (;;) {
            skipWhitespace();
            if (build) {
                out.items.emplace_back();
                if (!value(depth, out.items.back(), true))
                    return false;
            } else if (!value(depth, m_scratch, false)) {
                return false;
            }
            skipWhitespace();
            if (atEnd())
                return false;
            if (peek() == ',') {
                ++m_position;
                continue;
            }
            if (peek() != ']')
                return false;
            ++m_position;
            return true;
        }
    }

    // Reads a string into `out` (none: checks it only); `escaped` tells whether it held an
    // escape.
    bool string(std::string* out, bool* escaped) {
        ++m_position;  // the opening quotation mark
        if (m_canonical && m_size - m_position >= 3 && m_bytes[m_position] == 0xEF && m_bytes[m_position + 1] == 0xBB &&
            m_bytes[m_position + 2] == 0xBF)
            notCanonical();
        for (;;) {
            std::size_t position = plainRunEndWide(m_bytes, m_position, m_size);
            if (out)
                out->append(reinterpret_cast<const char*>(m_bytes + m_position), position - m_position);
            m_position = position;
            if (atEnd())
                return false;
            const unsigned char b = peek();
            if (b == '"') {
                ++m_position;
                return true;
            }
            if (b < 0x20)
                return false;
            if (b >= 0x80) {
                const std::size_t length = utf8SequenceLength(m_bytes + m_position, m_size - m_position);
                if (length == 0)
                    return false;
                if (out)
                    out->append(reinterpret_cast<const char*>(m_bytes + m_position), length);
                m_position += length;
                continue;
            }
            ++m_position;  // the backslash
            if (escaped)
                *escaped = true;
            if (atEnd())
                return false;
            const unsigned char escape = peek();
            ++m_position;
            // The writer writes these escapes, and others only rarely: those are left to it.
            if (escape != '"' && escape != '\\' && escape != 'n' && escape != 't' && escape != 'r' && escape != 'b' &&
                escape != 'f')
                notCanonical();
            char plain = 0;
            switch (escape) {
            case '"':
            case '\\':
            case '/':
                plain = char(escape);
                break;
            case 'b':
                plain = '\b';
                break;
            case 'f':
                plain = '\f';
                break;
            case 'n':
                plain = '\n';
                break;
            case 'r':
                plain = '\r';
                break;
            case 't':
                plain = '\t';
                break;
            case 'u': {
                std::uint32_t unit = 0;
                for (int k = 0; k < 4; ++k, ++m_position) {
                    const int digit = atEnd() ? -1 : hexValue(peek());
                    if (digit < 0)
                        return false;
                    unit = unit * 16 + std::uint32_t(digit);
                }
                if (out)
                    appendUnit(*out, unit);
                continue;
            }
            default:
                return false;
            }
            if (out)
                *out += plain;
        }
    }

    // One UTF-16 code unit from an escape: a low surrogate right after a high one makes
    // one character with it, as the two units would in UTF-16.
    static void appendUnit(std::string& out, std::uint32_t unit) {
        if (unit >= 0xDC00 && unit <= 0xDFFF && out.size() >= 3) {
            const auto* tail = reinterpret_cast<const unsigned char*>(out.data() + out.size() - 3);
            if (tail[0] == 0xED && tail[1] >= 0xA0 && tail[1] <= 0xAF) {
                const std::uint32_t high = 0xD000 | (std::uint32_t(tail[1] & 0x3F) << 6) | (tail[2] & 0x3F);
                out.resize(out.size() - 3);
                appendCodePoint(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
                return;
            }
        }
        appendCodePoint(out, unit);
    }

    bool number(JsonValue& out, bool build) {
        const std::size_t start = m_position;
        if (peek() == '-')
            ++m_position;
        if (atEnd() || !isDigit(peek()))
            return false;
        if (peek() == '0') {
            ++m_position;
        } else {
            while (m_position < m_size && isDigit(peek()))
                ++m_position;
        }
        const std::size_t integerEnd = m_position;
        std::size_t fractionStart = m_position;
        std::size_t fractionEnd = m_position;
        if (!atEnd() && peek() == '.') {
            ++m_position;
            fractionStart = m_position;
            if (atEnd() || !isDigit(peek()))
                return false;
            while (m_position < m_size && isDigit(peek()))
                ++m_position;
            fractionEnd = m_position;
        }
        std::int64_t exponent = 0;
        bool hasExponent = false;
        if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
            hasExponent = true;
            ++m_position;
            bool negative = false;
            if (!atEnd() && (peek() == '+' || peek() == '-')) {
                negative = peek() == '-';
                ++m_position;
            }
            if (atEnd() || !isDigit(peek()))
                return false;
            while (m_position < m_size && isDigit(peek())) {
                exponent = std::min<std::int64_t>(exponent * 10 + (peek() - '0'), 1'000'000);
                ++m_position;
            }
            if (negative)
                exponent = -exponent;
        }
        if (!atEnd()) {
            const unsigned char b = peek();
            if (isDigit(b) || b == '.' || b == 'e' || b == 'E' || b == '+' || b == '-')
                return false;
        }
        const bool negative = m_bytes[start] == '-';
        const bool plain = fractionStart == fractionEnd && !hasExponent;
        const std::size_t digits = integerEnd - start - (negative ? 1 : 0);
        // Up to 18 plain digits always fit 64 bits.
        if (plain && digits <= 18) {
            if (negative && digits == 1 && m_bytes[integerEnd - 1] == '0')
                notCanonical();  // -0 is written 0
            if (build) {
                std::int64_t magnitude = 0;
                for (std::size_t k = start + (negative ? 1 : 0); k < integerEnd; ++k)
                    magnitude = magnitude * 10 + (m_bytes[k] - '0');
                out.kind = JsonValue::Kind::integer;
                out.integer = negative ? -magnitude : magnitude;
            }
            return true;
        }
        // A decimal the writer writes as it stands (a time in seconds) stays canonical.
        if (m_canonical && *m_canonical && !hasExponent && fractionStart != fractionEnd) {
            const auto plain =
                readPlainNumber(std::string_view(reinterpret_cast<const char*>(m_bytes + start), m_position - start));
            if (!plain || !plain->asWritten)
                notCanonical();
        } else {
            notCanonical();
        }
        return classify(out, build, start, integerEnd, fractionStart, fractionEnd, exponent);
    }

    bool classify(JsonValue& out, bool build, std::size_t start, std::size_t integerEnd, std::size_t fractionStart,
                  std::size_t fractionEnd, std::int64_t exponent) {
        const bool negative = m_bytes[start] == '-';
        const std::size_t integerStart = start + (negative ? 1 : 0);
        const std::int64_t integerDigits = std::int64_t(integerEnd - integerStart);
        const std::int64_t allDigits = integerDigits + std::int64_t(fractionEnd - fractionStart);
        const auto digitAt = [&](std::int64_t k) {
            return k < integerDigits ? m_bytes[integerStart + std::size_t(k)]
                                     : m_bytes[fractionStart + std::size_t(k - integerDigits)];
        };
        std::int64_t first = 0;
        while (first < allDigits && digitAt(first) == '0')
            ++first;
        if (first == allDigits) {  // zero, however written
            if (build)
                out = JsonValue::makeInteger(0);
            return true;
        }
        std::int64_t last = allDigits - 1;
        while (digitAt(last) == '0')
            --last;
        // The power of ten of the lowest and the highest non-zero digit.
        const std::int64_t lowPower = integerDigits - 1 - last + exponent;
        const std::int64_t highPower = integerDigits - 1 - first + exponent;

        if (lowPower >= 0) {  // a whole number
            if (highPower <= 18) {
                std::uint64_t magnitude = 0;
                bool overflow = false;
                for (std::int64_t k = first; k <= last; ++k)
                    overflow |= __builtin_mul_overflow(magnitude, 10u, &magnitude) ||
                                __builtin_add_overflow(magnitude, std::uint64_t(digitAt(k) - '0'), &magnitude);
                for (std::int64_t k = 0; k < lowPower; ++k)
                    overflow |= __builtin_mul_overflow(magnitude, 10u, &magnitude);
                const std::uint64_t limit = negative ? std::uint64_t(1) << 63 : (std::uint64_t(1) << 63) - 1;
                if (!overflow && magnitude <= limit) {
                    if (build) {
                        out.kind = JsonValue::Kind::integer;
                        out.integer = negative ? std::int64_t(0 - magnitude) : std::int64_t(magnitude);
                    }
                    return true;
                }
            }
            // Beyond 64 bits: a double, unless a negative one reads as the minimum. A
            // positive one beyond a double passes the check of the text but cannot be read.
            if (negative)
                return checkedDouble(out, build, start, true);
            if (!checkedDouble(out, build, start, false) && (build || m_countBeyond))
                m_beyondDouble = true;
            return true;
        }
        // A fraction with at most 15 significant digits never reads as a whole double,
        // and within these powers it is always a finite one: only checked, it needs no
        // conversion.
        if (last - first + 1 <= 15 && highPower > -290) {
            if (!build && highPower < 290)
                return true;
            return checkedDouble(out, build, start, false);
        }
        // Nor does one below 10^14 whose first fraction digit is 1 to 8: it lies at least
        // a tenth away from every whole number, and doubles there are at most 2^-6 apart
        // (a time in seconds with its microseconds, 1797240600.1234567).
        if (!build && exponent == 0 && integerDigits <= 14 && fractionEnd > fractionStart &&
            m_bytes[fractionStart] >= '1' && m_bytes[fractionStart] <= '8')
            return true;
        return checkedDouble(out, build, start, true);
    }

    // The number from `start` to here as a double: refused beyond a double's range and,
    // when `exact`, when it would read as a whole number within 64 bits.
    bool checkedDouble(JsonValue& out, bool build, std::size_t start, bool exact) {
        double value = 0;
        const auto* begin = reinterpret_cast<const char*>(m_bytes + start);
        const auto* end = reinterpret_cast<const char*>(m_bytes + m_position);
        const auto [ptr, error] = std::from_chars(begin, end, value);
        if (error != std::errc() || ptr != end || !std::isfinite(value))
            return false;
        constexpr double limit = 9223372036854775808.0;  // 2^63
        if (exact && std::trunc(value) == value && value >= -limit && value < limit)
            return false;
        if (build)
            out = JsonValue::makeNumber(value);
        return true;
    }

    const unsigned char* m_bytes;
    std::size_t m_size;
    std::size_t m_position = 0;
    const JsonReadOptions& m_options;
    std::optional<JsonSpan> m_skippedSpan;
    std::optional<JsonSpan> m_keySpan;
    bool m_beyondDouble = false;
    bool m_countBeyond = false;
    bool* m_canonical = nullptr;
    JsonValue m_scratch;  // stays null: values only checked
    std::string m_key;    // a top-level key, read
    JsonValueScan* m_rewrittenScan = nullptr;

public:
    bool m_shortcuts = true;  // false: every top-level member read the general way
};

char hexDigit(unsigned value) {
    return char(value < 10 ? '0' + value : 'a' + value - 10);
}

// The shortest digits of a fraction `magnitude` that some decimal of at most 15 significant
// digits reads as, without a general conversion: two such decimals never read as one
// double, so the one found is the shortest there is. A decimal m / 10^k reads as
// `magnitude` when the division, which rounds once, gives it back. False for any other
// number (a full conversion then finds its digits).
bool shortDigits(double magnitude, char* digits, std::size_t& count, int& exponent) {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (!(magnitude >= 1e-7 && magnitude < 1e15))
        return false;
    for (int k = 1; k <= 22; ++k) {
        const double scaled = std::nearbyint(magnitude * kPowers[k]);
        if (scaled >= 1e15)
            return false;
        if (scaled / kPowers[k] != magnitude)
            continue;
        char text[24];
        const auto end = std::to_chars(text, text + sizeof text, std::uint64_t(scaled)).ptr;
        count = std::size_t(end - text);
        std::memcpy(digits, text, count);
        exponent = int(count) - 1 - k;
        while (count > 1 && digits[count - 1] == '0')
            --count;
        return true;
    }
    return false;
}

// The writer's number: the shortest digits that read back as the double, in plain or
// exponent form, whichever is shorter (plain when both are as long), the exponent with
// its sign and at least two digits.
void writeDouble(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // The shortest digits, then each form built from them: a long whole number is
    // padded with zeros, not written with the digits of its exact value. Built in
    // buffers on the stack: a reply writes several numbers per call.
    const bool negative = std::signbit(value);
    char digits[32];
    std::size_t count = 0;
    int exponent = 0;
    if (!shortDigits(std::fabs(value), digits, count, exponent)) {
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
        const std::string_view text(buffer, std::size_t(result.ptr - buffer));
        const std::size_t e = text.find('e');
        for (const char c : text.substr(negative ? 1 : 0, e - (negative ? 1 : 0))) {
            if (c != '.')
                digits[count++] = c;
        }
        while (count > 1 && digits[count - 1] == '0')
            --count;
        std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
    }

    char scientific[48];
    std::size_t scientificSize = 0;
    scientific[scientificSize++] = digits[0];
    if (count > 1) {
        scientific[scientificSize++] = '.';
        std::memcpy(scientific + scientificSize, digits + 1, count - 1);
        scientificSize += count - 1;
    }
    scientific[scientificSize++] = 'e';
    scientific[scientificSize++] = exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10)
        scientific[scientificSize++] = '0';
    scientificSize = std::size_t(std::to_chars(scientific + scientificSize, scientific + sizeof scientific, magnitude).ptr -
                                 scientific);

    // The plain form's length decides; it is written only when it is the one chosen.
    const int point = exponent + 1;  // digits before the decimal point
    const std::size_t plainSize = point <= 0                         ? 2 + std::size_t(-point) + count
                                  : std::size_t(point) >= count ? std::size_t(point)
                                                                   : count + 1;
    if (negative)
        out += '-';
    if (plainSize > scientificSize) {
        out.append(scientific, scientificSize);
        return;
    }
    if (point <= 0) {
        out += "0.";
        out.append(std::size_t(-point), '0');
        out.append(digits, count);
    } else if (std::size_t(point) >= count) {
        out.append(digits, count);
        out.append(std::size_t(point) - count, '0');
    } else {
        out.append(digits, std::size_t(point));
        out += '.';
        out.append(digits + point, count - std::size_t(point));
    }
}

// Writes `text` as the inside of a JSON string at `w`, which has room for its longest
// form (six bytes for one byte); returns the end.
char* writeEscapedContent(char* w, std::string_view text, bool escapeSlashes) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        // Sixteen, then eight bytes at a time up to the first that needs a look (the
        // lowest flag is exact; the room written past it is overwritten next).
#if defined(__SSE2__)
        const __m128i control = _mm_set1_epi8(0x1F);
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i slash = _mm_set1_epi8('/');
        const __m128i surrogate = _mm_set1_epi8(char(0xED));
        bool found = false;
        while (i + 16 <= size) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w), chunk);
            const __m128i marked = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(chunk, control), chunk), _mm_cmpeq_epi8(chunk, quote)),
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, backslash), _mm_cmpeq_epi8(chunk, slash)),
                             _mm_cmpeq_epi8(chunk, surrogate)));
            const unsigned flags = unsigned(_mm_movemask_epi8(marked));
            if (flags != 0) {
                const std::size_t plain = std::size_t(std::countr_zero(flags));
                w += plain;
                i += plain;
                found = true;
                break;
            }
            w += 16;
            i += 16;
        }
        while (!found && i + 8 <= size) {
#else
        while (i + 8 <= size) {
#endif
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            std::memcpy(w, &word, 8);
            const std::uint64_t flags = bytesBelow(word, 0x20) | bytesEqual(word, '"') | bytesEqual(word, '\\') |
                                        bytesEqual(word, '/') | bytesEqual(word, 0xED);
            if (flags != 0) {
                const std::size_t plain = std::size_t(std::countr_zero(flags)) / 8;
                w += plain;
                i += plain;
                break;
            }
            w += 8;
            i += 8;
        }
        if (i >= size)
            break;
        const unsigned char c = p[i++];
        if ((c >= 0x20 && c != '"' && c != '\\' && c != '/' && c != 0xED) || (c == '/' && !escapeSlashes)) {
            *w++ = char(c);
            continue;
        }
        if (c == 0xED) {
            // A lone surrogate, kept in its three-byte form, goes out as an escape.
            if (i + 1 < size && p[i] >= 0xA0) {
                const std::uint32_t unit = 0xD000 | (std::uint32_t(p[i] & 0x3F) << 6) | (p[i + 1] & 0x3F);
                *w++ = '\\';
                *w++ = 'u';
                *w++ = hexDigit(unit >> 12);
                *w++ = hexDigit((unit >> 8) & 0xF);
                *w++ = hexDigit((unit >> 4) & 0xF);
                *w++ = hexDigit(unit & 0xF);
                i += 2;
            } else {
                *w++ = char(c);
            }
            continue;
        }
        *w++ = '\\';
        switch (c) {
        case '"':
        case '\\':
        case '/':
            *w++ = char(c);
            break;
        case '\b':
            *w++ = 'b';
            break;
        case '\f':
            *w++ = 'f';
            break;
        case '\n':
            *w++ = 'n';
            break;
        case '\r':
            *w++ = 'r';
            break;
        case '\t':
            *w++ = 't';
            break;
        default:
            *w++ = 'u';
            *w++ = '0';
            *w++ = '0';
            *w++ = hexDigit(c >> 4);
            *w++ = hexDigit(c & 0xF);
        }
    }
    return w;
}

// Whether writeEscapedContent writes `text` as it stands, slashes escaped: it holds no
// control character, quotation mark, backslash, slash or lone surrogate's first byte.
bool standsForItself(std::string_view text) {
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == '"' || b == '\\' || b == '/' || b == 0xED)
            return false;
    }
    return true;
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

JsonValue JsonValue::makeNumber(double value) {
    constexpr double exact = 9007199254740992.0;  // 2^53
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

const JsonValue* JsonValue::find(std::string_view key) const {
    for (const JsonMember& member : members) {
        if (member.key == key)
            return &member.value;
    }
    return nullptr;
}

void JsonValue::insert(std::string_view key, JsonValue value) {
    const auto at = std::lower_bound(members.begin(), members.end(), key,
                                     [](const JsonMember& m, std::string_view k) { return keyLess(m.key, k); });
    if (at != members.end() && at->key == key) {
        at->value = std::move(value);
        return;
    }
    members.insert(at, JsonMember{std::string(key), std::move(value)});
}

void JsonValue::remove(std::string_view key) {
    std::erase_if(members, [&](const JsonMember& m) { return m.key == key; });
}

namespace {

// The UTF-16 code units of a text kept as UTF-8 (lone surrogates in their three-byte
// form), one at a time.
class Utf16Units {
public:
    explicit Utf16Units(std::string_view text) : m_text(text) {}

    // The next unit, or -1 at the end.
    std::int32_t next() {
        if (m_low) {
            const std::int32_t low = m_low;
            m_low = 0;
            return low;
        }
        if (m_at >= m_text.size())
            return -1;
        const auto* p = reinterpret_cast<const unsigned char*>(m_text.data() + m_at);
        const std::size_t left = m_text.size() - m_at;
        std::uint32_t c = p[0];
        std::size_t length = 1;
        if (p[0] >= 0xF0 && left >= 4) {
            c = (std::uint32_t(p[0] & 0x07) << 18) | (std::uint32_t(p[1] & 0x3F) << 12) |
                (std::uint32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            length = 4;
        } else if (p[0] >= 0xE0 && left >= 3) {
            c = (std::uint32_t(p[0] & 0x0F) << 12) | (std::uint32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            length = 3;
        } else if (p[0] >= 0xC0 && left >= 2) {
            c = (std::uint32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
            length = 2;
        }
        m_at += length;
        if (c < 0x10000)
            return std::int32_t(c);
        m_low = std::int32_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        return std::int32_t(0xD800 + ((c - 0x10000) >> 10));
    }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
    std::int32_t m_low = 0;
};

}  // namespace

bool keyLess(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < common && a[i] == b[i])
        ++i;
    if (i == common)
        return a.size() < b.size();
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    // UTF-8 bytes order as code points do, and so as UTF-16 units do, but where a
    // character beyond U+FFFF (a surrogate pair) meets a surrogate or one from U+E000 up.
    if (x < 0x80 || y < 0x80 || (x < 0xED && y < 0xED && (x & 0xC0) != 0x80 && (y & 0xC0) != 0x80))
        return x < y;
    // Back to the start of the characters that differ, then unit by unit.
    while (i > 0 && (static_cast<unsigned char>(a[i]) & 0xC0) == 0x80)
        --i;
    Utf16Units ua(a.substr(i));
    Utf16Units ub(b.substr(i));
    for (;;) {
        const std::int32_t ux = ua.next();
        const std::int32_t uy = ub.next();
        if (ux != uy || ux < 0)
            return ux < uy;
    }
}

bool memberLess(std::string_view a, bool aEscaped, std::string_view b, bool bEscaped) {
    if (aEscaped && bEscaped)
        return keyLess(a, b);
    return a < b;
}

std::optional<JsonRead> readJson(std::string_view bytes, const JsonReadOptions& options) {
    return Reader(bytes, options).run();
}

bool checkJson(std::string_view bytes, bool* beyondDouble) {
    const JsonReadOptions options;
    return Reader(bytes, options).runCheck(beyondDouble);
}

std::size_t checkContainerFast(std::string_view bytes, std::size_t at, int depth, bool wide) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto unsure = [](std::size_t) -> std::size_t { return 0; };
    return wide ? checkContainerAt<true>(p, at, bytes.size(), depth, unsure)
                : checkContainerAt<false>(p, at, bytes.size(), depth, unsure);
}

std::optional<JsonValue> readJsonValue(std::string_view bytes) {
    const JsonReadOptions options;
    return Reader(bytes, options).runValue();
}

std::optional<JsonMembers> readJsonMembers(std::string_view bytes, std::string_view skipKey,
                                           std::string_view rewrittenKey, JsonValueScan* rewrittenScan,
                                           std::vector<JsonMemberSpan> room) {
    const JsonReadOptions options{.skipKey = skipKey, .spanKey = {}, .rewrittenKey = rewrittenKey};
    return Reader(bytes, options).runMembers(rewrittenScan, std::move(room));
}

std::optional<JsonMembers> readJsonMembersInFull(std::string_view bytes, std::string_view skipKey,
                                                 std::string_view rewrittenKey) {
    const JsonReadOptions options{.skipKey = skipKey, .spanKey = {}, .rewrittenKey = rewrittenKey};
    Reader reader(bytes, options);
    reader.m_shortcuts = false;
    return reader.runMembers();
}

namespace {

// The first quotation mark or backslash from `at`, or with `brackets` also the first
// bracket or brace, sixteen bytes at a time where SSE2 is there; `end` when there is none.
const char* nextMark(const char* at, const char* end, bool brackets) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i lower = _mm_set1_epi8(0x20);  // '[' and ']' or'ed with it are '{' and '}'
    const __m128i open = _mm_set1_epi8('{');
    const __m128i close = _mm_set1_epi8('}');
    while (at + 16 <= end) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        __m128i marked = _mm_cmpeq_epi8(chunk, quote);
        if (brackets) {
            const __m128i folded = _mm_or_si128(chunk, lower);
            marked = _mm_or_si128(marked, _mm_or_si128(_mm_cmpeq_epi8(folded, open), _mm_cmpeq_epi8(folded, close)));
        } else {
            marked = _mm_or_si128(marked, _mm_cmpeq_epi8(chunk, backslash));
        }
        const unsigned flags = unsigned(_mm_movemask_epi8(marked));
        if (flags != 0)
            return at + std::countr_zero(flags);
        at += 16;
    }
#endif
    for (; at < end; ++at) {
        const char c = *at;
        if (c == '"' || (brackets ? c == '{' || c == '}' || c == '[' || c == ']' : c == '\\'))
            return at;
    }
    return end;
}

// A cursor over bytes checked before: it finds where values end and reads nothing.
struct CheckedCursor {
    const char* at;
    const char* end;

    void skipSpace() {
        while (at < end && (*at == ' ' || *at == '\n' || *at == '\r' || *at == '\t'))
            ++at;
    }
    // Returns whether the string holds an escape.
    bool skipString() {
        bool escaped = false;
        ++at;
        for (;;) {
            at = nextMark(at, end, false);
            if (*at == '"')
                break;
            at += 2;  // an escape
            escaped = true;
        }
        ++at;
        return escaped;
    }
    void skipValue() {
        if (*at == '"') {
            skipString();
            return;
        }
        if (*at == '{' || *at == '[') {
            int depth = 0;
            do {
                const char c = *at;
                if (c == '"') {
                    skipString();
                } else {
                    depth += c == '{' || c == '[' ? 1 : -1;
                    ++at;
                }
                if (depth > 0)
                    at = nextMark(at, end, true);
            } while (depth > 0);
            return;
        }
        while (at < end && !kEndsScalar[static_cast<unsigned char>(*at)])
            ++at;
    }
    // After a member or an item: past the comma, or false at the closing bracket.
    bool next() {
        skipSpace();
        if (*at != ',')
            return false;
        ++at;
        skipSpace();
        return true;
    }
};

}  // namespace

CheckedWalk::CheckedWalk(std::string_view container, bool items)
    : m_at(container.data() + 1), m_end(container.data() + container.size()), m_items(items) {}

bool CheckedWalk::next() {
    CheckedCursor cursor{m_at, m_end};
    if (!m_started) {
        m_started = true;
        cursor.skipSpace();
        if (*cursor.at == (m_items ? ']' : '}')) {
            m_at = cursor.at;
            return false;
        }
    } else {
        if (m_valueEnd)
            cursor.at = m_valueEnd;
        else
            cursor.skipValue();
        if (!cursor.next()) {
            m_at = cursor.at;
            return false;
        }
    }
    if (!m_items) {
        const char* keyStart = cursor.at;
        m_escaped = cursor.skipString();
        const std::string_view key(keyStart + 1, std::size_t(cursor.at - keyStart - 2));
        if (m_escaped) {
            m_decoded = readJsonValue(std::string_view(keyStart, std::size_t(cursor.at - keyStart)))->text;
            m_key = m_decoded;
        } else {
            m_key = key;
        }
        cursor.skipSpace();
        ++cursor.at;  // the colon
        cursor.skipSpace();
    }
    m_at = cursor.at;
    m_valueEnd = nullptr;
    return true;
}

std::string_view CheckedWalk::value() {
    if (!m_valueEnd) {
        CheckedCursor cursor{m_at, m_end};
        cursor.skipValue();
        m_valueEnd = cursor.at;
    }
    return std::string_view(m_at, std::size_t(m_valueEnd - m_at));
}

const char* skipCheckedValue(const char* at, const char* end) {
    CheckedCursor cursor{at, end};
    cursor.skipValue();
    return cursor.at;
}

std::size_t plainStringRunEndFar(const unsigned char* bytes, std::size_t at, std::size_t size) {
    return plainRunEndWide(bytes, at, size);
}

void writeJsonSpan(std::string& out, std::string_view text) {
    std::size_t copied = 0;
    for (std::size_t slash = text.find('/'); slash != std::string_view::npos; slash = text.find('/', slash + 1)) {
        out.append(text.data() + copied, slash - copied);
        out += '\\';
        copied = slash;
    }
    out.append(text.data() + copied, text.size() - copied);
}

void writeJsonText(std::string& out, std::string_view text, bool escapeSlashes) {
    // Written through a pointer into room for the longest form, then cut to what was
    // written: a text full of quotation marks (a JSON text inside a reply) costs a few
    // instructions per byte, not a call per escape.
    const std::size_t before = out.size();
    out.resize_and_overwrite(before + text.size() * 6 + 2, [&](char* data, std::size_t) {
        char* w = data + before;
        *w++ = '"';
        w = writeEscapedContent(w, text, escapeSlashes);
        *w++ = '"';
        return std::size_t(w - data);
    });
}

void writeJsonEscaped(std::string& out, std::string_view json) {
    const std::size_t before = out.size();
    out.resize_and_overwrite(before + json.size() * 6, [&](char* data, std::size_t) {
        return std::size_t(writeEscapedContent(data + before, json, true) - data);
    });
}

void writeJsonTextEscaped(std::string& out, std::string_view text) {
    if (standsForItself(text)) {
        out += "\\\"";
        out += text;
        out += "\\\"";
        return;
    }
    thread_local std::string written;
    written.clear();
    writeJsonText(written, text, true);
    writeJsonEscaped(out, written);
}

namespace {

// Whether a word holds a byte that writeJsonTextEscapedAt cannot copy as it stands. With
// SSE2 in one register: its compares take constants from memory, where eight-byte
// constants would each take a register and an instruction.
[[gnu::always_inline]] inline bool needsEscape(std::uint64_t word) {
#if defined(__SSE2__)
    const __m128i chunk = _mm_cvtsi64_si128(std::int64_t(word));
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(chunk, _mm_set1_epi8(0x1F)), chunk);  // unsigned <= 0x1F
    const __m128i marked = _mm_or_si128(
        _mm_or_si128(control, _mm_cmpeq_epi8(chunk, _mm_set1_epi8('"'))),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\\')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8('/'))),
                     _mm_cmpeq_epi8(chunk, _mm_set1_epi8(char(0xED)))));
    return (_mm_movemask_epi8(marked) & 0xFF) != 0;
#else
    return (bytesBelow(word, 0x20) | bytesEqual(word, '"') | bytesEqual(word, '\\') | bytesEqual(word, '/') |
            bytesEqual(word, 0xED)) != 0;
#endif
}

// writeJsonTextEscapedAt of a text that does not stand for itself: written twice over
// (each byte at most as \\u00XX, seven bytes) and copied. Out of line, so the common
// case saves no registers for it.
[[gnu::noinline]] char* writeJsonTextEscapedAtSlowly(char* at, std::string_view text) {
    thread_local std::string written;
    written.clear();
    writeJsonTextEscaped(written, text);
    std::memcpy(at, written.data(), written.size());
    return at + written.size();
}

}  // namespace

char* writeJsonTextEscapedAt(char* at, std::string_view text) {
    // Checked and copied eight bytes at a time without a call, the last word overlapping
    // the one before, and a short text as two overlapping halves or three single bytes:
    // most texts are short and stand for themselves. Only the text's own bytes are read.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    char* w = at + 2;
    if (size >= 8) {
        std::uint64_t word;
        for (std::size_t i = 0; i + 8 < size; i += 8) {
            std::memcpy(&word, p + i, 8);
            if (needsEscape(word))
                return writeJsonTextEscapedAtSlowly(at, text);
            std::memcpy(w + i, &word, 8);
        }
        std::memcpy(&word, p + size - 8, 8);
        if (needsEscape(word))
            return writeJsonTextEscapedAtSlowly(at, text);
        std::memcpy(w + size - 8, &word, 8);
    } else if (size >= 4) {
        std::uint32_t low;
        std::uint32_t high;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + size - 4, 4);
        if (needsEscape(std::uint64_t(low) | std::uint64_t(high) << 32))
            return writeJsonTextEscapedAtSlowly(at, text);
        std::memcpy(w, &low, 4);
        std::memcpy(w + size - 4, &high, 4);
    } else if (size > 0) {
        // The first, middle and last byte cover a text of up to three; the word's other
        // bytes are letters, which stand for themselves.
        const unsigned char first = p[0];
        const unsigned char middle = p[size / 2];
        const unsigned char last = p[size - 1];
        const std::uint64_t word =
            (kOnes * 'a' & ~std::uint64_t(0xFFFFFF)) | first | std::uint64_t(middle) << 8 | std::uint64_t(last) << 16;
        if (needsEscape(word))
            return writeJsonTextEscapedAtSlowly(at, text);
        w[0] = char(first);
        w[size / 2] = char(middle);
        w[size - 1] = char(last);
    }
    at[0] = '\\';
    at[1] = '"';
    w += size;
    w[0] = '\\';
    w[1] = '"';
    return w + 2;
}

char* writeJsonNumberAt(char* at, double value) {
    thread_local std::string written;  // at most 24 bytes (-1.7976931348623157e+308)
    written.clear();
    writeJsonNumber(written, value);
    std::memcpy(at, written.data(), written.size());
    return at + written.size();
}

#if defined(__SSE2__)
namespace {

// writeJsonSpanEscaped's step: the first `valid` bytes at `q` (at most 16; 32 may be
// read, and the bytes past `valid` are zeros, which need no escape) written escaped at
// `w`. Each byte that changes gets its backslashes (three before a slash, one before the
// others) and is then copied with the plain bytes after it; each run is copied by one
// 16-byte store, whose room past it is overwritten next. Returns the end.
[[gnu::always_inline]] inline char* spanStepEscaped(char* w, const unsigned char* q, unsigned valid) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const unsigned slashes = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('/'))));
    unsigned flags = unsigned(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('"')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\\'))))) | slashes;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), chunk);
    if (flags == 0)
        return w + valid;
    unsigned from = 0;
    do {
        const unsigned k = unsigned(std::countr_zero(flags));
        flags &= flags - 1;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + from)));
        w += k - from;
        std::memcpy(w, "\\\\\\\\", 4);
        w += 1 + 2 * ((slashes >> k) & 1);
        from = k;
    } while (flags != 0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + from)));
    return w + (valid - from);
}

}  // namespace
#endif

void writeJsonSpanEscaped(std::string& out, std::string_view text) {
    // A canonical span holds no control character and no lone surrogate, so only three
    // bytes change: a quotation mark and a backslash get a backslash, and a slash, written
    // "\/" in the text, becomes "\\\/".
    const std::size_t before = out.size();
    // Room for every byte as four, and for a 16-byte store from the last one written.
    out.resize_and_overwrite(before + text.size() * 4 + 16, [&](char* data, std::size_t) {
        char* w = data + before;
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const std::size_t size = text.size();
#if defined(__SSE2__)
        std::size_t i = 0;
        for (; i + 32 <= size; i += 16)
            w = spanStepEscaped(w, p + i, 16);
        // The last bytes, fewer than 32, from a copy with room to read past them: zeros.
        // Copied as the sixteen bytes from `i` and the sixteen that end the text, which
        // overlap, where the text has sixteen.
        alignas(16) unsigned char room[64] = {};
        unsigned char* const last = room + 16;
        const auto left = unsigned(size - i);
        if (size >= 16) {
            const __m128i ending = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + size - 16));
            if (left > 16)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(last), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(last + left - 16), ending);
        } else {
            std::memcpy(last, p + i, left);
        }
        if (left > 16) {
            w = spanStepEscaped(w, last, 16);
            w = spanStepEscaped(w, last + 16, left - 16);
        } else if (left > 0) {
            w = spanStepEscaped(w, last, left);
        }
#else
        for (std::size_t i = 0; i < size; ++i) {
            const unsigned char c = p[i];
            if (c == '"' || c == '\\') {
                *w++ = '\\';
                *w++ = char(c);
            } else if (c == '/') {
                std::memcpy(w, "\\\\\\/", 4);
                w += 4;
            } else {
                *w++ = char(c);
            }
        }
#endif
        return std::size_t(w - data);
    });
}

void writeJsonNumber(std::string& out, double value) {
    constexpr double exact = 9007199254740992.0;  // 2^53, as makeNumber
    if (std::trunc(value) == value && value >= -exact && value <= exact) {
        char buffer[24];
        out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, std::int64_t(value)).ptr);
        return;
    }
    writeDouble(out, value);
}

void writeJson(std::string& out, const JsonValue& value, bool escapeSlashes) {
    switch (value.kind) {
    case JsonValue::Kind::null:
        out += "null";
        return;
    case JsonValue::Kind::boolean:
        out += value.boolean ? "true" : "false";
        return;
    case JsonValue::Kind::integer: {
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value.integer);
        out.append(buffer, result.ptr);
        return;
    }
    case JsonValue::Kind::number:
        writeDouble(out, value.number);
        return;
    case JsonValue::Kind::text:
        writeJsonText(out, value.text, escapeSlashes);
        return;
    case JsonValue::Kind::array: {
        out += '[';
        bool first = true;
        for (const JsonValue& item : value.items) {
            if (!first)
                out += ',';
            first = false;
            writeJson(out, item, escapeSlashes);
        }
        out += ']';
        return;
    }
    case JsonValue::Kind::object: {
        out += '{';
        bool first = true;
        for (const JsonMember& member : value.members) {
            if (!first)
                out += ',';
            first = false;
            std::string_view key = member.key;
            if (!member.escaped && key.starts_with(kByteOrderMark))
                key.remove_prefix(kByteOrderMark.size());
            writeJsonText(out, key, escapeSlashes);
            out += ':';
            writeJson(out, member.value, escapeSlashes);
        }
        out += '}';
        return;
    }
    }
}

std::string toJson(const JsonValue& value, bool escapeSlashes) {
    std::string out;
    writeJson(out, value, escapeSlashes);
    return out;
}

}  // namespace quillmoor::mcp::server
