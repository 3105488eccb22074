/*
 * Checks the path from a running agent process to the steps that bring its terminal to the front.
 * TerminalLocation reads a process's environment, tty and folder and keeps only values of a known
 * shape; TerminalJump picks the process for a session, names the app and turns a location into an
 * ordered list of steps. The steps are only compared as values here, so no tool or script is run.
 * Most tests are tables with one row per rule, and a last planning test joins reading and planning
 * for one Linux process.
 */
#include <ostream>

#include <gtest/gtest.h>

#include "core/sessions/terminal_jump.h"

namespace quillmoor {

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TerminalStep; elsewhere a failed comparison would print raw bytes.
[[maybe_unused]] static void PrintTo(const TerminalStep& step, std::ostream* os) {
    if (const auto* run = std::get_if<TerminalStep::Run>(&step.value))
        *os << "run(" << run->tool.toStdString() << " " << run->arguments.join(u' ').toStdString() << ")";
    else if (const auto* script = std::get_if<TerminalStep::AppleScript>(&step.value))
        *os << "appleScript(" << script->script.toStdString() << ")";
    else if (const auto* open = std::get_if<TerminalStep::OpenFolder>(&step.value))
        *os << "openFolder(" << open->bundleID.toStdString() << ", " << open->path.toStdString() << ")";
    else if (const auto* activate = std::get_if<TerminalStep::Activate>(&step.value))
        *os << "activate(" << activate->bundleID.toStdString() << ")";
}

}  // namespace quillmoor

