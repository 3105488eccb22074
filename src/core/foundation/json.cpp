#include "core/foundation/json.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonParseError>
#include <QtCore/QVarLengthArray>

#include "core/foundation/text.h"

namespace quillmoor::json {

QString convertFromSnakeCase(QStringView key) {
    qsizetype first = 0;
    while (first < key.size() && key[first] == u'_')
        ++first;
    if (first == key.size())
        return key.toString();  // empty, or underscores only
    qsizetype last = key.size() - 1;
    while (last > first && key[last] == u'_')
        --last;
    const QStringView core = key.mid(first, last - first + 1);
    if (!core.contains(u'_'))
        return key.toString();

    QString result;
    result.reserve(key.size());
    result.append(key.left(first));
    bool firstPiece = true;
    for (QStringView piece : core.tokenize(u'_', Qt::SkipEmptyParts)) {
        if (firstPiece) {
            result.append(piece.toString().toLower());
            firstPiece = false;
        } else {
            result.append(piece.left(1).toString().toUpper());
            result.append(piece.mid(1).toString().toLower());
        }
    }
    result.append(key.mid(last + 1));
    return result;
}

QString DecodeError::description() const {
    const QString where = path.isEmpty() ? QStringLiteral("at the top level") : QStringLiteral("at \"%1\"").arg(path);
    switch (kind) {
    case Kind::invalidJson:
        return QStringLiteral("The data is not valid JSON: %1.").arg(message);
    case Kind::keyNotFound:
        return QStringLiteral("Missing key %1: %2.").arg(where, message);
    case Kind::valueNotFound:
        return QStringLiteral("Missing value %1: %2.").arg(where, message);
    case Kind::typeMismatch:
        return QStringLiteral("Wrong type %1: %2.").arg(where, message);
    case Kind::dataCorrupted:
        return QStringLiteral("Invalid value %1: %2.").arg(where, message);
    }
    return message;
}

QString renderPath(const PathStep* step) {
    QVarLengthArray<const PathStep*, 16> steps;
    for (; step; step = step->parent)
        steps.append(step);
    QString path;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        const PathStep* s = *it;
        if (s->index >= 0) {
            path += u'[' + QString::number(s->index) + u']';
        } else {
            if (!path.isEmpty())
                path += u'.';
            path += s->key;
        }
    }
    return path;
}

const char* typeName(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null:
        return "null";
    case QJsonValue::Bool:
        return "boolean";
    case QJsonValue::Double:
        return "number";
    case QJsonValue::String:
        return "string";
    case QJsonValue::Array:
        return "array";
    case QJsonValue::Object:
        return "object";
    case QJsonValue::Undefined:
        break;
    }
    return "nothing";
}

DecodeError Value::error(DecodeError::Kind kind, QString message) const {
    return DecodeError{kind, path(), std::move(message)};
}

DecodeError Value::typeMismatch(const char* expected) const {
    return error(DecodeError::Kind::typeMismatch,
                 QStringLiteral("expected %1 but found %2")
                     .arg(QLatin1StringView(expected), QLatin1StringView(typeName(m_value))));
}

Result<QString> Value::toText() const {
    if (!m_value.isString())
        return std::unexpected(typeMismatch("string"));
    return m_value.toString();
}

Result<qint64> Value::toInteger() const {
    if (!m_value.isDouble())
        return std::unexpected(typeMismatch("integer"));
    // Qt keeps whole numbers that fit 64 bits as integers; anything else (1.5, 2^63)
    // has no exact integer, and toInteger then returns the default, so probe twice.
    const qint64 value = m_value.toInteger(0);
    if (value == 0 && m_value.toInteger(1) != 0)
        return std::unexpected(typeMismatch("integer"));
    return value;
}

Result<double> Value::toNumber() const {
    if (!m_value.isDouble())
        return std::unexpected(typeMismatch("number"));
    return m_value.toDouble();
}

Result<bool> Value::toBool() const {
    if (!m_value.isBool())
        return std::unexpected(typeMismatch("boolean"));
    return m_value.toBool();
}

ObjectReader::ObjectReader(const Value& value) : m_value(value) {
    if (!value.raw().isObject()) {
        m_error = value.typeMismatch("object");
        return;
    }
    m_object = value.raw().toObject();
    if (value.keyStyle() != KeyStyle::SnakeCase)
        return;
    for (auto it = m_object.constBegin(); it != m_object.constEnd(); ++it) {
        const QString key = it.key();
        if (!key.contains(u'_'))
            continue;
        QString converted = convertFromSnakeCase(key);
        if (converted != key)
            m_converted.append({std::move(converted), key});
    }
}

