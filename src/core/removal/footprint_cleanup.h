#pragma once

// Pure editors that take the app's own entries out of other programs' files and leave
// everything else as it was. Each takes the file's bytes and reads them as
// ClaudeHookSettings::parse does. None reads or writes a file, and none fails: a file
// that cannot be edited safely is reported as malformed and left to the user.

#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QFlags>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

namespace quillmoor::FootprintCleanup {

struct Outcome {
    enum class Kind : quint8 {
        cleaned,    // `text` is the file's new bytes
        unchanged,  // nothing of the app's was found
        malformed,  // not JSON, not an object, or a part to edit has an unexpected shape
    };

    Kind kind = Kind::unchanged;
    QByteArray text;

    static Outcome cleaned(QByteArray text) { return {Kind::cleaned, std::move(text)}; }
    static Outcome unchanged() { return {Kind::unchanged, {}}; }
    static Outcome malformed() { return {Kind::malformed, {}}; }

    bool operator==(const Outcome&) const = default;
};

// The app's entries a Claude Code settings text holds.
enum class ClaudeEntry : quint8 {
    approvalHook = 1,  // the app's hooks or its sandbox entry
    statusLine = 2,    // the app's status-line helper, plain or wrapping the user's command
    presenceFile = 4,  // the app's own presence-file setting
};
Q_DECLARE_FLAGS(ClaudeEntries, ClaudeEntry)
Q_DECLARE_OPERATORS_FOR_FLAGS(ClaudeEntries)

// How the path of the app's MCP server program ends: inside a Mac app bundle, wherever
// the bundle is installed, and on Linux in the bin folder of any install prefix
// (<prefix>/bin/QuillmoorMCP, the build tree's bin/ included).
inline constexpr QStringView mcpExecutable = u"/Contents/MacOS/QuillmoorMCP";
inline constexpr QStringView linuxMcpExecutable = u"/bin/QuillmoorMCP";

// Claude Code settings.json: the approval and settled hooks, the sandbox entry, the
// presence-file setting and the status-line helper (the user's own wrapped status line
// comes back).
Outcome claudeSettings(const std::optional<QByteArray>& bytes);

// Codex hooks.json: the app's hook handlers.
Outcome codexHooks(const std::optional<QByteArray>& bytes);

// An MCP client configuration: every server whose command runs the app's MCP server,
// at the top level and inside each of Claude Code's projects. A command counts as the
// app's when it ends with one of the two paths above (exactly, case included) or equals
// `executable`, the running program's own path, when that is given.
Outcome mcpConfiguration(const std::optional<QByteArray>& bytes,
                         const std::optional<QString>& executable = std::nullopt);

// Which of the app's entries a Claude Code settings text holds. Never fails.
ClaudeEntries claudeEntries(const std::optional<QByteArray>& bytes);

// Whether a file's text names `location` (an absolute path) as a path of its own or of
// something in it: written out, or under `home` as "~/…", "$HOME/…" or "${HOME}/…"
// (JSON's escaped "\/" read as "/"). Conservative: any mention counts, so what an agent
// may still run is never taken away on a guess.
bool namesLocation(QByteArrayView text, const QString& location, const QString& home);

// The MCP client configuration files that the full removal cleans, on Linux:
//
// | client         | Mac                                                      | Linux                                                        |
// |----------------|----------------------------------------------------------|--------------------------------------------------------------|
// | Claude Code    | ~/.claude.json                                           | ~/.claude.json, and $CLAUDE_CONFIG_DIR/.claude.json when set  |
// | Claude desktop | ~/Library/Application Support/Claude/claude_desktop_config.json | $XDG_CONFIG_HOME/Claude/claude_desktop_config.json (default ~/.config) |
//
// `home` is the user's home folder; `environment` holds the process environment the
// caller read (CLAUDE_CONFIG_DIR, XDG_CONFIG_HOME). Only absolute folders are used.
QStringList mcpConfigurationFiles(const QString& home, const QHash<QString, QString>& environment);

}  // namespace quillmoor::FootprintCleanup
