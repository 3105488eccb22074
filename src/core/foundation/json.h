#pragma once

// One strict JSON reader for every record the core decodes, plus small writer helpers.
//
// Records implement
//     static json::Result<T> fromJson(const json::Value& value);
//     QJsonValue toJson() const;
// and read their members through json::ObjectReader, which checks JSON types, keeps the
// first failure with the key path that led to it, and applies the document's key style
// (exact keys, or snake-case keys converted to camel case at every depth).

#include <concepts>
#include <expected>
#include <optional>
#include <type_traits>
#include <utility>

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtCore/QVarLengthArray>

#include "core/foundation/json_fwd.h"

namespace quillmoor::json {

enum class KeyStyle : quint8 {
    Exact,      // keys are matched as written
    SnakeCase,  // every key is converted from snake case before it is matched
};

// "sampled_at" -> "sampledAt", "Sampled_At" -> "sampledAt", "_a_b_" -> "_aB_";
// a key without an inner underscore is returned unchanged.
QString convertFromSnakeCase(QStringView key);

// One step of a coding path. Kept as a chain of stack frames so that paths cost
// nothing until an error needs them.
struct PathStep {
    const PathStep* parent = nullptr;
    QStringView key;       // set for object members; the field names outlive the read
    qsizetype index = -1;  // set for array elements
};

QString renderPath(const PathStep* step);

class Value;

template <typename T>
concept JsonRecord = requires(const Value& v) {
    { T::fromJson(v) } -> std::same_as<Result<T>>;
};

// Types that are not records (enumerations coded as raw values) provide
//     json::Result<E> decodeJson(const json::Value&, std::type_identity<E>);
// in their own namespace, found by argument-dependent lookup.
template <typename T>
concept JsonDecodable = requires(const Value& v) {
    { decodeJson(v, std::type_identity<T>{}) } -> std::same_as<Result<T>>;
};

// A JSON value together with its place in the document and the document's key style.
class Value {
public:
    Value(const QJsonValue& value, KeyStyle style, const PathStep* path = nullptr)
        : m_value(value), m_style(style), m_path(path) {}

    const QJsonValue& raw() const { return m_value; }
    KeyStyle keyStyle() const { return m_style; }
    const PathStep* pathStep() const { return m_path; }
    QString path() const { return renderPath(m_path); }

    bool isNull() const { return m_value.isNull() || m_value.isUndefined(); }

    DecodeError error(DecodeError::Kind kind, QString message) const;
    DecodeError typeMismatch(const char* expected) const;

    Result<QString> toText() const;
    // A number whose value is a whole number inside the 64-bit range, however it is
    // written (7, 7.0 and 7e0 alike), read exactly; a fraction or a value beyond 64 bits fails.
    Result<qint64> toInteger() const;
    Result<double> toNumber() const;   // any JSON number
    Result<bool> toBool() const;

    template <typename T>
    Result<T> as() const;

private:
    QJsonValue m_value;
    KeyStyle m_style;
    const PathStep* m_path;
};

// The raw JSON type name, for messages ("string", "number", ...).
const char* typeName(const QJsonValue& value);

namespace detail {
template <typename T>
struct IsList : std::false_type {};
template <typename U>
struct IsList<QList<U>> : std::true_type {
    using Element = U;
};
template <typename T>
struct IsOptional : std::false_type {};
template <typename U>
struct IsOptional<std::optional<U>> : std::true_type {
    using Inner = U;
};
}  // namespace detail

// Reads the members of one JSON object. Each read after the first failure returns a
// default value and changes nothing, so a record decoder can read all its fields in
// order and return finish(record): the reported error is the first one in field order.
class ObjectReader {
public:
    explicit ObjectReader(const Value& value);

    bool failed() const { return m_error.has_value(); }
    const std::optional<DecodeError>& error() const { return m_error; }

    // Records `error` as the failure unless an earlier one exists.
    void fail(DecodeError error);

    // The member under `field` after key conversion; absent when missing.
    std::optional<QJsonValue> find(QStringView field) const;
    bool contains(QStringView field) const { return find(field).has_value(); }

