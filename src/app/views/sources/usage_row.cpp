/*
 * Draws plan usage as a strip of groups, one per agent that has readings, with a mark and a
 * hand-painted gauge for each reading. New readings rebuild the groups, while a new moment with
 * the same readings only refreshes the gauges' reset texts. Size hint, bar position and painting
 * of a gauge start from the same measured parts, which keeps them in step.
 */
#include "app/views/sources/usage_row.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>

#include "app/ui/retired_widgets.h"
#include "app/ui/agent_mark.h"
#include "app/ui/accessible_roles.h"
#include "app/ui/continuous_corners.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/tabular_digits.h"
#include "core/sessions/usage_alerts.h"

namespace quillmoor {

namespace T = QuillmoorTheme;

UsageBar::UsageBar(double fraction, const QColor& tone, bool outlined, QWidget* parent)
    : QWidget(parent), m_fraction(fraction), m_tone(tone), m_outlined(outlined) {
    hideFromAccessibility(this);
}

// Not-a-number is caught first because its comparisons are false and clamp would not bring it into
// range. In a bar 26 wide, a fraction of 0.5 fills 13, 1.3 fills 26 and -0.1 fills nothing.
double UsageBar::fillWidth(double fraction, double width) {
    if (std::isnan(fraction))
        return 0;
    return width * std::clamp(fraction, 0.0, 1.0);
}

void UsageBar::paint(QPainter& painter, const QRectF& bounds, double fraction, const QColor& tone, bool outlined) {
    // The gauge passes in its own painter, so the render hint set here is undone at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the height makes the ends round: 1.5 for a bar 3 high. The track is painted first, then
    // the outline, and the fill goes on top.
    const double radius = bounds.height() / 2;
    painter.fillPath(continuousRoundedRect(bounds, radius), T::white(1, trackOpacity));
    if (outlined)
        painter.fillPath(insideStroke(bounds, radius, outlineWidth), tone);
    const double fill = fillWidth(fraction, bounds.width());
    if (fill > 0)
        painter.fillPath(continuousRoundedRect(QRectF(bounds.left(), bounds.top(), fill, bounds.height()), radius),
                         tone);
    painter.restore();
}

void UsageBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_fraction, m_tone, m_outlined);
}


UsageGauge::UsageGauge(const UsageReading& reading, double now, QWidget* parent)
    : QWidget(parent), m_reading(reading), m_now(now) {
    // Fixed in both directions, so a layout gives the gauge its size hint and does not stretch it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleRole(this, QAccessible::StaticText, true);
    setNow(now);
}

// No repaint is needed: the painted texts and bar do not depend on the time, only the tool tip and
// the accessible name do.
void UsageGauge::setNow(double now) {
    m_now = now;
    setToolTip(toolTipText(m_reading, now));
    setAccessibleName(spokenText(m_reading, now));
}

// The alert threshold is tested first, so a percent past both thresholds gets the accent.
QColor UsageGauge::tone(double usedPercent) {
    if (usedPercent >= UsageReading::alertThreshold)
        return T::accent();
    if (usedPercent >= UsageReading::crownThreshold)
        return T::text();
    return T::secondary();
}

// A throwaway reading with only its percent set lets the rule in level() be used here instead of a
// second copy of it.
std::optional<QString> UsageGauge::levelWord(double usedPercent) {
    UsageReading reading;
    reading.window.usedPercent = usedPercent;
    return usageLevelLabel(reading.level());
}

QString UsageGauge::toolTipText(const UsageReading& reading, double now) {
    return agentName(reading.agent) + u' ' + usageWindowTitle(reading.kind) + QStringLiteral(", ") +
           UsageFormat::reset(reading.window.resetsAt, now);
}

// The values go in through a single arg call. Chained calls would search the text already filled
// in, where the percent sign of a value could be taken for a placeholder.
QString UsageGauge::spokenText(const UsageReading& reading, double now) {
    const std::optional<QString> word = levelWord(reading.window.usedPercent);
    //: A plan-usage gauge read aloud: agent, limit, percent used, an optional level word
    //: with its comma, and the reset text, e.g. "Claude 5-hour limit, 92% used, Near limit, resets in 41m".
    return QCoreApplication::translate("Quillmoor", "%1 %2, %3 used, %4%5")
        .arg(agentName(reading.agent), usageWindowTitle(reading.kind), UsageFormat::percent(reading.window.usedPercent),
             word ? *word + QStringLiteral(", ") : QString(), UsageFormat::reset(reading.window.resetsAt, now));
}

