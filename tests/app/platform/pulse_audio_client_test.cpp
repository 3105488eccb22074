#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QMap>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtTest/QSignalSpy>

#include "app/platform/pulse_audio_client.h"
#include "support/fake_timers.h"
#include "support/hang_guard.h"
#include "support/private_sound_server.h"

using namespace Qt::StringLiterals;
using namespace quillmoor::testing;

namespace quillmoor {
namespace {

// Runs the event loop until `done` holds, for at most a minute.
template <typename Predicate>
bool eventually(Predicate done) {
    QElapsedTimer guard;
    guard.start();
    while (!done() && guard.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

const QStringList kTwoSpeakersAndAMicrophone{
    u"module-null-sink sink_name=desk_speaker sink_properties=device.description=Desk"_s,
    u"module-null-sink sink_name=usb_headset sink_properties=device.bus=usb"_s,
    u"module-null-source source_name=desk_microphone"_s};

TEST(PulseAudioClient, ReportsTheDefaultOutputWithItsAttachmentAndFollowsItsChanges) {
    PrivateSoundServer server(kTwoSpeakersAndAMicrophone);
    if (!server.problem().empty())
        GTEST_SKIP() << server.problem();
    ASSERT_FALSE(server.pactl({u"set-default-sink"_s, u"desk_speaker"_s}).isEmpty());
    PulseAudioClient client(server.address());
    QSignalSpy defaultChanged(&client, &PulseAudioClient::defaultOutputChanged);
    client.start();
    ASSERT_TRUE(eventually([&] { return client.defaultOutput().has_value(); }));
    EXPECT_EQ(client.defaultOutput()->name, u"desk_speaker"_s);
    EXPECT_EQ(client.defaultOutput()->description, u"Desk"_s);
    EXPECT_EQ(defaultChanged.count(), 1);

    // Sinks in the server's order; the monitors of both sinks are inputs too.
    QStringList outputs;
    for (const SoundNode& node : client.state().outputs)
        outputs << node.name;
    EXPECT_EQ(outputs, (QStringList{u"desk_speaker"_s, u"usb_headset"_s}));
    int monitors = 0;
    for (const SoundNode& node : client.state().inputs)
        monitors += node.isMonitor;
    EXPECT_EQ(monitors, 2);

    ASSERT_FALSE(server.pactl({u"set-default-sink"_s, u"usb_headset"_s}).isEmpty());
    ASSERT_TRUE(eventually([&] { return client.defaultOutput()->name == u"usb_headset"_s; }));
    EXPECT_EQ(client.defaultOutput()->bus, u"usb"_s);
    EXPECT_EQ(defaultChanged.count(), 2);

    // A volume change of the default output is a new state, not a new default output.
    ASSERT_FALSE(server.pactl({u"set-sink-volume"_s, u"usb_headset"_s, u"50%"_s}).isEmpty());
    ASSERT_TRUE(eventually([&] { return qAbs(client.state().defaultOutput()->volume - 0.5f) < 0.01f; }));
    EXPECT_EQ(defaultChanged.count(), 2);

    client.stop();
    EXPECT_FALSE(client.defaultOutput().has_value());
    EXPECT_FALSE(client.state().connected);
}

TEST(PulseAudioClient, CommandsReachTheServerAndAnswerOnTheMainThread) {
    PrivateSoundServer server(kTwoSpeakersAndAMicrophone);
    if (!server.problem().empty())
        GTEST_SKIP() << server.problem();
    PulseAudioClient client(server.address());
    client.start();
    ASSERT_TRUE(eventually([&] { return client.state().outputs.size() == 2; }));
    const quint32 headset = client.state().outputs[1].index;

    // Answers come as the server gives them (a volume takes two steps), each once.
    QMap<QString, QList<bool>> answers;
    const auto answered = [&](const QString& command) {
        return [&answers, command](bool ok) {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            answers[command] << ok;
        };
    };
    client.setDefault(true, u"usb_headset"_s, answered(u"default sink"_s));
    client.setVolume(true, headset, 0.25f, answered(u"volume"_s));
    client.setMute(true, headset, true, answered(u"mute"_s));
    client.setDefault(false, u"desk_microphone"_s, answered(u"default source"_s));
    client.setMute(true, 9999, true, answered(u"mute of no sink"_s));
    client.setVolume(true, 9999, 0.5f, answered(u"volume of no sink"_s));
    ASSERT_TRUE(eventually([&] { return answers.size() == 6; }));
    QCoreApplication::processEvents();
    const QMap<QString, QList<bool>> expected{
        {u"default sink"_s, {true}}, {u"volume"_s, {true}},          {u"mute"_s, {true}},
        {u"default source"_s, {true}}, {u"mute of no sink"_s, {false}}, {u"volume of no sink"_s, {false}}};
    EXPECT_EQ(answers, expected);

    EXPECT_EQ(server.pactl({u"get-default-sink"_s}), u"usb_headset"_s);
    EXPECT_EQ(server.pactl({u"get-default-source"_s}), u"desk_microphone"_s);
    EXPECT_EQ(server.pactl({u"get-sink-mute"_s, u"usb_headset"_s}), u"Mute: yes"_s);
    EXPECT_TRUE(server.pactl({u"get-sink-volume"_s, u"usb_headset"_s}).contains(u"25%"_s));
    ASSERT_TRUE(eventually([&] {
        const SoundNode* output = client.state().defaultOutput();
        return output && output->muted && qAbs(output->volume - 0.25f) < 0.01f;
    }));
}

TEST(PulseAudioClient, ScalingTheVolumeKeepsTheBalanceBetweenChannels) {
    PrivateSoundServer server(kTwoSpeakersAndAMicrophone);
    if (!server.problem().empty())
        GTEST_SKIP() << server.problem();
    ASSERT_FALSE(server.pactl({u"set-sink-volume"_s, u"desk_speaker"_s, u"40%"_s, u"80%"_s}).isEmpty());
    PulseAudioClient client(server.address());
    client.start();
    ASSERT_TRUE(eventually([&] { return !client.state().outputs.isEmpty(); }));
    EXPECT_NEAR(client.state().outputs[0].volume, 0.6f, 0.01f);
    bool done = false;
    client.setVolume(true, client.state().outputs[0].index, 0.3f, [&](bool) { done = true; });
    ASSERT_TRUE(eventually([&] { return done; }));
    const QString volume = server.pactl({u"get-sink-volume"_s, u"desk_speaker"_s});
    EXPECT_TRUE(volume.contains(u"20%"_s) && volume.contains(u"40%"_s)) << volume.toStdString();
}

TEST(PulseAudioClient, WithoutAServerCommandsFailAndNothingIsConnected) {
    PulseAudioClient client(u"unix:/nonexistent/quillmoor-no-server"_s);
    client.start();
    bool answer = true;
    bool told = false;
    client.setMute(true, 0, true, [&](bool ok) {
        answer = ok;
        told = true;
    });
    ASSERT_TRUE(eventually([&] { return told; }));
    EXPECT_FALSE(answer);
    EXPECT_FALSE(client.state().connected);
    client.stop();
}

// The waits between attempts at a server that is not there, as the client arms them.
std::vector<double> retryWaits(PulseAudioClient& client, FakeTimers& timers, int attempts) {
    std::vector<double> waits;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // Each attempt fails on the sound thread and is told to the main thread.
        while (timers.pending() == 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(timers.pending(), 1);
        EXPECT_FALSE(client.state().connected);
        waits.push_back(timers.waits().front());
        timers.advance(waits.back());
    }
    return waits;
}

TEST(PulseAudioClient, AMissingServerIsAskedAgainLessAndLessOftenUpToABound) {
    HangGuard guard("the attempts at a missing server");
    QTemporaryDir home;
    auto timers = std::make_shared<FakeTimers>();
    PulseAudioClient client(u"unix:"_s + home.filePath(u"pulse/native"_s), nullptr, timers);
    client.start();
    EXPECT_EQ(retryWaits(client, *timers, 8), (std::vector<double>{2, 4, 8, 16, 32, 60, 60, 60}));
    client.stop();
    EXPECT_EQ(timers->pending(), 0);
}

TEST(PulseAudioClient, AServerWhoseSocketAppearsIsReachedWithoutWaitingOutTheRetry) {
    HangGuard guard("a server that appears");
    QTemporaryDir home;
    auto timers = std::make_shared<FakeTimers>();
    // The folder of the socket does not exist yet either, as before a sound server's
    // first start in a fresh login.
    const QString socket = home.filePath(u"pulse/native"_s);
    PulseAudioClient client(u"unix:"_s + socket, nullptr, timers);
    client.start();
    retryWaits(client, *timers, 3);
    while (timers->pending() == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(timers->waits(), (std::vector<double>{16}));
    const double before = timers->now();

    ASSERT_TRUE(QDir(home.path()).mkpath(u"pulse"_s));
    PrivateSoundServer server({u"module-null-sink sink_name=late_speaker"_s}, socket);
    if (!server.problem().empty())
        GTEST_SKIP() << server.problem();
    while (!client.defaultOutput())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(client.defaultOutput()->name, u"late_speaker"_s);
    EXPECT_EQ(timers->now(), before);
    EXPECT_EQ(timers->pending(), 0);

    // A later loss starts the waits again from the first.
    server.kill();
    while (timers->pending() == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(timers->waits(), (std::vector<double>{2}));
    client.stop();
}

}  // namespace
}  // namespace quillmoor
