#pragma once

// The small trend chart of a metric page: the most recent readings as a filled line over
// a dashed mid-line with a dot on the latest, or a short explanation while no finite
// reading exists. Drawing is a painter function, so the chart renders into an image;
// the widget is one accessible chart whose value is the latest reading, rounded.

#include <optional>

#include <QtCore/QList>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

class QPainter;

namespace quillmoor {

struct SparklineStyle {
    double midLineWidth = 0.5;
    double dashOn = 2;
    double dashOff = 4;
    double areaOpacity = 0.1;
    double lineOpacity = 0.85;
    double lineWidth = 1.5;
    double markDiameter = 4;
    double emptySymbolSize = 15;
    double emptySpacing = 4;
};

class QuillmoorSparkline : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuillmoorSparkline)

public:
    QuillmoorSparkline(const QList<double>& values, const QColor& color, std::optional<double> ceiling,
                       const QString& label, const QString& suffix, QWidget* parent = nullptr);

    // The finite readings drawn, computed once.
    const QList<double>& readings() const { return m_readings; }
    // The spoken value: the latest reading rounded, with the suffix; "—" without one.
    QString accessibleValue() const;

    // Draws the chart (or its empty state) for `readings` into `size` from the origin.
    static void paint(QPainter& painter, const QSizeF& size, const QList<double>& readings, const QColor& color,
                      std::optional<double> ceiling, const SparklineStyle& style = {});
    static QImage render(const QSize& size, qreal devicePixelRatio, const QList<double>& readings,
                         const QColor& color, std::optional<double> ceiling);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<double> m_readings;
    QColor m_color;
    std::optional<double> m_ceiling;
    QString m_suffix;
};

}  // namespace quillmoor
