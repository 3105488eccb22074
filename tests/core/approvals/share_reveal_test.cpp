/*
 * Checks which approvals show their details while the screen may be seen by others. ApprovalReveal
 * moves an id from hidden through confirming to open, and disclosure weighs that state against the
 * Curtain passed with each call. The last test covers ApprovalCurtainText, the wording that stands
 * in for the hidden details.
 */
#include <gtest/gtest.h>

#include "core/approvals/share_reveal.h"

using namespace Qt::StringLiterals;

namespace quillmoor::share_reveal_test {
namespace {

using D = ApprovalDisclosure;
const QString kA = QString(32, u'a');
const QString kB = QString(32, u'b');
// A default Curtain is down; kUp is raised at the details level.
const Curtain kDown;
const Curtain kUp(CurtainLevel::details, {}, std::nullopt);

TEST(ApprovalReveal, CurtainDownShowsEverything) {
    ApprovalReveal reveal;
    // Even an id waiting for its confirmation reads as open while the curtain is down.
    reveal.ask(kA);
    EXPECT_EQ(reveal.disclosure(kA, kDown), D::open);
    EXPECT_EQ(reveal.disclosure(kB, kDown), D::open);
}

TEST(ApprovalReveal, AskThenConfirmReveals) {
    for (const Curtain& curtain : {kUp, Curtain(CurtainLevel::everything, {}, std::nullopt)}) {
        ApprovalReveal reveal;
        EXPECT_EQ(reveal.disclosure(kA, curtain), D::hidden);
        reveal.ask(kA);
        EXPECT_EQ(reveal.disclosure(kA, curtain), D::confirming);
        reveal.confirm(kA);
        EXPECT_EQ(reveal.disclosure(kA, curtain), D::open);
        // Confirming also empties the pending slot, so no question stays up for an id already
        // open.
        EXPECT_EQ(reveal.confirming(), std::nullopt);
    }
}

TEST(ApprovalReveal, StrayConfirmAndSecondAsk) {
    ApprovalReveal reveal;
    reveal.ask(kA);
    // A confirm for an id that was not asked about opens nothing and leaves the pending question
    // alone.
    reveal.confirm(kB);
    EXPECT_EQ(reveal.disclosure(kA, kUp), D::confirming);
    EXPECT_EQ(reveal.disclosure(kB, kUp), D::hidden);
    // Only one id can be pending: asking about kB puts kA back to hidden.
    reveal.ask(kB);
    EXPECT_EQ(reveal.disclosure(kA, kUp), D::hidden);
    EXPECT_EQ(reveal.disclosure(kB, kUp), D::confirming);
    reveal.cancel();
    EXPECT_EQ(reveal.disclosure(kB, kUp), D::hidden);
}

TEST(ApprovalReveal, ForgetAndKeepOnlyDropWhatIsKnown) {
    ApprovalReveal reveal;
    reveal.ask(kA);
    reveal.confirm(kA);
    reveal.ask(kB);
    // An open id that is forgotten hides again; forgetting the pending one, below, withdraws its
    // question.
    reveal.forget(kA);
    EXPECT_EQ(reveal.disclosure(kA, kUp), D::hidden);
    reveal.forget(kB);
    EXPECT_EQ(reveal.confirming(), std::nullopt);

    reveal.ask(kA);
    reveal.confirm(kA);
    reveal.ask(kB);
    // kA stays open because it is listed, while the pending kB is dropped because it is not.
    reveal.keepOnly({kA});
    EXPECT_EQ(reveal.disclosure(kA, kUp), D::open);
    EXPECT_EQ(reveal.confirming(), std::nullopt);
    reveal.keepOnly({});
    // Comparing with a fresh object shows that an empty list leaves no state behind.
    EXPECT_EQ(reveal, ApprovalReveal());
}

// Each request carries the id kA, so the cases differ only in agent, tool and detail.
PendingApproval request(const QString& agent, const QString& tool, std::optional<ApprovalDetail> detail = {}) {
    PendingApproval::Parts parts;
    parts.id = kA;
    parts.agent = agent;
    parts.toolName = tool;
    parts.detail = std::move(detail);
    return PendingApproval(parts);
}

ApprovalDetail detail(ApprovalDetail::Kind kind, const QString& command = {}) {
    return ApprovalDetail(kind, command, std::nullopt, std::nullopt, {}, 0, 0, 0, false, false, false);
}

TEST(ApprovalCurtainText, TitlesLinesAndQuestions) {
    using K = ApprovalDetail::Kind;
    // A detail's kind decides the wording before the tool name does: codex's tool "x" with a
    // command detail still "wants to run a command". Without a detail the name counts, and Bash
    // gets that wording for claude, while opencode's bash is merely used. The question says
    // "command" unless the detail is a diff or a plan.
    const struct {
        PendingApproval request;
        QString title;
        QString question;
    } cases[] = {
        {request(u"claude"_s, u"Bash"_s), u"Claude Code wants to run a command"_s, u"command"_s},
        {request(u"opencode"_s, u"bash"_s), u"OpenCode wants to use bash"_s, u"command"_s},
        {request(u"opencode"_s, u"Edit"_s), u"OpenCode wants to use Edit"_s, u"command"_s},
        {request(u"codex"_s, u"x"_s, detail(K::command)), u"Codex wants to run a command"_s, u"command"_s},
        {request(u"claude"_s, u"Edit"_s, detail(K::diff)), u"Claude Code wants to change a file"_s, u"change"_s},
        {request(u"claude"_s, u"Type"_s, detail(K::input)), u"Claude Code wants to use Type"_s, u"command"_s},
        {request(u"claude"_s, u"ExitPlanMode"_s, detail(K::plan)), u"Claude Code wants to start on its plan"_s,
         u"plan"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ApprovalCurtainText::requestTitle(c.request), c.title);
        EXPECT_EQ(ApprovalCurtainText::showDetailsQuestion(c.request),
                  u"Show this "_s + c.question + u" to everyone who might see your screen?"_s);
    }

    EXPECT_EQ(ApprovalCurtainText::requestLine(request(u"claude"_s, u"Bash"_s)), u"Hidden"_s);
    // Two deletions share one reason.
    const auto oneReason = request(u"claude"_s, u"Bash"_s, detail(K::command, u"rm -rf a; rm -rf b"_s));
    // Two matches but "1 flag" below: the line counts distinct reasons, not matches.
    ASSERT_EQ(oneReason.flags().matches.size(), 2);
    EXPECT_EQ(ApprovalCurtainText::requestLine(oneReason), u"Hidden · 1 flag"_s);
    const auto many = request(u"claude"_s, u"Bash"_s, detail(K::command, u"sudo rm -rf a && git push --force"_s));
    const auto reasons = many.flags().reasons().size();
    // The number is taken from the request itself, so this makes sure that the plural "flags" is
    // what gets tested.
    ASSERT_GT(reasons, 1);
    EXPECT_EQ(ApprovalCurtainText::requestLine(many), u"Hidden · "_s + QString::number(reasons) + u" flags"_s);
}

}  // namespace
}  // namespace quillmoor::share_reveal_test
