#include "mcp/agent_state.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <initializer_list>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "core/mcp/agent_state_limits.h"

namespace quillmoor::mcp::server {
namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
// The get_status reply around the status text, after its id.
constexpr std::string_view kTailOpen = R"("jsonrpc":"2.0","result":{"content":[{"text":")";
constexpr std::string_view kTailClose = R"(","type":"text"}]}})";
constexpr std::array<std::string_view, 5> kStatusRaw{"disabled", "unconfigured", "unavailable", "stale", "live"};

std::int64_t nanoseconds(const timespec& time) {
    return std::int64_t(time.tv_sec) * kNsPerSecond + time.tv_nsec;
}

// A file changed in place can change again within the same timestamp tick and keep
// its identity, so a reading taken that close to the file's last change is not kept.
// Whole-second stamps (older or foreign file systems) need the wider margin. The coarse
// clock (a few milliseconds) is plenty against the margin, and never costs a system call.
bool settled(std::int64_t modifiedNs) {
    timespec clock{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &clock);
    const std::int64_t margin = modifiedNs % kNsPerSecond == 0 ? 3 * kNsPerSecond : kNsPerSecond / 10;
    return nanoseconds(clock) - modifiedNs >= margin;
}

// The members of one stored record, read as the app's reader reads them: a member that
// is missing or null is absent, one of the wrong type fails the record. The record's
// text was checked with the file; each value is read from its bytes when asked for,
// without building the record (of two members with one key, the last counts).
// A number written with at most 15 significant digits (2.5, 1797240600.25, 6.1e1) as
// the nearest double without a general conversion: its digits and its power of ten are
// both exact doubles, so one multiplication or division rounds once, as a full
// conversion does. None for any other text.
std::optional<double> exactDecimal(std::string_view text) {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    std::size_t at = 0;
    const bool negative = at < text.size() && text[at] == '-';
    at += negative ? 1 : 0;
    std::uint64_t digits = 0;
    int count = 0;  // significant digits taken
    int power = 0;
    bool point = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        if (digits == 0 && c == '0') {
            power -= point ? 1 : 0;
            continue;
        }
        if (++count > 15)
            return std::nullopt;
        digits = digits * 10 + std::uint64_t(c - '0');
        power -= point ? 1 : 0;
    }
    if (at < text.size()) {
        if (text[at] != 'e' && text[at] != 'E')
            return std::nullopt;
        ++at;
        const bool down = at < text.size() && text[at] == '-';
        at += at < text.size() && (text[at] == '-' || text[at] == '+') ? 1 : 0;
        int exponent = 0;
        if (at == text.size())
            return std::nullopt;
        for (; at < text.size(); ++at) {
            if (text[at] < '0' || text[at] > '9' || exponent > 1000)
                return std::nullopt;
            exponent = exponent * 10 + (text[at] - '0');
        }
        power += down ? -exponent : exponent;
    }
    if (power < -22 || power > 22)
        return std::nullopt;
    const double value = power < 0 ? double(digits) / kPowers[-power] : double(digits) * kPowers[power];
    return negative ? -value : value;
}

using Decoded = std::vector<std::unique_ptr<std::string>>;

// A text value's text, as the app's reader reads it; none for any other value. A text
// written with escapes is read into `decoded`; any other is a view of its bytes.
std::optional<std::string_view> textOf(std::optional<std::string_view> bytes, Decoded& decoded) {
    if (!bytes || !bytes->starts_with('"'))
        return std::nullopt;
    std::string_view inner = bytes->substr(1, bytes->size() - 2);
    if (inner.find('\\') == std::string_view::npos) {
        // The reader drops a byte-order mark opening a text written without escapes.
        if (inner.starts_with("\xEF\xBB\xBF"))
            inner.remove_prefix(3);
        return inner;
    }
    auto value = readJsonValue(*bytes);
    if (!value)
        return std::nullopt;
    decoded.push_back(std::make_unique<std::string>(std::move(value->text)));
    return std::string_view(*decoded.back());
}

// A number value as the reader reads it (an integer of up to 18 plain digits exactly,
// any other by the nearest double, which is what the integer it may stand for
// converts to); none for any other value.
std::optional<SharedNumber> numberOf(std::optional<std::string_view> bytes) {
    if (!bytes || bytes->empty() || !(bytes->front() == '-' || (bytes->front() >= '0' && bytes->front() <= '9')))
        return std::nullopt;
    if (const auto plain = readPlainNumber(*bytes))
        return SharedNumber{plain->value, plain->asWritten ? *bytes : std::string_view()};
    if (const auto exact = exactDecimal(*bytes))
        return SharedNumber{*exact, {}};
    double value = 0;
    const auto [end, error] = std::from_chars(bytes->data(), bytes->data() + bytes->size(), value);
    if (error != std::errc() || end != bytes->data() + bytes->size())
        return std::nullopt;
    return SharedNumber{value, {}};
}

const char* afterSpace(const char* at) {
    while (*at == ' ' || *at == '\n' || *at == '\r' || *at == '\t')
        ++at;
    return at;
}

constexpr std::array<std::string_view, 9> kAircraftKeys{
    "hex", "identity", "type", "registration", "routeHint", "distanceKm", "direction", "altitudeFeet", "observedAt"};

int aircraftKey(std::string_view key) {
    for (std::size_t i = 0; i < kAircraftKeys.size(); ++i) {
        // The length and the first byte rule out most keys without a call.
        const std::string_view known = kAircraftKeys[i];
        if (key.size() == known.size() && key[0] == known[0] && key == known)
            return int(i);
    }
    return -1;
}

// The known key written plainly at `at` (after its opening quotation mark, with 16 bytes
// or more to read), closing quotation mark included; -1 for any other.
[[gnu::always_inline]] inline int plainAircraftKey(const char* at) {
    const auto is = [at](std::string_view quoted) { return std::memcmp(at, quoted.data(), quoted.size()) == 0; };
    switch (*at) {
    case 'h':
        return is("hex\"") ? 0 : -1;
    case 'i':
        return is("identity\"") ? 1 : -1;
    case 't':
        return is("type\"") ? 2 : -1;
    case 'r':
        return is("registration\"") ? 3 : is("routeHint\"") ? 4 : -1;
    case 'd':
        return is("distanceKm\"") ? 5 : is("direction\"") ? 6 : -1;
    case 'a':
        return is("altitudeFeet\"") ? 7 : -1;
    case 'o':
        return is("observedAt\"") ? 8 : -1;
    default:
        return -1;
    }
}

using AircraftValues = std::array<std::optional<std::string_view>, kAircraftKeys.size()>;

