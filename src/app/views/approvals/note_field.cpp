/*
 * Runs the one-line note that denies a request with a message. The edit turns Return into its
 * submitted signal; that signal and the send button both end in send(), which checks the field
 * again before handing the text to the approval center. Cancel also goes to the center, and
 * nothing here closes the field itself. State comes back through refresh(), which locks the field
 * while the answer is on its way.
 */
#include "app/views/approvals/note_field.h"

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>

#include "app/views/approvals/approval_button.h"
#include "app/store/approvals/approval_center.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/surfaces.h"
#include "core/approvals/approval_decision.h"

namespace quillmoor {

namespace T = QuillmoorTheme;

ApprovalNoteEdit::ApprovalNoteEdit(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    setTextMargins(8, 0, 8, 0);
    setFixedHeight(28);
    setFont(T::font(T::Font::body));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, T::text());
    palette.setColor(QPalette::PlaceholderText, T::tertiary());
    setPalette(palette);
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Typing or pasting beyond the limit is cut off; the limit counts scalars.
        const QString limited = ApprovalDecision::limited(text);
        // setText emits textChanged again from inside this handler; the nested call finds the text
        // already cut and stops there.
        if (limited != text)
            setText(limited);
    });
}

void ApprovalNoteEdit::inputMethodEvent(QInputMethodEvent* event) {
    // Set before the base class handles the event, so a textChanged caused by a commit already
    // sees the new state. A commit carries an empty preedit string and clears the flag.
    m_composing = !event->preeditString().isEmpty();
    QLineEdit::inputMethodEvent(event);
}

void ApprovalNoteEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The key is consumed even while composing, and the base class never sees it, so
        // submitted() is the signal to listen to, not returnPressed().
        event->accept();
        if (!m_composing)
            Q_EMIT submitted();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void ApprovalNoteEdit::paintEvent(QPaintEvent* event) {
    {
        // The inner scope ends this painter before QLineEdit opens its own on the same widget. The
        // transparent base colour set in the constructor lets the surface show through behind the
        // text.
        QPainter painter(this);
        paintSurface(painter, QRectF(rect()), 10, false);
    }
    QLineEdit::paintEvent(event);
}

ApprovalNoteField::ApprovalNoteField(const PendingApproval& approval, ApprovalCenter& center, QuillmoorStore& store,
                                     QWidget* parent)
    : ApprovalLiveView(center, store, parent), m_approval(approval) {
    setObjectName(QStringLiteral("approvalNoteField"));
    const bool plan = approval.isPlan();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_edit = new ApprovalNoteEdit(this);
    m_edit->setPlaceholderText(plan ? tr("Tell Claude what to change in the plan") : tr("Tell Claude what to do instead"));
    m_edit->setAccessibleName(tr("Note for Claude"));
    layout->addWidget(m_edit, 1);
    m_cancel = new QuillmoorTextButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("approvalNoteCancel"));
    layout->addWidget(m_cancel);
    m_send = new ApprovalButton(plan ? tr("Keep Planning") : tr("Deny with Note"), ApprovalButtonRole::deny, false,
                                false, this);
    m_send->setGlyph(QStringLiteral("↩"), 0.55);
    m_send->setObjectName(QStringLiteral("approvalNoteSend"));
    m_send->setToolTip(plan ? tr("Claude reads your note and revises the plan")
                            : tr("Claude reads your note and keeps going"));
    m_send->setAccessibleName(plan ? tr("Keep planning with note") : tr("Deny %1 with note").arg(approval.toolName));
    layout->addWidget(m_send);
    connect(m_edit, &ApprovalNoteEdit::submitted, this, &ApprovalNoteField::send);
    connect(m_send, &QAbstractButton::clicked, this, &ApprovalNoteField::send);
    connect(m_edit, &QLineEdit::textChanged, this, [this] { m_send->setEnabled(sendable()); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { this->center().cancelNote(this->store()); });
    // The field opens empty and no textChanged has fired yet, so the button's first state is set
    // by hand.
    m_send->setEnabled(false);
    refresh();
}

bool ApprovalNoteField::sendable() const { return !m_edit->text().trimmed().isEmpty(); }

void ApprovalNoteField::send() {
    // Return reaches this without passing the button, so its disabled state is no guard here. The
    // check trims, but the text is passed on untrimmed.
    if (m_edit->composing() || visualState() || !sendable())
        return;
    center().decide(m_approval, ApprovalDecision::Choice::deny, std::nullopt, m_edit->text(), store());
}

void ApprovalNoteField::refresh() {
    const auto forced = visualState();
    // A forced visual state wins over the center's list of requests being sent.
    setEnabled(!(forced ? forced->busy : center().sending().contains(m_approval.id)));
}

void ApprovalNoteField::showEvent(QShowEvent* event) {
    ApprovalLiveView::showEvent(event);
    // Focus waits for the next event loop turn, after showing is done. With the edit as context
    // object, the call is dropped if the edit is destroyed first.
    QTimer::singleShot(0, m_edit, [edit = m_edit] { edit->setFocus(Qt::OtherFocusReason); });
}

}  // namespace quillmoor

#include "moc_note_field.cpp"
