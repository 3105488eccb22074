#include "core/foundation/json.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonParseError>
#include <QtCore/QVarLengthArray>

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

Result<QJsonValue> parse(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(DecodeError{DecodeError::Kind::invalidJson, QString(),
                                           QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset)});
    if (document.isObject())
        return QJsonValue(document.object());
    if (document.isArray())
        return QJsonValue(document.array());
    return std::unexpected(DecodeError{DecodeError::Kind::invalidJson, QString(), QStringLiteral("no JSON value")});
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
