/*
 * Builds the pane's fixed frame once, then rebuilds the widgets below it from the controller at
 * every refresh. A controller or curtain change asks the body to schedule a redraw, and the body
 * calls refresh() with the time to draw for. That one time is handed on to the heading, the
 * current conditions and the chart, so they agree on the moment. Input travels the other way: the
 * buttons and the unit picker call the controller and leave the widgets as they are until the next
 * refresh. The controller is held by reference and must outlive the pane.
 */
#include "app/views/weather/weather_pane.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QPointer>
#include <QtGui/QDesktopServices>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/weather/weather_controller.h"
#include "app/ui/retired_widgets.h"
#include "app/ui/accessible_roles.h"
#include "app/ui/curtain_views.h"
#include "app/ui/scheduled_pane_body.h"
#include "app/ui/module_chrome.h"
#include "app/ui/plain_label.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_segmented.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"
#include "app/views/weather/weather_forecast_chart.h"
#include "core/weather/weather_format.h"
#include "core/weather/weather_place.h"
#include "core/weather/weather_service.h"
#include "core/weather/weather_symbols.h"
#include "core/foundation/calendar.h"
#include "core/foundation/relative_time_text.h"

namespace quillmoor {

using namespace Qt::StringLiterals;
namespace WPT = QuillmoorTheme;

namespace {

// Looks the text up in the "Quillmoor" context; without a translation Qt returns the English text
// itself.
QString weatherPaneText(const char* english) {
    return QCoreApplication::translate("Quillmoor", english);
}

// Shared by the glyph and the temperature's font, so symbol and figure keep the same size in
// pixels.
constexpr double kWeatherConditionSize = 22;

// The condition's symbol in its own colours, hidden from screen readers (the row reads
// the condition in words).
class WeatherConditionGlyph final : public QWidget {
public:
    WeatherConditionGlyph(QString symbol, QWidget* parent) : QWidget(parent), m_symbol(std::move(symbol)) {
        // 22 + 4 gives a 26-pixel square, which leaves the 2-pixel margin on every side that
        // paintEvent() draws within.
        setFixedSize(int(kWeatherConditionSize + 4), int(kWeatherConditionSize + 4));
        hideFromAccessibility(this);
    }
    const QString& symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Asked for at paint time, so the image takes the text colour and pixel ratio of that
        // moment; it is then drawn into a rectangle in logical pixels.
        const QImage image =
            QuillmoorSymbols::weatherImage(m_symbol, kWeatherConditionSize, WPT::text(), devicePixelRatioF());
        painter.drawImage(QRectF(2, 2, kWeatherConditionSize, kWeatherConditionSize), image);
    }

private:
    QString m_symbol;
};

// The data credit, a link to the service's terms.
class WeatherCreditLink final : public QLabel {
public:
    // The text is plain rather than a rich-text anchor, so the label has no link handling of its
    // own: the cursor, the role and the click are all set up in this class.
    WeatherCreditLink(const QString& text, QUrl url, QWidget* parent) : QLabel(text, parent), m_url(std::move(url)) {
        setTextFormat(Qt::PlainText);
        setFont(WPT::font(WPT::Font::caption));
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, WPT::tertiary());
        setPalette(palette);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(text);
        setAccessibleDescription(m_url.toString());
        setAccessibleRole(this, QAccessible::Link);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Dragging off the label before letting go cancels the click, as with a button. The
        // position is relative to the label, and so is rect().
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            QDesktopServices::openUrl(m_url);
    }

private:
    QUrl m_url;
};

QFont weatherConditionFont() {
    QFont font = WPT::font(WPT::Font::title);
    font.setPixelSize(int(kWeatherConditionSize));
    font.setWeight(QFont::Light);
    return font;
}

}  // namespace

