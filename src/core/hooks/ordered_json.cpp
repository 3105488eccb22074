/*
 * Reads JSON into a tree that keeps member order, duplicate keys and the written form of numbers,
 * and writes such a tree back as indented text. parse() encodes its text and hands over to
 * parseUtf8(), where a Parser descends recursively through the bytes and gives up at the first
 * fault. Objects and arrays hold their contents in a shared Children block, so copies stay cheap
 * until set() changes one. serialized() walks the tree through appendValue(); whitespace is laid
 * out anew, and strings keep their characters but not always their escapes.
 */
#include "core/hooks/ordered_json.h"

#include <utility>

#include <QtCore/QSharedData>

#include "core/foundation/text.h"

using namespace Qt::StringLiterals;

namespace quillmoor {

// One block serves both containers: an object fills members, an array fills elements, and the
// other list stays empty.
struct OrderedJSON::Children : QSharedData {
    QList<Member> members;
    QList<OrderedJSON> elements;
};

namespace {

// members() and elements() return references, so a value of another kind needs an empty list that
// outlives the call.
const QList<OrderedJSON::Member> kNoMembers;
constexpr char kHexDigits[] = "0123456789abcdef";
const QList<OrderedJSON> kNoElements;

bool isAscii(QStringView text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

bool validUtf8(const unsigned char* bytes, qsizetype size) {
    const QByteArrayView all(reinterpret_cast<const char*>(bytes), size);
    for (qsizetype i = 0; i < size;) {
        const qsizetype length = utf8SequenceLength(all.sliced(i));
        // Zero marks a malformed sequence. It has to end the loop, since adding it to i would
        // never advance.
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

class Parser {
public:
    // Keeps a pointer into the bytes and does not copy them, so they must stay alive until
    // parseDocument() returns. The finished tree holds its own strings.
    explicit Parser(QByteArrayView bytes)
        : m_bytes(reinterpret_cast<const unsigned char*>(bytes.data())), m_size(bytes.size()) {}

    std::expected<OrderedJSON, ApprovalError> parseDocument() {
        skipWhitespace();
        OrderedJSON value = readValue(0);
        if (m_failed)
            return failure();
        skipWhitespace();
        // A document is one value: for "1 2" the 1 is read, and the 2 left over makes the whole
        // input fail.
        if (m_position < m_size)
            return std::unexpected(ApprovalError::invalidJSON(u"unexpected text after the value"_s));
        return value;
    }

private:
    std::unexpected<ApprovalError> failure() const { return std::unexpected(ApprovalError::invalidJSON(m_message)); }

    // Records the first fault; callers unwind as soon as m_failed is set.
    OrderedJSON fail(QString message) {
        if (!m_failed) {
            m_failed = true;
            m_message = std::move(message);
        }
        // Null is also the proper result for the word null, so callers have to test m_failed and
        // not the value returned.
        return OrderedJSON();
    }

    bool atEnd() const { return m_position >= m_size; }
    unsigned char peek() const { return m_bytes[m_position]; }

    void skipWhitespace() {
        while (m_position < m_size) {
            const unsigned char b = m_bytes[m_position];
            if (b != 0x20 && b != 0x0A && b != 0x0D && b != 0x09)
                return;
            ++m_position;
        }
    }

    bool expect(char character) {
        if (!atEnd() && peek() == static_cast<unsigned char>(character)) {
            ++m_position;
            return true;
        }
        fail(u"expected “"_s + QChar::fromLatin1(character) + u"”"_s);
        return false;
    }

    OrderedJSON readValue(int depth) {
        // The root is at depth 0 and each container adds one, so a value at maximumDepth is
        // accepted and one level deeper fails. This bounds the recursion, and with it the stack
        // that a long run of opening brackets can use.
        if (depth > OrderedJSON::maximumDepth)
            return fail(u"nested too deeply"_s);
        if (atEnd())
            return fail(u"unexpected end"_s);
        switch (peek()) {
        case '"': {
            QString text = readString();
            return m_failed ? OrderedJSON() : OrderedJSON::string(std::move(text));
        }
        case '[':
            return readArray(depth);
        case '{':
            return readObject(depth);
        case 't':
            return readWord("true") ? OrderedJSON::boolean(true) : OrderedJSON();
        case 'f':
            return readWord("false") ? OrderedJSON::boolean(false) : OrderedJSON();
        case 'n':
            // The result can be ignored: both outcomes return null, and on a mismatch readWord has
            // already set m_failed.
            readWord("null");
            return OrderedJSON();
        default:
            return readNumber();
        }
    }

    OrderedJSON readObject(int depth) {
        ++m_position;
        skipWhitespace();
        QList<OrderedJSON::Member> members;
        // The empty object is settled before the loop, so a closing brace after a comma, as in
        // {"a":1,}, meets the test for a key and fails.
        if (!atEnd() && peek() == '}') {
            ++m_position;
            return OrderedJSON::object();
        }
        while (true) {
            skipWhitespace();
            if (atEnd() || peek() != '"')
                return fail(u"expected a key"_s);
            QString key = readString();
            if (m_failed)
                return OrderedJSON();
            skipWhitespace();
            if (!expect(':'))
                return OrderedJSON();
            skipWhitespace();
            OrderedJSON value = readValue(depth + 1);
            if (m_failed)
                return OrderedJSON();
            // Duplicate keys stay as separate members in the order read.
            members.append(OrderedJSON::Member(std::move(key), std::move(value)));
            skipWhitespace();
            if (atEnd())
                return fail(u"unterminated object"_s);
            if (peek() == ',') {
                ++m_position;
                continue;
            }
            if (!expect('}'))
                return OrderedJSON();
            return OrderedJSON::object(std::move(members));
        }
    }

    OrderedJSON readArray(int depth) {
        ++m_position;
        skipWhitespace();
        QList<OrderedJSON> elements;
        // Tested once, before the loop: in [1,] the loop goes on to readValue, which meets the
        // closing bracket and reports an invalid value.
        if (!atEnd() && peek() == ']') {
            ++m_position;
            return OrderedJSON::array();
        }
        while (true) {
            skipWhitespace();
            OrderedJSON value = readValue(depth + 1);
            if (m_failed)
                return OrderedJSON();
            elements.append(std::move(value));
            skipWhitespace();
            if (atEnd())
                return fail(u"unterminated array"_s);
            if (peek() == ',') {
                ++m_position;
                continue;
            }
            if (!expect(']'))
                return OrderedJSON();
            return OrderedJSON::array(std::move(elements));
        }
    }

    bool readWord(const char* word) {
        const qsizetype length = qsizetype(qstrlen(word));
        // The length test comes first, since memcmp must not read past the end. The match is by
        // prefix: "trueish" gives true here, and the leftover "ish" is refused by the caller.
        if (m_size - m_position < length || memcmp(m_bytes + m_position, word, size_t(length)) != 0) {
            fail(u"unexpected text"_s);
            return false;
        }
        m_position += length;
        return true;
    }

    // Looser than the grammar: it finds how far the run goes and isNumberText judges the form, so
    // 1-2 is refused as a whole and not read as 1.
    static bool isNumberByte(unsigned char b) {
        return (b >= '0' && b <= '9') || b == '+' || b == '-' || b == '.' || b == 'e' || b == 'E';
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, matched over the whole run.
    static bool isNumberText(const unsigned char* s, qsizetype n) {
        qsizetype i = 0;
        auto digit = [&](qsizetype k) { return k < n && s[k] >= '0' && s[k] <= '9'; };
        if (i < n && s[i] == '-')
            ++i;
        if (!digit(i))
            return false;
        // A leading zero stands alone: for 01 the scan stops with i = 1 and n = 2, so the final
        // comparison rejects it.
        if (s[i] == '0') {
            ++i;
        } else {
            while (digit(i))
                ++i;
        }
        if (i < n && s[i] == '.') {
            ++i;
            if (!digit(i))
                return false;
            while (digit(i))
                ++i;
        }
        if (i < n && (s[i] == 'e' || s[i] == 'E')) {
            ++i;
            if (i < n && (s[i] == '+' || s[i] == '-'))
                ++i;
            if (!digit(i))
                return false;
            while (digit(i))
                ++i;
        }
        return i == n;
    }

    OrderedJSON readNumber() {
        const qsizetype start = m_position;
        while (m_position < m_size && isNumberByte(m_bytes[m_position]))
            ++m_position;
        const qsizetype length = m_position - start;
        // Bytes that can start no value also end here, with a run of length zero.
        if (length == 0 || !isNumberText(m_bytes + start, length))
            return fail(u"invalid value"_s);
        // The text is kept as written and not converted, so 1.0 stays 1.0 and a long integer loses
        // no digits. The run is plain ASCII by now, which makes Latin-1 decoding exact.
        return OrderedJSON::number(QString::fromLatin1(reinterpret_cast<const char*>(m_bytes + start), length));
    }

    // Appends the bytes from runStart up to the current position. They are checked first because
    // QString::fromUtf8 replaces malformed input with U+FFFD instead of reporting it.
    bool flushRun(QString& result, qsizetype runStart) {
        const qsizetype length = m_position - runStart;
        if (length == 0)
            return true;
        if (!validUtf8(m_bytes + runStart, length)) {
            fail(u"invalid UTF-8"_s);
            return false;
        }
        result += QString::fromUtf8(reinterpret_cast<const char*>(m_bytes + runStart), length);
        return true;
    }

    // Ordinary bytes are passed over and copied as one run at the next quotation mark or
    // backslash: "a\tb" gives the run a, the escape, then the run b. The bytes of a multi-byte
    // UTF-8 character are 0x80 or above, so none is mistaken for a quotation mark, a backslash or
    // a control character.
    QString readString() {
        ++m_position;  // the opening quotation mark
        QString result;
        qsizetype runStart = m_position;
        while (true) {
            if (atEnd()) {
                fail(u"unterminated string"_s);
                return {};
            }
            const unsigned char b = peek();
            if (b < 0x20) {
                fail(u"control character in a string"_s);
                return {};
            }
            if (b == '"') {
                if (!flushRun(result, runStart))
                    return {};
                ++m_position;
                return result;
            }
            if (b == '\\') {
                if (!flushRun(result, runStart))
                    return {};
                ++m_position;
                const std::optional<char32_t> scalar = readEscape();
                if (!scalar)
                    return {};
                if (*scalar >= 0xD800 && *scalar <= 0xDFFF)
                    result += QChar(char16_t(*scalar));  // a lone surrogate, kept for writing back
                else
                    result += QString::fromUcs4(&*scalar, 1);
                // The next run starts after the escape; otherwise the escape's own bytes would be
                // copied too.
                runStart = m_position;
                continue;
            }
            ++m_position;
        }
    }

    std::optional<char16_t> readHex4() {
        if (m_size - m_position < 4) {
            fail(u"invalid escape"_s);
            return std::nullopt;
        }
        char16_t unit = 0;
        for (int k = 0; k < 4; ++k) {
            const unsigned char b = m_bytes[m_position + k];
            int digit = 0;
            if (b >= '0' && b <= '9')
                digit = b - '0';
            else if (b >= 'a' && b <= 'f')
                digit = b - 'a' + 10;
            else if (b >= 'A' && b <= 'F')
                digit = b - 'A' + 10;
            else {
                fail(u"invalid escape"_s);
                return std::nullopt;
            }
            // Each new digit moves the earlier ones up by four bits: 00e9 gives 0, 0, 14 and then
            // 14 * 16 + 9 = 233, which is U+00E9.
            unit = char16_t(unit * 16 + digit);
        }
        m_position += 4;
        return unit;
    }

    // The position is just after the backslash. A surrogate escape that is not half of a
    // pair gives that surrogate: the user wrote it, and the editors write it back.
    std::optional<char32_t> readEscape() {
        if (atEnd()) {
            fail(u"unterminated escape"_s);
            return std::nullopt;
        }
        const unsigned char letter = peek();
        ++m_position;
        switch (letter) {
        case '"':
        case '\\':
        case '/':
            return char32_t(letter);
        case 'b':
            return U'\u0008';
        case 'f':
            return U'\u000C';
        case 'n':
            return U'\u000A';
        case 'r':
            return U'\u000D';
        case 't':
            return U'\u0009';
        case 'u':
            break;
        default:
            fail(u"invalid escape"_s);
            return std::nullopt;
        }
        const std::optional<char16_t> unit = readHex4();
        if (!unit)
            return std::nullopt;
        if (*unit >= 0xD800 && *unit <= 0xDBFF) {
            if (m_size - m_position >= 2 && m_bytes[m_position] == '\\' && m_bytes[m_position + 1] == 'u') {
                const qsizetype secondEscape = m_position;
                m_position += 2;
                const std::optional<char16_t> low = readHex4();
                if (!low)
                    return std::nullopt;
                if (*low >= 0xDC00 && *low <= 0xDFFF)
                    return char32_t(0x10000 + (char32_t(*unit) - 0xD800) * 0x400 + (char32_t(*low) - 0xDC00));
                // Not a pair: the second escape is read again on its own.
                m_position = secondEscape;
            }
        }
        return char32_t(*unit);
    }

    const unsigned char* m_bytes;
    qsizetype m_size;
    qsizetype m_position = 0;
    bool m_failed = false;
    QString m_message;
};

void appendQuoted(QString& out, QStringView text) {
    out += u'"';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        switch (u) {
        case u'"':
            out += u"\\\""_s;
            continue;
        case u'\\':
            out += u"\\\\"_s;
            continue;
        case 0x08:
            out += u"\\b"_s;
            continue;
        case 0x09:
            out += u"\\t"_s;
            continue;
        case 0x0A:
            out += u"\\n"_s;
            continue;
        case 0x0C:
            out += u"\\f"_s;
            continue;
        case 0x0D:
            out += u"\\r"_s;
            continue;
        default:
            break;
        }
        if (u < 0x20) {
            out += u"\\u00"_s;
            out += QChar::fromLatin1(kHexDigits[u >> 4]);
            out += QChar::fromLatin1(kHexDigits[u & 0xF]);
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            // The extra step over the low half keeps the next turn from taking it for a surrogate
            // standing alone.
            out += text[++i];
        } else if (c.isSurrogate()) {
            // A surrogate standing alone is no Unicode scalar and has no UTF-8 form; it
            // is written back as the escape it was read from.
            out += u"\\u"_s;
            for (int shift = 12; shift >= 0; shift -= 4)
                out += QChar::fromLatin1(kHexDigits[(u >> shift) & 0xF]);
        } else {
            out += c;
        }
    }
    out += u'"';
}

void appendIndent(QString& out, QStringView indent, int level) {
    for (int i = 0; i < level; ++i)
        out += indent;
}

// level is the depth of the value itself: its contents are indented by level + 1 and its closing
// bracket by level. The first line gets no indent here, because for an element the caller has just
// written it and for a member the key comes before it.
void appendValue(QString& out, const OrderedJSON& value, QStringView indent, int level) {
    switch (value.kind()) {
    case OrderedJSON::Kind::null:
        out += u"null"_s;
        return;
    case OrderedJSON::Kind::boolean:
        out += *value.boolValue() ? u"true"_s : u"false"_s;
        return;
    case OrderedJSON::Kind::number:
        out += *value.numberText();
        return;
    case OrderedJSON::Kind::string:
        appendQuoted(out, *value.stringValue());
        return;
    case OrderedJSON::Kind::object: {
        const auto& members = value.members();
        if (members.isEmpty()) {
            out += u"{}"_s;
            return;
        }
        out += u"{\n"_s;
        for (qsizetype i = 0; i < members.size(); ++i) {
            appendIndent(out, indent, level + 1);
            appendQuoted(out, members[i].key);
            out += u": "_s;
            appendValue(out, members[i].value, indent, level + 1);
            out += i + 1 < members.size() ? u",\n"_s : u"\n"_s;
        }
        appendIndent(out, indent, level);
        out += u'}';
        return;
    }
    case OrderedJSON::Kind::array: {
        const auto& elements = value.elements();
        if (elements.isEmpty()) {
            out += u"[]"_s;
            return;
        }
        out += u"[\n"_s;
        for (qsizetype i = 0; i < elements.size(); ++i) {
            appendIndent(out, indent, level + 1);
            appendValue(out, elements[i], indent, level + 1);
            out += i + 1 < elements.size() ? u",\n"_s : u"\n"_s;
        }
        appendIndent(out, indent, level);
        out += u']';
        return;
    }
    }
}

}  // namespace

// Keys are equal when their NFC forms are: é as U+00E9 matches e followed by U+0301.
bool orderedJSONKeysEqual(QStringView a, QStringView b) {
    if (a == b)
        return true;
    // NFC leaves ASCII unchanged, so two different ASCII keys need no normalising. One ASCII side
    // is not enough: the Kelvin sign U+212A normalises to the letter K.
    if (isAscii(a) && isAscii(b))
        return false;
    return a.toString().normalized(QString::NormalizationForm_C) ==
           b.toString().normalized(QString::NormalizationForm_C);
}

// Defaulted here and not in the header, because copying and destroying the shared pointer needs
// the complete Children type.
OrderedJSON::OrderedJSON() = default;
OrderedJSON::OrderedJSON(const OrderedJSON&) = default;
OrderedJSON& OrderedJSON::operator=(const OrderedJSON&) = default;

// A moved-from value is null, so no container is ever left without its children.
OrderedJSON::OrderedJSON(OrderedJSON&& other) noexcept
    : m_kind(std::exchange(other.m_kind, Kind::null)),
      m_bool(other.m_bool),
      m_text(std::move(other.m_text)),
      m_children(std::move(other.m_children)) {}

// Resetting the source's kind makes members() and elements() on it return the empty lists instead
// of following a pointer that has been moved away.
OrderedJSON& OrderedJSON::operator=(OrderedJSON&& other) noexcept {
    m_kind = std::exchange(other.m_kind, Kind::null);
    m_bool = other.m_bool;
    m_text = std::move(other.m_text);
    m_children = std::move(other.m_children);
    return *this;
}
OrderedJSON::~OrderedJSON() = default;

// The block is created even for an empty list, so code that has tested the kind can follow
// m_children without a null check.
OrderedJSON OrderedJSON::object(QList<Member> members) {
    OrderedJSON value;
    value.m_kind = Kind::object;
    value.m_children = new Children;
    value.m_children->members = std::move(members);
    return value;
}

OrderedJSON OrderedJSON::array(QList<OrderedJSON> elements) {
    OrderedJSON value;
    value.m_kind = Kind::array;
    value.m_children = new Children;
    value.m_children->elements = std::move(elements);
    return value;
}

OrderedJSON OrderedJSON::string(QString text) {
    OrderedJSON value;
    value.m_kind = Kind::string;
    value.m_text = std::move(text);
    return value;
}

// The text is not checked against the number grammar and serialized() writes it unchanged, so the
// caller must pass a valid JSON number.
OrderedJSON OrderedJSON::number(QString text) {
    OrderedJSON value;
    value.m_kind = Kind::number;
    value.m_text = std::move(text);
    return value;
}

OrderedJSON OrderedJSON::number(qint64 value) {
    return number(QString::number(value));
}

OrderedJSON OrderedJSON::boolean(bool flag) {
    OrderedJSON value;
    value.m_kind = Kind::boolean;
    value.m_bool = flag;
    return value;
}

std::expected<OrderedJSON, ApprovalError> OrderedJSON::parse(QStringView text) {
    const QByteArray bytes = text.toUtf8();
    return parseUtf8(bytes);
}

std::expected<OrderedJSON, ApprovalError> OrderedJSON::parseUtf8(QByteArrayView bytes) {
    return Parser(bytes).parseDocument();
}

const QList<OrderedJSON::Member>& OrderedJSON::members() const {
    return m_kind == Kind::object ? m_children->members : kNoMembers;
}

const QList<OrderedJSON>& OrderedJSON::elements() const {
    return m_kind == Kind::array ? m_children->elements : kNoElements;
}

std::optional<QString> OrderedJSON::stringValue() const {
    if (m_kind != Kind::string)
        return std::nullopt;
    return m_text;
}

std::optional<QString> OrderedJSON::numberText() const {
    if (m_kind != Kind::number)
        return std::nullopt;
    return m_text;
}

std::optional<bool> OrderedJSON::boolValue() const {
    if (m_kind != Kind::boolean)
        return std::nullopt;
    return m_bool;
}

// Scans from the front, so the first of several equal keys wins. None means no such key or not an
// object; a member holding null gives a null value instead.
std::optional<OrderedJSON> OrderedJSON::operator[](QStringView key) const {
    if (m_kind != Kind::object)
        return std::nullopt;
    for (const Member& member : m_children->members) {
        if (orderedJSONKeysEqual(member.key, key))
            return member.value;
    }
    return std::nullopt;
}

// Changes the first matching member, which keeps its place and the spelling of its key; a new key
// goes to the end. Passing no value removes the member, or does nothing if there is none.
void OrderedJSON::set(QStringView key, std::optional<OrderedJSON> value) {
    if (m_kind != Kind::object)
        return;
    // Searching through the const pointer does not detach, so a call that changes nothing leaves a
    // shared block shared.
    const QList<Member>& current = std::as_const(m_children)->members;
    for (qsizetype i = 0; i < current.size(); ++i) {
        if (!orderedJSONKeysEqual(current[i].key, key))
            continue;
        // The index stays valid because the detached copy has the same order, but current may
        // still refer to the old block and must not be used from here on.
        QList<Member>& members = m_children->members;  // detaches a shared tree
        if (value)
            members[i].value = std::move(*value);
        else
            members.removeAt(i);
        return;
    }
    if (value)
        m_children->members.append(Member(key.toString(), std::move(*value)));
}

QString OrderedJSON::serialized(QStringView indent) const {
    QString out;
    appendValue(out, *this, indent, 0);
    return out;
}

// Numbers compare by their text, so 1.0 and 1 differ. Lists compare position by position, so the
// order of members counts.
bool OrderedJSON::operator==(const OrderedJSON& other) const {
    if (m_kind != other.m_kind)
        return false;
    switch (m_kind) {
    case Kind::null:
        return true;
    case Kind::boolean:
        return m_bool == other.m_bool;
    case Kind::string:
    case Kind::number:
        return m_text == other.m_text;
    case Kind::object:
        // Copies that still share a block are equal at once; comparing the pointers first saves
        // walking the tree.
        return m_children == other.m_children || m_children->members == other.m_children->members;
    case Kind::array:
        return m_children == other.m_children || m_children->elements == other.m_children->elements;
    }
    return false;
}

}  // namespace quillmoor
