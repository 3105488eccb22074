#include "app/controllers/sounds/noise_player.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QMutex>
#include <QtCore/QProcess>
#include <QtCore/QThread>
#include <QtTest/QTest>

#include "app/controllers/sounds/noise_controller.h"
#include "app/platform/sound_engine_home.h"
#include "support/fake_timers.h"
#include "support/hang_guard.h"
#include "support/private_sound_server.h"

namespace quillmoor {
namespace {

TEST(NoiseRender, FadesInLinearlyThenPlaysTheSynthsOwnSamples) {
    struct Case {
        int rate;
        qint64 fade;
    };
    for (const Case c : {Case{48000, 19200}, Case{44100, 17640}, Case{0, 19200}, Case{-1, 19200}}) {
        NoiseRenderState state(NoiseColor::pink, 7, c.rate);
        EXPECT_EQ(state.fadeSamples(), c.fade) << c.rate;
        std::vector<float> out(size_t(c.fade) + 500);
        // Two renders, split inside the fade: the fade carries across buffers.
        state.render(std::span<float>(out.data(), 1000));
        state.render(std::span<float>(out.data() + 1000, out.size() - 1000));
        NoiseSynth synth(NoiseColor::pink, 7);
        EXPECT_EQ(out[0], 0.0F) << c.rate;
        for (size_t i = 0; i < out.size(); ++i) {
            const float own = synth.next();
            const float gain =
                qint64(i) < c.fade ? 1.0F - float(c.fade - qint64(i)) / float(c.fade) : 1.0F;
            ASSERT_EQ(out[i], gain * own) << c.rate << " sample " << i;
        }
        EXPECT_EQ(state.fadeRemaining(), 0);
    }
}

TEST(NoiseRender, TheFadeOutStepsTenthsOfTheStartingVolume) {
    for (int step = 1; step <= NoiseFadeOut::steps; ++step)
        EXPECT_FLOAT_EQ(NoiseFadeOut::volume(0.5F, step), 0.5F * (1.0F - float(step) / 10.0F));
    EXPECT_EQ(NoiseFadeOut::volume(0.5F, 11), 0.0F);
    // The first step comes at once, so the tenth 270 ms later.
    EXPECT_EQ((NoiseFadeOut::steps - 1) * NoiseFadeOut::intervalMs, 270);
}

// Outputs that record what the player did to them, from the player's thread.
struct NoiseOutputLog {
    QMutex lock;
    int made = 0;
    int alive = 0;
    std::vector<float> madeAt;  // the volume each output was made with
    std::vector<float> volumes;  // each volume the player set, in order
    std::optional<QString> failWith;
    // The next volume change finds the output stopped on its own, for this reason.
    std::optional<QString> stopWith;

    NoiseOutputFactory factory() {
        return [this](NoiseColor, float volume) -> std::expected<std::unique_ptr<NoiseOutput>, QString> {
            QMutexLocker locked(&lock);
            if (failWith)
                return std::unexpected(*failWith);
            ++made;
            ++alive;
            madeAt.push_back(volume);
            return std::make_unique<Output>(*this, volume);
        };
    }

    class Output final : public NoiseOutput {
    public:
        Output(NoiseOutputLog& log, float volume) : m_log(log), m_volume(volume) {}
        ~Output() override {
            QMutexLocker locked(&m_log.lock);
            --m_log.alive;
        }
        float volume() const override { return m_volume; }
        void setVolume(float volume) override {
            m_volume = volume;
            std::optional<QString> stop;
            {
                QMutexLocker locked(&m_log.lock);
                m_log.volumes.push_back(volume);
                stop = std::exchange(m_log.stopWith, std::nullopt);
            }
            if (stop)
                stoppedOnItsOwn(*stop);
        }

    private:
        NoiseOutputLog& m_log;
        float m_volume;
    };

    int aliveNow() {
        QMutexLocker locked(&lock);
        return alive;
    }
};

struct NoiseCallbacks {
    QMutex lock;
    int successes = 0;
    QStringList failures;
    int interruptions = 0;

