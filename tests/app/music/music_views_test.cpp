/*
 * Drives the music page, the compact slot, the level animation and the player icon cache, and
 * checks what they show. View tests publish a track to a store, let Qt's queued work run, then
 * find child widgets by object name and read their text or state. Time and seeks are faked: the
 * page gets its timers and seek callback from the fixture, so a test advances the clock by hand
 * and reads the recorded seeks. The page and slot tests also save pictures as they go. The icon
 * tests write desktop entries under a temporary home and delete them to tell a cached answer from
 * a fresh lookup.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtWidgets/QLabel>

#include "app/views/music/music_level.h"
#include "app/controllers/music/now_playing_controller.h"
#include "app/views/music/player_icon.h"
#include "app/views/music/compact_music_slot.h"
#include "app/views/music/music_line.h"
#include "app/views/music/music_panel_view.h"
#include "app/store/quillmoor_store.h"
#include "app/store/store_test_support.h"
#include "app/ui/module_chrome.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_slider.h"
#include "app/ui/surfaces.h"
#include "support/fake_timers.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// Runs queued updates and deferred deletions to the end. processEvents() called from outside a
// running event loop leaves deleteLater() objects alive, so their delete events are sent
// explicitly; otherwise findChild could still return a replaced widget. Three rounds are run
// because a deletion or rebuild can queue more work.
void settleMusicViews() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The view on the panel's black at 1x and 2x, saved for looking at.
void musicPicture(QWidget& view, const QString& name, QSize size) {
    view.resize(size);
    view.show();
    settleMusicViews();
    QDir().mkpath(QString::fromUtf8(QUILLMOOR_GALLERY_DIR));
    for (const int scale : {1, 2}) {
        // The image has size times scale pixels but keeps the view's logical size through the
        // pixel ratio: 560 by 360 at scale 2 is 1120 by 720 pixels, drawn with the same layout.
        QImage image(view.size() * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::black);
        // DrawChildren alone leaves out the window background, so the black fill shows wherever
        // the view paints nothing.
        view.render(&image, {}, {}, QWidget::DrawChildren);
        image.save(QString::fromUtf8(QUILLMOOR_GALLERY_DIR) + u"/music-"_s + name + u"@"_s + QString::number(scale) +
                   u"x.png"_s);
    }
}

// Gathers text by widget kind, first labels, then music lines, then buttons, so the order is not
// that on screen and callers should test for membership. isVisibleTo() asks whether a widget would
// show if the view did, so hidden children are skipped even when the view itself was never shown.
QStringList shownTexts(const QWidget& view) {
    QStringList shown;
    for (const QLabel* label : view.findChildren<QLabel*>())
        if (label->isVisibleTo(&view) && !label->text().isEmpty())
            shown << label->text();
    for (const MusicLine* line : view.findChildren<MusicLine*>())
        if (line->isVisibleTo(&view))
            shown << line->text();
    for (const QAbstractButton* button : view.findChildren<QAbstractButton*>())
        if (button->isVisibleTo(&view) && !button->text().isEmpty())
            shown << button->text();
    return shown;
}

// Progress and duration are in seconds. Pass a null album for a track that has none.
NowPlayingTrack songTrack(bool playing, double progress, double duration, QString album = u"Album"_s) {
    NowPlayingTrack track;
    track.title = u"Long Song"_s;
    track.artist = u"The Band"_s;
    track.album = std::move(album);
    track.isPlaying = playing;
    track.progress = progress;
    track.duration = duration;
    track.source = u"rhythmbox"_s;
    return track;
}

// Member order matters: m_clock must exist before m_store, whose initializer takes its
// environment, and m_home is built before the store and destroyed after it. m_timers is shared
// with the page, so timers the page leaves behind can still be advanced once it is gone.
class MusicViewsTest : public ::testing::Test {
protected:
    testing::TempHome m_home;
    testing::FakeClock m_clock;
    QuillmoorStore m_store{false, m_clock.environment()};
    std::shared_ptr<FakeTimers> m_timers = std::make_shared<FakeTimers>();
    QList<double> m_seeks;

    std::unique_ptr<MusicPanelView> page() {
        MusicPanelView::Options options;
        options.timers = m_timers;
        // Records the seek in seconds in place of sending it to a player. It captures the fixture,
        // not the page, so it stays valid after the page is destroyed.
        options.seek = [this](double seconds) { m_seeks << seconds; };
        return std::make_unique<MusicPanelView>(m_store, options);
    }
};

TEST(MusicTimeText, MinutesAndSecondsWithoutAnHourField) {
    // Minutes run past 59 instead of rolling into hours: 3725 s is 62 * 60 + 5, so 62:05.
    // Fractions are cut off, not rounded, so 59.99 stays 0:59. Negative, NaN and infinite times
    // all read 0:00.
    const std::pair<double, const char*> cases[] = {
        {0, "0:00"},     {5, "0:05"},     {65, "1:05"},    {3725, "62:05"},
        {59.99, "0:59"}, {-3, "0:00"},    {std::numeric_limits<double>::quiet_NaN(), "0:00"},
        {std::numeric_limits<double>::infinity(), "0:00"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(MusicPanelView::timeText(seconds), QString::fromLatin1(text)) << seconds;
}

TEST_F(MusicViewsTest, MusicOffOffersToTurnItOn) {
    auto view = page();
    musicPicture(*view, u"off"_s, {560, 360});
    auto* off = view->findChild<ModuleEmptyState*>(u"musicOff"_s);
    ASSERT_TRUE(off);
    // The closing < is part of the match: the message is markup, and the sentence must end right
    // where a tag begins.
    EXPECT_TRUE(off->messageLabel()->text().contains(u"Enable controls for any media player running on this computer.<"_s));
    ASSERT_TRUE(off->actionButton());
    EXPECT_EQ(off->actionButton()->text(), u"Turn On Music Controls"_s);
    EXPECT_FALSE(view->findChild<QWidget*>(u"musicFooter"_s));
    off->actionButton()->click();
    settleMusicViews();
    EXPECT_TRUE(m_store.musicEnabled());
    // Switched on with no track published, the page shows its empty state and the footer, but no
    // transport buttons.
    EXPECT_TRUE(view->findChild<ModuleEmptyState*>(u"musicNothing"_s));
    EXPECT_TRUE(view->findChild<QWidget*>(u"musicFooter"_s));
    EXPECT_FALSE(view->findChild<QWidget*>(u"musicTransport"_s));
    musicPicture(*view, u"no-track"_s, {560, 360});
}

TEST_F(MusicViewsTest, ATrackShowsItsLinesPlayheadAndTransport) {
    m_store.setMusicEnabled(true);
    // Published before the page exists, so this covers a page that picks up the current track
    // while being built. 1200 s reads 20:00 and puts the slider at 1200 / 3725, about 0.32.
    m_store.music().publish(songTrack(false, 1200, 3725));
    auto view = page();
    musicPicture(*view, u"paused"_s, {560, 420});
    const QStringList shown = shownTexts(*view);
    for (const QString& text : {u"Long Song"_s, u"The Band"_s, u"Album"_s, u"20:00"_s, u"62:05"_s,
                                u"Turn off music controls"_s})
        EXPECT_TRUE(shown.contains(text)) << text.toStdString() << " in " << shown.join(u" | ").toStdString();
    auto* slider = view->findChild<QuillmoorSlider*>(u"musicPlayhead"_s);
    ASSERT_TRUE(slider);
    EXPECT_TRUE(slider->isEnabled());
    EXPECT_NEAR(slider->value(), 1200.0 / 3725, 1e-9);
    auto* playPause = view->findChild<QuillmoorButton*>(u"musicPlayPause"_s);
    ASSERT_TRUE(playPause);
    EXPECT_EQ(playPause->accessibleName(), u"Play"_s);
    EXPECT_EQ(playPause->findChild<SymbolView*>()->symbol(), u"play.fill"_s);
    m_store.music().publish(songTrack(true, 1200, 3725));
    settleMusicViews();
    // Looked up again, because the earlier pointer may not outlive an update of the transport.
    playPause = view->findChild<QuillmoorButton*>(u"musicPlayPause"_s);
    EXPECT_EQ(playPause->accessibleName(), u"Pause"_s);
    EXPECT_EQ(playPause->findChild<SymbolView*>()->symbol(), u"pause.fill"_s);

    // Music off: the footer goes, an error stays.
    m_store.setMusicEnabled(false);
    settleMusicViews();
    EXPECT_TRUE(view->findChild<ModuleEmptyState*>(u"musicOff"_s));
    EXPECT_FALSE(view->findChild<QWidget*>(u"musicFooter"_s));
}

TEST_F(MusicViewsTest, TheDurationDecidesThePlayhead) {
    m_store.setMusicEnabled(true);
    struct Case {
        const char* name;
        NowPlayingTrack track;
        bool enabled;
        double value;
        const char* elapsed;
        const char* duration;
        bool album;
    };
    // Without a duration there is no fraction to show, so the slider is disabled at 0 while the
    // elapsed time still reads 0:42. Past the end, 250 / 200 is held to 1, yet the elapsed label
    // keeps the reported 4:10. The first case also has no album, so its album line must be absent.
    const Case cases[] = {
        {"no duration", songTrack(true, 42, 0, QString()), false, 0, "0:42", "0:00", false},
        {"past the end", songTrack(true, 250, 200), true, 1, "4:10", "3:20", true},
    };
    for (const Case& c : cases) {
        m_store.music().publish(c.track);
        auto view = page();
        musicPicture(*view, QString::fromLatin1(c.name).replace(u' ', u'-'), {560, 420});
        auto* slider = view->findChild<QuillmoorSlider*>(u"musicPlayhead"_s);
        ASSERT_TRUE(slider) << c.name;
        EXPECT_EQ(slider->isEnabled(), c.enabled) << c.name;
        EXPECT_DOUBLE_EQ(slider->value(), c.value) << c.name;
        EXPECT_EQ(view->findChild<QLabel*>(u"musicElapsed"_s)->text(), QString::fromLatin1(c.elapsed)) << c.name;
        EXPECT_EQ(view->findChild<QLabel*>(u"musicDuration"_s)->text(), QString::fromLatin1(c.duration)) << c.name;
        EXPECT_EQ(view->findChild<MusicLine*>(u"musicAlbum"_s) != nullptr, c.album) << c.name;
        EXPECT_TRUE(view->findChild<MusicLine*>(u"musicArtist"_s)) << c.name;
    }
}

TEST_F(MusicViewsTest, QuickSliderMovesSendOneSeekAndHoldThePositionAfterIt) {
    m_store.setMusicEnabled(true);
    m_store.music().publish(songTrack(true, 10, 200));
    auto view = page();
    view->show();
    // This pointer is used until the end of the test, across a new reading, so the page must keep
    // the same slider while the track plays on.
    auto* slider = view->findChild<QuillmoorSlider*>(u"musicPlayhead"_s);
    ASSERT_TRUE(slider);
    // Moves come 0.1 s apart, each restarting the 0.35 s wait, so nothing is sent at 0.3 s. The
    // label already follows the last move: 0.5 of 200 s is 1:40.
    for (const double fraction : {0.1, 0.2, 0.5}) {
        view->scrubTo(fraction);
        m_timers->advance(0.1);
    }
    EXPECT_TRUE(m_seeks.isEmpty());
    EXPECT_EQ(view->findChild<QLabel*>(u"musicElapsed"_s)->text(), u"1:40"_s);
    // Now 0.35 s have passed since the last move, so one seek goes out, for 100 s; the positions
    // 20 and 40 are never sent.
    m_timers->advance(0.25);
    EXPECT_EQ(m_seeks, QList<double>{100});
    // A new reading within 1.5 s does not move the chosen position.
    m_store.music().publish(songTrack(true, 11, 200));
    settleMusicViews();
    EXPECT_DOUBLE_EQ(slider->value(), 0.5);
    // A move 1 s after the seek keeps its own position until its seek and 1.5 s more.
    m_timers->advance(1.0);
    view->scrubTo(0.25);
    // The first hold would end 1.5 s after its seek, which falls inside this step. The new move
    // must survive that, and its own seek, 0.25 of 200 s, goes out 0.35 s in.
    m_timers->advance(0.6);
    EXPECT_EQ(m_seeks, (QList<double>{100, 50}));
    EXPECT_DOUBLE_EQ(slider->value(), 0.25);
    m_timers->advance(1.2);  // 1.45 s after its seek
    EXPECT_TRUE(view->scrub().has_value());
    m_timers->advance(0.1);
    EXPECT_FALSE(view->scrub().has_value());
    // With the hold over, the slider returns to the latest reading, 11 of 200 s, without a new
    // publish.
    EXPECT_DOUBLE_EQ(slider->value(), 11.0 / 200);
}

TEST_F(MusicViewsTest, LeavingThePageStillSendsTheWaitingSeek) {
    m_store.setMusicEnabled(true);
    m_store.music().publish(songTrack(true, 10, 200));
    auto view = page();
    view->scrubTo(0.75);
    // The page is destroyed while its seek is still waiting. The timer must carry all it needs for
    // the 150 s seek without touching the page, and must leave no timer pending afterwards.
    view.reset();
    m_timers->advance(0.35);
    EXPECT_EQ(m_seeks, QList<double>{150});
    m_timers->advance(2);
    EXPECT_EQ(m_timers->pending(), 0);
}

TEST_F(MusicViewsTest, TheSlotNamesWhatPlaysAndOpensTheMusicPage) {
    m_store.setMusicEnabled(true);
    CompactMusicSlot slot(m_store);
    musicPicture(slot, u"slot-nothing"_s, {440, CompactMusicSlot::rowHeight});
    // With no track, both lines fall back to fixed texts and the transport is absent, but the
    // button keeps a name and description for screen readers.
    EXPECT_EQ(slot.firstLine(), u"Nothing playing"_s);
    EXPECT_EQ(slot.secondLine(), u"Media player"_s);
    EXPECT_EQ(slot.openButton()->accessibleName(), u"Nothing playing"_s);
    EXPECT_EQ(slot.openButton()->accessibleDescription(), u"Opens music controls"_s);
    EXPECT_FALSE(slot.findChild<QWidget*>(u"musicSlotTransport"_s));

    m_store.music().publish(songTrack(true, 10, 200));
    settleMusicViews();
    musicPicture(slot, u"slot-playing"_s, {440, CompactMusicSlot::rowHeight});
    EXPECT_EQ(slot.firstLine(), u"Long Song"_s);
    EXPECT_EQ(slot.secondLine(), u"The Band"_s);
    EXPECT_EQ(slot.openButton()->accessibleName(), u"Long Song, The Band"_s);
    auto* playPause = slot.findChild<QuillmoorButton*>(u"musicSlotPlayPause"_s);
    ASSERT_TRUE(playPause);
    EXPECT_EQ(playPause->accessibleName(), u"Pause music"_s);
    EXPECT_EQ(playPause->symbol(), u"pause.fill"_s);
    m_store.music().publish(songTrack(false, 10, 200));
    settleMusicViews();
    playPause = slot.findChild<QuillmoorButton*>(u"musicSlotPlayPause"_s);
    EXPECT_EQ(playPause->accessibleName(), u"Play music"_s);
    EXPECT_EQ(playPause->symbol(), u"play.fill"_s);

    // The click changes the store's detail, which is what selects the page; the slot opens no view
    // itself.
    slot.openButton()->click();
    EXPECT_EQ(m_store.detail(), QuillmoorDetail::music());

    // A self-check's fixture track wins over the player's.
    QuillmoorStore check(true, m_clock.environment());
    check.music().publish(songTrack(true, 10, 200));
    NowPlayingTrack fixture = songTrack(true, 1, 2);
    fixture.title = u"Fixture"_s;
    check.setDiagnosticMusic(fixture);
    CompactMusicSlot checked(check);
    EXPECT_EQ(checked.firstLine(), u"Fixture"_s);
}

TEST(MusicLevelMotion, MovesOnlyWhilePlayingWithMotionAndFullPower) {
    struct Case {
        bool playing;
        bool reduce;
        PowerMode mode;
        bool moves;
    };
    // One case meets all three conditions and each of the others breaks exactly one, so a failure
    // points to the condition that was ignored.
    const Case cases[] = {
        {true, false, PowerMode::full, true},      {false, false, PowerMode::full, false},
        {true, true, PowerMode::full, false},      {true, false, PowerMode::saver, false},
        {true, false, PowerMode::minimal, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MusicLevel::moves(c.playing, c.reduce, c.mode), c.moves);
        MusicLevel level(c.playing);
        level.setPowerMode(c.mode);
        level.setReduceMotion(c.reduce);
        EXPECT_EQ(level.animating(), c.moves);
        // No events run between setup and this check, so even a level that is animating is still
        // on frame 0.
        EXPECT_EQ(level.frame(), 0);
    }
    // A change of mode stops it at once.
    MusicLevel level(true);
    level.setPowerMode(PowerMode::full);
    ASSERT_TRUE(level.animating());
    level.setPowerMode(PowerMode::saver);
    EXPECT_FALSE(level.animating());
    // Back to full power first, so that the stop below can come from the pause alone.
    level.setPowerMode(PowerMode::full);
    level.setPlaying(false);
    EXPECT_FALSE(level.animating());
}

// Answers outlive a single call and are kept by player name, so names here must not be reused by
// other tests in the same process, or an earlier answer would be returned.
TEST(PlayerIconCache, ADesktopEntrysIconIsLookedUpOncePerRun) {
    testing::TempHome home;
    const QString applications = home.path() + u"/.local/share/applications"_s;
    ASSERT_TRUE(QDir().mkpath(applications));
    // Points the desktop entry search at the temporary home; it must be set before the first
    // lookup, as that answer is kept.
    qputenv("XDG_DATA_HOME", (home.path() + u"/.local/share"_s).toUtf8());
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    const QString iconPath = home.path() + u"/player.png"_s;
    ASSERT_TRUE(picture.save(iconPath));
    const auto writeEntry = [&](const QString& name) {
        QFile file(applications + u"/"_s + name + u".desktop"_s);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The icon is an absolute path to a real image, so the result does not hang on the icon
        // theme installed on the machine.
        file.write("[Desktop Entry]\nType=Application\nName=Player\nIcon=" + iconPath.toUtf8() + "\n");
    };
    writeEntry(u"quillmoor-test-player"_s);
    EXPECT_TRUE(PlayerIcon::hasOwnIcon(u"quillmoor-test-player"_s));
    // Gone from disk: the first answer stands.
    QFile::remove(applications + u"/quillmoor-test-player.desktop"_s);
    EXPECT_TRUE(PlayerIcon::hasOwnIcon(u"quillmoor-test-player"_s));
    // A miss is kept too: installing the player later changes nothing until the next run.
    EXPECT_FALSE(PlayerIcon::hasOwnIcon(u"quillmoor-test-later"_s));
    writeEntry(u"quillmoor-test-later"_s);
    EXPECT_FALSE(PlayerIcon::hasOwnIcon(u"quillmoor-test-later"_s));
    // Names that are paths are never looked up.
    EXPECT_FALSE(PlayerIcon::hasOwnIcon(u"../quillmoor-test-later"_s));
}

TEST(PlayerIconCache, KeepsOnlyThePlayersAskedForLast) {
    testing::TempHome home;
    const QString applications = home.path() + u"/.local/share/applications"_s;
    ASSERT_TRUE(QDir().mkpath(applications));
    qputenv("XDG_DATA_HOME", (home.path() + u"/.local/share"_s).toUtf8());
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    const QString iconPath = home.path() + u"/player.png"_s;
    ASSERT_TRUE(picture.save(iconPath));
    {
        QFile file(applications + u"/quillmoor-test-radio.desktop"_s);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=Radio\nIcon=" + iconPath.toUtf8() + "\n");
    }
    ASSERT_TRUE(PlayerIcon::hasOwnIcon(u"quillmoor-test-radio"_s));
    // From here on, a true answer for the radio can come from the cache alone.
    QFile::remove(applications + u"/quillmoor-test-radio.desktop"_s);

    // A day of players coming and going: the radio is asked for between them and stays.
    for (int player = 0; player < 1000; ++player) {
        (void)PlayerIcon::hasOwnIcon(u"org.example.Player%1"_s.arg(player));
        EXPECT_TRUE(PlayerIcon::hasOwnIcon(u"quillmoor-test-radio"_s)) << player;
        ASSERT_LE(PlayerIcon::cachedEntries(), PlayerIcon::cachedPlayers);
    }
    // Pushed out by as many others, it is looked up again: its entry is gone.
    for (int player = 0; player < PlayerIcon::cachedPlayers; ++player)
        (void)PlayerIcon::hasOwnIcon(u"org.example.Other%1"_s.arg(player));
    EXPECT_FALSE(PlayerIcon::hasOwnIcon(u"quillmoor-test-radio"_s));
}

}  // namespace
}  // namespace quillmoor
