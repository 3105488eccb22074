/*
 * Shows one row per machine with a switch for the approval hook, plus the wait picker, the hook
 * review row and the result of the last change. A click does not change a row directly: begin()
 * makes a plan, m_change takes it through the install sheet and the apply, and the approval center
 * records the outcome. The center's change signal then leads back to rebuild(), which draws the
 * rows from the recorded state. In diagnostic mode machines show as off, begin() does nothing and
 * the wait choice is neither read nor stored.
 */
#include "app/views/hooks/approval_settings_group.h"

#include <QtGui/QHideEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/store/approvals/approval_center.h"
#include "app/views/hooks/approval_install_sheet.h"
#include "app/controllers/hooks/codex_hooks.h"
#include "app/views/hooks/hook_review_controls.h"
#include "app/views/curtain/store_curtain_watch.h"
#include "app/ui/hook_sheet_parts.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/curtain_views.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_switch.h"
#include "app/ui/view_environment.h"
#include "core/approvals/approval_wait.h"
#include "core/hooks/claude_hook_settings.h"

using namespace Qt::StringLiterals;

namespace quillmoor {

namespace T = QuillmoorTheme;
using HookViews::text;

QString ApprovalSettingsGroup::title() {
    return text("Approve from the notch");
}

ApprovalSettingsGroup::ApprovalSettingsGroup(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
    setObjectName(QStringLiteral("settings.approvals"));
    // A private Preferences object exists only when the caller supplied none. defaults() relies on
    // this: it dereferences m_ownDefaults exactly when m_options.defaults is null.
    if (!m_options.defaults)
        m_ownDefaults = std::make_unique<Preferences>();
    m_curtain = m_options.curtain ? m_options.curtain : curtainWatchOfStore(m_options.store, this);
    // The center pointer and the launcher are copied into locals so that the callbacks below can
    // capture them by value and need nothing from the group.
    ApprovalCenter* c = &m_options.approvalCenter();
    const ApprovalHelper::Launcher launcher = m_options.launcher;
    // The center outlives the group, so the apply finishes and is recorded even when the
    // group has gone.
    m_change = new PlannedHookChange<ApprovalHookPlan, ApprovalInstallSheet>(
        this, m_curtain, [this] { rebuild(); }, QStringLiteral("settings.approvals.message"),
        {[c, launcher](const ApprovalHookPlan& plan, std::function<void(HookChangeFlow::Applied)> done) {
             plan.apply(c, std::move(done), launcher);
         },
         [c](const ApprovalHookPlan& plan) { c->recordInstall(plan.machine.key, plan.installing); },
         [](const ApprovalHookPlan& plan, const ApprovalApplyResult& result) {
             // An update has installing set as well, so updating is tested first. Otherwise a
             // finished update would be reported as newly turned on.
             const char* lead = plan.updating     ? "Approvals are up to date on %1."
                                : plan.installing ? "Approvals are on for %1."
                                                  : "Approvals are off for %1.";
             QString message = text(lead).arg(plan.machine.name) + result.backupMessage();
             // This also covers updates, where installing is true. After a removal there is no
             // hook to pick up.
             if (plan.installing)
                 message += text(" Claude Code picks up the hook in new and resumed sessions.");
             return message;
         }});
    // The curtain notice inside the group reads the same curtain.
    auto* context = new ViewContext(this);
    context->setCurtain(m_curtain->curtain());
    ViewContext::attach(this, context);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(13);
    layout->addWidget(HookViews::note(text("Allow, deny or answer Claude Code's permission prompts and questions from the "
                                           "notch. This adds a small hook to Claude Code on the machines you choose, so "
                                           "it is off until you turn it on. Quillmoor shows the exact change first."),
                                      this));
    layout->addWidget(new CurtainNotice(CurtainPane::approvals, this));
    QWidget* rows = m_change->makeRows();
    rows->setObjectName(QStringLiteral("settings.approvals.rows"));
    layout->addWidget(rows);
    layout->addWidget(HookViews::note(text("OpenCode uses the same approvals files through a plugin Quillmoor keeps in its "
                                           "plugins folder while this computer's hook is installed. Its requests offer Allow "
                                           "and Deny here."),
                                      this));

    auto* waitRow = new QHBoxLayout;
    waitRow->setSpacing(10);
    QLabel* waitTitle = HookViews::label(text("Wait for an answer"), T::Font::body, T::text(), this, false);
    waitRow->addWidget(waitTitle);
    m_wait = new QComboBox(this);
    m_wait->setObjectName(QStringLiteral("settings.approvals.wait"));
    m_wait->setAccessibleName(text("Wait for an answer"));
    m_wait->setMaximumWidth(260);
    m_wait->setFont(T::font(T::Font::control));
    // Each item carries its numeric choice as data. Lookup and saving use that number, so the
    // label can be reworded freely.
    for (const qint64 choice : ApprovalWait::choices)
        m_wait->addItem(HookViews::minutes(choice), choice);
    // The stored value is normalized before the lookup because findData() returns -1 for a number
    // that is not in the list, which would leave the picker blank. Diagnostic mode uses a fixed
    // value and does not touch the preferences.
    const qint64 stored =
        m_options.diagnostic ? 300 : ApprovalWait::normalized(ApprovalWait::stored(defaults()));
    // The index is set before the signal is connected, so showing the stored choice does not write
    // it back.
    m_wait->setCurrentIndex(m_wait->findData(stored));
    connect(m_wait, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The index is -1 when the picker has no selection. Its item data would then convert to 0
        // and be saved as the wait.
        if (m_options.diagnostic || index < 0)
            return;
        defaults().setValue(ApprovalWait::defaultsKey, m_wait->itemData(index).toLongLong());
    });
    waitRow->addWidget(m_wait);
    waitRow->addStretch(1);
    layout->addLayout(waitRow);
    layout->addWidget(HookViews::note(text("In the terminal, Claude holds its own prompt while it waits. After this long, "
                                           "or at once if you choose Answer in Terminal or Quillmoor quits, Claude asks "
                                           "in the terminal. Applies to new requests here at once, and on SSH machines "
                                           "after reconnecting."),
                                      this));

