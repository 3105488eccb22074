#pragma once

#include <array>
#include <optional>
#include <type_traits>

#include <QtCore/QHash>
#include <QtCore/QJsonValue>
#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtCore/QUrl>

#include "core/foundation/json_fwd.h"

namespace quillmoor {

class Preferences;

// How loudly one agent session may ask for attention.
enum class SessionAlertMode : quint8 { interrupt, watch, mute };

inline constexpr std::array<SessionAlertMode, 3> kAllSessionAlertModes{
    SessionAlertMode::interrupt, SessionAlertMode::watch, SessionAlertMode::mute};

QString toRaw(SessionAlertMode mode);
std::optional<SessionAlertMode> sessionAlertModeFromRaw(QStringView raw);
json::Result<SessionAlertMode> decodeJson(const json::Value& value, std::type_identity<SessionAlertMode>);

// The mode for new sessions that a "quillmoor://alerts/<mode>" link asks for: interrupt
// or watch. Scheme and host are compared exactly as written in `link`. Anything else
// gives none; a link cannot mute new sessions.
std::optional<SessionAlertMode> defaultMode(const QString& link);

// The user's chosen mode per session id, kept 7 days and for at most 256 sessions.
struct SessionAlertModes {
    struct Entry {
        SessionAlertMode mode = SessionAlertMode::interrupt;
        double at = 0;  // when it was chosen, seconds since 1970

        // Needs both "mode" and "at".
        static json::Result<Entry> fromJson(const json::Value& value);
        QJsonValue toJson() const;
        bool operator==(const Entry&) const = default;
    };

    static constexpr char defaultsKey[] = "sessionAlertModes";
    // Seconds an entry is kept, measured from the time given to set or forget.
    static constexpr double retention = 604800;
    static constexpr qsizetype maximum = 256;
    // Longest session id accepted, in UTF-8 bytes.
    static constexpr qsizetype maximumIDBytes = 128;

    QHash<QString, Entry> entries;

    // The chosen mode for `id`, else `fallback`.
    SessionAlertMode mode(const std::optional<QString>& id, SessionAlertMode fallback) const;

    // Records the choice, then drops entries older than the retention and, over the
    // maximum, the oldest ones. An empty or over-long id (or a time that is not finite)
    // changes nothing.
    void set(SessionAlertMode mode, const QString& id, double time);
    // Drops every entry more than the retention older than `now`.
    void forget(double now);

    // The stored record; empty when absent or unreadable (left in place).
    static SessionAlertModes load(const Preferences& defaults);
    void save(Preferences& defaults) const;

    // The top level must be an object; a missing or broken "entries" gives the empty
    // record, so one bad entry empties it all.
    static json::Result<SessionAlertModes> fromJson(const json::Value& value);
    QJsonValue toJson() const;

    bool operator==(const SessionAlertModes&) const = default;
};

}  // namespace quillmoor
