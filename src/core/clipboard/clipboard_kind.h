#pragma once

// The kind of a copied text, with the symbol its row shows.

#include <array>
#include <optional>
#include <type_traits>

#include <QtCore/QString>
#include <QtCore/QStringView>

#include "core/foundation/json_fwd.h"

namespace quillmoor {

enum class ClipboardKind : quint8 { text, link, email, color, code };

inline constexpr std::array<ClipboardKind, 5> allClipboardKinds = {
    ClipboardKind::text, ClipboardKind::link, ClipboardKind::email, ClipboardKind::color, ClipboardKind::code};

// "text", "link", "email", "color", "code".
QString toRaw(ClipboardKind kind);
std::optional<ClipboardKind> clipboardKindFromRaw(QStringView raw);

// The symbol name drawn for the kind.
QString symbol(ClipboardKind kind);

namespace json {
Result<ClipboardKind> decodeJson(const Value& value, std::type_identity<ClipboardKind>);
}  // namespace json

}  // namespace quillmoor