    HookReviewControls::Options review;
    review.center = m_options.center;
    review.curtain = m_curtain;
    review.launcher = m_options.launcher;
    if (m_options.diagnostic)
        review.fixtureAction = [](const QString&) {};
    layout->addWidget(new HookReviewSettingsRow(std::move(review), this));
    if (m_options.yoloToggle) {
        // The caller created this switch; from here on it belongs to the group and is deleted with
        // it.
        m_options.yoloToggle->setParent(this);
        layout->addWidget(m_options.yoloToggle);
    }

    layout->addWidget(m_change->makeResultLine());

    // The context is updated before m_change is told, so widgets that read the curtain from it
    // find the new state during any redraw that follows.
    connect(m_curtain, &CurtainWatch::changed, this, [this, context](bool startedHiding) {
        context->setCurtain(m_curtain->curtain());
        m_change->curtainChanged(startedHiding);
    });
    // installed() combines the center's records with the Codex hook status, so a change in either
    // can turn a row on or off.
    connect(&m_options.approvalCenter(), &ApprovalCenter::changed, this, &ApprovalSettingsGroup::rebuild);
    connect(&m_options.hooks(), &CodexHooks::changed, this, &ApprovalSettingsGroup::rebuild);
    if (m_options.store)
        connect(m_options.store, &QuillmoorStore::changed, this, &ApprovalSettingsGroup::rebuild);
    // The constructor has only made an empty container for the rows. This call fills it for the
    // first time.
    rebuild();
}

ApprovalSettingsGroup::~ApprovalSettingsGroup() {
    // This runs before the members and child widgets are destroyed, so an open sheet is closed
    // while m_change can still be used.
    m_change->closeSheet();
}

Preferences& ApprovalSettingsGroup::defaults() const {
    return m_options.defaults ? *m_options.defaults : *m_ownDefaults;
}

bool ApprovalSettingsGroup::installed(const QString& key) const {
    // An empty key means this computer; other keys are SSH machines. For SSH the center's record
    // alone decides. The local hook script must also be present, and then either a record or a
    // Codex status of off is enough. For example, a script with no record counts as on while Codex
    // is off, but not while Codex uses it.
    if (m_options.diagnostic)
        return false;
    const ApprovalCenter& c = m_options.approvalCenter();
    if (!key.isEmpty())
        return c.installedMachines().contains(key);
    if (!c.localHookInstalled())
        return false;
    // A hook script that only Codex uses is not Claude Code's.
    return c.installedMachines().contains(key) ||
           m_options.hooks().status(key).kind == CodexHookRecord::Status::Kind::off;
}

bool ApprovalSettingsGroup::needsUpdate(const QString& key) const {
    // A machine without a recorded revision counts as outdated: none or 1 gives true, 2 gives
    // false. The result says nothing about whether the hook is installed, so callers have to check
    // that as well.
    const auto& revisions = m_options.approvalCenter().installedRevisions();
    return !revisions.contains(key) || revisions.value(key) <= 1;
}

