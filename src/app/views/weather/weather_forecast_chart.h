#pragma once

// The 12-hour card of the Weather pane: a temperature line with its dots and a bar per
// hour of precipitation over one time axis, each plot with its scale column, the
// stretches without a precipitation value banded and dashed, and the times every three
// hours. It keeps nothing between renders: the pane hands it a new window each time.
// One painter function draws it, so it renders into an image as well as on screen.

#include <optional>
#include <utility>

#include <QtCore/QList>
#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QTimeZone>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include "core/weather/temperature_unit.h"
#include "core/weather/weather_forecast.h"

class QPainter;

namespace quillmoor {

// Hours and minutes in the locale's short time form, without the seconds some locales
// (the C locale among them) put in it: "2:20 PM", "14:20".
QString weatherShortTime(const QLocale& locale, const QTime& time);

// The values the card derives from a window and a unit.
struct WeatherChartModel {
    static constexpr double tickStep = 10800;      // three hours
    static constexpr double temperatureHeight = 48;
    static constexpr double precipitationHeight = 40;
    static constexpr double timeRowHeight = 16;
    static constexpr double scaleWidth = 30;
    static constexpr double padding = 8;
    static constexpr double spacing = 4;
    static constexpr double emptyHeight = 140;
    static constexpr double cornerRadius = 14;

    WeatherChartWindow window;
    TemperatureUnit unit = TemperatureUnit::celsius;
    QTimeZone zone = QTimeZone::systemTimeZone();
    QLocale locale;

    // start + k × 3 h for k = 0…4; the last is the end.
    QList<double> ticks() const;
    double temperature(const WeatherHour& hour) const;
    // floor(lo − pad) … ceil(hi + pad), pad = max(0.2 × (hi − lo), 1).
    std::pair<double, double> temperatureDomain() const;
    // The largest whole-hour amount (at least 1), padded 15 % and rounded up to a tenth.
    double rainMaximum() const;
    bool knownRain() const;
    // The run of consecutive hours the hour at `index` belongs to.
    int run(qsizetype index) const;
    // A scale bound with at most one fraction digit and no trailing zero: "4", "1.2".
    QString scaleText(double value) const;
    // "Now", then the tick times, with the zone's short name when the window crosses an
    // offset change.
    QString timeLabel(double at) const;
    QString fullTime(double at) const;
    QString accessibilitySummary(const WeatherHour& hour) const;
    QString accessibleTitle() const;
    // Hour rows and unavailable-stretch rows, by time, hour rows first on a tie.
    QList<std::pair<double, QString>> accessibleRows() const;
    bool crossesOffsetChange() const;

    // The card's height at any width.
    double height() const;
};

// Draws the card in `bounds` (its width; the height is the model's).
void paintWeatherForecastChart(QPainter& painter, const QRectF& bounds, const WeatherChartModel& model,
                               bool highContrast);
// The card alone, `width` logical pixels wide, at `devicePixelRatio`.
QImage renderWeatherForecastChart(const WeatherChartModel& model, double width, qreal devicePixelRatio,
                                  bool highContrast = false);

class WeatherForecastChart : public QWidget {
    Q_OBJECT

public:
    explicit WeatherForecastChart(WeatherChartModel model, QWidget* parent = nullptr);

    const WeatherChartModel& model() const { return m_model; }
    void setModel(WeatherChartModel model);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WeatherChartModel m_model;
};

}  // namespace quillmoor
