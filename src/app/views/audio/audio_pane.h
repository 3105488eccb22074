#pragma once

// The Audio module's pane: the current output and a microphone mute in the header, the
// output volume row, and the output and input columns that switch the default device.
// Everything shown is read from the audio device controller; every click is its command.

#include <optional>

#include <QtWidgets/QWidget>

#include "app/ui/curtain_views.h"
#include "core/curtain/curtain.h"

class QLabel;
class QVBoxLayout;

namespace quillmoor {

class AudioDeviceController;
class ModuleSectionLabel;
class PaneHeader;
class QuillmoorButton;
class QuillmoorSlider;

class AudioPane : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AudioPane)

public:
    explicit AudioPane(AudioDeviceController& audio, QWidget* parent = nullptr);

    // "Playing on <name>" (the curtain's placeholder while it hides the pane), with
    // " · microphone muted"; "No output device" without an output.
    static QString status(const AudioDeviceController& audio, const Curtain& curtain);
    // The output mute button's symbol for a volume and mute.
    static QString volumeSymbol(std::optional<float> volume, bool muted);
    // "62%" (halves away from zero), or "—" without a volume.
    static QString levelText(std::optional<float> volume);

private:
    void refresh();
    QWidget* column(const QString& title, bool input);
    void fillColumn(QVBoxLayout* rows, bool input);

    AudioDeviceController& m_audio;
    PaneHeader* m_header = nullptr;
    QuillmoorButton* m_mic = nullptr;
    QWidget* m_volumeRow = nullptr;
    QuillmoorButton* m_outputMute = nullptr;
    QuillmoorSlider* m_slider = nullptr;
    QLabel* m_level = nullptr;
    QVBoxLayout* m_outputRows = nullptr;
    QVBoxLayout* m_inputRows = nullptr;
    QLabel* m_error = nullptr;
    bool m_syncing = false;
    PaneCurtain m_curtain{this, CurtainPane::audio};
};

}  // namespace quillmoor
