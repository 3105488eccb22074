#include "app/ui/progress_glyphs.h"

#include <algorithm>
#include <cmath>

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "app/ui/accessible_roles.h"
#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

namespace {

double clampedFraction(double value) {
    if (!std::isfinite(value))
        return 0;
    return std::clamp(value, 0.0, 1.0);
}

QRectF centredSquare(const QRectF& rect, double side) {
    return {rect.center().x() - side / 2, rect.center().y() - side / 2, side, side};
}

}  // namespace

void paintFocusPie(QPainter& painter, const QRectF& rect, double progress, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = centredSquare(rect, kProgressGlyphSize);
    QPen ring(QuillmoorTheme::withOpacity(color, color.alphaF() * 0.45), 1.2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    painter.setPen(ring);
    painter.setBrush(Qt::NoBrush);
    // Inside the 12 px circle.
    painter.drawEllipse(box.adjusted(0.6, 0.6, -0.6, -0.6));
    const double fraction = clampedFraction(progress);
    if (fraction > 0) {
        const QRectF pie = centredSquare(rect, 9);
        QPainterPath sector;
        sector.moveTo(pie.center());
        sector.arcTo(pie, 90, -360 * fraction);
        sector.closeSubpath();
        painter.fillPath(sector, color);
    }
    painter.restore();
}

void paintUsageRing(QPainter& painter, const QRectF& rect, double fraction, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = centredSquare(rect, kProgressGlyphSize).adjusted(1, 1, -1, -1);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QuillmoorTheme::withOpacity(color, color.alphaF() * 0.3), 2, Qt::SolidLine, Qt::FlatCap));
    painter.drawEllipse(box);
    const double drawn = clampedFraction(fraction);
    if (drawn > 0) {
        painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
        if (drawn >= 1)
            painter.drawEllipse(box);
        else
            painter.drawArc(box, 90 * 16, int(std::lround(-360 * 16 * drawn)));
    }
    painter.restore();
}

FocusPie::FocusPie(double progress, QWidget* parent)
    : QWidget(parent), m_progress(progress), m_color(QuillmoorTheme::text()) {
    setFixedSize(12, 12);
    hideFromAccessibility(this);
}

void FocusPie::setProgress(double progress) {
    m_progress = progress;
    update();
}

void FocusPie::setColor(const QColor& color) {
    m_color = color;
    update();
}

void FocusPie::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintFocusPie(painter, QRectF(rect()), m_progress, m_color);
}

UsageRing::UsageRing(double fraction, QWidget* parent) : QWidget(parent), m_fraction(fraction) {
    setFixedSize(12, 12);
    hideFromAccessibility(this);
}

void UsageRing::setFraction(double fraction) {
    m_fraction = fraction;
    update();
}

double UsageRing::drawnFraction() const { return clampedFraction(m_fraction); }

void UsageRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintUsageRing(painter, QRectF(rect()), m_fraction, QuillmoorTheme::accent());
}

}  // namespace quillmoor

#include "moc_progress_glyphs.cpp"
