/*
 * Builds sample approval requests and draws each one in a fixed visual state to an image. One
 * function lists the fixtures, pairing a name, size, curtain and forced state with a closure that
 * creates the widget later. The inventory reads only the names from that list, while the render
 * walks it with the current time, one shared center and a new store per image. Each widget goes
 * into a plain holder, which the fixture panel then renders, once normally and once with the
 * accessibility preview. A fixture's precondition runs before either of its images.
 */
#include "app/diagnostics/approval_visual_diagnostics.h"

#include <functional>
#include <memory>

#include <QtCore/QDateTime>
#include <QtWidgets/QVBoxLayout>

#include "app/views/approvals/approval_card.h"
#include "app/store/approvals/approval_center.h"
#include "app/views/approvals/approval_detail_view.h"
#include "app/views/approvals/approval_diff_view.h"
#include "app/views/approvals/approval_request_card.h"
#include "app/views/approvals/question_actions.h"
#include "app/diagnostics/cards_fixture_panel.h"
#include "app/diagnostics/diagnostic_failure.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/quillmoor_theme.h"
#include "core/approvals/approval_key_map.h"
#include "core/foundation/preferences.h"

namespace quillmoor::ApprovalVisualDiagnostics {

namespace {

// The width applies to every fixture, the height of 100 only to the island cards; other fixtures
// carry their own height.
constexpr int kApprovalFixtureWidth = 520;
constexpr int kApprovalCardHeight = 100;

// Also the summary of a permission request without any detail and of a question request whose list
// is empty.
const QString kCommandSummary = QStringLiteral("Review the complete command before allowing it");
const QString kPlanSummary = QStringLiteral("Review the plan before starting implementation");

// Two one-word options without descriptions, the smallest choice drawn here; the final false means
// only one may be picked.
QList<ApprovalQuestion> approvalShortQuestion() {
    return {{QStringLiteral("Choose a direction"),
             std::nullopt,
             {{QStringLiteral("Keep"), std::nullopt}, {QStringLiteral("Change"), std::nullopt}},
             false}};
}

// One description is long enough to wrap and the other short, so one picture shows both row
// heights.
QList<ApprovalOption> approvalDescribedOptions() {
    return {{QStringLiteral("Keep the current behavior"),
             QStringLiteral("Preserve existing sessions and settings while updating the visual presentation. This "
                            "description should wrap naturally and remain fully readable.")},
            {QStringLiteral("Review the alternatives"),
             QStringLiteral("Compare each option before making a choice.")}};
}

QList<ApprovalQuestion> approvalDescribedQuestion() {
    return {{QStringLiteral("Choose a direction"), std::nullopt, approvalDescribedOptions(), false}};
}

// No descriptions here: the extra width comes from the option labels alone, unlike the described
// question, where the second text of each option adds the bulk.
QList<ApprovalQuestion> approvalOversizedQuestion() {
    return {{QStringLiteral("Choose a direction"),
             std::nullopt,
             {{QStringLiteral("Preserve all current sessions and settings"), std::nullopt},
              {QStringLiteral("Review every alternative before deciding"), std::nullopt}},
             false}};
}

// The flag is the only content that differs between the single and multiple choice fixtures, so
// their pictures can be compared directly.
QList<ApprovalQuestion> approvalReviewQuestion(bool multiple) {
    return {{QStringLiteral("Which parts of the experience should be included in the review?"), std::nullopt,
             approvalDescribedOptions(), multiple}};
}

// Sixteen commands, numbered 0 to 15. The doubled backslash leaves a literal backslash and n
// inside each printf, while the join puts real line breaks between the commands.
QString approvalLongCommand() {
    QStringList lines;
    for (int n = 0; n < 16; ++n)
        lines << QStringLiteral("printf '%s\\n' 'Sample argument ") + QString::number(n) +
                     QStringLiteral(": verify the full command is visible before allowing it'");
    return lines.join(u'\n');
}

// The three zeros and the empty list are the change counts and lines that only the diff detail
// fills. Only the first of the three closing flags varies here.
ApprovalDetail approvalCommandDetail(const QString& command, std::optional<QString> cwd, bool truncated = false) {
    return ApprovalDetail(ApprovalDetail::Kind::command, command, std::move(cwd), std::nullopt, {}, 0, 0, 0,
                          truncated, false, false);
}

// The plan travels in the same text argument as a command and is told apart by its kind. The empty
// entry becomes a blank line before the second heading.
ApprovalDetail approvalPlanDetail() {
    const QString plan = QStringList{
        QStringLiteral("# Keep the selected context"),
        QStringLiteral("1. Retain the current module and draft while readings update."),
        QStringLiteral("2. Keep every function discoverable by name."),
        QStringLiteral("3. Verify keyboard navigation and permission recovery."),
        QString(),
        QStringLiteral("## Acceptance"),
        QStringLiteral("- Existing settings and sessions remain available."),
        QStringLiteral("- A superseded terminal request cannot close a newer route."),
    }.join(u'\n');
    return ApprovalDetail(ApprovalDetail::Kind::plan, plan, std::nullopt, std::nullopt, {}, 0, 0, 0, false, false,
                          false);
}

// The loop yields "+let sample0 = 0" to "+let sample23 = 23". The 24 passed below is written by
// hand, so it has to change together with the loop bound.
ApprovalDetail approvalDiffDetail() {
    QStringList lines;
    for (int n = 0; n < 24; ++n)
        lines << QStringLiteral("+let sample") + QString::number(n) + QStringLiteral(" = ") + QString::number(n);
    return ApprovalDetail(ApprovalDetail::Kind::diff, std::nullopt, std::nullopt,
                          QStringLiteral("/Users/sample/Projects/quillmoor/Sources/LongFolderName/Review.swift"),
                          lines, 24, 0, 8, false, true, false);
}

// Questions decide the kind: when they are given, the detail is ignored and the request becomes a
// question; otherwise it is a permission request, with or without a detail.
PendingApproval approvalRequest(char letter, double now, std::optional<QList<ApprovalQuestion>> questions,
                                std::optional<ApprovalDetail> detail, std::optional<QString> reason = std::nullopt) {
    PendingApproval::Parts parts;
    // The letter repeated 32 times, so equal letters mean equal ids: both plan requests and the
    // truncated command share the one made of d.
    parts.id = QString(32, QLatin1Char(letter));
    parts.agent = QStringLiteral("claude");
    parts.sessionId = QStringLiteral("visual-fixture");
    parts.project = QStringLiteral("quillmoor");
    // Both times hang on the caller's now: with now at 1000 the request was created at 996 and
    // expires at 1090. The center's time is frozen at the same value, so a slow run does not age
    // the cards.
    parts.createdAt = now - 4;
    parts.expiresAt = now + 90;
    parts.reason = std::move(reason);
    if (questions) {
        parts.kind = PendingApproval::Kind::question;
        parts.toolName = QStringLiteral("AskUserQuestion");
        // The empty check keeps first() from being called on an empty list. The summary must be
        // read before the next line moves the questions away.
        parts.summary = questions->isEmpty() ? kCommandSummary : questions->first().question;
        parts.questions = std::move(questions);
    } else {
        // A missing detail counts as not a plan, so such a request becomes a Bash permission with
        // the command summary. This has to be worked out before the detail is moved below.
        const bool plan = detail && detail->kind == ApprovalDetail::Kind::plan;
        parts.kind = PendingApproval::Kind::permission;
        parts.toolName = plan ? QStringLiteral("ExitPlanMode") : QStringLiteral("Bash");
        parts.summary = plan ? kPlanSummary : kCommandSummary;
        // Only plans offer the lasting permission; every command fixture is drawn without it.
        parts.canAlwaysAllow = plan;
        parts.detail = std::move(detail);
    }
    return PendingApproval(std::move(parts));
}

// The same plan twice, differing only in the length of the reason, so a layout change between the
// two pictures comes from the reason text.
QList<std::pair<QString, PendingApproval>> approvalPlanRequests(double now) {
    return {
        {QStringLiteral("Approval-plan-review"),
         approvalRequest('d', now, std::nullopt, approvalPlanDetail(),
                         QStringLiteral("Keep the current context while updating navigation."))},
        {QStringLiteral("Approval-plan-long-reason"),
         approvalRequest('d', now, std::nullopt, approvalPlanDetail(),
                         QStringLiteral("Review the complete plan before starting. Preserve the current draft, "
                                        "selected session and settings while implementing the change. Check "
                                        "constrained displays, keyboard focus, denied permissions and recovery "
                                        "before approving the release."))},
    };
}

// What builds one fixture's view: the center and a fresh store of the variant.
using ApprovalViewMaker = std::function<QWidget*(ApprovalCenter& center, QuillmoorStore& store, QWidget* parent)>;

// Entries are filled by position, so reordering the fields means changing every append below. The
// name serves as both the image name and the key a caller selects by.
struct ApprovalFixture {
    QString name;
    bool card = false;  // the island card: 520 x 100, centred, no padding
    int height = 500;
    Curtain curtain;
    // Left empty, it becomes a default state when captured.
    std::optional<ApprovalVisualState> state;  // the fixture's own forced state
    // Runs once per image, so up to twice per fixture. The widget it returns belongs to the parent
    // it was given.
    ApprovalViewMaker make;
    // Checked before the fixture renders; throws its failure.
    std::function<void()> precondition;
};

Curtain approvalDetailsCurtain() {
    return Curtain(CurtainLevel::details, {}, std::nullopt);
}

// The order of the appends is the order of the inventory and of rendering. The time reaches only
// the requests and cards, never a name, which lets the inventory pass zero.
QList<ApprovalFixture> approvalFixtures(double now) {
    QList<ApprovalFixture> list;
    // The outer lambda may hold the list by reference because it is used only inside this
    // function. The inner one copies the request, since it runs after this function has returned.
    const auto card = [&](const QString& name, const PendingApproval& request, const Curtain& curtain) {
        list.append({name, true, kApprovalCardHeight, curtain, std::nullopt,
                     [request](ApprovalCenter& center, QuillmoorStore& store, QWidget* parent) -> QWidget* {
                         return new ApprovalCard(request, center, store, parent);
                     },
                     {}});
    };
    // State and curtain default to none, so a plain card needs only a name and a request. The time
    // is copied into the maker and matches the one the request was built from.
    const auto requestCard = [&](const QString& name, const PendingApproval& request,
                                 std::optional<ApprovalVisualState> state = std::nullopt,
                                 const Curtain& curtain = Curtain()) {
        list.append({name, false, 500, curtain, std::move(state),
                     [request, now](ApprovalCenter& center, QuillmoorStore& store, QWidget* parent) -> QWidget* {
                         return new ApprovalRequestCard(request, center, store, now, parent);
                     },
                     {}});
    };

    card(QStringLiteral("Approval-card-short"), approvalRequest('f', now, approvalShortQuestion(), std::nullopt),
         Curtain());
    card(QStringLiteral("Approval-card-described"),
         approvalRequest('g', now, approvalDescribedQuestion(), std::nullopt), Curtain());
    card(QStringLiteral("Approval-card-oversized"),
         approvalRequest('h', now, approvalOversizedQuestion(), std::nullopt), Curtain());

    // The answer controls alone, without a request card around them, in a picture 120 high.
    const PendingApproval compact = approvalRequest('i', now, approvalShortQuestion(), std::nullopt);
    list.append({QStringLiteral("Approval-question-compact"), false, 120, Curtain(), std::nullopt,
                 [compact](ApprovalCenter& center, QuillmoorStore& store, QWidget* parent) -> QWidget* {
                     return new ApprovalQuestionActions(compact, center, store, true, parent);
                 },
                 {}});
    requestCard(QStringLiteral("Approval-question-single"),
                approvalRequest('a', now, approvalReviewQuestion(false), std::nullopt));
    requestCard(QStringLiteral("Approval-question-multiple"),
                approvalRequest('b', now, approvalReviewQuestion(true), std::nullopt));

    for (const auto& [name, request] : approvalPlanRequests(now)) {
        requestCard(name, request);
        // Attaches to the entry that requestCard has just appended, so nothing may be appended in
        // between.
        list.last().precondition = [request] {
            ModuleDiagnostics::require(request.isValid() && request.isPlan() && request.showsEverything(),
                                       QStringLiteral("Plan fixtures must render a complete production plan request."));
        };
    }

    const PendingApproval longCommand = approvalRequest(
        'c', now, std::nullopt,
        approvalCommandDetail(approvalLongCommand(), QStringLiteral("/Users/sample/Projects/quillmoor/Sources")));
    const PendingApproval testCommand =
        approvalRequest('k', now, std::nullopt,
                        approvalCommandDetail(QStringLiteral("npm test"), QStringLiteral("/Users/sample/billing")),
                        QStringLiteral("Run the billing tests"));
    // The two literals join into one, giving a two-line command: the rebase and forced push, then
    // the removal.
    const PendingApproval riskyCommand = approvalRequest(
        'j', now, std::nullopt,
        approvalCommandDetail(QStringLiteral("git rebase main && git push --force origin billing-v2\nrm -rf "
                                             "~/.cache/billing"),
                              QStringLiteral("/Users/sample/Projects/billing")));

    requestCard(QStringLiteral("Approval-command-long"), longCommand);
    requestCard(QStringLiteral("Approval-command-reason"), testCommand);
    // The state's four values are positional, and each forced fixture sets one: the first for
    // busy, the second for the send error, the third for a key hint, the fourth for asking.
    requestCard(QStringLiteral("Approval-command-busy"), longCommand, ApprovalVisualState{true, {}, {}, false});
    requestCard(QStringLiteral("Approval-command-send-error"), longCommand,
                ApprovalVisualState{false,
                                    QStringLiteral("Could not send your answer. The terminal is still waiting; review "
                                                   "the connection and try again."),
                                    {},
                                    false});
    requestCard(QStringLiteral("Approval-command-flagged"), riskyCommand,
                ApprovalVisualState{false, {}, ApprovalKeyMap::returnHint(), false});

    requestCard(QStringLiteral("Approval-curtained-flagged"), riskyCommand,
                ApprovalVisualState{false, {}, ApprovalKeyMap::showDetailsHint(), false}, approvalDetailsCurtain());
    // The default state is spelled out only because the curtain comes after it in the parameters;
    // leaving it empty would draw the same.
    requestCard(QStringLiteral("Approval-curtained-unflagged"), testCommand, ApprovalVisualState{},
                approvalDetailsCurtain());
    requestCard(QStringLiteral("Approval-curtained-asking"), riskyCommand, ApprovalVisualState{false, {}, {}, true},
                approvalDetailsCurtain());

    card(QStringLiteral("Approval-card-curtained"), riskyCommand, approvalDetailsCurtain());

    // The text is the same sixteen lines as the long command; the flag alone marks it as cut off,
    // and no working folder is given.
    const PendingApproval truncated =
        approvalRequest('d', now, std::nullopt, approvalCommandDetail(approvalLongCommand(), std::nullopt, true));
    list.append({QStringLiteral("Approval-command-truncated"), false, 500, Curtain(), std::nullopt,
                 [truncated](ApprovalCenter&, QuillmoorStore&, QWidget* parent) -> QWidget* {
                     return new ApprovalDetailView(truncated, 150, parent);
                 },
                 {}});
    // The collapsed view comes first and takes the new-file name. Expansion is set before the view
    // is handed back, so the picture already shows it.
    for (const bool expanded : {false, true}) {
        list.append({expanded ? QStringLiteral("Approval-diff-expanded") : QStringLiteral("Approval-diff-new-file"),
                     false, 500, Curtain(), std::nullopt,
                     [expanded](ApprovalCenter&, QuillmoorStore&, QWidget* parent) -> QWidget* {
                         auto* view = new ApprovalDiffView(approvalDiffDetail(), 180, std::nullopt, parent);
                         view->setExpanded(expanded);
                         return view;
                     },
                     {}});
    }
    // Neither questions nor detail: the request falls through to a Bash permission that has only
    // its summary to show.
    const PendingApproval legacy = approvalRequest('e', now, std::nullopt, std::nullopt);
    list.append({QStringLiteral("Approval-summary-legacy"), false, 500, Curtain(), std::nullopt,
                 [legacy](ApprovalCenter&, QuillmoorStore&, QWidget* parent) -> QWidget* {
                     return new ApprovalDetailView(legacy, 150, parent);
                 },
                 {}});
    return list;
}

// A center of its own that never answers a request: every card shows a forced state.
std::unique_ptr<ApprovalCenter> approvalFixtureCenter(double now) {
    // Time stands still, announcements are dropped, resources are absent and preferences live in
    // memory, so the pictures do not depend on the user's settings.
    ApprovalCenter::Environment environment;
    environment.now = [now] { return now; };
    environment.clock = [] { return 0.0; };
    environment.announce = [](const QString&, int) {};
    environment.resource = [](QStringView) { return std::optional<QByteArray>(); };
    auto center = std::make_unique<ApprovalCenter>(Preferences::inMemory(), environment);
    center->diagnosticDecisions = QList<ApprovalDecision>{};
    return center;
}

// The store is new for each image, so nothing one card changes in it reaches the next; the center
// is shared by the whole run.
void approvalCapture(const QString& folder, const QString& name, const ApprovalFixture& fixture,
                     ApprovalCenter& center, bool accessible) {
    QuillmoorStore store(true);
    CardsFixturePanel::Hosting hosting;
    // This gives 520 x 100 for island cards, 520 x 120 for the compact question and 520 x 500 for
    // the rest.
    hosting.size = QSize(kApprovalFixtureWidth, fixture.height);
    hosting.background = QuillmoorTheme::surface();
    hosting.curtain = fixture.curtain;
    hosting.reveal = store.revealCurtainPane();
    hosting.approvalVisualState = fixture.state.value_or(ApprovalVisualState{});
    if (accessible)
        hosting.preview = CardsFixturePanel::fullPreview();
    if (fixture.card) {
        CardsFixturePanel::render(folder, name, hosting, [&](QWidget* panel) {
            auto* holder = new QWidget(panel);
            auto* layout = new QVBoxLayout(holder);
            layout->setContentsMargins(0, 0, 0, 0);
            // Vertical centring lets the card keep its own height instead of being stretched to
            // the holder's.
            layout->addWidget(fixture.make(center, store, holder), 0, Qt::AlignVCenter);
            return holder;
        });
        return;
    }
    CardsFixturePanel::render(folder, name, hosting, [&](QWidget* panel) {
        auto* holder = new QWidget(panel);
        auto* layout = new QVBoxLayout(holder);
        // The padding takes 32 from each dimension: a holder 520 wide leaves 488 for the view.
        layout->setContentsMargins(16, 16, 16, 16);
        // Top alignment and the stretch below it leave spare height under the view instead of
        // spreading it through the card.
        layout->addWidget(fixture.make(center, store, holder), 0, Qt::AlignTop);
        layout->addStretch(1);
        return holder;
    });
}

}  // namespace

// Builds the full list but creates no widget and runs no precondition, so asking for names cannot
// fail on a fixture's content.
QStringList inventory() {
    QStringList names;
    for (const ApprovalFixture& fixture : approvalFixtures(0))
        names << fixture.name << fixture.name + QStringLiteral("-accessibility");
    return names;
}

QStringList render(const QString& folder, const std::optional<QString>& fixture) {
    // Seconds with their fraction kept: 1500 milliseconds become 1.5. It is read once, so the
    // center and all requests agree on the time.
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    const auto center = approvalFixtureCenter(now);
    QStringList written;
    for (const ApprovalFixture& entry : approvalFixtures(now)) {
        // Runs before the name filter, so a broken plan request also stops a run that asked only
        // for a later fixture, such as the expanded diff.
        if (entry.precondition)
            entry.precondition();
        for (const bool accessible : {false, true}) {
            const QString name = accessible ? entry.name + QStringLiteral("-accessibility") : entry.name;
            // The match is exact: asking for a base name does not also write its accessibility
            // variant.
            if (fixture && *fixture != name)
                continue;
            approvalCapture(folder, name, entry, *center, accessible);
            written << name;
        }
    }
    return written;
}

}  // namespace quillmoor::ApprovalVisualDiagnostics
