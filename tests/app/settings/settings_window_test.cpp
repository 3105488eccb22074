/*
 * Checks the settings card and the settings window by building real widgets and reading back their
 * geometry, text and accessibility data. The card tests fix a size and compare the layout with the
 * card's inset constant. The window tests add groups or rows to a page, switch pages through the
 * sidebar list or showPage, and look the results up by object name. One test also leaves a PNG in
 * the gallery directory, and the last destroys the window while a page's deletion is still
 * pending.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QPointer>

#include <memory>
#include <QtGui/QAccessible>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>

#include "app/ui/agent_mark.h"
#include "app/ui/quillmoor_settings_group.h"
#include "app/views/settings/settings_window.h"
#include "core/sessions/agent.h"

using namespace quillmoor;

namespace {

// Searches the whole subtree by object name and gives null when no label matches, so a caller that
// dereferences the result directly depends on that name.
QLabel* child(QWidget& parent, const char* name) {
    return parent.findChild<QLabel*>(QString::fromLatin1(name));
}

}  // namespace

TEST(SettingsGroupTest, EmptyGroupKeepsItsHeadingInsideTheInset) {
    QuillmoorSettingsGroup group(QStringLiteral("Plan usage"), nullptr);
    // The height comes from sizeHint, so the last check can demand exactly the heading plus two
    // insets; space reserved for the absent content would show there.
    group.resize(400, group.sizeHint().height());
    group.show();
    QLabel* heading = child(group, "settingsGroupHeading");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), QStringLiteral("Plan usage"));
    EXPECT_EQ(heading->geometry().topLeft(), QPoint(QuillmoorSettingsGroup::inset, QuillmoorSettingsGroup::inset));
    EXPECT_EQ(group.height(), heading->height() + 2 * QuillmoorSettingsGroup::inset);
}

TEST(SettingsGroupTest, HeadingIsAnAccessibilityHeadingAndContentIsLeadingAligned) {
    // Created without a parent: the group adopts it, as the parentWidget check shows, so the test
    // does not delete it.
    auto* content = new QLabel(QStringLiteral("Body"));
    QuillmoorSettingsGroup group(QStringLiteral("Codex approvals"), content);
    group.resize(600, 200);
    group.show();
    QAccessibleInterface* heading = QAccessible::queryAccessibleInterface(child(group, "settingsGroupHeading"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->role(), QAccessible::Heading);
    EXPECT_EQ(content->parentWidget(), &group);
    EXPECT_EQ(content->x(), QuillmoorSettingsGroup::inset);
    // Stretched to the card's width, not centred.
    EXPECT_EQ(content->width(), 600 - 2 * QuillmoorSettingsGroup::inset);
}

TEST(SettingsGroupTest, StyledFieldIsAtLeast34High) {
    QLineEdit field;
    styleSettingsField(&field);
    field.show();
    EXPECT_GE(field.height(), 34);
    // A layout may shrink a field to its minimum, so the minimum is held to the same bound as the
    // height.
    EXPECT_GE(field.minimumHeight(), 34);
}

TEST(SettingsWindowTest, PagesListTheirGroupsInOrderAndTheSidebarSelects) {
    SettingsWindow window;
    EXPECT_EQ(window.page(), QuillmoorSettingsPage::machines);
    auto* first = new QuillmoorSettingsGroup(QStringLiteral("First"), nullptr);
    auto* second = new QuillmoorSettingsGroup(QStringLiteral("Second"), nullptr);
    window.addGroup(QuillmoorSettingsPage::agents, first);
    window.addGroup(QuillmoorSettingsPage::agents, second);
    EXPECT_EQ(window.groups(QuillmoorSettingsPage::agents), (QList<QWidget*>{first, second}));
    EXPECT_TRUE(window.groups(QuillmoorSettingsPage::machines).isEmpty());

    auto* list = window.findChild<QListWidget*>(QStringLiteral("settingsPages"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 8);
    // Row 6 is the agents page and row 7, used below, is privacy; a page inserted before them
    // shifts both numbers.
    EXPECT_EQ(list->item(6)->data(Qt::AccessibleTextRole).toString(), QStringLiteral("Agent tools settings"));
    list->setCurrentRow(6);
    EXPECT_EQ(window.page(), QuillmoorSettingsPage::agents);
    EXPECT_EQ(child(window, "settingsPageTitle")->text(), QStringLiteral("Agent tools"));
    EXPECT_EQ(child(window, "settingsPageSubtitle")->text(),
              QStringLiteral("A quiet connection between Quillmoor and your agents."));
    // The opposite direction: showPage must move the list's selection, just as the selection moved
    // the page above.
    window.showPage(QuillmoorSettingsPage::privacy);
    EXPECT_EQ(list->currentRow(), 7);
    EXPECT_EQ(child(window, "settingsPageSubtitle")->text(), QStringLiteral("Your data, and the permissions you control."));
}

TEST(SettingsWindowTest, RendersAPageOfGroups) {
    SettingsWindow window;
    auto* row = new QWidget;
    auto* mark = new AgentMark(Agent::claude, 28, row);
    mark->move(0, 0);
    new AgentMark(Agent::codex, 28, row);
    row->findChildren<AgentMark*>().last()->move(36, 0);
    auto* opencode = new AgentMark(Agent::opencode, 28, row);
    opencode->move(72, 0);
    // The row has no layout to work out a height from its children, so the minimum is set by hand
    // to leave room for the marks.
    row->setMinimumHeight(28);
    window.addGroup(QuillmoorSettingsPage::machines, new QuillmoorSettingsGroup(QStringLiteral("Agents"), row));
    auto* field = new QLineEdit(QStringLiteral("devbox"));
    styleSettingsField(field);
    window.addGroup(QuillmoorSettingsPage::machines, new QuillmoorSettingsGroup(QStringLiteral("SSH machine"), field));
    window.show();
    const QImage image = window.grab().toImage();
    // A grab is measured in device pixels: at a ratio of 2 the image is twice kWidth by twice
    // kHeight.
    EXPECT_EQ(image.size(), QSize(SettingsWindow::kWidth, SettingsWindow::kHeight) * window.devicePixelRatioF());
    const QString gallery = QString::fromUtf8(QUILLMOOR_GALLERY_DIR);
    // Saving an image does not create directories, so the path is made first.
    QDir().mkpath(gallery);
    EXPECT_TRUE(image.save(QDir(gallery).filePath(QStringLiteral("settings-window.png")), "PNG"));
}

TEST(SettingsWindowTest, APageLeftBehindGoesWithTheWindowEvenBeforeItsDeletionRuns) {
    // A group can hold references into its owner; it must not outlive the window once the
    // window is gone, even when the page switch's deferred deletion has not run yet.
    QPointer<QWidget> built;
    auto window = std::make_unique<SettingsWindow>();
    // The builder stores its label in a QPointer, which turns null by itself when the label is
    // destroyed and so reports its lifetime.
    window->setRows(QuillmoorSettingsPage::machines,
                    {SettingsWindow::Row{QStringLiteral("probe"), [&built](SettingsWindow&) -> QWidget* {
                         built = new QLabel(QStringLiteral("Probe"));
                         return built;
                     }}});
    window->showPage(QuillmoorSettingsPage::machines);
    ASSERT_FALSE(built.isNull());
    // No events are processed from here to the reset, so the queued deletion gets no chance to run
    // by itself.
    window->showPage(QuillmoorSettingsPage::general);
    ASSERT_FALSE(built.isNull());  // its deletion is only queued
    window.reset();
    EXPECT_TRUE(built.isNull());
}
