/*
 * Shows one of three faces, picked afresh in each rebuild(): a curtain notice, the review of a
 * pending settings change, or the explanation with its button and status. WelcomeFlow holds the
 * plan, the progress and the message, and the card's buttons only call into it: reviewApprovals
 * leads to a plan, then confirmApprovals or dropReview ends the review. The flow's changed signal
 * brings the card back to rebuild() through the event loop, while the curtain triggers it directly
 * when its answer differs from the last one drawn.
 */
#include "app/views/welcome/welcome_approvals_card.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include "app/views/hooks/hook_script_review_content.h"
#include "app/ui/hook_sheet_parts.h"
#include "app/views/hooks/settings_diff_view.h"
#include "app/ui/retired_widgets.h"
#include "app/ui/curtain_views.h"
#include "app/ui/module_chrome.h"
#include "app/ui/plain_label.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/surfaces.h"
#include "app/ui/view_environment.h"
#include "app/store/welcome/welcome_flow.h"
#include "app/views/welcome/welcome_header.h"
#include "core/hooks/line_diff.h"

namespace quillmoor {

namespace {

// Also translates the row texts of the explanation, which are kept as plain literals in a table
// until they are needed.
QString approvalsText(const char* source) {
    return QCoreApplication::translate("Quillmoor", source);
}

}  // namespace

// The layout goes in before the first rebuild(), which depends on it. That first rebuild() also
// records the curtain's state in m_curtained, so the callback registered afterwards compares
// against what is really on screen.
WelcomeApprovalsCard::WelcomeApprovalsCard(WelcomeFlow& flow, QWidget* parent) : QWidget(parent), m_flow(flow) {
    setObjectName(QStringLiteral("welcomeApprovalsCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Queued: a button of the card may be what changed the flow.
    connect(&m_flow, &WelcomeFlow::changed, this, &WelcomeApprovalsCard::rebuild, Qt::QueuedConnection);
    rebuild();
    // The island hands the store's curtain down through the view context, as it does to
    // the notice; the card swaps only when the curtain's word on it changes.
    m_curtain.follow([this] {
        if (m_curtain.hides() != m_curtained)
            rebuild();
    });
}

// Leaves early in two of its three cases, so the code before the first return has to hold for all
// of them: the column is emptied, the header is rebuilt and the button pointers are reset.
void WelcomeApprovalsCard::rebuild() {
    // Recorded before anything is drawn, so the curtain callback can tell whether the card already
    // shows the right face.
    m_curtained = m_curtain.hides();
    auto* column = static_cast<QVBoxLayout*>(layout());
    retireLayoutItems(column);
    // These three point at widgets of the previous pass. Clearing them here means a face that
    // lacks a widget reports null through its accessor instead of a pointer to a retired one.
    m_review = nullptr;
    m_confirm = nullptr;
    m_working = nullptr;
    const bool installed = m_flow.approvalsInstalled();
    //: Status of the welcome's approvals card.
    m_header = new WelcomeHeader(WelcomeFlow::stepTitle(WelcomeTour::Step::approvals),
                                 installed ? approvalsText("On for this computer")
                                           : approvalsText("Optional. Off until you turn it on."),
                                 m_flow, false, this);
    column->addWidget(m_header);
    // Tested ahead of the plan, so while the curtain hides this pane the settings path, diff and
    // script are not even built. A pending plan stays in the flow and shows again after the
    // curtain lifts.
    if (m_curtained) {
        m_curtain.addNotice(column, 1);
        return;
    }
    // A pending plan takes precedence over the installed state: even with the hook already on, the
    // review is shown until the plan is confirmed or dropped.
    if (const std::optional<ApprovalHookPlan>& plan = m_flow.approvalPlan()) {
        // Created without a parent because the scroll area takes ownership in setWidget() below.
        auto* body = new QWidget();
        auto* stack = new QVBoxLayout(body);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(12);
        //: Heading of the welcome's review of the settings change.
        stack->addWidget(new ModuleSectionLabel(approvalsText("Changes"), std::nullopt, nullptr, body));
        QLabel* path = plainLabel(plan->settingsPath, QuillmoorTheme::font(QuillmoorTheme::Font::code),
                                  QuillmoorTheme::secondary(), body);
        path->setObjectName(QStringLiteral("welcomeSettingsPath"));
        path->setWordWrap(true);
        path->setTextInteractionFlags(Qt::TextSelectableByMouse);
        stack->addWidget(path);
        // A plan without an original settings text is compared with an empty string, so the whole
        // updated text appears as added.
        stack->addWidget(new SettingsDiffView(LineDiff::unified(plan->original.value_or(QString()), plan->updated, 2),
                                              120, body));
        stack->addWidget(new HookScriptReviewContent(plan->hookReview, false, body));
        auto* scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(body);
        // Has to follow setWidget(), which turns the widget's background filling on. Together with
        // the viewport's setting this lets the card's own background show through.
        body->setAutoFillBackground(false);
        scroll->viewport()->setAutoFillBackground(false);
        column->addWidget(scroll, 1);
        // The bar sits outside the scroll area, so Cancel and the confirm button stay in view
        // however long the diff and the script are.
        auto* bar = new QHBoxLayout();
        bar->setSpacing(8);
        bar->setContentsMargins(0, 12, 0, 8);
        //: Under the welcome's review: the Python the hook will run.
        bar->addWidget(plainLabel(approvalsText("Python %1").arg(plan->python),
                                  QuillmoorTheme::font(QuillmoorTheme::Font::caption), QuillmoorTheme::tertiary(),
                                  this));
        bar->addStretch(1);
        auto* cancel = QuillmoorButton::action(approvalsText("Cancel"), false, false, this);
        cancel->setObjectName(QStringLiteral("welcomeReviewCancel"));
        connect(cancel, &QAbstractButton::clicked, &m_flow, &WelcomeFlow::dropReview);
        bar->addWidget(cancel);
        const auto kind = plan->hookReview.installed.kind;
        // Both conditions are needed for the longer label: the plan changes the script, and the
        // installed one could be read. If a readable script is already identical, or the installed
        // kind is something else, the button says "Turn on".
        const bool replaces =
            plan->hookReview.changesScript() && kind == HookReviewSnapshot::Installed::Kind::readable;
        //: The welcome's confirm button; the first when another hook script is installed.
        m_confirm = QuillmoorButton::action(replaces ? approvalsText("Back up and replace hook")
                                                     : approvalsText("Turn on"),
                                            true, false, this);
        m_confirm->setObjectName(QStringLiteral("welcomeReviewConfirm"));
        // A blocked installed script leaves the button visible but disabled, so the review can be
        // read and cancelled but not confirmed.
        m_confirm->setEnabled(kind != HookReviewSnapshot::Installed::Kind::blocked);
        connect(m_confirm, &QAbstractButton::clicked, &m_flow, &WelcomeFlow::confirmApprovals);
        bar->addWidget(m_confirm);
        column->addLayout(bar);
        return;
    }
    // Holds untranslated literals; the loop below translates them on each rebuild, so they follow
    // the translator that is installed at that moment.
    struct Explained {
        const char* symbol;
        const char* title;
        const char* detail;
    };
    const Explained rows[] = {
        {"hand.raised", "Allow, deny or answer here", "When Claude Code asks for permission or asks you a question"},
        {"doc.badge.gearshape", "Adds one hook to Claude Code", "In ~/.claude/settings.json, backed up first"},
        {"terminal", "The terminal still works", "If you don't answer, or Quillmoor is closed, Claude asks there"},
    };
    auto* explanation = new QVBoxLayout();
    explanation->setSpacing(4);
    for (const Explained& row : rows) {
        ModuleRow::Content content;
        content.symbol = QString::fromLatin1(row.symbol);
        content.title = approvalsText(row.title);
        content.curtainSafeDetail = approvalsText(row.detail);
        content.tint = QuillmoorTheme::text();
        // No trailing widget: these rows only explain, and nothing in them can be pressed.
        explanation->addWidget(new ModuleRow(content, nullptr, this));
    }
    auto* action = new QHBoxLayout();
    action->setSpacing(12);
    action->setContentsMargins(0, 16, 0, 0);
    // Once installed, the button gives way to a status line and m_review stays null.
    if (installed) {
        auto* on = new QHBoxLayout();
        on->setSpacing(6);
        on->addWidget(new SymbolView(QStringLiteral("checkmark.circle.fill"), 14, QuillmoorTheme::accent(), this));
        //: Shown on the welcome's approvals card once the hook is on.
        QLabel* label = plainLabel(approvalsText("Approvals are on for this computer"),
                                   QuillmoorTheme::font(QuillmoorTheme::Font::body), QuillmoorTheme::accent(), this);
        label->setObjectName(QStringLiteral("welcomeApprovalsOn"));
        on->addWidget(label);
        action->addLayout(on);
    } else {
        //: The welcome's button that shows the hook change before anything is written.
        m_review = QuillmoorButton::action(approvalsText("Review the change…"), true, false, this);
        m_review->setObjectName(QStringLiteral("welcomeReview"));
        // Disabled while the flow is busy, so a second click cannot ask for another review before
        // the first has finished. The rebuild after the work ends enables it again.
        m_review->setEnabled(!m_flow.approvalWorking());
        connect(m_review, &QAbstractButton::clicked, &m_flow, &WelcomeFlow::reviewApprovals);
        action->addWidget(m_review);
    }
    // The indicator keeps its 16-point place, so the button never moves.
    m_working = new QWidget(this);
    m_working->setObjectName(QStringLiteral("welcomeWorking"));
    m_working->setFixedSize(16, 16);
    // When idle the fixed-size widget is left empty: it takes up its room but shows nothing and
    // has no spoken name.
    if (m_flow.approvalWorking()) {
        auto* inner = new QHBoxLayout(m_working);
        inner->setContentsMargins(0, 0, 0, 0);
        // With reduced motion a still clock stands in for the spinner; the outer widget carries
        // the spoken name "Working" in both cases.
        if (ViewContext::of(this).environment().reduceMotion()) {
            inner->addWidget(new SymbolView(QStringLiteral("clock"), 12, QuillmoorTheme::secondary(), m_working));
        } else {
            auto* spinner = new BusyIndicator(m_working);
            spinner->setAccessibleName(approvalsText("Working"));
            inner->addWidget(spinner);
        }
        //: Spoken name of the welcome's busy indicator.
        m_working->setAccessibleName(approvalsText("Working"));
    }
    action->addWidget(m_working);
    // Pushes the button or status and the indicator to the leading edge instead of spreading them
    // over the width.
    action->addStretch(1);
    explanation->addLayout(action);
    QLabel* note = nullptr;
    // The note has three outcomes: a message from the flow always wins, even after installation;
    // without one, the reassurance shows only while the hook is off; installed with no message
    // leaves the pointer null and adds no note.
    if (const std::optional<QString>& message = m_flow.approvalMessage()) {
        note = welcomeNote(*message, m_flow.approvalFailed() ? QuillmoorTheme::danger() : QuillmoorTheme::accent(), this);
        // Selectable so that an error text can be copied.
        note->setTextInteractionFlags(Qt::TextSelectableByMouse);
        note->setObjectName(QStringLiteral("welcomeApprovalMessage"));
    } else if (!installed) {
        note = welcomeNote(approvalsText("You'll see the exact change before anything is written. Skipping is fine; "
                                         "it's in Settings → Machines."),
                           QuillmoorTheme::tertiary(), this);
    }
    if (note) {
        note->setContentsMargins(0, 12, 0, 0);
        explanation->addWidget(note);
    }
    column->addLayout(explanation);
    column->addStretch(1);
}

}  // namespace quillmoor

#include "moc_welcome_approvals_card.cpp"
