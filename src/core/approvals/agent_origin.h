#pragma once

// Whether a pending request really came from an agent's hook: the process that wrote it,
// or one of its parents, must be an agent. On Linux a process is named by the executable
// its /proc/<pid>/exe link points to, never by its argument zero or its process name,
// which any program can set, and only processes of the current user count. The check is
// pure: the app reads /proc and passes what it found.

#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "core/approvals/pending_approval.h"

namespace quillmoor {

// One process of the chain that wrote a request, as /proc shows it.
struct OriginProcess {
    std::optional<QString> executable;  // the target of /proc/<pid>/exe
    std::optional<quint32> uid;         // the real user id of /proc/<pid>/status
    // The words of /proc/<pid>/cmdline. Read only for script runtimes (node, bun,
    // deno), whose agent is the script they run: npm's claude is node running
    // .../bin/claude, and it may retitle itself to the one word "claude".
    QStringList arguments;

    bool operator==(const OriginProcess&) const = default;
};

// The writing process first, then its parents.
struct OriginChain {
    quint32 user = 0;  // the current user's id
    QList<OriginProcess> processes;

    // The real user id of a /proc/<pid>/status text: the first number of its "Uid:" line.
    static std::optional<quint32> uidFromStatus(const QByteArray& status);
    // One entry per process, at most the writer and the parents examined: the executable
    // path of a process of the current user, nothing for any other process. A script
    // runtime adds the script it runs, and a native Claude Code build
    // (.../claude/versions/<version>) adds "claude".
    QList<QStringList> ancestry() const;
    // The names of one process of the current user, as ancestry() lists them.
    static QStringList names(const OriginProcess& process);
    static bool isScriptRuntime(const QString& executable);

    bool operator==(const OriginChain&) const = default;
};

namespace ApprovalOrigin {

// The agents' process names, lower case.
const QSet<QString>& agents();
// Parents examined above the writing process.
inline constexpr qsizetype parentsChecked = 3;

// The base name, lower-cased, is an agent's or begins with "opencode".
bool isAgentName(const QString& name);
// One of the parents examined (not the writer itself) has an agent name.
bool isAgentHook(const QList<QStringList>& ancestry);
// A notify-only request must be written by the agent itself; an OpenCode request may
// be; any other needs an agent among the parents.
bool isAgentRequest(const PendingApproval& request, const QList<QStringList>& ancestry);
// The same over /proc facts: the writer must belong to the current user.
bool isAgentRequest(const PendingApproval& request, const OriginChain& chain);

// Argument zero of a kernel process-arguments buffer (argument count, executable path,
// padding, arguments), found by that layout without reading the count; none when the
// buffer does not hold one that decodes as UTF-8.
std::optional<QString> argumentZero(const QByteArray& procargs);

}  // namespace ApprovalOrigin

}  // namespace quillmoor
