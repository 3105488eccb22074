/*
 * Draws a forecast window as a card with a temperature line above and hourly precipitation below,
 * and offers the same data to screen readers as text. WeatherChartModel derives the scales,
 * labels, spoken rows and total height. paintWeatherForecastChart() stacks the rows from top to
 * bottom, and the widget and the offscreen image both draw through it. Its vertical steps must add
 * up to WeatherChartModel::height(), which sizes the card, the widget and the image. The
 * accessibility classes read the widget's current model on each request, so they follow setModel()
 * without keeping copies.
 */
#include "app/views/weather/weather_forecast_chart.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QRegularExpression>
#include <QtGui/QAccessible>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAccessibleWidget>

#include "app/ui/quillmoor_theme.h"
#include "app/ui/surfaces.h"
#include "app/ui/tabular_digits.h"
#include "app/ui/view_environment.h"
#include "core/weather/weather_format.h"
#include "core/foundation/time_of_day.h"

namespace quillmoor {

namespace {

namespace WT = QuillmoorTheme;

// The optional comment tells apart equal English texts that need different translations; null
// means there is none.
QString weatherChartText(const char* english, const char* comment = nullptr) {
    return QCoreApplication::translate("Quillmoor", english, comment);
}

// The dot of a temperature: the chart framework's symbol size is an area (14 square points).
const double kWeatherDotDiameter = 2 * std::sqrt(14 / std::numbers::pi);

// Rounded up to a whole unit. Both height() and the painting use this function, so the reserved
// space and the drawn rows agree.
double weatherTitleHeight() {
    return std::ceil(QFontMetricsF(WT::font(WT::Font::caption)).height());
}

}  // namespace

QString weatherShortTime(const QLocale& locale, const QTime& time) {
    return timeOfDayText(time, locale);
}

// --- the model ---

QList<double> WeatherChartModel::ticks() const {
    // Gives five times, from the window's start to four steps later. The time labels are placed at
    // quarters of the plot width, so they sit under the tick lines only while four steps span the
    // window.
    QList<double> result;
    for (int k = 0; k <= 4; ++k)
        result << window.start + k * tickStep;
    return result;
}

// Converts on each call and leaves the window in Celsius, so a change of unit needs no new
// forecast data.
double WeatherChartModel::temperature(const WeatherHour& hour) const {
    return WeatherFormat::converted(hour.temperatureCelsius, unit);
}

// Pads the range by a fifth of its spread, at least one degree, and rounds outwards. Temperatures
// from 10 to 20 give a pad of 2 and a domain of 8 to 22. A constant 12 gives 11 to 13, so the
// domain has a height above zero and WeatherPlotArea::y() can divide by it. Without hours the
// result is -1 to 1.
std::pair<double, double> WeatherChartModel::temperatureDomain() const {
    double lo = 0;
    double hi = 0;
    for (qsizetype i = 0; i < window.hours.size(); ++i) {
        const double value = temperature(window.hours[i]);
        // The first hour sets both ends. Starting from 0 instead would stretch a range of 20 to 25
        // degrees down to zero.
        lo = i == 0 ? value : std::min(lo, value);
        hi = i == 0 ? value : std::max(hi, value);
    }
    const double pad = std::max(0.2 * (hi - lo), 1.0);
    return {std::floor(lo - pad), std::ceil(hi + pad)};
}

// Finds the top of the precipitation scale. Only hours that get a mark in the chart count: those
// with an amount and a known interval end. The largest amount gets 15 percent of headroom and is
// rounded up to a tenth, so 3.2 becomes 3.68 and then 3.7.
double WeatherChartModel::rainMaximum() const {
    double largest = 0;
    for (const WeatherHour& hour : window.hours)
        if (hour.precipitationMillimetres && window.precipitationIntervalEnd(hour))
            largest = std::max(largest, *hour.precipitationMillimetres);
    // A floor of one millimetre keeps the scale above zero in dry weather and stops a trace of
    // rain from filling the plot. Dry hours give 1.15, rounded up to 1.2.
    largest = std::max(largest, 1.0);
    const double padded = largest * 1.15;
    // An extremely large amount can overflow when it is padded or multiplied by ten. Each step
    // then falls back to the last finite value before it.
    if (!std::isfinite(padded))
        return largest;
    const double rounded = std::ceil(padded * 10) / 10;
    return std::isfinite(rounded) ? rounded : padded;
}

// An hour with 0 mm counts as known, since a dry hour is still data. The test matches the one that
// decides which hours are drawn.
bool WeatherChartModel::knownRain() const {
    return std::any_of(window.hours.cbegin(), window.hours.cend(), [this](const WeatherHour& hour) {
        return hour.precipitationMillimetres && window.precipitationIntervalEnd(hour);
    });
}

// Numbers the unbroken stretch an hour belongs to by counting the steps of more than 3600 seconds
// up to it. Times 0, 3600 and 10800 give runs 0, 0 and 1. The painter breaks its line where this
// number changes. It relies on the hours being in ascending order.
int WeatherChartModel::run(qsizetype index) const {
    int runs = 0;
    for (qsizetype j = 1; j <= index && j < window.hours.size(); ++j)
        if (window.hours[j].time - window.hours[j - 1].time > 3600)
            ++runs;
    return runs;
}

// Shows one decimal and drops it when it is zero: 12.0 becomes "12" and 12.5 stays. The ending is
// built from the locale's own decimal point and zero digit, so "12,0" is shortened as well.
QString WeatherChartModel::scaleText(double value) const {
    QString text = locale.toString(value, 'f', 1);
    const QString zero = locale.decimalPoint() + locale.zeroDigit();
    if (text.endsWith(zero))
        text.chop(zero.size());
    return text;
}

// Tells whether the zone's offset from UTC differs between the two ends of the window, as it does
// when daylight saving starts or ends in between.
bool WeatherChartModel::crossesOffsetChange() const {
    const auto at = [this](double seconds) { return QDateTime::fromSecsSinceEpoch(qint64(seconds), QTimeZone::utc()); };
    return zone.offsetFromUtc(at(window.start)) != zone.offsetFromUtc(at(window.end));
}

// Adds the zone's abbreviation when the offset changes inside the window. When clocks go back, the
// same clock time occurs twice, and the abbreviation tells the two apart.
QString WeatherChartModel::timeLabel(double at) const {
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(qint64(std::floor(at)), zone);
    const QString time = weatherShortTime(locale, moment.time());
    if (!crossesOffsetChange())
        return time;
    return time + u' ' + zone.abbreviation(moment);
}

// Spoken times carry the date and zone in every case, because a window that starts in the evening
// runs past midnight and a listener has no axis to look at.
QString WeatherChartModel::fullTime(double at) const {
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(qint64(std::floor(at)), zone);
    return locale.toString(moment.date(), QStringLiteral("MMM d")) + QStringLiteral(", ") +
           weatherShortTime(locale, moment.time()) + u' ' + zone.abbreviation(moment);
}

// Precipitation is spoken only when both the amount and the interval's end are known; otherwise
// the sentence says it is unavailable. An hour with 0 mm is read as an amount and not as missing
// data.
QString WeatherChartModel::accessibilitySummary(const WeatherHour& hour) const {
    const QString base = fullTime(hour.time) + QStringLiteral(", ") +
                         WeatherFormat::temperature(hour.temperatureCelsius, unit, locale);
    const auto end = window.precipitationIntervalEnd(hour);
    if (end && hour.precipitationMillimetres) {
        //: Weather chart VoiceOver: an amount of rain in millimetres, spelled out.
        const QString amount = weatherChartText("%1 millimeters").arg(locale.toString(*hour.precipitationMillimetres, 'f', 1));
        //: Weather chart VoiceOver: time and temperature, rain amount, and when it stops.
        return weatherChartText("%1, %2 of precipitation until %3").arg(base, amount, fullTime(*end));
    }
    //: Weather chart VoiceOver: time and temperature, then no rain data.
    return weatherChartText("%1, hourly precipitation unavailable").arg(base);
}

QString WeatherChartModel::accessibleTitle() const {
    return window.hours.isEmpty() ? weatherChartText("No forecast in the next 12 hours")
                                  : weatherChartText("Next 12 hours, temperature and hourly precipitation");
}

// Merges hours and precipitation gaps into one list ordered by time, so a listener hears each gap
// near the hours it affects.
QList<std::pair<double, QString>> WeatherChartModel::accessibleRows() const {
    QList<std::pair<double, QString>> rows;
    for (const WeatherHour& hour : window.hours)
        rows.append({hour.time, accessibilitySummary(hour)});
    for (const DateInterval& gap : window.precipitationGaps())
        rows.append({gap.start, QStringLiteral("Precipitation unavailable from ") + fullTime(gap.start) +
                                    QStringLiteral(" to ") + fullTime(gap.end)});
    // The sort is stable and hours are appended first, so an hour is read before a gap that starts
    // at the same moment.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return rows;
}

// Must mirror the vertical steps in paintWeatherForecastChart(): title, temperature plot, title,
// precipitation plot and time row. Five rows have four spaces between them, and padding is added
// above and below.
double WeatherChartModel::height() const {
    if (window.hours.isEmpty())
        return padding * 2 + emptyHeight;
    return padding * 2 + 2 * weatherTitleHeight() + temperatureHeight + precipitationHeight + timeRowHeight +
           4 * spacing;
}

// --- drawing ---

namespace {

// Maps a time and a value to a point in the plot. The ends must differ from the starts, or the
// mapping divides by zero; the padded temperature domain and the one millimetre floor see to that
// for the values.
struct WeatherPlotArea {
    QRectF plot;
    double start = 0;
    double end = 1;
    double lo = 0;
    double hi = 1;

