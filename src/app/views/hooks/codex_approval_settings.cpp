/*
 * Shows one row per machine with a picker for Codex approvals and turns a choice into a reviewed
 * change. choose() makes a plan, openSheet() presents it, and confirm() applies it and has the
 * result recorded, each reporting back through callbacks that may arrive after the group is gone.
 * m_working names the machine being changed and disables the pickers meanwhile. m_generation and
 * m_active decide whether a finished plan may still open a sheet. Changes in the curtain, the hook
 * record or the store lead to rebuild(), which redraws the rows only when needed.
 */
#include "app/views/hooks/codex_approval_settings.h"

#include <QtGui/QHideEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/store/approvals/approval_center.h"
#include "app/views/hooks/codex_hook_sheet.h"
#include "app/controllers/hooks/codex_hooks.h"
#include "app/views/curtain/store_curtain_watch.h"
#include "app/ui/hook_sheet_parts.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/curtain_views.h"

using namespace Qt::StringLiterals;

namespace quillmoor {

namespace T = QuillmoorTheme;
using HookViews::text;
using Mode = CodexHookSettings::Mode;
using Status = CodexHookRecord::Status;

namespace {

// Off yields no mode, whatever status.mode holds. A hook still waiting for trust yields its mode,
// so the picker shows the installed choice before Codex trusts it.
std::optional<Mode> modeOf(const Status& status) {
    if (status.kind == Status::Kind::off)
        return std::nullopt;
    return status.mode;
}

// The numbers must match the order in which row() adds the picker items: no mode is 0, notifyOnly
// is 1, answer is 2. The picker's handler in row() maps them back.
int indexOf(std::optional<Mode> mode) {
    return !mode ? 0 : *mode == Mode::notifyOnly ? 1 : 2;
}

}  // namespace

QString CodexApprovalSettingsGroup::title() {
    return text("Codex approvals");
}

// Off leaves the switch for the final return, which also covers a value outside the listed kinds.
QString CodexApprovalSettingsGroup::statusText(const Status& status) {
    switch (status.kind) {
    case Status::Kind::waitingForTrust:
        return text("Installed, waiting for trust. Open /hooks in Codex and trust the Quillmoor hook.");
    case Status::Kind::on:
        return status.mode == Mode::answer ? text("Allow or deny Codex approvals from the notch.")
                                           : text("The notch shows Codex approvals. Answer them in Codex.");
    case Status::Kind::off:
        break;
    }
    return text("Codex approvals aren’t visible without the Codex hook.");
}

CodexApprovalSettingsGroup::CodexApprovalSettingsGroup(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
    setObjectName(QStringLiteral("settings.codexApprovals"));
    // Set before the first rebuild(), because hides() dereferences it without a check. A curtain
    // given in the options wins over the store's.
    m_curtain = m_options.curtain ? m_options.curtain : curtainWatchOfStore(m_options.store, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(13);
    layout->addWidget(HookViews::note(text("Codex doesn’t save its approval requests, so Quillmoor sees them only through "
                                           "a small Codex hook. Codex questions and finished or failed turns need no "
                                           "setup. Tested with the Codex CLI; Codex doesn’t say whether its app runs "
                                           "hooks."),
                                      this));
    m_rows = new QWidget(this);
    auto* rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    layout->addWidget(m_rows);
    // The message has its own slot, so it can be redrawn without touching the rows.
    m_messageSlot = new QWidget(this);
    m_messageLayout = new QVBoxLayout(m_messageSlot);
    m_messageLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_messageSlot);

    // When hiding starts, raising m_generation keeps a plan still being made from opening a sheet,
    // and a sheet already open is closed. The rebuild runs in both directions, so names and
    // pickers also come back when the curtain lifts.
    connect(m_curtain, &CurtainWatch::changed, this, [this](bool startedHiding) {
        if (startedHiding) {
            ++m_generation;
            closeSheet();
        }
        rebuild();
    });
    connect(&codexHooks(), &CodexHooks::changed, this, &CodexApprovalSettingsGroup::rebuild);
    if (m_options.store)
        connect(m_options.store, &QuillmoorStore::changed, this, &CodexApprovalSettingsGroup::rebuild);
    rebuild();
}

// The sheet is created with window() as its parent rather than this group, so it has to be
// dismissed here.
CodexApprovalSettingsGroup::~CodexApprovalSettingsGroup() {
    closeSheet();
}

ApprovalCenter& CodexApprovalSettingsGroup::center() const {
    return m_options.center ? *m_options.center : ApprovalCenter::shared();
}

CodexHooks& CodexApprovalSettingsGroup::codexHooks() const {
    return m_options.codexHooks ? *m_options.codexHooks : CodexHooks::shared();
}

bool CodexApprovalSettingsGroup::hides() const {
    return m_curtain->hidesApprovals();
}

// Without a store there is no list of other machines, so only this computer gets a row.
QList<ApprovalMachine> CodexApprovalSettingsGroup::machines() const {
    if (m_options.store)
        return ApprovalMachine::all(m_options.store->machines(), m_options.store->destination());
    return {ApprovalMachine::thisMac()};
}

// In diagnostic mode each machine reads as off and the record isn't consulted.
Status CodexApprovalSettingsGroup::status(const QString& key) const {
    return m_options.diagnostic ? Status::off() : codexHooks().status(key);
}

void CodexApprovalSettingsGroup::rebuild() {
    // The store changes often; rows are rebuilt only when what they show has changed.
    const QList<ApprovalMachine> listed = machines();
    // This computer's key is the empty string, so an empty placeholder would make "nothing in
    // progress" look the same as "this computer in progress", and its busy indicator would not be
    // redrawn. The control character keeps the two apart.
    QStringList shown{m_working.value_or(u"\u0001"_s), hides() ? u"hidden"_s : u"shown"_s};
    // Whatever row() draws from a machine must be in this list, or a change to it won't show. When
    // a hook goes from waitingForTrust to on, only the kind number differs, and that is enough to
    // rebuild.
    for (const ApprovalMachine& machine : listed) {
        const Status current = status(machine.key);
        shown << machine.key << machine.name << QString::number(int(current.kind)) << QString::number(int(current.mode));
    }
    if (shown != m_shownRows) {
        m_shownRows = shown;
        rebuildRows(listed);
    }
    // The message isn't part of the comparison above, so it is redrawn even when the rows stay.
    rebuildMessage();
}

void CodexApprovalSettingsGroup::rebuildRows(const QList<ApprovalMachine>& listed) {
    auto* rows = static_cast<QVBoxLayout*>(m_rows->layout());
    // Rows may be rebuilt from a choice inside one of them, so they go on a later turn.
    HookViews::clearLayout(rows);
    for (const ApprovalMachine& machine : listed)
        rows->addWidget(row(machine));
}

// The message can contain a machine name, so the curtain state is passed along with it.
void CodexApprovalSettingsGroup::rebuildMessage() {
    HookViews::showResult(m_messageSlot, m_messageLayout, m_message, m_failed, hides(),
                          QStringLiteral("settings.codexApprovals.message"));
}

QWidget* CodexApprovalSettingsGroup::row(const ApprovalMachine& machine) {
    auto* result = new QWidget(m_rows);
    result->setObjectName(QStringLiteral("settings.codexApprovals.row"));
    // The rows share one object name; this property tells which machine a row belongs to.
    result->setProperty("machineKey", machine.key);
    auto* layout = new QHBoxLayout(result);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // An empty key means this computer. Under the curtain only the names of other machines are
    // replaced; this computer's name stays.
    const bool ssh = !machine.key.isEmpty();
    const bool hidden = hides();
    const Status current = status(machine.key);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addStretch(1);
    if (hidden && ssh)
        column->addWidget(new CurtainBar(Curtain::placeholder(), result));
    else
        column->addWidget(HookViews::label(machine.name, T::Font::body, T::text(), result, false));
    QLabel* statusLine = HookViews::label(statusText(current), T::Font::caption, T::secondary(), result);
    statusLine->setObjectName(QStringLiteral("settings.codexApprovals.status"));
    column->addWidget(statusLine);
    column->addStretch(1);
    layout->addLayout(column, 1);

    // An empty optional equals no string, not even this computer's empty key, so no row shows the
    // indicator while nothing is in progress.
    if (m_working == machine.key)
        layout->addWidget(new BusyIndicator(result), 0, Qt::AlignVCenter);
    auto* picker = new QComboBox(result);
    picker->setObjectName(QStringLiteral("settings.codexApprovals.picker"));
    picker->setFont(T::font(T::Font::control));
    picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    picker->addItem(text("Off"));
    picker->addItem(text("Show Codex approvals"));
    picker->addItem(text("Answer Codex approvals from the notch"));
    picker->setCurrentIndex(indexOf(modeOf(current)));
    // The placeholder is used here too, otherwise a screen reader would speak the name the curtain
    // covers.
    picker->setAccessibleName(text("Codex approvals on %1").arg(hidden && ssh ? Curtain::placeholder() : machine.name));
    // A change on one machine disables the pickers in all rows, so a second one can't be started
    // from them meanwhile.
    picker->setEnabled(!m_working && !hidden);
    // activated comes only from the user's choice, not from setCurrentIndex(), so putting the
    // index back inside the handler doesn't call it again.
    connect(picker, &QComboBox::activated, this, [this, machine, picker, current](int index) {
        // The picker always shows the recorded state; a choice only starts a plan.
        picker->setCurrentIndex(indexOf(modeOf(current)));
        const std::optional<Mode> chosen =
            index == 0 ? std::nullopt : std::optional(index == 1 ? Mode::notifyOnly : Mode::answer);
        choose(machine, chosen);
    });
    layout->addWidget(picker, 0, Qt::AlignVCenter);
    return result;
}

// Spontaneous events come from the window system, for example when a minimised window is restored.
// They leave m_active alone.
void CodexApprovalSettingsGroup::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        m_active = true;
}

