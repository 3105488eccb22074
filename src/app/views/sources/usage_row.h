#pragma once

// How much of each agent's plan is spent: per agent with open windows its mark and one
// compact gauge per window (label, percent, a warning word from 80 % on, a thin bar).

#include <optional>

#include <QtCore/QList>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include "core/sessions/usage_limits.h"

class QHBoxLayout;

namespace quillmoor {

// A capsule track with the used part filled in the tone; outlined near the limit.
class UsageBar : public QWidget {
    Q_OBJECT

public:
    static constexpr double trackOpacity = 0.12;
    static constexpr double outlineWidth = 0.75;

    UsageBar(double fraction, const QColor& tone, bool outlined, QWidget* parent = nullptr);

    // The fill's width within `width`: the fraction clamped to 0…1, none for not-a-number.
    static double fillWidth(double fraction, double width);
    static void paint(QPainter& painter, const QRectF& bounds, double fraction, const QColor& tone, bool outlined);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_fraction;
    QColor m_tone;
    bool m_outlined;
};

// One window of one agent: "5h" or "week", the percent, the level word and the bar.
class UsageGauge : public QWidget {
    Q_OBJECT

public:
    static constexpr double spacing = 4;
    static constexpr double barWidth = 26;
    static constexpr double barHeight = 3;

    UsageGauge(const UsageReading& reading, double now, QWidget* parent = nullptr);

    const UsageReading& reading() const { return m_reading; }
    // Retells the reset time from `now`.
    void setNow(double now);

    // The thresholds apply to the unrounded percent.
    static QColor tone(double usedPercent);
    static std::optional<QString> levelWord(double usedPercent);
    static bool outlined(double usedPercent) { return usedPercent >= UsageReading::alertThreshold; }
    // "Codex weekly limit, resets in 3d 4h".
    static QString toolTipText(const UsageReading& reading, double now);
    // "Claude 5-hour limit, 92% used, Near limit, resets in 41m".
    static QString spokenText(const UsageReading& reading, double now);

    // Where the bar is drawn inside the gauge.
    QRectF barRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    UsageReading m_reading;
    double m_now;
};

// Claude, Codex and OpenCode in that order, each agent with readings as its mark and
// gauges; the groups stay at the leading edge.
class UsageRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int rowHeight = 18;
    static constexpr int groupSpacing = 16;
    static constexpr int itemSpacing = 8;
    static constexpr double markSize = 14;

    explicit UsageRow(QWidget* parent = nullptr);
    UsageRow(const QList<UsageReading>& readings, double now, QWidget* parent = nullptr);

    void setReadings(const QList<UsageReading>& readings, double now);
    const QList<UsageReading>& readings() const { return m_readings; }
    QList<UsageGauge*> gauges() const;

private:
    void rebuild();

    QList<UsageReading> m_readings;
    double m_now = 0;
    bool m_built = false;
    QHBoxLayout* m_layout;
};

}  // namespace quillmoor