// Reads a record's values (by kAircraftKeys, the last of each key) into `a`: a member that
// is missing or null is absent, one of the wrong type fails the record. `numbers` holds
// the number members read as numberOf reads them (distanceKm, altitudeFeet, observedAt).
bool fillAircraft(const AircraftValues& values, const std::array<std::optional<SharedNumber>, 3>& numbers,
                  SharedAircraft& a, Decoded& decoded) {
    bool failed = false;
    const auto present = [&](std::size_t key) { return values[key] && *values[key] != "null"; };
    const auto text = [&](std::size_t key) {
        auto v = textOf(values[key], decoded);
        failed = failed || !v;
        return v.value_or(std::string_view());
    };
    const auto number = [&](std::size_t slot) {
        failed = failed || !numbers[slot];
        return numbers[slot].value_or(SharedNumber{});
    };
    a.hex = text(0);
    a.identity = text(1);
    a.type = present(2) ? std::optional(text(2)) : std::nullopt;
    a.registration = present(3) ? std::optional(text(3)) : std::nullopt;
    a.routeHint = present(4) ? std::optional(text(4)) : std::nullopt;
    a.distanceKm = number(0);
    a.direction = text(6);
    a.altitudeFeet = present(7) ? std::optional(number(1)) : std::nullopt;
    a.observedAt = number(2);
    return !failed;
}

// Reads the checked record opening at `at` (its brace) into `a` where it lies, in one
// pass: each member's key is matched and its value's end found once, and only the values
// kept are read. Of two members with one key, the last counts; a member that is missing
// or null is absent, one of the wrong type fails the record. Returns just past the
// record, or none when it is not a reading.
const char* readAircraft(const char* at, const char* end, SharedAircraft& a, Decoded& decoded) {
    AircraftValues values;
    std::string escapedKey;
    const char* p = afterSpace(at + 1);
    while (*p == '"') {
        const char* keyStart = ++p;
        int index = end - p > 16 ? plainAircraftKey(p) : -1;
        if (index >= 0) {
            p += kAircraftKeys[std::size_t(index)].size();
        } else {
            bool escaped = false;
            while (*p != '"') {
                escaped = escaped || *p == '\\';
                p += *p == '\\' ? 2 : 1;
            }
            std::string_view key(keyStart, std::size_t(p - keyStart));
            if (escaped) {
                escapedKey = readJsonValue(std::string_view(keyStart - 1, key.size() + 2))->text;
                key = escapedKey;
            }
            index = aircraftKey(key);
        }
        p = afterSpace(afterSpace(p + 1) + 1);  // past the colon
        const char* valueStart = p;
        if (*p == '"') {
            ++p;
            while (*p != '"')
                p += *p == '\\' ? 2 : 1;
            ++p;
        } else if (*p == '{' || *p == '[') {
            p = skipCheckedValue(p, end);
        } else {
            while (!kEndsScalar[static_cast<unsigned char>(*p)])
                ++p;
        }
        if (index >= 0)
            values[std::size_t(index)] = std::string_view(valueStart, std::size_t(p - valueStart));
        p = afterSpace(p);
        if (*p != ',')
            break;
        p = afterSpace(p + 1);
    }
    const char* closed = p + 1;
    const std::array<std::optional<SharedNumber>, 3> numbers{numberOf(values[5]), numberOf(values[7]), numberOf(values[8])};
    return fillAircraft(values, numbers, a, decoded) ? closed : nullptr;
}

JsonValue aircraftJson(const SharedAircraft& a) {
    JsonValue o = JsonValue::makeObject();
    if (a.altitudeFeet)
        o.members.push_back({"altitudeFeet", JsonValue::makeNumber(a.altitudeFeet->value)});
    o.members.push_back({"direction", JsonValue::makeText(std::string(a.direction))});
    o.members.push_back({"distanceKm", JsonValue::makeNumber(a.distanceKm.value)});
    o.members.push_back({"hex", JsonValue::makeText(std::string(a.hex))});
    o.members.push_back({"identity", JsonValue::makeText(std::string(a.identity))});
    o.members.push_back({"observedAt", JsonValue::makeNumber(a.observedAt.value)});
    if (a.registration)
        o.members.push_back({"registration", JsonValue::makeText(std::string(*a.registration))});
    if (a.routeHint)
        o.members.push_back({"routeHint", JsonValue::makeText(std::string(*a.routeHint))});
    if (a.type)
        o.members.push_back({"type", JsonValue::makeText(std::string(*a.type))});
    return o;
}

// Reads the checked list of aircraft opening at `at` (its bracket) into `out`, where it
// lies, each record in one pass; returns the end of the list, or none when an item is
// not a reading.
const char* readAircraftList(const char* at, const char* end, std::vector<SharedAircraft>& out, Decoded& decoded) {
    at = afterSpace(at + 1);
    if (*at == ']')
        return at + 1;
    for (;;) {
        if (*at != '{')
            return nullptr;
        const char* closed = readAircraft(at, end, out.emplace_back(), decoded);
        if (!closed)
            return nullptr;
        at = afterSpace(closed);
        if (*at == ']')
            return at + 1;
        at = afterSpace(at + 1);  // past the comma
    }
}

// Reads the members besides the aircraft (the last of each key) into `reading`; false
// when it is not a reading. `until`: the validUntil member read as numberOf reads it.
bool finishFlights(SharedFlights& reading, std::optional<std::string_view> status,
                   std::optional<std::string_view> validUntil, std::optional<SharedNumber> until,
                   std::optional<std::string_view> partial) {
    const auto statusText = textOf(status, reading.decoded);
    if (!statusText)
        return false;
    bool known = false;
    for (std::size_t i = 0; i < kStatusRaw.size(); ++i) {
        if (*statusText == kStatusRaw[i]) {
            reading.status = SharedFlights::Status(i);
            known = true;
        }
    }
    if (!known)
        return false;
    if (validUntil && *validUntil != "null") {
        reading.validUntil = until;
        if (!reading.validUntil)
            return false;
    }
    if (partial && *partial != "null") {
        if (*partial != "true" && *partial != "false")
            return false;
        reading.partial = *partial == "true";
    }
    return true;
}

bool isScanDigit(char c) {
    return c >= '0' && c <= '9';
}

// One pass over a flights value that checks it as the strict reader does and reads it as
// SharedFlights::read does, for the form the app writes. It gives up on anything else (an
// escape, UTF-8, an exponent, an integer past 18 digits, a decimal that reads whole,
// nesting past 16, a value that is not a reading), and leaves the value to the general
// check and read, which then decide.
class FlightsScan {
public:
    FlightsScan(const char* at, const char* end) : m_at(at), m_end(end) {}

