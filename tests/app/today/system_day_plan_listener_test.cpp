#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtMultimedia/QMediaDevices>
#include <QtTest/QTest>

#include "app/controllers/inbox/level_meter.h"
#include "app/controllers/today/system_day_plan_listener.h"
#include "app/platform/call_signal_monitor.h"
#include "support/hang_guard.h"
#include "support/private_sound_server.h"

using namespace Qt::StringLiterals;
using namespace quillmoor::testing;

namespace quillmoor {
namespace {

// Says the same text for every buffer.
class EchoDecoder final : public SpeechDecoder {
public:
    explicit EchoDecoder(QString text) : m_text(std::move(text)) {}
    std::optional<QString> feed(const qint16*, qsizetype) override { return m_text; }
    QString finish() override { return m_text; }

private:
    QString m_text;
};

VoiceCapture::DecoderFactory saying(const QString& text) {
    return [text](const QLocale&) -> std::expected<std::unique_ptr<SpeechDecoder>, SpeechDecoder::Failure> {
        return std::make_unique<EchoDecoder>(text);
    };
}

TEST(LevelMeter, SilenceIsZeroFullScaleIsOneAndOneValuePer80Milliseconds) {
    const std::vector<qint16> silence(1024, 0);
    std::vector<qint16> square(1024);
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 8) % 2 ? qint16(32767) : qint16(-32768);
    struct Case {
        const char* name;
        const std::vector<qint16>* samples;
        double level;
    };
    for (const Case& c : {Case{"silence", &silence, 0.0}, Case{"full-scale square", &square, 1.0}}) {
        LevelMeter meter;
        const auto level = meter.level(c.samples->data(), qsizetype(c.samples->size()), 1'000'000'000);
        ASSERT_TRUE(level) << c.name;
        EXPECT_DOUBLE_EQ(*level, c.level) << c.name;
    }
    // −32.5 dBFS lies halfway.
    std::vector<qint16> quiet(1024, qint16(std::lround(32768 * std::pow(10.0, -32.5 / 20))));
    LevelMeter meter;
    EXPECT_NEAR(*meter.level(quiet.data(), qsizetype(quiet.size()), 0), 0.5, 0.001);
    EXPECT_FALSE(meter.level(quiet.data(), qsizetype(quiet.size()), 79'999'999));
    EXPECT_TRUE(meter.level(quiet.data(), qsizetype(quiet.size()), 80'000'000));
    // A buffer without frames is not measured and does not count.
    EXPECT_FALSE(meter.level(quiet.data(), 0, 200'000'000));
    EXPECT_TRUE(meter.level(quiet.data(), qsizetype(quiet.size()), 200'000'001));
}

class ListenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const PrivateSoundServer& server = sharedSoundServer();
        if (!server.problem().empty())
            GTEST_SKIP() << "no sound server: " << server.problem();
    }
};

TEST_F(ListenerTest, WithoutAnInputTheAnswerIsTyped) {
    SystemDayPlanListener listener(saying(u"hello"_s), [] { return QAudioDevice(); });
    QList<DayPlanListenerEvent> events;
    listener.start([&](const DayPlanListenerEvent& event) { events.append(event); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !events.isEmpty(); }, 60'000));
    EXPECT_EQ(events, QList<DayPlanListenerEvent>{DayPlanListenerEvent::failed(
                          u"No microphone input is available. Type your answer instead."_s)});
}

TEST_F(ListenerTest, ARestartDropsTheOldSessionAndCountsOneCapture) {
    const int before = CallSignalMonitor::ownCaptures();
    SystemDayPlanListener listener(saying(u"hello"_s));
    QList<DayPlanListenerEvent> first;
    QList<DayPlanListenerEvent> second;
    listener.start([&](const DayPlanListenerEvent& event) { first.append(event); });
    listener.start([&](const DayPlanListenerEvent& event) { second.append(event); });
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return std::ranges::any_of(second, [](const auto& e) { return e.kind == DayPlanListenerEvent::Kind::partial; });
    }, 60'000)) << (second.isEmpty() ? std::string() : second.first().text.toStdString());
    EXPECT_TRUE(first.isEmpty());
    EXPECT_EQ(CallSignalMonitor::ownCaptures(), before + 1);
    EXPECT_TRUE(std::ranges::any_of(second, [](const auto& e) { return e.kind == DayPlanListenerEvent::Kind::level; }));
    listener.stop();
    const qsizetype delivered = second.size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return CallSignalMonitor::ownCaptures() == before; }, 60'000));
    EXPECT_EQ(second.size(), delivered);
}

