#pragma once

// Two 12 px progress glyphs of the crown and the dock, drawn in the caller's colour and
// left to the element around them for screen readers: the focus pie (a filled sector
// inside a faint ring) and the usage ring (an arc over a faint track).

#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

class QPainter;

namespace quillmoor {

constexpr double kProgressGlyphSize = 12;

// Ring 1.2 px at 0.45 opacity; a 9 px pie from twelve o'clock, clockwise.
void paintFocusPie(QPainter& painter, const QRectF& rect, double progress, const QColor& color);
// Track 2 px at 0.3 opacity; a 2 px round-capped arc from twelve o'clock, clockwise;
// fractions above 1 draw as 1.
void paintUsageRing(QPainter& painter, const QRectF& rect, double fraction, const QColor& color);

class FocusPie : public QWidget {
    Q_OBJECT

public:
    explicit FocusPie(double progress = 0, QWidget* parent = nullptr);
    void setProgress(double progress);
    void setColor(const QColor& color);
    QSize sizeHint() const override { return {12, 12}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_progress;
    QColor m_color;
};

class UsageRing : public QWidget {
    Q_OBJECT

public:
    explicit UsageRing(double fraction = 0, QWidget* parent = nullptr);
    void setFraction(double fraction);
    // The fraction as drawn.
    double drawnFraction() const;
    QSize sizeHint() const override { return {12, 12}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_fraction;
};

}  // namespace quillmoor
