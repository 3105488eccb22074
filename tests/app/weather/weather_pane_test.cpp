/*
 * Drives the weather pane through a WeatherController with a fake clock and replaced services, and
 * checks what the pane shows in its header, placeholder, labels and chart. Many tests put a place
 * and a forecast straight into the controller with showPlace and showForecast; open() then builds
 * a pane on it and settle() runs the event loop so that the widgets catch up. Tests of fetching
 * use a loopback server instead. The pane refers to the controller, so an open pane has to be
 * deleted before the controller is replaced.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QTextDocumentFragment>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>

#include "app/controllers/weather/weather_controller.h"
#include "app/ui/curtain_views.h"
#include "app/ui/module_chrome.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_segmented.h"
#include "app/ui/view_environment.h"
#include "app/views/weather/weather_forecast_chart.h"
#include "app/views/weather/weather_pane.h"
#include "core/foundation/json.h"
#include "support/fake_timers.h"
#include "support/loopback_http_server.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

constexpr double kPaneNow = 1'743'508'800;  // 2025-04-01 12:00:00 UTC
const WeatherPlace kPanePlace{59.91, 10.76, u"Oslo"_s, std::nullopt};

// Builds twelve hours from the fixed noon, the first at exactly nowCelsius and each later one half
// a degree warmer: 10 gives 10.0 up to 15.5. laterRain starts with the fourth hour, 15:00 UTC, and
// brings the rain symbol with it; without it the amounts are a known 0.0. The forecast's time
// stamp lies half an hour before the clock.
WeatherForecast paneForecast(double nowCelsius, std::optional<double> laterRain = std::nullopt) {
    WeatherForecast forecast{kPanePlace.latitude, kPanePlace.longitude, kPaneNow - 1800, {}};
    for (int i = 0; i < 12; ++i) {
        const double rain = (laterRain && i >= 3) ? *laterRain : 0.0;
        forecast.hours << WeatherHour{kPaneNow + i * 3600, i == 0 ? nowCelsius : nowCelsius + i * 0.5, rain, 3.0,
                                      i >= 3 && laterRain ? u"rain"_s : u"partlycloudy_day"_s};
    }
    return forecast;
}

class WeatherPaneTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the preferences and the timers outlive the
    // controller that uses them.
    Preferences m_defaults = Preferences::inMemory();
    FakeTimers m_timers{kPaneNow};
    std::unique_ptr<WeatherController> m_weather;
    QWidget m_panel;
    ViewContext m_context;
    // A child of m_panel, but deleted by hand in TearDown so that it goes before the view context
    // and the controller.
    WeatherPane* m_pane = nullptr;

    void SetUp() override {
        // The default locale is process-wide, so TearDown puts the C locale back; otherwise later
        // tests in the same program would inherit this one.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        WeatherController::Services services;
        services.timers = &m_timers;
        // The same object supplies the timers and the time, so advancing it moves both together.
        services.now = [this] { return m_timers.now(); };
        services.timeZone = [] { return u"Europe/Oslo"_s; };
        services.localeRegion = []() -> std::optional<QString> { return u"NO"_s; };
        services.location.servicesEnabled = [](std::function<void(LocationServices)>) {};  // never answers: stays locating
        m_weather = std::make_unique<WeatherController>(m_defaults, std::move(services));
        // Attached to the panel and not to a pane, so each pane that open() creates under it finds
        // the same context, curtain included.
        ViewContext::attach(&m_panel, &m_context);
    }
    void TearDown() override {
        delete m_pane;
        m_pane = nullptr;
        QLocale::setDefault(QLocale::c());
    }

    WeatherPane& open() {
        // Deleting the old pane lets a test call open() again after changing the controller's
        // data. References from the earlier call are dead from here on.
        delete m_pane;
        // paneTimers() wraps m_timers in a shared_ptr without an owner, so the pane can release it
        // without destroying the fixture's member.
        m_pane = new WeatherPane(*m_weather, [this] { return m_timers.now(); }, &m_panel, paneTimers());
        m_panel.resize(420, 560);
        m_pane->resize(420, 560);
        // Has to be set before show(). The widgets then count as visible, which labelText() and
        // the isVisible() checks need, without a window appearing on the screen.
        m_panel.setAttribute(Qt::WA_DontShowOnScreen);
        m_panel.show();
        m_pane->show();
        settle();
        return *m_pane;
    }
    // The fixture's clock, lent to the pane for its redraws.
    std::shared_ptr<TimerSource> paneTimers() { return std::shared_ptr<TimerSource>(std::shared_ptr<void>(), &m_timers); }
    static void settle() {
        // processEvents() alone may leave deleteLater() requests pending, so they are sent
        // explicitly; otherwise replaced widgets could still turn up in findChildren(). It takes
        // several rounds because handling one event may post others.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // The empty state sets its message as rich text for the line height.
    static QString plainText(ModuleEmptyState* empty) {
        return QTextDocumentFragment::fromHtml(empty->messageLabel()->text()).toPlainText();
    }
    QString labelText(const QString& name) const {
        // Hidden labels of the same name are passed over. With no visible match the result is an
        // empty string, which fails the caller's comparison instead of dereferencing a null
        // pointer.
        for (QLabel* label : m_pane->findChildren<QLabel*>(name))
            if (label->isVisible())
                return label->text();
        return {};
    }
    void picture(const QString& name) {
        QDir().mkpath(QString::fromUtf8(QUILLMOOR_GALLERY_DIR));
        for (const int scale : {1, 2}) {
            // The pixel ratio lets the pane paint in its own units on the larger image: 420 by 560
            // becomes 840 by 1120 pixels at scale 2.
            QImage image(m_pane->size() * scale, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(scale);
            image.fill(Qt::black);
            // Without DrawWindowBackground the pane's own background is not painted, so the black
            // fill stands behind the widgets. A new QImage holds undefined pixels, which makes the
            // fill necessary.
            m_pane->render(&image, {}, {}, QWidget::DrawChildren);
            image.save(QString::fromUtf8(QUILLMOOR_GALLERY_DIR) + u"/weather-pane-"_s + name + u"@"_s +
                       QString::number(scale) + u"x.png"_s);
        }
    }
};

TEST_F(WeatherPaneTest, WithoutAPlaceOffersTheLocationAndCannotRefresh) {
    WeatherPane& pane = open();
    EXPECT_EQ(pane.header()->heading().title, u"Weather"_s);
    EXPECT_EQ(pane.header()->heading().status, u"MET Norway forecast"_s);
    ASSERT_NE(pane.placeholder(), nullptr);
    EXPECT_EQ(plainText(pane.placeholder()),
              u"Choose where you are to see the weather. Quillmoor asks for your location once and keeps it rounded to "
              u"about a kilometre."_s);
    ASSERT_NE(pane.placeholder()->actionButton(), nullptr);
    // Without a place there is nothing to fetch a forecast for, so only the location button is
    // usable.
    EXPECT_FALSE(pane.refreshButton()->isEnabled());
    EXPECT_TRUE(pane.locationButton()->isEnabled());
    picture(u"no-place"_s);

    // The location action: the status line follows the fix, the button waits.
    pane.placeholder()->actionButton()->click();
    settle();
    EXPECT_EQ(pane.header()->heading().status, u"Checking Location Services…"_s);
    EXPECT_FALSE(pane.locationButton()->isEnabled());
}

// Without GeoClue the location button says why nothing changed: in the empty state
// without a place, above the forecast with one, in the words Flights uses too.
TEST_F(WeatherPaneTest, AMissingLocationServiceIsShownWhereTheButtonWasPressed) {
    WeatherController::Services services;
    services.timers = &m_timers;
    services.now = [this] { return m_timers.now(); };
    // Answers within the call itself, so a click and settle() are enough to reach the outcome.
    services.location.servicesEnabled = [](std::function<void(LocationServices)> answer) {
        answer(LocationServices::missing);
    };
    // No pane is open yet, so the fixture's controller can be replaced directly.
    m_weather = std::make_unique<WeatherController>(m_defaults, std::move(services));
    const QString sentence = DesktopLocationController::missingServiceSentence();
    EXPECT_TRUE(sentence.contains(u"GeoClue does not answer"_s) && sentence.contains(u"geoclue-2.0"_s));

    WeatherPane& pane = open();
    ASSERT_NE(pane.placeholder(), nullptr);
    ASSERT_NE(pane.placeholder()->actionButton(), nullptr);
    pane.placeholder()->actionButton()->click();
    settle();
    ASSERT_NE(pane.placeholder(), nullptr);
    EXPECT_EQ(plainText(pane.placeholder()), sentence);
    // The sentence appears in one place at a time: while the placeholder carries it, there is no
    // separate notice.
    EXPECT_EQ(pane.locationNotice(), nullptr);
    ASSERT_NE(pane.placeholder()->actionButton(), nullptr);  // try again
    EXPECT_TRUE(pane.locationButton()->isEnabled());
    picture(u"no-location-service"_s);

    // The pane is already open, so it has to switch from placeholder to forecast by itself. The
    // next click fails in the same way but must leave the forecast standing, hence the 7°C check
    // beside the notice.
    m_weather->showPlace(kPanePlace);
    m_weather->showForecast(paneForecast(7));
    pane.locationButton()->click();
    settle();
    ASSERT_NE(pane.locationNotice(), nullptr);
    EXPECT_EQ(pane.locationNotice()->text(), sentence);
    EXPECT_TRUE(pane.locationNotice()->isVisible());
    EXPECT_EQ(labelText(u"weatherTemperature"_s), u"7°C"_s);
    EXPECT_EQ(pane.header()->heading().title, u"Oslo"_s);
    picture(u"no-location-service-forecast"_s);
}

// A place found from the location keeps its stored label and reads as this computer.
TEST_F(WeatherPaneTest, ALocatedPlaceIsTitledThisComputer) {
    m_weather->showPlace(WeatherPlace{59.91, 10.76, WeatherPlace::locationFixLabel(), std::nullopt});
    m_weather->showForecast(paneForecast(3));
    WeatherPane& pane = open();
    EXPECT_EQ(WeatherPlace::locationFixLabel(), u"This Mac"_s);  // the stored form
    EXPECT_EQ(pane.header()->heading().title, u"This computer"_s);
}

TEST_F(WeatherPaneTest, ShowsTheCurrentTemperatureRoundedHalvesAwayFromZero) {
    struct Case {
        double celsius;
        QString text;
    };
    // The cases tell rounding rules apart: half to even would give 0 for -0.5 and 12 for 12.5, and
    // -0.4 must not come out as a negative zero.
    for (const Case& c : {Case{-0.4, u"0°C"_s}, Case{-0.5, u"-1°C"_s}, Case{12.5, u"13°C"_s}}) {
        SCOPED_TRACE(c.celsius);
        m_weather->showPlace(kPanePlace);
        m_weather->showForecast(paneForecast(c.celsius));
        WeatherPane& pane = open();
        EXPECT_EQ(labelText(u"weatherTemperature"_s), c.text);
        EXPECT_EQ(labelText(u"weatherCondition"_s), u"Partly cloudy"_s);
        EXPECT_TRUE(labelText(u"weatherHighLow"_s).startsWith(u"H "_s));
        EXPECT_EQ(pane.header()->heading().title, u"Oslo"_s);
        EXPECT_TRUE(pane.header()->heading().status.startsWith(u"Updated "_s)) << qPrintable(pane.header()->heading().status);
        ASSERT_NE(pane.chart(), nullptr);
        // The hours run from 12:00 to 23:00 UTC, so all twelve fall within the window that starts
        // now.
        EXPECT_EQ(pane.chart()->model().window.hours.size(), 12);
        EXPECT_TRUE(pane.refreshButton()->isEnabled());
    }
    picture(u"forecast"_s);
}

TEST_F(WeatherPaneTest, TheStatusAgesEachMinuteOfThePanesClock) {
    m_weather->showPlace(kPanePlace);
    m_weather->showForecast(paneForecast(12));
    WeatherPane& pane = open();
    const QString fresh = pane.header()->heading().status;
    ASSERT_TRUE(fresh.startsWith(u"Updated "_s)) << qPrintable(fresh);
    // Lets events queued by opening the pane run out first, so that their effect is not mistaken
    // for the tick's.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    // Stops a millisecond short of the interval, where the text must still be the old one; the
    // next advance covers the rest. The header is read without settle(), so the tick has to update
    // it during advance().
    m_timers.advance(WeatherPane::tickInterval - 0.001);
    EXPECT_EQ(pane.header()->heading().status, fresh);
    m_timers.advance(0.001);
    const QString later = pane.header()->heading().status;
    EXPECT_NE(later, fresh);
    EXPECT_TRUE(later.startsWith(u"Updated "_s)) << qPrintable(later);
}

TEST_F(WeatherPaneTest, RainSoonTakesTheStatusLineAndTheUnitPickerSwitchesEveryTemperature) {
    m_weather->showPlace(kPanePlace);
    // Rain begins in the fourth hour, so it is still dry now and the status announces the coming
    // rain in place of the "Updated" text.
    m_weather->showForecast(paneForecast(10, 1.5));
    WeatherPane& pane = open();
    EXPECT_TRUE(pane.header()->heading().status.startsWith(u"Rain from "_s)) << qPrintable(pane.header()->heading().status);
    EXPECT_EQ(labelText(u"weatherTemperature"_s), u"10°C"_s);
    picture(u"rain"_s);

    ASSERT_NE(pane.unitPicker(), nullptr);
    // Emitting the signal stands in for a click on the picker. The choice must then show up in the
    // stored preference, the label (10 × 9/5 + 32 = 50), the chart's unit and the picker's own
    // selection.
    Q_EMIT pane.unitPicker()->selectionChanged(QVariant(u"fahrenheit"_s));
    settle();
    EXPECT_EQ(m_defaults.string(u"temperatureUnit"_s), u"fahrenheit"_s);
    EXPECT_EQ(labelText(u"weatherTemperature"_s), u"50°F"_s);
    EXPECT_EQ(pane.chart()->model().unit, TemperatureUnit::fahrenheit);
    EXPECT_EQ(pane.unitPicker()->selection(), QVariant(u"fahrenheit"_s));
}

TEST_F(WeatherPaneTest, TheCurtainHidesOnlyThePlaceName) {
    m_weather->showPlace(kPanePlace);
    m_weather->showForecast(paneForecast(4));
    // The empty list exempts no pane, so the title falls back to the neutral one. Adding
    // CurtainPane::weather below, at the same level, brings the name back in the pane that is
    // already open.
    m_context.setCurtain(Curtain(CurtainLevel::details, {}, std::nullopt));
    WeatherPane& pane = open();
    EXPECT_EQ(pane.header()->heading().title, u"Weather"_s);
    EXPECT_EQ(labelText(u"weatherTemperature"_s), u"4°C"_s);
    const auto notices = pane.findChildren<CurtainNotice*>();
    ASSERT_EQ(notices.size(), 1);
    // The height is checked too, because a notice can count as visible and still be collapsed to
    // nothing.
    EXPECT_TRUE(notices[0]->isVisible() && notices[0]->height() > 0);
    picture(u"curtain"_s);

    m_context.setCurtain(Curtain(CurtainLevel::details, {CurtainPane::weather}, std::nullopt));
    settle();
    EXPECT_EQ(pane.header()->heading().title, u"Oslo"_s);
}

TEST_F(WeatherPaneTest, AFailedFirstFetchShowsItsTextWithRetry) {
    // This controller is never started: a place without a forecast is enough for the loading text,
    // and there is no failure yet that could offer a retry.
    m_weather->showPlace(WeatherPlace{59.91, 10.76, QString(), std::nullopt});
    WeatherPane& pane = open();
    EXPECT_EQ(pane.header()->heading().title, u"Weather"_s);  // an empty label
    EXPECT_EQ(plainText(pane.placeholder()), u"Loading the forecast…"_s);
    EXPECT_EQ(pane.placeholder()->actionButton(), nullptr);

    // A controller whose first fetch gets a status the service should not send.
    testing::LoopbackHttpServer server;
    // Only the first request gets the 503. The queue is empty after that, so the retry falls to
    // the stalling fallback.
    server.enqueue(testing::LoopbackHttpServer::Answer{503, {}, {}, std::nullopt, false, false, false, false});
    server.fallback.stall = true;  // the retry stays under way
    WeatherController::Services services;
    services.endpoints.weather = server.origin();
    services.timers = &m_timers;
    services.now = [this] { return m_timers.now(); };
    // This also ends the life of the pane reference above; failed takes its place.
    delete m_pane;
    m_pane = nullptr;
    // This controller takes its place from the preferences and not from showPlace(), so the value
    // is stored before it is constructed and started.
    m_defaults.setData("weatherPlace", json::toBytes(kPanePlace.toJson()));
    m_weather = std::make_unique<WeatherController>(m_defaults, std::move(services));
    m_weather->start();
    WeatherPane& failed = open();
    EXPECT_EQ(failed.header()->heading().status, u"Updating…"_s);
    EXPECT_FALSE(failed.refreshButton()->isEnabled());
    // The request goes over a real socket, so this waits in real time while the fixture's clock
    // stands still.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_weather->loading(); }, 60'000));
    settle();
    EXPECT_EQ(failed.header()->heading().status, u"MET Norway forecast"_s);
    EXPECT_EQ(plainText(failed.placeholder()), u"The weather service returned status 503."_s);
    ASSERT_NE(failed.placeholder()->actionButton(), nullptr);
    picture(u"failed"_s);
    // While the retry runs the text stays and the action goes.
    failed.placeholder()->actionButton()->click();
    settle();
    EXPECT_TRUE(m_weather->loading());
    EXPECT_EQ(plainText(failed.placeholder()), u"The weather service returned status 503."_s);
    EXPECT_EQ(failed.placeholder()->actionButton(), nullptr);
    // The retry is still open, and the local server is destroyed before the fixture's controller,
    // so the controller is stopped first.
    m_weather->stop();
}

// The service's compact answer with one hour of rain and wind no weather has.
QByteArray wildAnswer() {
    QJsonArray series;
    for (int i = 0; i < 12; ++i) {
        // The first hour has a million degrees, the fourth 1e300 mm of rain, and each hour a wind
        // of 1e300. The other temperatures and amounts are ordinary, so a dropped value can be
        // told from a dropped hour.
        const QJsonObject instant{{u"details"_s, QJsonObject{{u"air_temperature"_s, i == 0 ? 1e6 : 4.0},
                                                           {u"wind_speed"_s, 1e300}}}};
        const QJsonObject next{{u"summary"_s, QJsonObject{{u"symbol_code"_s, QJsonValue(u"rain"_s)}}},
                               {u"details"_s, QJsonObject{{u"precipitation_amount"_s, i == 3 ? 1e300 : 0.5}}}};
        series.append(QJsonObject{
            {u"time"_s, QDateTime::fromSecsSinceEpoch(qint64(kPaneNow) + i * 3600, QTimeZone::utc()).toString(Qt::ISODate)},
            {u"data"_s, QJsonObject{{u"instant"_s, instant}, {u"next_1_hours"_s, next}}}});
    }
    const QJsonObject meta{{u"updated_at"_s, QDateTime::fromSecsSinceEpoch(qint64(kPaneNow) - 600, QTimeZone::utc()).toString(Qt::ISODate)},
                           {u"units"_s, QJsonObject{{u"air_temperature"_s, QJsonValue(u"celsius"_s)}}}};
    // GeoJSON puts longitude before latitude, the reverse of the order in WeatherPlace.
    return QJsonDocument(QJsonObject{
                             {u"type"_s, QJsonValue(u"Feature"_s)},
                             {u"geometry"_s, QJsonObject{{u"coordinates"_s,
                                                         QJsonArray{kPanePlace.longitude, kPanePlace.latitude, 10}}}},
                             {u"properties"_s, QJsonObject{{u"meta"_s, meta}, {u"timeseries"_s, series}}},
                         })
        .toJson(QJsonDocument::Compact);
}

// The same hours as a hand-edited settings file may hold them.
QByteArray wildCache() {
    // Keep these values in step with wildAnswer(), since the test below holds both sources to the
    // same expectations.
    WeatherForecast forecast{kPanePlace.latitude, kPanePlace.longitude, kPaneNow - 600, {}};
    for (int i = 0; i < 12; ++i)
        forecast.hours << WeatherHour{kPaneNow + i * 3600, i == 0 ? 1e6 : 4.0, i == 3 ? 1e300 : 0.5, 1e300, u"rain"_s};
    return json::toBytes(forecast.toJson());
}

TEST_F(WeatherPaneTest, ValuesNoWeatherHasAreMissingFromThePaneAndTheChart) {
    for (const bool fromSettings : {false, true}) {
        SCOPED_TRACE(fromSettings ? "cached in the settings file" : "from the service");
        // Declared first, so it is in place before a Preferences object is opened and goes away
        // last.
        testing::TempHome home;
        {
            // Written, synced and closed within this block, so that the Preferences opened after
            // it reads the finished file.
            Preferences file;
            file.setData(WeatherController::placeKey, json::toBytes(kPanePlace.toJson()));
            if (fromSettings)
                file.setData(WeatherController::forecastKey, wildCache());
            ASSERT_TRUE(file.sync());
        }
        Preferences defaults;
        testing::LoopbackHttpServer server;
        testing::LoopbackHttpServer::Answer answer;
        answer.body = wildAnswer();
        server.enqueue(answer);
        BoundedNetworkReader reader;
        WeatherController::Services services;
        services.reader = &reader;
        services.endpoints.weather = server.origin();
        services.timers = &m_timers;
        services.now = [this] { return m_timers.now(); };
        services.localeRegion = []() -> std::optional<QString> { return u"NO"_s; };
        services.location.servicesEnabled = [](std::function<void(LocationServices)>) {};
        delete m_pane;
        m_pane = nullptr;
        m_weather = std::make_unique<WeatherController>(defaults, std::move(services));
        // With a cache the controller is not started, so the forecast has to come from the
        // settings file and the queued answer stays unused.
        if (!fromSettings) {
            m_weather->start();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !m_weather->loading(); }, 60'000));
            m_weather->stop();
        }
        // Impossible values must not cost the whole forecast. The check also guards the
        // dereference further down.
        ASSERT_TRUE(m_weather->forecast());
        WeatherPane& pane = open();
        // The million-degree hour is no hour; the next one is in effect.
        EXPECT_EQ(labelText(u"weatherTemperature"_s), u"4°C"_s);
        ASSERT_NE(pane.chart(), nullptr);
        const WeatherChartModel& chart = pane.chart()->model();
        // Twelve less the million-degree hour. The hour with 1e300 mm stays, but its amount must
        // not reach the rain scale.
        EXPECT_EQ(chart.window.hours.size(), 11);
        // The remaining amounts are 0.5. The failure message gives the length of the scale text,
        // since 1e300 written out runs to about 300 digits.
        EXPECT_LT(chart.rainMaximum(), 10) << chart.scaleText(chart.rainMaximum()).size() << "-character scale";
        for (const WeatherHour& hour : m_weather->forecast()->hours)
            EXPECT_FALSE(hour.windSpeedMetresPerSecond) << *hour.windSpeedMetresPerSecond;
        // The reader, server and preferences are local to this loop body, so the controller that
        // uses them is reset before they go, and the pane before the controller.
        delete m_pane;
        m_pane = nullptr;
        m_weather.reset();
    }
}

}  // namespace
}  // namespace quillmoor
