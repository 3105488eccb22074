#pragma once

// The presence-file setting in Claude Code's settings.json: the env entry that points
// Claude Code at the file the app keeps while the user is at the computer.

#include <expected>
#include <optional>

#include <QtCore/QString>
#include <QtCore/QStringView>

#include "core/approvals/approval_error.h"

namespace quillmoor::Presence {

// The env member that names the presence file.
inline constexpr QStringView environmentKey = u"CLAUDE_CLIENT_PRESENCE_FILE";
// How the app's own presence file path ends.
inline constexpr QStringView ownFileSuffix = u"/.quillmoor/presence";

struct Setting {
    enum class Kind : quint8 {
        other,      // a presence-file value that is not the app's
        absent,     // no such setting
        quillmoor,  // the app's own presence file
    };

    Kind kind = Kind::absent;
    QString value;  // other: the value found

    static Setting other(QString value) { return {Kind::other, std::move(value)}; }
    static Setting absent() { return {Kind::absent, {}}; }
    static Setting quillmoor() { return {Kind::quillmoor, {}}; }

    bool operator==(const Setting&) const = default;
};

// The presence-file setting of a settings text. Never fails.
Setting setting(const std::optional<QString>& text);

// The settings text without the app's presence-file setting (and without env when that
// was its only member); the given text unchanged in every other case, the empty text
// when there is none.
std::expected<QString, ApprovalError> remove(const std::optional<QString>& text);

}  // namespace quillmoor::Presence