// Minimising the window keeps a running plan and an open sheet. Hiding the group from within the
// application voids the plan and closes the sheet.
void CodexApprovalSettingsGroup::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    m_active = false;
    ++m_generation;
    closeSheet();
}

// Picking the recorded mode again does nothing. With notifyOnly recorded, item 1 gives the same
// mode and returns before any plan is made.
void CodexApprovalSettingsGroup::choose(const ApprovalMachine& machine, std::optional<Mode> mode) {
    if (m_options.diagnostic || hides() || !m_active || mode == modeOf(status(machine.key)))
        return;
    // The token ties the plan to this moment. If m_generation goes from 4 to 5 here and hiding the
    // group raises it to 6, the plan holding token 5 opens no sheet.
    const quint64 token = ++m_generation;
    m_working = machine.key;
    m_message.reset();
    rebuild();
    QPointer<CodexApprovalSettingsGroup> self(this);
    CodexHookPlan::make(
        machine, mode, this,
        [self, token, machine](std::expected<CodexHookPlan, HookChangeError> plan) {
            // The QPointer becomes null once the group is destroyed, so this check must come
            // before any use of its members.
            if (!self)
                return;
            if (plan) {
                if (token == self->m_generation && self->m_active && !self->hides())
                    self->openSheet(*plan);
            } else {
                self->m_failed = true;
                self->m_message = machine.name + u": " + describe(plan.error());
            }
            // Cleared on success and failure alike; otherwise the pickers would stay disabled.
            self->m_working.reset();
            self->rebuild();
        },
        m_options.launcher);
}

