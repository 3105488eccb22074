/*
 * Shows the output volume, the mute buttons and a column each for output and input devices, and
 * turns clicks and slider moves into calls on the audio controller. The handlers don't update the
 * widgets themselves: the controller's changed signal leads to refresh, which rewrites the whole
 * pane from the controller's state. A curtain change takes the same path. Because refresh also
 * moves the slider, m_syncing tells its own moves from the user's.
 */
#include "app/views/audio/audio_pane.h"

#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtGui/QPixmap>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/audio/audio_device_controller.h"
#include "app/ui/retired_widgets.h"
#include "app/ui/curtain_views.h"
#include "app/ui/module_chrome.h"
#include "app/ui/pane_chrome.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_slider.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/surfaces.h"
#include "app/ui/view_environment.h"
#include "core/approvals/hidden_characters.h"

namespace quillmoor {

using namespace Qt::StringLiterals;
namespace AT = QuillmoorTheme;

namespace {

// Looks texts up under the fixed context "Quillmoor" rather than the class name, so translations
// must be filed there. Without a match the English text comes back.
QString audioPaneText(const char* english) {
    return QCoreApplication::translate("Quillmoor", english);
}

void paintAudioLabel(QLabel* label, AT::Font font, const QColor& colour) {
    label->setFont(AT::font(font));
    // Keeps markup in a text, such as an error message from the controller, from being rendered as
    // rich text.
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

void clearAudioRows(QVBoxLayout* rows) {
    retireLayoutItems(rows);
}

}  // namespace

// A missing sound server is reported only when there is also no current output; with an output
// present that check has no effect.
QString AudioPane::status(const AudioDeviceController& audio, const Curtain& curtain) {
    const std::optional<AudioDevice> output = audio.currentOutput();
    if (!output && audio.soundServerMissing())
        return u"No sound server"_s;
    if (!output)
        return u"No output device"_s;
    // The curtain gets the device name first and only its result goes on to the heading.
    const QString name = HiddenCharacters::revealLine(curtain.text(output->name, CurtainPane::audio).spoken().value_or(QString()));
    return u"Playing on "_s + name + (audio.inputMuted() ? u" · microphone muted"_s : QString());
}

// Muted, unknown and zero volume share the slashed symbol, whatever the level. Otherwise the
// bounds belong to the louder step: 0.33 gives one wave, 0.34 two and 0.67 three.
QString AudioPane::volumeSymbol(std::optional<float> volume, bool muted) {
    if (!volume || muted || *volume <= 0.0f)
        return u"speaker.slash.fill"_s;
    if (*volume < 0.34f)
        return u"speaker.wave.1.fill"_s;
    if (*volume < 0.67f)
        return u"speaker.wave.2.fill"_s;
    return u"speaker.wave.3.fill"_s;
}

QString AudioPane::levelText(std::optional<float> volume) {
    // A missing value means the output reports no volume, which is shown differently from a real
    // 0%.
    if (!volume)
        return audioPaneText("—");
    //: The output volume as a whole percentage.
    return audioPaneText("%1%").arg(qint64(std::round(double(*volume) * 100)));
}

AudioPane::AudioPane(AudioDeviceController& audio, QWidget* parent) : QWidget(parent), m_audio(audio) {
    setObjectName(u"modulePane-audio"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_mic = QuillmoorButton::action(audioPaneText("Mute mic"), false, false, this);
    m_mic->setObjectName(u"audioMicrophone"_s);
    m_mic->setToolTip(audioPaneText("Mutes the microphone itself, so every call app hears silence at once"));
    // The new state is the opposite of the controller's, not of anything kept in the button. The
    // second argument picks the side: true for the input here, false for the output button below.
    connect(m_mic, &QAbstractButton::clicked, this, [this] { m_audio.setMute(!m_audio.inputMuted(), true); });
    m_header = new PaneHeader({u"Audio"_s, {}}, m_mic, this);
    layout->addWidget(m_header);
    m_curtain.addNotice(layout);

    auto* surface = new QuillmoorSurface(14, this);
    m_volumeRow = surface;
    surface->setObjectName(u"audioVolumeRow"_s);
    surface->setFixedHeight(44);
    auto* volume = new QHBoxLayout(surface);
    volume->setContentsMargins(12, 0, 12, 0);
    volume->setSpacing(12);
    m_outputMute = QuillmoorButton::icon(u"speaker.wave.2.fill"_s, 28, surface);
    m_outputMute->setObjectName(u"audioOutputMute"_s);
    connect(m_outputMute, &QAbstractButton::clicked, this, [this] { m_audio.setMute(!m_audio.outputMuted(), false); });
    auto* muteSlot = iconButtonSlot(m_outputMute, true);
    muteSlot->setFixedWidth(20);
    volume->addWidget(muteSlot, 0, Qt::AlignVCenter);
    m_slider = new QuillmoorSlider(u"Output volume"_s, 0.05, surface);
    m_slider->setObjectName(u"audioVolume"_s);
    // Without the guard, the value refresh puts into the slider would be sent to the device as if
    // the user had chosen it.
    connect(m_slider, &QuillmoorSlider::valueChanged, this, [this](double value) {
        if (!m_syncing)
            m_audio.setOutputVolume(float(value));
    });
    volume->addWidget(m_slider, 1, Qt::AlignVCenter);
    m_level = new QLabel(surface);
    m_level->setObjectName(u"audioLevel"_s);
    paintAudioLabel(m_level, AT::Font::callout, AT::secondary());
    // A fixed width keeps the slider's length steady as the text goes from "5%" to "100%".
    m_level->setFixedWidth(36);
    m_level->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    volume->addWidget(m_level, 0, Qt::AlignVCenter);
    layout->addWidget(surface);
    layout->addSpacing(20);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(20);
    columns->addWidget(column(u"Output"_s, false), 1);
    columns->addWidget(column(u"Input"_s, true), 1);
    layout->addLayout(columns, 1);

    m_error = new QLabel(this);
    m_error->setObjectName(u"audioError"_s);
    m_error->setWordWrap(true);
    paintAudioLabel(m_error, AT::Font::callout, AT::danger());
    m_error->setContentsMargins(0, 8, 0, 8);
    layout->addWidget(m_error);

    // Both hookups and the first refresh come after the last widget is built, since refresh uses
    // the error label and both row layouts without checking them.
    connect(&m_audio, &AudioDeviceController::changed, this, &AudioPane::refresh);
    m_curtain.follow([this] { refresh(); });
    refresh();
}

// Builds the frame of one device column and stores its empty row layout in m_inputRows or
// m_outputRows, where fillColumn later puts the rows. Both columns must exist before refresh runs.
QWidget* AudioPane::column(const QString& title, bool input) {
    auto* box = new QWidget(this);
    box->setObjectName(input ? u"audioInputs"_s : u"audioOutputs"_s);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new ModuleSectionLabel(title, std::nullopt, nullptr, box));
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    (input ? m_inputRows : m_outputRows) = rows;
    layout->addWidget(new ModuleScroll(content, box), 1);
    return box;
}

// Replaces all rows of a column instead of updating them. A row's click can lead back here through
// setDefault and the changed signal, so the row being removed may be the one whose click is still
// being handled.
void AudioPane::fillColumn(QVBoxLayout* rows, bool input) {
    clearAudioRows(rows);
    const QList<AudioDevice> devices = input ? m_audio.inputs() : m_audio.outputs();
    const quint32 current = input ? m_audio.defaultInput() : m_audio.defaultOutput();
    const bool hidden = m_curtain.hides();
    if (devices.isEmpty()) {
        //: An empty device column; %1 is "output" or "input".
        auto* empty = new QLabel(audioPaneText("No %1 devices").arg(input ? u"input"_s : u"output"_s));
        paintAudioLabel(empty, AT::Font::callout, AT::tertiary());
        empty->setContentsMargins(0, 8, 0, 8);
        rows->addWidget(empty);
    }
    for (const AudioDevice& device : devices) {
        // The mark follows the controller's default id, so no row is marked when that id matches
        // none of the listed devices.
        const bool selected = device.id == current;
        QWidget* check = nullptr;
        if (selected) {
            auto* mark = new QLabel;
            mark->setPixmap(QPixmap::fromImage(QuillmoorSymbols::image(u"checkmark"_s, 12, AT::text(), devicePixelRatioF())));
            check = mark;
        }
        auto* row = new ModuleRow(
            ModuleRow::Content{device.symbol(input), device.name, std::nullopt, selected, AT::text(), CurtainPane::audio},
            check);
        auto* button = QuillmoorButton::row(row, 4);
        button->setObjectName((input ? u"audioInput-"_s : u"audioOutput-"_s) + device.uid);
        button->setAccessibleName(HiddenCharacters::revealLine(device.name));
        // The tooltip holds the full device name, so it is left out while the curtain hides
        // details; the refresh on a curtain change builds the rows again with it.
        if (!hidden)
            button->setToolTip(device.name);
        // Copied because the device list is local to this call, while the click comes later.
        const quint32 id = device.id;
        connect(button, &QAbstractButton::clicked, this, [this, id, input] { m_audio.setDefault(id, input); });
        rows->addWidget(button);
    }
    // Takes up the spare height so that a short list stays at the top. It is a layout item like
    // the rows and is added anew on each fill.
    rows->addStretch(1);
    // The scroll area sizes its content once; new rows need the room they take.
    if (QWidget* content = rows->parentWidget())
        content->adjustSize();
}

void AudioPane::refresh() {
    const Curtain& curtain = ViewContext::of(this).environment().curtain;
    m_header->setHeading({u"Audio"_s, status(m_audio, curtain)});

    const bool micMuted = m_audio.inputMuted();
    m_mic->setText(micMuted ? audioPaneText("Mic muted") : audioPaneText("Mute mic"));
    m_mic->setSymbol(micMuted ? u"mic.slash.fill"_s : u"mic.fill"_s);
    // With no current input there is nothing to mute, so the button is disabled.
    m_mic->setEnabled(m_audio.currentInput().has_value());

    const std::optional<float> volume = m_audio.outputVolume();
    m_outputMute->setSymbol(volumeSymbol(volume, m_audio.outputMuted()));
    m_outputMute->setAccessibleName(m_audio.outputMuted() ? audioPaneText("Unmute output")
                                                          : audioPaneText("Mute output"));
    // Covers setValue, which emits valueChanged when the value differs. Muting an output at 0.5
    // moves the slider to 0, and without the flag that 0 would be written as the new volume,
    // losing the level to return to.
    m_syncing = true;
    m_slider->setEnabled(volume.has_value());
    m_slider->setValue(m_audio.outputMuted() ? 0.0 : double(volume.value_or(0.0f)));
    m_syncing = false;
    // Shows the volume itself even while muted: at 0.5 the label reads "50%" although the slider
    // stands at 0.
    m_level->setText(levelText(volume));
    // With no volume to show, the slider is disabled and the label is a dash, so the tooltip gives
    // the reason.
    m_volumeRow->setToolTip(volume ? QString() : audioPaneText("This device sets its own volume"));

    fillColumn(m_outputRows, false);
    fillColumn(m_inputRows, true);

    m_error->setText(m_audio.lastError().value_or(QString()));
    // Hidden without an error, so the label and its margins take no room below the columns.
    m_error->setVisible(m_audio.lastError().has_value());
}

}  // namespace quillmoor

#include "moc_audio_pane.cpp"
