#pragma once

// The music level glyph of the crown's music slot: bright while the track plays, dim
// while it is paused or there is none. It moves (its layers light up in turn) only while
// the track plays, motion is not reduced and the machine is in its full power mode; its
// timer runs only then.

#include <optional>

#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include "core/panel/motion_policy.h"

namespace quillmoor {

class MusicLevel : public QWidget {
    Q_OBJECT

public:
    static constexpr double width = 14;
    static constexpr double glyph = 13;
    // One step of the lit layer.
    static constexpr int frameMs = 120;
    static constexpr int layers = 4;

    // Follows the app's power conditions from the start.
    explicit MusicLevel(bool playing, QWidget* parent = nullptr);

    bool playing() const { return m_playing; }
    void setPlaying(bool playing);
    void setReduceMotion(bool reduce);
    void setPowerMode(PowerMode mode);
    // Whether the glyph moves for these conditions.
    static bool moves(bool playing, bool reduceMotion, PowerMode mode);
    bool animating() const { return m_timer.isActive(); }
    int frame() const { return m_frame; }
    // "Playing" or "Paused".
    static QString label(bool playing);
    static QColor color(bool playing);
    // `frame` none: the still glyph; otherwise the layer lit now.
    static void paint(QPainter& painter, const QRectF& rect, bool playing, std::optional<int> frame = std::nullopt);

    QSize sizeHint() const override { return {int(width), int(glyph)}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();

    bool m_playing;
    bool m_reduceMotion = false;
    PowerMode m_power = PowerMode::full;
    int m_frame = 0;
    QTimer m_timer;  // timer: paint (the bars' frames)
};

}  // namespace quillmoor