    // Just past the value, or none.
    const char* run(SharedFlights& reading) {
        // A reading without a list has no aircraft, whatever the room kept held.
        reading.aircraft.clear();
        if (!more() || *m_at != '{')
            return nullptr;
        if (const char* past = usualFlights(reading))
            return past;
        std::optional<std::string_view> status;
        std::optional<std::string_view> validUntil;
        std::optional<std::string_view> partial;
        std::optional<SharedNumber> validUntilNumber;
        if (!openedEmpty('}')) {
            for (;;) {
                std::string_view key;
                if (!keyAndColon(key))
                    return nullptr;
                const char* start = m_at;
                if (key == "aircraft") {
                    // Of two lists the last counts.
                    reading.aircraft.clear();
                    reading.aircraft.reserve(16);
                    if (!more() || *m_at != '[' || !aircraftList(reading))
                        return nullptr;  // null or no list: the general read decides
                } else if (key == "validUntil" && more() && (*m_at == '-' || isScanDigit(*m_at))) {
                    SharedNumber until;
                    if (!number(until))
                        return nullptr;
                    validUntilNumber = until;
                    validUntil = std::string_view(start, std::size_t(m_at - start));
                } else {
                    if (!value(1))
                        return nullptr;
                    const std::string_view bytes(start, std::size_t(m_at - start));
                    if (key == "status")
                        status = bytes;
                    else if (key == "partial")
                        partial = bytes;
                    else if (key == "validUntil") {
                        validUntil = bytes;
                        validUntilNumber.reset();  // not a number
                    }
                }
                const int after = next('}');
                if (after < 0)
                    return nullptr;
                if (after == 0)
                    break;
            }
        }
        return finishFlights(reading, status, validUntil, validUntilNumber, partial) ? m_at : nullptr;
    }

private:
    bool more() const { return m_at < m_end; }

    // Past an opening bracket and the white space after it; true when `close` follows at
    // once, passed too.
    bool openedEmpty(char close) {
        ++m_at;
        space();
        if (!more() || *m_at != close)
            return false;
        ++m_at;
        return true;
    }