    double x(double time) const { return plot.left() + (time - start) / (end - start) * plot.width(); }
    // Screen coordinates grow downwards, so the highest value lands on the top edge. In a domain
    // of 8 to 22, the value 15 falls exactly halfway.
    double y(double value) const { return plot.top() + (hi - value) / (hi - lo) * plot.height(); }
};

// Both texts use the full row, one aligned left and one right, so they would overlap if the row
// were narrower than the two together.
void paintWeatherTitleRow(QPainter& painter, const QRectF& row, const QString& title, const QString& suffix) {
    const QFont font = WT::font(WT::Font::caption);
    painter.setFont(font);
    painter.setPen(WT::secondary());
    painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, title);
    painter.setPen(WT::tertiary());
    painter.drawText(row, Qt::AlignRight | Qt::AlignVCenter, suffix);
}

void paintWeatherScale(QPainter& painter, const QRectF& column, const QString& upper, const QString& lower) {
    const QFont font = WT::font(WT::Font::caption);
    const QFontMetricsF metrics(font);
    painter.setPen(WT::tertiary());
    // Text is placed by its baseline. Adding the ascent puts the upper label's top on the plot's
    // top edge, and subtracting the descent puts the lower label's bottom on the bottom edge.
    const auto draw = [&](const QString& text, double baseline) {
        const double width = TabularDigits::width(font, text);
        TabularDigits::draw(painter, {column.center().x() - width / 2, baseline}, font, text);
    };
    draw(upper, column.top() + metrics.ascent());
    draw(lower, column.bottom() - metrics.descent());
}

void paintWeatherTicks(QPainter& painter, const WeatherPlotArea& area, const QList<double>& ticks) {
    QPen pen(WT::withOpacity(WT::tertiary(), 0.18), 1);
    painter.setPen(pen);
    for (double tick : ticks) {
        // The first tick lies on the plot's left edge, where half of a line one unit wide would
        // fall outside. Moving it in by 0.5 keeps the whole line inside, and the right edge works
        // the same way.
        const double x = std::clamp(area.x(tick), area.plot.left() + 0.5, area.plot.right() - 0.5);
        painter.drawLine(QPointF(x, area.plot.top()), QPointF(x, area.plot.bottom()));
    }
}

// Draws the line first, then the dots over it, then the tick lines on top of both.
void paintWeatherTemperatures(QPainter& painter, const WeatherPlotArea& area, const WeatherChartModel& model) {
    const auto& hours = model.window.hours;
    QPen line(WT::accent(), 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    line.setMiterLimit(10);
    // drawPath() also fills with the current brush, which would colour the area enclosed by the
    // curve.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(line);
    // One continuous line per run of consecutive hours (linear between points).
    QPainterPath path;
    for (qsizetype i = 0; i < hours.size(); ++i) {
        const QPointF point(area.x(hours[i].time), area.y(model.temperature(hours[i])));
        // Starting a new piece leaves a visible break where hours are missing. An hour alone in
        // its run has no line and shows only as a dot.
        if (i == 0 || model.run(i) != model.run(i - 1))
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    painter.drawPath(path);
    // With a pen set, the outline would make the dots larger than the intended diameter.
    painter.setPen(Qt::NoPen);
    painter.setBrush(WT::accent());
    for (const WeatherHour& hour : hours) {
        const QPointF centre(area.x(hour.time), area.y(model.temperature(hour)));
        painter.drawEllipse(centre, kWeatherDotDiameter / 2, kWeatherDotDiameter / 2);
    }
    paintWeatherTicks(painter, area, model.ticks());
}

// Gives three states a different look: a bar for rain, a solid line at the bottom for a known dry
// hour, and a shaded area with a dashed line for missing data.
void paintWeatherPrecipitation(QPainter& painter, const WeatherPlotArea& area, const WeatherChartModel& model) {
    const WeatherChartWindow& window = model.window;
    // The caller's domain starts at 0, so this is the lower edge of the plot.
    const double zero = area.y(0);
    for (const WeatherHour& hour : window.hours) {
        const auto end = window.precipitationIntervalEnd(hour);
        // Nothing is drawn for an hour without an amount or an end; the gap loop below marks
        // missing stretches.
        if (!end || !hour.precipitationMillimetres)
            continue;
        const double amount = *hour.precipitationMillimetres;
        if (amount > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(WT::accent());
            // The bar runs from the hour's time to the end of its interval, so its width follows
            // the period the amount covers.
            painter.drawRect(QRectF(QPointF(area.x(hour.time), area.y(amount)), QPointF(area.x(*end), zero)));
        } else {
            painter.setPen(QPen(WT::accent(), 2, Qt::SolidLine, Qt::FlatCap));
            // Kept inside the plot: the zero line is its lower edge.
            painter.drawLine(QPointF(area.x(hour.time), zero - 1), QPointF(area.x(*end), zero - 1));
        }
    }
    for (const DateInterval& gap : window.precipitationGaps()) {
        const double left = area.x(gap.start);
        const double right = area.x(gap.end);
        painter.setPen(Qt::NoPen);
        painter.setBrush(WT::withOpacity(WT::tertiary(), 0.08));
        painter.drawRect(QRectF(QPointF(left, area.plot.top()), QPointF(right, zero)));
        QPen dashed(WT::secondary(), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        // Dash lengths are measured in pen widths. With a width of 1 this is two units drawn and
        // three left open.
        dashed.setDashPattern({2, 3});
        dashed.setMiterLimit(10);
        painter.setPen(dashed);
        painter.drawLine(QPointF(left, zero - 0.5), QPointF(right, zero - 0.5));
    }
    // Drawn last so that the bars and the shading do not cover the tick lines.
    paintWeatherTicks(painter, area, model.ticks());
    // When no hour has a known amount, the plot says so in words over the shading.
    if (!model.knownRain()) {
        painter.setFont(WT::font(WT::Font::caption));
        painter.setPen(WT::secondary());
        painter.drawText(area.plot, Qt::AlignCenter, weatherChartText("Hourly precipitation unavailable"));
    }
}

}  // namespace

void paintWeatherForecastChart(QPainter& painter, const QRectF& bounds, const WeatherChartModel& model,
                               bool highContrast) {
    using M = WeatherChartModel;
    // The caller's pen, font and hints are kept by this save, so each way out, including the early
    // return, needs its own restore.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The card takes its width from the bounds and its height from the model. Any further height
    // in the bounds stays unpainted.
    const QRectF card(bounds.topLeft(), QSizeF(bounds.width(), model.height()));
    paintSurface(painter, card, M::cornerRadius, highContrast);
    const QRectF inner = card.adjusted(M::padding, M::padding, -M::padding, -M::padding);
    if (model.window.hours.isEmpty()) {
        painter.setFont(WT::font(WT::Font::callout));
        painter.setPen(WT::secondary());
        painter.drawText(inner, Qt::AlignCenter, weatherChartText("No forecast in the next 12 hours"));
        painter.restore();
        return;
    }
    const double titleHeight = weatherTitleHeight();
    // At least one unit wide, however narrow the card is. At that width the limits for the tick
    // lines meet at left + 0.5; any narrower and the lower limit would exceed the upper one, which
    // std::clamp() does not allow.
    const double plotWidth = std::max(1.0, inner.width() - M::spacing - M::scaleWidth);
    const double scaleLeft = inner.left() + plotWidth + M::spacing;
    double y = inner.top();

    paintWeatherTitleRow(painter, QRectF(inner.left(), y, inner.width(), titleHeight), QStringLiteral("Temperature"),
                         model.unit == TemperatureUnit::fahrenheit ? QStringLiteral("°F") : QStringLiteral("°C"));
    y += titleHeight + M::spacing;

    // One domain serves both the plot and the two scale labels, so the labels name the true upper
    // and lower edges.
    const auto [lo, hi] = model.temperatureDomain();
    const WeatherPlotArea temperature{QRectF(inner.left(), y, plotWidth, M::temperatureHeight), model.window.start,
                                      model.window.end, lo, hi};
    paintWeatherTemperatures(painter, temperature, model);
    paintWeatherScale(painter, QRectF(scaleLeft, y, M::scaleWidth, M::temperatureHeight), model.scaleText(hi),
                      model.scaleText(lo));
    y += M::temperatureHeight + M::spacing;

    paintWeatherTitleRow(painter, QRectF(inner.left(), y, inner.width(), titleHeight), QStringLiteral("Precipitation"),
                         QStringLiteral("mm per hour · dashed = unavailable"));
    y += titleHeight + M::spacing;

    // The same maximum scales the bars and labels the top, which keeps the bar heights readable
    // against the scale.
    const double top = model.rainMaximum();
    const WeatherPlotArea rain{QRectF(inner.left(), y, plotWidth, M::precipitationHeight), model.window.start,
                               model.window.end, 0, top};
    paintWeatherPrecipitation(painter, rain, model);
    paintWeatherScale(painter, QRectF(scaleLeft, y, M::scaleWidth, M::precipitationHeight), model.scaleText(top),
                      model.scaleText(0));
    y += M::precipitationHeight + M::spacing;

    painter.setFont(WT::font(WT::Font::caption));
    painter.setPen(WT::secondary());
    const QList<double> ticks = model.ticks();
    for (int k = 0; k < ticks.size(); ++k) {
        // The first label reads "Now" in place of the window's start time.
        const QString text = k == 0 ? QStringLiteral("Now") : model.timeLabel(ticks[k]);
        // Labels are centred on quarters of the plot, but the outer ones are pulled inwards. With
        // a plot width of 300 the centres are 12, 75, 150, 225 and 282. On a very narrow plot the
        // lower limit of 12 wins, because the outer max is applied last.
        const double centre = std::max(std::min(plotWidth * k * 0.25, plotWidth - 18), 12.0);
        const double width = QFontMetricsF(painter.font()).horizontalAdvance(text);
        painter.drawText(QRectF(inner.left() + centre - width / 2 - 1, y, width + 2, M::timeRowHeight),
                         Qt::AlignCenter, text);
    }
    painter.restore();
}

// Draws the chart without a widget, at the size the model asks for.
QImage renderWeatherForecastChart(const WeatherChartModel& model, double width, qreal devicePixelRatio,
                                  bool highContrast) {
    const QSizeF size(width, model.height());
    // The image is allocated in device pixels while the painting uses logical units: a width of
    // 360 at a ratio of 2 gives 720 pixels. Setting the ratio on the image makes the painter scale
    // accordingly.
    QImage image((size * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage holds undefined pixels, and the card's rounded corners leave some of them
    // uncovered, so the background is filled first.
    image.fill(WT::notch());
    QPainter painter(&image);
    paintWeatherForecastChart(painter, QRectF(QPointF(0, 0), size), model, highContrast);
    return image;
}

// --- the widget ---

namespace {

// One line the screen reader reads inside the chart: its title, then each row.
class WeatherChartLineAccessible final : public QAccessibleInterface {
public:
    // The chart pointer is borrowed. WeatherChartAccessible removes its lines in its destructor,
    // so they do not outlive it.
    WeatherChartLineAccessible(QAccessibleInterface* chart, int index) : m_chart(chart), m_index(index) {}

    bool isValid() const override { return m_chart && m_chart->isValid(); }
    // A line has no QObject of its own; it is known to the accessibility layer by its registered
    // id alone.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_chart->window(); }
    QAccessibleInterface* parent() const override { return m_chart; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    // Lines have no geometry of their own, so each reports the area of the whole chart.
    QRect rect() const override { return m_chart->rect(); }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override { return {}; }

private:
    QAccessibleInterface* m_chart;
    int m_index;
};

// Presents the chart as a parent with text children: index 0 is the title, and the rows follow in
// time order. Child objects are created when first asked for and then kept by id, while their text
// is fetched from the model on each request.
class WeatherChartAccessible final : public QAccessibleWidget {
public:
    explicit WeatherChartAccessible(WeatherForecastChart* chart) : QAccessibleWidget(chart, QAccessible::Chart) {}
    ~WeatherChartAccessible() override { dropLines(); }

    // The cast holds because the constructor accepts only a WeatherForecastChart.
    const WeatherChartModel& model() const { return static_cast<WeatherForecastChart*>(widget())->model(); }
    // Built afresh on each call, so a new model shows up without any notice to this class.
    QStringList lines() const {
        QStringList result{model().accessibleTitle()};
        for (const auto& row : model().accessibleRows())
            result << row.second;
        return result;
    }

    int childCount() const override { return int(lines().size()); }
    QAccessibleInterface* child(int index) const override {
        // This also guards against a model that has become shorter: lines created earlier stay
        // registered but are no longer handed out.
        if (index < 0 || index >= childCount())
            return nullptr;
        // Creates the missing lines in order up to the requested one, so that a line's position in
        // m_lines equals its own index. Registering passes ownership to QAccessible, which is why
        // only the id is kept.
        while (m_lines.size() <= index) {
            auto* line = new WeatherChartLineAccessible(const_cast<WeatherChartAccessible*>(this), int(m_lines.size()));
            m_lines.append(QAccessible::registerAccessibleInterface(line));
        }
        return QAccessible::accessibleInterface(m_lines[index]);
    }
    // Finds a line by its id. Anything child() has not created yields -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        return int(m_lines.indexOf(QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child))));
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return model().accessibleTitle();
        return QAccessibleWidget::text(t);
    }

private:
    // Deletes the registered lines, each of which holds a plain pointer to this object. Ids that
    // no longer resolve are skipped.
    void dropLines() {
        for (const QAccessible::Id id : std::as_const(m_lines))
            if (QAccessible::accessibleInterface(id))
                QAccessible::deleteAccessibleInterface(id);
        m_lines.clear();
    }
    // Mutable because child() is const in Qt's interface but creates the lines on demand.
    mutable QList<QAccessible::Id> m_lines;
};

// Defined after the chart's class because it needs lines(). If the model has shrunk below this
// index, value() returns an empty string instead of reading past the end.
QString WeatherChartLineAccessible::text(QAccessible::Text t) const {
    if (t != QAccessible::Name || !isValid())
        return {};
    return static_cast<const WeatherChartAccessible*>(m_chart)->lines().value(m_index);
}

// Returning null for other objects lets Qt go on to its other factories.
QAccessibleInterface* weatherChartAccessibleFactory(const QString&, QObject* object) {
    if (auto* chart = qobject_cast<WeatherForecastChart*>(object))
        return new WeatherChartAccessible(chart);
    return nullptr;
}

}  // namespace

WeatherForecastChart::WeatherForecastChart(WeatherChartModel model, QWidget* parent)
    : QWidget(parent), m_model(std::move(model)) {
    // Installs the factory once per process, when the first chart is created. A static local is
    // initialised only once, so further charts do not add it again.
    static const bool installed = [] {
        QAccessible::installFactory(weatherChartAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setObjectName(QStringLiteral("weatherChart"));
    // The width may grow, but the height is fixed to the size hint, since the chart does not
    // stretch vertically.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void WeatherForecastChart::setModel(WeatherChartModel model) {
    m_model = std::move(model);
    // The height differs between an empty and a filled forecast, so the layout has to ask for the
    // size hint again; update() alone would repaint at the old size.
    updateGeometry();
    update();  // redrawn as it stands: nothing animates
}

// Rounded up so that a fractional model height does not cut off the last part of the card.
QSize WeatherForecastChart::sizeHint() const { return {360, int(std::ceil(m_model.height()))}; }
QSize WeatherForecastChart::minimumSizeHint() const { return {160, int(std::ceil(m_model.height()))}; }

void WeatherForecastChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The contrast setting is read at each paint, so a change takes effect at the next redraw.
    paintWeatherForecastChart(painter, QRectF(rect()), m_model, ViewContext::of(this).environment().highContrast());
}

}  // namespace quillmoor

#include "moc_weather_forecast_chart.cpp"