    // Missing key or null fails; a wrong type fails.
    template <typename T>
    T required(QStringView field);

    // Missing key or null gives none; a wrong type fails.
    template <typename T>
    std::optional<T> optional(QStringView field);

    // Anything that does not read as T gives none; never fails.
    template <typename T>
    std::optional<T> tolerant(QStringView field) const;

    template <typename T>
    Result<T> finish(T&& value) {
        if (m_error)
            return std::unexpected(*m_error);
        return std::forward<T>(value);
    }

    const Value& value() const { return m_value; }

private:
    template <typename T>
    Result<T> read(QStringView field, const QJsonValue& raw) const;

    Value m_value;
    QJsonObject m_object;
    // (converted key, original key) for the keys whose snake-case form differs; objects
    // are small, so a linear scan beats hashing.
    QVarLengthArray<std::pair<QString, QString>, 8> m_converted;
    std::optional<DecodeError> m_error;
};

// Parses bytes as one JSON document and decodes it as T.
template <typename T>
Result<T> decode(const QByteArray& bytes, KeyStyle style);

// Parses bytes as one JSON value (object or array); the error is invalidJson. The reader
// is strict where QJsonDocument is lenient: it refuses a byte-order mark, invalid UTF-8,
// raw control characters in strings and unknown escapes, as RFC 8259 does. Integers are
// read exactly; a number that would read as a 64-bit integer it is not (such as
// -9223372036854775809, or 1.0000000000000001) is refused as a number it cannot keep.
Result<QJsonValue> parse(const QByteArray& bytes);
// As parse, but the value of every top-level member named `key` reads as null: it is
// checked as strictly, yet not built, for a reader that does not need it.
Result<QJsonValue> parseOmitting(const QByteArray& bytes, QStringView key);

// The text of the top-level member `key` exactly as written (the last such member, as
// parse keeps it); none when the bytes do not parse as an object holding that key. For
// values a QJsonValue cannot carry exactly, such as integers beyond 64 bits.
std::optional<QByteArray> memberSource(const QByteArray& bytes, QStringView key);

// One member of a top-level object, or of an object that is directly a top-level
// member's value: its key without the quotation marks and its value, both as written.
struct MemberSpan {
    qsizetype parent = -1;  // the index of the top-level member holding it, or -1
    QByteArrayView key;
    QByteArrayView value;
};
using MemberSpans = QVarLengthArray<MemberSpan, 16>;

// The members of a top-level object (see MemberSpan) when parse would read `bytes` as
// that object exactly as written, in one pass without building it; none when it would
// not, and none too for anything parse treats with more care (escapes, bytes beyond
// ASCII, numbers other than short plain integers, nesting deeper than 16), which a
// caller then leaves to parse.
std::optional<MemberSpans> plainMembers(QByteArrayView bytes);

// --- writing ---

// Puts a value that is always written.
inline void put(QJsonObject& object, QLatin1StringView key, const QJsonValue& value) {
    object.insert(key, value);
}

// Puts an optional value only when present: absent values write no key and never null.
template <typename T>
void putOptional(QJsonObject& object, QLatin1StringView key, const std::optional<T>& value);

QJsonValue toJsonValue(const QString& v);
QJsonValue toJsonValue(qint64 v);
QJsonValue toJsonValue(double v);
QJsonValue toJsonValue(bool v);
template <typename T>
    requires requires(const T& t) {
        { t.toJson() } -> std::convertible_to<QJsonValue>;
    }
QJsonValue toJsonValue(const T& v) {
    return v.toJson();
}
template <typename T>
QJsonValue toJsonValue(const std::optional<T>& v) {
    return v ? toJsonValue(*v) : QJsonValue(QJsonValue::Null);
}
template <typename T>
QJsonValue toJsonValue(const QList<T>& list) {
    QJsonArray array;
    for (const T& element : list)
        array.append(toJsonValue(element));
    return array;
}

template <typename T>
void putOptional(QJsonObject& object, QLatin1StringView key, const std::optional<T>& value) {
    if (value)
        object.insert(key, toJsonValue(*value));
}

// Compact UTF-8 bytes of a JSON object (keys sorted, as QJsonObject keeps them).
QByteArray toBytes(const QJsonValue& value);

// --- template definitions ---

template <typename T>
Result<T> Value::as() const {
    if constexpr (std::is_same_v<T, QString>) {
        return toText();
    } else if constexpr (std::is_same_v<T, qint64>) {
        return toInteger();
    } else if constexpr (std::is_same_v<T, double>) {
        return toNumber();
    } else if constexpr (std::is_same_v<T, bool>) {
        return toBool();
    } else if constexpr (std::is_same_v<T, QJsonValue>) {
        return m_value;
    } else if constexpr (detail::IsOptional<T>::value) {
        // An element that may be null keeps its place as none.
        if (isNull())
            return T{};
        auto inner = as<typename detail::IsOptional<T>::Inner>();
        if (!inner)
            return std::unexpected(inner.error());
        return T{std::move(*inner)};
    } else if constexpr (detail::IsList<T>::value) {
        using Element = typename detail::IsList<T>::Element;
        if (!m_value.isArray())
            return std::unexpected(typeMismatch("array"));
        const QJsonArray array = m_value.toArray();
        T list;
        list.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            PathStep step{m_path, {}, i};
            const Value element(array.at(i), m_style, &step);
            if constexpr (!detail::IsOptional<Element>::value) {
                if (element.isNull())
                    return std::unexpected(element.error(DecodeError::Kind::valueNotFound,
                                                         QStringLiteral("expected a value but found null")));
            }
            auto decoded = element.as<Element>();
            if (!decoded)
                return std::unexpected(decoded.error());
            list.append(std::move(*decoded));
        }
        return list;
    } else if constexpr (JsonDecodable<T>) {
        return decodeJson(*this, std::type_identity<T>{});
    } else {
        static_assert(JsonRecord<T>, "T must provide static Result<T> fromJson(const json::Value&)");
        return T::fromJson(*this);
    }
}

