#include <gtest/gtest.h>

#include <QtGui/QAccessible>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>

#include "app/ui/module_source_list.h"

namespace quillmoor {
namespace {

using Content = ModuleSourceList::Content;
using M = QuillmoorModuleID;

Content sampleContent() {
    Content content;
    content.modules = {M::inbox, M::focus, M::sounds, M::audio};
    content.selected = M::inbox;
    content.enabled = {M::inbox, M::focus, M::audio};
    return content;
}

// A shown list that records what its rows ask for.
struct ListFixture {
    QList<M> activated;
    QList<std::pair<M, int>> moved;
    ModuleSourceList list;

    explicit ListFixture(const Content& content = sampleContent())
        : list(content, [this](M m) { activated << m; }, [this](M m, int delta) { moved << std::pair{m, delta}; }) {
        list.resize(240, 200);
        list.show();
    }

    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(list.table(), &event);
    }
    QPoint rowCentre(int row) const {
        return list.table()->visualRect(list.table()->model()->index(row, 0)).center();
    }
};

TEST(ModuleSourceList, RowTitlesAndSpokenValues) {
    Content content = sampleContent();
    content.waitingCount = 3;
    content.badges[M::focus] = ModuleDockBadge::focus(0, QStringLiteral("Running"));
    const QString inbox = title(M::inbox);
    const QString sounds = title(M::sounds);
    const QString focus = title(M::focus);
    EXPECT_EQ(content.rowTitle(M::inbox), inbox + QStringLiteral(" ◆ 3"));
    EXPECT_EQ(content.rowValue(M::inbox), QStringLiteral("Selected, Needs you · 3"));
    EXPECT_EQ(content.rowTitle(M::sounds), sounds + QStringLiteral(" · Off"));
    EXPECT_EQ(content.rowValue(M::sounds), QStringLiteral("Off"));
    EXPECT_EQ(content.rowTitle(M::focus), focus + QStringLiteral(" ◔"));
    EXPECT_EQ(content.rowValue(M::audio), QString());

    // No one waiting: the inbox's own badge speaks.
    content.waitingCount = 0;
    content.badges[M::inbox] = ModuleDockBadge::needsYou();
    EXPECT_EQ(content.rowTitle(M::inbox), inbox + QStringLiteral(" ◔"));
    EXPECT_EQ(content.rowValue(M::inbox), QStringLiteral("Selected, Needs you"));

    // Switched off, selected and running.
    content.selected = M::sounds;
    content.badges[M::sounds] = ModuleDockBadge::focus(0, QStringLiteral("Running"));
    EXPECT_EQ(content.rowValue(M::sounds), QStringLiteral("Selected, Off, Running"));
    EXPECT_EQ(content.rowTitle(M::sounds), sounds + QStringLiteral(" · Off ◔"));
}

TEST(ModuleSourceList, RowsAreFocuslessButtonsSpeakingTheirModule) {
    Content content = sampleContent();
    content.selected = M::sounds;
    content.badges[M::sounds] = ModuleDockBadge::focus(0, QStringLiteral("Running"));
    ListFixture f(content);
    ModuleSourceRow* row = f.list.rowButton(2);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(row->text(), title(M::sounds) + QStringLiteral(" · Off ◔"));
    EXPECT_TRUE(row->isSelected());
    EXPECT_EQ(row->height(), NavigationTable::rowHeight);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), title(M::sounds));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("Selected, Off, Running"));
    EXPECT_TRUE(accessible->state().selected);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(f.list.table())->text(QAccessible::Name), QStringLiteral("Functions"));
    // The list's own items carry the same state for readers that walk the items.
    const QModelIndex item = f.list.table()->model()->index(2, 0);
    EXPECT_EQ(item.data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("Selected, Off, Running"));
    EXPECT_EQ(item.data(Qt::DisplayRole).toString(), title(M::sounds));
    // A click on a row opens its module and selects it in the list.
    QTest::mouseClick(f.list.rowButton(1), Qt::LeftButton, {}, QPoint(20, 10));
    ASSERT_EQ(f.activated, QList<M>{M::focus});
    EXPECT_EQ(f.list.table()->selectedRow(), 1);
}

