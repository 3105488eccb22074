/*
 * Drives the Sounds pane through its real widgets, found by object name, and checks both what the
 * pane shows and what reaches the noise controller. The fixture gives every test fresh in-memory
 * preferences, a quiet player and a fake clock, so nothing is heard and stop times are
 * predictable. Clicks change the controller, and the pane's texts are mostly read after
 * settleSounds has let pending events run. Some tests also save pictures of the pane to the
 * gallery folder, without comparing them with anything.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QTimeZone>
#include <QtGui/QImage>
#include <QtWidgets/QLabel>

#include "app/controllers/sounds/noise_controller.h"
#include "app/views/sounds/sounds_pane.h"
#include "app/ui/pane_chrome.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_slider.h"
#include "app/ui/quillmoor_switch.h"
#include "core/foundation/preferences.h"
#include "support/fake_timers.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// Handling one event can post others, hence several rounds. Deferred deletes are sent by hand
// because processEvents leaves them waiting, and a widget due for deletion could otherwise still
// be found by name.
void settleSounds() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class SoundsPaneTest : public ::testing::Test {
protected:
    // The default locale belongs to the whole process and one test below changes it, so it is set
    // again before each test.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    Preferences m_defaults = Preferences::inMemory();
    // 9:00 in the local zone, so the stop time reads the same everywhere.
    std::shared_ptr<FakeTimers> m_timers = std::make_shared<FakeTimers>(
        double(QDateTime(QDate(2026, 12, 15), QTime(9, 0)).toSecsSinceEpoch()));
    // Declared last because it is built from the preferences and timers above, and its clock reads
    // m_timers through this. Members are destroyed in reverse order, so the controller also goes
    // before what it uses.
    NoiseController m_noise{m_defaults, std::make_shared<NoisePlayer>(NoisePlayer::quietOutput()), m_timers,
                             [this] { return m_timers->now(); }};

    // Saves the pane at single and double density: 560 wide gives images 560 and 1120 pixels
    // across. The pixel ratio must be set before rendering, so that the pane paints in its own
    // units and fills the larger image. Only children are drawn, not the window background, which
    // is why the image is filled with black first.
    void picture(SoundsPane& pane, const QString& name) {
        pane.resize(560, std::max(420, pane.sizeHint().height()));
        pane.show();
        settleSounds();
        QDir().mkpath(QString::fromUtf8(QUILLMOOR_GALLERY_DIR));
        for (const int scale : {1, 2}) {
            QImage image(pane.size() * scale, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(scale);
            image.fill(Qt::black);
            pane.render(&image, {}, {}, QWidget::DrawChildren);
            image.save(QString::fromUtf8(QUILLMOOR_GALLERY_DIR) + u"/sounds-"_s + name + u"@"_s +
                       QString::number(scale) + u"x.png"_s);
        }
    }

    QuillmoorButton* play(SoundsPane& pane) { return pane.findChild<QuillmoorButton*>(u"soundsPlay"_s); }
    QString status(SoundsPane& pane) { return pane.findChild<PaneHeader*>()->heading().status; }
    // Asks whether the button is hidden within the pane, so the answer does not depend on the pane
    // itself being on screen.
    bool offShown(SoundsPane& pane) {
        return pane.findChild<QuillmoorTextButton*>(u"soundsStopOff"_s)->isVisibleTo(&pane);
    }
};

TEST_F(SoundsPaneTest, TheStatusLineSaysWhatPlaysAndUntilWhen) {
    EXPECT_EQ(SoundsPane::status(m_noise), u"Generated on this computer, never streamed"_s);
    // State piles up from here on and nothing is switched off: playing takes the line over from
    // the focus pairing, and a stop time then extends the playing text. The clock stands at 9:00,
    // so 30 minutes give 9:30.
    m_noise.setWithFocus(true);
    EXPECT_EQ(SoundsPane::status(m_noise), u"Plays with your focus sessions"_s);
    m_noise.play();
    EXPECT_EQ(SoundsPane::status(m_noise), u"Pink noise playing"_s);
    m_noise.setSleepTimer(30);
    EXPECT_TRUE(SoundsPane::status(m_noise).startsWith(u"Pink noise · stops at 9:30"_s))
        << SoundsPane::status(m_noise).toStdString();
    // The C locale's short form carries seconds; the stop time never does.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(SoundsPane::status(m_noise), u"Pink noise · stops at 09:30"_s);
}

// A short panel (720-high screen, music slot shown) keeps the tiles' full height and lets
// the pane scroll instead of cutting their titles and summaries.
TEST_F(SoundsPaneTest, AShortPaneScrollsAndKeepsTheTilesWhole) {
    SoundsPane pane(m_noise);
    pane.resize(560, 260);
    pane.show();
    settleSounds();
    for (const char* name : {"soundsTile-white", "soundsTile-pink", "soundsTile-brown"}) {
        auto* tile = pane.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(tile, nullptr) << name;
        EXPECT_GE(tile->height(), 124) << name;
    }
    // Guards the other way out: a pane that grew to fit its tiles would pass the height checks
    // above without scrolling.
    EXPECT_LE(pane.height(), 260);
    QDir().mkpath(QString::fromUtf8(QUILLMOOR_GALLERY_DIR));
    QImage image(pane.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    pane.render(&image, {}, {}, QWidget::DrawChildren);
    image.save(QString::fromUtf8(QUILLMOOR_GALLERY_DIR) + u"/sounds-short@1x.png"_s);
}

TEST_F(SoundsPaneTest, IdleItOffersPinkAndTilesStartTheirColour) {
    SoundsPane pane(m_noise);
    picture(pane, u"idle"_s);
    EXPECT_EQ(status(pane), u"Generated on this computer, never streamed"_s);
    EXPECT_EQ(play(pane)->text(), u"Play Pink"_s);
    EXPECT_EQ(play(pane)->symbol(), u"play.fill"_s);
    EXPECT_FALSE(offShown(pane));
    EXPECT_FALSE(pane.findChild<QLabel*>(u"soundsError"_s)->isVisibleTo(&pane));
    // The checked tile marks the chosen colour, not a playing one: pink is checked while nothing
    // plays.
    EXPECT_TRUE(pane.findChild<QuillmoorCardButton*>(u"soundsTile-pink"_s)->isChecked());

    pane.findChild<QuillmoorCardButton*>(u"soundsTile-brown"_s)->click();
    settleSounds();
    EXPECT_TRUE(m_noise.playing());
    EXPECT_EQ(m_noise.color(), NoiseColor::brown);
    EXPECT_EQ(play(pane)->text(), u"Stop"_s);
    EXPECT_EQ(play(pane)->symbol(), u"stop.fill"_s);
    EXPECT_TRUE(pane.findChild<QuillmoorCardButton*>(u"soundsTile-brown"_s)->isChecked());
    EXPECT_FALSE(pane.findChild<QuillmoorCardButton*>(u"soundsTile-pink"_s)->isChecked());
    // Another tile while playing: the colour changes, the sound goes on.
    pane.findChild<QuillmoorCardButton*>(u"soundsTile-white"_s)->click();
    settleSounds();
    EXPECT_TRUE(m_noise.playing());
    EXPECT_EQ(m_noise.color(), NoiseColor::white);
}

TEST_F(SoundsPaneTest, AStopChoiceStartsTheNoiseAndOffClearsOnlyTheTime) {
    SoundsPane pane(m_noise);
    pane.show();
    auto* thirty = pane.findChild<QuillmoorTextButton*>(u"soundsStop30"_s);
    ASSERT_TRUE(thirty);
    EXPECT_EQ(thirty->text(), u"30m"_s);
    EXPECT_EQ(thirty->accessibleName(), u"Stop after 30 minutes"_s);
    // Nothing plays yet, so this one click must both start the noise and set its stop time.
    thirty->click();
    settleSounds();
    EXPECT_TRUE(m_noise.playing());
    EXPECT_TRUE(status(pane).startsWith(u"Pink noise · stops at "_s));
    EXPECT_TRUE(offShown(pane));
    picture(pane, u"stop-timer"_s);
    pane.findChild<QuillmoorTextButton*>(u"soundsStopOff"_s)->click();
    settleSounds();
    EXPECT_TRUE(m_noise.playing());
    EXPECT_FALSE(offShown(pane));
    EXPECT_EQ(status(pane), u"Pink noise playing"_s);
    // Stopping from the header clears the stop time too.
    pane.findChild<QuillmoorTextButton*>(u"soundsStop15"_s)->click();
    // The noise is still playing after Off, so the header button acts as Stop here. The 15 minutes
    // chosen just before must go with it, or Off would stay on show.
    play(pane)->click();
    settleSounds();
    EXPECT_FALSE(m_noise.playing());
    EXPECT_FALSE(offShown(pane));
}

TEST_F(SoundsPaneTest, VolumeAndPairingWriteTheController) {
    SoundsPane pane(m_noise);
    pane.show();
    auto* volume = pane.findChild<QuillmoorSlider*>(u"soundsVolumeSlider"_s);
    ASSERT_TRUE(volume);
    // Fresh preferences give the starting volume of 0.35, and one step of 0.05 takes it to 0.4.
    EXPECT_DOUBLE_EQ(volume->value(), 0.35);
    volume->adjust(0.05);
    EXPECT_DOUBLE_EQ(m_noise.volume(), 0.4);
    volume->setValue(0.98);
    // 0.98 and 0.05 would make 1.03; the controller must end at 1.0, the top of the range.
    volume->adjust(0.05);
    EXPECT_DOUBLE_EQ(m_noise.volume(), 1.0);
    auto* pairing = pane.findChild<QuillmoorSwitch*>(u"soundsWithFocus"_s);
    ASSERT_TRUE(pairing);
    EXPECT_EQ(pairing->text(), u"Start with focus sessions"_s);
    pairing->click();
    EXPECT_TRUE(m_noise.withFocus());
    settleSounds();
    // No noise was started in this test, so the line shows the pairing and not a playing colour.
    EXPECT_EQ(status(pane), u"Plays with your focus sessions"_s);
}

}  // namespace
}  // namespace quillmoor
