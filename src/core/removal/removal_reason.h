#pragma once

// Why the user took the app out of Claude Code, kept on this computer until a problem
// report that the user chooses to send carries it.

#include <array>
#include <optional>
#include <type_traits>

#include <QtCore/QJsonValue>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include "core/foundation/json_fwd.h"

namespace quillmoor {

class Preferences;

enum class RemovalReason : quint8 { tooManyAlerts, claudeCodeDoesThis, costsTooMuch, somethingBroke, other };

inline constexpr std::array<RemovalReason, 5> kAllRemovalReasons{
    RemovalReason::tooManyAlerts, RemovalReason::claudeCodeDoesThis, RemovalReason::costsTooMuch,
    RemovalReason::somethingBroke, RemovalReason::other};

QString toRaw(RemovalReason reason);
// Exact text value, case included; anything else is none.
std::optional<RemovalReason> removalReasonFromRaw(QStringView raw);
json::Result<RemovalReason> decodeJson(const json::Value& value, std::type_identity<RemovalReason>);

struct RemovalFeedback {
    // The user-defaults key under which the one feedback is kept as JSON data.
    static constexpr QStringView defaultsKey = u"removalReason";

    RemovalReason reason = RemovalReason::other;
    double at = 0;  // when the removal was done, seconds since 1970

    // The stored feedback; none when nothing readable is stored. Never changes the store.
    static std::optional<RemovalFeedback> load(const Preferences& defaults);
    // Replaces any earlier feedback.
    void save(Preferences& defaults) const;

    // "Reason given when removing from Claude Code: <reason> (<UTC date>)".
    QString reportLine() const;

    static json::Result<RemovalFeedback> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    bool operator==(const RemovalFeedback&) const = default;
};

}  // namespace quillmoor
