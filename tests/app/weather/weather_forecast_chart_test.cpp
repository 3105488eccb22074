/*
 * Tests the twelve-hour weather chart at three levels: the numbers and texts of its model, the
 * pixels of its rendered image, and the children a screen reader gets from the widget. The helpers
 * build hours from a fixed start, cut them to a window with nextTwelveHours and set zone and
 * locale in the model, so the expected strings do not depend on the machine. Tests then change
 * single fields, such as the unit or the zone, before reading the model. saveChart writes pictures
 * to the gallery directory and checks their size within the calling test.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QAccessible>

#include "app/ui/quillmoor_theme.h"
#include "app/views/weather/weather_forecast_chart.h"

namespace quillmoor {
namespace {

constexpr double kChartHour = 3600;
constexpr double kChart1400 = 1'743'516'000;  // 2025-04-01 14:00:00 UTC

// An empty rain means the amount is unknown, while the default 0.0 is a known dry hour; the tests
// rely on that difference. Wind speed and symbol stay empty.
WeatherHour chartHour(double time, double celsius, std::optional<double> rain = 0.0) {
    return WeatherHour{time, celsius, rain, std::nullopt, std::nullopt};
}

// start is both the forecast's own time stamp and the beginning of the window, so a start of 14:20
// gives a window that ends at 02:20.
WeatherChartModel chartModel(QList<WeatherHour> hours, double start = kChart1400) {
    WeatherChartModel model;
    model.window = WeatherForecast{0, 0, start, std::move(hours)}.nextTwelveHours(start);
    model.zone = QTimeZone::utc();
    model.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    return model;
}

QList<WeatherHour> twelveHours(double start, double celsius, std::optional<double> rain = 0.0) {
    QList<WeatherHour> hours;
    for (int i = 0; i < 12; ++i)
        hours << chartHour(start + i * kChartHour, celsius, rain);
    return hours;
}

// The width is 380 at scale 1 and the height comes from the model, so an empty chart of height 156
// must give 760 by 312 pixels at scale 2.
void saveChart(const WeatherChartModel& model, const QString& name) {
    QDir().mkpath(QString::fromUtf8(QUILLMOOR_GALLERY_DIR));
    for (const int scale : {1, 2}) {
        const QImage image = renderWeatherForecastChart(model, 380, scale);
        EXPECT_EQ(image.size(), QSize(380 * scale, int(model.height() * scale)));
        image.save(QString::fromUtf8(QUILLMOOR_GALLERY_DIR) + QStringLiteral("/weather-chart-") + name +
                   QStringLiteral("@") + QString::number(scale) + QStringLiteral("x.png"));
    }
}

TEST(WeatherForecastChart, ScalesShowTheRangeBoundsWithoutATrailingZero) {
    struct Case {
        const char* name;
        QList<WeatherHour> hours;
        TemperatureUnit unit;
        std::pair<double, double> temperature;
        const char* temperatureTop;
        const char* temperatureBottom;
        double rainTop;
        const char* rainText;
    };
    QList<WeatherHour> spread;
    // Eleven hours from 5 to 15 °C, with rain only in the fourth, at 17:00. The expected 3 to 17
    // leaves two degrees beyond each extreme.
    for (int i = 0; i < 11; ++i)
        spread << chartHour(kChart1400 + i * kChartHour, 5 + i, i == 3 ? std::optional<double>(3.4) : 0.0);
    // The bounds are whole degrees of the displayed unit: 10.4 °C is 50.72 °F, hence 49 to 52, and
    // not 9 and 12 converted, which would be 48.2 and 53.6. A dry window still expects a rain
    // scale up to 1.2.
    const Case cases[] = {
        {"10.4 °C, dry", twelveHours(kChart1400, 10.4), TemperatureUnit::celsius, {9, 12}, "12", "9", 1.2, "1.2"},
        {"5 to 15 °C, 3.4 mm", spread, TemperatureUnit::celsius, {3, 17}, "17", "3", 4.0, "4"},
        {"10.4 °C in °F", twelveHours(kChart1400, 10.4), TemperatureUnit::fahrenheit, {49, 52}, "52", "49", 1.2, "1.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeatherChartModel model = chartModel(c.hours);
        model.unit = c.unit;
        EXPECT_EQ(model.temperatureDomain(), c.temperature);
        EXPECT_EQ(model.scaleText(model.temperatureDomain().second), QString::fromLatin1(c.temperatureTop));
        EXPECT_EQ(model.scaleText(model.temperatureDomain().first), QString::fromLatin1(c.temperatureBottom));
        EXPECT_DOUBLE_EQ(model.rainMaximum(), c.rainTop);
        EXPECT_EQ(model.scaleText(model.rainMaximum()), QString::fromLatin1(c.rainText));
        EXPECT_EQ(model.scaleText(0), QStringLiteral("0"));
        // An amount of 0.0 counts as known, so this holds for the dry cases too.
        EXPECT_TRUE(model.knownRain());
    }
    WeatherChartModel fahrenheit = chartModel(spread);
    fahrenheit.unit = TemperatureUnit::fahrenheit;
    saveChart(fahrenheit, QStringLiteral("fahrenheit"));
    saveChart(chartModel(spread), QStringLiteral("rain"));
    saveChart(chartModel(twelveHours(kChart1400, 10.4)), QStringLiteral("dry"));
}

TEST(WeatherForecastChart, WithoutAmountsSaysPrecipitationIsUnavailable) {
    const WeatherChartModel model = chartModel(twelveHours(kChart1400, 8, std::nullopt));
    // Unknown amounts leave the rain scale at the same 1.2 as a dry window, so knownRain() is what
    // tells the two apart.
    EXPECT_FALSE(model.knownRain());
    EXPECT_DOUBLE_EQ(model.rainMaximum(), 1.2);
    const auto rows = model.accessibleRows();
    ASSERT_EQ(rows.size(), 13);  // twelve hours, then one stretch over the whole window
    EXPECT_TRUE(rows[0].second.endsWith(QStringLiteral(", hourly precipitation unavailable")));
    // The stretch starts with the first hour and is read after it.
    EXPECT_EQ(rows[1].second, QStringLiteral("Precipitation unavailable from Apr 1, 2:00 PM UTC to Apr 2, 2:00 AM UTC"));
    saveChart(model, QStringLiteral("no-amounts"));
}

TEST(WeatherForecastChart, ALineBreaksBetweenRunsOfConsecutiveHours) {
    // Hours at 14:00, 15:00, 18:00 and 19:00: the step from 15:00 to 18:00 is longer than an hour,
    // so the run number goes from 0 to 1 there.
    const QList<WeatherHour> hours{chartHour(kChart1400, 10), chartHour(kChart1400 + kChartHour, 10),
                                   chartHour(kChart1400 + 4 * kChartHour, 10),
                                   chartHour(kChart1400 + 5 * kChartHour, 10)};
    const WeatherChartModel model = chartModel(hours);
    EXPECT_EQ((QList<int>{model.run(0), model.run(1), model.run(2), model.run(3)}), (QList<int>{0, 0, 1, 1}));

    // All at one temperature: the line runs at one height; between 15:00 and 18:00 nothing.
    const QImage image = renderWeatherForecastChart(model, 380, 1);
    saveChart(model, QStringLiteral("two-runs"));
    // The layout numbers are written out here, so a change to the chart's margins or row heights
    // has to be repeated here. At scale 1 a pixel is one layout unit: the plot is 330 wide, and
    // xAt gives 21 for 0.5 hours, 131 for 4.5 and 76 for 2.5.
    const double plotWidth = 380 - 16 - 4 - 30;
    const auto xAt = [&](double hoursIn) { return int(8 + hoursIn / 12 * plotWidth); };
    const auto [lo, hi] = model.temperatureDomain();
    const double titleHeight = (model.height() - 16 - 48 - 40 - 16 - 16) / 2;
    // y grows downwards while temperature grows upwards, so the distance is measured from hi at
    // the top of the 48-high band.
    const int y = int(8 + titleHeight + 4 + (hi - 10) / (hi - lo) * 48);
    // Looks one pixel above and below as well, because int() truncates the computed height and may
    // land beside the line.
    const auto isAccent = [&](int x) {
        for (int dy = -1; dy <= 1; ++dy)
            if (image.pixelColor(x, y + dy).red() > 200 && image.pixelColor(x, y + dy).green() > 140)
                return true;
        return false;
    };
    EXPECT_TRUE(isAccent(xAt(0.5)));
    EXPECT_TRUE(isAccent(xAt(4.5)));
    // A line that joined the two runs would pass through this point at the same height.
    EXPECT_FALSE(isAccent(xAt(2.5)));
}

TEST(WeatherForecastChart, TimeLabelsNameTheZoneOnlyAcrossAnOffsetChange) {
    constexpr double kBeforeSummerTime = 1'743'283'200;  // 2025-03-29 21:20 UTC, Oslo changes at 01:00 UTC
    struct Case {
        double start;
        bool named;
    };
    for (const Case& c : {Case{kBeforeSummerTime, true}, Case{kChart1400 + 1200, false}}) {
        // Both starts are 20 minutes past the hour. Taking off 1200 seconds and adding an hour
        // puts the first forecast hour on the next whole one: 22:00 UTC for the start at 21:20.
        WeatherChartModel model = chartModel(twelveHours(c.start - 1200 + kChartHour, 5), c.start);
        model.zone = QTimeZone("Europe/Oslo");
        EXPECT_EQ(model.crossesOffsetChange(), c.named);
        // Ticks are three hours apart. 21:20 UTC is 22:20 in Oslo, so tick 1 falls at 1:20, before
        // the change, and tick 2 at 5:20, since the clock skips an hour in between.
        const QList<double> ticks = model.ticks();
        ASSERT_EQ(ticks.size(), 5);
        EXPECT_EQ(ticks[4], c.start + 43200);
        for (qsizetype k = 1; k < ticks.size(); ++k) {
            const QString label = model.timeLabel(ticks[k]);
            // "CEST" does not contain "CET", so both abbreviations have to be looked for.
            EXPECT_EQ(label.contains(u"CET") || label.contains(u"CEST"), c.named) << qPrintable(label);
        }
        if (c.named) {
            EXPECT_EQ(model.timeLabel(ticks[1]), QStringLiteral("1:20 AM CET"));
            EXPECT_EQ(model.timeLabel(ticks[2]), QStringLiteral("5:20 AM CEST"));
            saveChart(model, QStringLiteral("summer-time"));
        } else {
            EXPECT_EQ(model.timeLabel(ticks[1]), QStringLiteral("7:20 PM"));  // minutes kept, not rounded
        }
    }
}

TEST(WeatherForecastChart, TimesShowHoursAndMinutesOnly) {
    struct Case {
        QLocale locale;
        const char* text;
    };
    const Case cases[] = {{QLocale(QLocale::English, QLocale::UnitedStates), "2:20 PM"},
                          {QLocale(QLocale::German, QLocale::Germany), "14:20"},
                          {QLocale::c(), "14:20"}};
    // The five seconds in the time would show up in the text if a format kept them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(weatherShortTime(c.locale, QTime(14, 20, 5)), QString::fromLatin1(c.text));
    }
}

TEST(WeatherForecastChart, ReadsHoursBeforeGapsAtTheSameTimeAndBandsAPartHour) {
    // Starting 14:20, whole hours from 15:00: a leading stretch to 15:00, a trailing one
    // after 02:00; 16:00 has no amount.
    const double start = kChart1400 + 1200;
    QList<WeatherHour> hours;
    // i = 2 is the 16:00 hour. The amount is spelled as an optional because nullopt and a plain
    // double have no common type in a conditional expression.
    for (int i = 1; i <= 12; ++i)
        hours << chartHour(kChart1400 + i * kChartHour, 9, i == 2 ? std::nullopt : std::optional<double>(0.4));
    const WeatherChartModel model = chartModel(hours, start);
    const auto gaps = model.window.precipitationGaps();
    ASSERT_GE(gaps.size(), 3);
    EXPECT_EQ(gaps.first(), (DateInterval{start, kChart1400 + kChartHour}));
    EXPECT_EQ(gaps.last(), (DateInterval{kChart1400 + 12 * kChartHour, start + 43200}));
    const auto rows = model.accessibleRows();
    // find_if returns the first row with this time, so finding the hour here and the gap in the
    // row after it proves their order.
    const auto at1600 = std::find_if(rows.begin(), rows.end(),
                                      [](const auto& row) { return row.first == kChart1400 + 2 * kChartHour; });
    ASSERT_NE(at1600, rows.end());
    EXPECT_EQ(at1600->second, QStringLiteral("Apr 1, 4:00 PM UTC, 9°C, hourly precipitation unavailable"));
    EXPECT_TRUE((at1600 + 1)->second.startsWith(QStringLiteral("Precipitation unavailable from Apr 1, 4:00 PM UTC")));
    // Row 0 is the leading stretch from 14:20, so the first hour comes second.
    EXPECT_EQ(rows[1].second,
              QStringLiteral("Apr 1, 3:00 PM UTC, 9°C, 0.4 millimeters of precipitation until Apr 1, 4:00 PM UTC"));
    // The 02:00 hour's bar would stick out of the window.
    const auto last = std::find_if(rows.begin(), rows.end(),
                                   [](const auto& row) { return row.first == kChart1400 + 12 * kChartHour; });
    ASSERT_NE(last, rows.end());
    // This hour has 0.4 mm, but it would run to 03:00 while the window ends at 02:20, so its
    // amount is read as unavailable.
    EXPECT_TRUE(last->second.endsWith(QStringLiteral(", hourly precipitation unavailable")));
    saveChart(model, QStringLiteral("part-hour"));
}

TEST(WeatherForecastChart, AnEmptyWindowSaysSoAndTheReaderGetsTitleAndRows) {
    const WeatherChartModel empty = chartModel({});
    EXPECT_EQ(empty.height(), 156);
    EXPECT_EQ(empty.accessibleTitle(), QStringLiteral("No forecast in the next 12 hours"));
    EXPECT_EQ(empty.accessibleRows().size(), 1);
    saveChart(empty, QStringLiteral("empty"));

    WeatherForecastChart chart(chartModel(twelveHours(kChart1400, 10)));
    chart.resize(380, chart.sizeHint().height());
    // Qt owns the interface it returns, so the test does not delete it.
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&chart);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->text(QAccessible::Name), QStringLiteral("Next 12 hours, temperature and hourly precipitation"));
    // Child 0 is the title and the rows follow, shifted by one. All amounts are known, so no gap
    // rows are added to the twelve hours.
    ASSERT_EQ(reader->childCount(), 1 + 12);
    EXPECT_EQ(reader->child(0)->text(QAccessible::Name), reader->text(QAccessible::Name));
    EXPECT_EQ(reader->child(1)->text(QAccessible::Name),
              QStringLiteral("Apr 1, 2:00 PM UTC, 10°C, 0.0 millimeters of precipitation until Apr 1, 3:00 PM UTC"));
    EXPECT_EQ(reader->indexOfChild(reader->child(5)), 5);
}

}  // namespace
}  // namespace quillmoor
