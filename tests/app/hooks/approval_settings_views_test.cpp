/*
 * Drives the Claude and Codex approval settings groups as a user would, with the real helper
 * working on files in a temporary home. A switch click, begin or choose starts an inspection, its
 * result opens a sheet, and confirming the sheet applies the change, which is then recorded and
 * shown in the rows. Inspection and apply finish later, so the tests wait on working() and sheet()
 * between steps. The fixture's groups share one approval center, one set of Codex hooks and one
 * curtain, and the curtain can stop a change before it is confirmed. A last test checks the order
 * of the groups on the settings window's machines page.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/store/approvals/approval_center.h"
#include "app/views/approvals/yolo_views.h"
#include "app/views/hooks/approval_install_sheet.h"
#include "app/views/hooks/approval_settings_group.h"
#include "app/views/hooks/codex_approval_settings_group.h"
#include "app/views/hooks/codex_hook_sheet.h"
#include "app/views/hooks/away_relay_settings_group.h"
#include "app/controllers/hooks/codex_hooks.h"
#include "app/ui/hook_sheet_parts.h"
#include "app/ui/quillmoor_settings_group.h"
#include "app/views/settings/settings_window.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/curtain_views.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_switch.h"
#include "core/hooks/codex_hook_settings.h"
#include "app/hooks/hook_views_test_support.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

using testing_support::render;
using testing_support::waitUntil;

// Finds a row by its machineKey property, because the rows share one object name. This computer
// has the null key, so callers pass QString() for it. A row without the property would match that
// key too, since a missing property reads as an empty string. The result is null when no row
// matches or when the matching row holds no switch.
QuillmoorSwitch* switchOf(QWidget* rows, const QString& key) {
    for (QWidget* row : rows->findChildren<QWidget*>(u"settings.approvals.row"_s))
        if (row->property("machineKey").toString() == key)
            return row->findChild<QuillmoorSwitch*>();
    return nullptr;
}

// Takes the object name as well as the key, because the Claude and Codex rows are named
// differently but use the same machine keys. Callers that dereference the result directly rely on
// the row already being there.
QWidget* rowOf(QWidget* rows, const QString& name, const QString& key) {
    for (QWidget* row : rows->findChildren<QWidget*>(name))
        if (row->property("machineKey").toString() == key)
            return row;
    return nullptr;
}

// Visibility is judged relative to the given widget, so the labels count even if the window around
// it is not shown, while labels hidden inside it are left out.
QStringList labelsOf(QWidget* widget) {
    QStringList result;
    for (QLabel* label : widget->findChildren<QLabel*>())
        if (label->isVisibleTo(widget))
            result.append(label->text());
    return result;
}

// The groups against the real approvals helper, in a temporary home.
class ApprovalSettingsEndToEnd : public ::testing::Test {
protected:
    // The two variables are cleared so that a developer's own configuration folders cannot take
    // the place of those in the temporary home. Without a suitable Python the test is skipped
    // here, before center and codex exist, and its body does not run.
    void SetUp() override {
        qunsetenv("CLAUDE_CONFIG_DIR");
        qunsetenv("CODEX_HOME");
        python = ApprovalHelper::localPython();
        if (!python)
            GTEST_SKIP() << "no Python 3.9 or later";
        launcher = testing_support::realLauncher(*python);
        appHook = testing_support::resourceBytes(u"quillmoor_approval_hook"_s);
        // Preferences() is the default store rather than an in-memory one, so a test can open a
        // second Preferences() and check what was recorded.
        center = std::make_unique<ApprovalCenter>(Preferences(), ApprovalCenter::Environment());
        codex = std::make_unique<CodexHooks>(codexDefaults);
        host.resize(640, 720);
        (new QVBoxLayout(&host))->addStretch(1);
    }

    QString file(const QString& relative) const { return home.path() + u'/' + relative; }
    // A file that is missing or cannot be opened reads as empty bytes, the same as an empty file.
    // Tests that care about absence use QFile::exists instead.
    QByteArray read(const QString& relative) const {
        QFile f(file(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Creates the parent folders first, since opening a file for writing does not. A failed ASSERT
    // here leaves this helper and marks the test as failed, but the calling test carries on. With
    // executable set, the file gets read, write and execute rights for the owner alone.
    void write(const QString& relative, const QByteArray& bytes, bool executable = false) {
        QDir().mkpath(QFileInfo(file(relative)).path());
        QFile f(file(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        if (executable)
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The options take launcher, curtain and the center pointer as they stand now, so a test that
    // changes the launcher or replaces the center must do so before calling this. The host owns
    // the group.
    ApprovalSettingsGroup* claudeGroup(bool diagnostic = false) {
        ApprovalSettingsGroup::Options o;
        o.center = center.get();
        o.codexHooks = codex.get();
        o.defaults = &waitDefaults;
        o.curtain = curtain;
        o.launcher = launcher;
        o.diagnostic = diagnostic;
        auto* group = new ApprovalSettingsGroup(std::move(o), &host);
        // The host's layout ends in a stretch, so count() - 1 is the place just before it: index 0
        // for the first group and 1 for the second. Groups therefore stack from the top in the
        // order they are made.
        static_cast<QVBoxLayout*>(host.layout())->insertWidget(host.layout()->count() - 1, group);
        host.show();
        return group;
    }
    // Works like claudeGroup but takes no wait-time store. Both may be called in one test, and the
    // two groups then share the same center, Codex hooks and curtain.
    CodexApprovalSettingsGroup* codexGroup(bool diagnostic = false) {
        CodexApprovalSettingsGroup::Options o;
        o.center = center.get();
        o.codexHooks = codex.get();
        o.curtain = curtain;
        o.launcher = launcher;
        o.diagnostic = diagnostic;
        auto* group = new CodexApprovalSettingsGroup(std::move(o), &host);
        static_cast<QVBoxLayout*>(host.layout())->insertWidget(host.layout()->count() - 1, group);
        host.show();
        return group;
    }

    // The order of these members matters, as they are destroyed in reverse. The host goes before
    // codex and center, and takes its child groups with it, so no group outlives the objects it
    // points to. The home is declared first and so outlasts everything that uses its files. The
    // curtain must follow the host, which is its parent.
    testing::TempHome home;
    std::optional<QString> python;
    ApprovalHelper::Launcher launcher;
    QByteArray appHook;
    Preferences waitDefaults = Preferences::inMemory();
    Preferences codexDefaults = Preferences::inMemory();
    std::unique_ptr<ApprovalCenter> center;
    std::unique_ptr<CodexHooks> codex;
    QWidget host;
    CurtainWatch* curtain = CurtainWatch::reading({}, &host);
};

// Goes through the whole cycle of on, off and on again for this computer, checking the sheet's
// wording, the files on disk and the stored record. The settings file exists beforehand, so there
// is something to back up.
TEST_F(ApprovalSettingsEndToEnd, TurnOnForThisMac) {
    write(u".claude/settings.json"_s, "{\n  \"theme\": \"dark\"\n}\n"_ba);
    ApprovalSettingsGroup* group = claudeGroup();
    render(&host, u"approval-settings-off"_s);
    QuillmoorSwitch* toggle = switchOf(group->rows(), QString());
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(toggle->accessibleName(), u"Approve from the notch on This computer"_s);
    toggle->click();
    EXPECT_FALSE(toggle->isChecked());  // follows the record, not the click
    // working() is an optional key: no value means idle, while a null string means this computer
    // is being worked on. The comparison therefore fails if nothing was started.
    EXPECT_EQ(group->working(), QString());
    // The second condition ends the wait when the inspection fails without opening a sheet. The
    // assertion below then prints the group's message instead of the test running into a timeout.
    ASSERT_TRUE(waitUntil([&] { return group->sheet() != nullptr || !group->working(); }));
    ApprovalInstallSheet* sheet = group->sheet();
    ASSERT_NE(sheet, nullptr) << group->message().value_or(QString()).toStdString();
    EXPECT_EQ(sheet->windowTitle(), u"Turn on approvals for This computer?"_s);
    EXPECT_EQ(sheet->confirmButton()->text(), u"Turn on"_s);
    const QStringList texts = sheet->texts();
    EXPECT_TRUE(texts.contains(u"~/.quillmoor/bin/quillmoor-approval-hook.py  (shared, owner-only)"_s));
    EXPECT_TRUE(texts.contains(file(u".claude/settings.json"_s) +
                               u"  (backed up first to settings.json.quillmoor-backup-<time>)"_s));
    EXPECT_TRUE(texts.contains(u"python3 -c \"$(cat quillmoor_approvals_remote.py)\" apply"_s));
    const QImage image = render(sheet, u"approval-install-sheet-on"_s);
    EXPECT_GE(image.width(), 600);
    EXPECT_GE(image.height(), 440);

    sheet->confirmButton()->click();
    // The sheet is gone as soon as it is confirmed, while the apply is still running, so the wait
    // that follows looks at working() alone.
    EXPECT_EQ(group->sheet(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !group->working(); }));
    EXPECT_FALSE(group->failed());
    const QString message = group->message().value_or(QString());
    ASSERT_TRUE(message.startsWith(u"Approvals are on for This computer. Your previous settings are saved at "_s))
        << message.toStdString();
    EXPECT_TRUE(message.endsWith(u". Claude Code picks up the hook in new and resumed sessions."_s));
    // The installed script must match the app's own resource byte for byte.
    EXPECT_EQ(read(u".quillmoor/bin/quillmoor-approval-hook.py"_s), appHook);
    const Preferences stored;
    // A new Preferences object sees the record, so it was written to the default store and not
    // just kept in the center. The null string in the list stands for this computer, and the map
    // gives the same key revision 2.
    EXPECT_EQ(stored.value(u"approvalHookMachines"_s).toStringList(), QStringList{QString()});
    EXPECT_EQ(stored.value(u"approvalHookRevisions"_s).toMap(), (QVariantMap{{QString(), 2}}));
    // The switch is looked up again after each change rather than reusing the earlier pointer,
    // because the rows may have been rebuilt.
    ASSERT_TRUE(waitUntil([&] { return switchOf(group->rows(), QString()) != nullptr; }));
    EXPECT_TRUE(switchOf(group->rows(), QString())->isChecked());
    render(&host, u"approval-settings-on"_s);

    // And off again, then on again.
    switchOf(group->rows(), QString())->click();
    ASSERT_TRUE(waitUntil([&] { return group->sheet() != nullptr || !group->working(); }));
    ASSERT_NE(group->sheet(), nullptr);
    EXPECT_EQ(group->sheet()->windowTitle(), u"Turn off approvals for This computer?"_s);
    EXPECT_EQ(group->sheet()->confirmButton()->text(), u"Turn off"_s);
    render(group->sheet(), u"approval-install-sheet-off"_s);
    group->sheet()->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !group->working(); }));
    EXPECT_TRUE(group->message().value_or(QString()).startsWith(u"Approvals are off for This computer."_s));
    // Turning off removes the script itself as well as the record. The next click must therefore
    // install it again from nothing.
    EXPECT_FALSE(QFile::exists(file(u".quillmoor/bin/quillmoor-approval-hook.py"_s)));
    EXPECT_FALSE(switchOf(group->rows(), QString())->isChecked());
    switchOf(group->rows(), QString())->click();
    ASSERT_TRUE(waitUntil([&] { return group->sheet() != nullptr || !group->working(); }));
    ASSERT_NE(group->sheet(), nullptr);
    group->sheet()->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !group->working(); }));
    EXPECT_TRUE(switchOf(group->rows(), QString())->isChecked());
}

// Two conflicts in one run: a different script already sits at the hook's path, and the settings
// file changes between the inspection and the confirmation.
TEST_F(ApprovalSettingsEndToEnd, DifferingHookAndAnEditBeforeConfirming) {
    write(u".claude/settings.json"_s, "{}\n"_ba);
    write(u".quillmoor/bin/quillmoor-approval-hook.py"_s, "#!/usr/bin/env python3\n# someone else's\n"_ba);
    ApprovalSettingsGroup* group = claudeGroup();
    group->begin(ApprovalMachine::thisMac(), true, false);
    ASSERT_TRUE(waitUntil([&] { return group->sheet() != nullptr || !group->working(); }));
    ASSERT_NE(group->sheet(), nullptr);
    // The foreign script changes the button from the usual "Turn on", so the user agrees to the
    // replacement explicitly.
    EXPECT_EQ(group->sheet()->confirmButton()->text(), u"Back up and replace hook"_s);
    render(group->sheet(), u"approval-install-sheet-replace"_s);

    // The edit comes after the sheet has opened, so the plan rests on the old "{}" contents. The
    // apply must notice this, fail, and leave the edited bytes as they are.
    write(u".claude/settings.json"_s, "{\"edited\": true}\n"_ba);
    group->sheet()->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !group->working(); }));
    EXPECT_TRUE(group->failed());
    EXPECT_EQ(group->message(),
              u"This computer: settings.json changed after Quillmoor looked at it. Review the change again."_s);
    EXPECT_EQ(read(u".claude/settings.json"_s), "{\"edited\": true}\n"_ba);
    // A failed apply must leave no trace in the record: the center lists no machine, and the
    // stored key is not created even as an empty list.
    EXPECT_TRUE(center->installedMachines().isEmpty());
    EXPECT_FALSE(Preferences().contains(u"approvalHookMachines"_s));
    EXPECT_FALSE(switchOf(group->rows(), QString())->isChecked());
    auto* line = group->findChild<QLabel*>(u"settings.approvals.message"_s);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->palette().color(QPalette::WindowText), QuillmoorTheme::danger());
    render(&host, u"approval-settings-failed"_s);
}

// With no Python to be found the inspection cannot run, so the attempt ends in a message and never
// reaches a sheet. The launcher is changed before claudeGroup because the group receives it on
// creation.
TEST_F(ApprovalSettingsEndToEnd, InspectionFailureKeepsTheSwitchOff) {
    launcher.findPython = [] { return std::optional<QString>(); };
    ApprovalSettingsGroup* group = claudeGroup();
    switchOf(group->rows(), QString())->click();
    ASSERT_TRUE(waitUntil([&] { return !group->working(); }));
    EXPECT_EQ(group->sheet(), nullptr);
    EXPECT_TRUE(group->failed());
    EXPECT_TRUE(group->message().value_or(QString()).startsWith(u"This computer: "_s));
    EXPECT_FALSE(switchOf(group->rows(), QString())->isChecked());
}

// Until the user confirms, a plan can be dropped by the curtain or by leaving the page. After
// confirming, it has to run to the end, or the files on disk and the record could disagree.
TEST_F(ApprovalSettingsEndToEnd, CurtainAndLeavingDropPlansButNotApplies) {
    ApprovalSettingsGroup* group = claudeGroup();
    // A late inspection opens nothing once the curtain came down...
    group->begin(ApprovalMachine::thisMac(), true, false);
    // The curtain falls right after begin, before the event loop has delivered the inspection's
    // result. That result then arrives under the curtain and must be discarded, with working()
    // cleared.
    curtain->setCurtain(Curtain(CurtainLevel::details, {}, std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return !group->working(); }));
    EXPECT_EQ(group->sheet(), nullptr);
    // ...an open sheet closes when it comes down...
    curtain->setCurtain(Curtain());
    group->begin(ApprovalMachine::thisMac(), true, false);
    ASSERT_TRUE(waitUntil([&] { return group->sheet() != nullptr; }));
    // A QPointer becomes null if the sheet is deleted, so the check below accepts either a deleted
    // sheet or one that is merely hidden.
    QPointer<ApprovalInstallSheet> sheet = group->sheet();
    curtain->setCurtain(Curtain(CurtainLevel::details, {}, std::nullopt));
    EXPECT_EQ(group->sheet(), nullptr);
    EXPECT_TRUE(sheet.isNull() || !sheet->isVisible());
    curtain->setCurtain(Curtain());
    // ...leaving the page drops a plan in the making...
    group->begin(ApprovalMachine::thisMac(), true, false);
    // Hiding the host stands for leaving the page. Here it happens before any sheet exists,
    // whereas in the last case the confirm click comes first, and that order alone decides whether
    // the work is dropped or completed.
    host.hide();
    ASSERT_TRUE(waitUntil([&] { return !group->working(); }));
    EXPECT_EQ(group->sheet(), nullptr);
    // ...but an apply under way finishes and is recorded.
    host.show();
    group->begin(ApprovalMachine::thisMac(), true, false);
    ASSERT_TRUE(waitUntil([&] { return group->sheet() != nullptr; }));
    group->sheet()->confirmButton()->click();
    host.hide();
    ASSERT_TRUE(waitUntil([&] { return !group->working(); }));
    EXPECT_TRUE(center->installedMachines().contains(QString()));
    EXPECT_TRUE(group->message().value_or(QString()).startsWith(u"Approvals are on for This computer."_s));
}

// sendEvent delivers the key at once, so the sheet can be checked straight afterwards. No settings
// file is written beforehand: its absence after Escape shows that nothing was applied, and its
// presence after Return shows that the apply ran.
TEST_F(ApprovalSettingsEndToEnd, InstallSheetKeys) {
    ApprovalSettingsGroup* group = claudeGroup();
    group->begin(ApprovalMachine::thisMac(), true, false);
    ASSERT_TRUE(waitUntil([&] { return group->sheet() != nullptr; }));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(group->sheet(), &escape);
    EXPECT_EQ(group->sheet(), nullptr);
    EXPECT_FALSE(group->working().has_value());
    EXPECT_FALSE(QFile::exists(file(u".claude/settings.json"_s)));
    group->begin(ApprovalMachine::thisMac(), true, false);
    ASSERT_TRUE(waitUntil([&] { return group->sheet() != nullptr; }));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(group->sheet(), &enter);
    EXPECT_EQ(group->sheet(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !group->working(); }));
    EXPECT_TRUE(QFile::exists(file(u".claude/settings.json"_s)));
}

// The record has "box" at revision 1, while a fresh install stores 2. The machine thus counts as
// installed but outdated: its switch is on and an Update button appears beside it.
TEST_F(ApprovalSettingsEndToEnd, OldRevisionOffersAnUpdate) {
    Preferences defaults = Preferences::inMemory();
    defaults.setValue("approvalHookMachines", QStringList{u"box"_s});
    defaults.setValue("approvalHookRevisions", QVariantMap{{u"box"_s, 1}});
    // Replaced before any group is made, since a group holding the old center would be left with a
    // dangling pointer.
    center = std::make_unique<ApprovalCenter>(std::move(defaults), ApprovalCenter::Environment());
    QuillmoorStore store(true);
    store.setDiagnosticMachines(QList<ListedMachine>{[] {
        ListedMachine box;
        box.name = u"Build box"_s;
        box.sshDestination = u"box"_s;
        return box;
    }()});
    ApprovalSettingsGroup::Options o;
    o.store = &store;
    o.center = center.get();
    o.codexHooks = codex.get();
    o.defaults = &waitDefaults;
    o.curtain = curtain;
    auto* group = new ApprovalSettingsGroup(std::move(o), &host);
    static_cast<QVBoxLayout*>(host.layout())->insertWidget(host.layout()->count() - 1, group);
    host.show();
    QWidget* row = rowOf(group->rows(), u"settings.approvals.row"_s, u"box"_s);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(labelsOf(row).contains(u"Update once for longer waits and Deny with Note"_s));
    EXPECT_TRUE(labelsOf(row).contains(u"SSH · box"_s));
    auto* update = row->findChild<QuillmoorButton*>(u"settings.approvals.update"_s);
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->text(), u"Update…"_s);
    EXPECT_EQ(update->accessibleName(), u"Update approvals on Build box"_s);
    EXPECT_TRUE(row->findChild<QuillmoorSwitch*>()->isChecked());
    render(&host, u"approval-settings-update"_s);
    Q_EMIT store.changed();  // nothing the rows show: they stay as they are
    // Compares the pointers themselves: a store change that alters nothing shown must keep the
    // same row widget instead of building an equal one.
    EXPECT_EQ(rowOf(group->rows(), u"settings.approvals.row"_s, u"box"_s), row);

    // Under the curtain the SSH name is a bar, every control is disabled and nothing opens.
    curtain->setCurtain(Curtain(CurtainLevel::details, {}, std::nullopt));
    // The curtain changes what the row shows, so the row is fetched again and the old pointer is
    // not used.
    row = rowOf(group->rows(), u"settings.approvals.row"_s, u"box"_s);
    ASSERT_NE(row, nullptr);
    EXPECT_NE(row->findChild<CurtainBar*>(), nullptr);
    EXPECT_FALSE(labelsOf(row).contains(u"Build box"_s));
    EXPECT_FALSE(row->findChild<QuillmoorSwitch*>()->isEnabled());
    // The accessible name must hide the machine as well, or a screen reader would still speak what
    // the bar covers.
    EXPECT_EQ(row->findChild<QuillmoorSwitch*>()->accessibleName(), u"Approve from the notch on Hidden"_s);
    EXPECT_TRUE(labelsOf(rowOf(group->rows(), u"settings.approvals.row"_s, QString())).contains(u"This computer"_s));
    // The disabled switch is not the only barrier: calling begin directly under the curtain must
    // start nothing either, so working() stays empty.
    group->begin({u"box"_s, u"Build box"_s}, true, true);
    EXPECT_FALSE(group->working().has_value());
    render(&host, u"approval-settings-curtain"_s);
}

// The hook script is put on disk and the center refreshed first, so there is a real install that
// the diagnostic groups could pick up. They must still show every switch off, start no work and
// store nothing.
TEST_F(ApprovalSettingsEndToEnd, DiagnosticReadsAndWritesNothing) {
    write(u".quillmoor/bin/quillmoor-approval-hook.py"_s, appHook, true);
    center->refreshLocalInstall();
    ApprovalSettingsGroup* claude = claudeGroup(true);
    CodexApprovalSettingsGroup* codexSettings = codexGroup(true);
    EXPECT_EQ(claude->waitPicker()->currentText(), u"5 min"_s);
    QStringList entries;
    for (int i = 0; i < claude->waitPicker()->count(); ++i)
        entries.append(claude->waitPicker()->itemText(i));
    EXPECT_EQ(entries, (QStringList{u"2 min"_s, u"5 min"_s, u"10 min"_s}));
    // Index 2 is "10 min", which differs from the "5 min" shown, so this is a real change of
    // choice. Outside the picker it must leave no key behind.
    claude->waitPicker()->setCurrentIndex(2);
    EXPECT_TRUE(waitDefaults.keys().isEmpty());
    for (QuillmoorSwitch* toggle : claude->rows()->findChildren<QuillmoorSwitch*>())
        EXPECT_FALSE(toggle->isChecked());
    switchOf(claude->rows(), QString())->click();
    EXPECT_FALSE(claude->working().has_value());
    QLabel* status = rowOf(codexSettings->rows(), u"settings.codexApprovals.row"_s, QString())
                         ->findChild<QLabel*>(u"settings.codexApprovals.status"_s);
    EXPECT_EQ(status->text(), u"Codex approvals aren’t visible without the Codex hook."_s);
    // Asks for a mode other than the current one, which would normally open a sheet. In diagnostic
    // mode no work starts, and neither the preferences nor hooks.json is touched.
    codexSettings->choose(ApprovalMachine::thisMac(), CodexHookSettings::Mode::answer);
    EXPECT_FALSE(codexSettings->working().has_value());
    EXPECT_TRUE(codexDefaults.keys().isEmpty());
    EXPECT_FALSE(QFile::exists(file(u".codex/hooks.json"_s)));
    render(&host, u"approval-settings-diagnostic"_s);
}

// Installing the Codex hook is not the end of the matter: the user must also trust it inside
// Codex. The status line therefore moves from waiting for trust to working once a request is seen,
// and the test then turns the hook off again.
TEST_F(ApprovalSettingsEndToEnd, CodexAnswerModeAndTrust) {
    CodexApprovalSettingsGroup* group = codexGroup();
    // The option already in effect opens nothing.
    group->choose(ApprovalMachine::thisMac(), std::nullopt);
    EXPECT_FALSE(group->working().has_value());

    group->choose(ApprovalMachine::thisMac(), CodexHookSettings::Mode::answer);
    EXPECT_EQ(group->working(), QString());
    // Each picker is locked while a change is under way, so a second choice cannot start on top of
    // the first.
    for (QComboBox* picker : group->rows()->findChildren<QComboBox*>())
        EXPECT_FALSE(picker->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return group->sheet() != nullptr || !group->working(); }));
    CodexHookSheet* sheet = group->sheet();
    ASSERT_NE(sheet, nullptr) << group->message().value_or(QString()).toStdString();
    EXPECT_EQ(sheet->windowTitle(), u"Answer Codex approvals from the notch on This computer?"_s);
    EXPECT_EQ(sheet->confirmButton()->text(), u"Turn On"_s);
    const QStringList texts = sheet->texts();
    EXPECT_TRUE(texts.contains(u"Then, in Codex"_s));
    EXPECT_TRUE(texts.contains(u"~/.quillmoor/bin/quillmoor-approval-hook.py  (owner-only)"_s));
    render(sheet, u"codex-hook-sheet-answer"_s);
    sheet->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !group->working(); }));
    EXPECT_EQ(group->message(), u"One more step: open /hooks in Codex on This computer and trust the Quillmoor hook."_s);
    EXPECT_TRUE(read(u".codex/hooks.json"_s).contains("--agent codex"));
    // Finds the label anew on each call, so it stays valid if the rows are rebuilt. It
    // dereferences the row without a check, which is why the wait below first makes sure the row
    // exists.
    auto statusLine = [&] {
        return rowOf(group->rows(), u"settings.codexApprovals.row"_s, QString())
            ->findChild<QLabel*>(u"settings.codexApprovals.status"_s)
            ->text();
    };
    ASSERT_TRUE(waitUntil([&] { return rowOf(group->rows(), u"settings.codexApprovals.row"_s, QString()); }));
    EXPECT_EQ(statusLine(), u"Installed, waiting for trust. Open /hooks in Codex and trust the Quillmoor hook."_s);
    render(&host, u"codex-approval-settings-waiting"_s);

    // A permission request from Codex can arrive only through a hook that runs, so seeing one
    // serves as proof of trust. The key passed to saw() ties it to this computer, and the status
    // line must change without any further wait.
    PendingApproval request;
    request.agent = u"codex"_s;
    request.kind = PendingApproval::Kind::permission;
    codex->saw({request}, QString());
    EXPECT_EQ(statusLine(), u"Allow or deny Codex approvals from the notch."_s);

    // Back off: the sheet has no trust step and no hook line.
    group->choose(ApprovalMachine::thisMac(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return group->sheet() != nullptr || !group->working(); }));
    ASSERT_NE(group->sheet(), nullptr);
    EXPECT_EQ(group->sheet()->windowTitle(), u"Turn off Codex approvals on This computer?"_s);
    EXPECT_EQ(group->sheet()->confirmButton()->text(), u"Turn Off"_s);
    EXPECT_FALSE(group->sheet()->texts().contains(u"Then, in Codex"_s));
    render(group->sheet(), u"codex-hook-sheet-off"_s);
    group->sheet()->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !group->working(); }));
    EXPECT_TRUE(group->message().value_or(QString()).startsWith(u"Codex approvals are off for This computer."_s));
    EXPECT_EQ(codex->status(QString()).kind, CodexHookRecord::Status::Kind::off);
}

}  // namespace
}  // namespace quillmoor

namespace quillmoor {
namespace {

// Builds the page from diagnostic groups, so no helper or Python is needed and the test never
// skips.
TEST(ApprovalSettingsWindowTest, MachinesPageHoldsTheThreeGroupsInOrder) {
    const testing::TempHome home;
    QuillmoorStore store(true);
    SettingsWindow window;
    ApprovalCenter center(Preferences::inMemory(), ApprovalCenter::Environment());
    ApprovalSettingsGroup::Options claude;
    claude.store = &store;
    claude.diagnostic = true;
    claude.center = &center;
    claude.yoloToggle = new YOLOModeToggle(center, store);
    window.addGroup(QuillmoorSettingsPage::machines,
                    new QuillmoorSettingsGroup(ApprovalSettingsGroup::title(), new ApprovalSettingsGroup(claude)));
    CodexApprovalSettingsGroup::Options codex;
    codex.store = &store;
    codex.diagnostic = true;
    window.addGroup(QuillmoorSettingsPage::machines,
                    new QuillmoorSettingsGroup(CodexApprovalSettingsGroup::title(), new CodexApprovalSettingsGroup(codex)));
    AwayRelaySettingsGroup::Options relay;
    relay.diagnostic = true;
    window.addGroup(QuillmoorSettingsPage::machines,
                    new QuillmoorSettingsGroup(AwayRelaySettingsGroup::title(), new AwayRelaySettingsGroup(relay)));
    window.showPage(QuillmoorSettingsPage::machines);
    window.show();
    // The titles are collected in the order the window returns its groups. Widgets that are not
    // settings cards fail the cast and are passed over, so the comparison covers the cards and
    // their order.
    QStringList titles;
    for (QWidget* group : window.groups(QuillmoorSettingsPage::machines))
        if (auto* card = qobject_cast<QuillmoorSettingsGroup*>(group))
            titles.append(card->title());
    EXPECT_EQ(titles, (QStringList{u"Approve from the notch"_s, u"Codex approvals"_s, u"Remote Control While Away"_s}));
    // The first picture is taken at the window's own size, where the width must equal kWidth. The
    // resize comes afterwards and changes the height alone, so the second picture shows the page
    // without scrolling.
    const QImage image = testing_support::render(&window, u"settings-machines-approvals"_s);
    EXPECT_EQ(image.width(), SettingsWindow::kWidth);
    window.resize(SettingsWindow::kWidth, 1500);  // the whole page at once
    testing_support::render(&window, u"settings-machines-approvals-full"_s);
}

}  // namespace
}  // namespace quillmoor
