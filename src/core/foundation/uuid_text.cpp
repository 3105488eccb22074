#include "core/foundation/uuid_text.h"

#include "core/foundation/json.h"

namespace quillmoor {

std::optional<QUuid> uuidFromText(QStringView text) {
    if (text.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() && text != QLatin1StringView("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

namespace json {

Result<QUuid> decodeJson(const Value& value, std::type_identity<QUuid>) {
    auto text = value.toText();
    if (!text)
        return std::unexpected(text.error());
    if (auto id = uuidFromText(*text))
        return *id;
    return std::unexpected(
        value.error(DecodeError::Kind::dataCorrupted, QStringLiteral("\"%1\" is not a UUID").arg(*text)));
}

}  // namespace json
}  // namespace quillmoor
