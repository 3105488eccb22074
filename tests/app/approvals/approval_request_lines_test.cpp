/*
 * Checks what an approval card says about a request and how much of it is shown while a curtain is
 * up. The first tests call ApprovalRequestLines directly with a request, a snapshot and a curtain;
 * the last builds the ShowDetailsQuestion widget and clicks its buttons. Both halves drive an
 * ApprovalReveal, where ask() has to come before confirm() for the details to open. request()
 * gives each approval the same id, so the reveal and the approval speak of the same request.
 */
#include <gtest/gtest.h>

#include "app/views/approvals/approval_request_lines.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// Shared by request() and the ask(), confirm() and disclosure() calls; with a different id in one
// of them the reveal would concern another request.
const QString kID = u"0123456789abcdef0123456789abcdef"_s;

// The fixed values matter to the expected texts: the tool name feeds the line used when the
// summary is empty, the project is compared with the thread title, and the session id and agent
// match those in withThread().
PendingApproval request(PendingApproval::Kind kind, const QString& summary, std::optional<ApprovalDetail> detail = {}) {
    PendingApproval::Parts parts;
    parts.id = kID;
    parts.kind = kind;
    parts.agent = u"claude"_s;
    parts.sessionId = u"s1"_s;
    parts.project = u"billing"_s;
    parts.toolName = u"Edit"_s;
    parts.summary = summary;
    parts.detail = std::move(detail);
    return PendingApproval(std::move(parts));
}

// Only the two line counts vary, so a difference in the compact line comes from them or from the
// summary.
ApprovalDetail diff(qint64 added, qint64 removed) {
    return ApprovalDetail(ApprovalDetail::Kind::diff, std::nullopt, std::nullopt, u"README.md"_s, {}, added, removed, 0,
                          false, false, false);
}

// The thread carries the same id and agent as request(), so its title belongs to the request's
// session.
Snapshot withThread(const QString& title) {
    Snapshot snapshot = Snapshot::placeholder(0);
    CodexThread thread;
    thread.id = u"s1"_s;
    thread.agent = u"claude"_s;
    thread.title = title;
    snapshot.codex.threads = {thread};
    return snapshot;
}

// The summary comes first and the tool name stands in when it is empty. Two spaces part the text
// from the counts, the removed count takes the minus sign U+2212 instead of a hyphen, and a zero
// count is still written.
TEST(ApprovalRequestLines, CompactLine) {
    EXPECT_EQ(ApprovalRequestLines::compactLine(request(PendingApproval::Kind::permission, u"Edit README.md"_s, diff(12, 3))),
              u"Edit README.md  +12 \u22123"_s);
    EXPECT_EQ(ApprovalRequestLines::compactLine(request(PendingApproval::Kind::permission, u""_s, diff(3, 1))),
              u"Wants to use Edit  +3 \u22121"_s);
    EXPECT_EQ(ApprovalRequestLines::compactLine(request(PendingApproval::Kind::permission, u""_s, diff(1234, 0))),
              u"Wants to use Edit  +1234 \u22120"_s)
        << "plain numbers, no grouping";
    // Without a detail there are no counts, and no trailing spaces either.
    EXPECT_EQ(ApprovalRequestLines::compactLine(request(PendingApproval::Kind::permission, u"ls"_s)), u"ls"_s);
}

// A title equal to the project name is left out so that "billing" isn't said twice, and a missing
// snapshot just leaves out the title. A question starts with the project instead of the agent. The
// bool picks "This computer" over the given machine name.
TEST(ApprovalRequestLines, ContextLine) {
    const PendingApproval permission = request(PendingApproval::Kind::permission, u"x"_s);
    const Curtain open;
    EXPECT_EQ(ApprovalRequestLines::context(permission, withThread(u"Fix the flaky test"_s), u"studio"_s, true, open),
              u"Claude · billing · Fix the flaky test · This computer"_s);
    EXPECT_EQ(ApprovalRequestLines::context(permission, withThread(u"billing"_s), u"studio"_s, false, open),
              u"Claude · billing · studio"_s);
    EXPECT_EQ(ApprovalRequestLines::context(permission, std::nullopt, u"studio"_s, false, open),
              u"Claude · billing · studio"_s);
    const PendingApproval question = request(PendingApproval::Kind::question, u"x"_s);
    EXPECT_EQ(ApprovalRequestLines::context(question, std::nullopt, u"studio"_s, true, open), u"billing · This computer"_s);
    // The curtain leaves every place out; the agent stays.
    const Curtain hiding(CurtainLevel::details, {}, std::nullopt);
    EXPECT_EQ(ApprovalRequestLines::context(permission, withThread(u"Fix"_s), u"studio"_s, true, hiding), u"Claude"_s);
    // A question names no agent to begin with, so nothing is left under the curtain. QString's ==
    // treats null and empty strings as equal.
    EXPECT_EQ(ApprovalRequestLines::context(question, std::nullopt, u"studio"_s, true, hiding), QString());
}

