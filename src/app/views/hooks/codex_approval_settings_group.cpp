/*
 * Shows a picker per machine for Codex approvals and leaves the course of a change to m_change.
 * The constructor gives m_change the callbacks that apply a plan, record it and word its success,
 * and places the rows and result line it makes. choose() filters out choices that change nothing
 * and then hands m_change a function that makes the plan. Signals from the record and the store
 * lead to rebuild(), which passes the machines, a list of what they show and a row builder to
 * redraw(). m_change must therefore exist before the first rebuild().
 */
#include "app/views/hooks/codex_approval_settings_group.h"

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

// A hook waiting for trust still yields its mode, so the picker shows what was installed. Only off
// yields none.
std::optional<Mode> modeOf(const Status& status) {
    if (status.kind == Status::Kind::off)
        return std::nullopt;
    return status.mode;
}

// Follows the order of the picker items in row(): Off 0, show 1, answer 2. Reordering the items
// means changing this and the handler there.
int indexOf(std::optional<Mode> mode) {
    return !mode ? 0 : *mode == Mode::notifyOnly ? 1 : 2;
}

}  // namespace

QString CodexApprovalSettingsGroup::title() {
    return text("Codex approvals");
}

// The off text also serves as the result for any value the switch doesn't list.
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
    m_curtain = m_options.curtain ? m_options.curtain : curtainWatchOfStore(m_options.store, this);
    // These pointers and the launcher are copied out so the callbacks below needn't capture the
    // group. The record and the approval center must outlive a change in progress.
    CodexHooks* hooks = &m_options.hooks();
    ApprovalCenter* c = &m_options.approvalCenter();
    const ApprovalHelper::Launcher launcher = m_options.launcher;
    // Recorded by the long-lived record even when the group has gone.
    m_change = new PlannedHookChange<CodexHookPlan, CodexHookSheet>(
        this, m_curtain, [this] { rebuild(); }, QStringLiteral("settings.codexApprovals.message"),
        {[hooks, launcher](const CodexHookPlan& plan, std::function<void(HookChangeFlow::Applied)> done) {
             plan.apply(hooks, std::move(done), launcher);
         },
         [hooks, c](const CodexHookPlan& plan) {
             // The mode is recorded for the plan's own machine. An empty key is this computer, the
             // only case in which the local install is refreshed.
             hooks->installed(plan.mode, plan.machine.key);
             if (plan.machine.key.isEmpty())
                 c->refreshLocalInstall();
         },
         [](const CodexHookPlan& plan, const ApprovalApplyResult& result) -> QString {
             // Installing needs a further step by the user in Codex; removing, where the plan has
             // no mode, doesn't. The backup text is added after arg() has run, so it isn't
             // searched for placeholders.
             return (plan.mode ? text("One more step: open /hooks in Codex on %1 and trust the Quillmoor hook.")
                               : text("Codex approvals are off for %1."))
                        .arg(plan.machine.name) +
                    result.backupMessage();
         }});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(13);
    layout->addWidget(HookViews::note(text("Codex doesn’t save its approval requests, so Quillmoor sees them only through "
                                           "a small Codex hook. Codex questions and finished or failed turns need no "
                                           "setup. Tested with the Codex CLI; Codex doesn’t say whether its app runs "
                                           "hooks."),
                                      this));
    // Made before the first rebuild(), since row() uses m_change->rows() as the parent of each
    // row.
    layout->addWidget(m_change->makeRows());
    layout->addWidget(m_change->makeResultLine());

    // The curtain's signal goes to m_change rather than straight to rebuild(), since m_change
    // holds the sheet that hiding affects.
    connect(m_curtain, &CurtainWatch::changed, this, [this](bool startedHiding) { m_change->curtainChanged(startedHiding); });
    connect(&m_options.hooks(), &CodexHooks::changed, this, &CodexApprovalSettingsGroup::rebuild);
    if (m_options.store)
        connect(m_options.store, &QuillmoorStore::changed, this, &CodexApprovalSettingsGroup::rebuild);
    rebuild();
}

CodexApprovalSettingsGroup::~CodexApprovalSettingsGroup() {
    // The destructor's body runs before members and child objects are destroyed, so the sheet
    // closes while the group is still whole.
    m_change->closeSheet();
}

// Diagnostic mode reports off for any key without asking the record.
Status CodexApprovalSettingsGroup::status(const QString& key) const {
    return m_options.diagnostic ? Status::off() : m_options.hooks().status(key);
}

void CodexApprovalSettingsGroup::rebuild() {
    const QList<ApprovalMachine> listed = m_options.machines();
    // Each machine adds four strings, so two machines give eight. Anything new that row() takes
    // from a machine or its status belongs here too: a mode going from notifyOnly to answer shows
    // up only in the fourth string.
    QStringList shown;
    for (const ApprovalMachine& machine : listed) {
        const Status current = status(machine.key);
        shown << machine.key << machine.name << QString::number(int(current.kind)) << QString::number(int(current.mode));
    }
    m_change->redraw(listed, shown, [this](const ApprovalMachine& machine) { return row(machine); });
}

QWidget* CodexApprovalSettingsGroup::row(const ApprovalMachine& machine) {
    auto* result = new QWidget(m_change->rows());
    result->setObjectName(QStringLiteral("settings.codexApprovals.row"));
    // Tells rows apart, as they share one object name.
    result->setProperty("machineKey", machine.key);
    auto* layout = new QHBoxLayout(result);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    const bool ssh = !machine.key.isEmpty();
    // Read once, so the name, the accessible name and the picker's enabled state agree within a
    // row.
    const bool hidden = m_change->hides();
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

    // While nothing is in progress the empty optional matches no key, including this computer's
    // empty one.
    if (m_change->working() == machine.key)
        layout->addWidget(new BusyIndicator(result), 0, Qt::AlignVCenter);
    auto* picker = new QComboBox(result);
    picker->setObjectName(QStringLiteral("settings.codexApprovals.picker"));
    picker->setFont(T::font(T::Font::control));
    picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    picker->addItem(text("Off"));
    picker->addItem(text("Show Codex approvals"));
    picker->addItem(text("Answer Codex approvals from the notch"));
    picker->setCurrentIndex(indexOf(modeOf(current)));
    // Uses the same placeholder as the visible name, so assistive tools don't reveal what the
    // curtain covers.
    picker->setAccessibleName(text("Codex approvals on %1").arg(hidden && ssh ? Curtain::placeholder() : machine.name));
    // Any change in progress locks the picker in each row built meanwhile, not just in its own
    // machine's row.
    picker->setEnabled(!m_change->working() && !hidden);
    // The machine and status are copied, so the handler doesn't depend on the list the row was
    // built from. Setting the index in code doesn't emit activated, so the handler isn't entered
    // twice.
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

void CodexApprovalSettingsGroup::choose(const ApprovalMachine& machine, std::optional<Mode> mode) {
    // Compared with the recorded mode, not the picker's index. If answer is installed but still
    // waiting for trust, choosing it again starts nothing.
    if (m_options.diagnostic || mode == modeOf(status(machine.key)))
        return;
    // The machine and mode are captured by value, so the function doesn't rely on the caller's
    // references. The plan's outcome goes to done, which m_change supplies.
    m_change->begin(machine, [this, machine, mode](auto done) {
        CodexHookPlan::make(machine, mode, this, std::move(done), m_options.launcher);
    });
}

}  // namespace quillmoor

#include "moc_codex_approval_settings_group.cpp"