    void space() {
        while (more() && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }

    // After a member or an item: 1 past a comma, 0 past the closing bracket, -1 for neither.
    int next(char close) {
        if (more() && *m_at == ',' && m_end - m_at > 1 && m_at[1] == '"') {
            ++m_at;  // compact, as the app writes it
            return 1;
        }
        space();
        if (!more())
            return -1;
        if (*m_at == ',') {
            ++m_at;
            space();
            return 1;
        }
        if (*m_at != close)
            return -1;
        ++m_at;
        return 0;
    }

    // A text opening here, of bytes that stand for themselves.
    [[gnu::always_inline]] bool text() {
        ++m_at;
        // Eight bytes at a time: a byte below the space, a quotation mark, a backslash or
        // one from 0x80 up ends the run (the lowest flag is exact).
        constexpr std::uint64_t ones = 0x0101010101010101;
        constexpr std::uint64_t highs = 0x8080808080808080;
        const auto below = [](std::uint64_t word, std::uint64_t n) { return (word - ones * n) & ~word & highs; };
#if defined(__SSE2__)
        // Sixteen at a time where as many are left, the same bytes flagged in one register
        // (a signed compare takes those from 0x80 up as below the space).
        while (m_end - m_at >= 16) {
            const unsigned flags = plainStringMarks(reinterpret_cast<const unsigned char*>(m_at));
            if (flags != 0) {
                m_at += std::countr_zero(flags);
                if (*m_at != '"')
                    return false;
                ++m_at;
                return true;
            }
            m_at += 16;
        }
#endif
        while (m_end - m_at >= 8) {
            std::uint64_t word;
            std::memcpy(&word, m_at, 8);
            const std::uint64_t flags =
                below(word, 0x20) | below(word ^ (ones * '"'), 1) | below(word ^ (ones * '\\'), 1) | (word & highs);
            if (flags != 0) {
                if constexpr (std::endian::native != std::endian::little)
                    break;
                // The first byte that does not stand for itself: the end, or none.
                m_at += std::countr_zero(flags) / 8;
                if (*m_at != '"')
                    return false;
                ++m_at;
                return true;
            }
            m_at += 8;
        }
        while (more() && kPlainStringByte[static_cast<unsigned char>(*m_at)])
            ++m_at;
        if (!more() || *m_at != '"')
            return false;
        ++m_at;
        return true;
    }

    bool keyAndColon(std::string_view& key) {
        if (!more() || *m_at != '"')
            return false;
        const char* start = m_at + 1;
        if (!text())
            return false;
        key = std::string_view(start, std::size_t(m_at - 1 - start));
        space();
        if (!more() || *m_at != ':')
            return false;
        ++m_at;
        space();
        return true;
    }

    // A number in JSON's grammar without an exponent, read as numberOf reads it: an integer
    // of at most 18 digits, or a decimal whose double is not whole (the strict reader
    // refuses some that are).
    // False for none. (Returned through a register: an optional returned through memory
    // is read back in wider pieces than it was stored in, which stalls the load.)
    [[gnu::always_inline]] bool number(SharedNumber& into) {
        const char* const start = m_at;
        // The usual form is read in the pass that finds its end.
        const char* past = nullptr;
        PlainNumber plain;
        if (!scanPlainNumber(m_at, m_end, past, plain))
            return otherNumber(into);
        m_at = past;  // what follows is checked as what follows any value
        const std::string_view text(start, std::size_t(m_at - start));
        if (plain.asWritten) {
            into = SharedNumber{plain.value, text};
            return true;
        }
        if (text.find('.') != std::string_view::npos && std::trunc(plain.value) == plain.value)
            return false;
        into = SharedNumber{plain.value, {}};
        return true;
    }

    // number() of any form but the usual one.
    [[gnu::noinline]] bool otherNumber(SharedNumber& into) {
        const char* const start = m_at;
        if (more() && *m_at == '-')
            ++m_at;
        if (!more() || !isScanDigit(*m_at))
            return false;
        if (*m_at == '0') {
            ++m_at;
        } else {
            while (more() && isScanDigit(*m_at))
                ++m_at;
        }
        const char* integerEnd = m_at;
        bool fraction = false;
        if (more() && *m_at == '.') {
            ++m_at;
            const char* digits = m_at;
            while (more() && isScanDigit(*m_at))
                ++m_at;
            if (m_at == digits)
                return false;
            fraction = true;
        }
        if (more() && (isScanDigit(*m_at) || *m_at == '.' || *m_at == 'e' || *m_at == 'E' || *m_at == '+' || *m_at == '-'))
            return false;
        if (!fraction && integerEnd - start - (*start == '-' ? 1 : 0) > 18)
            return false;
        const auto read = numberOf(std::string_view(start, std::size_t(m_at - start)));
        if (!read || (fraction && std::trunc(read->value) == read->value))
            return false;
        into = *read;
        return true;
    }

    // At a literal's first byte.
    bool literal() {
        const std::size_t size = jsonLiteralSize(m_at, std::size_t(m_end - m_at));
        m_at += size;
        return size != 0;
    }

    // Any value, checked only; `depth`: the containers open around it.
    bool value(int depth) {
        if (!more())
            return false;
        switch (*m_at) {
        case '"':
            return text();
        case 't':
        case 'f':
        case 'n':
            return literal();
        case '{':
        case '[': {
            const bool object = *m_at == '{';
            if (depth >= 16)
                return false;
            if (openedEmpty(object ? '}' : ']'))
                return true;
            for (;;) {
                std::string_view key;
                if ((object && !keyAndColon(key)) || !value(depth + 1))
                    return false;
                const int after = next(object ? '}' : ']');
                if (after <= 0)
                    return after == 0;
            }
        }
        default: {
            SharedNumber ignored;
            return number(ignored);
        }
        }
    }

    // The list opening here, each record read where it lies.
    bool aircraftList(SharedFlights& reading) {
        if (openedEmpty(']'))
            return true;
        for (;;) {
            if (!more() || *m_at != '{')
                return false;
            SharedAircraft& a = reading.aircraft.emplace_back();
            if (!usualAircraft(a)) {
                a = SharedAircraft{};
                if (!aircraft(a))
                    return false;
            }
            const int after = next(']');
            if (after <= 0)
                return after == 0;
        }
    }

    // The value opening here in the form the app writes (its members in order: the list,
    // partial, the status and the validity where it is set; compact, no escapes), read
    // into `reading`. None (`m_at` back at the brace) for any other, which run() then
    // reads member by member, emptying the list when it meets its key, the first.
    const char* usualFlights(SharedFlights& reading) {
        const char* const start = m_at;
        const auto other = [&]() -> const char* {
            m_at = start;
            return nullptr;
        };
        if (!expect(R"({"aircraft":[)"))
            return nullptr;
        reading.aircraft.reserve(16);
        if (more() && *m_at == ']') {
            ++m_at;
        } else {
            for (;;) {
                if (!more() || *m_at != '{')
                    return other();
                SharedAircraft& a = reading.aircraft.emplace_back();
                if (!usualAircraft(a)) {
                    a = SharedAircraft{};
                    if (!aircraft(a))
                        return other();
                }
                if (more() && *m_at == ',') {
                    ++m_at;
                    continue;
                }
                if (!more() || *m_at != ']')
                    return other();
                ++m_at;
                break;
            }
        }
        bool partial = false;
        if (!expect(R"(,"partial":false)")) {
            if (!expect(R"(,"partial":true)"))
                return other();
            partial = true;
        }
        std::string_view status;
        if (!expect(R"(,"status":)") || !textInto(status))
            return other();
        std::size_t known = kStatusRaw.size();
        for (std::size_t i = 0; i < kStatusRaw.size(); ++i) {
            if (status == kStatusRaw[i])
                known = i;
        }
        if (known == kStatusRaw.size())
            return other();
        std::optional<SharedNumber> until;
        if (expect(R"(,"validUntil":)")) {
            SharedNumber read;
            if (!numberInto(read))
                return other();
            until = read;
        }
        if (!expect("}"))
            return other();
        reading.status = SharedFlights::Status(known);
        reading.partial = partial;
        reading.validUntil = until;
        return m_at;
    }

    // The record opening here in the form the app writes (its keys in order, once each,
    // the optional ones present only when set, compact, no escapes), read into `a`, which
    // must be as constructed. False (where `m_at` is then) for any other, which aircraft()
    // then reads from the brace: its members are then matched one by one.
    bool usualAircraft(SharedAircraft& a) {
        const char* const start = m_at;
        bool usual = true;
        if (expect(R"({"altitudeFeet":)")) {
            SharedNumber feet;
            usual = numberInto(feet) && expect(R"(,"direction":)");
            a.altitudeFeet = feet;
        } else {
            usual = expect(R"({"direction":)");
        }
        usual = usual && textInto(a.direction) && expect(R"(,"distanceKm":)") && numberInto(a.distanceKm) &&
                expect(R"(,"hex":)") && textInto(a.hex) && expect(R"(,"identity":)") && textInto(a.identity) &&
                expect(R"(,"observedAt":)") && numberInto(a.observedAt) &&
                optionalText(R"(,"registration":)", a.registration) && optionalText(R"(,"routeHint":)", a.routeHint) &&
                optionalText(R"(,"type":)", a.type) && expect("}");
        if (!usual)
            m_at = start;
        return usual;
    }

    // Past `bytes` (a literal of at most 16) when they open here: compared as two words
    // that may overlap, where memcmp would be a call.
    template <std::size_t N>
    [[gnu::always_inline]] bool expect(const char (&bytes)[N]) {
        constexpr std::size_t size = N - 1;
        static_assert(size <= 16);
        if (m_end - m_at < std::ptrdiff_t(size))
            return false;
        if constexpr (size >= 8) {
            std::uint64_t head, tail, headWanted, tailWanted;
            std::memcpy(&head, m_at, 8);
            std::memcpy(&tail, m_at + size - 8, 8);
            std::memcpy(&headWanted, bytes, 8);
            std::memcpy(&tailWanted, bytes + size - 8, 8);
            if (((head ^ headWanted) | (tail ^ tailWanted)) != 0)
                return false;
        } else if (std::memcmp(m_at, bytes, size) != 0) {
            return false;
        }
        m_at += size;
        return true;
    }

    [[gnu::always_inline]] bool textInto(std::string_view& into) {
        const char* const opened = m_at;
        if (!more() || *m_at != '"' || !text())
            return false;
        into = std::string_view(opened + 1, std::size_t(m_at - opened - 2));
        return true;
    }

    [[gnu::always_inline]] bool numberInto(SharedNumber& into) {
        if (!more() || !(*m_at == '-' || isScanDigit(*m_at)))
            return false;
        return number(into);
    }

    // True past the member under `key` read into `into`, and when it is not there.
    template <std::size_t N>
    [[gnu::always_inline]] bool optionalText(const char (&key)[N], std::optional<std::string_view>& into) {
        if (!expect(key))
            return true;
        std::string_view read;
        if (!textInto(read))
            return false;
        into = read;
        return true;
    }

    // The record opening here, each member read into `a` as it is checked. As in
    // fillAircraft, the last of each key counts, a member missing or null is absent, and
    // one of the wrong type fails the record.
    bool aircraft(SharedAircraft& a) {
        // Per key (a bit by its index in kAircraftKeys): read last, or of the wrong type last.
        std::uint32_t read = 0;
        std::uint32_t wrong = 0;
        const auto mark = [&](int index, bool isRead, bool isWrong) {
            if (index < 0)
                return;
            const std::uint32_t bit = std::uint32_t(1) << index;
            read = isRead ? read | bit : read & ~bit;
            wrong = isWrong ? wrong | bit : wrong & ~bit;
        };
        if (!openedEmpty('}')) {
            for (;;) {
                // A known key, as the app writes it, matched in place.
                int index = more() && *m_at == '"' && m_end - m_at > 17 ? plainAircraftKey(m_at + 1) : -1;
                if (index >= 0) {
                    m_at += kAircraftKeys[std::size_t(index)].size() + 2;
                    if (more() && *m_at == ':' && m_end - m_at > 1 && static_cast<unsigned char>(m_at[1]) > ' ') {
                        ++m_at;  // compact, as the app writes it
                    } else {
                        space();
                        if (!more() || *m_at != ':')
                            return false;
                        ++m_at;
                        space();
                    }
                } else {
                    std::string_view key;
                    if (!keyAndColon(key))
                        return false;
                    index = aircraftKey(key);
                }
                const char first = more() ? *m_at : '\0';
                const char* start = m_at;
                if (first == '"') {
                    if (!text())
                        return false;
                    const std::string_view inner(start + 1, std::size_t(m_at - start - 2));
                    bool right = true;
                    switch (index) {
                    case -1:
                        break;
                    case 0:
                        a.hex = inner;
                        break;
                    case 1:
                        a.identity = inner;
                        break;
                    case 2:
                        a.type = inner;
                        break;
                    case 3:
                        a.registration = inner;
                        break;
                    case 4:
                        a.routeHint = inner;
                        break;
                    case 6:
                        a.direction = inner;
                        break;
                    default:
                        right = false;  // a number's member
                    }
                    mark(index, right, !right);
                } else if (first == '-' || isScanDigit(first)) {
                    // Read once, as it is checked.
                    SharedNumber read;
                    if (!number(read))
                        return false;
                    const SharedNumber* number = &read;
                    bool right = true;
                    switch (index) {
                    case -1:
                        break;
                    case 5:
                        a.distanceKm = *number;
                        break;
                    case 7:
                        a.altitudeFeet = *number;
                        break;
                    case 8:
                        a.observedAt = *number;
                        break;
                    default:
                        right = false;  // a text's member
                    }
                    mark(index, right, !right);
                } else {
                    if (!value(3))
                        return false;
                    // Null: absent, neither read nor wrong.
                    mark(index, false, std::string_view(start, std::size_t(m_at - start)) != "null");
                }
                const int after = next('}');
                if (after < 0)
                    return false;
                if (after == 0)
                    break;
            }
        }
        if (wrong != 0)
            return false;
        if (!(read & (1u << 2)))
            a.type.reset();
        if (!(read & (1u << 3)))
            a.registration.reset();
        if (!(read & (1u << 4)))
            a.routeHint.reset();
        if (!(read & (1u << 7)))
            a.altitudeFeet.reset();
        constexpr std::uint32_t required = 1u << 0 | 1u << 1 | 1u << 5 | 1u << 6 | 1u << 8;  // hex, identity, distanceKm, direction, observedAt
        return (read & required) == required;
    }

    const char* m_at;
    const char* m_end;
};

std::string ownerName(uid_t uid) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return std::to_string(uid);
}

