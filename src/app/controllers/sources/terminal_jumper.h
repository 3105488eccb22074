#pragma once

// Finds the steps that bring forward the terminal that runs an agent session on this
// machine: lists this user's agent processes from /proc, picks the one running the
// session and hands its terminal environment to the TerminalJump planner. Synchronous
// and blocking; the store calls it off the main thread.

#include <functional>
#include <optional>

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

#include "app/platform/process_table.h"
#include "core/sessions/terminal_jump.h"

namespace quillmoor::TerminalJumper {

// What the jumper reads of the machine; tests hand fixtures.
struct System {
    ProcessTable table;
    quint32 uid = 0;  // the current user
    std::function<bool(const QString&)> isExecutable;
    // The processes that own a top-level window; none without a display.
    std::function<std::optional<QSet<qint32>>()> windowOwners;

    static System local();
};

// Short process names of agent candidates, lower case; a name of three dot-separated
// numbers (a versioned agent binary) counts too.
bool isCandidateName(const QString& comm);

// This user's agent processes, in process-id order.
QList<AgentProcess> agentProcesses(const System& system);

// The steps for the session, or none when there is nothing to do. Steps that would
// raise no app get activate("x11-pid:<N>"), N the agent's nearest ancestor that owns a
// top-level window, when a display is there.
std::optional<QList<TerminalStep>> stepsOn(const System& system, const QString& sessionID,
                                           const std::optional<QString>& cwd);
std::optional<QList<TerminalStep>> steps(const QString& sessionID, const std::optional<QString>& cwd);

// The activate step's id for a window-owning process.
QString windowOwnerID(qint32 pid);

}  // namespace quillmoor::TerminalJumper
