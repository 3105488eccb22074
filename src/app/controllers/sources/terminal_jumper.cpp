/*
 * Turns a session id and folder into the steps that raise the terminal the session runs in. The
 * planner picks the session's process out of this user's agent processes, and its terminal details
 * plus the tools found on disk give the steps. When those steps would raise no app, the process's
 * ancestors are searched for one that owns a window. When no process matches, an app shared by the
 * candidates is the last resort. Nothing is kept between calls, so each call sees the process
 * table as it is then.
 */
#include "app/controllers/sources/terminal_jumper.h"

#include <unistd.h>

#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include "app/platform/x11_windows.h"
#include "core/approvals/agent_origin.h"
#include "core/foundation/text.h"
#include "core/sessions/process_arguments.h"

namespace quillmoor::TerminalJumper {

namespace {

// How far up the window owner is looked for: a shell, a multiplexer, a terminal.
constexpr int ancestorLimit = 64;

// Gives none for a link that is missing, empty, holds a NUL or is not valid UTF-8. The process is
// still listed then, only without a folder.
std::optional<QString> utf8Link(const System& system, qint32 pid, const QString& name) {
    const auto target = system.table.link(pid, name);
    if (!target || target->isEmpty() || target->contains('\0'))
        return std::nullopt;
    return strictUtf8(*target);
}

std::optional<qint32> nearestWindowOwner(const System& system, qint32 pid, const QSet<qint32>& owners) {
    qint32 current = pid;
    // The walk starts at the process itself, so an agent that owns a window is its own answer.
    // With parents 900 → 800 → 700 and owners {700}, the third round returns 700. The limit also
    // ends a walk whose parents form a loop, which can be read while processes come and go.
    for (int level = 0; level < ancestorLimit && current > 0; ++level) {
        if (owners.contains(current))
            return current;
        const auto parent = system.table.parent(current);
        if (!parent || *parent == current)
            break;
        current = *parent;
    }
    return std::nullopt;
}

// Only steps that bring an app forward count. A plan made of other kinds alone makes stepsOn look
// for a window owner.
bool raisesSomething(const QList<TerminalStep>& steps) {
    for (const TerminalStep& step : steps) {
        if (std::holds_alternative<TerminalStep::Activate>(step.value) ||
            std::holds_alternative<TerminalStep::OpenFolder>(step.value))
            return true;
    }
    return false;
}

}  // namespace

System System::local() {
    System system;
    system.uid = quint32(::getuid());
    system.isExecutable = [](const QString& path) {
        // Directories usually carry the execute bit too, so the file test is needed.
        const QFileInfo info(path);
        return info.isFile() && info.isExecutable();
    };
    system.windowOwners = [] { return X11Windows::clientOwners(); };
    return system;
}

QString windowOwnerID(qint32 pid) {
    return QStringLiteral("x11-pid:") + QString::number(pid);
}

bool isCandidateName(const QString& comm) {
    // The kernel cuts a process name to 15 bytes, which "opencode helper" just fills; a longer
    // entry here would never match.
    static const QSet<QString> names{QStringLiteral("claude"), QStringLiteral("codex"), QStringLiteral("node"),
                                     QStringLiteral("opencode"), QStringLiteral("opencode helper")};
    // The anchors cover the whole name: "1.2.30" passes, "1.2" and "v1.2.3" do not.
    static const QRegularExpression version(QStringLiteral("\\A[0-9]+\\.[0-9]+\\.[0-9]+\\z"));
    const QString lower = comm.toLower();
    return names.contains(lower) || version.match(comm).hasMatch();
}

QList<AgentProcess> agentProcesses(const System& system) {
    QList<AgentProcess> processes;
    for (const qint32 pid : system.table.pids()) {
        if (system.table.uid(pid) != system.uid)
            continue;
        // The cheap name test first: arguments and folders only for likely agents.
        const auto comm = system.table.read(pid, QStringLiteral("comm"), 64);
        if (!comm)
            continue;
        QByteArray name = *comm;
        // The kernel ends comm with a line feed, which would make every name test fail.
        if (name.endsWith('\n'))
            name.chop(1);
        if (!isCandidateName(strictUtf8(name).value_or(QString())))
            continue;
        const auto cmdline = system.table.read(pid, QStringLiteral("cmdline"));
        const auto environ = system.table.read(pid, QStringLiteral("environ"));
        if (!cmdline || !environ)
            continue;
        const auto parsed = ProcessArguments::fromProcFiles(*cmdline, *environ);
        // A name such as "node" fits many programs, so the first argument has the final say on
        // whether this is an agent.
        if (!parsed || parsed->arguments.isEmpty() || !ApprovalOrigin::isAgentName(parsed->arguments.first()))
            continue;
        AgentProcess process;
        process.pid = pid;
        process.cwd = utf8Link(system, pid, QStringLiteral("cwd"));
        // Device 0 means the process has no controlling terminal; tty then stays unset.
        if (const auto device = system.table.terminal(pid); device && *device != 0)
            process.tty = ProcessTable::terminalName(*device);
        process.arguments = parsed->arguments;
        process.environment = parsed->environment;
        processes.append(process);
    }
    return processes;
}

std::optional<QList<TerminalStep>> stepsOn(const System& system, const QString& sessionID,
                                           const std::optional<QString>& cwd) {
    const QList<AgentProcess> processes = agentProcesses(system);
    if (const auto process = TerminalJump::process(sessionID, cwd, processes)) {
        QHash<QString, QString> tools;
        for (const auto& [tool, candidates] : TerminalJump::toolPaths()) {
            // Candidates are tried in order and the first executable one wins. A tool with none is
            // left out of the map, which is how the planner learns it is not there.
            for (const QString& candidate : candidates) {
                if (system.isExecutable && system.isExecutable(candidate)) {
                    tools.insert(tool, candidate);
                    break;
                }
            }
        }
        QList<TerminalStep> result = TerminalJump::steps(TerminalLocation(*process), tools);
        if (!raisesSomething(result) && system.windowOwners) {
            if (const auto owners = system.windowOwners()) {
                if (const auto owner = nearestWindowOwner(system, process->pid, *owners))
                    result.append(TerminalStep::activate(windowOwnerID(*owner)));
            }
        }
        // An empty plan becomes none, so a caller that gets a list always has a step to run.
        if (result.isEmpty())
            return std::nullopt;
        return result;
    }
    if (const auto app = TerminalJump::sharedApp(cwd, processes))
        return QList<TerminalStep>{TerminalStep::activate(*app)};
    return std::nullopt;
}

std::optional<QList<TerminalStep>> steps(const QString& sessionID, const std::optional<QString>& cwd) {
    return stepsOn(System::local(), sessionID, cwd);
}

}  // namespace quillmoor::TerminalJumper