namespace quillmoor::terminal_jump_test {
namespace {

using namespace Qt::StringLiterals;
using Field = std::optional<QString> TerminalLocation::*;

// Also written out inside kItermScript, so the two must change together.
const QString kSessionUUID = u"0D2F7C1E-AAAA-BBBB-CCCC-444455556666"_s;

// Arguments and environment default to empty, so a test about the tty or the folder gets no value
// from elsewhere.
AgentProcess agent(qint32 pid, std::optional<QString> cwd, std::optional<QString> tty, QStringList arguments = {},
                   QHash<QString, QString> environment = {}) {
    return AgentProcess{pid, std::move(cwd), std::move(tty), std::move(arguments), std::move(environment)};
}

// The process has this one variable and neither tty nor folder, so the chosen field can only come
// from `value`. The member pointer lets one table cover fields with different names.
std::optional<QString> readField(Field field, const QString& variable, const QString& value) {
    return TerminalLocation(agent(1, std::nullopt, std::nullopt, {}, {{variable, value}})).*field;
}

// A value is kept or dropped as a whole, not repaired. The rows with a final line feed matter
// because `$` in a regular expression also matches just before one, so a pattern ending in `$`
// would let them through. Some fields store a part of the variable: ITERM_SESSION_ID gives the id
// after the colon, and TMUX gives the socket path before the two numbers.
TEST(TerminalLocationReading, AcceptsOnlyWholeValuesOfTheKnownShapes) {
    const QString uuid36 = kSessionUUID;
    // Gives a session value of 1 + 480 + 5 + 36 = 522 characters, refused for its length although
    // its shape is right.
    const QString longDigits = QString(480, u'0');
    const struct {
        const char* name;
        Field field;
        QString variable;
        QString value;
        std::optional<QString> stored;
    } cases[] = {
        {"bundle id", &TerminalLocation::bundleID, u"__CFBundleIdentifier"_s, u"com.googlecode.iterm2"_s,
         u"com.googlecode.iterm2"_s},
        {"bundle id too short", &TerminalLocation::bundleID, u"__CFBundleIdentifier"_s, u"ab"_s, std::nullopt},
        {"bundle id with a slash", &TerminalLocation::bundleID, u"__CFBundleIdentifier"_s, u"com/x"_s, std::nullopt},
        {"bundle id with a final line feed", &TerminalLocation::bundleID, u"__CFBundleIdentifier"_s,
         u"com.apple.Terminal\n"_s, std::nullopt},
        {"program of 64 characters", &TerminalLocation::program, u"TERM_PROGRAM"_s, QString(64, u'a'),
         QString(64, u'a')},
        {"program of 65 characters", &TerminalLocation::program, u"TERM_PROGRAM"_s, QString(65, u'a'), std::nullopt},
        {"program with a final line feed", &TerminalLocation::program, u"TERM_PROGRAM"_s, u"iTerm.app\n"_s,
         std::nullopt},
        {"program with a quote", &TerminalLocation::program, u"TERM_PROGRAM"_s, u"a\"b"_s, std::nullopt},
        {"iTerm2 session", &TerminalLocation::itermSession, u"ITERM_SESSION_ID"_s, u"w0t1p0:"_s + uuid36, uuid36},
        {"iTerm2 session of 35 characters", &TerminalLocation::itermSession, u"ITERM_SESSION_ID"_s,
         u"w0t1p0:"_s + uuid36.chopped(1), std::nullopt},
        {"iTerm2 session with a final line feed", &TerminalLocation::itermSession, u"ITERM_SESSION_ID"_s,
         u"w0t1p0:"_s + uuid36 + u'\n', std::nullopt},
        {"iTerm2 session of 512 characters", &TerminalLocation::itermSession, u"ITERM_SESSION_ID"_s,
         u"w"_s + QString(468, u'0') + u"t0p0:"_s + uuid36, uuid36},
        {"iTerm2 session over 512 characters", &TerminalLocation::itermSession, u"ITERM_SESSION_ID"_s,
         u"w"_s + longDigits + u"t0p0:"_s + uuid36, std::nullopt},
        {"tmux pane", &TerminalLocation::tmuxPane, u"TMUX_PANE"_s, u"%3"_s, u"%3"_s},
        {"tmux pane without %", &TerminalLocation::tmuxPane, u"TMUX_PANE"_s, u"3"_s, std::nullopt},
        {"tmux pane of seven digits", &TerminalLocation::tmuxPane, u"TMUX_PANE"_s, u"%1234567"_s, std::nullopt},
        {"tmux pane with a final line feed", &TerminalLocation::tmuxPane, u"TMUX_PANE"_s, u"%3\n"_s, std::nullopt},
        {"tmux socket", &TerminalLocation::tmuxSocket, u"TMUX"_s, u"/private/tmp/tmux-501/default,1234,0"_s,
         u"/private/tmp/tmux-501/default"_s},
        {"tmux socket on Linux", &TerminalLocation::tmuxSocket, u"TMUX"_s, u"/tmp/tmux-1000/default,88,2"_s,
         u"/tmp/tmux-1000/default"_s},
        {"tmux without the two numbers", &TerminalLocation::tmuxSocket, u"TMUX"_s, u"/private/tmp/tmux-501/default"_s,
         std::nullopt},
        {"tmux with a final line feed", &TerminalLocation::tmuxSocket, u"TMUX"_s, u"/tmp/tmux-1000/default,88,2\n"_s,
         std::nullopt},
        {"tmux with a control character", &TerminalLocation::tmuxSocket, u"TMUX"_s, u"/tmp/a\tb,1,2"_s,
         std::nullopt},
        {"tmux socket path of 401 characters", &TerminalLocation::tmuxSocket, u"TMUX"_s,
         u"/"_s + QString(400, u'a') + u",1,2"_s, u"/"_s + QString(400, u'a')},
        {"tmux socket path of 402 characters", &TerminalLocation::tmuxSocket, u"TMUX"_s,
         u"/"_s + QString(401, u'a') + u",1,2"_s, std::nullopt},
        {"kitty window", &TerminalLocation::kittyWindow, u"KITTY_WINDOW_ID"_s, u"12"_s, u"12"_s},
        {"kitty window with a final line feed", &TerminalLocation::kittyWindow, u"KITTY_WINDOW_ID"_s, u"12\n"_s,
         std::nullopt},
        {"kitty socket", &TerminalLocation::kittySocket, u"KITTY_LISTEN_ON"_s, u"unix:/tmp/kitty-4242"_s,
         u"unix:/tmp/kitty-4242"_s},
        {"kitty socket with a space", &TerminalLocation::kittySocket, u"KITTY_LISTEN_ON"_s, u"unix:/tmp/my kitty"_s,
         std::nullopt},
        {"kitty over TCP", &TerminalLocation::kittySocket, u"KITTY_LISTEN_ON"_s, u"tcp:localhost:5000"_s,
         std::nullopt},
        {"kitty socket with a final line feed", &TerminalLocation::kittySocket, u"KITTY_LISTEN_ON"_s,
         u"unix:/tmp/kitty\n"_s, std::nullopt},
        {"wezterm pane", &TerminalLocation::weztermPane, u"WEZTERM_PANE"_s, u"0"_s, u"0"_s},
        {"empty wezterm pane", &TerminalLocation::weztermPane, u"WEZTERM_PANE"_s, QString(), std::nullopt},
        {"wezterm pane with a sign", &TerminalLocation::weztermPane, u"WEZTERM_PANE"_s, u"-1"_s, std::nullopt},
    };
    // A dropped value is nullopt, not an empty string, so later planning can test a field for
    // presence alone.
    for (const auto& c : cases)
        EXPECT_EQ(readField(c.field, c.variable, c.value), c.stored) << c.name;
}

// The process carries the device name without "/dev/", and the prefix is added once, so a name
// that already has it is refused. Numbers are bounded: pts takes the seven digits of 1048575 but
// not eight, and "ttys01234" is too long. Extra path parts after the number are refused, so the
// result cannot point outside the terminal devices.
TEST(TerminalLocationReading, ReadsMacAndLinuxTerminalDevices) {
    const struct {
        std::optional<QString> tty;
        std::optional<QString> device;
    } cases[] = {
        {u"ttys012"_s, u"/dev/ttys012"_s},
        {u"tty1"_s, u"/dev/tty1"_s},
        {u"pts/1"_s, u"/dev/pts/1"_s},
        {u"pts/0"_s, u"/dev/pts/0"_s},
        {u"pts/1048575"_s, u"/dev/pts/1048575"_s},
        {u"pts/12345678"_s, std::nullopt},
        {u"pts/"_s, std::nullopt},
        {u"pts/1/../../etc"_s, std::nullopt},
        {u"/dev/pts/1"_s, std::nullopt},
        {u"console"_s, std::nullopt},
        {u"ttys01234"_s, std::nullopt},
        {u"ttys012\n"_s, std::nullopt},
        {u"pts/1\n"_s, std::nullopt},
        {QString(), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    // An empty name and no name both end as nullopt.
    for (const auto& c : cases)
        EXPECT_EQ(TerminalLocation(agent(1, std::nullopt, c.tty)).tty, c.device)
            << c.tty.value_or(u"none"_s).toStdString();
}

// A relative folder has no meaning outside the process it came from, and a NUL would cut the path
// short in system calls, so both leave the field unset.
TEST(TerminalLocationReading, KeepsOnlyAbsoluteFoldersWithoutNul) {
    EXPECT_EQ(TerminalLocation(agent(1, u"/home/ada/src"_s, std::nullopt)).cwd, u"/home/ada/src"_s);
    EXPECT_EQ(TerminalLocation(agent(1, u"home/ada"_s, std::nullopt)).cwd, std::nullopt);
    EXPECT_EQ(TerminalLocation(agent(1, QString(), std::nullopt)).cwd, std::nullopt);
    EXPECT_EQ(TerminalLocation(agent(1, u"/a"_s + QChar(u'\0') + u"b"_s, std::nullopt)).cwd, std::nullopt);
}

// A process without a tty is left out first, as there is no terminal to jump to. Then an argument
// equal to the session id decides, and only without one does the folder count, provided exactly
// one process is in it.
TEST(TerminalJumpProcess, PrefersTheSessionIdThenTheOnlyProcessInTheFolder) {
    const QString id = u"0d2f7c1e-1111-2222-3333-444455556666"_s;
    // Holds the id and sits in the folder, but has no tty. It must neither be chosen nor count as
    // a second process in /p, so inFolderA beside it is still the only one.
    const AgentProcess noTty = agent(1, u"/p"_s, std::nullopt, {u"claude"_s, u"--resume"_s, id});
    const AgentProcess inFolderA = agent(2, u"/p"_s, u"ttys001"_s, {u"claude"_s});
    const AgentProcess inFolderB = agent(3, u"/p"_s, u"ttys002"_s, {u"claude"_s});
    // Sits in another folder than the session asks for, so choosing it shows that the id goes
    // before the folder.
    const AgentProcess withId = agent(4, u"/q"_s, u"pts/4"_s, {u"claude"_s, u"--resume"_s, id});
    const AgentProcess idInside = agent(5, u"/r"_s, u"ttys005"_s, {u"claude"_s, u"--resume="_s + id});

    // Two candidates in one folder give no answer instead of a guess. Empty values match nothing:
    // an empty id does not match an empty argument, and an empty folder does not match a process
    // whose folder is empty.
    const struct {
        const char* name;
        QString sessionID;
        std::optional<QString> cwd;
        QList<AgentProcess> among;
        std::optional<qint32> pid;
    } cases[] = {
        {"the id wins over the folder", id, u"/p"_s, {inFolderA, withId}, 4},
        {"a process without a tty is never chosen", id, u"/p"_s, {noTty}, std::nullopt},
        {"without the id, the only tty process in the folder", id, u"/p"_s, {noTty, inFolderA}, 2},
        {"an argument must equal the id exactly", id, u"/r"_s, {idInside}, 5},
        {"two processes in the folder", id, u"/p"_s, {inFolderA, inFolderB}, std::nullopt},
        {"an empty id uses the folder", QString(), u"/p"_s, {inFolderA}, 2},
        {"an empty id matches no empty argument", QString(), std::nullopt,
         {agent(6, u"/p"_s, u"ttys006"_s, {u"claude"_s, QString()})}, std::nullopt},
        {"no folder", u"other"_s, std::nullopt, {inFolderA}, std::nullopt},
        {"empty folder", u"other"_s, QString(), {agent(7, QString(), u"ttys007"_s)}, std::nullopt},
        {"no processes", id, u"/p"_s, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = TerminalJump::process(c.sessionID, c.cwd, c.among);
        // Only the pid is compared, as each process in a row has its own.
        EXPECT_EQ(found ? std::optional<qint32>(found->pid) : std::nullopt, c.pid);
    }
}

// An app is named only when all processes with a tty in the folder agree on it. One unknown
// program is enough to give no answer. Editors give none either, although bundleID() knows
// "vscode".
TEST(TerminalJumpSharedApp, NamesTheOneTerminalAppOfTheFolder) {
    // The defaults put a process with a tty in /p; a row passes other values to place one outside
    // the set that counts.
    const auto in = [](const char* program, std::optional<QString> tty = u"ttys001"_s, QString cwd = u"/p"_s) {
        return agent(1, cwd, std::move(tty), {u"claude"_s}, {{u"TERM_PROGRAM"_s, QString::fromLatin1(program)}});
    };
    // Names its app by bundle id and has no TERM_PROGRAM, so its row shows that both ways of
    // naming Terminal lead to the same app.
    const AgentProcess bundled =
        agent(2, u"/p"_s, u"pts/2"_s, {}, {{u"__CFBundleIdentifier"_s, u"com.apple.Terminal"_s}});
    const struct {
        const char* name;
        std::optional<QString> cwd;
        QList<AgentProcess> among;
        std::optional<QString> app;
    } cases[] = {
        {"both in Terminal", u"/p"_s, {in("Apple_Terminal"), bundled}, u"com.apple.Terminal"_s},
        {"Terminal and iTerm2", u"/p"_s, {in("Apple_Terminal"), in("iTerm.app")}, std::nullopt},
        {"both in an editor", u"/p"_s, {in("vscode"), in("vscode")}, std::nullopt},
        {"an app and an unknown program", u"/p"_s, {in("Apple_Terminal"), in("xterm")}, std::nullopt},
        {"other folders and tty-less processes are ignored", u"/p"_s,
         {in("iTerm.app"), in("Apple_Terminal", std::nullopt), in("WarpTerminal", u"ttys003"_s, u"/other"_s)},
         u"com.googlecode.iterm2"_s},
        {"no processes in the folder", u"/p"_s, {in("iTerm.app", u"ttys001"_s, u"/q"_s)}, std::nullopt},
        {"no folder", std::nullopt, {in("iTerm.app")}, std::nullopt},
        {"empty folder", QString(), {in("iTerm.app", u"ttys001"_s, QString())}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TerminalJump::sharedApp(c.cwd, c.among), c.app) << c.name;
}

// The match is by exact text including case, so "VSCode" finds nothing. tmux is not an app of its
// own: it puts its name in TERM_PROGRAM and hides the terminal around it, so it maps to nothing.
TEST(TerminalJumpBundleID, MapsAnnouncedProgramsExactly) {
    const struct {
        std::optional<QString> program;
        std::optional<QString> app;
    } cases[] = {
        {u"iTerm.app"_s, u"com.googlecode.iterm2"_s},
        {u"Apple_Terminal"_s, u"com.apple.Terminal"_s},
        {u"ghostty"_s, u"com.mitchellh.ghostty"_s},
        {u"WezTerm"_s, u"com.github.wez.wezterm"_s},
        {u"WarpTerminal"_s, u"dev.warp.Warp-Stable"_s},
        {u"vscode"_s, u"com.microsoft.VSCode"_s},
        {u"VSCode"_s, std::nullopt},
        {u"tmux"_s, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TerminalJump::bundleID(c.program), c.app) << c.program.value_or(u"none"_s).toStdString();
}

// Compared as a whole text, so spaces and line breaks count. The script returns at the first
// session with the id, and `activate` stands inside the match, so without one the script changes
// no window.
const QString kItermScript = uR"(tell application id "com.googlecode.iterm2"
    repeat with w in windows
        repeat with t in tabs of w
            repeat with s in sessions of t
                if unique id of s is "0D2F7C1E-AAAA-BBBB-CCCC-444455556666" then
                    select w
                    select t
                    select s
                    activate
                    return
                end if
            end repeat
        end repeat
    end repeat
end tell)"_s;

// Terminal tabs are found by their tty with the full device path, the form that TerminalLocation
// stores. Selecting the tab comes before raising its window.
const QString kTerminalScript = uR"(tell application id "com.apple.Terminal"
    repeat with w in windows
        repeat with t in tabs of w
            if tty of t is "/dev/ttys012" then
                set selected of t to true
                set index of w to 1
                activate
                return
            end if
        end repeat
    end repeat
end tell)"_s;

// Steps go from the inside out: the multiplexer or window tool first, then a script, then the app.
// A missing tool or value leaves out only the steps that need it, down to an empty list when
// nothing is known.
TEST(TerminalJumpSteps, PlanToolsScriptsAndTheApp) {
    const QString tmux = u"/usr/bin/tmux"_s;
    const QString kitty = u"/usr/bin/kitty"_s;
    const QString wezterm = u"/usr/bin/wezterm"_s;
    // Maps a tool's name to its installed path. A tool that is absent from the map counts as not
    // installed.
    const QHash<QString, QString> allTools{{u"tmux"_s, tmux}, {u"kitty"_s, kitty}, {u"wezterm"_s, wezterm}};

    // Has all that a script would need, yet none is planned. Inside tmux the session id and tty
    // are not relied on to find the outer tab, so only the pane and the app are brought forward.
    // That holds even when tmux itself is not installed.
    TerminalLocation itermTmux;
    itermTmux.bundleID = u"com.googlecode.iterm2"_s;
    itermTmux.itermSession = kSessionUUID;
    itermTmux.tmuxPane = u"%3"_s;
    itermTmux.tmuxSocket = u"/private/tmp/tmux-501/default"_s;
    itermTmux.tty = u"/dev/ttys012"_s;

    // Without a socket path the "-S" option is left out and tmux uses its default server. No app
    // is known, so the list ends with the pane.
    TerminalLocation linuxTmux;
    linuxTmux.tmuxPane = u"%12"_s;
    linuxTmux.tty = u"/dev/pts/3"_s;

    // The app comes from the program name here, as no bundle id is set.
    TerminalLocation iterm;
    iterm.program = u"iTerm.app"_s;
    iterm.itermSession = kSessionUUID;

    // The session id alone is enough for the script, but with neither program nor bundle id there
    // is no app to activate afterwards.
    TerminalLocation itermNoApp;
    itermNoApp.itermSession = kSessionUUID;

    // Has a folder as well as a tty. Terminal gets no openFolder step for it; only the editor
    // below does.
    TerminalLocation terminal;
    terminal.program = u"Apple_Terminal"_s;
    terminal.tty = u"/dev/ttys012"_s;
    terminal.cwd = u"/Users/a/p"_s;

    // With no tty the script has nothing to compare tabs with, so activating the app is all that
    // is left.
    TerminalLocation terminalNoTty = terminal;
    terminalNoTty.tty.reset();

    // The tty would allow a script, but the pane rules it out, just as it does for iTerm2.
    TerminalLocation terminalTmux = terminal;
    terminalTmux.tmuxPane = u"%0"_s;

    // An editor is reached through its folder: openFolder takes the place of activate, and the tty
    // is not used.
    TerminalLocation code;
    code.program = u"vscode"_s;
    code.cwd = u"/home/ada/p"_s;
    code.tty = u"/dev/pts/7"_s;

    // Without the folder the plan falls back to activating the editor.
    TerminalLocation codeNoFolder = code;
    codeNoFolder.cwd.reset();

    // kitty is driven through its own remote control, which needs both the window number and the
    // socket. Neither program nor bundle id is set, so no activate step follows.
    TerminalLocation kittyWindow;
    kittyWindow.kittyWindow = u"5"_s;
    kittyWindow.kittySocket = u"unix:/tmp/kitty-4242"_s;
    kittyWindow.tty = u"/dev/pts/5"_s;

    // The window number alone gives no step, as there is no address to send the command to.
    TerminalLocation kittyNoSocket = kittyWindow;
    kittyNoSocket.kittySocket.reset();

    // Needs only the pane number, unlike kitty. The program name also maps to an app, so an
    // activate step follows the tool.
    TerminalLocation weztermPane;
    weztermPane.program = u"WezTerm"_s;
    weztermPane.weztermPane = u"2"_s;

    // The tty and the folder do not help when the program maps to no app and no pane or session is
    // known.
    TerminalLocation unknown;
    unknown.program = u"xterm"_s;
    unknown.tty = u"/dev/pts/1"_s;
    unknown.cwd = u"/p"_s;

    // The three tmux calls belong together and in this order: the client moves to the pane's
    // session, then the window and at last the pane are selected. All take the same pane as
    // target.
    const auto tmuxRun = [&](QStringList arguments) { return TerminalStep::run(tmux, std::move(arguments)); };

    const struct {
        const char* name;
        TerminalLocation location;
        QHash<QString, QString> tools;
        QList<TerminalStep> steps;
    } cases[] = {
        {"tmux pane inside iTerm2: tmux, no script, then the app",
         itermTmux,
         allTools,
         {tmuxRun({u"-S"_s, u"/private/tmp/tmux-501/default"_s, u"switch-client"_s, u"-t"_s, u"%3"_s}),
          tmuxRun({u"-S"_s, u"/private/tmp/tmux-501/default"_s, u"select-window"_s, u"-t"_s, u"%3"_s}),
          tmuxRun({u"-S"_s, u"/private/tmp/tmux-501/default"_s, u"select-pane"_s, u"-t"_s, u"%3"_s}),
          TerminalStep::activate(u"com.googlecode.iterm2"_s)}},
        {"tmux pane without tmux installed: still no script",
         itermTmux,
         {{u"kitty"_s, kitty}},
         {TerminalStep::activate(u"com.googlecode.iterm2"_s)}},
        {"tmux pane without a socket, no app",
         linuxTmux,
         allTools,
         {tmuxRun({u"switch-client"_s, u"-t"_s, u"%12"_s}), tmuxRun({u"select-window"_s, u"-t"_s, u"%12"_s}),
          tmuxRun({u"select-pane"_s, u"-t"_s, u"%12"_s})}},
        {"iTerm2 session",
         iterm,
         {},
         {TerminalStep::appleScript(kItermScript), TerminalStep::activate(u"com.googlecode.iterm2"_s)}},
        {"iTerm2 session without an app", itermNoApp, {}, {TerminalStep::appleScript(kItermScript)}},
        {"Terminal with a tty",
         terminal,
         allTools,
         {TerminalStep::appleScript(kTerminalScript), TerminalStep::activate(u"com.apple.Terminal"_s)}},
        {"Terminal without a tty", terminalNoTty, allTools, {TerminalStep::activate(u"com.apple.Terminal"_s)}},
        {"Terminal with a tmux pane but no tmux", terminalTmux, {}, {TerminalStep::activate(u"com.apple.Terminal"_s)}},
        {"editor with a folder",
         code,
         allTools,
         {TerminalStep::openFolder(u"com.microsoft.VSCode"_s, u"/home/ada/p"_s)}},
        {"editor without a folder", codeNoFolder, allTools, {TerminalStep::activate(u"com.microsoft.VSCode"_s)}},
        {"kitty window",
         kittyWindow,
         allTools,
         {TerminalStep::run(kitty, {u"@"_s, u"--to"_s, u"unix:/tmp/kitty-4242"_s, u"focus-window"_s, u"--match"_s,
                                    u"id:5"_s})}},
        {"kitty window without a socket", kittyNoSocket, allTools, {}},
        {"kitty window without kitty installed", kittyWindow, {{u"tmux"_s, tmux}}, {}},
        {"wezterm pane",
         weztermPane,
         allTools,
         {TerminalStep::run(wezterm, {u"cli"_s, u"activate-pane"_s, u"--pane-id"_s, u"2"_s}),
          TerminalStep::activate(u"com.github.wez.wezterm"_s)}},
        {"unknown program and no bundle id", unknown, allTools, {}},
        {"nothing known", TerminalLocation(), allTools, {}},
    };
    // The lists are compared in order, so a step in the wrong place fails as well as a missing
    // one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TerminalJump::steps(c.location, c.tools), c.steps);
    }
}

// tmux and kitty steps can stand in one plan, tmux first. TERM_PROGRAM is "tmux" here, which maps
// to no app, so no activate step ends the list.
TEST(TerminalJumpSteps, PlanFromALinuxProcessEnvironment) {
    // A session in tmux inside kitty on Linux, read as the jumper reads it.
    const AgentProcess process = agent(4242, u"/home/ada/p"_s, u"pts/3"_s, {u"claude"_s},
                                       {{u"TMUX"_s, u"/tmp/tmux-1000/default,1234,0"_s},
                                        {u"TMUX_PANE"_s, u"%7"_s},
                                        {u"KITTY_WINDOW_ID"_s, u"1"_s},
                                        {u"KITTY_LISTEN_ON"_s, u"unix:/tmp/kitty-99"_s},
                                        {u"TERM_PROGRAM"_s, u"tmux"_s}});
    const TerminalLocation location(process);
    // The process gave "pts/3"; the stored form has the device prefix.
    EXPECT_EQ(location.tty, u"/dev/pts/3"_s);

    const QString tmux = u"/usr/bin/tmux"_s;
    const QString socket = u"/tmp/tmux-1000/default"_s;
    const QList<TerminalStep> expected{
        TerminalStep::run(tmux, {u"-S"_s, socket, u"switch-client"_s, u"-t"_s, u"%7"_s}),
        TerminalStep::run(tmux, {u"-S"_s, socket, u"select-window"_s, u"-t"_s, u"%7"_s}),
        TerminalStep::run(tmux, {u"-S"_s, socket, u"select-pane"_s, u"-t"_s, u"%7"_s}),
        TerminalStep::run(u"/usr/bin/kitty"_s, {u"@"_s, u"--to"_s, u"unix:/tmp/kitty-99"_s, u"focus-window"_s,
                                                u"--match"_s, u"id:1"_s}),
    };
    // Only the two tools this plan needs are offered, each with the path expected in its steps.
    EXPECT_EQ(TerminalJump::steps(location, {{u"tmux"_s, tmux}, {u"kitty"_s, u"/usr/bin/kitty"_s}}), expected);
}

// The Linux path must come last and appear once, so that a copy in an earlier location is
// preferred when both exist.
TEST(TerminalJumpToolPaths, TryMacLocationsBeforeTheLinuxPackagePath) {
    for (const auto& [tool, candidates] : TerminalJump::toolPaths()) {
        SCOPED_TRACE(tool.toStdString());
        // Stops here for an empty list, since last() on one is undefined.
        ASSERT_FALSE(candidates.isEmpty());
        EXPECT_EQ(candidates.last(), u"/usr/bin/"_s + tool);
        EXPECT_EQ(candidates.count(u"/usr/bin/"_s + tool), 1);
    }
}

}  // namespace
}  // namespace quillmoor::terminal_jump_test
