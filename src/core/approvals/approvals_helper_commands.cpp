#include "core/approvals/approvals_helper_commands.h"

#include <array>

#include "core/foundation/raw_enum.h"
#include "core/sessions/ssh_destination.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

constexpr std::array<const char*, 7> kApprovalsHelperCommandsModeRaw{"decide",      "inspect",       "apply",      "inspect-hook",
                                              "apply-hook",  "inspect-codex", "apply-codex"};

}  // namespace

QString toRaw(ApprovalHelperCommand::Mode mode) {
    return raw_enum::toRaw(kApprovalsHelperCommandsModeRaw, mode);
}

std::optional<ApprovalHelperCommand::Mode> approvalHelperModeFromRaw(QStringView raw) {
    return raw_enum::fromRaw<ApprovalHelperCommand::Mode>(kApprovalsHelperCommandsModeRaw, raw);
}

namespace ApprovalHelperCommand {

QString inlineProgram(const QByteArray& helper) {
    return u"import base64; exec(base64.b64decode(\""_s + QString::fromLatin1(helper.toBase64()) + u"\"))"_s;
}

QString shell(const QByteArray& helper, Mode mode) {
    return u"python3 -c '"_s + inlineProgram(helper) + u"' "_s + toRaw(mode);
}

std::optional<QString> readable(const std::optional<QString>& destination, Mode mode) {
    const QString base = u"python3 -c \"$(cat quillmoor_approvals_remote.py)\" "_s + toRaw(mode);
    if (!destination)
        return base;
    // A valid destination is made only of letters, digits and "_.@:-" and never starts
    // with a hyphen, so it stands bare as one word and cannot be read as an option.
    if (!SSHDestination::validate(*destination))
        return std::nullopt;
    return u"ssh "_s + *destination + u" '"_s + base + u"'"_s;
}

std::optional<QStringList> sshArguments(const QString& destination, const QByteArray& helper, Mode mode) {
    if (!SSHDestination::validate(destination))
        return std::nullopt;
    return QStringList{u"-T"_s, u"-o"_s, u"BatchMode=yes"_s, u"-o"_s, u"StrictHostKeyChecking=yes"_s, u"-o"_s,
                       u"ConnectTimeout=8"_s, destination, shell(helper, mode)};
}

QStringList localArguments(const QByteArray& helper, Mode mode) {
    return {u"-c"_s, inlineProgram(helper), toRaw(mode)};
}

}  // namespace ApprovalHelperCommand
}  // namespace quillmoor
