#include <gtest/gtest.h>

#include "core/hooks/approval_hook_contract.h"
#include "core/hooks/claude_hook_settings.h"
#include "core/hooks/codex_hook_settings.h"
#include "support/qstring_print.h"

using namespace Qt::StringLiterals;

namespace quillmoor::approval_hook_contract_test {
namespace {

const QString kHome = u"/home/me/.quillmoor"_s;
const QString kId = u"0123456789abcdef0123456789abcdef"_s;

TEST(ApprovalHookContractTest, NamesTheSharedFiles) {
    EXPECT_EQ(ApprovalHookContract::installedScript(kHome), kHome + u"/bin/quillmoor-approval-hook.py"_s);
    EXPECT_EQ(ApprovalHookContract::listenerFile(kHome), kHome + u"/approvals/listener"_s);
    EXPECT_EQ(ApprovalHookContract::pendingFile(kHome, kId), kHome + u"/approvals/pending/"_s + kId + u".json"_s);
    EXPECT_EQ(ApprovalHookContract::decisionFile(kHome, kId), kHome + u"/approvals/decisions/"_s + kId + u".json"_s);
    for (const QString& bad : {u"../../etc/passwd"_s, kId.toUpper(), QString(kId + u"0"_s), u""_s}) {
        EXPECT_EQ(ApprovalHookContract::pendingFile(kHome, bad), std::nullopt);
        EXPECT_EQ(ApprovalHookContract::decisionFile(kHome, bad), std::nullopt);
    }
}

TEST(ApprovalHookContractTest, AcceptsOnlyProcessIdsOfTheHooksRange) {
    for (const std::optional<qint64> pid : {std::optional<qint64>(1), std::optional<qint64>(2147483647)})
        EXPECT_TRUE(ApprovalHookContract::acceptsProcessID(pid));
    for (const std::optional<qint64> pid : {std::optional<qint64>(), std::optional<qint64>(0),
                                            std::optional<qint64>(-5), std::optional<qint64>(2147483648)})
        EXPECT_FALSE(ApprovalHookContract::acceptsProcessID(pid));
}

TEST(ApprovalHookContractTest, CommandLinesUseTheContractsFlags) {
    const QString claude = ClaudeHookSettings::command(300, u"python3");
    EXPECT_TRUE(claude.endsWith(ApprovalHookContract::timeoutFlag + u" 300"_s));
    EXPECT_TRUE(ClaudeHookSettings::settledCommand(u"python3").endsWith(ApprovalHookContract::settledFlag));
    const QString codex = CodexHookSettings::command(CodexHookSettings::Mode::notifyOnly, u"python3");
    EXPECT_TRUE(codex.contains(ApprovalHookContract::agentFlag + u' ' + ApprovalHookContract::codexAgent));
    EXPECT_TRUE(codex.contains(ApprovalHookContract::notifyOnlyFlag));
    EXPECT_TRUE(codex.endsWith(QString::number(ApprovalHookContract::codexTimeout)));
}

}  // namespace
}  // namespace quillmoor::approval_hook_contract_test
