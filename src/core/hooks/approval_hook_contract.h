#pragma once

// What the programs fix about the approval hook script that the agents run: its
// command-line flags, the files it shares with the app, the process-id rule and the
// size caps. The script itself is a resource; its inner working is its own.

#include <optional>

#include <QtCore/QString>
#include <QtCore/QStringView>

namespace quillmoor::ApprovalHookContract {

// The bundled script's resource name (a ".py" file).
inline constexpr QStringView resourceName = u"quillmoor_approval_hook";

// Flags of the command lines the agents run (see ClaudeHookSettings and
// CodexHookSettings for the whole lines). The first word is the interpreter chosen at
// installation.
inline constexpr QStringView timeoutFlag = u"--timeout";      // followed by the wait in seconds
inline constexpr QStringView settledFlag = u"--settled";      // after a settled event
inline constexpr QStringView agentFlag = u"--agent";          // followed by "codex" for Codex
inline constexpr QStringView codexAgent = u"codex";
inline constexpr QStringView notifyOnlyFlag = u"--notify-only";
inline constexpr int codexTimeout = 600;                      // the wait Codex passes in both modes

// Size caps, in bytes.
inline constexpr qint64 maximumRequestBytes = 65536;     // one pending request file
inline constexpr qint64 maximumBundledBytes = 65536;     // the app's own copy of the script
inline constexpr qint64 maximumInstalledBytes = 262144;  // the installed script, when read back

// Files under the app's home folder (~/.quillmoor, passed in).
QString installedScript(const QString& quillmoorHome);  // bin/quillmoor-approval-hook.py
QString pendingFolder(const QString& quillmoorHome);    // approvals/pending
QString decisionsFolder(const QString& quillmoorHome);  // approvals/decisions
QString listenerFile(const QString& quillmoorHome);     // approvals/listener

// approvals/pending/<id>.json and approvals/decisions/<id>.json; a path is built only
// from a valid request id (32 lower-case hexadecimal digits), otherwise none.
std::optional<QString> pendingFile(const QString& quillmoorHome, QStringView id);
std::optional<QString> decisionFile(const QString& quillmoorHome, QStringView id);

// The hook writes its own process id into each request, and that process stays alive
// while it waits. A request is considered only when its pid is present and lies in
// 1 ... 2,147,483,647.
bool acceptsProcessID(std::optional<qint64> pid);

}  // namespace quillmoor::ApprovalHookContract
