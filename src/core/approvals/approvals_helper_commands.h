#pragma once

// Command lines for the approvals helper, the app's Python program that reaches a
// machine's agent files and answers requests waiting there. The helper travels inline as
// Base64, so nothing has to be installed on the machine first and no byte of it can
// change what the surrounding command does.

#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

namespace quillmoor {

namespace ApprovalHelperCommand {

enum class Mode : quint8 { decide, inspect, apply, inspectHook, applyHook, inspectCodex, applyCodex };

// The helper's resource name in the app's resources (a ".py" file).
inline constexpr QStringView resourceName = u"quillmoor_approvals_remote";

// The Python program that runs the helper: `import base64; exec(base64.b64decode("…"))`.
QString inlineProgram(const QByteArray& helper);

// The remote command given to SSH: python3 -c '<inline program>' <mode>. The Base64
// alphabet holds no quote characters, so the program needs no further quoting.
QString shell(const QByteArray& helper, Mode mode);

// The command shown to a user who prefers to run the helper by hand:
// python3 -c "$(cat quillmoor_approvals_remote.py)" <mode>, and with a destination
// ssh <destination> '<that command>'. None when the destination is not a valid SSH
// destination, so nothing the user copies can carry options or shell syntax.
std::optional<QString> readable(const std::optional<QString>& destination, Mode mode);

// The arguments of /usr/bin/ssh for a remote run; none for an invalid destination.
std::optional<QStringList> sshArguments(const QString& destination, const QByteArray& helper, Mode mode);

// The arguments of a local Python 3 interpreter: -c, the inline program, the mode.
QStringList localArguments(const QByteArray& helper, Mode mode);

}  // namespace ApprovalHelperCommand

QString toRaw(ApprovalHelperCommand::Mode mode);
// Exact raw value only: "inspect_hook" and "Decide" give none.
std::optional<ApprovalHelperCommand::Mode> approvalHelperModeFromRaw(QStringView raw);

}  // namespace quillmoor
