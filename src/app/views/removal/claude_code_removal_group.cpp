/*
 * Runs the removal from two buttons and one sheet. scan() leads to a review, the sheet's Remove
 * calls remove(), and putBack() can be started from the group or the sheet; setPhase() opens,
 * redraws or closes the sheet to match. The work reports back through callbacks, which check
 * m_generation, m_active and the curtain before changing anything. Nothing starts until
 * showEvent() has set m_active.
 */
#include "app/views/removal/claude_code_removal_group.h"

#include <QtCore/QDateTime>
#include <QtGui/QShowEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include "app/views/curtain/store_curtain_watch.h"
#include "app/ui/hook_sheet_parts.h"
#include "app/views/removal/claude_code_removal_sheet.h"
#include "app/ui/quillmoor_buttons.h"
#include "core/foundation/preferences.h"

namespace quillmoor {

using HookViews::text;
using Kind = ClaudeCodeRemovalPhase::Kind;

QString ClaudeCodeRemovalGroup::title() {
    //: Title of the settings group that takes Quillmoor out of Claude Code.
    return text("Remove from Claude Code");
}

ClaudeCodeRemovalGroup::ClaudeCodeRemovalGroup(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
    setObjectName(QStringLiteral("settings.claudeCodeRemoval"));
    m_curtain = m_options.curtain ? m_options.curtain : curtainWatchOfStore(m_options.store, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(13);
    //: What the Remove from Claude Code group does.
    layout->addWidget(HookViews::note(text("Takes Quillmoor’s approval hook, status line helper and presence file setting "
                                           "out of Claude Code’s settings on this computer and your SSH machines. Quillmoor "
                                           "keeps running. You see every change first."),
                                      this));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    //: Starts the removal from Claude Code.
    m_removeButton = QuillmoorButton::action(text("Remove Quillmoor from Claude Code…"), false, false, this);
    m_removeButton->setObjectName(QStringLiteral("settings.claudeCodeRemoval.remove"));
    connect(m_removeButton, &QAbstractButton::clicked, this, &ClaudeCodeRemovalGroup::scan);
    row->addWidget(m_removeButton);
    //: Puts back what the last removal took out.
    m_putBackButton = QuillmoorButton::action(text("Put Back"), false, false, this);
    m_putBackButton->setObjectName(QStringLiteral("settings.claudeCodeRemoval.putBack"));
    connect(m_putBackButton, &QAbstractButton::clicked, this, &ClaudeCodeRemovalGroup::putBack);
    row->addWidget(m_putBackButton);
    row->addStretch(1);
    layout->addLayout(row);

    // Raising the generation drops the result of any work still out when the curtain starts
    // hiding. The update() outside the branch lets the buttons come back when it lifts.
    connect(m_curtain, &CurtainWatch::changed, this, [this](bool startedHiding) {
        if (startedHiding) {
            ++m_generation;
            setPhase(std::nullopt);
        }
        update();
    });
    update();
}

// The sheet's parent is window(), not this group, so it would outlive the group. The QPointer is
// null if the window has already deleted it.
ClaudeCodeRemovalGroup::~ClaudeCodeRemovalGroup() {
    if (m_sheet)
        delete m_sheet.data();
}

// False until the page is shown. Refusing diagnostic here is also what allows `defaults` to be
// unset in that mode.
bool ClaudeCodeRemovalGroup::mayStart() const {
    return !m_options.diagnostic && !m_curtain->hidesApprovals() && m_active;
}

void ClaudeCodeRemovalGroup::scan() {
    if (!mayStart())
        return;
    // Ties the result to this scan: started with token 5, it is dropped once close() has moved
    // m_generation to 6.
    const quint64 token = ++m_generation;
    setPhase(ClaudeCodeRemovalPhase{Kind::scanning, {}, {}});
    const QList<ApprovalMachine> machines = m_options.machines ? m_options.machines()
                                            : m_options.store ? ClaudeCodeRemoval::machines(*m_options.store)
                                                              : QList<ApprovalMachine>{ApprovalMachine::thisMac()};
    QPointer<ClaudeCodeRemovalGroup> self(this);
    // self comes first in the test because the group may be destroyed before the plan arrives.
    // Requiring the scanning phase keeps a late plan from replacing another screen.
    ClaudeCodeRemoval::scan(machines, m_options.services, nullptr, [self, token](ClaudeCodeRemoval::Plan plan) {
        if (!self || token != self->m_generation || !self->m_active || self->m_curtain->hidesApprovals() ||
            !self->m_phase || self->m_phase->kind != Kind::scanning)
            return;
        self->setPhase(ClaudeCodeRemovalPhase{Kind::review, std::move(plan), {}});
    });
}

void ClaudeCodeRemovalGroup::remove(ClaudeCodeRemoval::Plan plan, std::optional<RemovalReason> reason) {
    if (!mayStart())
        return;
    // Saved before the work starts, so the answer is kept even if the removal fails or its result
    // is dropped. The fallback clock turns milliseconds into seconds, 1500 into 1.5.
    if (reason) {
        const double now = m_options.now ? m_options.now() : double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        RemovalFeedback{*reason, now}.save(*m_options.services.defaults);
    }
    const quint64 token = ++m_generation;
    setPhase(ClaudeCodeRemovalPhase{Kind::removing, {}, {}});
    QPointer<ClaudeCodeRemovalGroup> self(this);
    ClaudeCodeRemoval::remove(plan, m_options.services, nullptr, [self, token](QStringList failures) {
        if (!self || token != self->m_generation || !self->m_active || self->m_curtain->hidesApprovals())
            return;
        // Must precede setPhase(), which hands m_canPutBack to the sheet; otherwise the outcome
        // would be drawn with the old value.
        self->m_canPutBack = ClaudeCodeRemoval::undo().has_value();
        self->setPhase(ClaudeCodeRemovalPhase{Kind::removed, {}, std::move(failures)});
    });
}

void ClaudeCodeRemovalGroup::putBack() {
    if (!mayStart())
        return;
    const quint64 token = ++m_generation;
    setPhase(ClaudeCodeRemovalPhase{Kind::puttingBack, {}, {}});
    QPointer<ClaudeCodeRemovalGroup> self(this);
    ClaudeCodeRemoval::putBack(m_options.services, nullptr, [self, token](QStringList failures) {
        if (!self || token != self->m_generation || !self->m_active || self->m_curtain->hidesApprovals())
            return;
        self->m_canPutBack = false;
        self->setPhase(ClaudeCodeRemovalPhase{Kind::putBack, {}, std::move(failures)});
    });
}

void ClaudeCodeRemovalGroup::close() {
    ++m_generation;
    setPhase(std::nullopt);
    // setPhase() has already refreshed the buttons with the old value, so update() has to run
    // again after undo() is read.
    m_canPutBack = !m_options.diagnostic && ClaudeCodeRemoval::undo().has_value();
    update();
}

void ClaudeCodeRemovalGroup::setPhase(std::optional<ClaudeCodeRemovalPhase> phase) {
    m_phase = std::move(phase);
    if (!m_phase) {
        if (ClaudeCodeRemovalSheet* sheet = m_sheet) {
            // The member and both callbacks are cleared before hide(), so nothing that hiding sets
            // off can lead back into close(). deleteLater() is needed because this can run inside
            // a click on one of the sheet's own buttons, which must outlive its handler.
            m_sheet = nullptr;
            sheet->busy = nullptr;
            sheet->setCancelAction({});
            sheet->hide();
            sheet->deleteLater();
        }
    } else if (m_sheet) {
        m_sheet->setPhase(*m_phase, m_canPutBack);
    } else {
        QPointer<ClaudeCodeRemovalGroup> self(this);
        auto* sheet = new ClaudeCodeRemovalSheet(
            *m_phase, m_canPutBack,
            [self] {
                // The system's dismissal is ignored while work runs; the sheet refuses it too.
                if (self && !(self->m_phase && self->m_phase->busy()))
                    self->close();
            },
            [self](const ClaudeCodeRemoval::Plan& plan, std::optional<RemovalReason> reason) {
                if (self)
                    self->remove(plan, reason);
            },
            [self] {
                if (self)
                    self->putBack();
            },
            m_curtain, window());
        m_sheet = sheet;
        sheet->present();
    }
    update();
}

// Hides QWidget::update(): inside this class the name refreshes the buttons and schedules no
// repaint. Put Back disappears when there is nothing to restore, but is just disabled while a
// phase is set.
void ClaudeCodeRemovalGroup::update() {
    const bool enabled = !m_phase && !m_curtain->hidesApprovals();
    m_removeButton->setEnabled(enabled);
    m_putBackButton->setVisible(m_canPutBack && !m_options.diagnostic);
    m_putBackButton->setEnabled(enabled);
}

void ClaudeCodeRemovalGroup::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as a window being restored, and don't
    // count as entering the page.
    if (event->spontaneous())
        return;
    m_active = true;
    m_canPutBack = !m_options.diagnostic && ClaudeCodeRemoval::undo().has_value();
    update();
}

void ClaudeCodeRemovalGroup::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    // Work already started carries on after the page is left, but its result is dropped;
    // showEvent() asks undo() again on return.
    m_active = false;
    ++m_generation;
    setPhase(std::nullopt);
}

}  // namespace quillmoor

#include "moc_claude_code_removal_group.cpp"
