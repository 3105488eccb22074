#pragma once

#include <array>
#include <optional>

#include <QtCore/QHash>
#include <QtCore/QString>

namespace quillmoor {

// How loudly one agent session may ask for attention.
enum class SessionAlertMode : quint8 { interrupt, watch, mute };

inline constexpr std::array<SessionAlertMode, 3> kAllSessionAlertModes{
    SessionAlertMode::interrupt, SessionAlertMode::watch, SessionAlertMode::mute};

QString toRaw(SessionAlertMode mode);
std::optional<SessionAlertMode> sessionAlertModeFromRaw(QStringView raw);

// The user's chosen mode per session id.
struct SessionAlertModes {
    struct Entry {
        SessionAlertMode mode = SessionAlertMode::interrupt;
        double at = 0;  // when it was chosen, seconds since 1970
        bool operator==(const Entry&) const = default;
    };

    QHash<QString, Entry> entries;

    // The chosen mode for `id`, else `fallback`.
    SessionAlertMode mode(const std::optional<QString>& id, SessionAlertMode fallback) const;

    bool operator==(const SessionAlertModes&) const = default;
};

}  // namespace quillmoor
