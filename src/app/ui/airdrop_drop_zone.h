#pragma once

// The wide target shown while files dragged onto the notch are to be sent with AirDrop:
// it says whether AirDrop can be used and what comes next, and brightens, with its
// radio waves lighting in turn, while a drag is over it. Whether a drag is over it and
// whether AirDrop is available are the caller's to say; the zone decides nothing.

#include <QtWidgets/QWidget>

class QLabel;
class QVariantAnimation;

namespace quillmoor {

class AirDropDropZone : public QWidget {
    Q_OBJECT

public:
    static constexpr double minimumHeight = 60;
    static constexpr double circleSize = 40;
    static constexpr double cornerRadius = 14;
    // The waves' cycle while targeted.
    static constexpr int waveCycleMs = 1200;

    AirDropDropZone(bool targeted, bool available, QWidget* parent = nullptr);

    bool targeted() const { return m_targeted; }
    void setTargeted(bool targeted);
    bool available() const { return m_available; }
    void setAvailable(bool available);

    QString title() const;
    QString subtitle() const;
    double backgroundOpacity() const { return m_targeted ? 0.08 : 0.04; }
    double circleOpacity() const { return m_targeted ? 0.16 : 0.08; }
    // The waves light in turn only while targeted and the desktop's own reduce-motion
    // setting is off (a self-check's preview does not still them).
    bool wavesAnimating() const;
    // Which wave is lit now (0–2, the innermost first); none when the symbol is still.
    std::optional<int> litWave() const;

    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }

    // Draws the "dot.radiowaves.up.forward" symbol into `rect`: a dot and three arcs,
    // all in `color`; with a lit wave the other two are faint.
    static void paintSymbol(QPainter& painter, const QRectF& rect, const QColor& color, std::optional<int> litWave);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();

    bool m_targeted;
    bool m_available;
    QLabel* m_title;
    QLabel* m_subtitle;
    QWidget* m_symbol;
    QVariantAnimation* m_waves;
    int m_drawnWave = -1;
};

}  // namespace quillmoor