void ObjectReader::fail(DecodeError error) {
    if (!m_error)
        m_error = std::move(error);
}

std::optional<QJsonValue> ObjectReader::find(QStringView field) const {
    // First key wins when two keys convert to one name.
    for (const auto& [converted, original] : m_converted) {
        if (converted == field)
            return m_object.value(original);
    }
    const auto it = m_object.constFind(field);
    if (it == m_object.constEnd())
        return std::nullopt;
    // Under snake-case conversion a key that changes form no longer answers to its old spelling.
    if (m_value.keyStyle() == KeyStyle::SnakeCase && field.contains(u'_') && convertFromSnakeCase(field) != field)
        return std::nullopt;
    return it.value();
}

namespace {

// QJsonDocument's own nesting limit, so a document this reader passes never fails there.
constexpr int kMaximumDepth = 1024;
// The deepest nesting plainMembers reads itself.
constexpr int kPlainDepth = 16;

// Bytes that stand for themselves inside a string: printable ASCII but the quotation
// mark and the backslash.
constexpr auto kPlainStringByte = [] {
    std::array<bool, 256> table{};
    for (int b = 0x20; b < 0x80; ++b)
        table[size_t(b)] = b != '"' && b != '\\';
    return table;
}();

// Checks one document against RFC 8259 byte by byte, which QJsonDocument does not: it
// takes raw control characters in strings, unknown escapes ("\q" as "q") and a leading
// byte-order mark. The scanner also finds the numbers QJsonDocument reads through a
// double: an integer written with a fraction or an exponent (2.0, 1e2) is rewritten as
// plain digits so that it is kept exactly, and a number whose double would pass for a
// 64-bit integer it is not is refused.
class Scanner {
public:
    struct Rewrite {
        qsizetype offset;
        qsizetype length;
        QByteArray text;
    };

    explicit Scanner(QByteArrayView bytes, QStringView captureKey = {})
        : m_bytes(reinterpret_cast<const uchar*>(bytes.data())), m_size(bytes.size()), m_captureKey(captureKey) {}

    // Records the members plainMembers answers, and stops at the first thing it refuses.
    void recordPlainMembers(MemberSpans* members) { m_members = members; }
    // Checks the values of the top-level members named `key` as any other, but rewrites
    // each as null, so the parse after it does not build them.
    void omitMember(QStringView key) { m_omitKey = key; }

    bool run() {
        skipWhitespace();
        if (m_size - m_position >= 3 && m_bytes[m_position] == 0xEF && m_bytes[m_position + 1] == 0xBB &&
            m_bytes[m_position + 2] == 0xBF)
            return fail("byte-order mark before the value");
        if (atEnd())
            return fail("no JSON value");
        if (peek() != '{' && peek() != '[')
            return fail("expected an object or an array");
        if (m_members && peek() != '{')
            return fail("not an object");
        if (!value(0))
            return false;
        skipWhitespace();
        if (!atEnd())
            return fail("unexpected text after the value");
        return true;
    }

