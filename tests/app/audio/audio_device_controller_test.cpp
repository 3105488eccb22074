/*
 * Checks AudioDeviceController from both ends: against a private sound server reached through
 * PulseAudioClient, and against ScriptedAudioHardware, which answers inside the call. Commands go
 * from the controller to its AudioHardware, and device readings come back through the read signal
 * and update the lists, defaults and levels. Server results arrive later, so those tests wait with
 * soon(), while the scripted tests can check on the next line. The controller's callbacks are set
 * before start(), because the first reading is the baseline that later ones are compared with.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>

#include "app/controllers/audio/audio_device_controller.h"
#include "app/ui/pane_chrome.h"
#include "app/views/audio/audio_pane.h"
#include "app/platform/pulse_audio_client.h"
#include "support/private_sound_server.h"

using namespace Qt::StringLiterals;
using namespace quillmoor::testing;

namespace quillmoor {
namespace {

// Runs the event loop until the condition holds or 60 seconds have passed. The condition is called
// many times, so it must be repeatable.
template <typename Predicate>
bool soon(Predicate done) {
    QElapsedTimer guard;
    guard.start();
    while (!done() && guard.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asks once more, so a condition met by the last round of events still counts.
    return done();
}

// Devices that answer as a test says: mutes refused on request, every command recorded.
class ScriptedAudioHardware final : public AudioHardware {
public:
    void start() override { ++starts; }
    void stop() override { ++stops; }
    void setVolume(quint32 device, float volume) override { volumes.append({device, volume}); }
    // Records the command before answering, so a refused one is listed too. The answer is given
    // before setMute() returns, which lets a test read the controller's reaction at once.
    void setMute(quint32 device, bool muted, Done done) override {
        mutes.append({device, muted});
        done(!refuseMute);
    }
    // Answers inside the call like setMute(). The flag is true for an input and false for an
    // output.
    void setDefault(quint32 device, bool input, Done done) override {
        defaults.append({device, input});
        done(!refuseDefault);
    }
    // Delivers within the call when a reading is prepared. With none set, only the counter moves
    // and the controller keeps the devices it has.
    void reload() override {
        ++reloads;
        if (current)
            deliver(*current);
    }
    // Doesn't look at starts or stops, so a test can also send a reading while the controller is
    // stopped.
    void deliver(const AudioDeviceReading& reading) { Q_EMIT read(reading); }

    int reloads = 0;
    // What a fresh reading finds.
    std::optional<AudioDeviceReading> current;

    int starts = 0;
    int stops = 0;
    // Read at each command, so a test may switch between refusing and accepting halfway through.
    bool refuseMute = false;
    bool refuseDefault = false;
    // The lists hold the device id and the value asked for, in the order of the calls.
    QList<std::pair<quint32, float>> volumes;
    QList<std::pair<quint32, bool>> mutes;
    QList<std::pair<quint32, bool>> defaults;
};

// The uid is built from the name, so "Dock" becomes "uid-Dock". The closing 0 and 2 make it an
// output; the microphone in oneSpeakerReading() has 1 and 0.
AudioDevice speaker(quint32 id, const QString& name, AudioDevice::Transport transport) {
    return AudioDevice{id, u"uid-"_s + name, name, transport, 0, 2};
}

// Includes a microphone as the default input, since the input mute tests need a device to act on.
// The third level is the input's mute flag, off here.
AudioDeviceReading oneSpeakerReading(float volume, bool muted) {
    AudioDeviceReading reading;
    reading.devices = {speaker(1, u"Speakers"_s, AudioDevice::Transport::builtIn),
                       AudioDevice{2, u"mic"_s, u"Microphone"_s, AudioDevice::Transport::builtIn, 1, 0}};
    reading.output = 1;
    reading.input = 2;
    reading.levels = AudioLevels{volume, muted, false};
    return reading;
}

// The USB sink is loaded first and the laptop one second, so the expected order can't come from
// the load order. Each null sink also brings a monitor source, which must not be counted among the
// two inputs.
TEST(AudioDeviceController, ShowsTheSoundServersDevicesAndItsCommandsReachTheServer) {
    PrivateSoundServer server({u"module-null-sink sink_name=usb_dac sink_properties=device.bus=usb"_s,
                               u"module-null-sink sink_name=laptop sink_properties=device.bus=pci"_s,
                               u"module-null-source source_name=silence"_s,
                               u"module-remap-source master=silence source_name=laptop_mic source_properties=device.bus=pci"_s});
    // A machine where the private server can't run skips the test instead of failing it.
    if (!server.problem().empty())
        GTEST_SKIP() << server.problem();
    // Set before the client exists, so the controller has to learn the default from the server's
    // state and not from a command of its own.
    ASSERT_FALSE(server.pactl({u"set-default-sink"_s, u"usb_dac"_s}).isEmpty());
    PulseAudioClient client(server.address());
    AudioDeviceController audio(AudioHardware::soundServer(client));
    audio.start();
    // Waits for the default as well as the list, because currentOutput() is dereferenced below.
    ASSERT_TRUE(soon([&] { return audio.outputs().size() == 2 && audio.currentOutput(); }));

    // Built-in before USB; monitors are no inputs.
    QStringList outputs;
    for (const AudioDevice& device : audio.outputs())
        outputs << device.uid;
    EXPECT_EQ(outputs, (QStringList{u"laptop"_s, u"usb_dac"_s}));
    ASSERT_EQ(audio.inputs().size(), 2);
    EXPECT_EQ(audio.inputs()[0].uid, u"laptop_mic"_s);
    EXPECT_EQ(audio.inputs()[1].uid, u"silence"_s);
    EXPECT_EQ(audio.currentOutput()->uid, u"usb_dac"_s);
    EXPECT_EQ(audio.currentOutput()->transport, AudioDevice::Transport::usb);
    // PulseAudio numbers sinks and sources separately, so a sink and a source can share an index.
    // The controller's ids must still tell them apart.
    EXPECT_NE(audio.outputs()[0].id, audio.inputs()[0].id);

    // The second argument is false for the output and true for the input.
    audio.setDefault(audio.outputs()[0].id, false);
    audio.setDefault(audio.inputs()[0].id, true);
    ASSERT_TRUE(soon([&] { return audio.currentOutput() && audio.currentOutput()->uid == u"laptop"_s; }));
    EXPECT_EQ(server.pactl({u"get-default-sink"_s}), u"laptop"_s);
    EXPECT_EQ(server.pactl({u"get-default-source"_s}), u"laptop_mic"_s);

    audio.setOutputVolume(0.4f);
    EXPECT_EQ(audio.outputVolume(), 0.4f);  // at once, before the server answers
    audio.setMute(true, false);
    audio.setMute(true, true);
    // Checked without waiting: the flags change with the command, before the server has confirmed
    // it.
    EXPECT_TRUE(audio.outputMuted());
    EXPECT_TRUE(audio.inputMuted());
    // Polls the server through pactl, since the controller's own flag is already set and would
    // prove nothing.
    ASSERT_TRUE(soon([&] { return server.pactl({u"get-sink-mute"_s, u"laptop"_s}) == u"Mute: yes"_s; }));
    EXPECT_TRUE(server.pactl({u"get-sink-volume"_s, u"laptop"_s}).contains(u" 40%"_s));
    EXPECT_EQ(server.pactl({u"get-source-mute"_s, u"laptop_mic"_s}), u"Mute: yes"_s);
    EXPECT_FALSE(audio.lastError());
}

// No sound server at the address: the pane says that, not that there is no device.
TEST(AudioDeviceController, WithoutASoundServerThePaneSaysSo) {
    // A fresh folder makes sure that no socket exists at the address used below.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    PulseAudioClient client(u"unix:"_s + folder.filePath(u"no-server"_s));
    AudioDeviceController audio(AudioHardware::soundServer(client));
    AudioPane pane(audio);
    // Before start() no connection has failed yet, so the server isn't reported as missing.
    EXPECT_FALSE(audio.soundServerMissing());
    audio.start();
    ASSERT_TRUE(soon([&] { return audio.soundServerMissing(); }));
    // Gives the pane a chance to take in the change before its status is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(PaneHeader::find(&pane)->status, u"No sound server"_s);
    audio.stop();
}

TEST(AudioDeviceController, ABluetoothOutputThatAppearsWhileRunningIsToldOnce) {
    PrivateSoundServer server({u"module-null-sink sink_name=early_phones sink_properties=device.bus=bluetooth"_s,
                               u"module-null-source source_name=silence"_s});
    if (!server.problem().empty())
        GTEST_SKIP() << server.problem();
    PulseAudioClient client(server.address());
    AudioDeviceController audio(AudioHardware::soundServer(client));
    // Connected before start(), so early_phones would be caught here if the first reading
    // announced it.
    QStringList told;
    audio.onBluetoothOutputAdded = [&](const AudioDevice& device) { told << device.uid; };
    audio.start();
    ASSERT_TRUE(soon([&] { return audio.outputs().size() == 1; }));
    EXPECT_EQ(audio.outputs()[0].transport, AudioDevice::Transport::bluetooth);

    // A Bluetooth source (a headset's microphone) is never told; the new headphones once,
    // however many readings follow.
    ASSERT_FALSE(server.pactl({u"load-module"_s, u"module-remap-source"_s, u"master=silence"_s,
                               u"source_name=headset_mic"_s, u"source_properties=device.bus=bluetooth"_s})
                     .isEmpty());
    ASSERT_FALSE(server.pactl({u"load-module"_s, u"module-null-sink"_s, u"sink_name=new_phones"_s,
                               u"sink_properties=device.bus=bluetooth"_s})
                     .isEmpty());
    // Waits for the headset's source and for the new sink, so both have had their chance to be
    // announced.
    ASSERT_TRUE(soon([&] { return audio.outputs().size() == 2 && audio.inputs().size() == 2; }));
    // Changing the volume forces another reading with new_phones in it. Once the client holds the
    // new level, a second announcement would have had its occasion.
    ASSERT_FALSE(server.pactl({u"set-sink-volume"_s, u"new_phones"_s, u"30%"_s}).isEmpty());
    ASSERT_TRUE(soon([&] {
        for (const SoundNode& node : client.state().outputs)
            if (node.name == u"new_phones"_s)
                return qAbs(node.volume - 0.3f) < 0.01f;
        // The sink may not be in the client's state yet; false just means another round. The match
        // above allows a hundredth, as the server keeps volumes in whole steps.
        return false;
    }));
    QCoreApplication::processEvents();
    EXPECT_EQ(told, QStringList{u"new_phones"_s});
}

// A lost connection must not make the next reading count as the very first, or new_phones would go
// unannounced; nor may it forget phones, or that would be announced again.
TEST(AudioDeviceController, ARestartedSoundServerAnnouncesOnlyWhatIsNewSinceItWentAway) {
    const QString phones = u"module-null-sink sink_name=phones sink_properties=device.bus=bluetooth"_s;
    const QString silence = u"module-null-source source_name=silence"_s;
    PrivateSoundServer server({phones, silence});
    if (!server.problem().empty())
        GTEST_SKIP() << server.problem();
    PulseAudioClient client(server.address());
    AudioDeviceController audio(AudioHardware::soundServer(client));
    QStringList told;
    audio.onBluetoothOutputAdded = [&](const AudioDevice& device) { told << device.uid; };
    QList<std::pair<float, bool>> flashes;
    audio.onOutputLevelChange = [&](float volume, bool muted) { flashes.append({volume, muted}); };
    audio.start();
    // Waits for the volume too, so that a level is known before the crash to compare the later one
    // with.
    ASSERT_TRUE(soon([&] { return audio.outputs().size() == 1 && audio.outputVolume(); }));

    // The server crashes and comes back with the same headphones at the same volume,
    // and a pair that connected meanwhile.
    server.kill();
    // Makes sure the controller has noticed the loss before the server returns; otherwise the
    // restart might not be seen as one.
    ASSERT_TRUE(soon([&] { return audio.outputs().isEmpty(); }));
    server.restart({phones, silence, u"module-null-sink sink_name=new_phones sink_properties=device.bus=bluetooth"_s});
    ASSERT_TRUE(server.problem().empty()) << server.problem();
    ASSERT_TRUE(soon([&] { return audio.outputs().size() == 2 && audio.outputVolume(); }));
    // Handles what is still queued, so a late announcement or flash would be counted below.
    QCoreApplication::processEvents();
    EXPECT_EQ(told, QStringList{u"new_phones"_s});
    EXPECT_TRUE(flashes.isEmpty()) << flashes.size() << " volume flashes";
}

TEST(AudioDeviceController, ARefusedSwitchSaysSoAndReadsTheDevicesAgain) {
    auto owned = std::make_unique<ScriptedAudioHardware>();
    // Taken before the move. Moving the unique_ptr leaves the object where it is, so the reference
    // holds as long as the controller keeps the hardware.
    ScriptedAudioHardware& hardware = *owned;
    AudioDeviceController audio(std::move(owned));
    audio.start();
    AudioDeviceReading two = oneSpeakerReading(0.5f, false);
    two.devices.append(speaker(3, u"Dock"_s, AudioDevice::Transport::usb));
    hardware.deliver(two);
    ASSERT_EQ(audio.outputs().size(), 2);

    // The dock went away before the server said so: the switch to it is refused, and
    // the list that follows no longer offers it.
    hardware.refuseDefault = true;
    // Must be set before setDefault(), because the refusal leads to reload() within that same
    // call. The order is: done(false), error text, reload, a reading with one speaker.
    hardware.current = oneSpeakerReading(0.5f, false);
    audio.setDefault(3, false);
    // The text outlasts the fresh reading, so the reason for the refusal isn't lost when the list
    // changes.
    EXPECT_EQ(audio.lastError(), u"The sound server didn’t switch to that device."_s);
    EXPECT_EQ(hardware.reloads, 1);
    ASSERT_EQ(audio.outputs().size(), 1);
    EXPECT_EQ(audio.outputs()[0].name, u"Speakers"_s);
}

// A mute is shown at once and taken back when the hardware answers false.
TEST(AudioDeviceController, ARefusedMuteSaysSoAndPutsTheFlagBack) {
    auto owned = std::make_unique<ScriptedAudioHardware>();
    ScriptedAudioHardware& hardware = *owned;
    AudioDeviceController audio(std::move(owned));
    audio.start();
    hardware.deliver(oneSpeakerReading(0.5f, false));
    hardware.refuseMute = true;
    audio.setMute(true, false);
    EXPECT_FALSE(audio.outputMuted());
    EXPECT_EQ(audio.lastError(), u"This output can’t be muted by the sound server."_s);
    // The wording depends on which side was refused, so the microphone has its own sentence.
    audio.setMute(true, true);
    EXPECT_EQ(audio.lastError(), u"This microphone can’t be muted by the sound server."_s);

    hardware.refuseDefault = true;
    audio.setDefault(1, false);
    EXPECT_EQ(audio.lastError(), u"The sound server didn’t switch to that device."_s);
    // The next accepted command clears the error, even though the last refusal was for a switch
    // and this is a mute.
    hardware.refuseMute = false;
    audio.setMute(true, false);
    EXPECT_FALSE(audio.lastError());
    EXPECT_TRUE(audio.outputMuted());
}

// Values are clamped to 0 to 1: 1.5 becomes 1 and -0.2 becomes 0. NaN fails every ordered
// comparison, so a plain clamp would let it through; it has to end as 0. When muted, 0.3 also
// sends an unmute, while 0 leaves the mute alone.
TEST(AudioDeviceController, VolumeIsHeldToItsRangeAndAVolumeAboveZeroUnmutes) {
    struct Case {
        float asked;
        bool muted;
        float set;
        bool unmutes;
    };
    for (const Case& c : {Case{1.5f, false, 1.0f, false}, Case{-0.2f, false, 0.0f, false},
                          Case{std::nanf(""), false, 0.0f, false}, Case{0.0f, true, 0.0f, false},
                          Case{0.3f, true, 0.3f, true}}) {
        SCOPED_TRACE(c.asked);
        // Each case gets its own hardware and controller, so the recorded lists start empty.
        auto owned = std::make_unique<ScriptedAudioHardware>();
        ScriptedAudioHardware& hardware = *owned;
        AudioDeviceController audio(std::move(owned));
        audio.start();
        hardware.deliver(oneSpeakerReading(0.5f, c.muted));
        audio.setOutputVolume(c.asked);
        EXPECT_EQ(audio.outputVolume(), c.set);
        ASSERT_EQ(hardware.volumes.size(), 1);
        // The hardware receives the clamped value, not the one asked for.
        EXPECT_EQ(hardware.volumes[0], (std::pair<quint32, float>{1, c.set}));
        EXPECT_EQ(hardware.mutes.size(), c.unmutes ? 1 : 0);
        // For 0.3 while muted this gives false, and for 0 while muted it stays true.
        EXPECT_EQ(audio.outputMuted(), c.muted && !c.unmutes);
    }
}

TEST(AudioDeviceController, OnlyOutputLevelChangesAfterTheFirstReadingAreTold) {
    auto owned = std::make_unique<ScriptedAudioHardware>();
    ScriptedAudioHardware& hardware = *owned;
    AudioDeviceController audio(std::move(owned));
    QList<std::pair<float, bool>> told;
    audio.onOutputLevelChange = [&](float volume, bool muted) { told.append({volume, muted}); };

    // Nothing without a default output; commands then do nothing.
    audio.setOutputVolume(0.5f);
    // With no reading yet there is no device id to address, so nothing may reach the hardware.
    audio.setMute(true, false);
    EXPECT_TRUE(hardware.volumes.isEmpty());
    EXPECT_TRUE(hardware.mutes.isEmpty());

    audio.start();
    // The first reading only sets the baseline of 0.5, unmuted, and is not told.
    hardware.deliver(oneSpeakerReading(0.5f, false));
    AudioDeviceReading inputMuted = oneSpeakerReading(0.5f, false);
    // Only the microphone's flag differs from the baseline, which is no change of the output
    // level.
    inputMuted.levels.inputMuted = true;
    hardware.deliver(inputMuted);
    hardware.deliver(oneSpeakerReading(0.7f, false));
    hardware.deliver(oneSpeakerReading(0.7f, true));
    EXPECT_EQ(told, (QList<std::pair<float, bool>>{{0.7f, false}, {0.7f, true}}));

    // After a stop, the next start's first reading is a first reading again.
    audio.stop();
    // A reading that arrives after stop() is dropped, so the volume below is still 0.7 and not
    // 0.1.
    hardware.deliver(oneSpeakerReading(0.1f, false));
    EXPECT_EQ(audio.outputVolume(), 0.7f);
    audio.start();
    // The level goes from 0.7 to 0.2, yet nothing is told, because this is a new baseline.
    hardware.deliver(oneSpeakerReading(0.2f, false));
    EXPECT_EQ(told.size(), 2);
    EXPECT_EQ(hardware.starts, 2);
    EXPECT_EQ(hardware.stops, 1);
}

}  // namespace
}  // namespace quillmoor
