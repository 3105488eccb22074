/*
 * Checks that Ctrl+Q typed into a window-modal sheet runs the application's quit order when the
 * sheet was marked with allowsApplicationTerminationInSheet, stays without effect when it was not,
 * and runs that order once however often quit is asked for. The fixture builds a delegate over a
 * fake store and puts a dialog over a shown window. The quit tests present the sheet, send the key
 * or trigger the tray's action, and read two counts: the store's recorded stop calls and the ends
 * of the event loop.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QVBoxLayout>

#include "app/platform/status_notifier_host.h"
#include "app/shell/quillmoor_application_delegate.h"
#include "app/controllers/lifecycle/sheet_termination.h"
#include "core/foundation/preferences.h"
#include "app/shell/fake_shell_store.h"
#include "support/temp_home.h"

using namespace quillmoor;
using namespace Qt::StringLiterals;

namespace {

class SheetTerminationTest : public ::testing::Test {
protected:
    void SetUp() override {
        delegate = std::make_unique<QuillmoorApplicationDelegate>(store, defaults);
        // Counts instead of ending a loop, so the test goes on after a quit and can ask for a
        // second one.
        delegate->setEndEventLoop([this] { ++loopEnds; });
        // No connection of this name has been opened, so Qt hands out a disconnected one and the
        // tray host works without a session bus.
        delegate->setTrayHost(new StatusNotifierHost(QDBusConnection(u"quillmoor-no-bus"_s)));
        window.resize(400, 300);
        window.show();
        sheet = new QDialog(&window);
        sheet->setWindowModality(Qt::WindowModal);
        auto* layout = new QVBoxLayout(sheet);
        layout->addWidget(new QLabel(u"Remove Quillmoor?"_s));
    }
    void TearDown() override {
        // Deleting the sheet first also takes it off its parent's list of children, so the
        // window's destructor does not delete it again.
        delete sheet;
        delegate.reset();
    }
    // Opens the sheet over its window and gives it the keyboard.
    void present() {
        sheet->open();
        QApplication::setActiveWindow(sheet);
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet, 60'000));
    }
    qsizetype stops() const { return store.calls.count(u"stop"_s); }

    quillmoor::testing::TempHome home;
    Preferences defaults;
    quillmoor::testing::FakeShellStore store;
    std::unique_ptr<QuillmoorApplicationDelegate> delegate;
    QWidget window;
    QDialog* sheet = nullptr;
    int loopEnds = 0;
};

TEST_F(SheetTerminationTest, MarkingAddsNoWidgetAndNoSize) {
    const QSize before = sheet->sizeHint();
    const qsizetype widgets = sheet->findChildren<QWidget*>().size();
    allowsApplicationTerminationInSheet(*sheet);
    allowsApplicationTerminationInSheet(*sheet);
    EXPECT_EQ(sheet->sizeHint(), before);
    EXPECT_EQ(sheet->findChildren<QWidget*>().size(), widgets);
    EXPECT_EQ(sheet->actions().size(), 1);  // marking twice changes nothing
}

TEST_F(SheetTerminationTest, ControlQInAMarkedSheetRunsTheQuitOrderOnce) {
    allowsApplicationTerminationInSheet(*sheet);
    present();
    QTest::keyClick(sheet, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(stops(), 1);
    EXPECT_EQ(loopEnds, 1);
    QTest::keyClick(sheet, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(stops(), 1);
    EXPECT_EQ(loopEnds, 1);
}

TEST_F(SheetTerminationTest, AnUnmarkedSheetKeepsControlQToItself) {
    present();
    QTest::keyClick(sheet, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(stops(), 0);
    EXPECT_EQ(loopEnds, 0);
}

TEST_F(SheetTerminationTest, TheTraysQuitRunsTheQuitOrderOnceWithASheetOpen) {
    delegate->installMenus();
    allowsApplicationTerminationInSheet(*sheet);
    present();
    QAction* quit = nullptr;
    for (QAction* action : delegate->statusMenu()->actions()) {
        if (action->text() == u"Quit Quillmoor"_s)
            quit = action;
    }
    ASSERT_NE(quit, nullptr);
    quit->trigger();
    EXPECT_EQ(stops(), 1);
    EXPECT_EQ(loopEnds, 1);
    // The key and the tray share one quit order: after the tray's quit the key adds no second
    // stop.
    QTest::keyClick(sheet, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(stops(), 1);
}

TEST_F(SheetTerminationTest, AfterTheDelegateIsGoneTheSheetsQuitDoesNothing) {
    allowsApplicationTerminationInSheet(*sheet);
    // The mark outlives the delegate it would ask to quit, so the key must find nobody there
    // rather than a dead object. TearDown's own reset then has nothing left to do.
    delegate.reset();
    present();
    QTest::keyClick(sheet, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(stops(), 0);
}

}  // namespace
