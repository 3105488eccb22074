#pragma once

// The away relay: the app keeps an empty presence file while the user is at the
// computer, and Claude Code skips its phone pushes while that file exists because the
// env entry of its settings.json names it. This holds the file's path, when it should
// exist, and the edits of that entry.

#include <expected>
#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include "core/approvals/approval_error.h"

namespace quillmoor::AwayRelay {

// The env member that names the presence file.
inline constexpr QStringView variable = u"CLAUDE_CLIENT_PRESENCE_FILE";
// The presence file's path relative to the home folder.
inline constexpr QStringView relativePath = u".quillmoor/presence";
// How the app's own presence file path ends, whatever home folder precedes it.
inline constexpr QStringView ownFileSuffix = u"/.quillmoor/presence";

// What just happened around the app.
struct Event {
    enum class Kind : quint8 { launched, locked, unlocked, quit };

    Kind kind = Kind::launched;
    // launched: whether the screen was locked at that moment.
    bool screenLocked = false;

    static Event launched(bool screenLocked) { return {Kind::launched, screenLocked}; }
    static Event locked() { return {Kind::locked}; }
    static Event unlocked() { return {Kind::unlocked}; }
    static Event quit() { return {Kind::quit}; }

    bool operator==(const Event&) const = default;
};

// The home path, a slash unless it ends with one, then relativePath.
QString path(QStringView home);

// Whether the presence file should exist after the event: while the app runs and the
// screen is unlocked.
bool fileShouldExist(const Event& after);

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

// The presence-file setting of a settings file. Never fails.
Setting setting(const std::optional<QByteArray>& bytes);

// The settings file whose env entry names `path`: the given bytes unchanged when it
// already does; an entry the app wrote for another home folder is replaced in place. A
// user's own value, an env that is not an object, a file that is not a JSON object (read
// as ClaudeHookSettings::parse reads it) and text after the value are errors, and
// nothing is changed.
std::expected<QByteArray, ApprovalError> install(const std::optional<QByteArray>& bytes, QStringView path);

// The settings file without the app's presence-file setting (and without env when that
// was its only member); the given bytes unchanged in every other case, empty when there
// is no file.
std::expected<QByteArray, ApprovalError> remove(const std::optional<QByteArray>& bytes);

}  // namespace quillmoor::AwayRelay