WeatherPane::WeatherPane(WeatherController& weather, std::function<double()> now, QWidget* parent,
                         std::shared_ptr<TimerSource> timers)
    : QWidget(parent), m_weather(weather), m_now(std::move(now)) {
    // The fallback captures the controller rather than the pane. This has to come before the body
    // is made, since the body is handed m_now.
    if (!m_now)
        m_now = [&weather] { return weather.now(); };
    setObjectName(u"modulePane-weather"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* accessory = new QWidget(this);
    auto* accessoryLayout = new QHBoxLayout(accessory);
    accessoryLayout->setContentsMargins(0, 0, 0, 0);
    accessoryLayout->setSpacing(0);
    m_locationButton = QuillmoorButton::icon(u"location"_s, 28, accessory);
    m_locationButton->setObjectName(u"weatherLocation"_s);
    m_locationButton->setToolTip(weatherPaneText("Use this computer’s location"));
    m_locationButton->setAccessibleName(weatherPaneText("Use this computer’s location"));
    connect(m_locationButton, &QAbstractButton::clicked, this, [this] { m_weather.useCurrentLocation(); });
    accessoryLayout->addWidget(iconButtonSlot(m_locationButton, false));
    m_refreshButton = QuillmoorButton::icon(u"arrow.clockwise"_s, 28, accessory);
    m_refreshButton->setObjectName(u"weatherRefresh"_s);
    m_refreshButton->setToolTip(weatherPaneText("Refresh"));
    m_refreshButton->setAccessibleName(weatherPaneText("Refresh weather"));
    connect(m_refreshButton, &QAbstractButton::clicked, this, [this] { m_weather.refresh(); });
    accessoryLayout->addWidget(iconButtonSlot(m_refreshButton, true));

    m_header = new PaneHeader({weatherPaneText("Weather"), {}}, accessory, this);
    layout->addWidget(m_header);
    m_curtain.addNotice(layout);

    // The body is given the layout after the header and the notice have been added to it, and gets
    // the redraw as a callback that receives the time.
    m_body = new ScheduledPaneBody(this, layout, m_now, [this](double at) { refresh(at); }, std::move(timers));
    connect(&m_weather, &WeatherController::changed, m_body, &ScheduledPaneBody::scheduleRefresh);
    m_curtain.follow([this] { m_body->scheduleRefresh(); });
    // Started last: refresh() uses the header, both buttons and m_body itself, so all of them must
    // be assigned before a first redraw can run.
    m_body->start(tickInterval);
}

// The place's label is left out while the curtain hides the pane; a missing place or an empty
// label also falls back to the module's name.
QString WeatherPane::title(const WeatherController& weather, bool curtained) {
    if (!curtained && weather.place() && !weather.place()->label.isEmpty())
        return WeatherPlace::shownLabel(weather.place()->label);
    return weatherPaneText("Weather");
}

std::optional<QString> WeatherPane::locationFailure(const WeatherController& weather) {
    // A request under way hides the previous error even if the location still holds it, so an old
    // failure never shows beside a new attempt.
    if (weather.location().isLocating())
        return std::nullopt;
    return weather.location().lastError();
}

// The first case that applies wins: locating, loading without a forecast, no forecast, rain ahead,
// then the forecast's age. Loading while a forecast is held does not show "Updating…"; the rain or
// age line stays.
QString WeatherPane::status(const WeatherController& weather, double now) {
    if (weather.location().isLocating())
        return weather.location().statusText();
    const auto& forecast = weather.forecast();
    if (!forecast && weather.loading())
        return weatherPaneText("Updating…");
    if (!forecast)
        return weatherPaneText("MET Norway forecast");
    if (const auto rain = forecast->rainStarts(now, 6)) {
        // The start is in seconds since 1970 and loses its fraction here, 1000.9 becoming 1000;
        // the time is then shown in the system's time zone.
        const QDateTime moment = QDateTime::fromSecsSinceEpoch(qint64(*rain));
        return weatherPaneText("Rain from %1").arg(weatherShortTime(QLocale(), moment.time()));
    }
    return weatherPaneText("Updated %1").arg(RelativeTimeText::ago(forecast->updatedAt, now));
}

// The order matters: the old body is retired and its pointers cleared before anything new is
// built, so the accessors cannot hand out a retired widget and a part that is not rebuilt reads as
// null.
void WeatherPane::refresh(double at) {
    m_header->setHeading({title(m_weather, m_curtain.hides()), status(m_weather, at)});
    m_locationButton->setEnabled(!m_weather.location().isLocating());
    // Refreshing needs a place to ask about, and stays off while a load is running.
    m_refreshButton->setEnabled(!m_weather.loading() && m_weather.place().has_value());
    retireLayoutItems(m_body->layout());
    m_placeholder = nullptr;
    m_chart = nullptr;
    m_unitPicker = nullptr;
    m_locationNotice = nullptr;
    QWidget* body = nullptr;
    // Both conditions are needed because buildCurrentConditions() dereferences the forecast and
    // its current hour unchecked. A forecast with no hour for `at` therefore gets the placeholder
    // too.
    if (m_weather.forecast() && m_weather.forecast()->current(at))
        body = buildForecast(at);
    else
        body = m_placeholder = buildPlaceholder();
    // Without a place the empty state carries the location's failure itself.
    if (const auto failure = locationFailure(m_weather); failure && m_weather.place()) {
        m_locationNotice = plainLabel(*failure, WPT::font(WPT::Font::caption), WPT::secondary(), m_body->widget());
        m_locationNotice->setObjectName(u"weatherLocationFailure"_s);
        m_locationNotice->setWordWrap(true);
        m_locationNotice->setContentsMargins(0, 0, 0, 12);
        m_body->layout()->addWidget(m_locationNotice);
        m_locationNotice->show();
    }
    m_body->layout()->addWidget(body);
    // A child added to a parent already on screen starts hidden, so it is shown explicitly; before
    // the pane itself is shown, this takes effect along with the parent.
    body->show();
    // The notice and the kind of body can change the height, so the enclosing layout is told to
    // ask for the size again.
    updateGeometry();
}

QWidget* WeatherPane::buildForecast(double at) {
    auto* content = new QWidget(m_body->widget());
    content->setObjectName(u"weatherForecast"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The stretch of 1 gives spare height to the current conditions, which keeps the chart and the
    // footer at the bottom.
    column->addWidget(buildCurrentConditions(at), 1);

    auto* section = new QWidget(content);
    auto* sectionLayout = new QVBoxLayout(section);
    sectionLayout->setContentsMargins(0, 0, 0, 0);
    sectionLayout->setSpacing(8);
    sectionLayout->addWidget(new ModuleSectionLabel(weatherPaneText("Next 12 hours"), std::nullopt, nullptr, section));
    WeatherChartModel model;
    // Window and unit are set here; zone and locale keep the model's defaults, the system's time
    // zone and the default locale.
    model.window = m_weather.forecast()->nextTwelveHours(at);
    model.unit = m_weather.temperatureUnit();
    m_chart = new WeatherForecastChart(std::move(model), section);
    sectionLayout->addWidget(m_chart);
    column->addWidget(section);
    column->addWidget(buildFooter());
    return content;
}

// Call this only when the forecast has a current hour for `at`, as refresh() checks.
QWidget* WeatherPane::buildCurrentConditions(double at) {
    const WeatherForecast& forecast = *m_weather.forecast();
    const WeatherHour current = *forecast.current(at);
    const TemperatureUnit unit = m_weather.temperatureUnit();
    auto* row = new QWidget(m_body->widget());
    row->setObjectName(u"weatherCurrent"_s);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);

    auto* reading = new QWidget(row);
    auto* readingLayout = new QHBoxLayout(reading);
    readingLayout->setContentsMargins(0, 0, 0, 0);
    readingLayout->setSpacing(16);
    readingLayout->addWidget(new WeatherConditionGlyph(WeatherSymbols::sfSymbol(current.symbolCode), reading), 0,
                             Qt::AlignVCenter);
    auto* temperature =
        plainLabel(WeatherFormat::temperature(current.temperatureCelsius, unit), weatherConditionFont(), WPT::text(), reading);
    temperature->setObjectName(u"weatherTemperature"_s);
    readingLayout->addWidget(temperature, 0, Qt::AlignVCenter);
    layout->addWidget(reading, 0, Qt::AlignVCenter);

    auto* words = new QWidget(row);
    auto* wordsLayout = new QVBoxLayout(words);
    wordsLayout->setContentsMargins(0, 0, 0, 0);
    wordsLayout->setSpacing(4);
    auto* condition =
        plainLabel(WeatherSymbols::condition(current.symbolCode), WPT::font(WPT::Font::title), WPT::text(), words);
    condition->setObjectName(u"weatherCondition"_s);
    wordsLayout->addWidget(condition);
    // Put together from the labels' own text, so what a screen reader says matches what is shown:
    // temperature, condition and, when today has a range, high and low.
    QString spoken = temperature->text() + u", "_s + condition->text();
    if (const auto range = forecast.todayRange(at, Calendar::current())) {
        const QString highLow = u"H "_s + WeatherFormat::temperature(range->high, unit) + u"  L "_s +
                                WeatherFormat::temperature(range->low, unit);
        auto* label = plainLabel(highLow, WPT::font(WPT::Font::callout), WPT::secondary(), words);
        label->setObjectName(u"weatherHighLow"_s);
        wordsLayout->addWidget(label);
        spoken += u", "_s + highLow;
    }
    layout->addWidget(words, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    row->setAccessibleName(spoken);
    setAccessibleRole(row, QAccessible::StaticText, true);
    return row;
}

QWidget* WeatherPane::buildFooter() {
    auto* footer = new QWidget(m_body->widget());
    footer->setObjectName(u"weatherFooter"_s);
    auto* layout = new QHBoxLayout(footer);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(8);
    // Without a URL the credit is left out altogether, text included.
    if (const auto url = WeatherService::attributionURL()) {
        auto* credit = new WeatherCreditLink(WeatherService::attribution(), *url, footer);
        credit->setObjectName(u"weatherCredit"_s);
        layout->addWidget(credit, 0, Qt::AlignVCenter);
    }
    layout->addSpacing(8);
    layout->addStretch(1);
    // The options carry raw values, which the title function and the selection handler turn back
    // into preferences. The selected one is the stored preference, which may be automatic, not the
    // resolved unit the temperatures use.
    QList<QVariant> options;
    for (const TemperatureUnitPreference preference : TemperatureUnitPreferences::allCases)
        options << QVariant(toRaw(preference));
    m_unitPicker = new QuillmoorSegmented(
        weatherPaneText("Temperature unit"), options, QVariant(toRaw(m_weather.unitPreference())),
        [](const QVariant& option) {
            return TemperatureUnitPreferences::title(
                TemperatureUnitPreferences::fromRaw(option.toString()).value_or(TemperatureUnitPreference::automatic));
        },
        {}, footer);
    m_unitPicker->setObjectName(u"weatherUnit"_s);
    connect(m_unitPicker, &QuillmoorSegmented::selectionChanged, this, [this](const QVariant& option) {
        // A value that matches no preference is ignored here, whereas the title function above
        // shows it as automatic.
        if (const auto preference = TemperatureUnitPreferences::fromRaw(option.toString()))
            m_weather.setUnitPreference(*preference);
    });
    layout->addWidget(m_unitPicker, 0, Qt::AlignVCenter);
    return footer;
}

// Covers three cases in order: no place, waiting, and failed.
ModuleEmptyState* WeatherPane::buildPlaceholder() {
    ModuleEmptyState* empty = nullptr;
    const auto& error = m_weather.lastError();
    if (!m_weather.place()) {
        empty = new ModuleEmptyState(u"cloud.sun"_s,
                                     locationFailure(m_weather).value_or(weatherPaneText(
                                         "Choose where you are to see the weather. Quillmoor asks for your location "
                                         "once and keeps it rounded to about a kilometre.")),
                                     weatherPaneText("Use this computer’s location"),
                                     [this] { m_weather.useCurrentLocation(); }, m_body->widget());
    } else if (m_weather.loading() || !error) {
        // During a retry the last error stays readable if the controller still holds it, but
        // without a button, so a second retry cannot be started from here.
        empty = new ModuleEmptyState(u"cloud.sun"_s, error.value_or(weatherPaneText("Loading the forecast…")),
                                     std::nullopt, {}, m_body->widget());
    } else {
        // Reached only with an error present and no load running, so the error can be
        // dereferenced.
        empty = new ModuleEmptyState(u"cloud.sun"_s, *error, weatherPaneText("Retry"), [this] { m_weather.refresh(); },
                                     m_body->widget());
    }
    empty->setObjectName(u"weatherEmpty"_s);
    return empty;
}

}  // namespace quillmoor

#include "moc_weather_pane.cpp"