    QString message() const { return QStringLiteral("%1 at offset %2").arg(QString::fromUtf8(m_message)).arg(m_position); }
    const QVarLengthArray<Rewrite, 4>& rewrites() const { return m_rewrites; }
    // The captured member's value, as [start, end) offsets; start is -1 when not found.
    qsizetype captureStart() const { return m_captureStart; }
    qsizetype captureEnd() const { return m_captureEnd; }

private:
    bool fail(const char* message) {
        m_message = message;
        return false;
    }
    bool atEnd() const { return m_position >= m_size; }
    uchar peek() const { return m_bytes[m_position]; }
    static bool isDigit(uchar b) { return b >= '0' && b <= '9'; }
    static bool isHexDigit(uchar b) { return isDigit(b) || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F'); }

    // The loops below walk a local position: a byte read could alias a member, which
    // would make the compiler store the member on every step.
    void skipWhitespace() {
        qsizetype position = m_position;
        while (position < m_size) {
            const uchar b = m_bytes[position];
            if (b != ' ' && b != '\n' && b != '\r' && b != '\t')
                break;
            ++position;
        }
        m_position = position;
    }

    bool value(int depth) {
        if (atEnd())
            return fail("unexpected end");
        switch (peek()) {
        case '{':
            return object(depth + 1);
        case '[':
            return array(depth + 1);
        case '"':
            return string();
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        default:
            return number();
        }
    }

    bool object(int depth) {
        if (depth > kMaximumDepth)
            return fail("nested too deeply");
        if (m_members && depth > kPlainDepth)
            return fail("not plain");
        // An object two deep is always a top-level member's value: that member, the last
        // one recorded, is its parent.
        const bool record = m_members && depth <= 2;
        const qsizetype parent = depth == 2 && record ? m_members->size() - 1 : -1;
        ++m_position;
        skipWhitespace();
        if (!atEnd() && peek() == '}') {
            ++m_position;
            return true;
        }
        for (;;) {
            skipWhitespace();
            if (atEnd() || peek() != '"')
                return fail("expected a key");
            const qsizetype keyStart = m_position;
            if (!string())
                return false;
            const qsizetype keyEnd = m_position;
            const bool capture = depth == 1 && !m_captureKey.isNull() && keyMatches(keyStart, m_position, m_captureKey);
            const bool omit = depth == 1 && !m_omitKey.isNull() && keyMatches(keyStart, m_position, m_omitKey);
            skipWhitespace();
            if (atEnd() || peek() != ':')
                return fail("expected \u201c:\u201d");
            ++m_position;
            skipWhitespace();
            const qsizetype valueStart = m_position;
            // Recorded before its value, whose own members follow it.
            const qsizetype recordedAt = record ? m_members->size() : -1;
            if (record)
                m_members->append(MemberSpan{parent, QByteArrayView(m_bytes + keyStart + 1, keyEnd - keyStart - 2), {}});
            if (!value(depth))
                return false;
            if (record)
                (*m_members)[recordedAt].value = QByteArrayView(m_bytes + valueStart, m_position - valueStart);
            if (capture) {
                m_captureStart = valueStart;
                m_captureEnd = m_position;
            }
            if (omit) {
                // Rewrites lie in order, so those within the value are the last ones.
                while (!m_rewrites.isEmpty() && m_rewrites.last().offset >= valueStart)
                    m_rewrites.removeLast();
                m_rewrites.append({valueStart, m_position - valueStart, QByteArray("null")});
            }
            skipWhitespace();
            if (atEnd())
                return fail("unterminated object");
            if (peek() == ',') {
                ++m_position;
                continue;
            }
            if (peek() != '}')
                return fail("expected \u201c,\u201d or \u201c}\u201d");
            ++m_position;
            return true;
        }
    }

    bool array(int depth) {
        if (depth > kMaximumDepth)
            return fail("nested too deeply");
        if (m_members && depth > kPlainDepth)
            return fail("not plain");
        ++m_position;
        skipWhitespace();
        if (!atEnd() && peek() == ']') {
            ++m_position;
            return true;
        }
        for (;;) {
            skipWhitespace();
            if (!value(depth))
                return false;
            skipWhitespace();
            if (atEnd())
                return fail("unterminated array");
            if (peek() == ',') {
                ++m_position;
                continue;
            }
            if (peek() != ']')
                return fail("expected \u201c,\u201d or \u201c]\u201d");
            ++m_position;
            return true;
        }
    }

    bool word(const char* text) {
        const qsizetype length = qsizetype(qstrlen(text));
        if (m_size - m_position < length || memcmp(m_bytes + m_position, text, size_t(length)) != 0)
            return fail("unexpected text");
        m_position += length;
        return true;
    }

    bool utf8Sequence() {
        const qsizetype length =
            utf8SequenceLength(QByteArrayView(reinterpret_cast<const char*>(m_bytes) + m_position, m_size - m_position));
        if (length == 0)
            return fail("invalid UTF-8");
        m_position += length;
        return true;
    }

    bool string() {
        ++m_position;  // the opening quotation mark
        for (;;) {
            // Plain ASCII is the common case; the checks below run only at a special byte.
            qsizetype position = m_position;
            while (position < m_size && kPlainStringByte[m_bytes[position]])
                ++position;
            m_position = position;
            if (atEnd())
                return fail("unterminated string");
            const uchar b = peek();
            if (b == '"') {
                ++m_position;
                return true;
            }
            if (b < 0x20)
                return fail("control character in a string");
            if (m_members)
                return fail("not plain");
            if (b >= 0x80) {
                if (!utf8Sequence())
                    return false;
                continue;
            }
            ++m_position;  // the backslash
            if (atEnd())
                return fail("unterminated escape");
            switch (peek()) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                ++m_position;
                break;
            case 'u':
                ++m_position;
                for (int k = 0; k < 4; ++k, ++m_position) {
                    if (atEnd() || !isHexDigit(peek()))
                        return fail("invalid escape");
                }
                break;
            default:
                return fail("invalid escape");
            }
        }
    }