    NoisePlayer::Failed failed() {
        return [this](const std::optional<QString>& error) {
            QMutexLocker locked(&lock);
            if (error)
                failures << *error;
            else
                ++successes;
        };
    }
    NoisePlayer::Interrupted interrupted() {
        return [this] {
            QMutexLocker locked(&lock);
            ++interruptions;
        };
    }
    int total() {
        QMutexLocker locked(&lock);
        return successes + int(failures.size()) + interruptions;
    }
};

// Returns once the player's thread has done all that was asked of it before the call.
bool playerThreadTurned() {
    auto turned = std::make_shared<std::atomic<bool>>(false);
    QMetaObject::invokeMethod(
        QAbstractEventDispatcher::instance(soundEngineThread()), [turned] { turned->store(true); },
        Qt::QueuedConnection);
    return QTest::qWaitFor([&] { return turned->load(); }, 60'000);
}

// The volumes the player has set so far, once there are `count` of them.
std::vector<float> volumesOnceThereAre(NoiseOutputLog& log, size_t count) {
    if (!QTest::qWaitFor([&] {
            QMutexLocker locked(&log.lock);
            return log.volumes.size() >= count;
        }, 60'000))
        ADD_FAILURE() << "no volume change number " << count;
    QMutexLocker locked(&log.lock);
    return log.volumes;
}

// The first `steps` volumes of a fade-out from `start`: a tenth of it less each step.
std::vector<float> fadeOutFrom(float start, int steps) {
    std::vector<float> volumes;
    for (int step = 1; step <= steps; ++step)
        volumes.push_back(start * (1.0F - float(step) / 10.0F));
    return volumes;
}

constexpr double fadeInterval = NoiseFadeOut::intervalMs / 1000.0;

TEST(NoisePlayerThread, StopFadesOutInTenStepsOnlyAsTheClockMoves) {
    testing::HangGuard guard("noise fade-out");
    const auto timers = std::make_shared<ThreadFakeTimers>();
    NoiseOutputLog log;
    NoiseCallbacks calls;
    NoisePlayer player(log.factory(), timers);
    player.play(NoiseColor::white, 0.5F, calls.interrupted(), calls.failed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.running(); }, 60'000));
    // Playing, it keeps the volume it started at and waits for nothing.
    ASSERT_TRUE(playerThreadTurned());
    EXPECT_EQ(timers->pending(), 0);
    EXPECT_EQ(volumesOnceThereAre(log, 0), std::vector<float>{});

    player.stop();
    player.setVolume(0.9F);  // during the fade: ignored
    // The first step comes at once; the next waits for the clock, however long it takes.
    EXPECT_EQ(volumesOnceThereAre(log, 1), fadeOutFrom(0.5F, 1));
    ASSERT_TRUE(playerThreadTurned());
    EXPECT_EQ(volumesOnceThereAre(log, 1), fadeOutFrom(0.5F, 1));
    EXPECT_EQ(timers->waits(), std::vector<double>{fadeInterval});
    timers->advance(fadeInterval - 0.001);
    ASSERT_TRUE(playerThreadTurned());
    EXPECT_EQ(volumesOnceThereAre(log, 1), fadeOutFrom(0.5F, 1));
    timers->advance(0.001);
    EXPECT_EQ(volumesOnceThereAre(log, 2), fadeOutFrom(0.5F, 2));

    // Part way: a step per interval of the clock, and the noise still plays.
    for (size_t step = 3; step <= 5; ++step) {
        timers->advance(fadeInterval);
        EXPECT_EQ(volumesOnceThereAre(log, step), fadeOutFrom(0.5F, int(step)));
    }
    ASSERT_TRUE(playerThreadTurned());
    EXPECT_EQ(volumesOnceThereAre(log, 5), fadeOutFrom(0.5F, 5));
    EXPECT_TRUE(player.running());
    EXPECT_EQ(log.aliveNow(), 1);

    // The tenth, silent step comes 270 ms of the clock after the stop and ends the noise.
    for (size_t step = 6; step <= 10; ++step) {
        timers->advance(fadeInterval);
        EXPECT_EQ(volumesOnceThereAre(log, step), fadeOutFrom(0.5F, int(step)));
    }
    EXPECT_NEAR(timers->now(), 0.27, 1e-9);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player.running(); }, 60'000));
    EXPECT_EQ(timers->pending(), 0);
    timers->advance(fadeInterval);
    ASSERT_TRUE(playerThreadTurned());
    EXPECT_EQ(volumesOnceThereAre(log, 10).size(), 10U);
    EXPECT_EQ(volumesOnceThereAre(log, 10).back(), 0.0F);
    EXPECT_EQ(log.aliveNow(), 0);
    QMutexLocker locked(&calls.lock);
    EXPECT_EQ(calls.successes, 1);
}

TEST(NoisePlayerThread, AStartDuringTheFadeOutEndsTheFade) {
    testing::HangGuard guard("noise start during a fade-out");
    const auto timers = std::make_shared<ThreadFakeTimers>();
    NoiseOutputLog log;
    NoiseCallbacks calls;
    NoisePlayer player(log.factory(), timers);
    player.play(NoiseColor::pink, 0.8F, calls.interrupted(), calls.failed());
    player.stop();
    EXPECT_EQ(volumesOnceThereAre(log, 1), fadeOutFrom(0.8F, 1));
    timers->advance(fadeInterval);
    EXPECT_EQ(volumesOnceThereAre(log, 2), fadeOutFrom(0.8F, 2));
    player.play(NoiseColor::pink, 0.3F, calls.interrupted(), calls.failed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls.total() == 2; }, 60'000));
    // The fade's wait went with it: the clock moves on and the new noise keeps its volume.
    EXPECT_EQ(timers->pending(), 0);
    for (int i = 0; i < 10; ++i)
        timers->advance(fadeInterval);
    ASSERT_TRUE(playerThreadTurned());
    EXPECT_EQ(volumesOnceThereAre(log, 2), fadeOutFrom(0.8F, 2));
    EXPECT_TRUE(player.running());
    QMutexLocker locked(&log.lock);
    EXPECT_EQ(log.madeAt, (std::vector<float>{0.8F, 0.3F}));
    EXPECT_EQ(log.alive, 1);
}

TEST(NoisePlayerThread, SilenceStopsAtOnceAndCallsNothingBack) {
    testing::HangGuard guard("noise silence");
    NoiseOutputLog log;
    NoiseCallbacks calls;
    NoisePlayer player(log.factory());
    player.play(NoiseColor::brown, 0.4F, calls.interrupted(), calls.failed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls.total() == 1; }, 60'000));
    // From another thread, as the watchdog calls it.
    QThread* watchdog = QThread::create([&] { player.silence(); });
    watchdog->start();
    watchdog->wait();
    delete watchdog;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player.running(); }, 60'000));
    player.outputChanged(true);  // nothing plays: no interruption either
    player.stop();
    // The player does what it is asked in order: a later start's answer shows that
    // everything before it is done, without waiting on the clock.
    NoiseCallbacks later;
    player.play(NoiseColor::brown, 0.4F, later.interrupted(), later.failed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return later.total() == 1; }, 60'000));
    EXPECT_EQ(calls.total(), 1);
    QMutexLocker locked(&log.lock);
    EXPECT_EQ(log.made, 2);
    EXPECT_EQ(log.alive, 1);  // the later start's own
    EXPECT_TRUE(log.volumes.empty());
}

TEST(NoisePlayerThread, AMovedOutputRebuildsOrInterruptsOnTheBuiltInSpeakers) {
    testing::HangGuard guard("noise output change");
    NoiseOutputLog log;
    NoiseCallbacks calls;
    NoisePlayer player(log.factory());
    player.play(NoiseColor::pink, 0.3F, calls.interrupted(), calls.failed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.running(); }, 60'000));
    player.setVolume(0.6F);
    player.outputChanged(false);  // headphones or another outside device
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QMutexLocker locked(&log.lock);
        return log.made == 2;
    }, 60'000));
    {
        QMutexLocker locked(&log.lock);
        EXPECT_FLOAT_EQ(log.madeAt[1], 0.6F);
        EXPECT_EQ(log.alive, 1);
    }
    EXPECT_TRUE(player.running());
    player.outputChanged(true);
    player.outputChanged(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player.running(); }, 60'000));
    // A later start's answer shows the second change has been dealt with too.
    NoiseCallbacks later;
    player.play(NoiseColor::pink, 0.3F, later.interrupted(), later.failed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return later.total() == 1; }, 60'000));
    QMutexLocker locked(&calls.lock);
    EXPECT_EQ(calls.interruptions, 1);
    EXPECT_EQ(calls.successes, 1);
    EXPECT_TRUE(calls.failures.isEmpty());
}

TEST(NoisePlayerThread, AFailedStartSaysWhy) {
    testing::HangGuard guard("noise failure");
    NoiseOutputLog log;
    log.failWith = QStringLiteral("No sound output is available.");
    NoiseCallbacks calls;
    NoisePlayer player(log.factory());
    player.play(NoiseColor::pink, 0.3F, calls.interrupted(), calls.failed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls.total() == 1; }, 60'000));
    EXPECT_EQ(calls.failures, QStringList{QStringLiteral("No sound output is available.")});
    EXPECT_FALSE(player.running());
}

TEST(NoisePlayerThread, AnOutputThatStopsOnItsOwnIsReportedOnceAndHalts) {
    testing::HangGuard guard("noise output stopped");
    NoiseOutputLog log;
    NoiseCallbacks calls;
    NoisePlayer player(log.factory());
    player.play(NoiseColor::white, 0.5F, calls.interrupted(), calls.failed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.running(); }, 60'000));
    {
        QMutexLocker locked(&log.lock);
        log.stopWith = QStringLiteral("The sound output stopped taking samples.");
    }
    player.setVolume(0.6F);
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls.total() == 2; }, 60'000));
    EXPECT_FALSE(player.running());
    EXPECT_EQ(log.aliveNow(), 0);
    // Nothing more comes of it: not at a stop, not at a later start.
    player.stop();
    NoiseCallbacks later;
    player.play(NoiseColor::white, 0.5F, later.interrupted(), later.failed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return later.total() == 1; }, 60'000));
    QMutexLocker locked(&calls.lock);
    EXPECT_EQ(calls.successes, 1);
    EXPECT_EQ(calls.failures, QStringList{QStringLiteral("The sound output stopped taking samples.")});
}

TEST(NoisePlayerSound, NoiseReachesTheSpeakersMonitor) {
    const testing::PrivateSoundServer& server = testing::sharedSoundServer();
    if (!server.problem().empty())
        GTEST_SKIP() << server.problem();
    testing::HangGuard guard("noise on the sound server");
    NoiseCallbacks calls;
    NoisePlayer player;
    player.play(NoiseColor::white, 1.0F, calls.interrupted(), calls.failed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls.total() == 1; }, 60'000));
    {
        QMutexLocker locked(&calls.lock);
        ASSERT_TRUE(calls.failures.isEmpty()) << calls.failures.join(u' ').toStdString();
    }
    QProcess recorder;
    recorder.start(server.parec(), {QStringLiteral("--device=quillmoor_test_speaker.monitor"), QStringLiteral("--raw"),
                                    QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                                    QStringLiteral("--rate=48000")});
    ASSERT_TRUE(recorder.waitForStarted(60'000));
    QByteArray heard;
    int loudest = 0;
    QDeadlineTimer deadline(60'000);
    // Past the fade-in, white noise is loud; listen until it is heard.
    while (loudest < 8000 && !deadline.hasExpired()) {
        recorder.waitForReadyRead(100);  // wait: poll
        heard += recorder.readAllStandardOutput();
        const auto* samples = reinterpret_cast<const qint16*>(heard.constData());
        for (qsizetype i = 0; i < heard.size() / 2; ++i)
            loudest = std::max(loudest, std::abs(int(samples[i])));
        heard.clear();
    }
    recorder.kill();
    recorder.waitForFinished(60'000);
    EXPECT_GE(loudest, 8000);
    player.silence();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !player.running(); }, 60'000));
}

// Kills the shared sound server, then starts it again and plays on it, so the tests
// after it find it working.
TEST(NoisePlayerSound, NoiseWhoseSoundServerDiesStopsAndSaysWhy) {
    testing::PrivateSoundServer& server = testing::sharedSoundServer();
    if (!server.problem().empty())
        GTEST_SKIP() << server.problem();
    testing::HangGuard guard("noise when the sound server dies");
    // A player that played and ended first: its thread, gone now, must not have taken
    // the sound engine's event loop with it.
    {
        NoiseCallbacks first;
        NoisePlayer earlier;
        earlier.play(NoiseColor::pink, 0.2F, first.interrupted(), first.failed());
        ASSERT_TRUE(QTest::qWaitFor([&] { return first.total() == 1; }, 60'000));
    }
    Preferences defaults = Preferences::inMemory();
    NoiseController noise(defaults);
    noise.play();
    // Sound flows: the server pulls samples from the running engine.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const NoiseEngineState engine = noise.player()->engineState();
        return engine.sinkState == u"active" && engine.bytesPulled > 48000;
    }, 60'000)) << noise.player()->engineState().sinkState.toStdString() << " "
        << noise.player()->engineState().bytesPulled;
    ASSERT_TRUE(noise.playing());
    ASSERT_FALSE(noise.lastError());

    server.kill();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !noise.playing(); }, 60'000)) << "still playing after the sound server died";
    EXPECT_FALSE(noise.player()->running());
    ASSERT_TRUE(noise.lastError());
    EXPECT_TRUE(noise.lastError()->startsWith(u"Sound couldn’t start: The sound output")) << noise.lastError()->toStdString();
    EXPECT_EQ(noise.player()->engineState(), NoiseEngineState{});

    // Qt's engine connects to the new server within seconds, through the event loop of
    // the thread it lives on: noise plays again.
    server.restart(testing::sharedSoundServerModules());
    QElapsedTimer sinceTry;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        if (!noise.playing() && (!sinceTry.isValid() || sinceTry.elapsed() > 250)) {
            noise.play();
            sinceTry.start();
        }
        const NoiseEngineState engine = noise.player()->engineState();
        return engine.sinkState == u"active" && engine.bytesPulled > 0;
    }, 60'000)) << "no noise on the restarted sound server";
    noise.stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !noise.player()->running(); }, 60'000));
}

}  // namespace
}  // namespace quillmoor
