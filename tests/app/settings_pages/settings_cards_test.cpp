/*
 * Drives the cards and sheets of the settings pages through their own buttons, fields and
 * switches, then checks both the widget and the state behind it: the custom actions list, the
 * clipboard, the autostart entry or the fake workspace's record. The fixture supplies a temporary
 * home, preferences and an actions controller, and the palette group works on that controller
 * unless a test hands it a fixed list. Several cards take a diagnostic flag, and tests build them
 * with it set to show that a click then changes nothing. The report tests feed in fixed sources or
 * small files, so the checked text does not vary with the machine.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtGui/QClipboard>
#include <QtGui/QStandardItemModel>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>

#include "../sources/view_pictures.h"
#include "../store/fake_workspace.h"
#include "app/controllers/palette/custom_actions_controller.h"
#include "app/platform/own_pasteboard.h"
#include "app/views/palette/action_editor.h"
#include "app/views/palette/palette_settings_group.h"
#include "app/settings_pages/general_settings_groups.h"
#include "app/settings_pages/problem_report_sheet.h"
#include "app/settings_pages/support_center.h"
#include "app/store/quillmoor_settings_page.h"
#include "app/ui/dark_appearance.h"
#include "app/controllers/lifecycle/login_item.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_switch.h"
#include "core/foundation/preferences.h"
#include "support/temp_home.h"

using namespace quillmoor;
using namespace Qt::StringLiterals;

namespace {

// Gives each action a fresh random id, so two calls with one title make two separate entries. The
// default target is a shell command and suits the default kind; another kind needs its own target.
CustomAction action(const QString& title, CustomAction::Kind kind = CustomAction::Kind::shell,
                    const QString& target = u"true"_s) {
    return CustomAction::make(QUuid::createUuid(), title, std::nullopt, kind, target);
}

class SettingsCardsTest : public ::testing::Test {
protected:
    void SetUp() override { applyDarkAppearance(); }

    // Reads the order from the controller and not from the page, so a test can tell a real move
    // from one that only changed the display.
    QList<QUuid> ids() const {
        QList<QUuid> result;
        for (const CustomAction& a : m_actions.list())
            result.append(a.id);
        return result;
    }

    // Members are built in this order and destroyed in reverse: the home is in place before the
    // preferences are created, and the controller goes before the preferences it was given.
    quillmoor::testing::TempHome m_home;
    Preferences m_defaults;
    CustomActionsController m_actions{m_defaults};
};

TEST_F(SettingsCardsTest, AddActionIsOfferedUpTo24) {
    // At 23 there is room for one more action; at 24 the limit is reached and the button must be
    // disabled.
    const struct {
        int count;
        bool enabled;
    } cases[] = {{0, true}, {23, true}, {24, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        QList<CustomAction> list;
        for (int i = 0; i < c.count; ++i)
            list.append(action(u"Action %1"_s.arg(i)));
        // The list is passed in directly. Nothing is saved through m_actions here, so the count
        // that decides the button's state is that of the passed list.
        PaletteSettingsGroup page(m_actions, false, list);
        EXPECT_EQ(page.addButton()->isEnabled(), c.enabled);
    }
}

TEST_F(SettingsCardsTest, ArrowsFollowTheOrderAndMoveThroughTheController) {
    for (const QString& title : {u"One"_s, u"Two"_s, u"Three"_s})
        ASSERT_TRUE(m_actions.save(action(title)));
    // Kept as a fixed reference and not refreshed after the move. Once the first row has gone
    // down, the order is before[1], before[0], before[2], so before[1] is the row whose up arrow
    // must be off.
    const QList<QUuid> before = ids();
    PaletteSettingsGroup page(m_actions, false);
    EXPECT_FALSE(page.rowButtons(before[0]).up->isEnabled());
    EXPECT_TRUE(page.rowButtons(before[0]).down->isEnabled());
    EXPECT_FALSE(page.rowButtons(before[2]).down->isEnabled());
    page.rowButtons(before[0]).down->click();
    EXPECT_EQ(ids(), (QList<QUuid>{before[1], before[0], before[2]}));
    // Every row's arrows follow the new order.
    EXPECT_FALSE(page.rowButtons(before[1]).up->isEnabled());
    EXPECT_TRUE(page.rowButtons(before[0]).up->isEnabled());
    // Diagnostic rows do nothing.
    PaletteSettingsGroup render(m_actions, true, PaletteSettingsGroup::sampleActions());
    // The samples come from sampleActions and not from the controller, so shown() is where a move
    // would become visible. After the click the first sample must still be first.
    const QList<CustomAction> samples = render.shown();
    ASSERT_EQ(samples.size(), 2);
    EXPECT_EQ(samples[0].title, u"Open daily workspace"_s);
    render.rowButtons(samples[0].id).down->click();
    EXPECT_EQ(render.shown()[0].id, samples[0].id);
}

TEST_F(SettingsCardsTest, TheEditorFollowsTheKindAndKeepsARefusedSaveOpen) {
    PaletteSettingsGroup page(m_actions, false);
    page.addButton()->click();
    ActionEditor* editor = page.editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->heading(), u"New action"_s);
    // It opens on a kind that runs on Linux.
    EXPECT_EQ(editor->kindPicker()->currentText(), u"Open an app, file or link"_s);
    EXPECT_EQ(editor->draft().kind, CustomAction::Kind::open);
    EXPECT_EQ(editor->draft().title, QString());
    // isVisibleTo asks whether the button would show if the editor did, so the answer does not
    // depend on the editor being on screen.
    EXPECT_FALSE(editor->deleteButton()->isVisibleTo(editor));
    EXPECT_FALSE(editor->saveButton()->isEnabled());

    QTest::keyClicks(editor->nameField(), u"Launch"_s);
    // The kind decides the symbol, the confirmation and the warning together. Shell gives the
    // terminal symbol and turns the other two on; going back to open reverses all three, while the
    // typed name stays.
    editor->chooseKind(CustomAction::Kind::shell);
    EXPECT_EQ(editor->draft().symbol, u"terminal"_s);
    EXPECT_TRUE(editor->draft().confirm);
    EXPECT_TRUE(editor->confirmSwitch()->isChecked());
    EXPECT_TRUE(editor->shellWarning()->isVisibleTo(editor));
    EXPECT_EQ(editor->targetField()->placeholderText(), u"xdg-open ~/Projects"_s);
    // Font matching can end on a family that does not report a fixed pitch, depending on the
    // installed fonts, so a request for Monospace is accepted as well.
    EXPECT_TRUE(editor->targetField()->font().fixedPitch() || editor->targetField()->font().styleHint() == QFont::Monospace);
    editor->chooseKind(CustomAction::Kind::open);
    EXPECT_EQ(editor->draft().symbol, u"arrow.up.forward.app"_s);
    EXPECT_FALSE(editor->draft().confirm);
    EXPECT_FALSE(editor->shellWarning()->isVisibleTo(editor));
    EXPECT_EQ(editor->draft().title, u"Launch"_s);  // the name stays

    // A bare file name is refused as a target even though Save can be clicked. The same name under
    // ~/Applications is accepted further down, so it is the missing path that matters.
    QTest::keyClicks(editor->targetField(), u"Tool.app"_s);
    editor->saveButton()->click();
    // Comparing pointers shows that the page kept this very editor, with what the user typed, and
    // did not open a new one.
    ASSERT_EQ(page.editor(), editor);  // still open
    ASSERT_TRUE(editor->error().has_value());
    EXPECT_EQ(*editor->error(), description(CustomAction::ValidationError::invalidTarget));
    EXPECT_TRUE(m_actions.list().isEmpty());
    // keyClicks types into the existing text, so the refused target is cleared first; otherwise
    // the two would run together.
    editor->targetField()->clear();
    QTest::keyClicks(editor->targetField(), u"~/Applications/Tool.app"_s);
    editor->saveButton()->click();
    // A successful save ends the editor, so the local pointer is not used after this.
    EXPECT_EQ(page.editor(), nullptr);
    ASSERT_EQ(m_actions.list().size(), 1);
    EXPECT_EQ(m_actions.list()[0].title, u"Launch"_s);
}

TEST_F(SettingsCardsTest, EditShowsDeleteWhichRemovesWithoutAsking) {
    ASSERT_TRUE(m_actions.save(action(u"Build"_s)));
    PaletteSettingsGroup page(m_actions, false);
    // The id was made at random by the helper, so it is looked up in the stored list.
    page.rowButtons(m_actions.list()[0].id).edit->click();
    ActionEditor* editor = page.editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->heading(), u"Edit action"_s);
    EXPECT_TRUE(editor->deleteButton()->isVisibleTo(editor));
    // Escape is a cancel: the editor closes and the stored action stays.
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(page.editor(), nullptr);
    EXPECT_EQ(m_actions.list().size(), 1);
    page.rowButtons(m_actions.list()[0].id).edit->click();
    // The editor is fetched afresh, because the Escape above ended the one held in the local
    // pointer.
    page.editor()->deleteButton()->click();
    EXPECT_TRUE(m_actions.list().isEmpty());
    EXPECT_EQ(page.editor(), nullptr);
}

// New actions take only kinds that run here; an action that runs a Mac shortcut, stored by
// an earlier copy, stays readable, says it cannot run here, offers no run, and is kept
// only by choosing a kind that runs.
TEST_F(SettingsCardsTest, AStoredShortcutActionStaysReadableAndShowsItCannotRunHere) {
    PaletteSettingsGroup page(m_actions, false);
    page.addButton()->click();
    ASSERT_NE(page.editor(), nullptr);
    // Gathers the choices a new action gets. The picker's content depends on the action being
    // edited: further down, a stored shortcut brings an entry that must not appear here.
    QStringList offered;
    for (int i = 0; i < page.editor()->kindPicker()->count(); ++i)
        offered << page.editor()->kindPicker()->itemText(i);
    EXPECT_EQ(offered, (QStringList{u"Open an app, file or link"_s, u"Run a shell command"_s}));
    // The sentence under the page's title promises only what can be added.
    EXPECT_FALSE(subtitle(QuillmoorSettingsPage::actions).contains(u"shortcut"_s, Qt::CaseInsensitive))
        << subtitle(QuillmoorSettingsPage::actions).toStdString();
    EXPECT_FALSE(page.editor()->unavailableNote()->isVisibleTo(page.editor()));
    page.editor()->cancel();

    const CustomAction stored = CustomAction::make(QUuid::createUuid(), u"Mount work drive"_s, std::nullopt,
                                                   CustomAction::Kind::shortcut, u"Mount work drive"_s);
    // Saving through the controller accepts the shortcut kind, although the editor does not offer
    // it. The page was built before this call, so it must add the new row by itself.
    ASSERT_TRUE(m_actions.save(stored));
    // Collects the text of every label in the card, so the row is recognised by its wording
    // wherever its labels sit.
    const QStringList rowTexts = [&] {
        QStringList texts;
        for (const QLabel* label : page.findChildren<QLabel*>())
            texts << label->text();
        return texts;
    }();
    EXPECT_TRUE(rowTexts.contains(u"Mount work drive"_s));
    EXPECT_TRUE(rowTexts.contains(u"Not available on this system · Shortcut · Mount work drive"_s))
        << rowTexts.join(u" | "_s).toStdString();
    EXPECT_FALSE(page.rowButtons(stored.id).run->isEnabled());
    EXPECT_TRUE(page.rowButtons(stored.id).edit->isEnabled());

    page.rowButtons(stored.id).edit->click();
    ActionEditor* editor = page.editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->kindPicker()->currentText(), u"Run a shortcut"_s);
    // Whether an entry can be chosen is a property of the model's item, not of the combo box. A
    // disabled item can still be the current one, which is how the old kind is displayed without
    // being on offer.
    const auto* kinds = qobject_cast<QStandardItemModel*>(editor->kindPicker()->model());
    ASSERT_NE(kinds, nullptr);
    EXPECT_FALSE(kinds->item(editor->kindPicker()->currentIndex())->isEnabled());
    EXPECT_TRUE(editor->unavailableNote()->isVisibleTo(editor));
    EXPECT_EQ(editor->unavailableNote()->accessibleName(),
              u"Shortcuts aren't available on this system. Choose another type to keep it, or delete it."_s);
    EXPECT_EQ(editor->targetField()->text(), u"Mount work drive"_s);
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    // Taken at this point so that the pictures show the note and the disabled Save button.
    quillmoor::testing::savePictures(*editor, u"settings-action-editor"_s, ActionEditor::kWidth, ActionEditor::kHeight);
    // Return saves nothing while the kind cannot run.
    QTest::keyClick(editor, Qt::Key_Return);
    // A successful save closes the editor, so finding the same one still open shows that Return
    // did not go through.
    ASSERT_EQ(page.editor(), editor);

    editor->chooseKind(CustomAction::Kind::shell);
    EXPECT_FALSE(editor->unavailableNote()->isVisibleTo(editor));
    EXPECT_TRUE(editor->saveButton()->isEnabled());
    // The save replaces the stored action and keeps its id: the list still has one entry, and its
    // row is found under stored.id, now with run enabled.
    editor->saveButton()->click();
    ASSERT_EQ(m_actions.list().size(), 1);
    EXPECT_EQ(m_actions.list()[0].kind, CustomAction::Kind::shell);
    EXPECT_TRUE(page.rowButtons(stored.id).run->isEnabled());
}

TEST_F(SettingsCardsTest, ReportKeepsTheLastTwentyHangLinesEachCut) {
    const QString log = m_home.path() + u"/hangs.log"_s;
    {
        // The inner scope closes the file, which flushes it to disk before the report reads it.
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (int i = 1; i <= 25; ++i)
            file.write(i == 24 ? QByteArray(300, 'x') + '\n' : QStringLiteral("hang %1\n").arg(i).toUtf8());
    }
    SupportCenter::Sources sources;
    sources.appVersion = u"1.4.2 (142)"_s;
    sources.hangsLogPath = log;
    // Version and model are supplied as functions, and fixed answers here keep the report the same
    // on any machine.
    sources.systemVersion = [] { return u"Debian GNU/Linux 12 (bookworm) (6.1.0)"_s; };
    sources.model = [] { return u"unknown"_s; };
    const ProblemReport report = SupportCenter::report(sources);
    ASSERT_EQ(report.recentHangs.size(), 20);
    EXPECT_EQ(report.recentHangs.first(), u"hang 6"_s);
    EXPECT_EQ(report.recentHangs[18], QString(240, u'x') + u'…');
    EXPECT_EQ(report.recentHangs.last(), u"hang 25"_s);
    EXPECT_TRUE(report.body().contains(u"Debian GNU/Linux 12 (bookworm) (6.1.0)"_s));
}

// The report names the machine through the careful reader of the firmware's table:
// unfilled fields are left out and control characters never reach the report.
TEST_F(SettingsCardsTest, TheReportNamesTheMachineWithoutPlaceholdersOrControlCharacters) {
    const struct {
        const char* what;
        // Maps the file name of a firmware field to its raw content, closing newline included;
        // line is the complete model line the report must then contain.
        QHash<QByteArray, QByteArray> files;
        QString line;
    } cases[] = {
        {"unfilled firmware fields",
         {{"sys_vendor", "To Be Filled By O.E.M.\n"}, {"product_name", "To Be Filled By O.E.M.\n"}},
         u"Model unknown"_s},
        {"a placeholder name beside a real maker", {{"sys_vendor", "ASUS\n"}, {"product_name", "System Product Name\n"}},
         u"Model ASUS"_s},
        {"control characters in a field",
         {{"sys_vendor", "QEMU\n"}, {"product_name", "Standard PC\x1b[2J\r\nInjected line\n"}},
         u"Model QEMU Standard PC [2J Injected line"_s},
    };
    for (const auto& c : cases) {
        const QHash<QByteArray, QByteArray> files = c.files;
        SupportCenter::Sources sources =
            SupportCenter::Sources::live([files](const QString& path) -> std::optional<QByteArray> {
                // Only the last part of the path is compared, so the test does not depend on the
                // directory the fields are read from. Any file not in the map counts as
                // unreadable.
                const QByteArray name = QFileInfo(path).fileName().toUtf8();
                if (!files.contains(name))
                    return std::nullopt;
                return files.value(name);
            });
        // With no hang log and no removal source, those parts of the report take nothing from the
        // machine running the test.
        sources.hangsLogPath.clear();
        sources.removal = nullptr;
        const QString body = SupportCenter::report(sources).body();
        // Split so that whole lines are compared: "Model ASUS" must be the full line and not just
        // the start of "Model ASUS System Product Name".
        const QStringList lines = body.split(u'\n');
        EXPECT_TRUE(lines.contains(c.line)) << c.what << "\n" << body.toStdString();
        EXPECT_FALSE(body.contains(u"To Be Filled"_s)) << c.what;
        EXPECT_FALSE(body.contains(QChar(0x1b))) << c.what;
        // In the third case the escape character and the line break each become a space. The field
        // reads "Standard PC [2J Injected line", so the text after the break stays on the model
        // line and cannot pose as a line of the report.
        EXPECT_FALSE(lines.contains(u"Injected line"_s)) << c.what;
    }
}

TEST_F(SettingsCardsTest, TheLogTailIsBoundedAndRefusesWhatIsNotAPlainFile) {
    const QString big = m_home.path() + u"/big.log"_s;
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // With the closing lines the file comes to 100,000 + 11 = 100,011 bytes, which is over the
        // tail's limit.
        file.write(QByteArray(100000, 'a'));
        file.write("\nlast line\n");
    }
    const std::optional<QString> tail = SupportCenter::tail(big);
    ASSERT_TRUE(tail.has_value());
    // The content is plain ASCII, one byte to a character, so a length in characters can be
    // compared with a limit in bytes.
    EXPECT_EQ(tail->size(), SupportCenter::kTailBytes);
    EXPECT_TRUE(tail->endsWith(u"last line\n"_s));
    const QString link = m_home.path() + u"/link.log"_s;
    // The link points at the file that was just read successfully, so the refusal is due to the
    // link and not to the content.
    ASSERT_TRUE(QFile::link(big, link));
    EXPECT_FALSE(SupportCenter::tail(link).has_value());
    EXPECT_FALSE(SupportCenter::tail(m_home.path()).has_value());
    EXPECT_FALSE(SupportCenter::tail(m_home.path() + u"/missing.log"_s).has_value());
    const QString empty = m_home.path() + u"/empty.log"_s;
    // Opening for writing creates the file, and the temporary object closes it at once with
    // nothing in it. An empty file yields no tail, the same answer as a missing one.
    QFile(empty).open(QIODevice::WriteOnly);
    EXPECT_FALSE(SupportCenter::tail(empty).has_value());
}

TEST_F(SettingsCardsTest, OpenInMailWithoutAMailAppCopiesAndSaysSo) {
    // handlers is whether the fake workspace accepts the address; closes is whether the sheet is
    // then finished. Without a handler it must stay open, because its message tells the user where
    // the report went.
    const struct {
        bool handlers;
        bool closes;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handlers);
        quillmoor::testing::FakeWorkspace workspace;
        workspace.opens = c.handlers;
        int closed = 0;
        ProblemReportSheet sheet(u"What happened:"_s, false, workspace, [&closed] { ++closed; });
        sheet.editor()->appendPlainText(u"It froze."_s);
        sheet.openInMail();
        EXPECT_EQ(closed, c.closes ? 1 : 0);
        if (!c.closes) {
            EXPECT_EQ(QApplication::clipboard()->text(), u"What happened:\nIt froze."_s);
            // Equal counts mark the clipboard's present content as the app's own copy.
            EXPECT_EQ(OwnPasteboard::changeCount(), OwnPasteboard::currentChangeCount());
            EXPECT_EQ(sheet.message(), u"No mail app opened, so the report is on your clipboard. Paste it into an email to "_s +
                                           SupportCenter::address() + u'.');
        } else {
            ASSERT_EQ(workspace.opened.size(), 1);
            EXPECT_EQ(workspace.opened[0].scheme(), u"mailto"_s);
        }
    }
    // Diagnostic sheets show the note but leave the clipboard alone.
    quillmoor::testing::FakeWorkspace workspace;
    // A known text goes on the clipboard first, so that an unwanted copy would be noticed at the
    // end.
    QApplication::clipboard()->setText(u"before"_s);
    ProblemReportSheet render(u"report"_s, true, workspace, [] {});
    // The sheet names the user's own email app, not a Mac program.
    const auto* mail = render.findChild<QAbstractButton*>(u"problemReportMail"_s);
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(mail->text(), u"Open in Email App"_s);
    QStringList sheetTexts;
    for (const QLabel* label : render.findChildren<QLabel*>())
        sheetTexts << label->text();
    EXPECT_TRUE(sheetTexts.contains(u"This is the whole report. Say what happened and remove anything you'd rather not "
                                    u"share, then open it in your email app. Nothing is sent until you send it there."_s))
        << sheetTexts.join(u" | "_s).toStdString();
    // Copying twice must leave the same note, and neither call may write to the clipboard.
    render.copy();
    render.copy();
    EXPECT_EQ(render.message(), u"Copied. Paste it into an email or a message to us."_s);
    EXPECT_EQ(QApplication::clipboard()->text(), u"before"_s);
    render.openInMail();
    EXPECT_TRUE(workspace.calls.isEmpty());
}

TEST_F(SettingsCardsTest, ADraftOpensTheSheetOnceAHelpGroupIsShown) {
    SupportCenter center;
    quillmoor::testing::FakeWorkspace workspace;
    center.setDraft(u"draft"_s);
    HelpSettingsGroup group(center, workspace, false);
    // The draft was set before the group existed, and building the group is not enough to open the
    // sheet; showing it is.
    EXPECT_EQ(group.sheet(), nullptr);
    group.show();
    ASSERT_NE(group.sheet(), nullptr);
    EXPECT_EQ(group.sheet()->text(), u"draft"_s);
    // A newer draft leaves the open sheet's text alone.
    center.setDraft(u"second"_s);
    EXPECT_EQ(group.sheet()->text(), u"draft"_s);
    // Cancelling also clears the center's draft, which by now is "second", the one that arrived
    // while the sheet was open.
    group.sheet()->cancel();
    EXPECT_FALSE(center.draft().has_value());
    // Diagnostic groups never show it.
    center.setDraft(u"third"_s);
    HelpSettingsGroup render(center, workspace, true);
    render.show();
    EXPECT_EQ(render.sheet(), nullptr);
}

// The sheets that are plain widgets open centred over their window, as a dialog does,
// not in the corner of the screen.
TEST_F(SettingsCardsTest, SheetsOpenCentredOverTheirWindow) {
    SupportCenter center;
    quillmoor::testing::FakeWorkspace workspace;
    QWidget window;
    window.setGeometry(400, 200, 720, 600);
    auto* layout = new QVBoxLayout(&window);
    auto* page = new PaletteSettingsGroup(m_actions, false, std::nullopt, &window);
    auto* help = new HelpSettingsGroup(center, workspace, false, &window);
    layout->addWidget(page);
    layout->addWidget(help);
    window.show();
    page->addButton()->click();
    // The help group is already on show, so a new draft opens its sheet at once, without another
    // show call.
    center.setDraft(u"draft"_s);
    const QList<QWidget*> sheets{page->editor(), help->sheet()};
    for (QWidget* sheet : sheets) {
        ASSERT_NE(sheet, nullptr);
        SCOPED_TRACE(sheet->metaObject()->className());
        EXPECT_TRUE(sheet->isWindow());
        // Within a few points: the sheet settles its own size once shown.
        EXPECT_NEAR(sheet->geometry().center().x(), window.geometry().center().x(), 4);
        // Only the horizontal centre is matched closely. Vertically it is enough that the sheet
        // does not start above its window.
        EXPECT_GE(sheet->y(), window.y());
    }
    help->sheet()->cancel();
}

TEST_F(SettingsCardsTest, OpenAtLoginWritesTheAutostartEntryAndRemovesIt) {
    // /bin/sh is present on Linux systems, so the test needs no installed copy of the app.
    LoginItem item(m_defaults, u"/bin/sh"_s);
    LoginItemSettingsGroup group(item, false);
    group.show();
    EXPECT_FALSE(group.toggle()->isChecked());
    group.toggle()->click();
    EXPECT_TRUE(QFileInfo::exists(LoginItem::entryPath()));
    // Switching on leaves two traces, the autostart file and the choice in the preferences, and
    // both are checked.
    EXPECT_EQ(m_defaults.value(QString::fromLatin1(LoginItem::choiceKey)).toString(), u"openAtLogin"_s);
    EXPECT_TRUE(group.toggle()->isChecked());
    group.toggle()->click();
    EXPECT_FALSE(QFileInfo::exists(LoginItem::entryPath()));
    EXPECT_FALSE(group.toggle()->isChecked());
    EXPECT_FALSE(group.errorLine()->isVisibleTo(&group));
    // Diagnostic mode shows on and changes nothing.
    LoginItemSettingsGroup render(item, true);
    EXPECT_TRUE(render.toggle()->isChecked());
    render.toggle()->click();
    EXPECT_TRUE(render.toggle()->isChecked());
    EXPECT_FALSE(QFileInfo::exists(LoginItem::entryPath()));
}

}  // namespace