enum class WriteBlock { none, full, readOnly, otherOwner, denied, missing };

struct WriteCheck {
    WriteBlock block = WriteBlock::none;
    std::string owner;
};

// The block a failed access check on `name` stands for.
std::optional<WriteCheck> accessWriteBlock(const std::string& name, int mode) {
    if (::faccessat(AT_FDCWD, name.c_str(), mode, AT_EACCESS) == 0)
        return std::nullopt;
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR)
        return WriteCheck{WriteBlock::missing, {}};
    if (error == EROFS)
        return WriteCheck{WriteBlock::readOnly, {}};
    struct stat info {};
    if (::stat(name.c_str(), &info) == 0 && info.st_uid != ::geteuid())
        return WriteCheck{WriteBlock::otherOwner, ownerName(info.st_uid)};
    return WriteCheck{error == EPERM ? WriteBlock::readOnly : WriteBlock::denied, {}};
}

// An immutable folder passes the access check even for its owner.
bool markedImmutable(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    int flags = 0;
    const bool marked = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL));
    ::close(fd);
    return marked;
}

WriteCheck whyUnwritable(const std::string& folder) {
    if (auto blocked = accessWriteBlock(folder, W_OK | X_OK))
        return *blocked;
    if (markedImmutable(folder))
        return {WriteBlock::readOnly, {}};
    struct statvfs space {};
    if (::statvfs(folder.c_str(), &space) == 0) {
        if (space.f_flag & ST_RDONLY)
            return {WriteBlock::readOnly, {}};
        // A write needs a few blocks for the new copy beside the old one.
        if (space.f_bavail * space.f_frsize < 64 * 1024)
            return {WriteBlock::full, {}};
    }
    return {};
}

// memberLess without a call, for the members ordered on every read: two keys not both
// written with escapes order by their bytes.
[[gnu::always_inline]] inline bool keyBefore(std::string_view a, bool aEscaped, std::string_view b, bool bEscaped) {
    if (aEscaped && bEscaped)
        return memberLess(a, aEscaped, b, bEscaped);
    // Most keys in order differ in their first byte: ordered by it without the loop.
    if (!a.empty() && !b.empty() && a[0] != b[0])
        return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (a[i] != b[i])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    }
    return a.size() < b.size();
}

// A number written without an exponent (61.0, 2.50, -0) as writeJson writes what the
// reader reads for it, found without building it; none for any other value, and for a
// whole number past 2^53, which the reader keeps as an exact integer.
std::optional<std::string> plainNumberWritten(std::string_view bytes) {
    if (bytes.empty() || !(bytes.front() == '-' || (bytes.front() >= '0' && bytes.front() <= '9')))
        return std::nullopt;
    const auto plain = readPlainNumber(bytes);
    constexpr double exact = 9007199254740992.0;  // 2^53
    if (!plain || (std::trunc(plain->value) == plain->value && std::fabs(plain->value) > exact))
        return std::nullopt;
    std::string written;
    writeJsonNumber(written, plain->value);
    return written;
}

// The members in the order the writer writes them; of two with one key, the last.
std::vector<JsonMemberSpan> sortedMembers(std::vector<JsonMemberSpan> members) {
    const auto less = [&](std::uint32_t a, std::uint32_t b) {
        return keyBefore(members[a].key, members[a].escaped, members[b].key, members[b].escaped);
    };
    bool sorted = true;
    for (const JsonMemberSpan* m = members.data() + 1; sorted && m < members.data() + members.size(); ++m)
        sorted = keyBefore(m[-1].key, m[-1].escaped, m->key, m->escaped);
    if (sorted)
        return members;  // as the app writes it: in order, once each
    std::vector<std::uint32_t> order(members.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = std::uint32_t(i);
    std::stable_sort(order.begin(), order.end(), less);
    std::vector<JsonMemberSpan> kept;
    kept.reserve(members.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i + 1 < order.size() && members[order[i + 1]].key == members[order[i]].key)
            continue;
        kept.push_back(std::move(members[order[i]]));
    }
    return kept;
}

}  // namespace