void ApprovalSettingsGroup::rebuild() {
    const QList<ApprovalMachine> listed = m_options.machines();
    // Four strings per machine sum up the state its row depends on. A local machine with the hook
    // on at revision 1 adds an empty key, its name, "on" and "old". A new input to row() that
    // comes from the machine's state belongs in this list too.
    QStringList shown;
    for (const ApprovalMachine& machine : listed)
        shown << machine.key << machine.name << (installed(machine.key) ? u"on"_s : u"off"_s)
              << (needsUpdate(machine.key) ? u"old"_s : u"new"_s);
    m_change->redraw(listed, shown, [this](const ApprovalMachine& machine) { return row(machine); });
}

QWidget* ApprovalSettingsGroup::row(const ApprovalMachine& machine) {
    auto* result = new QWidget(m_change->rows());
    result->setObjectName(QStringLiteral("settings.approvals.row"));
    result->setProperty("machineKey", machine.key);
    auto* layout = new QHBoxLayout(result);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    const bool ssh = !machine.key.isEmpty();
    const bool hidden = m_change->hides();
    const bool isInstalled = installed(machine.key);
    // needsUpdate() is also true for a machine that never had the hook, so without the installed
    // test such a row would offer "Update…" beside a switch that is off.
    const bool update = isInstalled && needsUpdate(machine.key);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addStretch(1);
    // The curtain hides both the name and the key of an SSH machine, since either could identify
    // it. The local row keeps its text.
    if (hidden && ssh) {
        column->addWidget(new CurtainBar(Curtain::placeholder(), result));
        column->addWidget(HookViews::label(QStringLiteral("SSH"), T::Font::caption, T::secondary(), result, false));
    } else {
        column->addWidget(HookViews::label(machine.name, T::Font::body, T::text(), result, false));
        column->addWidget(HookViews::label(ssh ? QStringLiteral("SSH · ") + machine.key
                                               : text("Local · needs Python 3.9 or later"),
                                           T::Font::caption, T::secondary(), result));
    }
    if (update)
        column->addWidget(HookViews::label(text("Update once for longer waits and Deny with Note"), T::Font::caption,
                                           T::secondary(), result));
    column->addStretch(1);
    layout->addLayout(column, 1);

    // working() is empty while nothing runs, and an empty optional does not equal an empty string.
    // The local machine's empty key therefore matches only while that machine is being changed.
    if (m_change->working() == machine.key)
        layout->addWidget(new BusyIndicator(result), 0, Qt::AlignVCenter);
    // Accessible names go through the same curtain rule, otherwise a screen reader would speak a
    // name that the row hides.
    const QString spokenName = hidden && ssh ? Curtain::placeholder() : machine.name;
    // Work on one machine disables the controls of every row, so a second change cannot be started
    // from here meanwhile.
    const bool enabled = !m_change->working() && !hidden;
    if (update) {
        auto* button = QuillmoorButton::action(text("Update…"), false, false, result);
        button->setObjectName(QStringLiteral("settings.approvals.update"));
        button->setAccessibleName(text("Update approvals on %1").arg(spokenName));
        button->setEnabled(enabled);
        // The machine is captured by value because rebuild() passes references into a list that is
        // gone by the time of the click.
        connect(button, &QAbstractButton::clicked, this, [this, machine] { begin(machine, true, true); });
        layout->addWidget(button, 0, Qt::AlignVCenter);
    }
    auto* toggle = new QuillmoorSwitch(QString(), isInstalled, result);
    toggle->setObjectName(QStringLiteral("settings.approvals.switch"));
    toggle->setAccessibleName(text("Approve from the notch on %1").arg(spokenName));
    toggle->setEnabled(enabled);
    // Qt has already flipped the switch when clicked arrives, and setChecked() does not emit
    // clicked, so putting it back does not start this handler again. Clicking a switch that is off
    // gives on = true: it returns to off, and begin() starts an install.
    connect(toggle, &QAbstractButton::clicked, this, [this, machine, toggle](bool on) {
        // The switch follows the recorded state, never the click itself.
        toggle->setChecked(!on);
        begin(machine, on, false);
    });
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    return result;
}

void ApprovalSettingsGroup::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. The machines are refreshed only when the application itself shows the group.
    if (!event->spontaneous() && m_options.store)
        m_options.store->machinesMonitor().refresh();
}

void ApprovalSettingsGroup::begin(const ApprovalMachine& machine, bool installing, bool updating) {
    if (m_options.diagnostic)
        return;
    // m_change decides when to run this starter and receives the finished plan through done. The
    // plan is made with the default hook timeout, not with the wait chosen in the picker, which is
    // a separate preference.
    m_change->begin(machine, [this, machine, installing, updating](auto done) {
        ApprovalHookPlan::make(machine, installing, ClaudeHookSettings::defaultTimeout, updating, this, std::move(done),
                               m_options.launcher);
    });
}

}  // namespace quillmoor

#include "moc_approval_settings_group.cpp"
