#pragma once

#include <optional>
#include <utility>
#include <variant>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace quillmoor {

// An agent process as the terminal jumper found it on this machine.
struct AgentProcess {
    qint32 pid = 0;
    std::optional<QString> cwd;
    std::optional<QString> tty;  // device name without "/dev/": "ttys003", "pts/3"
    QStringList arguments;       // the program name first
    QHash<QString, QString> environment;

    bool operator==(const AgentProcess&) const = default;
};

// Where a process's terminal is. Every field holds only a value of a known, narrow
// shape, which is what makes it safe to pass as a tool argument and to put into a
// script text without quoting.
struct TerminalLocation {
    static constexpr QLatin1StringView iterm{"com.googlecode.iterm2"};
    static constexpr QLatin1StringView terminal{"com.apple.Terminal"};
    // Environment values longer than this are refused before any pattern runs.
    static constexpr qsizetype maximumValueLength = 512;

    // Editors open the session's folder instead of a terminal.
    static const QSet<QString>& editors();

    std::optional<QString> bundleID;
    std::optional<QString> program;
    std::optional<QString> tty;  // "/dev/" and the device name
    std::optional<QString> cwd;
    std::optional<QString> itermSession;
    std::optional<QString> tmuxPane;
    std::optional<QString> tmuxSocket;
    std::optional<QString> kittyWindow;
    std::optional<QString> kittySocket;
    std::optional<QString> weztermPane;

    TerminalLocation() = default;
    // Reads the location from the process's environment, tty and folder; a value that
    // is missing, too long or of the wrong shape leaves its field absent.
    explicit TerminalLocation(const AgentProcess& process);

    bool operator==(const TerminalLocation&) const = default;
};

// One thing the jumper does to bring a terminal forward.
struct TerminalStep {
    // Start the tool with exactly these arguments (never through a shell).
    struct Run {
        QString tool;
        QStringList arguments;
        bool operator==(const Run&) const = default;
    };
    struct AppleScript {
        QString script;
        bool operator==(const AppleScript&) const = default;
    };
    struct OpenFolder {
        QString bundleID;
        QString path;
        bool operator==(const OpenFolder&) const = default;
    };
    struct Activate {
        QString bundleID;
        bool operator==(const Activate&) const = default;
    };

    static TerminalStep run(QString tool, QStringList arguments) {
        return TerminalStep{Run{std::move(tool), std::move(arguments)}};
    }
    static TerminalStep appleScript(QString script) { return TerminalStep{AppleScript{std::move(script)}}; }
    static TerminalStep openFolder(QString bundleID, QString path) {
        return TerminalStep{OpenFolder{std::move(bundleID), std::move(path)}};
    }
    static TerminalStep activate(QString bundleID) { return TerminalStep{Activate{std::move(bundleID)}}; }

    std::variant<Run, AppleScript, OpenFolder, Activate> value;
    bool operator==(const TerminalStep&) const = default;
};

namespace TerminalJump {

// Tool name to candidate executable paths, in order of preference. The jumper keeps
// the first candidate that is an executable file and leaves out tools with none.
const QList<std::pair<QString, QStringList>>& toolPaths();

// The agent process that runs the session: the first one with a terminal whose
// arguments hold the session id, else the only one with a terminal in the folder.
std::optional<AgentProcess> process(const QString& sessionID, const std::optional<QString>& cwd,
                                    const QList<AgentProcess>& among);

// The one terminal app, not an editor, that every agent process in the folder runs in.
std::optional<QString> sharedApp(const std::optional<QString>& cwd, const QList<AgentProcess>& among);

// The app that announces itself with this terminal program name (exact comparison).
std::optional<QString> bundleID(const std::optional<QString>& program);

// The ordered steps that bring the location forward; empty when there is nothing to do.
// `tools` maps a tool name to its executable path.
QList<TerminalStep> steps(const TerminalLocation& location, const QHash<QString, QString>& tools);

}  // namespace TerminalJump

}  // namespace quillmoor
