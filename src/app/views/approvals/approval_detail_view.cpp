/*
 * Assembles the parts of a request's card and replaces them whenever the curtain or the
 * surrounding context changes. The expanded flag lives outside those parts, so it survives a
 * rebuild. A click in the diff or plan travels outward as toggleDetailsRequested; with
 * followCardState connected it reaches the card state, whose change signal comes back through
 * setDetailsShown to the child view.
 */
#include "app/views/approvals/approval_detail_view.h"

#include <QtCore/QEvent>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/approvals/approval_card_state.h"
#include "app/views/approvals/approval_command_view.h"
#include "app/views/approvals/approval_diff_view.h"
#include "app/views/approvals/approval_flag_reasons.h"
#include "app/views/approvals/approval_plan_view.h"
#include "app/views/approvals/approval_view_parts.h"
#include "app/ui/curtain_views.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/view_environment.h"
#include "core/approvals/share_reveal.h"

namespace quillmoor {

namespace T = QuillmoorTheme;

ApprovalDetailView::ApprovalDetailView(const PendingApproval& approval, int maxHeight, QWidget* parent)
    : QWidget(parent), m_approval(approval), m_maxHeight(maxHeight) {
    setObjectName(QStringLiteral("approvalDetailView"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    rebuild();
}

// The context found by ViewContext::of can differ once the view is shown or gets another parent,
// so both events subscribe afresh and rebuild with the curtain found there. Dropping the old
// connection first keeps a single subscription; without that, each show would add one more rebuild
// per curtain change.
bool ApprovalDetailView::event(QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        disconnect(m_contextConnection);
        m_contextConnection =
            connect(&ViewContext::of(this), &ViewContext::curtainChanged, this, [this](bool) { rebuild(); });
        rebuild();
    }
    return QWidget::event(event);
}

// The flag is stored before the casts, so it also holds while there is no diff or plan, as behind
// the curtain, and the next rebuild applies it. No signal is sent, so the card state can call this
// without a loop.
void ApprovalDetailView::setDetailsShown(bool shown) {
    m_detailsShown = shown;
    if (auto* diff = qobject_cast<ApprovalDiffView*>(m_content))
        diff->setExpanded(shown);
    if (auto* plan = qobject_cast<ApprovalPlanView*>(m_content))
        plan->setExpanded(shown);
}

// Call this once per view: a second call would connect the signal again, and one click would reach
// toggleDetails twice. The comparison in sync drops changes that leave this request's state as it
// was.
void ApprovalDetailView::followCardState(ApprovalCardState& cards) {
    connect(this, &ApprovalDetailView::toggleDetailsRequested, &cards,
            [&cards](const QString& id) { cards.toggleDetails(id); });
    const auto sync = [this, &cards] {
        const bool shown = cards.detailsShown().contains(m_approval.id);
        if (shown != m_detailsShown)
            setDetailsShown(shown);
    };
    connect(&cards, &ApprovalCardState::changed, this, sync);
    // Picks up a request that was already expanded before this view existed.
    sync();
}

void ApprovalDetailView::rebuild() {
    for (QWidget* old : {m_warning, static_cast<QWidget*>(m_bar), m_content, m_reasons})
        if (old) {
            // deleteLater acts only once control is back in the event loop, so the old parts are
            // hidden now to keep them from showing beside the new ones.
            old->hide();
            old->deleteLater();
        }
    m_warning = m_content = m_reasons = nullptr;
    m_bar = nullptr;

    const Curtain curtain = ViewContext::of(this).environment().curtain;

    // The warning shows whatever the curtain: it names no part of the request.
    if (m_approval.hiddenCharacters) {
        QFont font = T::font(T::Font::caption);
        font.setWeight(QFont::DemiBold);
        m_warning = makeSymbolLine(QStringLiteral("exclamationmark.triangle"),
                                   HiddenCharacters::label(*m_approval.hiddenCharacters), T::secondary(), font,
                                   T::secondary(), this);
        m_warning->setObjectName(QStringLiteral("approvalHiddenCharacters"));
        m_layout->addWidget(m_warning);
    }

    // The curtain is tested before the content, so while it hides details no command, diff or plan
    // widget is created and m_content stays null.
    if (curtain.hidesDetails()) {
        m_bar = new CurtainBar(ApprovalCurtainText::requestLine(m_approval), this);
        m_bar->setObjectName(QStringLiteral("approvalDetailCurtain"));
        m_layout->addWidget(m_bar, 0, Qt::AlignLeft);
    } else if (m_approval.detail) {
        switch (m_approval.detail->kind) {
        case ApprovalDetail::Kind::command:
        case ApprovalDetail::Kind::input:
            m_content = new ApprovalCommandView(*m_approval.detail, m_maxHeight, this);
            break;
        case ApprovalDetail::Kind::diff: {
            auto* diff = new ApprovalDiffView(*m_approval.detail, m_maxHeight, m_approval.id, this);
            // Restores the remembered state: an expanded diff comes back expanded after the
            // curtain has fallen and lifted.
            diff->setExpanded(m_detailsShown);
            connect(diff, &ApprovalDiffView::toggleRequested, this, &ApprovalDetailView::toggleDetailsRequested);
            m_content = diff;
            break;
        }
        case ApprovalDetail::Kind::plan: {
            auto* plan = new ApprovalPlanView(*m_approval.detail, m_maxHeight, m_approval.id, this);
            plan->setExpanded(m_detailsShown);
            connect(plan, &ApprovalPlanView::toggleRequested, this, &ApprovalDetailView::toggleDetailsRequested);
            m_content = plan;
            break;
        }
        }
    } else if (m_approval.kind == PendingApproval::Kind::permission) {
        // A permission without a detail falls back to its summary; other kinds without one get no
        // content.
        auto* summary = makeReadOnlyText(this, T::font(T::Font::code), T::text());
        summary->setObjectName(QStringLiteral("approvalDetailSummary"));
        summary->setPlainText(m_approval.summary);
        summary->setAccessibleName(m_approval.summary);
        summary->document()->setDocumentMargin(0);
        m_content = summary;
    }
    if (m_content)
        m_layout->addWidget(m_content);

    if (m_approval.isFlagged() && !curtain.hidesDetails()) {
        m_reasons = new ApprovalFlagReasons(m_approval.flags(), this);
        m_layout->addWidget(m_reasons);
    }
}

}  // namespace quillmoor

#include "moc_approval_detail_view.cpp"