std::optional<SharedFlights> SharedFlights::read(std::string_view bytes) {
    if (!bytes.starts_with('{'))
        return std::nullopt;
    SharedFlights reading;
    std::optional<std::string_view> status;
    std::optional<std::string_view> validUntil;
    std::optional<std::string_view> partial;
    bool aircraftRead = true;  // false: the last list of aircraft does not read
    for (CheckedWalk walk(bytes, false); walk.next();) {
        const std::string_view key = walk.key();
        if (key == "status") {
            status = walk.value();
        } else if (key == "validUntil") {
            validUntil = walk.value();
        } else if (key == "partial") {
            partial = walk.value();
        } else if (key == "aircraft") {
            // Of two lists the last counts. A list is read where it lies, in one pass.
            reading.aircraft.clear();
            reading.aircraft.reserve(16);  // a reading's usual count, without growing on the way
            const char* end = *walk.valueStart() == '['
                                  ? readAircraftList(walk.valueStart(), walk.end(), reading.aircraft, reading.decoded)
                                  : nullptr;
            if (end)
                walk.valueEndsAt(end);
            aircraftRead = end || walk.value() == "null";
        }
    }
    if (!aircraftRead || !finishFlights(reading, status, validUntil, numberOf(validUntil), partial))
        return std::nullopt;
    return reading;
}

const char* SharedFlights::scan(const char* at, const char* end, SharedFlights& reading) {
    return FlightsScan(at, end).run(reading);
}

JsonValue SharedFlights::currentAt(double at) const {
    const bool live = liveAt(at);
    JsonValue o = JsonValue::makeObject();
    JsonValue list = JsonValue::makeArray();
    if (live) {
        for (const SharedAircraft& a : aircraft) {
            if (a.isFresh(at))
                list.items.push_back(aircraftJson(a));
        }
    }
    const Status shown = live ? Status::live : status == Status::live ? Status::stale : status;
    o.members.push_back({"aircraft", std::move(list)});
    o.members.push_back({"partial", JsonValue::makeBool(live && partial)});
    o.members.push_back({"status", JsonValue::makeText(std::string(kStatusRaw[std::size_t(shown)]))});
    if (live)
        o.members.push_back({"validUntil", JsonValue::makeNumber(validUntil->value)});
    return o;
}

void SharedFlights::writeCurrentAtEscaped(double at, std::string& out) const {
    const bool live = liveAt(at);
    // Room made once: the keys and brackets (under 160 bytes an aircraft), three numbers
    // of at most 32 bytes, six texts of at most 8 bytes per byte and 4 more.
    std::size_t room = 128;
    if (live) {
        for (const SharedAircraft& a : aircraft) {
            room += 160 + 3 * 32 + 6 * 4 +
                    8 * (a.hex.size() + a.identity.size() + a.direction.size() + (a.type ? a.type->size() : 0) +
                         (a.registration ? a.registration->size() : 0) + (a.routeHint ? a.routeHint->size() : 0));
        }
    }
    const std::size_t before = out.size();
    out.resize_and_overwrite(before + room, [&](char* data, std::size_t) {
        char* w = data + before;
        const auto put = [&](std::string_view piece) {
            std::memcpy(w, piece.data(), piece.size());
            w += piece.size();
        };
        const auto number = [&](const SharedNumber& n) {
            if (n.text.empty())
                w = writeJsonNumberAt(w, n.value);
            else
                put(n.text);
        };
        put(R"({\"aircraft\":[)");
        bool first = true;
        if (live) {
            // Keys in the order aircraftJson gives them.
            for (const SharedAircraft& a : aircraft) {
                if (!a.isFresh(at))
                    continue;
                put(first ? "{" : ",{");
                first = false;
                if (a.altitudeFeet) {
                    put(R"(\"altitudeFeet\":)");
                    number(*a.altitudeFeet);
                    put(",");
                }
                put(R"(\"direction\":)");
                w = writeJsonTextEscapedAt(w, a.direction);
                put(R"(,\"distanceKm\":)");
                number(a.distanceKm);
                put(R"(,\"hex\":)");
                w = writeJsonTextEscapedAt(w, a.hex);
                put(R"(,\"identity\":)");
                w = writeJsonTextEscapedAt(w, a.identity);
                put(R"(,\"observedAt\":)");
                number(a.observedAt);
                if (a.registration) {
                    put(R"(,\"registration\":)");
                    w = writeJsonTextEscapedAt(w, *a.registration);
                }
                if (a.routeHint) {
                    put(R"(,\"routeHint\":)");
                    w = writeJsonTextEscapedAt(w, *a.routeHint);
                }
                if (a.type) {
                    put(R"(,\"type\":)");
                    w = writeJsonTextEscapedAt(w, *a.type);
                }
                put("}");
            }
        }
        const Status shown = live ? Status::live : status == Status::live ? Status::stale : status;
        put(R"(],\"partial\":)");
        put(live && partial ? "true" : "false");
        put(R"(,\"status\":\")");
        put(kStatusRaw[std::size_t(shown)]);
        put(R"(\")");
        if (live) {
            put(R"(,\"validUntil\":)");
            number(*validUntil);
        }
        put("}");
        return std::size_t(w - data);
    });
}

std::string notRunningMessage() {
    return "Turn on Enable status tools in Quillmoor Settings \u2192 Agent tools, and keep Quillmoor running.";
}

std::string staleMessage() {
    return "Quillmoor\u2019s readings are stale. Open Quillmoor and reconnect.";
}

std::optional<std::string> unwritableFolderMessage(const std::string& folder) {
    const WriteCheck why = whyUnwritable(folder);
    std::string reason;
    switch (why.block) {
    case WriteBlock::full:
        reason = "its disk is full";
        break;
    case WriteBlock::readOnly:
        reason = "it is read-only";
        break;
    case WriteBlock::otherOwner:
        reason = "it belongs to " + why.owner;
        break;
    case WriteBlock::denied:
        reason = "it has no write permission";
        break;
    case WriteBlock::missing:
    case WriteBlock::none:
        return std::nullopt;
    }
    return "Quillmoor can\u2019t write its data folder " + folder + " (" + reason +
           "), so it has no status to share. Make the folder yours and writable, then restart Quillmoor.";
}

std::string cleanPath(const std::string& path) {
    const bool absolute = path.starts_with('/');
    std::vector<std::string_view> parts;
    std::string_view rest(path);
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == ".." && !parts.empty() && parts.back() != "..") {
            parts.pop_back();
            continue;
        }
        if (part == ".." && absolute)
            continue;
        parts.push_back(part);
    }
    std::string clean = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            clean += '/';
        clean += parts[i];
    }
    return clean.empty() ? "." : clean;
}