    bool keyMatches(qsizetype start, qsizetype end, QStringView key) const {
        const QByteArrayView raw(m_bytes + start + 1, end - start - 2);
        if (!raw.contains('\\'))
            return QString::fromUtf8(raw) == key;
        // An escaped key is rare; let Qt resolve the escapes.
        const QByteArray wrapped = '[' + QByteArrayView(m_bytes + start, end - start).toByteArray() + ']';
        return QJsonDocument::fromJson(wrapped).array().at(0).toString() == key;
    }

    bool number() {
        const qsizetype start = m_position;
        if (peek() == '-')
            ++m_position;
        if (atEnd() || !isDigit(peek()))
            return fail("invalid number");
        if (peek() == '0') {
            ++m_position;
        } else {
            while (m_position < m_size && isDigit(peek()))
                ++m_position;
        }
        const qsizetype integerEnd = m_position;
        qsizetype fractionStart = m_position;
        qsizetype fractionEnd = m_position;
        if (!atEnd() && peek() == '.') {
            ++m_position;
            fractionStart = m_position;
            if (atEnd() || !isDigit(peek()))
                return fail("invalid number");
            while (m_position < m_size && isDigit(peek()))
                ++m_position;
            fractionEnd = m_position;
        }
        qint64 exponent = 0;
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
                return fail("invalid number");
            while (m_position < m_size && isDigit(peek())) {
                exponent = qMin<qint64>(exponent * 10 + (peek() - '0'), 1'000'000);  // far beyond any double
                ++m_position;
            }
            if (negative)
                exponent = -exponent;
        }
        if (!atEnd()) {
            const uchar b = peek();
            if (isDigit(b) || b == '.' || b == 'e' || b == 'E' || b == '+' || b == '-')
                return fail("invalid number");  // 01, 1.2.3, 1e2e3
        }
        const bool plain = fractionStart == fractionEnd && !hasExponent;
        const qsizetype digits = integerEnd - start - (m_bytes[start] == '-' ? 1 : 0);
        // Up to 18 plain digits always fit 64 bits, and QJsonDocument keeps them exactly.
        if (plain && digits <= 18)
            return true;
        if (m_members)
            return fail("not plain");
        return classify(start, integerEnd, fractionStart, fractionEnd, exponent, plain);
    }

    bool classify(qsizetype start, qsizetype integerEnd, qsizetype fractionStart, qsizetype fractionEnd,
                  qint64 exponent, bool plain) {
        const bool negative = m_bytes[start] == '-';
        const qsizetype integerStart = start + (negative ? 1 : 0);
        const qsizetype integerDigits = integerEnd - integerStart;
        const qsizetype allDigits = integerDigits + (fractionEnd - fractionStart);
        const auto digitAt = [&](qsizetype k) {
            return k < integerDigits ? m_bytes[integerStart + k] : m_bytes[fractionStart + k - integerDigits];
        };
        qsizetype first = 0;
        while (first < allDigits && digitAt(first) == '0')
            ++first;
        if (first == allDigits) {  // zero, however written
            if (!plain)
                m_rewrites.append({start, m_position - start, QByteArray("0")});
            return true;
        }
        qsizetype last = allDigits - 1;
        while (digitAt(last) == '0')
            --last;
        // The power of ten of the lowest and the highest non-zero digit.
        const qint64 lowPower = integerDigits - 1 - last + exponent;
        const qint64 highPower = integerDigits - 1 - first + exponent;

        if (lowPower >= 0) {  // a whole number
            if (highPower <= 18) {
                quint64 magnitude = 0;
                bool overflow = false;
                for (qsizetype k = first; k <= last; ++k)
                    overflow |= __builtin_mul_overflow(magnitude, 10u, &magnitude) ||
                                __builtin_add_overflow(magnitude, quint64(digitAt(k) - '0'), &magnitude);
                for (qint64 k = 0; k < lowPower; ++k)
                    overflow |= __builtin_mul_overflow(magnitude, 10u, &magnitude);
                const quint64 limit = negative ? quint64(1) << 63 : (quint64(1) << 63) - 1;
                if (!overflow && magnitude <= limit) {
                    if (!plain) {
                        QByteArray text = QByteArray::number(magnitude);
                        if (negative)
                            text.prepend('-');
                        m_rewrites.append({start, m_position - start, std::move(text)});
                    }
                    return true;
                }
            }
            // Beyond 64 bits: only a negative number just past the minimum reads as the minimum.
            return negative ? checkDouble(start) : true;
        }
        // A fraction with at most 15 significant digits never reads as a whole double.
        if (last - first + 1 <= 15 && highPower > -290)
            return true;
        return checkDouble(start);
    }

