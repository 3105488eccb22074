#include "mcp/json_value.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace quillmoor::mcp::server {

namespace {

constexpr std::uint64_t kPowersOfTen[] = {1,
                                          10,
                                          100,
                                          1000,
                                          10000,
                                          100000,
                                          1000000,
                                          10000000,
                                          100000000,
                                          1000000000,
                                          10000000000,
                                          100000000000,
                                          1000000000000,
                                          10000000000000,
                                          100000000000000,
                                          1000000000000000,
                                          10000000000000000,
                                          100000000000000000,
                                          1000000000000000000};

__extension__ using Unsigned128 = unsigned __int128;
__extension__ using Signed128 = __int128;

// [-]W or [-]W.F: its significant digits as an integer and its fraction's length.
struct PlainDecimal {
    bool negative = false;
    std::uint64_t digits = 0;  // without leading zeros
    int count = 0;             // significant digits
    int fraction = -1;         // digits after the point; -1 without a point
    int leadingZeros = 0;      // of the fraction, before its first significant digit
    bool grammar = false;      // in JSON's grammar: a whole part, without a leading zero
};

// The run of digits from `p` appended to `value`; `p` ends past it. A single digit (a
// distance's) is taken alone; longer runs (a time's) eight bytes at a time, where eight
// are left. (Past 18 digits the value wraps: the callers refuse those.)
[[gnu::always_inline]] inline void appendDigitRun(const char*& p, const char* end, std::uint64_t& value) {
    const char* at = p;
    std::uint64_t v = value;
    if (std::endian::native == std::endian::little && end - at >= 9 &&
        unsigned(static_cast<unsigned char>(at[1])) - '0' <= 9) {
        for (;;) {
            std::uint64_t word;
            std::memcpy(&word, at, 8);
            // Each byte less '0': a digit's is below 10. A byte past the first that is not
            // a digit may borrow or carry into those above it, which are dropped.
            const std::uint64_t less = word - 0x3030303030303030;
            const std::uint64_t other = (less | (less + 0x7676767676767676)) & 0x8080808080808080;
            const int count = other == 0 ? 8 : std::countr_zero(other) / 8;
            if (count == 0)
                break;
            // The digits in the top bytes, zeros below them: the first digit in the lowest
            // byte that is not zero, so the lowest byte is the highest place.
            std::uint64_t digits = less << (8 * (8 - count));
            digits = (digits * 10 + (digits >> 8)) & 0x00FF00FF00FF00FF;
            digits = (digits * 100 + (digits >> 16)) & 0x0000FFFF0000FFFF;
            digits = (digits * 10000 + (digits >> 32)) & 0xFFFFFFFF;
            v = v * kPowersOfTen[count] + digits;
            at += count;
            if (count < 8) {
                p = at;  // a byte that is not a digit follows
                value = v;
                return;
            }
            if (end - at < 8)
                break;
        }
    }
    while (at < end) {
        const unsigned digit = unsigned(static_cast<unsigned char>(*at)) - '0';
        if (digit > 9)
            break;
        v = v * 10 + digit;
        ++at;
    }
    p = at;
    value = v;
}

// Counts the significant digits of `d` (its digits read), and the fraction's zeros before
// the first of them, from the whole part's digits at `whole`.
void countDigits(PlainDecimal& d, const char* whole, std::size_t wholeCount, std::size_t fraction) {
    if (d.digits == 0)
        return;
    // The zeros before the first significant digit: a whole part of 0, and the fraction's own.
    std::size_t zeros = 0;
    if (*whole == '0') {
        zeros = 1;
        while (whole[zeros + 1] == '0')
            ++zeros;
        d.leadingZeros = int(zeros - 1);
    }
    d.count = int(wholeCount + fraction - zeros);
}

// The number in JSON's grammar without an exponent that opens at `at`, of at most 18
// digits, as plainDecimal reads its text; `past` is set just past it. None for any other.
[[gnu::always_inline]] inline std::optional<PlainDecimal> decimalAt(const char* at, const char* end, const char*& past) {
    if constexpr (std::endian::native != std::endian::little)
        return std::nullopt;
    PlainDecimal d;
    d.negative = at < end && *at == '-';
    const char* const whole = at + (d.negative ? 1 : 0);
    const char* p = whole;
    std::uint64_t value = 0;
    appendDigitRun(p, end, value);
    const std::size_t wholeCount = std::size_t(p - whole);
    if (wholeCount == 0 || wholeCount > 18 || (wholeCount > 1 && *whole == '0'))
        return std::nullopt;
    std::size_t fraction = 0;
    if (p < end && *p == '.') {
        const char* const point = p++;
        appendDigitRun(p, end, value);
        fraction = std::size_t(p - point - 1);
        if (fraction == 0 || wholeCount + fraction > 18)
            return std::nullopt;
        d.fraction = int(fraction);
    }
    d.digits = value;
    d.grammar = true;
    countDigits(d, whole, wholeCount, fraction);
    past = p;
    return d;
}

// plainDecimal of a text in the usual form ([-]W or [-]W.F, W without leading zeros, at
// most 18 digits), as decimalAt reads it; none for any other (the loop of plainDecimal
// then reads it).
std::optional<PlainDecimal> quickDecimal(std::string_view text) {
    const char* const end = text.data() + text.size();
    const char* past = nullptr;
    auto d = decimalAt(text.data(), end, past);
    if (!d || past != end)
        return std::nullopt;
    return d;
}

// None for any other form (an exponent), or beyond 18 significant digits.
std::optional<PlainDecimal> plainDecimal(std::string_view text) {
    if (const auto quick = quickDecimal(text))
        return quick;
    PlainDecimal d;
    const char* p = text.data();
    const char* const end = p + text.size();
    d.negative = p < end && *p == '-';
    p += d.negative ? 1 : 0;
    if (p == end)
        return std::nullopt;
    const char* point = nullptr;
    for (; p < end; ++p) {
        // Eight digits at a time once the first significant one is taken (a time's).
        if (std::endian::native == std::endian::little && d.count > 0 && d.count <= 10 && end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if ((word & 0xF0F0F0F0F0F0F0F0) == 0x3030303030303030 &&
                ((word + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) == 0x3030303030303030) {
                word -= 0x3030303030303030;  // the first digit in the lowest byte
                word = (word * 10 + (word >> 8)) & 0x00FF00FF00FF00FF;
                word = (word * 100 + (word >> 16)) & 0x0000FFFF0000FFFF;
                word = (word * 10000 + (word >> 32)) & 0xFFFFFFFF;
                d.digits = d.digits * 100000000 + word;
                d.count += 8;
                p += 7;
                continue;
            }
        }
        const char c = *p;
        if (c == '.' && !point) {
            point = p;
            continue;
        }
        if (c < '0' || c > '9')
            return std::nullopt;
        if (d.count == 0 && c == '0') {
            d.leadingZeros += point ? 1 : 0;
            continue;
        }
        if (++d.count > 18)
            return std::nullopt;
        d.digits = d.digits * 10 + std::uint64_t(c - '0');
    }
    if (point) {
        d.fraction = int(end - point - 1);
        if (d.fraction == 0)
            return std::nullopt;
    }
    return d;
}

// A positive normal double as m / 2^E with m of 53 bits, E from 1 to 66 (within the
// reach of the exact arithmetic below, and so not a whole number); none for any other,
// or at a power of two (whose gap below is half the one above).
struct Binary {
    std::uint64_t m = 0;
    int e = 0;
};

std::optional<Binary> binaryOf(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const int biased = int((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t(1) << 52) - 1);
    const int e = 1075 - biased;
    if ((bits >> 63) != 0 || biased == 0 || e < 1 || e > 66 || fraction == 0)
        return std::nullopt;
    return Binary{fraction | (std::uint64_t(1) << 52), e};
}

// readPlainNumber of a text of `size` bytes, the last `lastByte`, read as `d`.
[[gnu::always_inline]] inline std::optional<PlainNumber> plainNumberOf(const PlainDecimal& decimal, std::size_t size,
                                                                      char lastByte) {
    const PlainDecimal* d = &decimal;
    if (d->fraction < 0) {
        // An integer of up to 18 digits reads exactly, then converts to the nearest
        // double; the writer writes one of up to 15 digits back as it is, but -0 as 0.
        const std::int64_t magnitude = std::int64_t(d->digits);
        const bool plainZero = d->negative && magnitude == 0;
        return PlainNumber{double(d->negative ? -magnitude : magnitude), size - (d->negative ? 1 : 0) <= 15 && !plainZero};
    }
    const int k = d->fraction;
    if (d->digits == 0 || k > 18)
        return std::nullopt;
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                         1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
    if (d->grammar && d->count <= 15) {
        // Its digits and 10^k are exact doubles, so one division rounds once, to the
        // nearest; and no two decimals of at most 15 digits read as one double, so it is
        // its double's shortest text (as the writer finds it), written plain when at most
        // two zeros follow the point of a number below 1.
        const double value = double(d->digits) / kPowers[k];
        return PlainNumber{d->negative ? -value : value, lastByte != '0' && d->leadingZeros <= 2};
    }
    // Two roundings leave the guess within an ulp or so of the nearest double, the one
    // whose half-gap around it holds the decimal (a tie goes to the even one), found
    // stepping toward the decimal: each step's gap is the last one's less one step. (A
    // product with 10^-k instead, a third rounding, is off by one more often, and the
    // extra step costs more than the division's latency, which the work after it overlaps.)
    const double quotient = double(d->digits) / kPowers[k];
    const auto guess = binaryOf(quotient);
    if (!guess)
        return std::nullopt;
    const std::uint64_t step = kPowersOfTen[k];
    const auto below = [](std::uint64_t x, int power) { return power >= 63 || x < std::uint64_t(1) << power; };
    if (d->digits <= std::uint64_t(1) << 53) {
        // (A time's case.) Its digits and 10^k are exact doubles, so the division rounded
        // once, to the nearest; and the looks below (first the padding, then a narrow
        // interval) decide without the gap.
        if (lastByte == '0' || d->leadingZeros > 2)
            return PlainNumber{d->negative ? -quotient : quotient, false};
        if (below(step, guess->e))
            return PlainNumber{d->negative ? -quotient : quotient, true};
    }
    // digits / 10^k - m / 2^E in units of 1 / (10^k 2^E): exact, as digits < 2^60 and
    // E <= 66 keep both products below 2^126. A step of m is 10^k units.
    const Signed128 wide = Signed128(Unsigned128(d->digits) << guess->e) - Signed128(Unsigned128(guess->m) * step);
    // Within the few steps searched (each below 2^60) it fits 64 bits, and so does twice
    // it; farther is left to the full conversion.
    constexpr Signed128 reach = Signed128(1) << 62;
    if (wide <= -reach || wide >= reach)
        return std::nullopt;
    std::int64_t gap = std::int64_t(wide);
    const auto holds = [&](std::uint64_t m) {
        const std::uint64_t twice = std::uint64_t(gap < 0 ? -gap : gap) * 2;
        return twice < step || (twice == step && m % 2 == 0);
    };
    // Toward the decimal, a step at a time, while the nearest is not found. A neighbour
    // across a power of two has another exponent: left to the full conversion.
    std::optional<Binary> found = guess;
    for (int moves = 0; !holds(found->m); ++moves) {
        found->m = gap > 0 ? found->m + 1 : found->m - 1;
        gap += gap > 0 ? -std::int64_t(step) : std::int64_t(step);
        if (moves == 3 || found->m <= std::uint64_t(1) << 52 || found->m >= std::uint64_t(1) << 53)
            return std::nullopt;
    }
    // Within half a step.
    const std::uint64_t twice = std::uint64_t(gap < 0 ? -gap : gap) * 2;
    const double value = std::bit_cast<double>((std::uint64_t(1075 - found->e) << 52) |
                                               (found->m & ((std::uint64_t(1) << 52) - 1)));
    PlainNumber read{d->negative ? -value : value, false};
    // The writer writes a double that is not whole as its shortest digits, plain while
    // that is no longer than the exponent form: the text stands as written when no
    // trailing zero pads it, at most two zeros follow the point of a number below 1, and
    // no other decimal of as many or fewer digits reads as its double and lies as near it.
    if (lastByte == '0' || d->leadingZeros > 2)
        return read;
    // The decimals of k digits around it are as long as this one (none crosses a power
    // of ten), and fewer than eight of them share its double's interval...
    // (Where the interval is narrower than one step of k digits, it holds no other.)
    // (Both sides of each comparison lie below 2^61.)
    const bool narrow = below(step, found->e);
    if (narrow) {
        // (A time's case.) Every look below then passes: it is within half a step of k
        // digits, and a shorter decimal, a step of them or more from it, lies beyond the
        // interval, which is narrower than a step.
        read.asWritten = true;
        return read;
    }
    if (d->digits < kPowersOfTen[d->count - 1] + 8 || !below(step, found->e + 3))
        return read;
    // ...it is the nearest of them to the double (less than half a step away)...
    if (!below(twice, found->e))
        return read;
    // ...and no shorter one reads as it. Of the two shorter decimals around it the
    // farther lies at least 5 steps off, so at least 4.5 from the double, beyond its
    // interval's half (under 4): only the nearer needs the exact look.
    // Its gap is the one found moved by the few steps between the two.
    // (Past 2^60 it lies beyond the half-step; below, the sum fits 64 bits.)
    const std::int64_t last = std::int64_t(d->digits % 10);
    if (found->e < 60) {
        const std::int64_t shorterGap = gap + (last < 5 ? -last : 10 - last) * (std::int64_t(1) << found->e);
        if (std::uint64_t(shorterGap < 0 ? -shorterGap : shorterGap) * 2 <= step)
            return read;
    }
    read.asWritten = true;
    return read;
}

}  // namespace

std::optional<PlainNumber> readPlainNumber(std::string_view text) {
    // The usual form read straight from decimalAt, without plainDecimal's copies of it.
    const char* const end = text.data() + text.size();
    const char* past = nullptr;
    if (const auto quick = decimalAt(text.data(), end, past); quick && past == end)
        return plainNumberOf(*quick, text.size(), text.back());
    const auto d = plainDecimal(text);
    if (!d)
        return std::nullopt;
    return plainNumberOf(*d, text.size(), text.back());
}

namespace {

// scanPlainNumber of the general path, for every form. Out of line, so the usual forms
// save no registers for it.
[[gnu::noinline]] bool anyPlainNumber(const char* at, const char* end, const char*& past, PlainNumber& number) {
    const char* p = nullptr;
    const auto d = decimalAt(at, end, p);
    if (!d)
        return false;
    const auto read = plainNumberOf(*d, std::size_t(p - at), p[-1]);
    if (!read)
        return false;
    number = *read;
    past = p;
    return true;
}

// scanPlainNumber of the usual forms, where the 32 bytes from `at` may be read: the
// number's first 24 bytes (past a sign) taken as three words, its point taken out of
// them, and its digits found and read eight at a time. A number of up to 15 digits whose
// whole part is not 0, or a decimal of up to 18; every other form is left to the general
// path (false, with `number` and `past` untouched).
[[gnu::always_inline]] inline bool quickPlainNumber(const char* at, const char*& past, PlainNumber& number) {
    constexpr std::uint64_t zeros = 0x3030303030303030;
    // A flag in the top bit of each byte that is not a digit; a byte past the first such
    // one may be flagged wrongly (a borrow), and only the first is looked at.
    const auto others = [](std::uint64_t word) {
        const std::uint64_t less = word - zeros;
        return (less | (less + 0x7676767676767676)) & 0x8080808080808080;
    };
    // The first flagged byte of three words, 24 when none is.
    const auto first = [&](std::uint64_t a, std::uint64_t b, std::uint64_t c) {
        const std::uint64_t x = others(a);
        const std::uint64_t y = others(b);
        const std::uint64_t z = others(c);
        return x != 0 ? std::countr_zero(x) / 8 : y != 0 ? 8 + std::countr_zero(y) / 8 : z != 0 ? 16 + std::countr_zero(z) / 8 : 24;
    };
    // The first `count` digits of `word` (1 to 8), the first in its lowest byte.
    const auto value = [](std::uint64_t word, int count) {
        std::uint64_t v = (word - zeros) << (8 * (8 - count));
        v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FF;
        v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFF;
        return (v * 10000 + (v >> 32)) & 0xFFFFFFFF;
    };
    const bool negative = *at == '-';
    const char* const whole = at + (negative ? 1 : 0);
    std::uint64_t w0, w1, w2;
    std::memcpy(&w0, whole, 8);
    std::memcpy(&w1, whole + 8, 8);
    std::memcpy(&w2, whole + 16, 8);
    const int wholeCount = first(w0, w1, w2);
    if (wholeCount == 0 || wholeCount > 15 || *whole == '0')
        return false;  // a leading zero, a long integer or none
    int count = wholeCount;  // the digits, the point left out
    const bool point = whole[wholeCount] == '.';
    if (point) {
        // The bytes after the point moved down over it, each word taking the next one's
        // first byte (a digit there would make too many).
        const std::uint64_t below = (std::uint64_t(1) << (8 * (wholeCount % 8))) - 1;
        const auto cut = [below](std::uint64_t word, std::uint64_t next) {
            return (word & below) | ((word >> 8) & ~below) | (next << 56);
        };
        if (wholeCount < 8) {
            w0 = cut(w0, w1);
            w1 = (w1 >> 8) | (w2 << 56);
            w2 >>= 8;
        } else {
            w1 = cut(w1, w2);
            w2 >>= 8;
        }
        count = first(w0, w1, w2);
        if (count == wholeCount || count > 18)
            return false;
    }
    std::uint64_t digits;
    if (count <= 8)
        digits = value(w0, count);
    else if (count <= 16)
        digits = value(w0, 8) * kPowersOfTen[count - 8] + value(w1, count - 8);
    else
        digits = (value(w0, 8) * 100000000 + value(w1, 8)) * kPowersOfTen[count - 16] + value(w2, count - 16);
    const char* const end = whole + count + (point ? 1 : 0);
    PlainDecimal d;
    d.negative = negative;
    d.digits = digits;
    d.count = count;
    d.fraction = point ? count - wholeCount : -1;
    d.grammar = true;
    const auto read = plainNumberOf(d, std::size_t(end - at), end[-1]);
    if (!read)
        return false;  // the general path finds none too
    number = *read;
    past = end;
    return true;
}

}  // namespace

bool scanPlainNumber(const char* at, const char* end, const char*& past, PlainNumber& number) {
    if (std::endian::native == std::endian::little && end - at >= 32 && quickPlainNumber(at, past, number))
        return true;
    return anyPlainNumber(at, end, past, number);
}

}  // namespace quillmoor::mcp::server
