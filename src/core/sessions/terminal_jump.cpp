/*
 * Works out how to bring a session's terminal to the front, as a list of steps for the caller to
 * carry out; nothing here starts a tool or runs a script. An agent process is matched to the
 * session, its environment, tty and folder are filtered through strict patterns into a location,
 * and the location plus the map of available tools becomes the ordered steps. Where no single
 * process can be picked, a separate lookup can still name the one app that the folder's agent
 * processes share.
 */
#include "core/sessions/terminal_jump.h"

#include <QtCore/QRegularExpression>

namespace quillmoor {

using namespace Qt::StringLiterals;

namespace {

// \A and \z anchor at the very ends: unlike "$", \z accepts no final line feed.
QRegularExpression wholeMatch(const QString& pattern) {
    // The group keeps both anchors around the whole pattern. Without it, an alternation such as
    // the tty one would tie \A to its first branch and \z to its last only.
    return QRegularExpression(u"\\A(?:"_s + pattern + u")\\z"_s);
}

struct Patterns {
    QRegularExpression bundleID = wholeMatch(u"[A-Za-z0-9.-]{3,155}"_s);
    QRegularExpression program = wholeMatch(u"[A-Za-z0-9._ -]{1,64}"_s);
    // Mac terminals are ttysNNN; Linux pseudo-terminals are pts/N.
    QRegularExpression tty = wholeMatch(u"ttys?[0-9]{1,4}|pts/[0-9]{1,7}"_s);
    QRegularExpression itermSession = wholeMatch(u"w[0-9]+t[0-9]+p[0-9]+:[0-9A-Fa-f-]{36}"_s);
    QRegularExpression tmuxPane = wholeMatch(u"%[0-9]{1,6}"_s);
    QRegularExpression tmuxSocket = wholeMatch(u"/[^,\\x00-\\x1f]{1,400},[0-9]+,[0-9]+"_s);
    QRegularExpression number = wholeMatch(u"[0-9]{1,6}"_s);
    QRegularExpression kittySocket = wholeMatch(u"unix:[^\\x00-\\x1f ]{1,400}"_s);
};

// Built on the first call and shared afterwards, so reading many processes does not set up the
// expressions again.
const Patterns& patterns() {
    static const Patterns table;
    return table;
}

bool matches(const QRegularExpression& pattern, const QString& value) {
    return pattern.match(value).hasMatch();
}

// The variable's value when it is present, not too long and of the right shape.
std::optional<QString> accepted(const QHash<QString, QString>& environment, const QString& name,
                                const QRegularExpression& pattern) {
    const auto it = environment.constFind(name);
    if (it == environment.constEnd())
        return std::nullopt;
    // The length comes first, so no pattern ever runs over an unbounded value.
    if (it->size() > TerminalLocation::maximumValueLength || !matches(pattern, *it))
        return std::nullopt;
    return *it;
}

// The bundle id from the environment wins; the terminal program name is only a fallback. With no
// bundle id and the program "ghostty", the result is "com.mitchellh.ghostty".
std::optional<QString> appOf(const TerminalLocation& location) {
    if (location.bundleID)
        return location.bundleID;
    return TerminalJump::bundleID(location.program);
}

QString scriptText(const QList<std::pair<int, QString>>& lines) {
    QStringList joined;
    joined.reserve(lines.size());
    for (const auto& [spaces, text] : lines)
        joined.append(QString(spaces, u' ') + text);
    return joined.join(u'\n');
}

// Adds the quotes but escapes nothing, so the value must contain neither a quote nor a backslash.
// The session and tty patterns allow neither character; loosening them would let a value end the
// string early.
QString quoted(const QString& value) {
    return u'"' + value + u'"';
}

// Searches every window, tab and session and returns at the first match. Without a match the
// script ends having selected and activated nothing.
QString itermScript(const QString& session) {
    return scriptText({
        {0, u"tell application id \"com.googlecode.iterm2\""_s},
        {4, u"repeat with w in windows"_s},
        {8, u"repeat with t in tabs of w"_s},
        {12, u"repeat with s in sessions of t"_s},
        {16, u"if unique id of s is "_s + quoted(session) + u" then"_s},
        {20, u"select w"_s},
        {20, u"select t"_s},
        {20, u"select s"_s},
        {20, u"activate"_s},
        {20, u"return"_s},
        {16, u"end if"_s},
        {12, u"end repeat"_s},
        {8, u"end repeat"_s},
        {4, u"end repeat"_s},
        {0, u"end tell"_s},
    });
}

// Compares with the full device path, so the argument must look like "/dev/ttys003", not
// "ttys003".
QString terminalScript(const QString& tty) {
    return scriptText({
        {0, u"tell application id \"com.apple.Terminal\""_s},
        {4, u"repeat with w in windows"_s},
        {8, u"repeat with t in tabs of w"_s},
        {12, u"if tty of t is "_s + quoted(tty) + u" then"_s},
        {16, u"set selected of t to true"_s},
        {16, u"set index of w to 1"_s},
        {16, u"activate"_s},
        {16, u"return"_s},
        {12, u"end if"_s},
        {8, u"end repeat"_s},
        {4, u"end repeat"_s},
        {0, u"end tell"_s},
    });
}

}  // namespace

// --- TerminalLocation ---

const QSet<QString>& TerminalLocation::editors() {
    // Being in this set has two effects: steps() opens the session's folder in the app when a
    // folder is known, and sharedApp() gives no answer for it.
    static const QSet<QString> set{
        u"com.microsoft.VSCode"_s, u"com.microsoft.VSCodeInsiders"_s, u"com.todesktop.230313mzl4w4u92"_s,
        u"com.exafunction.windsurf"_s, u"com.vscodium"_s, u"dev.zed.Zed"_s, u"dev.zed.Zed-Preview"_s,
    };
    return set;
}

// Each field is judged on its own, so one rejected value does not discard the rest.
TerminalLocation::TerminalLocation(const AgentProcess& process) {
    const Patterns& p = patterns();
    const auto& env = process.environment;

    bundleID = accepted(env, u"__CFBundleIdentifier"_s, p.bundleID);
    program = accepted(env, u"TERM_PROGRAM"_s, p.program);
    if (process.tty && matches(p.tty, *process.tty))
        tty = u"/dev/"_s + *process.tty;
    // Only an absolute path is kept, and one with an embedded NUL is refused, since a path handed
    // to the system would end there.
    if (process.cwd && process.cwd->startsWith(u'/') && !process.cwd->contains(QChar(u'\0')))
        cwd = process.cwd;
    // The pattern guarantees a colon, and only the part after it is kept, because the script
    // compares that with the session's unique id: "w0t1p0:" and 36 characters leave just the 36.
    if (const auto value = accepted(env, u"ITERM_SESSION_ID"_s, p.itermSession))
        itermSession = value->mid(value->indexOf(u':') + 1);
    tmuxPane = accepted(env, u"TMUX_PANE"_s, p.tmuxPane);
    // The value is socket path, number, number. The pattern bars commas from the path, so the
    // first comma ends it: "/tmp/tmux-501/default,1234,0" gives "/tmp/tmux-501/default".
    if (const auto value = accepted(env, u"TMUX"_s, p.tmuxSocket))
        tmuxSocket = value->left(value->indexOf(u','));
    kittyWindow = accepted(env, u"KITTY_WINDOW_ID"_s, p.number);
    kittySocket = accepted(env, u"KITTY_LISTEN_ON"_s, p.kittySocket);
    weztermPane = accepted(env, u"WEZTERM_PANE"_s, p.number);
}

// --- TerminalJump ---

const QList<std::pair<QString, QStringList>>& TerminalJump::toolPaths() {
    // The Mac locations first; /usr/bin is where Linux packages install kitty and wezterm.
    static const QList<std::pair<QString, QStringList>> table{
        {u"tmux"_s,
         {u"/opt/homebrew/bin/tmux"_s, u"/usr/local/bin/tmux"_s, u"/opt/local/bin/tmux"_s, u"/usr/bin/tmux"_s}},
        {u"kitty"_s,
         {u"/Applications/kitty.app/Contents/MacOS/kitty"_s, u"/opt/homebrew/bin/kitty"_s,
          u"/usr/local/bin/kitty"_s, u"/usr/bin/kitty"_s}},
        {u"wezterm"_s,
         {u"/Applications/WezTerm.app/Contents/MacOS/wezterm"_s, u"/opt/homebrew/bin/wezterm"_s,
          u"/usr/local/bin/wezterm"_s, u"/usr/bin/wezterm"_s}},
    };
    return table;
}

// The candidates point into the caller's list, which stays unchanged throughout; the result is a
// copy, so it may outlive that list.
std::optional<AgentProcess> TerminalJump::process(const QString& sessionID, const std::optional<QString>& cwd,
                                                  const QList<AgentProcess>& among) {
    // A process without a terminal has nothing to bring forward.
    QList<const AgentProcess*> candidates;
    for (const AgentProcess& process : among) {
        if (process.tty)
            candidates.append(&process);
    }
    // An empty id is skipped, as it would otherwise match any process that has an empty argument.
    if (!sessionID.isEmpty()) {
        for (const AgentProcess* process : candidates) {
            // Compares whole arguments: an id that is only part of one, as in "--resume=ID", does
            // not match.
            if (process->arguments.contains(sessionID))
                return *process;
        }
    }
    if (!cwd || cwd->isEmpty())
        return std::nullopt;
    const AgentProcess* found = nullptr;
    for (const AgentProcess* process : candidates) {
        // A process without a known folder compares unequal here and is passed over.
        if (process->cwd != *cwd)
            continue;
        // Two sessions in one folder cannot be told apart.
        if (found)
            return std::nullopt;
        found = process;
    }
    if (!found)
        return std::nullopt;
    return *found;
}

// Several processes in one folder are fine here, unlike in process(), as long as they agree on the
// app. Two in Ghostty give Ghostty; one in Ghostty and one in WezTerm give nothing.
std::optional<QString> TerminalJump::sharedApp(const std::optional<QString>& cwd, const QList<AgentProcess>& among) {
    if (!cwd || cwd->isEmpty())
        return std::nullopt;
    bool any = false;
    std::optional<QString> shared;
    for (const AgentProcess& process : among) {
        if (!process.tty || process.cwd != *cwd)
            continue;
        const std::optional<QString> app = appOf(TerminalLocation(process));
        // One process whose app is unknown rules out a common answer, even if all the others
        // agree.
        if (!app)
            return std::nullopt;
        // The flag lets the first process set the app without being compared with the still empty
        // value.
        if (any && app != shared)
            return std::nullopt;
        any = true;
        shared = app;
    }
    if (!shared || TerminalLocation::editors().contains(*shared))
        return std::nullopt;
    return shared;
}

std::optional<QString> TerminalJump::bundleID(const std::optional<QString>& program) {
    if (!program)
        return std::nullopt;
    // "vscode" maps to an editor, so a location known only by that name still takes the folder
    // branch in steps().
    static const QHash<QString, QString> apps{
        {u"iTerm.app"_s, TerminalLocation::iterm},
        {u"Apple_Terminal"_s, TerminalLocation::terminal},
        {u"ghostty"_s, u"com.mitchellh.ghostty"_s},
        {u"WezTerm"_s, u"com.github.wez.wezterm"_s},
        {u"WarpTerminal"_s, u"dev.warp.Warp-Stable"_s},
        {u"vscode"_s, u"com.microsoft.VSCode"_s},
    };
    const auto it = apps.constFind(*program);
    if (it == apps.constEnd())
        return std::nullopt;
    return *it;
}

// Tool steps come first so that the right pane is selected, and the step that brings the app
// forward comes last. For Terminal with a tty and no tmux pane the list is the tab script, then
// the activation.
QList<TerminalStep> TerminalJump::steps(const TerminalLocation& location, const QHash<QString, QString>& tools) {
    QList<TerminalStep> steps;

    if (location.tmuxPane && tools.contains(u"tmux"_s)) {
        const QString tmux = tools.value(u"tmux"_s);
        QStringList socket;
        if (location.tmuxSocket)
            socket = {u"-S"_s, *location.tmuxSocket};
        // The same pane id serves as target for all three commands, which go from session to
        // window to pane. The socket option is put before the command name because it belongs to
        // tmux itself.
        for (const QString& command : {u"switch-client"_s, u"select-window"_s, u"select-pane"_s})
            steps.append(TerminalStep::run(tmux, socket + QStringList{command, u"-t"_s, *location.tmuxPane}));
    }
    // Both values are needed: the socket says which kitty instance to address, the number which of
    // its windows.
    if (location.kittyWindow && location.kittySocket && tools.contains(u"kitty"_s)) {
        steps.append(TerminalStep::run(tools.value(u"kitty"_s),
                                       {u"@"_s, u"--to"_s, *location.kittySocket, u"focus-window"_s, u"--match"_s,
                                        u"id:"_s + *location.kittyWindow}));
    }
    if (location.weztermPane && tools.contains(u"wezterm"_s)) {
        steps.append(TerminalStep::run(tools.value(u"wezterm"_s),
                                       {u"cli"_s, u"activate-pane"_s, u"--pane-id"_s, *location.weztermPane}));
    }

    const std::optional<QString> app = appOf(location);
    // A tmux pane is selected by tmux; a script would pick the terminal's own tab instead.
    if (location.itermSession && !location.tmuxPane) {
        steps.append(TerminalStep::appleScript(itermScript(*location.itermSession)));
        // The iTerm script activates its app itself, so it is useful even when no app is known.
        if (!app)
            return steps;
    } else {
        if (!app)
            return steps;
        if (*app == TerminalLocation::terminal && location.tty && !location.tmuxPane)
            steps.append(TerminalStep::appleScript(terminalScript(*location.tty)));
    }
    // Both branches above return when no app is known, so it can be dereferenced from here on. An
    // editor without a known folder is merely activated.
    if (TerminalLocation::editors().contains(*app) && location.cwd) {
        steps.append(TerminalStep::openFolder(*app, *location.cwd));
        return steps;
    }
    steps.append(TerminalStep::activate(*app));
    return steps;
}

}  // namespace quillmoor
