/*
 * Drives the settings group that installs the status line helper, by clicking its buttons inside a
 * temporary home and reading back the files it leaves. The fixture's make() builds a group and
 * waits for its first status; installThroughTheSheet() then goes from the action button through
 * the sheet to the final message. The group works asynchronously, so checks come after waits that
 * keep the event loop turning, and touching the files earlier would race with that work. The
 * closing tests also build the sheet directly and save pictures of the widgets to the gallery
 * folder.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QThreadPool>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>

#include "app/controllers/approvals/approval_helper.h"
#include "app/platform/own_pasteboard.h"
#include "app/ui/quillmoor_settings_group.h"
#include "app/settings_pages/status_line_install_sheet.h"
#include "app/settings_pages/usage_settings_group.h"
#include "app/views/settings/settings_window.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_switch.h"
#include "core/foundation/json.h"
#include "core/foundation/preferences.h"
#include "support/temp_home.h"

using namespace quillmoor;
using namespace quillmoor::testing;
using namespace Qt::StringLiterals;

namespace {

// Handed to the group as the Python it finds, so the installed command is predictable; tests of
// the fixture are skipped where it is not executable.
const QString kPython = u"/usr/bin/python3"_s;

// A file that is missing or cannot be opened reads as empty, so a comparison with empty bytes also
// holds when there is no file.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first, since opening a file for writing does not make them. The
// assertion leaves only this helper: the calling test records the failure but runs on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Gives each test its own home, preferences and group. A test must call make() before anything
// that uses m_group, which is null until then.
class UsageSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFileInfo(kPython).isExecutable())
            GTEST_SKIP() << "no " << kPython.toStdString();
    }
    // Also runs after a skip in SetUp, when m_group is still null and the reset does nothing.
    void TearDown() override {
        m_group.reset();
        // The group goes first, then its pool tasks are waited for and their queued events
        // delivered, so that nothing is left running when the temporary home is destroyed.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
    // Builds a fresh group, replacing any earlier one, and returns once its first status is known.
    // A second call in the same test leaves references to the old group dangling. The wait uses
    // EXPECT because ASSERT needs a function that returns void.
    UsageSettingsGroup& make() {
        m_group = std::make_unique<UsageSettingsGroup>(false, m_defaults);
        m_group->launcher.findPython = [] { return std::optional(kPython); };
        // Set before the wait for the first status, so a hint change reported during that wait
        // would be counted too.
        m_group->hintChanged = [this] { ++m_hintChanges; };
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_group->status().has_value(); }, 60'000));
        return *m_group;
    }
    // Runs the event loop until the group stops working; false means 60 seconds passed first.
    bool idle() { return QTest::qWaitFor([this] { return !m_group->working(); }, 60'000); }
    QString settings() const { return m_home.path() + u"/.claude/settings.json"_s; }
    QString helper() const { return m_home.path() + u"/.quillmoor/bin/quillmoor_statusline.py"_s; }
    // Install… (or Repair…), then confirm the sheet.
    void installThroughTheSheet(const QString& expectedTitle) {
        // The button is null once the helper is installed, so this can only start from a status
        // that offers an action.
        ASSERT_NE(m_group->actionButton(), nullptr);
        m_group->actionButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_group->sheet() != nullptr; }, 60'000));
        StatusLineInstallSheet* sheet = m_group->sheet();
        EXPECT_EQ(sheet->title(), expectedTitle);
        EXPECT_TRUE(sheet->files().startsWith(u"~/.quillmoor/bin/quillmoor_statusline.py  (owner-only)\n"_s));
        // "<time>" is literal text in the sheet, not a time filled in.
        EXPECT_TRUE(sheet->files().endsWith(u"  (backed up first to settings.json.quillmoor-backup-<time>)"_s));
        ASSERT_TRUE(idle());  // the status is checked again while the user reads
        sheet->confirmButton()->click();
        // Callers read the files and the status right afterwards, so the group must have finished
        // working as well as given its message.
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_group->message().has_value(); }, 60'000));
        ASSERT_TRUE(idle());
    }

    // Members are destroyed in reverse order, so the home outlives the preferences and the group.
    TempHome m_home;
    Preferences m_defaults = Preferences::inMemory();
    std::unique_ptr<UsageSettingsGroup> m_group;
    int m_hintChanges = 0;
};

TEST_F(UsageSettingsTest, InstallingOnAFreshMachineReviewsTheNewFileThenWritesTheHelperAndTheSetting) {
    UsageSettingsGroup& group = make();
    EXPECT_EQ(group.statusText(), u"Not installed"_s);
    EXPECT_EQ(group.actionButton()->text(), u"Install…"_s);
    EXPECT_TRUE(group.hintSwitch()->isHidden());

    installThroughTheSheet(u"Install the status line helper?"_s);
    EXPECT_FALSE(group.failed()) << group.message()->toStdString();
    EXPECT_TRUE(group.message()->startsWith(u"The status line helper is set up."_s)) << group.message()->toStdString();

    // The helper is the bundled script, owner-only and runnable.
    EXPECT_EQ(readFile(helper()), *ApprovalHelper::resource(u"quillmoor_statusline"));
    struct stat info {};
    // The mask keeps the set-user-ID, set-group-ID and sticky bits along with the permissions, so
    // only a mode of exactly 0700 passes.
    ASSERT_EQ(::stat(QFile::encodeName(helper()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    const QString command = kPython + u" ~/.quillmoor/bin/quillmoor_statusline.py"_s;
    const QJsonObject line = QJsonDocument::fromJson(readFile(settings())).object().value(u"statusLine"_s).toObject();
    EXPECT_EQ(line.value(u"command"_s).toString(), command);
    EXPECT_EQ(line.value(u"type"_s).toString(), u"command"_s);
    EXPECT_EQ(group.recorded(), command);
    EXPECT_EQ(group.statusText(), u"Installed"_s);
    // With no button left to click, the second attempt below has to call begin() directly.
    EXPECT_EQ(group.actionButton(), nullptr);
    EXPECT_FALSE(group.hintSwitch()->isHidden());

    // A second Install… finds nothing to change.
    group.begin(false);
    ASSERT_TRUE(idle());
    // With nothing to change, the group gives its message without opening a sheet.
    EXPECT_EQ(group.sheet(), nullptr);
    EXPECT_EQ(group.message(), u"The status line helper is already set up."_s);
}

TEST_F(UsageSettingsTest, AUsersOwnStatusLineIsWrappedAndAHandChangeAsksForARepair) {
    writeFile(settings(), "{\n  \"statusLine\": {\"type\": \"command\", \"command\": \"~/.claude/statusline.sh\"}\n}\n");
    UsageSettingsGroup& group = make();
    EXPECT_EQ(group.statusText(), u"Not installed"_s);
    installThroughTheSheet(u"Install the status line helper?"_s);
    QString command = QJsonDocument::fromJson(readFile(settings()))
                          .object()
                          .value(u"statusLine"_s)
                          .toObject()
                          .value(u"command"_s)
                          .toString();
    // The user's command is kept after " -- ", and as a plain path it is appended unquoted.
    EXPECT_TRUE(command.endsWith(u" -- ~/.claude/statusline.sh"_s)) << command.toStdString();
    EXPECT_EQ(group.statusText(), u"Installed"_s);
    // The backup the helper made is named in the message.
    EXPECT_TRUE(group.message()->contains(u"Your previous settings are saved at "_s));

    // The user puts their own command back by hand.
    writeFile(settings(), "{\"statusLine\": {\"type\": \"command\", \"command\": \"echo mine | cat\"}}");
    group.refresh();
    // The refresh is asynchronous and the old status stays set meanwhile, so the wait is for the
    // new value, not for just any status.
    ASSERT_TRUE(QTest::qWaitFor([&] { return group.status() == ClaudeStatusLine::Status::changedSinceInstall; }, 60'000));
    EXPECT_EQ(group.statusText(), u"Changed since install"_s);
    EXPECT_EQ(group.actionButton()->text(), u"Repair…"_s);
    installThroughTheSheet(u"Repair the status line helper?"_s);
    command = QJsonDocument::fromJson(readFile(settings()))
                  .object()
                  .value(u"statusLine"_s)
                  .toObject()
                  .value(u"command"_s)
                  .toString();
    // This command holds a pipe, so it is wrapped as one quoted argument to sh -c. Appended bare,
    // "helper -- echo mine | cat" would make the shell pipe the helper's own output into cat.
    EXPECT_TRUE(command.endsWith(u" -- sh -c 'echo mine | cat'"_s)) << command.toStdString();
    EXPECT_EQ(group.statusText(), u"Installed"_s);
}

TEST_F(UsageSettingsTest, CancellingWritesNothing) {
    UsageSettingsGroup& group = make();
    group.actionButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return group.sheet() != nullptr; }, 60'000));
    ASSERT_TRUE(idle());
    group.sheet()->cancelButton()->click();
    // Lets whatever the cancel queued run first, so a late write would be caught by the checks
    // below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFile::exists(settings()));
    EXPECT_FALSE(QFile::exists(helper()));
    EXPECT_FALSE(group.message().has_value());
    EXPECT_EQ(group.recorded(), QString());
}

TEST_F(UsageSettingsTest, FailuresSayWhyAndLeaveTheSettingsAlone) {
    struct Case {
        const char* name;
        bool python;
        bool script;
        QByteArray settings;
        QString message;
    };
    // Empty settings mean that no file is written. The second case is JSON cut off after the
    // colon; the third parses, but its statusLine is a number instead of an object.
    const Case cases[] = {
        {"no python", false, true, {}, {}},
        {"settings that are not JSON", true, true, "{\"statusLine\": ", {}},
        {"a statusLine of the wrong kind", true, true, "{\"statusLine\": 3}\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one home, so the file from the case before has to go.
        QFile::remove(settings());
        if (!c.settings.isEmpty())
            writeFile(settings(), c.settings);
        // A new group for each case starts without the previous message; otherwise the wait below
        // could end at once on stale text.
        UsageSettingsGroup& group = make();
        // Has to follow make(), which installs a finder that succeeds. The status is already known
        // by then, so it is begin() that meets the missing Python.
        if (!c.python)
            group.launcher.findPython = [] { return std::optional<QString>(); };
        group.begin(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return group.message().has_value(); }, 60'000));
        ASSERT_TRUE(idle());
        EXPECT_TRUE(group.failed());
        EXPECT_FALSE(group.message()->isEmpty());
        EXPECT_EQ(group.sheet(), nullptr);
        if (!c.python) {
            EXPECT_TRUE(group.message()->contains(u"Python"_s)) << group.message()->toStdString();
        }
        // In the first case both sides are empty, because readFile returns nothing for an absent
        // file.
        EXPECT_EQ(readFile(settings()), c.settings);
    }
}

TEST_F(UsageSettingsTest, AMissingHelperScriptStopsBeforeSettingsJsonIsTouched) {
    UsageSettingsGroup& group = make();
    // Makes the bundled script unavailable. The sheet still opens, and the failure appears only
    // after confirming.
    group.resource = [](QStringView) { return std::optional<QByteArray>(); };
    group.actionButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return group.sheet() != nullptr; }, 60'000));
    ASSERT_TRUE(idle());
    group.sheet()->confirmButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return group.message().has_value(); }, 60'000));
    ASSERT_TRUE(idle());
    EXPECT_TRUE(group.failed());
    EXPECT_EQ(group.message(), u"The helper is missing. Rebuild Quillmoor."_s);
    // The helper has to be obtained before the settings are edited; the other order would leave a
    // setting that points to a script that is not there.
    EXPECT_FALSE(QFile::exists(settings()));
    EXPECT_EQ(group.statusText(), u"Not installed"_s);
}

TEST_F(UsageSettingsTest, CopyingPutsExactlyTheSnippetOnTheClipboardAsTheAppsOwn) {
    UsageSettingsGroup& group = make();
    group.copySnippet();
    // The snippet is a bare member without outer braces, ready to paste into an existing settings
    // object.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              u"\"statusLine\": { \"type\": \"command\", \"command\": \"python3 "
              u"~/.quillmoor/bin/quillmoor_statusline.py\" }"_s);
    // The count remembered for the app's own copy equals the clipboard's current count, which
    // marks the latest change as the app's.
    EXPECT_EQ(OwnPasteboard::changeCount(), OwnPasteboard::currentChangeCount());
    EXPECT_EQ(group.message(), u"The setting is on your clipboard."_s);
    EXPECT_FALSE(group.failed());
}

TEST_F(UsageSettingsTest, EveryChangeOfTheOpenHintIsToldButNotTheInitialValue) {
    // The switch is hidden until the helper counts as installed, so the setting is written
    // beforehand. This test creates no helper script: the command in the settings is enough for
    // "Installed".
    writeFile(settings(), "{\"statusLine\": {\"type\": \"command\", \"command\": \"python3 "
                          "~/.quillmoor/bin/quillmoor_statusline.py\"}}");
    UsageSettingsGroup& group = make();
    EXPECT_EQ(group.statusText(), u"Installed"_s);
    EXPECT_EQ(m_hintChanges, 0);
    EXPECT_TRUE(group.hintSwitch()->isChecked());
    group.hintSwitch()->click();
    EXPECT_FALSE(group.openHint());
    group.hintSwitch()->click();
    EXPECT_TRUE(group.openHint());
    // One change for switching off and one for switching back on; loading the initial value added
    // none.
    EXPECT_EQ(m_hintChanges, 2);
}

TEST_F(UsageSettingsTest, TheDiagnosticGroupReadsAndWritesNothing) {
    writeFile(settings(), "{\"statusLine\": {\"type\": \"command\", \"command\": \"python3 "
                          "~/.quillmoor/bin/quillmoor_statusline.py\"}}");
    // The settings on disk would read as "Installed", so "Not installed" shows that this group,
    // built with true, never looked at them. begin() and copySnippet() must likewise leave no work
    // and no message.
    UsageSettingsGroup group(true, m_defaults);
    EXPECT_EQ(group.statusText(), u"Not installed"_s);
    group.begin(false);
    group.copySnippet();
    EXPECT_FALSE(group.working());
    EXPECT_FALSE(group.message().has_value());
}

// Needs no fixture: the inspection and the updated text are filled in by hand, so no Python runs
// and no settings file is read.
TEST(StatusLineInstallSheet, ShowsTheFilesAndTheChangeWithTwoLinesOfContext) {
    ClaudeSettingsEdit::Inspection inspection;
    inspection.path = u"/home/ada/.claude/settings.json"_s;
    inspection.settings = u"{\n  \"model\": \"opus\",\n  \"a\": 1,\n  \"b\": 2,\n  \"c\": 3\n}\n"_s;
    const QString updated = u"{\n  \"model\": \"opus\",\n  \"a\": 1,\n  \"b\": 2,\n  \"c\": 3,\n  \"statusLine\": "
                            u"{\n    \"type\": \"command\",\n    \"command\": \"python3 "
                            u"~/.quillmoor/bin/quillmoor_statusline.py\"\n  }\n}\n"_s;
    // Adding a member after "c" gives that line a comma, so the difference starts at "c": 3. Two
    // lines of context reach back over "b" to "a", which leaves "model" out.
    const ClaudeSettingsEdit edit(ApprovalMachine::thisMac(), inspection, updated);
    int cancels = 0;
    StatusLineInstallSheet sheet(edit, false, [&] { ++cancels; }, {});
    EXPECT_EQ(sheet.title(), u"Install the status line helper?"_s);
    EXPECT_EQ(sheet.files(), u"~/.quillmoor/bin/quillmoor_statusline.py  (owner-only)\n"
                             u"/home/ada/.claude/settings.json  (backed up first to "
                             u"settings.json.quillmoor-backup-<time>)"_s);
    // The unchanged first lines are left out, two lines of context stay.
    EXPECT_FALSE(sheet.difference().contains(u"model"_s)) << sheet.difference().toStdString();
    EXPECT_TRUE(sheet.difference().contains(u"  \"a\": 1,"_s)) << sheet.difference().toStdString();
    // The plus sign and one space are the marker; the other two spaces are the line's own
    // indentation.
    EXPECT_TRUE(sheet.difference().contains(u"+   \"statusLine\": {"_s));
    EXPECT_EQ(sheet.confirmButton()->text(), u"Install"_s);
    EXPECT_TRUE(sheet.confirmButton()->isDefault());
    EXPECT_GE(sheet.width(), StatusLineInstallSheet::minimumWidth);
    // QWIDGETSIZE_MAX is Qt's value for no upper limit, so the user can widen the sheet.
    EXPECT_EQ(sheet.maximumWidth(), QWIDGETSIZE_MAX);
    EXPECT_GE(sheet.height(), StatusLineInstallSheet::minimumHeight);
    // Saving an image does not create folders, so the gallery folder is made first.
    QDir().mkpath(QString::fromUtf8(QUILLMOOR_GALLERY_DIR));
    sheet.grab().save(QString::fromUtf8(QUILLMOOR_GALLERY_DIR) + u"/status-line-install-sheet.png"_s);
    sheet.reject();
    // Rejecting the dialog, without pressing its cancel button, runs the cancel callback exactly
    // once.
    EXPECT_EQ(cancels, 1);
    // The second argument switches the sheet from installing to repairing.
    EXPECT_EQ(StatusLineInstallSheet(edit, true, {}, {}).confirmButton()->text(), u"Repair"_s);
}

TEST_F(UsageSettingsTest, TheInstalledGroupAsShown) {
    writeFile(settings(), "{\"statusLine\": {\"type\": \"command\", \"command\": \"python3 "
                          "~/.quillmoor/bin/quillmoor_statusline.py\"}}");
    UsageSettingsGroup& group = make();
    group.copySnippet();
    // On the settings window's dark ground, as the app's palette gives it.
    QPalette dark = group.palette();
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, Qt::white);
    group.setPalette(dark);
    // Without this a child widget need not paint its own background, and the dark window colour
    // could be missing from the picture.
    group.setAutoFillBackground(true);
    // heightForWidth() is -1 for a widget whose height does not depend on its width; the size hint
    // gives the height then.
    group.resize(560, group.heightForWidth(560) > 0 ? group.heightForWidth(560) : group.sizeHint().height());
    group.grab().save(QString::fromUtf8(QUILLMOOR_GALLERY_DIR) + u"/usage-settings-installed.png"_s);

    // The Agent tools page of the settings window, headed by the group in its card.
    SettingsWindow window;
    // The group built with true does no background work, so the page can be shown and grabbed
    // without waiting.
    window.addGroup(QuillmoorSettingsPage::agents,
                    new QuillmoorSettingsGroup(UsageSettingsGroup::title(), new UsageSettingsGroup(true, m_defaults)));
    window.showPage(QuillmoorSettingsPage::agents);
    window.resize(SettingsWindow::kWidth, SettingsWindow::kHeight);
    const QImage page = window.grab().toImage();
    // A grab is measured in device pixels, so the sizes match at a pixel ratio of 1; at 2 the
    // image would be twice as wide and high.
    EXPECT_EQ(page.size(), QSize(SettingsWindow::kWidth, SettingsWindow::kHeight));
    page.save(QString::fromUtf8(QUILLMOOR_GALLERY_DIR) + u"/settings-agent-tools.png"_s);
}

}  // namespace