AgentStateFile::AgentStateFile(std::string directory)
    : m_directory(std::move(directory)),
      m_path(m_directory + "/agent-state.json"),
      m_folder(cleanPath(m_directory)) {}

std::expected<JsonValue, std::string> AgentStateFile::load(double now) {
    refresh();
    if (auto refused = refusal(now))
        return std::unexpected(std::move(*refused));
    return stateAt(now);
}

std::expected<std::string_view, std::string> AgentStateFile::statusTail(double now) {
    refresh();
    if (auto refused = refusal(now))
        return std::unexpected(std::move(*refused));
    return keptTail(now);
}

std::optional<std::string> AgentStateFile::appendStatusTail(double now, std::string& out) {
    refresh();
    if (auto refused = refusal(now))
        return refused;
    if (m_identity) {
        out += keptTail(now);
        return std::nullopt;
    }
    // Not kept: the next call reads the file again, so the answer is never served twice.
    ++m_renders;
    out += kTailOpen;
    writeStatusEscaped(now, out);
    out += kTailClose;
    return std::nullopt;
}

// The answer for the reading in hand, rendered again only when it may differ.
std::string_view AgentStateFile::keptTail(double now) {
    keyAt(now, &m_key);
    if (m_renderedKey && *m_renderedKey == m_key)
        return m_rendered;
    m_renderedKey.reset();
    ++m_renders;
    m_rendered.clear();
    m_rendered += kTailOpen;
    writeStatusEscaped(now, m_rendered);
    m_rendered += kTailClose;
    m_renderedKey = m_key;
    return m_rendered;
}

// The state without its sessions, its flights re-timed to `now`, as the writer writes
// it, escaped as the text of the reply's string: the members written as the writer writes
// them are copied, the others read and written again. Members that lie side by side in the
// file, each written `"key":value` in the writer's form, are copied as one run with the
// commas between them.
void AgentStateFile::writeStatusEscaped(double now, std::string& out) const {
    out += '{';
    bool first = true;
    const std::string_view bytes = m_parsed.bytes;
    constexpr std::size_t none = std::string_view::npos;
    std::size_t runStart = none;
    std::size_t runEnd = 0;
    const auto flush = [&] {
        if (runStart == none)
            return;
        if (!first)
            out += ',';
        first = false;
        writeJsonSpanEscaped(out, bytes.substr(runStart, runEnd - runStart));
        runStart = none;
    };
    const auto key = [&](std::string_view name, bool escaped) {
        flush();
        std::string_view shown = name;
        if (!escaped && shown.starts_with("\xEF\xBB\xBF"))
            shown.remove_prefix(3);
        const std::size_t before = out.size();
        out.resize_and_overwrite(before + 8 * shown.size() + 6, [&](char* data, std::size_t) {
            char* w = data + before;
            if (!first)
                *w++ = ',';
            w = writeJsonTextEscapedAt(w, shown);
            *w++ = ':';
            return std::size_t(w - data);
        });
        first = false;
    };
    bool flightsWritten = false;
    const auto flights = [&] {
        flush();
        out += first ? R"(\"flights\":)" : R"(,\"flights\":)";  // the key as key() writes it
        first = false;
        m_parsed.flights.writeCurrentAtEscaped(now, out);
        flightsWritten = true;
    };
    std::string& written = m_scratch;
    for (const JsonMemberSpan& member : m_parsed.members) {
        if (member.key == "threads")
            continue;
        if (member.key == "flights") {
            flights();
            continue;
        }
        if (!flightsWritten && !keyBefore(member.key, member.escaped, "flights", false))
            flights();
        // A key without escapes reads as its bytes: written right before `":`, the member's
        // bytes from the key's quotation mark are what the writer writes (its slashes aside).
        const std::size_t offset = member.value.offset;
        const std::size_t keySize = member.key.size();
        if (member.canonical && !member.escaped && offset >= keySize + 3 && bytes[offset - 1] == ':' &&
            bytes[offset - 2] == '"' && !member.key.starts_with("\xEF\xBB\xBF")) {
            const std::size_t start = offset - keySize - 3;
            if (runStart == none || start != runEnd + 1) {
                flush();
                runStart = start;
            }
            runEnd = offset + member.value.length;
            continue;
        }
        key(member.key, member.escaped);
        if (member.skipped) {
            out += "null";  // a key the reader takes for the sessions'
            continue;
        }
        const std::string_view value = bytes.substr(offset, member.value.length);
        if (member.canonical) {
            writeJsonSpanEscaped(out, value);
        } else if (const auto number = plainNumberWritten(value)) {
            out += *number;  // digits, signs and points need no escape
        } else if (const auto read = readJsonValue(value)) {
            written.clear();
            writeJson(written, *read, true);
            writeJsonEscaped(out, written);
        } else {
            out += "null";  // not reached: the bytes were checked with the file
        }
    }
    flush();
    if (!flightsWritten)
        flights();
    out += '}';
}