namespace {

struct GaugeParts {
    QString label;
    QString percent;
    std::optional<QString> word;
    double labelWidth = 0;
    double percentWidth = 0;
    double wordWidth = 0;
};

// Splits the gauge into its texts and measures them in the caption font, which paintEvent uses
// too.
GaugeParts parts(const UsageReading& reading) {
    const QFont font = T::font(T::Font::caption);
    const QFontMetricsF metrics(font);
    GaugeParts p;
    p.label = usageWindowLabel(reading.kind);
    p.percent = UsageFormat::percent(reading.window.usedPercent);
    p.word = UsageGauge::levelWord(reading.window.usedPercent);
    p.labelWidth = metrics.horizontalAdvance(p.label);
    // Measured by the same helper that draws it; plain font metrics could give another width and
    // shift what follows.
    p.percentWidth = TabularDigits::width(font, p.percent);
    p.wordWidth = p.word ? metrics.horizontalAdvance(*p.word) : 0;
    return p;
}

// Each text is followed by a gap of 4. With a label 12 wide and a percent 20 wide the bar starts
// at 40; a level word 50 wide moves it to 94. paintEvent walks through the same steps, so a change
// here belongs there too.
double textStartOfBar(const GaugeParts& p) {
    double x = p.labelWidth + UsageGauge::spacing + p.percentWidth + UsageGauge::spacing;
    if (p.word)
        x += p.wordWidth + UsageGauge::spacing;
    return x;
}

}  // namespace

// Rounded up, because dropping a fraction of a pixel would cut the end of the bar.
QSize UsageGauge::sizeHint() const {
    const GaugeParts p = parts(m_reading);
    const QFontMetricsF metrics(T::font(T::Font::caption));
    return {int(std::ceil(textStartOfBar(p) + barWidth)), int(std::ceil(metrics.height()))};
}

QRectF UsageGauge::barRect() const {
    const double x = textStartOfBar(parts(m_reading));
    return {x, (height() - barHeight) / 2.0, barWidth, barHeight};
}

void UsageGauge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = T::font(T::Font::caption);
    const QFontMetricsF metrics(font);
    const GaugeParts p = parts(m_reading);
    const double used = m_reading.window.usedPercent;
    const QColor shade = tone(used);
    // drawText takes the baseline, not the top: the line is centred by its height and then lowered
    // by the ascent. With a gauge 18 high and a font 14 high with ascent 11, that is 2 + 11 = 13.
    const double baseline = (height() - metrics.height()) / 2.0 + metrics.ascent();
    painter.setFont(font);
    painter.setPen(T::secondary());
    painter.drawText(QPointF(0, baseline), p.label);
    double x = p.labelWidth + spacing;
    painter.setPen(shade);
    TabularDigits::draw(painter, QPointF(x, baseline), font, p.percent);
    x += p.percentWidth + spacing;
    if (p.word) {
        painter.drawText(QPointF(x, baseline), *p.word);
        x += p.wordWidth + spacing;
    }
    // The bar wants a fraction, so 92 percent goes in as 0.92. Tone and outline come from the
    // percent as it was read, not from the rounded text.
    UsageBar::paint(painter, QRectF(x, (height() - barHeight) / 2.0, barWidth, barHeight), used / 100.0, shade,
                    outlined(used));
}

UsageRow::UsageRow(QWidget* parent) : QWidget(parent), m_layout(new QHBoxLayout(this)) {
    setFixedHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(groupSpacing);
    // The row has its stretch and fixed height before any readings arrive, so it takes up the same
    // space when empty.
    m_layout->addStretch(1);
}

UsageRow::UsageRow(const QList<UsageReading>& readings, double now, QWidget* parent) : UsageRow(parent) {
    setReadings(readings, now);
}

void UsageRow::setReadings(const QList<UsageReading>& readings, double now) {
    // The strip passes a new moment every tick: the same readings only retell their reset.
    if (m_built && readings == m_readings) {
        m_now = now;
        for (UsageGauge* gauge : gauges())
            gauge->setNow(now);
        return;
    }
    // The flag tells a row never filled from one filled with an empty list; both have equal
    // readings, and without it a first empty list would count as no change.
    m_built = true;
    m_readings = readings;
    m_now = now;
    rebuild();
}

// The search goes down through all levels, which it must, as the gauges are children of the group
// widgets and not of the row.
QList<UsageGauge*> UsageRow::gauges() const { return findChildren<UsageGauge*>(); }

void UsageRow::rebuild() {
    retireLayoutItems(m_layout);
    // The order comes from this list, not from the readings; within an agent the readings keep
    // their own order. Readings for Codex, Claude, Claude give a Claude group with two gauges,
    // then a Codex group with one.
    for (const Agent agent : {Agent::claude, Agent::codex, Agent::opencode}) {
        QList<UsageReading> mine;
        for (const UsageReading& reading : m_readings)
            if (reading.agent == agent)
                mine << reading;
        if (mine.isEmpty())
            continue;
        auto* group = new QWidget(this);
        auto* row = new QHBoxLayout(group);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(itemSpacing);
        row->addWidget(new AgentMark(agent, markSize, group), 0, Qt::AlignVCenter);
        for (const UsageReading& reading : mine)
            row->addWidget(new UsageGauge(reading, m_now, group), 0, Qt::AlignVCenter);
        m_layout->addWidget(group, 0, Qt::AlignVCenter);
    }
    // The stretch has to come after the groups: it takes the spare width and so keeps them at the
    // leading edge.
    m_layout->addStretch(1);
}

}  // namespace quillmoor

#include "moc_usage_row.cpp"
