#pragma once

// The music level glyph of the crown's music slot: bright while the track plays, dim
// while it is paused or there is none.

#include <QtWidgets/QWidget>

namespace quillmoor {

class MusicLevel : public QWidget {
    Q_OBJECT

public:
    static constexpr double width = 14;
    static constexpr double glyph = 13;

    explicit MusicLevel(bool playing, QWidget* parent = nullptr);

    bool playing() const { return m_playing; }
    void setPlaying(bool playing);
    // "Playing" or "Paused".
    static QString label(bool playing);
    static QColor color(bool playing);
    static void paint(QPainter& painter, const QRectF& rect, bool playing);

    QSize sizeHint() const override { return {int(width), int(glyph)}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_playing;
};

}  // namespace quillmoor