    bool checkDouble(qsizetype start) {
        double value = 0;
        const auto* begin = reinterpret_cast<const char*>(m_bytes + start);
        const auto* end = reinterpret_cast<const char*>(m_bytes + m_position);
        const auto [ptr, error] = std::from_chars(begin, end, value);
        if (error != std::errc() || ptr != end)
            return fail("number out of range");
        constexpr double limit = 9223372036854775808.0;  // 2^63
        if (std::trunc(value) == value && value >= -limit && value < limit)
            return fail("number that cannot be read exactly");
        return true;
    }

    const uchar* m_bytes;
    qsizetype m_size;
    qsizetype m_position = 0;
    const char* m_message = "";
    QVarLengthArray<Rewrite, 4> m_rewrites;
    QStringView m_captureKey;
    QStringView m_omitKey;
    qsizetype m_captureStart = -1;
    qsizetype m_captureEnd = -1;
    MemberSpans* m_members = nullptr;
};

DecodeError invalid(QString message) {
    return DecodeError{DecodeError::Kind::invalidJson, QString(), std::move(message)};
}

}  // namespace

namespace {

Result<QJsonValue> parseScanned(const QByteArray& bytes, Scanner& scanner) {
    if (!scanner.run())
        return std::unexpected(invalid(scanner.message()));
    QByteArray rewritten;
    if (!scanner.rewrites().isEmpty()) {
        rewritten.reserve(bytes.size());
        qsizetype copied = 0;
        for (const Scanner::Rewrite& rewrite : scanner.rewrites()) {
            rewritten.append(bytes.constData() + copied, rewrite.offset - copied);
            rewritten.append(rewrite.text);
            copied = rewrite.offset + rewrite.length;
        }
        rewritten.append(bytes.constData() + copied, bytes.size() - copied);
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(rewritten.isNull() ? bytes : rewritten, &error);
    // The scanner passed the text, so only a number beyond the range of a double lands here.
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(invalid(QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset)));
    if (document.isObject())
        return QJsonValue(document.object());
    return QJsonValue(document.array());
}

}  // namespace

Result<QJsonValue> parse(const QByteArray& bytes) {
    Scanner scanner(bytes);
    return parseScanned(bytes, scanner);
}

Result<QJsonValue> parseOmitting(const QByteArray& bytes, QStringView key) {
    Scanner scanner(bytes);
    scanner.omitMember(key);
    return parseScanned(bytes, scanner);
}

std::optional<QByteArray> memberSource(const QByteArray& bytes, QStringView key) {
    Scanner scanner(bytes, key);
    if (!scanner.run() || scanner.captureStart() < 0)
        return std::nullopt;
    return bytes.mid(scanner.captureStart(), scanner.captureEnd() - scanner.captureStart());
}

std::optional<MemberSpans> plainMembers(QByteArrayView bytes) {
    MemberSpans members;
    Scanner scanner(bytes);
    scanner.recordPlainMembers(&members);
    if (!scanner.run())
        return std::nullopt;
    return members;
}

QJsonValue toJsonValue(const QString& v) {
    return v;
}
QJsonValue toJsonValue(qint64 v) {
    return v;
}
QJsonValue toJsonValue(double v) {
    return v;
}
QJsonValue toJsonValue(bool v) {
    return v;
}

QByteArray toBytes(const QJsonValue& value) {
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    return {};
}

}  // namespace quillmoor::json
