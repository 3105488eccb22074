/*
 * Shows the review of one inspected hook script with buttons to cancel, replace or keep it. The
 * constructor reads the snapshot once to choose the note and to decide whether replacing is
 * possible. Replacing takes two steps: the button opens a message box through askToReplace(), and
 * only the box's own replace button runs m_onConfirm.
 */
#include "app/views/hooks/hook_replacement_sheet.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include "app/views/hooks/hook_script_review_content.h"
#include "app/ui/quillmoor_buttons.h"

namespace quillmoor {

namespace T = QuillmoorTheme;
using HookViews::text;

HookReplacementSheet::HookReplacementSheet(const HookReviewSnapshot& review, CurtainWatch* curtain,
                                           std::function<void()> onCancel, std::function<void()> onKeep,
                                           std::function<void()> onConfirm, QWidget* parent)
    : HookSheet(curtain, QSize(600, 440), QSize(720, 640), parent),
      m_onKeep(std::move(onKeep)),
      m_onConfirm(std::move(onConfirm)) {
    setObjectName(QStringLiteral("hooks.replacementSheet"));
    setWindowTitle(text("Review approval hook changes"));
    setCancelAction(std::move(onCancel));
    QVBoxLayout* layout = contentLayout();

    QLabel* title = HookViews::heading(text("Review approval hook changes"), content());
    layout->addWidget(title);

    auto* scroll = new QScrollArea(content());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    auto* innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(0, 0, 8, 0);
    innerLayout->addWidget(new HookScriptReviewContent(review, false, inner));
    innerLayout->addStretch(1);
    scroll->setWidget(inner);
    layout->addWidget(scroll, 1);

    using Kind = HookReviewSnapshot::Installed::Kind;
    // A readable script that differs from the app's copy enables replacing and needs no note. A
    // readable one that matches gets the "already matches" note, and a missing one is pointed to
    // agent setup; both leave the button disabled.
    const bool readable = review.installed.kind == Kind::readable;
    if (review.installed.kind == Kind::missing)
        m_note = text("Use Claude Code or Codex setup in Settings to install the missing hook together with its agent "
                      "registration.");
    else if (readable && !review.changesScript())
        m_note = text("The installed hook already matches Quillmoor’s copy. No replacement is needed.");
    if (!m_note.isEmpty())
        layout->addWidget(HookViews::note(m_note, content()));

    auto* group = new QuillmoorControlGroup(Qt::Horizontal, content());
    auto* row = static_cast<QBoxLayout*>(group->layout());
    row->setSpacing(10);
    m_cancelButton = QuillmoorButton::action(text("Cancel"), false, false, group);
    m_cancelButton->setObjectName(QStringLiteral("hooks.replacement.cancel"));
    // Cancel goes through reject() instead of calling onCancel, which was handed to
    // setCancelAction() above.
    connect(m_cancelButton, &QAbstractButton::clicked, this, &HookReplacementSheet::reject);
    row->addWidget(m_cancelButton);
    row->addStretch(1);
    // The label depends on readability alone, while enabling also needs a difference. A matching
    // hook therefore shows "Back up and replace hook…" greyed out.
    m_replace = QuillmoorButton::action(readable ? text("Back up and replace hook…") : text("Install through agent setup"),
                                        false, false, group);
    m_replace->setObjectName(QStringLiteral("hooks.replacement.replace"));
    m_replace->setEnabled(readable && review.changesScript());
    connect(m_replace, &QAbstractButton::clicked, this, &HookReplacementSheet::askToReplace);
    row->addWidget(m_replace);
    m_keep = QuillmoorButton::action(text("Keep current hook"), true, false, group);
    m_keep->setObjectName(QStringLiteral("hooks.replacement.keep"));
    connect(m_keep, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a callback the host left out is skipped.
        if (m_onKeep)
            m_onKeep();
    });
    row->addWidget(m_keep);
    layout->addWidget(group);
    // Makes keeping the hook the default choice, so that Return does not start a replacement.
    setDefaultButton(m_keep);
}

QString HookReplacementSheet::noteText() const {
    return m_note;
}

// Opens the confirmation and returns at once; the answer arrives later through buttonClicked.
void HookReplacementSheet::askToReplace() {
    // One confirmation at a time. The QPointer becomes null when the closed box is deleted, so the
    // question can be asked again afterwards.
    if (m_confirmation)
        return;
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("hooks.replacement.confirm"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setText(text("Replace the approval hook?"));
    box->setInformativeText(text("Quillmoor keeps the current file beside it. Approval answers will use Quillmoor's "
                                 "hook until you remove it in Settings."));
    QPushButton* replace = box->addButton(text("Back up and replace"), QMessageBox::DestructiveRole);
    QPushButton* keep = box->addButton(text("Keep current hook"), QMessageBox::RejectRole);
    // Return and Escape both press the keep button. Escape therefore runs m_onKeep, and does not
    // merely lead back to the review.
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    // The buttons are told apart by pointer, so the wording can change freely. With the sheet as
    // context, the connection ends when the sheet is destroyed.
    connect(box, &QMessageBox::buttonClicked, this, [this, replace, keep](QAbstractButton* clicked) {
        if (clicked == replace && m_onConfirm)
            m_onConfirm();
        else if (clicked == keep && m_onKeep)
            m_onKeep();
    });
    m_confirmation = box;
    box->open();
}

}  // namespace quillmoor

#include "moc_hook_replacement_sheet.cpp"
