#include "core/presentation/session_alert_modes.h"

#include "core/foundation/raw_enum.h"

namespace quillmoor {

namespace {
constexpr std::array<const char*, 3> kSessionAlertModeRaw{"interrupt", "watch", "mute"};
}  // namespace

QString toRaw(SessionAlertMode mode) {
    return raw_enum::toRaw(kSessionAlertModeRaw, mode);
}

std::optional<SessionAlertMode> sessionAlertModeFromRaw(QStringView raw) {
    return raw_enum::fromRaw<SessionAlertMode>(kSessionAlertModeRaw, raw);
}

SessionAlertMode SessionAlertModes::mode(const std::optional<QString>& id, SessionAlertMode fallback) const {
    if (!id || entries.isEmpty())
        return fallback;
    const auto it = entries.constFind(*id);
    return it == entries.constEnd() ? fallback : it->mode;
}

}  // namespace quillmoor
