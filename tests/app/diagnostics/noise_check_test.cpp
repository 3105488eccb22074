#include "app/diagnostics/noise_check.h"

#include <atomic>

#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtMultimedia/QAudio>

#include "app/controllers/sounds/noise_player.h"
#include "support/diagnostic_failure_of.h"
#include "support/hang_guard.h"
#include "support/private_sound_server.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor::noise_check_test {
namespace {

using testing::failureOf;

// An output whose sink always says "active"; the sound server takes samples from it
// only when `pulls` is set, as one whose stream died without a word would not.
class StandInNoiseOutput final : public NoiseOutput {
public:
    StandInNoiseOutput(float volume, bool pulls) : m_volume(volume) {
        m_meter->sinkState.store(int(QAudio::ActiveState));
        if (pulls) {
            m_pull.setInterval(10);
            QObject::connect(&m_pull, &QTimer::timeout, [meter = m_meter] { meter->bytesPulled.fetch_add(4096); });
            m_pull.start();
        }
    }

    float volume() const override { return m_volume; }
    void setVolume(float volume) override { m_volume = volume; }
    std::shared_ptr<const NoiseEngineMeter> meter() const override { return m_meter; }

private:
    float m_volume;
    std::shared_ptr<NoiseEngineMeter> m_meter = std::make_shared<NoiseEngineMeter>();
    QTimer m_pull;  // made and ticking on the player's thread, like the output
};

// The first `pulled` outputs are pulled from, later ones are not.
NoiseOutputFactory standInOutputs(int pulled) {
    auto made = std::make_shared<std::atomic<int>>(0);
    return [made, pulled](NoiseColor, float volume) -> std::expected<std::unique_ptr<NoiseOutput>, QString> {
        return std::make_unique<StandInNoiseOutput>(volume, made->fetch_add(1) < pulled);
    };
}

class NoiseCheckTest : public ::testing::Test {
protected:
    testing::TempHome home;
};

// The player still says it runs, but nothing takes its samples: the check says so with
// the sentence of the step where the sound stopped.
TEST_F(NoiseCheckTest, AnEngineTheSoundServerNoLongerPullsFromFailsTheCheck) {
    const struct {
        const char* name;
        int pulled;
        QString sentence;
    } cases[] = {
        {"never pulled", 0, u"Play must start sound. "_s},
        {"only the first stream pulled", 1, u"Changing colour must keep sound playing."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::HangGuard guard("noise check with a dead output");
        auto player = std::make_shared<NoisePlayer>(standInOutputs(c.pulled));
        // A state that never comes is called missing after the bound; the stand-ins pull
        // at once when they pull at all.
        EXPECT_EQ(failureOf([&] { NoiseCheck::run(player, std::chrono::seconds(10)); }), c.sentence);
    }
}

// The real output on a private sound server with a null sink passes every step.
TEST_F(NoiseCheckTest, TheSystemOutputOnAPrivateSoundServerPasses) {
    const testing::PrivateSoundServer& server = testing::sharedSoundServer();
    if (!server.problem().empty())
        GTEST_SKIP() << server.problem();
    testing::HangGuard guard("noise check on the sound server");
    EXPECT_EQ(NoiseCheck::run(),
              u"Noise starts, survives colour changes, stops completely, and is silenced by the watchdog when the main "
              "thread freezes."_s);
}

}  // namespace
}  // namespace quillmoor::noise_check_test
