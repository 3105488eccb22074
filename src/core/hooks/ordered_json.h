#pragma once

// A JSON value that keeps what a general JSON library throws away: object members in
// source order (duplicate keys included), every number exactly as it was written, and
// a surrogate escape that is not half of a pair (it stays that one UTF-16 unit).
// Agent configuration files are read and written back only through it, so the user's
// own content survives an edit apart from insignificant whitespace.

#include <expected>
#include <optional>

#include <QtCore/QByteArrayView>
#include <QtCore/QList>
#include <QtCore/QSharedDataPointer>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include "core/approvals/approval_error.h"

namespace quillmoor {

class OrderedJSON {
public:
    enum class Kind : quint8 { object, array, string, number, boolean, null };

    struct Member;

    // The deepest container nesting read: the top-level value has depth 0, so 128 levels
    // of containers parse and a 129th fails.
    static constexpr int maximumDepth = 127;

    OrderedJSON();  // null
    OrderedJSON(const OrderedJSON&);
    OrderedJSON(OrderedJSON&&) noexcept;
    OrderedJSON& operator=(const OrderedJSON&);
    OrderedJSON& operator=(OrderedJSON&&) noexcept;
    ~OrderedJSON();

    static OrderedJSON object(QList<Member> members = {});
    static OrderedJSON array(QList<OrderedJSON> elements = {});
    static OrderedJSON string(QString text);
    // The number's text as written; it is never turned into a machine number.
    static OrderedJSON number(QString text);
    // A number the editors create themselves: decimal integer text.
    static OrderedJSON number(qint64 value);
    static OrderedJSON boolean(bool value);
    static OrderedJSON null() { return OrderedJSON(); }

    // Parses a whole text strictly; every fault is ApprovalError::invalidJSON with the
    // parser's message.
    static std::expected<OrderedJSON, ApprovalError> parse(QStringView text);
    // The same over UTF-8 bytes, which may hold invalid sequences.
    static std::expected<OrderedJSON, ApprovalError> parseUtf8(QByteArrayView bytes);

    Kind kind() const { return m_kind; }
    bool isObject() const { return m_kind == Kind::object; }
    bool isArray() const { return m_kind == Kind::array; }
    bool isString() const { return m_kind == Kind::string; }

    // The members of an object in source order; empty for every other case.
    const QList<Member>& members() const;
    // The elements of an array; empty for every other case.
    const QList<OrderedJSON>& elements() const;
    // The decoded text of a string; none for every other case.
    std::optional<QString> stringValue() const;
    // The source text of a number; none for every other case.
    std::optional<QString> numberText() const;
    // The value of a boolean; none for every other case.
    std::optional<bool> boolValue() const;

    // On an object, the value of the first member whose key equals `key` (canonically
    // equivalent Unicode spellings are equal); none otherwise.
    std::optional<OrderedJSON> operator[](QStringView key) const;
    bool contains(QStringView key) const { return operator[](key).has_value(); }

    // On an object: replaces the value of the first member with that key in place, or
    // removes that member when `value` is none; appends a new member when no key matches
    // and a value is given. Later duplicates are left alone. Other cases do not change.
    void set(QStringView key, std::optional<OrderedJSON> value);

    // The JSON text, each level indented by one copy of `indent`; no final line break.
    QString serialized(QStringView indent) const;

    bool operator==(const OrderedJSON& other) const;

private:
    struct Children;

    Kind m_kind = Kind::null;
    bool m_bool = false;
    QString m_text;                            // string or number text
    QSharedDataPointer<Children> m_children;   // object members or array elements, shared until written
};

struct OrderedJSON::Member {
    QString key;
    OrderedJSON value;

    Member() = default;
    Member(QString k, OrderedJSON v) : key(std::move(k)), value(std::move(v)) {}

    bool operator==(const Member&) const = default;
};

// Keys compare equal when they are canonically equivalent.
bool orderedJSONKeysEqual(QStringView a, QStringView b);

}  // namespace quillmoor
