#include "core/clipboard/clipboard_kind.h"

#include "core/foundation/raw_enum.h"

namespace quillmoor {
namespace {

constexpr std::array<const char*, 5> kClipboardKindRaw = {"text", "link", "email", "color", "code"};
constexpr std::array<const char*, 5> kSymbols = {"text.alignleft", "link", "envelope", "paintpalette",
                                                 "chevron.left.forwardslash.chevron.right"};

}  // namespace

QString toRaw(ClipboardKind kind) {
    return raw_enum::toRaw(kClipboardKindRaw, kind);
}

std::optional<ClipboardKind> clipboardKindFromRaw(QStringView raw) {
    return raw_enum::fromRaw<ClipboardKind>(kClipboardKindRaw, raw);
}

QString symbol(ClipboardKind kind) {
    return raw_enum::toRaw(kSymbols, kind);
}

namespace json {
Result<ClipboardKind> decodeJson(const Value& value, std::type_identity<ClipboardKind>) {
    return raw_enum::decode<ClipboardKind>(kClipboardKindRaw, value, "clipboard kind");
}
}  // namespace json

}  // namespace quillmoor
