/*
 * Paints one battery level as a ring with a number inside and a label below, and words the same
 * level for screen readers. The level is fixed at construction, so the accessible texts are set
 * once there and painting only reads the members. The low threshold is decided in one place,
 * isLow(), which drives the spoken suffix, the arc's colour and the "Low" word together.
 */
#include "app/views/devices/battery_gauge.h"

#include <algorithm>

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

using namespace Qt::StringLiterals;
namespace GT = QuillmoorTheme;

namespace {

QString gaugeText(const char* english) {
    return QCoreApplication::translate("Quillmoor", english);
}

constexpr double kGaugeStroke = 4;
constexpr int kGaugeSpacing = 8;

QFont gaugeNumberFont() {
    QFont font = GT::font(GT::Font::callout);
    font.setPixelSize(15);
    font.setWeight(QFont::Medium);
    return font;
}

}  // namespace

BatteryGauge::BatteryGauge(QString label, std::optional<int> level, QWidget* parent)
    : QWidget(parent), m_label(std::move(label)), m_level(level) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(m_label);
    setAccessibleDescription(reading(m_level));
    setObjectName(u"batteryGauge-"_s + m_label);
}

QString BatteryGauge::reading(std::optional<int> level) {
    // isLow() and the percent text both deal with a missing level differently, so this return
    // comes first; below it the level can be dereferenced.
    if (!level)
        return gaugeText("Not reported");
    const QString percent = QLocale().toString(*level) + QLocale().percent();
    //: A battery gauge's spoken value at 20 % or less; %1 is the level, such as "20%".
    return isLow(level) ? gaugeText("%1, low battery").arg(percent) : percent;
}

QSize BatteryGauge::sizeHint() const {
    // Room for "Low" is counted at every level, so two gauges with the same label ask for the same
    // size whether or not one is low.
    const QFontMetricsF metrics(GT::font(GT::Font::callout));
    const double labelWidth = metrics.horizontalAdvance(m_label + u" Low"_s);
    return {int(std::max<double>(ringSize, labelWidth)) + 2, ringSize + kGaugeSpacing + int(metrics.height()) + 1};
}

void BatteryGauge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double half = kGaugeStroke / 2;
    // A pen is centred on its path, so the rectangle is inset by half the stroke: 56 - 4 = 52 px
    // wide from y = 2, which puts the stroke's outer edge exactly on the 56 px ring.
    const QRectF ring(width() / 2.0 - ringSize / 2.0 + half, half, ringSize - kGaugeStroke, ringSize - kGaugeStroke);

    QColor track = Qt::white;
    track.setAlphaF(0.10f);
    painter.setPen(QPen(track, kGaugeStroke, Qt::SolidLine, Qt::FlatCap));
    painter.drawEllipse(ring);
    if (m_level) {
        // The clamp keeps the arc within one turn, and the floor keeps a mark at 0 %: 0.001 * 5760
        // gives a span of 5 units, which the round caps turn into a dot. At 50 % the span is 2880,
        // half a turn.
        const double fraction = std::max(0.001, std::clamp(*m_level, 0, 100) / 100.0);
        painter.setPen(QPen(isLow(m_level) ? GT::accent() : GT::text(), kGaugeStroke, Qt::SolidLine, Qt::RoundCap));
        // From twelve o'clock, clockwise; Qt counts in sixteenths of a degree, counter-clockwise.
        painter.drawArc(ring, 90 * 16, -int(fraction * 360 * 16));
    }

    painter.setFont(gaugeNumberFont());
    painter.setPen(GT::text());
    painter.drawText(QRectF(0, 0, width(), ringSize), Qt::AlignCenter,
                     m_level ? QString::number(*m_level) : gaugeText("—"));

    const QFont labelFont = GT::font(GT::Font::callout);
    const QFontMetricsF metrics(labelFont);
    painter.setFont(labelFont);
    const QString low = isLow(m_level) ? gaugeText("Low") : QString();
    const double labelWidth = metrics.horizontalAdvance(m_label);
    // Label and "Low" are centred as one line with a 4 px gap. With a width of 100, a label of 30
    // and "Low" of 24, the total is 58, the label starts at 21 and "Low" at 55.
    const double total = labelWidth + (low.isEmpty() ? 0 : 4 + metrics.horizontalAdvance(low));
    const double x = (width() - total) / 2;
    const double y = ringSize + kGaugeSpacing;
    painter.setPen(GT::secondary());
    painter.drawText(QRectF(x, y, labelWidth + 1, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    if (!low.isEmpty()) {
        painter.setPen(GT::accent());
        painter.drawText(QRectF(x + labelWidth + 4, y, total - labelWidth, metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, low);
    }
}

}  // namespace quillmoor

#include "moc_battery_gauge.cpp"
