#pragma once

// The stored text form of a UUID: 36 characters, hyphenated, no braces; written in
// upper case, read in either case.

#include <optional>
#include <type_traits>

#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtCore/QUuid>

#include "core/foundation/json_fwd.h"

namespace quillmoor {

// None for anything that is not exactly a hyphenated UUID.
std::optional<QUuid> uuidFromText(QStringView text);

// Upper-case hexadecimal with hyphens.
inline QString uuidText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

namespace json {
// A JSON string holding a UUID in the stored form; anything else fails.
Result<QUuid> decodeJson(const Value& value, std::type_identity<QUuid>);
}  // namespace json

}  // namespace quillmoor