TEST(ApprovalRequestLines, CardCurtainAndDisclosure) {
    const PendingApproval approval = request(PendingApproval::Kind::permission, u"x"_s);
    const Curtain hiding(CurtainLevel::everything, {}, std::nullopt);
    ApprovalReveal reveal;
    EXPECT_EQ(ApprovalRequestLines::cardCurtain(approval, reveal, hiding), hiding);
    EXPECT_EQ(ApprovalRequestLines::disclosure(approval, reveal, hiding), ApprovalDisclosure::hidden);
    reveal.ask(kID);
    EXPECT_EQ(ApprovalRequestLines::disclosure(approval, reveal, hiding), ApprovalDisclosure::confirming);
    // The optional last argument overrules the reveal: false hides a question that is open, and
    // true shows one that cancel() has just closed.
    EXPECT_EQ(ApprovalRequestLines::disclosure(approval, reveal, hiding, false), ApprovalDisclosure::hidden);
    reveal.cancel();
    EXPECT_EQ(ApprovalRequestLines::disclosure(approval, reveal, hiding, true), ApprovalDisclosure::confirming);
    reveal.confirm(kID);  // no question open: stays hidden
    EXPECT_EQ(ApprovalRequestLines::cardCurtain(approval, reveal, hiding), hiding);
    reveal.ask(kID);
    reveal.confirm(kID);
    // Once confirmed, this card gets a default Curtain in place of the hiding one.
    EXPECT_EQ(ApprovalRequestLines::cardCurtain(approval, reveal, hiding), Curtain());
    EXPECT_EQ(ApprovalRequestLines::disclosure(approval, reveal, Curtain()), ApprovalDisclosure::open);
}

}  // namespace
}  // namespace quillmoor

#include "app/views/approvals/approval_button.h"
#include "app/views/approvals/show_details_question.h"

#include <QtWidgets/QLabel>

namespace quillmoor {
namespace {

// The wording follows the detail's kind: a diff is a change, a plan is a plan, and both an input
// and a missing detail are called a command.
TEST(ShowDetailsQuestion, AsksPerKindAndRevealsOnlyTheOpenQuestion) {
    const auto planDetail = ApprovalDetail(ApprovalDetail::Kind::plan, u"# Plan"_s, std::nullopt, std::nullopt, {}, 0, 0, 0,
                                           false, false, false);
    const auto inputDetail = ApprovalDetail(ApprovalDetail::Kind::input, u"yes"_s, std::nullopt, std::nullopt, {}, 0, 0, 0,
                                            false, false, false);
    struct Case {
        std::optional<ApprovalDetail> detail;
        QString text;
    };
    for (const Case& c : {Case{diff(1, 1), u"Show this change to everyone who might see your screen?"_s},
                          Case{planDetail, u"Show this plan to everyone who might see your screen?"_s},
                          Case{inputDetail, u"Show this command to everyone who might see your screen?"_s},
                          Case{std::nullopt, u"Show this command to everyone who might see your screen?"_s}}) {
        // The callbacks can stay empty because this loop reads only the label and presses nothing.
        ShowDetailsQuestion question(request(PendingApproval::Kind::permission, u"x"_s, c.detail), false, {}, {});
        EXPECT_EQ(question.question()->text(), c.text);
    }

    // The center's reveal stands behind the two actions.
    ApprovalReveal reveal;
    const PendingApproval approval = request(PendingApproval::Kind::permission, u"x"_s);
    const Curtain hiding(CurtainLevel::details, {}, std::nullopt);
    // Both lambdas hold the local reveal by reference; it is declared before the widget and so
    // outlives it.
    auto cancel = [&] { reveal.cancel(); };
    auto show = [&](const PendingApproval& a) { reveal.confirm(a.id); };
    ShowDetailsQuestion live(approval, true, cancel, show);
    EXPECT_EQ(live.showButton()->accessibleName(), u"Show details"_s);
    EXPECT_EQ(live.showButton()->role(), ApprovalButtonRole::allow);
    EXPECT_EQ(live.cancelButton()->role(), ApprovalButtonRole::quiet);
    reveal.ask(kID);
    // The reveal is read right after click() with no event loop in between, so the button has to
    // run its callback before click() returns.
    live.cancelButton()->click();
    EXPECT_EQ(reveal.disclosure(kID, hiding), ApprovalDisclosure::hidden);
    live.showButton()->click();  // no question open: stays hidden
    EXPECT_EQ(reveal.disclosure(kID, hiding), ApprovalDisclosure::hidden);
    reveal.ask(kID);
    live.showButton()->click();
    EXPECT_EQ(reveal.disclosure(kID, hiding), ApprovalDisclosure::open);

    // Under a forced visual state both buttons are inert.
    int calls = 0;
    // The last argument forces the visual state. Both callbacks raise the same counter, so a click
    // that got through on either button would show.
    ShowDetailsQuestion forced(approval, false, [&] { ++calls; }, [&](const PendingApproval&) { ++calls; }, true);
    forced.cancelButton()->click();
    forced.showButton()->click();
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace quillmoor
