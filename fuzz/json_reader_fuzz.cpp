// Feeds any bytes to the strict JSON reader. Whatever it accepts is written back to
// text it accepts again as the same value, and its keys survive snake-case reading.

#include <cstddef>
#include <cstdint>

#include <QtCore/QByteArray>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include "core/foundation/json.h"
#include "fuzz_check.h"

namespace {

using namespace quillmoor;
using fuzz::require;

// Reads every member and element the way record decoders do.
void readAll(const json::Value& value, int depth) {
    const QJsonValue& raw = value.raw();
    if (depth > 64)
        return;
    if (raw.isObject()) {
        const json::ObjectReader reader(value);
        const QJsonObject object = raw.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString key = json::convertFromSnakeCase(it.key());
            require(value.keyStyle() == json::KeyStyle::Exact ? reader.contains(it.key()) : reader.contains(key));
            const json::PathStep step{value.pathStep(), key, -1};
            readAll(json::Value(it.value(), value.keyStyle(), &step), depth + 1);
        }
    } else if (raw.isArray()) {
        const QJsonArray array = raw.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            const json::PathStep step{value.pathStep(), {}, i};
            readAll(json::Value(array.at(i), value.keyStyle(), &step), depth + 1);
        }
    } else {
        const auto integer = value.toInteger();
        const auto number = value.toNumber();
        require(!integer || (number && double(*integer) == *number));
        require(integer || !integer.error().message.isEmpty());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto value = json::parse(bytes);
    if (!value) {
        require(value.error().kind == json::DecodeError::Kind::invalidJson);
        return 0;
    }
    require(value->isObject() || value->isArray());
    const QByteArray written = value->isObject() ? QJsonDocument(value->toObject()).toJson(QJsonDocument::Compact)
                                                 : QJsonDocument(value->toArray()).toJson(QJsonDocument::Compact);
    const auto again = json::parse(written);
    require(again.has_value() && *again == *value);
    readAll(json::Value(*value, json::KeyStyle::Exact), 0);
    readAll(json::Value(*value, json::KeyStyle::SnakeCase), 0);
    return 0;
}
