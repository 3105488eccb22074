#pragma once

// Enumerations whose raw values are texts, kept as one table per enumeration in
// declaration order.

#include <array>
#include <optional>

#include <QtCore/QString>

#include "core/foundation/json.h"

namespace quillmoor::raw_enum {

template <typename E, size_t N>
QString toRaw(const std::array<const char*, N>& table, E value) {
    return QString::fromLatin1(table[static_cast<size_t>(value)]);
}

// Exact match, case included.
template <typename E, size_t N>
std::optional<E> fromRaw(const std::array<const char*, N>& table, QStringView raw) {
    for (size_t i = 0; i < N; ++i) {
        if (raw == QLatin1StringView(table[i]))
            return static_cast<E>(i);
    }
    return std::nullopt;
}

// A JSON string that must be one of the raw values.
template <typename E, size_t N>
json::Result<E> decode(const std::array<const char*, N>& table, const json::Value& value, const char* what) {
    auto text = value.toText();
    if (!text)
        return std::unexpected(text.error());
    if (auto e = fromRaw<E>(table, *text))
        return *e;
    return std::unexpected(value.error(json::DecodeError::Kind::dataCorrupted,
                                       QStringLiteral("unknown %1 \"%2\"").arg(QLatin1StringView(what), *text)));
}

}  // namespace quillmoor::raw_enum
