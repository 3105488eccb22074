#pragma once

// The app's status-line helper in Claude Code's settings.json. A user's own status
// line is kept: the app's command hands it to the helper after " -- ".

#include <expected>
#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include "core/approvals/approval_error.h"

namespace quillmoor::ClaudeStatusLine {

// The helper's file name; finding it in a command marks the command as the app's.
inline constexpr QStringView script = u"quillmoor_statusline.py";
// Written unquoted into the command, so the shell expands the tilde.
inline constexpr QStringView scriptPath = u"~/.quillmoor/bin/quillmoor_statusline.py";

// What a settings text holds.
struct Detection {
    enum class Kind : quint8 {
        installed,    // the app's helper, wrapping nothing
        wrapped,      // the app's helper, running the user's own command `own`
        someoneElse,  // a status line that is not the app's
        absent,       // no text, a blank one, or no statusLine member
        malformed,    // not JSON, not an object, or statusLine without a text command
    };

    Kind kind = Kind::absent;
    QString command;  // installed, wrapped, someoneElse
    QString own;      // wrapped

    static Detection installed(QString command) { return {Kind::installed, std::move(command), {}}; }
    static Detection wrapped(QString command, QString own) { return {Kind::wrapped, std::move(command), std::move(own)}; }
    static Detection someoneElse(QString command) { return {Kind::someoneElse, std::move(command), {}}; }
    static Detection absent() { return {Kind::absent, {}, {}}; }
    static Detection malformed() { return {Kind::malformed, {}, {}}; }

    // The command of installed and wrapped; none otherwise.
    std::optional<QString> helperCommand() const;

    bool operator==(const Detection&) const = default;
};

enum class Status : quint8 { installed, changedSinceInstall, notInstalled };

// What the settings file holds. Never fails.
Detection detect(const std::optional<QByteArray>& bytes);

// What a status-line command is: installed, wrapped or someoneElse.
Detection classify(const QString& command);

// Whether the app's helper is installed, judged against the command recorded at the
// app's last install when there is one.
Status status(const std::optional<QByteArray>& bytes, const std::optional<QString>& recorded);

// The status-line command for an interpreter, wrapping the user's previous command.
QString command(QStringView python, const std::optional<QString>& wrapping);

// The settings file with the app's status line; the given bytes unchanged when they
// already hold exactly that entry. Read and written as ClaudeHookSettings reads and
// formats settings files.
std::expected<QByteArray, ApprovalError> install(const std::optional<QByteArray>& bytes, QStringView python);

}  // namespace quillmoor::ClaudeStatusLine
