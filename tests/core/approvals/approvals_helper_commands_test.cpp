/*
 * Checks the command lines that run the approvals helper in Python, locally or over ssh. The
 * helper's source travels inside the command as base64, and the mode follows as the last argument.
 * shell builds one string for a shell, localArguments builds separate arguments, and sshArguments
 * puts the shell string after the destination. readable produces a version meant for people, which
 * reads the helper from a file instead.
 */
#include <gtest/gtest.h>

#include "core/approvals/approvals_helper_commands.h"
#include "support/qstring_print.h"

using namespace Qt::StringLiterals;

namespace quillmoor::approvals_helper_commands_test {
namespace {

using ApprovalHelperCommand::Mode;

// The raw names are the words passed to the helper, so they must convert both ways and match
// exactly, including case and hyphen.
TEST(ApprovalsHelperCommandsTest, ModesUseExactRawValues) {
    const QList<std::pair<Mode, QString>> modes{
        {Mode::decide, u"decide"_s},          {Mode::inspect, u"inspect"_s},
        {Mode::apply, u"apply"_s},            {Mode::inspectHook, u"inspect-hook"_s},
        {Mode::applyHook, u"apply-hook"_s},   {Mode::inspectCodex, u"inspect-codex"_s},
        {Mode::applyCodex, u"apply-codex"_s},
    };
    for (const auto& [mode, raw] : modes) {
        EXPECT_EQ(toRaw(mode), raw);
        EXPECT_EQ(approvalHelperModeFromRaw(raw), mode);
    }
    EXPECT_EQ(approvalHelperModeFromRaw(u"inspect_hook"), std::nullopt);
    EXPECT_EQ(approvalHelperModeFromRaw(u"Decide"), std::nullopt);
}

TEST(ApprovalsHelperCommandsTest, ShellCarriesTheHelperAsBase64) {
    const QString prefix = u"python3 -c 'import base64; exec(base64.b64decode(\""_s;
    EXPECT_EQ(prefix.size(), 50);
    EXPECT_EQ(ApprovalHelperCommand::shell(QByteArray(), Mode::decide), prefix + u"\"))' decide"_s);
    // Quotes and shell syntax in the helper never reach the command as such.
    const QByteArray helper = "print('$(rm -rf ~)'); \"\n";
    const QString command = ApprovalHelperCommand::shell(helper, Mode::applyHook);
    EXPECT_EQ(command, prefix + QString::fromLatin1(helper.toBase64()) + u"\"))' apply-hook"_s);
    // The base64 alphabet has no quotes, so the only single quotes are the pair around the Python
    // code, whatever the helper contains.
    EXPECT_EQ(command.count(u'\''), 2);
    // No shell parses these arguments, so the code carries no single quotes and the mode is an
    // item of its own.
    EXPECT_EQ(ApprovalHelperCommand::localArguments(helper, Mode::inspect),
              (QStringList{u"-c"_s, u"import base64; exec(base64.b64decode(\""_s + QString::fromLatin1(helper.toBase64()) +
                                        u"\"))"_s,
                           u"inspect"_s}));
}

TEST(ApprovalsHelperCommandsTest, ReadableCommandNeedsAValidDestination) {
    const QString base = u"python3 -c \"$(cat quillmoor_approvals_remote.py)\" inspect-codex"_s;
    EXPECT_EQ(ApprovalHelperCommand::readable(std::nullopt, Mode::inspectCodex), base);
    EXPECT_EQ(ApprovalHelperCommand::readable(u"me@devbox"_s, Mode::inspectCodex), u"ssh me@devbox '"_s + base + u"'"_s);
    // ssh would take a leading dash for an option, and semicolons, quotes and newlines would
    // change how a shell splits the command. Such destinations give nullopt rather than being
    // escaped.
    for (const QString& bad : {u""_s, u"-oProxyCommand=x"_s, u"host; rm -rf ~"_s, u"host'"_s, u"host\n"_s})
        EXPECT_EQ(ApprovalHelperCommand::readable(bad, Mode::decide), std::nullopt) << bad.toStdString();
}

TEST(ApprovalsHelperCommandsTest, SshArgumentsPassTheDestinationAsOneWord) {
    const auto arguments = ApprovalHelperCommand::sshArguments(u"devbox"_s, "x", Mode::decide);
    ASSERT_TRUE(arguments.has_value());
    // BatchMode stops ssh from waiting for a password that nobody can type. The destination must
    // come after the options and before the remote command.
    EXPECT_EQ(*arguments, (QStringList{u"-T"_s, u"-o"_s, u"BatchMode=yes"_s, u"-o"_s, u"StrictHostKeyChecking=yes"_s,
                                       u"-o"_s, u"ConnectTimeout=8"_s, u"devbox"_s,
                                       ApprovalHelperCommand::shell("x", Mode::decide)}));
    EXPECT_EQ(ApprovalHelperCommand::sshArguments(u"-oProxyCommand=sh"_s, "x", Mode::decide), std::nullopt);
}

}  // namespace
}  // namespace quillmoor::approvals_helper_commands_test
