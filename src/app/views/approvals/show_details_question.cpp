/*
 * Lays out a question and two buttons in one row and passes each click to a callback given by the
 * caller. The widget neither closes itself nor lifts the curtain, so what follows a click is up to
 * those callbacks.
 */
#include "app/views/approvals/show_details_question.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

#include "app/views/approvals/approval_button.h"
#include "app/views/approvals/approval_view_parts.h"
#include "app/ui/quillmoor_theme.h"
#include "core/approvals/share_reveal.h"

namespace quillmoor {

namespace T = QuillmoorTheme;

ShowDetailsQuestion::ShowDetailsQuestion(const PendingApproval& approval, bool showsShortcut,
                                         std::function<void()> cancel,
                                         std::function<void(const PendingApproval&)> showDetails, bool forcedState,
                                         QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("showDetailsQuestion"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_question = makeCaption(ApprovalCurtainText::showDetailsQuestion(approval), T::text(), this, QFont::Medium);
    layout->addWidget(m_question, 1, Qt::AlignVCenter);
    m_cancel = new ApprovalButton(tr("Cancel"), ApprovalButtonRole::quiet, true, false, this);
    m_show = new ApprovalButton(tr("Show Details"), ApprovalButtonRole::allow, true, false, this);
    // The flag changes only the glyph on the button; the click connections below are the same
    // either way.
    if (showsShortcut)
        m_show->setGlyph(QStringLiteral("↩"), 0.55);
    m_show->setAccessibleName(tr("Show details"));
    layout->addWidget(m_cancel, 0, Qt::AlignVCenter);
    layout->addWidget(m_show, 0, Qt::AlignVCenter);
    if (!forcedState) {
        connect(m_cancel, &QAbstractButton::clicked, this, [cancel = std::move(cancel)] {
            if (cancel)
                cancel();
        });
        // The request is captured by value, so a click hands over the approval this widget was
        // built with, even after the caller's reference is gone. The check matters because calling
        // an empty std::function throws.
        connect(m_show, &QAbstractButton::clicked, this, [approval, showDetails = std::move(showDetails)] {
            if (showDetails)
                showDetails(approval);
        });
    }
}

}  // namespace quillmoor

#include "moc_show_details_question.cpp"
