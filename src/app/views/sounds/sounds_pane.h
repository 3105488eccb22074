#pragma once

// The Sounds module's pane: whether noise plays and until when, play and stop, the three
// colour tiles, the volume, the stop timer and the focus pairing, and the last start
// failure. It keeps nothing itself: every control reads and writes the noise controller.

#include <array>

#include <QtWidgets/QWidget>

#include "core/sounds/noise_color.h"

class QLabel;
class QHBoxLayout;

namespace quillmoor {

class NoiseController;
class PaneHeader;
class QuillmoorButton;
class QuillmoorSlider;
class QuillmoorSwitch;
class QuillmoorTextButton;

// The small bar figure of one colour: seven bars, bright for the selected colour.
class NoiseGlyph : public QWidget {
    Q_OBJECT

public:
    static constexpr double height = 22;
    static constexpr double barWidth = 4;
    static constexpr double spacing = 3;

    NoiseGlyph(NoiseColor color, bool active, QWidget* parent = nullptr);
    // Each bar's height as a fraction of 22.
    static const std::array<double, 7>& bars(NoiseColor color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NoiseColor m_color;
    bool m_active;
};

class SoundsPane : public QWidget {
    Q_OBJECT

public:
    static constexpr std::array<qint64, 4> stopChoices{15, 30, 60, 90};

    explicit SoundsPane(NoiseController& noise, QWidget* parent = nullptr);

    // The header's second line for the controller's state.
    static QString status(const NoiseController& noise);

private:
    void refresh();
    void rebuildTiles();

    NoiseController& m_noise;
    PaneHeader* m_header;
    QuillmoorButton* m_play;
    QWidget* m_tiles;
    QHBoxLayout* m_tilesLayout;
    NoiseColor m_tilesColor;
    QuillmoorSlider* m_volume;
    QuillmoorTextButton* m_off;
    QWidget* m_offSlot;
    QuillmoorSwitch* m_withFocus;
    QLabel* m_error;
};

}  // namespace quillmoor