TEST(ModuleSourceList, ReturnEnterAndSpaceOpenTheSelectedRowUnlessCtrlAltOrMetaIsHeld) {
    ListFixture f;
    f.list.table()->selectRow(1);
    f.key(Qt::Key_Return);
    f.key(Qt::Key_Enter, Qt::KeypadModifier);
    f.key(Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_EQ(f.activated, (QList<M>{M::focus, M::focus, M::focus}));
    for (const Qt::KeyboardModifier held : {Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier})
        f.key(Qt::Key_Return, held);
    EXPECT_EQ(f.activated.size(), 3);
    // Other keys are the list's: Down moves the selection.
    f.key(Qt::Key_Down);
    EXPECT_EQ(f.list.table()->selectedRow(), 2);
    EXPECT_EQ(f.activated.size(), 3);
    // Nothing selected: nothing opens.
    f.list.table()->selectionModel()->clearSelection();
    f.key(Qt::Key_Return);
    EXPECT_EQ(f.activated.size(), 3);
}

TEST(ModuleSourceList, TheMenuMovesRowsButNeverTheFirstAndHasNoRoomBelowTheLast) {
    ListFixture f;
    std::unique_ptr<QMenu> first(f.list.table()->menuAt(f.rowCentre(0)));
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->actions().size(), 2);
    EXPECT_EQ(first->actions()[0]->text(), QStringLiteral("Move up"));
    EXPECT_EQ(first->actions()[1]->text(), QStringLiteral("Move down"));
    EXPECT_FALSE(first->actions()[0]->isEnabled());
    EXPECT_FALSE(first->actions()[1]->isEnabled());
    EXPECT_TRUE(first->actions()[0]->shortcut().isEmpty());
    std::unique_ptr<QMenu> third(f.list.table()->menuAt(f.rowCentre(2)));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(f.list.table()->selectedRow(), 2);
    EXPECT_TRUE(third->actions()[0]->isEnabled());
    third->actions()[0]->trigger();
    third->actions()[1]->trigger();
    EXPECT_EQ(f.moved, (QList<std::pair<M, int>>{{M::sounds, -1}, {M::sounds, +1}}));
    const QRect last = f.list.table()->visualRect(f.list.table()->model()->index(3, 0));
    EXPECT_EQ(f.list.table()->menuAt(QPoint(last.center().x(), last.bottom() + 20)), nullptr);
}

TEST(ModuleSourceList, ReorderingKeepsTheSelectionAndABadgeOnlyUpdateDoesNotReload) {
    ListFixture f;
    f.list.table()->selectRow(2);  // sounds
    const int reloads = f.list.reloads();
    Content content = f.list.content();
    content.modules = {M::inbox, M::sounds, M::focus, M::audio};
    f.list.setContent(content);
    EXPECT_EQ(f.list.reloads(), reloads + 1);
    EXPECT_EQ(f.list.table()->selectedRow(), 1);
    EXPECT_EQ(f.list.rowButton(1)->text(), title(M::sounds) + QStringLiteral(" · Off"));

    ModuleSourceRow* inboxRow = f.list.rowButton(0);
    content.waitingCount = 2;
    content.badges[M::focus] = ModuleDockBadge::focus(1, QStringLiteral("Completion waiting"));
    f.list.setContent(content);
    EXPECT_EQ(f.list.reloads(), reloads + 1);
    EXPECT_EQ(f.list.rowButton(0), inboxRow);  // reconfigured in place
    EXPECT_EQ(inboxRow->text(), title(M::inbox) + QStringLiteral(" ◆ 2"));
    EXPECT_EQ(f.list.rowButton(2)->spokenText(), QStringLiteral("Completion waiting"));
}

TEST(ModuleSourceList, RowActionsUseTheNewestModulesAndIgnoreRowsThatAreGone) {
    ListFixture f;
    Content content = f.list.content();
    content.modules = {M::inbox, M::audio};
    f.list.setContent(content);
    f.list.table()->activate(1);
    f.list.table()->activate(5);
    f.list.table()->activate(-1);
    EXPECT_EQ(f.activated, QList<M>{M::audio});
}

}  // namespace
}  // namespace quillmoor
