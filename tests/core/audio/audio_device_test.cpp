/*
 * Checks how an audio device reports its directions, picks its icon, takes its place in a sorted
 * list and turns its transport into text and back. Most cases build a device from a name and a
 * transport, then compare one answer with a table row. The locale test is the one that touches
 * shared state: it changes the process-wide default QLocale and restores it before it ends.
 */
#include <gtest/gtest.h>

#include <QtCore/QLocale>
#include <QtCore/QStringList>

#include "core/audio/audio_device.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

using T = AudioDevice::Transport;

// The default is an output-only device with id 1, so a test that tells devices apart by id has to
// pass its own ids.
AudioDevice device(const QString& name, T transport, int inputs = 0, int outputs = 2, quint32 id = 1) {
    return AudioDevice{id, u"uid-"_s + name, name, transport, inputs, outputs};
}

QStringList names(const QList<AudioDevice>& devices) {
    QStringList result;
    for (const AudioDevice& d : devices)
        result.append(d.name);
    return result;
}

TEST(AudioDevice, InputAndOutput) {
    const AudioDevice both = device(u"USB Interface"_s, T::usb, 2, 2);
    EXPECT_TRUE(both.isInput());
    EXPECT_TRUE(both.isOutput());
    EXPECT_EQ(both.symbol(true), u"mic"_s);
    EXPECT_EQ(both.symbol(false), u"hifispeaker"_s);
    const AudioDevice silent = device(u"Null"_s, T::virtual_, 0, 0);
    EXPECT_FALSE(silent.isInput());
    EXPECT_FALSE(silent.isOutput());
}

TEST(AudioDevice, Symbol) {
    struct Case {
        QString name;
        T transport;
        QString input;
        QString output;
    };
    // The name outranks the transport: "airpods" over USB still gets its own symbol. The longer
    // names must be matched before the plain one, since "AirPods Max" contains "AirPods" too.
    const QList<Case> cases{
        {u"Ann's AirPods Max"_s, T::bluetooth, u"airpodsmax"_s, u"airpodsmax"_s},
        {u"AirPods Pro"_s, T::bluetooth, u"airpodspro"_s, u"airpodspro"_s},
        {u"airpods"_s, T::usb, u"airpods"_s, u"airpods"_s},
        {u"Travel Headphones"_s, T::bluetooth, u"headphones"_s, u"headphones"_s},
        {u"Built-in Output"_s, T::builtIn, u"laptopcomputer"_s, u"laptopcomputer"_s},
        {u"HDMI"_s, T::display, u"display"_s, u"display"_s},
        {u"Living Room"_s, T::airPlay, u"airplayaudio"_s, u"airplayaudio"_s},
        {u"Loopback"_s, T::virtual_, u"waveform"_s, u"waveform"_s},
        {u"Combined"_s, T::aggregate, u"waveform"_s, u"waveform"_s},
        {u"External"_s, T::other, u"mic"_s, u"speaker.wave.2"_s},
    };
    for (const Case& c : cases) {
        // The device has 0 inputs here, yet symbol(true) must still answer "mic" for "External":
        // the argument picks the side, not the channel counts.
        const AudioDevice d = device(c.name, c.transport);
        EXPECT_EQ(d.symbol(true), c.input) << c.name.toStdString();
        EXPECT_EQ(d.symbol(false), c.output) << c.name.toStdString();
    }
}

TEST(AudioDevice, SortsByAttachmentThenByName) {
    const QList<AudioDevice> devices{
        device(u"USB Mic"_s, T::usb),
        device(u"Virtual Mixer"_s, T::virtual_),
        device(u"Combined"_s, T::aggregate),
        device(u"External"_s, T::other),
        device(u"Built-in Microphone"_s, T::builtIn),
        device(u"TV"_s, T::display),
        device(u"Kitchen"_s, T::airPlay),
        device(u"Buds"_s, T::bluetooth),
    };
    // The order is not that of the raw values tested below: "other" is last there but ranks ahead
    // of aggregate and virtual here.
    const QStringList expected{u"Built-in Microphone"_s, u"Buds"_s,     u"USB Mic"_s,  u"TV"_s,
                               u"Kitchen"_s,            u"External"_s, u"Combined"_s, u"Virtual Mixer"_s};
    EXPECT_EQ(names(AudioDevice::sorted(devices)), expected);
}

TEST(AudioDevice, NamesSortNumericallyAndIgnoreCaseInEveryLocale) {
    // Digits compare as numbers, so 2 comes before 10, and "speakers 2" (id 2) stays ahead of
    // "Speakers 2" (id 3) because it was given first.
    const QList<AudioDevice> devices{
        device(u"Speakers 10"_s, T::builtIn, 0, 2, 1),
        device(u"speakers 2"_s, T::builtIn, 0, 2, 2),
        device(u"Speakers 2"_s, T::builtIn, 0, 2, 3),
        device(u"Monitor"_s, T::builtIn, 0, 2, 4),
    };
    const QLocale saved;
    for (const QLocale& locale : {QLocale::system(), QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates)}) {
        QLocale::setDefault(locale);
        const QList<AudioDevice> sorted = AudioDevice::sorted(devices);
        // Names equal but for case keep their given order.
        const QList<quint32> ids{sorted[0].id, sorted[1].id, sorted[2].id, sorted[3].id};
        EXPECT_EQ(ids, (QList<quint32>{4, 2, 3, 1})) << locale.name().toStdString();
    }
    QLocale::setDefault(saved);
}

TEST(AudioDevice, TransportRawValues) {
    const QStringList raw{u"builtIn"_s, u"bluetooth"_s, u"usb"_s,       u"display"_s,
                          u"airPlay"_s, u"virtual"_s,   u"aggregate"_s, u"other"_s};
    // The cast ties each text to an enumerator's position, so reordering the enum breaks this
    // test.
    for (qsizetype i = 0; i < raw.size(); ++i) {
        EXPECT_EQ(toRaw(static_cast<T>(i)), raw[i]);
        EXPECT_EQ(audioTransportFromRaw(raw[i]), static_cast<T>(i));
    }
    EXPECT_EQ(audioTransportFromRaw(u"Bluetooth"), std::nullopt);
    EXPECT_EQ(audioTransportFromRaw(u"virtual_"), std::nullopt);
}

}  // namespace
}  // namespace quillmoor
