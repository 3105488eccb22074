/*
 * Draws a small trend chart and describes it to screen readers. The constructor filters the values
 * once, and both the painting and the spoken value use that filtered list. The drawing itself sits
 * in paint(), which works only from its arguments, so paintEvent() and the off-screen render()
 * give the same picture. Without any points to draw, a symbol and two lines of text take the place
 * of the curve.
 */
#include "app/views/machines/quillmoor_sparkline.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QAccessible>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAccessibleWidget>

#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"
#include "core/machines/sparkline_geometry.h"
#include "core/sessions/format.h"

namespace quillmoor {

namespace {

QString sparklineText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

// One element read as a chart: its label, and the latest reading as its value.
class SparklineAccessible : public QAccessibleWidget {
public:
    explicit SparklineAccessible(QuillmoorSparkline* chart) : QAccessibleWidget(chart, QAccessible::Chart) {}

    int childCount() const override { return 0; }
    // Only the value is replaced; other texts, such as the name set from the label, come from the
    // base class.
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value)
            return static_cast<QuillmoorSparkline*>(widget())->accessibleValue();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* sparklineAccessibleFactory(const QString&, QObject* object) {
    if (auto* chart = qobject_cast<QuillmoorSparkline*>(object))
        return new SparklineAccessible(chart);
    return nullptr;
}

}  // namespace

QuillmoorSparkline::QuillmoorSparkline(const QList<double>& values, const QColor& color,
                                       std::optional<double> ceiling, const QString& label, const QString& suffix,
                                       QWidget* parent)
    : QWidget(parent),
      m_readings(SparklineGeometry::readings(values)),
      m_color(color),
      m_ceiling(ceiling),
      m_suffix(suffix) {
    // Registers the factory with the first chart made and skips it for later ones.
    static const bool installed = [] {
        QAccessible::installFactory(sparklineAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setObjectName(QStringLiteral("metricSparkline"));
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Speaks the last reading that survived the filter, without decimals: 37 with the suffix "
// percent" is read as "37 percent". With no readings an empty optional goes to the formatter.
QString QuillmoorSparkline::accessibleValue() const {
    return Format::value(m_readings.isEmpty() ? std::nullopt : std::optional(m_readings.last()), m_suffix, 0);
}

void QuillmoorSparkline::paint(QPainter& painter, const QSizeF& size, const QList<double>& readings,
                               const QColor& color, std::optional<double> ceiling, const SparklineStyle& style) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = size.width();
    const double h = size.height();

    // Flat caps keep each dash at its set length; round or square caps would reach into the gaps.
    QPen dashed(QuillmoorPalette::line(), style.midLineWidth, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dashed.setMiterLimit(10);
    // Qt measures dashes in pen widths.
    dashed.setDashPattern({style.dashOn / style.midLineWidth, style.dashOff / style.midLineWidth});
    painter.setPen(dashed);
    // The halfway line is drawn first, so the curve lies over it, and it is also there in the
    // empty state.
    painter.drawLine(QPointF(0, h / 2), QPointF(w, h / 2));

    const QList<QPointF> points = SparklineGeometry::normalized(readings, size, ceiling);
    if (!points.isEmpty()) {
        // The area starts on the base below the first point, follows the points and drops back to
        // the base. At height 70, points (0,40) and (50,20) give the corners (0,70), (0,40),
        // (50,20), (50,70).
        QPainterPath area(QPointF(points.first().x(), h));
        QPainterPath line(points.first());
        // The loop must bind by reference, because the test below tells the first point by its
        // address. The line path already starts there, so that point is skipped for it.
        for (const QPointF& point : points) {
            area.lineTo(point);
            if (&point != &points.first())
                line.lineTo(point);
        }
        area.lineTo(points.last().x(), h);
        area.closeSubpath();
        painter.fillPath(area, QuillmoorTheme::withOpacity(color, style.areaOpacity));
        QPen stroke(QuillmoorTheme::withOpacity(color, style.lineOpacity), style.lineWidth, Qt::SolidLine,
                    Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(stroke);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(line);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        const double r = style.markDiameter / 2;
        // Marks the latest reading. The overload takes a centre and radii, hence the halved
        // diameter.
        painter.drawEllipse(points.last(), r, r);
    } else {
        const QFont callout = QuillmoorTheme::font(QuillmoorTheme::Font::callout);
        const QFont caption = QuillmoorTheme::font(QuillmoorTheme::Font::caption);
        //: Empty state of a metric's trend chart.
        const QString title = sparklineText("Not enough readings for a trend");
        //: Empty state of a metric's trend chart, second line.
        const QString hint = sparklineText("Appears after a few samples.");
        const QFontMetricsF titleMetrics(callout);
        const QFontMetricsF hintMetrics(caption);
        const double total = style.emptySymbolSize + style.emptySpacing + titleMetrics.height() +
                             style.emptySpacing + hintMetrics.height();
        // Centres the block of symbol, title and hint: with a height of 70 and a total of 54 it
        // starts at 8. The steps below must add up the same parts as the total, or the block
        // drifts off centre.
        double y = (h - total) / 2;
        QuillmoorSymbols::paint(painter, QRectF(0, y, w, style.emptySymbolSize), QStringLiteral("waveform.path.ecg"),
                                QuillmoorPalette::secondary(), style.emptySymbolSize);
        y += style.emptySymbolSize + style.emptySpacing;
        painter.setFont(callout);
        painter.setPen(QuillmoorPalette::text());
        painter.drawText(QRectF(0, y, w, titleMetrics.height()), Qt::AlignHCenter | Qt::AlignVCenter, title);
        y += titleMetrics.height() + style.emptySpacing;
        painter.setFont(caption);
        painter.setPen(QuillmoorPalette::secondary());
        painter.drawText(QRectF(0, y, w, hintMetrics.height()), Qt::AlignHCenter | Qt::AlignVCenter, hint);
    }
    // Undoes the pen, brush, font and antialiasing changes, so the caller's painter comes back as
    // it was.
    painter.restore();
}

QImage QuillmoorSparkline::render(const QSize& size, qreal devicePixelRatio, const QList<double>& readings,
                                  const QColor& color, std::optional<double> ceiling) {
    // The size is in logical pixels: 100 by 70 at a ratio of 2 makes an image of 200 by 140.
    // Setting the ratio on the image lets paint() keep using logical coordinates.
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage holds uninitialised pixels, so it has to be cleared before anything is drawn.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, QSizeF(size), readings, color, ceiling);
    return image;
}

void QuillmoorSparkline::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QSizeF(size()), m_readings, m_color, m_ceiling);
}

}  // namespace quillmoor

#include "moc_quillmoor_sparkline.cpp"