AgentStateFile::Identity AgentStateFile::identityOf(const struct stat& info) {
    return {std::uint64_t(info.st_dev), std::uint64_t(info.st_ino), std::int64_t(info.st_size),
            nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
}

AgentStateFile::~AgentStateFile() {
    closeHeld();
}

void AgentStateFile::closeHeld() {
    m_mapped.reset();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

// Reads the file again unless it is the one last read and has not changed since. The
// handle is kept while the name still leads to its inode: a file changed in place is
// read again through it, a file replaced (the app's rewrite) is opened anew.
void AgentStateFile::refresh() {
    if (!m_identity && m_fd < 0) {
        read(nullptr);
        return;
    }
    struct stat info {};
    if (::stat(m_path.c_str(), &info) != 0) {
        closeHeld();
        read(nullptr);
        return;
    }
    if (m_identity && identityOf(info) == *m_identity)
        return;
    const bool held = m_fd >= 0 && std::uint64_t(info.st_dev) == m_heldDevice && std::uint64_t(info.st_ino) == m_heldInode;
    if (!held)
        closeHeld();
    read(held ? &info : nullptr);
}

// Reads the file from its handle: only a regular file, never blocking on a FIFO or
// device, and never more than one byte past the limit, so a file swapped or growing
// under us cannot defeat the cap. `held`: the stat of the inode the kept handle reads
// (its type was checked on the handle when it was opened, and an inode keeps its type).
void AgentStateFile::read(const struct stat* held) {
    m_identity.reset();
    std::vector<JsonMemberSpan> room = std::move(m_parsed.members);  // kept for the next reading
    std::vector<SharedAircraft> aircraftRoom = std::move(m_parsed.flights.aircraft);  // likewise
    m_parsed.reset();
    m_renderedKey.reset();

    struct stat opened {};
    if (!held) {
        closeHeld();
        // Without the access time: a read after every rewrite would otherwise write the
        // inode back (only the owner may ask; anyone else reads as usual).
        int fd = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOATIME);
        if (fd < 0 && errno == EPERM)
            fd = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            m_parsed.missing = errno == ENOENT || errno == EACCES;
            return;
        }
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            return;
        }
        m_fd = fd;
        m_heldDevice = std::uint64_t(opened.st_dev);
        m_heldInode = std::uint64_t(opened.st_ino);
        held = &opened;
    }
    if (held->st_size < 0 || held->st_size > kStateFileLimit)
        return;
    const Identity identity = identityOf(*held);
    const bool keep = settled(identity.modifiedNs);

    // Left uninitialised: only the pages a read fills are ever touched.
    constexpr std::size_t capacity = std::size_t(kStateFileLimit) + 1;
    if (!m_buffer)
        m_buffer.reset(new char[capacity]);
    ++m_reads;
    // Through the mapping when it can: the same bytes as a read, without the kernel's copy
    // of them. The file shrinking in place under the copy sends it to a read.
    const std::size_t size = std::size_t(held->st_size);
    const bool mapped = m_mapped.cover(m_fd, size) && m_mapped.copyTo(m_buffer.get(), size);
    if (!mapped)
        m_mapped.reset();
    std::size_t total = mapped ? size : 0;
    while (!mapped && total < capacity) {
        const std::size_t wanted = capacity - total;
        const ssize_t n = ::pread(m_fd, m_buffer.get() + total, wanted, off_t(total));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        total += std::size_t(n);
        // A regular file reads short only at its end.
        if (std::size_t(n) < wanted)
            break;
    }
    if (total > std::size_t(kStateFileLimit))
        return;

    // The whole file is checked, but only what get_status shows is read, and of that only
    // what is not written as the writer writes it is built; the sessions, most of the
    // file, are built only for a request that shows them.
    const std::string_view bytes(m_buffer.get(), total);
    // The flights are checked and read in one pass where they take the usual form.
    struct : JsonValueScan {
        const char* scan(const char* at, const char* end) override {
            // The aircraft's room is kept: the pass empties it, and a reading reads into it
            // without an allocation.
            std::vector<SharedAircraft> room = std::move(reading.aircraft);
            reading = SharedFlights{};
            reading.aircraft = std::move(room);
            const char* past = SharedFlights::scan(at, end, reading);
            start = past ? at : nullptr;
            return past;
        }
        SharedFlights reading;
        const char* start = nullptr;  // of the last value read
    } flights;
    flights.reading.aircraft = std::move(aircraftRoom);
    auto document = readJsonMembers(bytes, "threads", "flights", &flights, std::move(room));
    if (keep)
        m_identity = identity;
    if (!document || document->beyondDouble)
        return;
    m_parsed.bytes = bytes;
    m_parsed.keys = std::move(document->decodedKeys);
    m_parsed.members = sortedMembers(std::move(document->members));
    const auto find = [&](std::string_view name) -> const JsonMemberSpan* {
        for (const JsonMemberSpan& member : m_parsed.members) {
            if (member.key == name && !member.skipped)
                return &member;
        }
        return nullptr;
    };
    const auto value = [&](std::string_view name) -> std::optional<std::string_view> {
        const JsonMemberSpan* member = find(name);
        return member ? std::optional(bytes.substr(member->value.offset, member->value.length)) : std::nullopt;
    };
    // A value's bytes hold no white space around it: true is written "true".
    if (value("enabled") != "true")
        return;
    m_parsed.enabled = true;
    if (const JsonMemberSpan* member = find("writtenAt"); member && !std::isnan(member->decimal)) {
        m_parsed.writtenAt = member->decimal;  // proven as the file was checked
    } else if (const auto writtenAt = value("writtenAt")) {
        if (const auto plain = readPlainNumber(*writtenAt))
            m_parsed.writtenAt = plain->value;
        else if (const auto read = readJsonValue(*writtenAt); read && read->isNumber())
            m_parsed.writtenAt = read->toDouble();
    }
    // Read from its bytes, the reading stands only when it reads whole.
    for (auto member = m_parsed.members.rbegin(); member != m_parsed.members.rend(); ++member) {
        if (member->key.size() == 7 && std::memcmp(member->key.data(), "flights", 7) == 0 && !member->skipped) {
            if (flights.start == bytes.data() + member->value.offset)
                m_parsed.flights = std::move(flights.reading);
            else if (auto stored = SharedFlights::read(bytes.substr(member->value.offset, member->value.length)))
                m_parsed.flights = std::move(*stored);
            break;
        }
    }
}

std::optional<std::string> AgentStateFile::refusal(double now) const {
    // Without a file, or with an old one, a data folder the app cannot write (another
    // user's after a run as root, a read-only mount) is the reason to give.
    if (!m_parsed.enabled) {
        if (m_parsed.missing) {
            if (auto message = unwritableFolderMessage(m_folder))
                return message;
        }
        return notRunningMessage();
    }
    const std::optional<double> written = m_parsed.writtenAt;
    if (!written || !(now - *written < kStateMaxAge && *written <= now + kStateMaxLead))
        return unwritableFolderMessage(m_folder).value_or(staleMessage());
    return std::nullopt;
}

void AgentStateFile::keyAt(double now, AnswerKey* key) const {
    key->reading = m_reads;
    key->flightsLive = m_parsed.flights.liveAt(now);
    key->freshAircraft.clear();
    if (key->flightsLive) {
        for (const SharedAircraft& aircraft : m_parsed.flights.aircraft)
            key->freshAircraft.push_back(aircraft.isFresh(now));
    }
}

JsonValue AgentStateFile::stateAt(double now) {
    if (!m_parsed.state) {
        // The same bytes read before, so they read again.
        auto document = readJson(m_parsed.bytes, JsonReadOptions{.skipKey = "threads", .spanKey = {}, .rewrittenKey = {}});
        m_parsed.state = document ? std::move(document->value) : JsonValue::makeObject();
        if (m_parsed.state->find("threads")) {
            // The sessions; a number in them beyond a double makes them null.
            m_parsed.state->remove("threads");
            auto whole = readJson(m_parsed.bytes);
            const JsonValue* threads = whole && !whole->beyondDouble ? whole->value.find("threads") : nullptr;
            m_parsed.threads = threads ? *threads : JsonValue();
        }
    }
    JsonValue state = *m_parsed.state;
    if (m_parsed.threads)
        state.insert("threads", *m_parsed.threads);
    state.insert("flights", m_parsed.flights.currentAt(now));
    return state;
}

}  // namespace quillmoor::mcp::server
