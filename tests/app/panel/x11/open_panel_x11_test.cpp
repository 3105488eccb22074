// The open panel's keys on a real X server: the panel opened by a click on the crown
// takes the keyboard, and its keys reach the application filter.

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QWidget>

#include "app/controllers/modules/module_center.h"
#include "app/panel/notch_panel.h"
#include "app/store/quillmoor_store.h"
#include "support/temp_home.h"

using namespace quillmoor;

namespace {

// Each wait ends on its event; the bound only ends a hang.
template <typename Predicate>
bool waitForOpenPanel(Predicate done, int milliseconds = 60000) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds returns at once without
    // handling events.
    while (!done() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, so a condition met during the last round of events counts even when the
    // time has run out.
    return done();
}

// Blocks without running this thread's event loop: the input it sends is handled by the panel only
// in the wait that follows. A tool that cannot start gives false.
bool xdotool(const QStringList& arguments) {
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    return tool.waitForFinished(60'000) && tool.exitCode() == 0;
}

class OpenPanelX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        // The tool is tried last, only on an xcb platform; without it the test is skipped too.
        if (!qEnvironmentVariableIsEmpty("QUILLMOOR_NO_X") || QGuiApplication::platformName() != u"xcb" ||
            !xdotool({QStringLiteral("version")}))
            GTEST_SKIP() << "Skipped: no X display";
        m_store = std::make_unique<QuillmoorStore>(true);
        m_controller = std::make_unique<NotchPanel>(m_store.get());
    }
    void TearDown() override {
        // The panel was built on a raw pointer to the store, so it goes first. After a skip both
        // are null and the resets do nothing.
        m_controller.reset();
        m_store.reset();
    }

    // Declared first, so it is destroyed last and outlasts the store and the panel.
    quillmoor::testing::TempHome m_home;
    std::unique_ptr<QuillmoorStore> m_store;
    std::unique_ptr<NotchPanel> m_controller;
};

TEST_F(OpenPanelX11Test, TheOpenPanelTakesItsKeys) {
    m_controller->start();
    ASSERT_TRUE(waitForOpenPanel([&] { return m_controller->panel()->isVisible(); }));
    const QPoint crown(int(m_controller->centerX()), int(m_controller->screenFrame().top()) + 12);
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(crown.x()), QString::number(crown.y()),
                         QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(waitForOpenPanel([&] { return m_store->expanded(); }));
    // The keys below name no window and go to whichever has the focus, so none may be sent before
    // this holds.
    ASSERT_TRUE(waitForOpenPanel([&] { return m_controller->panel()->isActiveWindow(); }))
        << "the opened panel did not take the keyboard";

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+k")}));
    EXPECT_TRUE(waitForOpenPanel([&] { return m_store->paletteVisible(); })) << "Ctrl+K did not open the palette";
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(waitForOpenPanel([&] { return !m_store->paletteVisible(); }));
    // The first Escape closes the palette alone; the panel must stay open for the next keys.
    EXPECT_TRUE(m_store->expanded());

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+bracketright")}));
    EXPECT_TRUE(waitForOpenPanel([&] { return m_store->selectedModule() == QuillmoorModuleID::focus; }));

    // With no palette open, the same key now collapses the panel.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(waitForOpenPanel([&] { return !m_store->expanded(); })) << "Escape did not collapse the panel";
}

}  // namespace
