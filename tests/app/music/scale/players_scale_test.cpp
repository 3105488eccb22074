// Media players at the most the app reads: 16 MPRIS players on a bus of the test's own,
// each changing its track and position as fast as the bus carries it, read by the real
// now-playing controller and shown by the music page and the compact music row, while
// the app's main-thread watchdog looks for stalls.

#include <gtest/gtest.h>

#include <QtWidgets/QVBoxLayout>

#include "app/controllers/music/now_playing_controller.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/dark_appearance.h"
#include "app/ui/view_environment.h"
#include "app/views/music/compact_music_slot.h"
#include "app/views/music/music_panel_view.h"
#include "app/store/store_test_support.h"
#include "support/fake_mpris_player.h"
#include "support/fake_timers.h"
#include "support/main_thread_stall_probe.h"
#include "support/private_bus.h"
#include "support/temp_home.h"

namespace quillmoor {
namespace {

using namespace Qt::StringLiterals;

constexpr int kPlayersScaleRounds = 200;

// A title as long as the controller keeps, naming its player and round.
QString playersScaleTitle(int player, int round) {
    const QString head = u"player %1 round %2 "_s.arg(player).arg(round);
    return head + QString(NowPlayingController::maximumText - head.size(), u'x');
}

TEST(PlayersScale, TheMostPlayersChangingTheirTracksAtOnceAreShownWithoutStalling) {
    testing::PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon is not available";
    testing::TempHome home;
    applyDarkAppearance();

    std::vector<std::unique_ptr<testing::FakeMprisPlayer>> players;
    for (int i = 0; i < NowPlayingController::maximumPlayers; ++i) {
        const QString suffix = u"scale%1"_s.arg(i, 2, 10, QChar(u'0'));
        auto player = std::make_unique<testing::FakeMprisPlayer>(bus.connect(), suffix, u"Player %1"_s.arg(i),
                                                                 suffix + u"-app"_s);
        player->track.title = playersScaleTitle(i, 0);
        player->track.artists = QStringList(8, QString(NowPlayingController::maximumText / 8, u'a'));
        player->track.album = QString(NowPlayingController::maximumText, u'b');
        player->track.length = 600'000'000;
        player->track.more.insert(u"mpris:artUrl"_s, u"file:///nowhere/art.png"_s);
        ASSERT_TRUE(player->join());
        players.push_back(std::move(player));
    }

    auto timers = std::make_shared<FakeTimers>();
    testing::FakeClock clock;
    StoreEnvironment environment = clock.environment();
    QDBusConnection connection = bus.connect();
    environment.music = [connection, timers] {
        NowPlayingPlatform platform;
        platform.bus = connection;
        platform.timers = timers;
        return std::make_unique<NowPlayingController>(NowPlayingController::ReadOverride(), platform);
    };
    QuillmoorStore store(true, environment);
    QWidget host;
    ViewContext context;
    ViewContext::attach(&host, &context);
    auto* layout = new QVBoxLayout(&host);
    auto* slot = new CompactMusicSlot(store, &host);
    auto* page = new MusicPanelView(store, &host);
    layout->addWidget(slot);
    layout->addWidget(page);
    host.resize(420, 640);
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.show();

    NowPlayingController& music = store.music();
    // The app has drawn its fonts and symbols long before the music page opens: the
    // empty page is drawn first, so the players' own work is what is timed.
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    testing::MainThreadStallProbe probe;
    music.start();
    music.setVisible(true);
    music.watch();
    timers->advance(0);
    ASSERT_TRUE(probe.runUntil([&] { return music.track().has_value(); }));

    // Every player changes its track and position each round and says so; the panel's
    // polling comes due now and then.
    for (int round = 1; round <= kPlayersScaleRounds; ++round) {
        for (int i = 0; i < int(players.size()); ++i) {
            players[i]->track.title = playersScaleTitle(i, round);
            players[i]->track.trackId = u"/org/mpris/MediaPlayer2/Track/%1"_s.arg(round);
            players[i]->track.position = qlonglong(round) * 1'000'000;
            players[i]->announce();
        }
        probe.runFor(std::chrono::milliseconds(5));
        // Each round a pause after a read apart, so every round's changes may be read.
        timers->advance(NowPlayingController::noticeSpacing);
        if (round % 20 == 0)
            timers->advance(NowPlayingController::pollInterval);
    }
    // Once the changes stop, the shown track is the last round's.
    const auto last = [&] {
        return music.track() && music.track()->title.startsWith(u"player "_s) &&
               music.track()->title.contains(u" round %1 "_s.arg(kPlayersScaleRounds));
    };
    ASSERT_TRUE(probe.runUntil([&] {
        if (!last())
            music.playerChanged();
        return last();
    })) << (music.track() ? music.track()->title.left(40).toStdString() : "no track");
    EXPECT_FALSE(music.lastError());
    // The changes were read as they came, not once at the end.
    int reads = 0;
    for (const auto& player : players)
        reads += player->reads;
    EXPECT_GT(reads, 4 * int(players.size()));
    ASSERT_TRUE(probe.runUntil([&] { return page->shownTrack() == music.track(); }));
    EXPECT_EQ(slot->shownTrack(), music.track());
    EXPECT_EQ(slot->firstLine(), music.track()->title);
    EXPECT_TRUE(probe.noStall("players"));
    music.stop();
    testing::settle(store);
}

}  // namespace
}  // namespace quillmoor