// An earlier sheet goes first, so the group has at most one open.
void CodexApprovalSettingsGroup::openSheet(const CodexHookPlan& plan) {
    closeSheet();
    QPointer<CodexApprovalSettingsGroup> self(this);
    auto* sheet = new CodexHookSheet(
        plan, m_curtain,
        [self] {
            if (self)
                self->closeSheet();
        },
        [self, plan] {
            if (self)
                self->confirm(plan);
        },
        window());
    m_sheet = sheet;
    sheet->present();
}

void CodexApprovalSettingsGroup::closeSheet() {
    HookViews::dismissSheet(m_sheet);
}

void CodexApprovalSettingsGroup::confirm(const CodexHookPlan& plan) {
    // Checked again because the curtain or the group's visibility may have changed since the plan
    // was made. A blocked review returns before closeSheet(), so its sheet stays open.
    if (hides() || !m_active || plan.hookReview.installed.kind == HookReviewSnapshot::Installed::Kind::blocked)
        return;
    closeSheet();
    m_working = plan.machine.key;
    rebuild();
    // Both are fetched now because the callback may run when the group can no longer be asked.
    // They must outlive the apply.
    CodexHooks* hooks = &codexHooks();
    ApprovalCenter* c = &center();
    QPointer<CodexApprovalSettingsGroup> self(this);
    // Recorded by the long-lived record even when the group has gone.
    plan.apply(
        hooks,
        [self, hooks, c, plan](std::expected<ApprovalApplyResult, HookChangeError> result) {
            // Recording comes before the check of self, so a hook that was installed or removed is
            // recorded even if nobody is left to show the message.
            if (result) {
                hooks->installed(plan.mode, plan.machine.key);
                if (plan.machine.key.isEmpty())
                    c->refreshLocalInstall();
            }
            if (!self)
                return;
            if (result) {
                self->m_failed = false;
                // A plan without a mode removed the hook, so there is no trust step to mention.
                // The name is filled in before the backup text is appended, so percent signs in
                // that text are left alone.
                self->m_message =
                    (plan.mode ? text("One more step: open /hooks in Codex on %1 and trust the Quillmoor hook.")
                               : text("Codex approvals are off for %1."))
                        .arg(plan.machine.name) +
                    result->backupMessage();
            } else {
                self->m_failed = true;
                self->m_message = plan.machine.name + u": " + describe(result.error());
            }
            self->m_working.reset();
            self->rebuild();
        },
        m_options.launcher);
}

}  // namespace quillmoor