template <typename T>
Result<T> ObjectReader::read(QStringView field, const QJsonValue& raw) const {
    PathStep step{m_value.pathStep(), field, -1};
    return Value(raw, m_value.keyStyle(), &step).as<T>();
}

template <typename T>
T ObjectReader::required(QStringView field) {
    if (m_error)
        return T{};
    const auto raw = find(field);
    if (!raw) {
        PathStep step{m_value.pathStep(), field, -1};
        fail(Value(QJsonValue(), m_value.keyStyle(), &step)
                 .error(DecodeError::Kind::keyNotFound,
                        QStringLiteral("required key \"%1\" is missing").arg(field)));
        return T{};
    }
    if (raw->isNull()) {
        PathStep step{m_value.pathStep(), field, -1};
        fail(Value(*raw, m_value.keyStyle(), &step)
                 .error(DecodeError::Kind::valueNotFound,
                        QStringLiteral("required key \"%1\" is null").arg(field)));
        return T{};
    }
    auto result = read<T>(field, *raw);
    if (!result) {
        fail(std::move(result.error()));
        return T{};
    }
    return std::move(*result);
}

template <typename T>
std::optional<T> ObjectReader::optional(QStringView field) {
    if (m_error)
        return std::nullopt;
    const auto raw = find(field);
    if (!raw || raw->isNull())
        return std::nullopt;
    auto result = read<T>(field, *raw);
    if (!result) {
        fail(std::move(result.error()));
        return std::nullopt;
    }
    return std::move(*result);
}

template <typename T>
std::optional<T> ObjectReader::tolerant(QStringView field) const {
    const auto raw = find(field);
    if (!raw || raw->isNull())
        return std::nullopt;
    auto result = read<T>(field, *raw);
    if (!result)
        return std::nullopt;
    return std::move(*result);
}

template <typename T>
Result<T> decode(const QByteArray& bytes, KeyStyle style) {
    auto parsed = parse(bytes);
    if (!parsed)
        return std::unexpected(parsed.error());
    return Value(*parsed, style).as<T>();
}

}  // namespace quillmoor::json
