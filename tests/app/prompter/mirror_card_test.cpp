/*
 * Checks what MirrorCard shows for the states of its CameraMirror, and how its button and its
 * hiding act back on the mirror. A fake session plays the camera: its answer, once the event loop
 * has run, turns a starting mirror on or unavailable, and its show() hands a frame to the preview.
 * The render() helper shows the card, lets waiting events run and saves pictures, so visibility
 * and pixels are read after it.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtMultimedia/QVideoFrame>
#include <QtMultimedia/QVideoFrameFormat>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>

#include "app/ui/hook_sheet_parts.h"
#include "app/controllers/prompter/camera_mirror.h"
#include "app/views/prompter/mirror_card.h"
#include "app/ui/module_chrome.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/prompter/camera_mirror_fakes.h"
#include "../sources/view_pictures.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

using State = CameraMirror::State;

// A camera picture whose left half is red and right half blue.
QVideoFrame splitFrame(QSize size) {
    QVideoFrame frame(QVideoFrameFormat(size, QVideoFrameFormat::Format_BGRA8888));
    frame.map(QVideoFrame::WriteOnly);
    for (int y = 0; y < size.height(); ++y) {
        // Rows are bytesPerLine() apart, which can be more than 4 * width when the buffer pads its
        // rows.
        uchar* line = frame.bits(0) + y * frame.bytesPerLine(0);
        for (int x = 0; x < size.width(); ++x) {
            const bool left = x < size.width() / 2;
            uchar* pixel = line + 4 * x;
            // The format stores blue first, so index 0 is blue and index 2 is red. At a width of
            // 640, columns 0 to 319 are red and 320 to 639 blue.
            pixel[0] = left ? 0 : 255;  // blue
            pixel[1] = 0;
            pixel[2] = left ? 255 : 0;  // red
            pixel[3] = 255;
        }
    }
    // Ends the write mapping before the frame is handed on to be read.
    frame.unmap();
    return frame;
}

class MirrorCardTest : public ::testing::Test {
protected:
    testing::FakeMirrorSession* m_session = nullptr;
    std::unique_ptr<CameraMirror> m_mirror;
    std::unique_ptr<MirrorCard> m_card;

    void SetUp() override {
        auto session = std::make_unique<testing::FakeMirrorSession>();
        m_session = session.get();
        m_mirror = std::make_unique<CameraMirror>(std::move(session), [] { return false; });
        m_card = std::make_unique<MirrorCard>(*m_mirror);
        // Lets isVisible() become true without a window appearing on the desktop.
        m_card->setAttribute(Qt::WA_DontShowOnScreen);
        m_card->resize(440, 240);
    }
    // The card was built on a reference to the mirror, so it goes first.
    void TearDown() override { m_card.reset(); }
    QImage render(const QString& name) {
        m_card->show();
        QCoreApplication::processEvents();
        return testing::savePictures(*m_card, name, 440);
    }
};

TEST_F(MirrorCardTest, AFailedCameraOffersTryAgain) {
    m_mirror->start();
    m_session->answer(false);
    QCoreApplication::processEvents();
    ASSERT_EQ(m_mirror->state(), State::unavailable);
    render(u"mirror-card-unavailable"_s);
    ModuleEmptyState* state = m_card->unavailableState();
    ASSERT_TRUE(state->isVisible());
    EXPECT_EQ(state->messageLabel()->accessibleName(), u"No camera is available. Another app may be using it."_s);
    ASSERT_NE(state->actionButton(), nullptr);
    EXPECT_EQ(state->actionButton()->text(), u"Try again"_s);
    state->actionButton()->click();
    // One start from the test and one from the click. The new state is there at once, before the
    // session answers.
    EXPECT_EQ(m_session->starts, 2);
    EXPECT_EQ(m_mirror->state(), State::starting);
    EXPECT_TRUE(m_card->progress()->isVisible());
}

TEST_F(MirrorCardTest, RefusedAccessSaysHowToGetItWithoutAButton) {
    // Set directly, because this fixture's access check never refuses and start() could not lead
    // here.
    m_mirror->setState(State::denied);
    render(u"mirror-card-denied"_s);
    ModuleEmptyState* state = m_card->deniedState();
    ASSERT_TRUE(state->isVisible());
    EXPECT_EQ(state->messageLabel()->accessibleName(),
              u"Camera access is off for Quillmoor. Join the video group, then try again."_s);
    EXPECT_EQ(state->actionButton(), nullptr);
}

TEST_F(MirrorCardTest, TheRunningCameraIsShownMirrored) {
    m_mirror->start();
    render(u"mirror-card-starting"_s);
    EXPECT_TRUE(m_card->progress()->isVisible());
    m_session->answer(true);
    QCoreApplication::processEvents();
    ASSERT_EQ(m_mirror->state(), State::on);
    EXPECT_FALSE(m_card->progress()->isVisible());
    EXPECT_EQ(m_card->preview()->accessibleName(), u"Camera preview"_s);
    // A wider picture than the card: filled, cropped at the sides, never squeezed.
    m_session->show(splitFrame({640, 240}));
    ASSERT_FALSE(m_card->preview()->picture().isNull());
    // The frame is as high as the card, 240, and 200 wider than its 440.
    const QImage image = render(u"mirror-card-on"_s);
    const int y = image.height() / 2;
    // The camera's left (red) shows on the right, like a looking glass.
    EXPECT_EQ(image.pixelColor(60, y), QColor(0, 0, 255));
    // Both samples lie 60 pixels in from an edge, well away from the middle where the colours
    // meet.
    EXPECT_EQ(image.pixelColor(image.width() - 60, y), QColor(255, 0, 0));
}

TEST_F(MirrorCardTest, LeavingTheScreenStopsTheCamera) {
    m_mirror->start();
    m_session->answer(true);
    QCoreApplication::processEvents();
    m_card->show();
    m_card->hide();
    EXPECT_EQ(m_mirror->state(), State::off);
    // At least one stop: how often the session is told does not matter here.
    EXPECT_GE(m_session->stops, 1);
}

}  // namespace
}  // namespace quillmoor