TEST_F(ListenerTest, AnEmptyTranscriptIsNoAnswer) {
    SystemDayPlanListener listener(saying(u"  "_s));
    QList<DayPlanListenerEvent> events;
    listener.start([&](const DayPlanListenerEvent& event) { events.append(event); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.size() >= 3; }, 60'000));
    EXPECT_TRUE(std::ranges::none_of(events, [](const auto& e) { return e.kind != DayPlanListenerEvent::Kind::level; }));
}

// Qt's sound source runs its thread's queued events while it closes. The listener ended
// at such a moment (here: while the capture asks for its input) frees the capture only
// once its call has returned, not in the middle of it.
TEST_F(ListenerTest, EndingWhileTheCaptureRunsItsQueuedEventsFreesItOnlyAfterItsCall) {
    std::atomic<bool> asked{false};
    std::atomic<bool> answered{false};
    auto listener = std::make_unique<SystemDayPlanListener>(saying(u"hello"_s), [&] {
        asked = true;
        // Runs the thread's events, as the closing source does, until the owner ended
        // the thread; whatever it queued before that has been delivered by then.
        QEventLoop loop;
        loop.exec();
        QCoreApplication::processEvents();
        answered = true;
        return QAudioDevice();
    });
    listener->start([](const DayPlanListenerEvent&) {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.load(); }, 60'000));
    listener.reset();
    EXPECT_TRUE(answered);
}

// A recognizer far behind the microphone: it holds the first chunk it is given until its
// owner asks its thread to end (the test can also let it go), while the microphone's
// sound queues up behind it. A chunk given to it after that waits on a gate the test
// opens only once the listener is gone, so decoding on past the end hangs the thread.
struct GatedRecognizerState {
    std::atomic<int> feeds{0};
    std::atomic<bool> holding{false};
    std::atomic<bool> ending{false};
    std::atomic<int> feedsAfterEnding{0};
    std::atomic<bool> destroyed{false};
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;

    void openGate() {
        {
            const std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
};

class GatedDecoder final : public SpeechDecoder {
public:
    explicit GatedDecoder(std::shared_ptr<GatedRecognizerState> state) : m_state(std::move(state)) {}
    ~GatedDecoder() override { m_state->destroyed = true; }
    std::optional<QString> feed(const qint16*, qsizetype) override {
        ++m_state->feeds;
        std::unique_lock lock(m_state->mutex);
        if (m_state->ending) {
            ++m_state->feedsAfterEnding;
            m_state->opened.wait(lock, [this] { return m_state->open; });
        } else if (!m_state->holding.exchange(true)) {
            // The owner's request to end has no signal of its own: it is looked at often.
            while (!m_state->open && !QThread::currentThread()->isInterruptionRequested())
                m_state->opened.wait_for(lock, std::chrono::milliseconds(1));  // wait: poll
        }
        return std::nullopt;
    }
    QString finish() override { return {}; }

private:
    std::shared_ptr<GatedRecognizerState> m_state;
};

// Ending the listener while its recognizer is behind stops the recognizer at once and
// ends its thread before the listener is gone, instead of leaving the thread decoding
// past its owner (and past the program's end).
TEST_F(ListenerTest, EndingWhileTheRecognizerIsBehindEndsItsThreadWithTheListener) {
    const HangGuard guard("ending a listener whose recognizer is behind");
    const auto state = std::make_shared<GatedRecognizerState>();
    auto listener = std::make_unique<SystemDayPlanListener>(
        [state](const QLocale&) -> std::expected<std::unique_ptr<SpeechDecoder>, SpeechDecoder::Failure> {
            return std::make_unique<GatedDecoder>(state);
        });
    listener->start([](const DayPlanListenerEvent&) {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->holding.load(); }, 60'000));
    state->ending = true;
    listener.reset();
    EXPECT_TRUE(state->destroyed) << "the capture thread outlived its listener";
    EXPECT_EQ(state->feedsAfterEnding.load(), 0);
    EXPECT_EQ(state->feeds.load(), 1);
    // A thread left decoding would run past the program: let it finish first.
    state->openGate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->destroyed.load(); }, 60'000));
}

// espeak-ng speaks into the private speaker; the listener hears its monitor with the
// installed model.
TEST_F(ListenerTest, ASpokenPhraseIsHeard) {
    if (!SystemDayPlanListener::recognitionAvailable(QLocale(QLocale::English, QLocale::UnitedStates)))
        GTEST_SKIP() << "the pocketsphinx model is not installed";
    const QString espeak = QStandardPaths::findExecutable(u"espeak-ng"_s);
    const QString paplay = QStandardPaths::findExecutable(u"paplay"_s);
    if (espeak.isEmpty() || paplay.isEmpty())
        GTEST_SKIP() << "espeak-ng or paplay is not installed";
    QTemporaryDir folder;
    const QString wave = folder.filePath(u"phrase.wav"_s);
    ASSERT_EQ(QProcess::execute(espeak, {u"-w"_s, wave, u"-s"_s, u"140"_s, u"finish the pricing page"_s}), 0);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Qt lists no monitor sources: the speaker's monitor is heard through a plain source.
    static const int remapped = QProcess::execute(
        u"pactl"_s, {u"load-module"_s, u"module-remap-source"_s, u"master=quillmoor_test_speaker.monitor"_s,
                     u"source_name=quillmoor_test_voice"_s});
    ASSERT_EQ(remapped, 0);
    const auto monitor = [] {
        for (const QAudioDevice& device : QMediaDevices::audioInputs())
            if (device.id() == "quillmoor_test_voice")
                return device;
        return QAudioDevice();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !monitor().isNull(); }, 60'000));
    SystemDayPlanListener listener(&SpeechDecoder::create, monitor);
    QString heard;
    listener.start([&](const DayPlanListenerEvent& event) {
        if (event.kind == DayPlanListenerEvent::Kind::partial)
            heard = event.text;
    });
    QProcess player;
    // The recording plays again while nothing is heard yet.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        if (heard.isEmpty() && player.state() == QProcess::NotRunning)
            player.start(paplay, {u"--device=quillmoor_test_speaker"_s, wave});
        return !heard.isEmpty();
    }, 60'000));
    player.kill();
    player.waitForFinished(60'000);
    std::cout << "heard: " << heard.toStdString() << std::endl;
    EXPECT_FALSE(heard.trimmed().isEmpty());
}

}  // namespace
}  // namespace quillmoor
