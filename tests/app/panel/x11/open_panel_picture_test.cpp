// The open panel's picture, taken on a real X server from the sample sessions on a fixed
// clock, into the build folder's pictures/ (a test never writes into the checkout);
// scripts/refresh-open-panel-picture.sh copies it to the README's docs/open-panel.png.

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>

#include "app/store/store_test_support.h"
#include "app/panel/notch_panel.h"
#include "app/panel/notch_view.h"
#include "app/shell/panel_capture.h"
#include "app/store/quillmoor_store.h"
#include "support/temp_home.h"
#include "support/x11_test_input.h"

using namespace quillmoor;
using namespace quillmoor::testing;

TEST(OpenPanelPicture, TheReadmeShowsTheOpenPanelWithTheSampleSessions) {
    if (!qEnvironmentVariableIsEmpty("QUILLMOOR_NO_X") || QGuiApplication::platformName() != u"xcb")
        GTEST_SKIP() << "Skipped: no X display";
    TempHome home;
    const Snapshot sample = Snapshot::demo();
    ASSERT_GT(sample.codex.threads.size(), 0);
    FakeClock clock;
    clock.now = sample.sampledAt + 30;
    QuillmoorStore store(true, clock.environment());
    store.receive(sample, std::nullopt);
    {
        NotchPanel controller(&store);
        controller.start();
        // The pointer on the crown, as when the user opens the panel there: elsewhere the
        // unpinned panel would close again.
        x11FakeInput(XCB_MOTION_NOTIFY, 0,
                     QPoint(int(controller.centerX()), int(controller.screenFrame().top()) + 12) *
                         QGuiApplication::primaryScreen()->devicePixelRatio());
        store.openPanel(std::nullopt, false, false);
        NotchView& view = *controller.view();
        view.refresh();
        // The picture is taken once the island has sprung open, with a bound.
        QElapsedTimer settling;
        settling.start();
        while ((view.islandAnimating() || !store.expanded()) && settling.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(store.expanded());
        ASSERT_FALSE(view.islandAnimating());

        ASSERT_TRUE(QDir().mkpath(QStringLiteral(QUILLMOOR_PICTURE_DIR)));
        const QString path = QStringLiteral(QUILLMOOR_PICTURE_DIR "/open-panel.png");
        const auto written = QuillmoorApp::capture(view, path);
        ASSERT_TRUE(written.has_value()) << written.error().description.toStdString();
        const auto cropped = QuillmoorApp::cropToPanel(path, store);
        ASSERT_TRUE(cropped.has_value()) << cropped.error().description.toStdString();
        const QImage picture(path);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.width() / picture.devicePixelRatio(), QuillmoorApp::kPanelRenderWidth);
    }
    settle(store);
}
