/*
 * Records a real X display and checks two things: that the app's own windows stay out of the
 * recorded picture, and that a short recording ends as a complete movie under its proper name.
 * Both tests skip themselves when there is no display. Windows and controller states change only
 * while the Qt event loop turns, so each wait here keeps processing events until a condition
 * holds. Checks on length use bounds instead of exact values, since frames come from a live
 * screen.
 */
#include <functional>

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

#include "app/controllers/recording/recording_display.h"
#include "app/controllers/recording/h264_movie_file.h"
#include "app/controllers/recording/screen_recording_controller.h"
#include "app/controllers/lifecycle/display_preference.h"
#include "core/foundation/paths.h"
#include "core/foundation/preferences.h"
#include "support/hang_guard.h"
#include "support/temp_home.h"

namespace quillmoor {
namespace {

// Only the presence of the variable counts: an empty value or 0 also skips the tests.
bool noX() {
    return qEnvironmentVariableIsSet("QUILLMOOR_NO_X");
}

// Turns the loop until `done`, a minute at most.
bool turnUntil(const std::function<bool()>& done) {
    QElapsedTimer guard;
    guard.start();
    bool reached = false;
    // The condition is tested before the clock, so it gets one more look after the last turn. A
    // change that arrives just as time runs out still counts.
    while (!(reached = done()) && guard.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return reached;
}

// Window 0 stands for the whole screen, so this picture shows whatever is on it, the test's own
// windows included. It is the yardstick for the recorder's picture.
QImage screen() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

quint32 primaryDisplay() {
    return DisplayPreference::numberForName(QGuiApplication::primaryScreen()->name());
}

// Counts pixels near full magenta, with loose limits on each channel, so slight changes in colour
// on the way through the display do not matter.
qsizetype magentaPixels(const QImage& image) {
    qsizetype count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor color = image.pixelColor(x, y);
            if (color.red() > 200 && color.green() < 60 && color.blue() > 200)
                ++count;
        }
    return count;
}

TEST(RecordingDisplayX11, ThePanelsOutputIsFoundAndOurWindowsNeverShow) {
    if (noX())
        GTEST_SKIP() << "no X display";
    RecordingDisplay display;
    const std::optional<QRect> rect = display.displayRect(primaryDisplay());
    ASSERT_TRUE(rect.has_value()) << QGuiApplication::primaryScreen()->name().toStdString();
    // The display's rectangle is in device pixels, while Qt's geometry is in logical ones. On a
    // screen with ratio 2, a 1280x720 geometry must match a 2560x1440 rectangle.
    EXPECT_EQ(rect->size(), QGuiApplication::primaryScreen()->geometry().size() *
                                QGuiApplication::primaryScreen()->devicePixelRatio());
    EXPECT_FALSE(display.displayRect(primaryDisplay() + 1));

    QWidget magenta;
    // Without a frame nearly all of the window is magenta: 200 * 120 = 24,000 logical pixels. The
    // limit of 10,000 used below leaves room for a part that is covered.
    magenta.setWindowFlags(Qt::FramelessWindowHint);
    magenta.setAutoFillBackground(true);
    QPalette palette = magenta.palette();
    palette.setColor(QPalette::Window, QColor(255, 0, 255));
    magenta.setPalette(palette);
    magenta.setGeometry(100, 100, 200, 120);
    magenta.show();
    // On the screen once the whole-screen picture shows it.
    ASSERT_TRUE(turnUntil([&] { return magentaPixels(screen()) > 10'000; }));

    // The raw picture has it; the recorded one never does.
    auto raw = display.grab(*rect);
    ASSERT_TRUE(raw.has_value());
    EXPECT_GT(magentaPixels(*raw), 10'000);
    display.setOwnWindows({quintptr(magenta.winId())});
    // The window moves after each grab, from 100,100 to 140,130 and then 180,160, so hiding it
    // once at its first place is not enough. Its position has to be looked up anew for each frame.
    for (int frame = 0; frame < 3; ++frame) {
        auto recorded = display.grab(*rect);
        ASSERT_TRUE(recorded.has_value());
        EXPECT_EQ(magentaPixels(*recorded), 0) << frame;
        // Taken before the move, to have something to compare with. The loop goes on only once the
        // screen has changed, or the next grab could still see the window in its old place and
        // prove nothing.
        const QImage before = screen();
        magenta.move(magenta.pos() + QPoint(40, 30));
        ASSERT_TRUE(turnUntil([&] { return screen() != before; })) << "the window did not move";
    }
}

TEST(ScreenRecordingX11, ThreeSecondsBecomeAVerifiedMovieUnderItsName) {
    if (noX())
        GTEST_SKIP() << "no X display";
    testing::TempHome home;
    Preferences defaults = Preferences::inMemory();
    ScreenRecordingController controller(defaults, false);
    controller.setTargetDisplay(primaryDisplay());
    QWidget ours;
    ours.setGeometry(50, 50, 300, 200);
    ours.show();
    QElapsedTimer startToStop;
    startToStop.start();
    controller.start();
    {
        testing::HangGuard guard("the first screen frame");
        while (!controller.state().is<ScreenRecordingState::Recording>()) {
            // A failed start never reaches Recording, so the loop checks for it on each turn and
            // ends with the controller's own message instead of hanging.
            ASSERT_FALSE(controller.state().is<ScreenRecordingState::Failed>())
                << controller.state().as<ScreenRecordingState::Failed>()->message.toStdString();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
    // Three seconds of the screen are the movie's content.
    QElapsedTimer recording;
    recording.start();
    while (recording.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    controller.stop();
    // Read straight after the stop and before the wait for saving, so the time spent on writing
    // the file does not loosen the upper bound.
    const double spanned = double(startToStop.elapsed()) / 1000;
    {
        testing::HangGuard guard("saving the movie");
        while (controller.busy())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    const auto* saved = controller.state().as<ScreenRecordingState::Saved>();
    ASSERT_TRUE(saved) << controller.state().as<ScreenRecordingState::Failed>()->message.toStdString();
    // The movie runs from its first frame to the stop: at least the three seconds shown as
    // recording (the frame came first), at most the time from the start to the stop. A
    // loaded machine shows the first frame late, so no fixed length is exact.
    EXPECT_GE(saved->duration, 3.0 - 0.01);
    EXPECT_LE(saved->duration, spanned + 0.01);
    const QString name = QFileInfo(saved->url.toLocalFile()).fileName();
    // The name holds the date, the time with dots in place of colons, and six upper-case hex
    // digits.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral(R"(^Quillmoor Screen Recording \d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d [0-9A-F]{6}\.mov$)"))
            .match(name)
            .hasMatch())
        << name.toStdString();
    // The list must hold this one file and nothing else, so a partial movie left beside it would
    // fail the test.
    EXPECT_EQ(QDir(paths::moviesDirectory()).entryList(QDir::Files), QStringList{name});
    const auto inspection = inspectMovie(saved->url.toLocalFile());
    ASSERT_TRUE(inspection.has_value());
    EXPECT_EQ(inspection->audioStreams, 0);
    EXPECT_EQ(inspection->size, QGuiApplication::primaryScreen()->geometry().size());
}

}  // namespace
}  // namespace quillmoor
