/*
 * Converts CurtainPane values to and from their raw strings through one lookup table that the
 * three functions share.
 */
#include "core/notices/curtain_pane.h"

#include <array>

#include "core/foundation/raw_enum.h"

namespace quillmoor {
namespace {

// Entries pair with enumerators by position, not by name: the ninth string, "perspective", stands
// where CurtainPane declares yearView. Reordering either side changes which pane a stored string
// means.
constexpr std::array<const char*, 14> kCurtainPaneRaw{"clipboard", "shelf",       "notes",    "today",   "machines",
                                                      "audio",     "devices",     "weather",  "perspective",
                                                      "calendar",  "flights",     "palette",  "approvals",
                                                      "connections"};

}  // namespace

QString toRaw(CurtainPane pane) {
    return raw_enum::toRaw(kCurtainPaneRaw, pane);
}

std::optional<CurtainPane> curtainPaneFromRaw(QStringView raw) {
    return raw_enum::fromRaw<CurtainPane>(kCurtainPaneRaw, raw);
}

json::Result<CurtainPane> decodeJson(const json::Value& value, std::type_identity<CurtainPane>) {
    return raw_enum::decode<CurtainPane>(kCurtainPaneRaw, value, "curtain pane");
}

}  // namespace quillmoor
