/*
 * Checks what AudioPane shows for a given controller state: header status, button symbols, slider,
 * level text and the device columns. AudioPaneHost puts the pane in a shown window and sets the
 * controller's values directly, so no sound server or device takes part. The tests then look
 * widgets up by object name and read them. They also save pictures at two pixel ratios, which
 * nothing here compares.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/views/audio/audio_pane.h"
#include "app/controllers/audio/audio_device_controller.h"
#include "app/ui/dark_appearance.h"
#include "app/sources/view_pictures.h"
#include "app/ui/pane_chrome.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_slider.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/view_environment.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// The pane on a controller that is never started, filled through its sample setters.
struct AudioPaneHost {
    QWidget root;
    ViewContext context;
    AudioDeviceController audio;
    AudioPane* pane = nullptr;

    AudioPaneHost() {
        // Attached before the pane is built, so the context is already in place on the root when
        // the pane joins it.
        ViewContext::attach(&root, &context);
        auto* layout = new QVBoxLayout(&root);
        layout->setContentsMargins(12, 12, 12, 12);
        pane = new AudioPane(audio, &root);
        layout->addWidget(pane);
        root.resize(520, 360);
        root.show();
        // Lets the show and layout events run before a test reads widgets or takes a picture.
        QApplication::processEvents();
    }
    // Two outputs and one input. The Bluetooth headphones with id 2 are made the default, so the
    // status has to follow the default and not the first device in the list.
    void speakersAndMicrophone() {
        audio.setDevices({AudioDevice{1, u"speakers"_s, u"Built-in Speakers"_s, AudioDevice::Transport::builtIn, 0, 2},
                          AudioDevice{2, u"phones"_s, u"Travel Headphones"_s, AudioDevice::Transport::bluetooth, 0, 2},
                          AudioDevice{3, u"mic"_s, u"Built-in Microphone"_s, AudioDevice::Transport::builtIn, 1, 0}});
        audio.setDefaultOutput(2);
        audio.setDefaultInput(3);
    }
    template <typename T>
    T* find(const QString& name) const {
        // Gives null when no child has this name or when it is of another type, so a wrong type
        // fails like a missing widget.
        return root.findChild<T*>(name);
    }
    // Saves the pane at `ratio` as it stands, in the app's colours, for looking at.
    void render(qreal ratio, const QString& name) {
        // Applied here so that the pictures have the app's colours whichever test runs first.
        applyDarkAppearance();
        testing::picture(root, ratio, root.width(), root.height())
            .save(testing::pictureFolder() + u"/audio-pane-%1@%2x.png"_s.arg(name).arg(int(ratio)));
    }
};

// Row names end in the device's uid, as in audioOutput-phones. The microphone button stays enabled
// while muted, since it is also the way to unmute.
TEST(AudioPane, TheStatusNamesTheOutputAndAMutedMicrophone) {
    AudioPaneHost host;
    host.speakersAndMicrophone();
    host.audio.setOutputVolumeValue(0.5f);
    host.audio.setInputMuted(true);
    EXPECT_EQ(PaneHeader::find(host.pane)->status, u"Playing on Travel Headphones · microphone muted"_s);
    auto* mic = host.find<QuillmoorButton>(u"audioMicrophone"_s);
    EXPECT_EQ(mic->text(), u"Mic muted"_s);
    EXPECT_EQ(mic->symbol(), u"mic.slash.fill"_s);
    EXPECT_TRUE(mic->isEnabled());
    EXPECT_NE(host.find<QWidget>(u"audioOutput-phones"_s), nullptr);
    EXPECT_NE(host.find<QWidget>(u"audioInput-mic"_s), nullptr);
    host.render(1, u"playing"_s);
    host.render(2, u"playing"_s);

    // Under the curtain the status names no device and the rows have no tooltip.
    host.context.setCurtain(Curtain(CurtainLevel::details, {}, std::nullopt));
    // The status and tooltips are read only after the curtain change has had a round of events.
    QApplication::processEvents();
    EXPECT_FALSE(PaneHeader::find(host.pane)->status.contains(u"Travel Headphones"_s));
    EXPECT_TRUE(host.find<QWidget>(u"audioOutput-phones"_s)->toolTip().isEmpty());
}

// The slider drops to 0 while muted, but the label keeps 62%, the level that is stored beneath the
// mute.
TEST(AudioPane, AMutedOutputShowsTheSliderAtZeroAndItsOwnLevel) {
    AudioPaneHost host;
    host.speakersAndMicrophone();
    host.audio.setOutputVolumeValue(0.62f);
    host.audio.setOutputMuted(true);
    EXPECT_EQ(host.find<QuillmoorSlider>(u"audioVolume"_s)->value(), 0.0);
    EXPECT_EQ(host.find<QLabel>(u"audioLevel"_s)->text(), u"62%"_s);
    auto* mute = host.find<QuillmoorButton>(u"audioOutputMute"_s);
    EXPECT_EQ(mute->symbol(), u"speaker.slash.fill"_s);
    // The accessible name tells what a click will do, not the present state, so it reads "Unmute"
    // while muted.
    EXPECT_EQ(mute->accessibleName(), u"Unmute output"_s);
    host.render(1, u"muted"_s);
    host.render(2, u"muted"_s);
}

// No devices are set at all, so each control has to cope with a missing volume: the level is a
// dash and not 0%.
TEST(AudioPane, WithoutDevicesTheColumnsSaySoAndNothingCanBeSet) {
    AudioPaneHost host;
    EXPECT_EQ(PaneHeader::find(host.pane)->status, u"No output device"_s);
    EXPECT_FALSE(host.find<QuillmoorSlider>(u"audioVolume"_s)->isEnabled());
    EXPECT_EQ(host.find<QLabel>(u"audioLevel"_s)->text(), u"—"_s);
    EXPECT_FALSE(host.find<QuillmoorButton>(u"audioMicrophone"_s)->isEnabled());
    EXPECT_EQ(host.find<QWidget>(u"audioVolumeRow"_s)->toolTip(), u"This device sets its own volume"_s);
    // Gathers every label that starts with "No ", so a missing, extra or doubled message fails the
    // comparison. The output column has to come first.
    QStringList empty;
    for (const QLabel* label : host.root.findChildren<QLabel*>())
        if (label->text().startsWith(u"No "_s))
            empty << label->text();
    EXPECT_EQ(empty, (QStringList{u"No output devices"_s, u"No input devices"_s}));
    host.render(1, u"no-output"_s);
    host.render(2, u"no-output"_s);
}

// 0.33 and 0.34 lie on either side of the step from one wave to two, and 0.67 already shows three.
// No volume, a mute and a level of 0 share the slashed symbol, and the mute wins even at 0.5.
TEST(AudioPane, TheVolumeSymbolFollowsItsThresholds) {
    struct Case {
        std::optional<float> volume;
        bool muted;
        const char* symbol;
    };
    for (const Case& c : {Case{std::nullopt, false, "speaker.slash.fill"}, Case{0.5f, true, "speaker.slash.fill"},
                          Case{0.0f, false, "speaker.slash.fill"}, Case{0.33f, false, "speaker.wave.1.fill"},
                          Case{0.34f, false, "speaker.wave.2.fill"}, Case{0.67f, false, "speaker.wave.3.fill"}}) {
        EXPECT_EQ(AudioPane::volumeSymbol(c.volume, c.muted), QString::fromLatin1(c.symbol));
    }
    // 0.625 is exact in a float, so this is a true half: 62.5 rounds up to 63.
    EXPECT_EQ(AudioPane::levelText(0.625f), u"63%"_s);
}

}  // namespace
}  // namespace quillmoor
