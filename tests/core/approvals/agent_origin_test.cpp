/*
 * Checks how an approval request is traced to a coding agent through the process that wrote it and
 * the parents above that one. The tests go from single names to plain lists of ancestors, and then
 * to an OriginChain that also carries user ids and command lines. Two more tests cover the readers
 * for status text and for a raw argument buffer. All ancestry is made up here; no process is
 * started or inspected.
 */
#include <cstring>

#include <vector>

#include <gtest/gtest.h>

#include "core/approvals/agent_origin.h"

using namespace Qt::StringLiterals;

namespace quillmoor::agent_origin_test {
namespace {

// The user that the chains belong to. A process with another uid, such as 0 or 1001 below, counts
// as a stranger.
constexpr quint32 kUser = 1000;

// Sets the two fields that the tests vary, the agent and notifyOnly. The id is the same for every
// request.
PendingApproval request(const QString& agent, bool notifyOnly = false) {
    PendingApproval::Parts parts;
    parts.id = QString(32, u'a');
    parts.agent = agent;
    parts.notifyOnly = notifyOnly;
    return PendingApproval(parts);
}

// The last path component decides, in any letter case and with a trailing slash ignored, so
// /usr/bin/claude/ counts and /claude/node does not. A suffix is not accepted in general:
// opencode-linux-x64 is an agent, claude-helper is not.
TEST(ApprovalOrigin, AgentNames) {
    const struct {
        QString name;
        bool agent;
    } cases[] = {
        {u"claude"_s, true},          {u"/home/me/.local/bin/claude"_s, true}, {u"CODEX"_s, true},
        {u"/opt/OpenCode/OpenCode"_s, true}, {u"opencode-linux-x64"_s, true}, {u"/usr/bin/claude/"_s, true},
        {u"node"_s, false},           {u"python3"_s, false},                  {u""_s, false},
        {u"claude-helper"_s, false},  {u"/claude/node"_s, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApprovalOrigin::isAgentName(c.name), c.agent) << c.name.toStdString();
}

// Entry 0 is the process that wrote the request and does not count as its own parent; entries 1 to
// 3 are examined. In the second row the agents stand at 0 and 4, just outside that range on both
// sides. In the last row the empty entry does not end the search, and entry 2 matches through its
// second text.
TEST(ApprovalOrigin, HookNeedsAnAgentAmongTheThreeParents) {
    const struct {
        QList<QStringList> ancestry;
        bool hook;
    } cases[] = {
        {{{u"python3"_s}, {u"/bin/sh"_s}, {u"/usr/bin/claude"_s}}, true},
        {{{u"claude"_s}, {u"sh"_s}, {u"sh"_s}, {u"sh"_s}, {u"claude"_s}}, false},
        {{{u"claude"_s}}, false},
        {{}, false},
        {{{u"hook"_s}, {}, {u"x"_s, u"codex"_s}}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApprovalOrigin::isAgentHook(c.ancestry), c.hook);
}

TEST(ApprovalOrigin, RequestRules) {
    const QList<QStringList> belowAgent{{u"/bin/sh"_s}, {u"/usr/bin/claude"_s}};
    const QList<QStringList> byAgent{{u"/usr/bin/claude"_s}, {u"/bin/bash"_s}};
    const QList<QStringList> byOpenCode{{u"/opt/opencode"_s}};
    // A request that only notifies must come from the agent itself, at entry 0. An agent further
    // up is not enough, and an empty ancestry proves nothing.
    EXPECT_FALSE(ApprovalOrigin::isAgentRequest(request(u"claude"_s, true), belowAgent));
    EXPECT_TRUE(ApprovalOrigin::isAgentRequest(request(u"claude"_s, true), byAgent));
    EXPECT_FALSE(ApprovalOrigin::isAgentRequest(request(u"claude"_s, true), QList<QStringList>{}));
    // An opencode request is accepted with the agent at entry 0, without a hook in between. For
    // claude an ordinary request has to come from below an agent, so neither this chain nor
    // byAgent will do.
    EXPECT_TRUE(ApprovalOrigin::isAgentRequest(request(u"opencode"_s), byOpenCode));
    EXPECT_FALSE(ApprovalOrigin::isAgentRequest(request(u"claude"_s), byOpenCode));
    EXPECT_FALSE(ApprovalOrigin::isAgentRequest(request(u"claude"_s), byAgent));
    // The agent found need not be the request's.
    EXPECT_TRUE(ApprovalOrigin::isAgentRequest(request(u"codex"_s), belowAgent));
}

// A chain as the app reads it from /proc: exe link targets and status Uid lines.
OriginChain chain(std::initializer_list<std::pair<const char*, quint32>> processes) {
    OriginChain result;
    result.user = kUser;
    // Keeps the order given: the writer first, then its parent, and so on upwards. The arguments
    // stay empty, so an entry can be recognised by its executable alone.
    for (const auto& [exe, uid] : processes)
        result.processes.append(OriginProcess{QString::fromUtf8(exe), uid, {}});
    return result;
}

TEST(ApprovalOrigin, ProcChainCountsOnlyTheUsersExecutables) {
    const auto hook = request(u"claude"_s);
    EXPECT_TRUE(ApprovalOrigin::isAgentRequest(
        hook, chain({{"/usr/bin/python3.11", kUser}, {"/usr/bin/bash", kUser}, {"/home/me/.local/bin/claude", kUser}})));
    // An agent owned by someone else does not vouch for the request.
    EXPECT_FALSE(ApprovalOrigin::isAgentRequest(
        hook, chain({{"/usr/bin/python3.11", kUser}, {"/usr/bin/claude", 0}})));
    // A writer of another user is refused outright.
    EXPECT_FALSE(ApprovalOrigin::isAgentRequest(
        hook, chain({{"/usr/bin/python3.11", 1001}, {"/usr/bin/claude", kUser}})));
    // An unreadable uid counts as a stranger.
    OriginChain unknown = chain({{"/usr/bin/python3.11", kUser}, {"/usr/bin/claude", kUser}});
    // Both processes belong to the user, so the missing uid of the claude entry is the one thing
    // left that can cause the refusal.
    unknown.processes[1].uid.reset();
    EXPECT_FALSE(ApprovalOrigin::isAgentRequest(hook, unknown));
    // With no process there is no writer to check, and the request is refused rather than let
    // through by default.
    EXPECT_FALSE(ApprovalOrigin::isAgentRequest(hook, OriginChain{kUser, {}}));
    // Parents beyond the third are not examined.
    EXPECT_FALSE(ApprovalOrigin::isAgentRequest(
        hook, chain({{"/a", kUser}, {"/b", kUser}, {"/c", kUser}, {"/d", kUser}, {"/usr/bin/claude", kUser}})));
}

// The first number on the Uid line is the real uid and the second the effective one, so 0 1000 0 0
// must give 0. A number that is negative or does not fit in 32 bits gives nothing; wrapped round,
// -1 would look like the valid uid 4294967295.
TEST(ApprovalOrigin, ReadsTheRealUidFromStatus) {
    const QByteArray status("Name:\tclaude\nUmask:\t0022\nState:\tS (sleeping)\nUid:\t1000\t1000\t1000\t1000\n"
                            "Gid:\t1000\t1000\t1000\t1000\n");
    EXPECT_EQ(OriginChain::uidFromStatus(status), 1000u);
    EXPECT_EQ(OriginChain::uidFromStatus("Uid:\t0\t1000\t0\t0\n"), 0u);
    EXPECT_EQ(OriginChain::uidFromStatus("Name:\tx\n"), std::nullopt);
    EXPECT_EQ(OriginChain::uidFromStatus("Uid:\t-1\n"), std::nullopt);
    EXPECT_EQ(OriginChain::uidFromStatus("Uid:\t99999999999\n"), std::nullopt);
}

// Puts the count in front as four bytes in the machine's own byte order, which is how memcpy
// leaves them.
QByteArray procargs(quint32 count, const QByteArray& rest) {
    QByteArray buffer(4, '\0');
    std::memcpy(buffer.data(), &count, 4);
    return buffer + rest;
}

// Behind the count come the executable's path, one or more NUL bytes, and then argument zero,
// which ends at a NUL or at the end of the buffer. A path without its NUL, padding with nothing
// after it, bytes that are not UTF-8 and a bare count all give nothing.
TEST(ApprovalOrigin, ArgumentZeroOfTheKernelBuffer) {
    const struct {
        // The rows with NUL bytes inside pass an explicit length, because QByteArray would
        // otherwise stop at the first NUL. A changed literal needs its length counted again.
        QByteArray buffer;
        std::optional<QString> zero;
    } cases[] = {
        {procargs(1, QByteArray("/bin/zsh\0\0\0-zsh\0", 16)), u"-zsh"_s},
        {procargs(2, QByteArray("/bin/zsh\0/usr/bin/claude\0--x\0HOME=/h\0", 37)), u"/usr/bin/claude"_s},
        {procargs(1, QByteArray("/bin/z")), std::nullopt},
        {procargs(1, QByteArray("/bin/zsh\0\0\0", 11)), std::nullopt},
        {procargs(1, QByteArray("/bin/zsh\0\xff\xfe\0", 12)), std::nullopt},
        {QByteArray("\1\0\0\0", 4), std::nullopt},
        // The count is not read: zero, a huge one or one larger than the buffer holds
        // leaves argument zero as it is.
        {procargs(0, QByteArray("/bin/zsh\0\0\0-zsh\0", 16)), u"-zsh"_s},
        {procargs(0xFFFFFFFF, QByteArray("/bin/zsh\0\0\0-zsh\0", 16)), u"-zsh"_s},
        {procargs(9, QByteArray("/bin/zsh\0-zsh", 13)), u"-zsh"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApprovalOrigin::argumentZero(c.buffer), c.zero) << c.buffer.toHex().toStdString();
}


// The chain hook → shell → the given process, all of the current user.
TEST(ApprovalOrigin, NamesScriptRuntimesByTheirScriptAndNativeBuildsAsClaude) {
    struct Case {
        const char* name;
        const char* exe;
        QStringList arguments;
        quint32 uid;
        bool accepted;
    };
    // For node, nodejs and bun the arguments decide: the script after the options, or a title
    // replaced as a whole. In the x.js row claude is only an argument to the script, so it does
    // not count, and python3 is not read this way at all. A native build has its version as file
    // name, so the folders claude/versions above it must identify it.
    const std::vector<Case> cases{
        {"claude executable", "/home/me/.local/bin/claude", {}, kUser, true},
        {"node running npm's claude", "/usr/bin/node", {u"node"_s, u"--no-warnings"_s, u"/usr/lib/node_modules/.bin/claude"_s, u"-p"_s}, kUser, true},
        {"nodejs retitled to claude", "/usr/bin/nodejs", {u"claude"_s}, kUser, true},
        {"bun running codex", "/home/me/.bun/bin/bun", {u"bun"_s, u"/home/me/.bun/bin/codex"_s}, kUser, true},
        {"native build", "/home/me/.local/share/claude/versions/2.1.97", {}, kUser, true},
        {"node running x.js", "/usr/bin/node", {u"node"_s, u"/tmp/x.js"_s, u"claude"_s}, kUser, false},
        {"retitled title with words", "/usr/bin/node", {u"claude helper"_s}, kUser, false},
        {"arguments of a non-runtime", "/usr/bin/python3", {u"python3"_s, u"/tmp/claude"_s}, kUser, false},
        {"versions of another program", "/opt/tool/versions/2.1.97", {}, kUser, false},
        {"claude of another uid", "/home/me/.local/bin/claude", {}, 0, false},
        {"node of another uid", "/usr/bin/node", {u"node"_s, u"/usr/lib/.bin/claude"_s}, 0, false},
    };
    const auto hook = request(u"claude"_s);
    for (const Case& c : cases) {
        OriginChain chain;
        chain.user = kUser;
        // The first two entries are no agents, so the result hangs on the third, which lies within
        // the three parents examined.
        chain.processes = {OriginProcess{u"/usr/bin/python3"_s, kUser, {}}, OriginProcess{u"/bin/sh"_s, kUser, {}},
                           OriginProcess{QString::fromUtf8(c.exe), c.uid, c.arguments}};
        EXPECT_EQ(ApprovalOrigin::isAgentRequest(hook, chain), c.accepted) << c.name;
    }
}

}  // namespace
}  // namespace quillmoor::agent_origin_test
