/*
 * Keeps the state behind a settings card that changes hooks: the machine being changed, the
 * result, the open sheet and a counter that marks the latest change. A change goes through
 * start(), applying(), report() and settle(). Hiding the card or the approvals raises the counter,
 * so a plan that arrives afterwards fails current() and opens no sheet.
 */
#include "app/views/hooks/hook_change_flow.h"

#include <QtCore/QEvent>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include "app/controllers/hooks/codex_hooks.h"
#include "app/store/approvals/approval_center.h"
#include "app/store/quillmoor_store.h"

using namespace Qt::StringLiterals;

namespace quillmoor {

QList<ApprovalMachine> approvalMachines(const QuillmoorStore* store) {
    if (store)
        return ApprovalMachine::all(store->machines(), store->destination());
    return {ApprovalMachine::thisMac()};
}

ApprovalCenter& ApprovalCardOptions::approvalCenter() const {
    return center ? *center : ApprovalCenter::shared();
}

CodexHooks& ApprovalCardOptions::hooks() const {
    return codexHooks ? *codexHooks : CodexHooks::shared();
}

HookChangeFlow::HookChangeFlow(QWidget* card, CurtainWatch* curtain, std::function<void()> redraw, QString resultName)
    : QObject(card), m_card(card), m_curtain(curtain), m_redraw(std::move(redraw)), m_resultName(std::move(resultName)) {
    // Must be installed before the card is first shown: m_active starts false and only a Show
    // event sets it.
    card->installEventFilter(this);
}

QWidget* HookChangeFlow::makeRows() {
    m_rows = new QWidget(m_card);
    auto* rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    return m_rows;
}

QWidget* HookChangeFlow::makeResultLine() {
    m_resultSlot = new QWidget(m_card);
    m_resultLayout = new QVBoxLayout(m_resultSlot);
    m_resultLayout->setContentsMargins(0, 0, 0, 0);
    return m_resultSlot;
}

// Needs makeRows() and makeResultLine() to have run, because both widgets are used without a
// check.
void HookChangeFlow::redraw(const QList<ApprovalMachine>& listed, const QStringList& shown,
                            const std::function<QWidget*(const ApprovalMachine&)>& row) {
    // The store changes often; rows are rebuilt only when what they show has changed.
    const QStringList now = QStringList{m_working.value_or(u"\u0001"_s), hides() ? u"hidden"_s : u"shown"_s} + shown;
    // With no change under way the first entry is U+0001, which no ordinary key equals. When
    // start() sets a key, that entry differs and the rows are rebuilt, which they are not if a
    // store change leaves `shown` alone.
    if (now != m_shownRows) {
        m_shownRows = now;
        auto* rows = static_cast<QVBoxLayout*>(m_rows->layout());
        // Rows may be rebuilt from a click or a choice inside one of them, so they go on a
        // later turn.
        HookViews::clearLayout(rows);
        for (const ApprovalMachine& machine : listed)
            rows->addWidget(row(machine));
    }
    // Runs on every call, since the message is not part of the comparison above.
    HookViews::showResult(m_resultSlot, m_resultLayout, m_message, m_failed, hides(), m_resultName);
}

void HookChangeFlow::curtainChanged(bool startedHiding) {
    if (startedHiding) {
        ++m_generation;
        closeSheet();
    }
    m_redraw();
}

bool HookChangeFlow::eventFilter(QObject* watched, QEvent* event) {
    // Only the card's own showing and hiding count, not its window's being minimised.
    if (watched == m_card && !event->spontaneous()) {
        if (event->type() == QEvent::Show) {
            m_active = true;
        } else if (event->type() == QEvent::Hide) {
            m_active = false;
            ++m_generation;
            closeSheet();
        }
    }
    // Returning false lets the card handle the event as usual.
    return false;
}

// If the counter is at 4, the token is 5; hiding the card makes it 6, and current(5) is then
// false.
quint64 HookChangeFlow::start(const QString& key) {
    const quint64 token = ++m_generation;
    m_working = key;
    m_message.reset();
    m_redraw();
    return token;
}

void HookChangeFlow::applying(const QString& key) {
    m_working = key;
    m_redraw();
}

// Does not redraw, so settle() has to follow for the result to appear.
void HookChangeFlow::report(QString message, bool failed) {
    m_failed = failed;
    m_message = std::move(message);
}

void HookChangeFlow::settle() {
    m_working.reset();
    m_redraw();
}

}  // namespace quillmoor
