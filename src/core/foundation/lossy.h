#pragma once

// Tolerant reading of stored arrays: an element that fails to decode is dropped and the
// readable ones are kept in their order.

#include <optional>

#include <QtCore/QJsonArray>
#include <QtCore/QList>

#include "core/foundation/json.h"

namespace quillmoor {

// A value that holds nothing instead of failing to decode. Read only, never written.
template <typename T>
struct Lossy {
    std::optional<T> value;

    static json::Result<Lossy> fromJson(const json::Value& v) {
        auto decoded = v.as<T>();
        if (!decoded)
            return Lossy{};
        return Lossy{std::move(*decoded)};
    }
    bool operator==(const Lossy&) const = default;
};

// The elements under `field` that decode as T, in order. A missing key or null gives an
// empty list; a value that is not an array fails the enclosing record.
template <typename T>
QList<T> decodeKeepingValid(json::ObjectReader& reader, QStringView field) {
    const auto raw = reader.optional<QJsonValue>(field);
    if (!raw || raw->isNull())
        return {};
    if (!raw->isArray()) {
        json::PathStep step{reader.value().pathStep(), field, -1};
        reader.fail(json::Value(*raw, reader.value().keyStyle(), &step).typeMismatch("array"));
        return {};
    }
    const QJsonArray array = raw->toArray();
    QList<T> kept;
    kept.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        json::PathStep step{reader.value().pathStep(), field, -1};
        json::PathStep element{&step, {}, i};
        auto lossy = json::Value(array.at(i), reader.value().keyStyle(), &element).as<Lossy<T>>();
        if (lossy && lossy->value)
            kept.append(std::move(*lossy->value));
    }
    return kept;
}

}  // namespace quillmoor
