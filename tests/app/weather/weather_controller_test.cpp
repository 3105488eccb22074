/*
 * Runs the weather controller against a loopback HTTP server, in-memory preferences and a clock
 * that the tests move by hand. A test queues the server's answers, stores whatever the controller
 * should find, and only then builds the controller, which takes its services at construction. A
 * fetch travels over a real local connection and needs the event loop, whereas refresh waits pass
 * only when the fake clock is advanced. So a test first waits for loading to end, then compares
 * forecast, error text, next refresh time and the requests received with exact values.
 */
#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtTest/QTest>

#include "app/controllers/weather/weather_controller.h"
#include "core/foundation/json.h"
#include "support/fake_timers.h"
#include "support/loopback_http_server.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

using testing::LoopbackHttpServer;

constexpr double kWeatherNow = 1'743'508'800;  // 2025-04-01 12:00:00 UTC
// Ten minutes before kWeatherNow. Kept as raw bytes because the tests expect the controller to
// send back exactly this text.
const QByteArray kLastModified = "Tue, 01 Apr 2025 11:50:00 GMT";

// Cuts to whole seconds. UTC makes Qt end the text in Z, so kWeatherNow becomes
// 2025-04-01T12:00:00Z.
QString isoAt(double seconds) {
    return QDateTime::fromSecsSinceEpoch(qint64(seconds), QTimeZone::utc()).toString(Qt::ISODate);
}

// The C locale keeps day and month names English on any machine, as HTTP dates require. For
// example, kWeatherNow + 3600 gives "Tue, 01 Apr 2025 13:00:00 GMT".
QByteArray httpDateAt(double seconds) {
    return QLocale::c()
        .toString(QDateTime::fromSecsSinceEpoch(qint64(seconds), QTimeZone::utc()), u"ddd, dd MMM yyyy HH:mm:ss 'GMT'")
        .toLatin1();
}

// The service's compact answer for a place: twelve hours from now at `celsius`.
QByteArray metBody(double latitude, double longitude, double celsius = 11) {
    QJsonArray series;
    // Entries run hourly from 12:00 to 23:00 UTC, so the first one is at the rig's starting time.
    for (int i = 0; i < 12; ++i) {
        const QJsonObject instant{{u"details"_s, QJsonObject{{u"air_temperature"_s, celsius}}}};
        const QJsonObject next{{u"summary"_s, QJsonObject{{u"symbol_code"_s, QJsonValue(u"cloudy"_s)}}},
                               {u"details"_s, QJsonObject{{u"precipitation_amount"_s, 0.0}}}};
        series.append(QJsonObject{{u"time"_s, isoAt(kWeatherNow + i * 3600)},
                                  {u"data"_s, QJsonObject{{u"instant"_s, instant}, {u"next_1_hours"_s, next}}}});
    }
    const QJsonObject meta{{u"updated_at"_s, isoAt(kWeatherNow - 600)},
                           {u"units"_s, QJsonObject{{u"air_temperature"_s, QJsonValue(u"celsius"_s)}}}};
    // GeoJSON puts longitude before latitude, the reverse of this function's parameters; swapping
    // them would place the forecast elsewhere.
    const QJsonObject payload{
        {u"type"_s, QJsonValue(u"Feature"_s)},
        {u"geometry"_s,
         QJsonObject{{u"type"_s, QJsonValue(u"Point"_s)}, {u"coordinates"_s, QJsonArray{longitude, latitude, 10}}}},
        {u"properties"_s, QJsonObject{{u"meta"_s, meta}, {u"timeseries"_s, series}}},
    };
    return QJsonDocument(payload).toJson(QJsonDocument::Compact);
}

// Carries no Expires header; a case that tests expiry appends its own.
LoopbackHttpServer::Answer forecastAnswer(double latitude, double longitude, double celsius = 11) {
    LoopbackHttpServer::Answer answer;
    answer.headers = {{"Content-Type", "application/json"}, {"Last-Modified", kLastModified}};
    answer.body = metBody(latitude, longitude, celsius);
    return answer;
}

LoopbackHttpServer::Answer statusAnswer(int status, QList<std::pair<QByteArray, QByteArray>> headers = {}) {
    LoopbackHttpServer::Answer answer;
    answer.status = status;
    answer.headers = std::move(headers);
    return answer;
}

// Both places have two decimals, the precision the controller rounds to, so the tests can compare
// coordinates with plain equality.
const WeatherPlace kOslo{59.91, 10.76, QStringLiteral("Oslo"), std::nullopt};
const WeatherPlace kParis{48.86, 2.35, QStringLiteral("Paris"), std::nullopt};

// Member order matters: readerOnClock is built from timers, and controller comes last so that it
// is destroyed first, while the server, clock, preferences and readers it was given still exist.
struct WeatherRig {
    LoopbackHttpServer server;
    FakeTimers timers{kWeatherNow};
    Preferences defaults = Preferences::inMemory();
    BoundedNetworkReader reader;
    // A reader whose whole-call deadlines run on the rig's clock, for tests that move it
    // while a call is open.
    BoundedNetworkReader readerOnClock{timers};
    // Read once in make(), so set it before that call.
    bool deadlinesOnClock = false;
    CountryLookup lookup;
    std::unique_ptr<WeatherController> controller;

    // Copies the lookup and picks the reader now, so changes to those fields after this call do
    // not reach the controller. Stored preferences also belong before it, since the constructor
    // already reads them.
    void make() {
        WeatherController::Services services;
        services.reader = deadlinesOnClock ? &readerOnClock : &reader;
        services.endpoints.weather = server.origin();
        services.timers = &timers;
        // The controller's clock and its timers share one source, so a due time is exactly
        // kWeatherNow plus the wait until a test advances it.
        services.now = [this] { return timers.now(); };
        services.countryLookup = lookup;
        // Answers at once that location is off, so a test that wants a position has to supply its
        // own services.
        services.location.servicesEnabled = [](std::function<void(LocationServices)> answer) { answer(LocationServices::off); };
        controller = std::make_unique<WeatherController>(defaults, std::move(services));
    }
    void storePlace(const WeatherPlace& place) {
        defaults.setData(WeatherController::placeKey, json::toBytes(place.toJson()));
    }
    // Waits, bounded, until the fetch under way has been applied.
    bool settle() {
        // Returns true at once when nothing is loading, so call it after start() or refresh() has
        // begun a fetch. The minute is real time; the fake clock does not move here.
        return QTest::qWaitFor([this] { return !controller->loading(); }, 60'000);
    }
};

// Three fetches in a row: a full forecast, a 503 and a 304. The forecast from the first must
// survive both others, and the 304 must also clear the error the 503 left.
TEST(WeatherController, SendsLastModifiedBackAndA304KeepsTheForecastAndClearsTheError) {
    WeatherRig rig;
    rig.storePlace(kOslo);
    rig.server.enqueue(forecastAnswer(kOslo.latitude, kOslo.longitude));
    rig.server.enqueue(statusAnswer(503));
    rig.server.enqueue(statusAnswer(304, {{"Expires", httpDateAt(kWeatherNow + 3600)}}));
    rig.make();
    rig.controller->start();
    // Loading must be set before start() returns, or settle() would pass without waiting for
    // anything.
    ASSERT_TRUE(rig.controller->loading());
    ASSERT_TRUE(rig.settle());
    ASSERT_TRUE(rig.controller->forecast());
    const WeatherForecast first = *rig.controller->forecast();
    EXPECT_EQ(first.latitude, kOslo.latitude);
    EXPECT_FALSE(rig.controller->lastError());
    EXPECT_TRUE(rig.defaults.data(QString::fromLatin1(WeatherController::forecastKey)));

    rig.controller->refresh();
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.controller->lastError(), QStringLiteral("The weather service returned status 503."));
    EXPECT_EQ(rig.controller->forecast(), first);

    rig.controller->refresh();
    ASSERT_TRUE(rig.settle());
    EXPECT_FALSE(rig.controller->lastError());
    EXPECT_EQ(rig.controller->forecast(), first);
    // The 304 has no new forecast, but its Expires still sets the next fetch: one hour on, at
    // 13:00.
    EXPECT_EQ(rig.controller->nextRefresh(), kWeatherNow + 3600);

    const auto& requests = rig.server.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_FALSE(requests[0].header("If-Modified-Since"));
    EXPECT_TRUE(requests[0].target.startsWith("/weatherapi/locationforecast/2.0/compact?"));
    EXPECT_TRUE(requests[0].target.contains("lat=59.91")) << requests[0].target.constData();
    EXPECT_EQ(requests[1].header("If-Modified-Since"), kLastModified);
    // The 503 in between must not lose the remembered date, so the third request still sends it.
    EXPECT_EQ(requests[2].header("If-Modified-Since"), kLastModified);
    EXPECT_TRUE(requests[0].header("User-Agent").value_or("").startsWith("Quillmoor/"));
}

// Each case gets a fresh rig and checks the wait after one outcome, then moves the clock to the
// edge of that wait to prove the timer is really set.
TEST(WeatherController, SchedulesTheNextFetchByStatusExpiresAndFailure) {
    struct Case {
        const char* name;
        bool forecastFirst;
        LoopbackHttpServer::Answer answer;
        double wait;
        std::optional<QString> error;  // none: any non-empty text
    };
    LoopbackHttpServer::Answer hangUp;
    hangUp.hangUp = true;
    const Case cases[] = {
        {"503 without Expires", false, statusAnswer(503), 1800,
         QStringLiteral("The weather service returned status 503.")},
        {"Expires in five minutes", false,
         [] {
             auto a = forecastAnswer(59.91, 10.76);
             // Expiry at 12:05 is only 300 s away, yet the expected wait is 600 s: a short Expires
             // is raised to ten minutes.
             a.headers.append(std::pair<QByteArray, QByteArray>("Expires", httpDateAt(kWeatherNow + 300)));
             return a;
         }(),
         600, std::nullopt},
        {"Expires in two hours", false,
         [] {
             auto a = forecastAnswer(59.91, 10.76);
             // Two hours is above that minimum, so the 7200 s are used as they are.
             a.headers.append(std::pair<QByteArray, QByteArray>("Expires", httpDateAt(kWeatherNow + 7200)));
             return a;
         }(),
         7200, std::nullopt},
        {"transport failure without a forecast", false, hangUp, 120, QString()},
        {"transport failure with a forecast", true, hangUp, 900, QString()},
        {"not JSON", false,
         [] {
             // An answer that cannot be parsed counts as a failure with no forecast to show, hence
             // the short 120 s wait.
             LoopbackHttpServer::Answer a;
             a.body = "<html>";
             return a;
         }(),
         120, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeatherRig rig;
        rig.storePlace(kOslo);
        if (c.forecastFirst)
            rig.server.enqueue(forecastAnswer(kOslo.latitude, kOslo.longitude));
        // Queued after the optional forecast, so with forecastFirst set the start gets the
        // forecast and the refresh below gets the failure.
        rig.server.enqueue(c.answer);
        // Qt sends a request again once when a kept-alive connection closes under it.
        if (c.answer.hangUp)
            rig.server.fallback = c.answer;
        rig.make();
        rig.controller->start();
        ASSERT_TRUE(rig.settle());
        if (c.forecastFirst) {
            ASSERT_TRUE(rig.controller->forecast());
            rig.controller->refresh();
            ASSERT_TRUE(rig.settle());
            EXPECT_TRUE(rig.controller->forecast());
        }
        EXPECT_EQ(rig.controller->nextRefresh(), kWeatherNow + c.wait);
        // Exactly one wait may remain. After a forecast and then a failure, the first fetch's
        // timer must have been replaced, not joined by a second.
        EXPECT_EQ(rig.timers.waits(), std::vector<double>{c.wait});
        // Three kinds of expectation: no value means no error, an empty string accepts any message
        // that is not empty, and other text must match exactly.
        if (!c.error) {
            EXPECT_FALSE(rig.controller->lastError());
        } else if (c.error->isEmpty()) {
            EXPECT_FALSE(rig.controller->lastError().value_or(QString()).isEmpty());
        } else {
            EXPECT_EQ(rig.controller->lastError(), c.error);
        }
        // The timer fetches again when it comes due, and not before.
        const qsizetype sent = rig.server.requests().size();
        // For a 600 s wait this stops at 599 s, where nothing may be sent; the last second then
        // starts the fetch.
        rig.timers.advance(c.wait - 1);
        EXPECT_EQ(rig.server.requests().size(), sent);
        EXPECT_FALSE(rig.controller->loading());
        rig.timers.advance(1);
        EXPECT_TRUE(rig.controller->loading());
        // The due timer has just begun another fetch, which is ended here before the rig goes
        // away.
        rig.controller->stop();
    }
}

// With no place there is nothing to ask the service about, so neither a timer nor an explicit
// refresh() may lead to a request.
TEST(WeatherController, WithoutAPlaceAsksForOneAndSendsNothing) {
    WeatherRig rig;
    rig.make();
    rig.controller->start();
    EXPECT_EQ(rig.controller->lastError(), QStringLiteral("Choose a place for weather."));
    EXPECT_FALSE(rig.controller->loading());
    EXPECT_EQ(rig.timers.pending(), 0);
    rig.controller->refresh();
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.server.requests().isEmpty());
}

TEST(WeatherController, ANewPlaceDuringAFetchCancelsItAndFetchesTheNewPlace) {
    WeatherRig rig;
    rig.storePlace(kOslo);
    // The temperatures differ, 20 for Oslo and 5 for Paris, so the checks below can tell whose
    // answer was applied.
    rig.server.enqueue(forecastAnswer(kOslo.latitude, kOslo.longitude, 20));
    rig.server.enqueue(forecastAnswer(kParis.latitude, kParis.longitude, 5));
    // The new place arrives while the first answer is on its way.
    rig.server.onRequest = [&](const LoopbackHttpServer::Request&) {
        // Only the first request changes the place. The fetch for Paris calls this handler again,
        // and the count is then 2.
        if (rig.server.requests().size() == 1)
            rig.controller->setPlace(kParis);
    };
    rig.make();
    rig.controller->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.controller->forecast().has_value(); }, 60'000));
    ASSERT_TRUE(rig.settle());
    // Gives a leftover answer for Oslo a chance to arrive before the checks, which must still see
    // Paris.
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.controller->forecast()->latitude, kParis.latitude);
    EXPECT_EQ(rig.controller->forecast()->hours.first().temperatureCelsius, 5);
    EXPECT_EQ(rig.server.requests().size(), 2);

    // A refresh during a fetch starts no second one.
    rig.server.enqueue(forecastAnswer(kParis.latitude, kParis.longitude, 6));
    rig.controller->refresh();
    // Comes while the first refresh is still loading, so the total rises from 2 requests to 3, not
    // 4.
    rig.controller->refresh();
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.server.requests().size(), 3);
}

TEST(WeatherController, RefusesAnAnswerDeclaredOverTheCapWithoutWaitingForItsBody) {
    WeatherRig rig;
    rig.storePlace(kOslo);
    LoopbackHttpServer::Answer huge;
    // One byte over 4 MiB (4 × 1024 × 1024 = 4,194,304). Only the declared length is that large,
    // so the refusal has to come from the header.
    huge.declaredLength = 4'194'305;
    rig.server.enqueue(huge);
    rig.make();
    rig.controller->start();
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.controller->lastError(), QStringLiteral("The answer was larger than the allowed size."));
    EXPECT_EQ(rig.controller->nextRefresh(), kWeatherNow + 120);
}

// The body keeps growing slowly, so a limit on silence alone would never fire; the whole call
// needs a deadline. Against the 20 s time-out, 13 steps make 19.5 s and the 14th makes 21 s, well
// within the 40 steps allowed.
TEST(WeatherController, AForecastDrippingInEndsAtItsDeadlineAndRefreshingGoesOn) {
    WeatherRig rig;
    rig.deadlinesOnClock = true;
    rig.storePlace(kOslo);
    LoopbackHttpServer::Answer drip;
    drip.declaredLength = 1000;
    rig.server.enqueue(drip);
    rig.server.enqueue(forecastAnswer(kOslo.latitude, kOslo.longitude));
    rig.make();
    rig.controller->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.server.lastConnection() != nullptr; }, 60'000));
    // One body byte every 1.5 s, for up to a minute.
    for (int i = 0; i < 40 && rig.controller->loading(); ++i) {
        // The call may end, and its connection go, while the test waits on a loaded machine.
        const QPointer<QTcpSocket> connection = rig.server.lastConnection();
        if (connection) {
            connection->write("x");
            // Also ends when the connection is gone, since the QPointer then turns null and must
            // not be used.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !connection || connection->bytesToWrite() == 0; }, 60'000));
        }
        // Lets the reader take the byte before the clock moves on.
        QCoreApplication::processEvents();
        rig.timers.advance(1.5);
    }
    ASSERT_FALSE(rig.controller->loading()) << "the call was still open after a minute of a 20 s time-out";
    EXPECT_EQ(rig.controller->lastError(), QStringLiteral("The request timed out."));
    // The timed-out call must leave the controller able to fetch again; this one takes the second
    // queued answer.
    rig.controller->refresh();
    ASSERT_TRUE(rig.controller->loading());
    ASSERT_TRUE(rig.settle());
    EXPECT_TRUE(rig.controller->forecast());
    EXPECT_EQ(rig.server.requests().size(), 2);
}

// Good coordinates are rounded to two decimals, 48.8566 to 48.86 and 2.3522 to 2.35, and a missing
// label becomes empty. A latitude beyond 90, a missing longitude or a number given as text adopts
// nothing.
TEST(WeatherController, AdoptsTheLegacyPlaceRoundedToTheTown) {
    struct Case {
        const char* configuration;
        std::optional<WeatherPlace> place;
    };
    const Case cases[] = {
        {R"({"latitude":48.8566,"longitude":2.3522,"locationLabel":"Paris"})",
         WeatherPlace{48.86, 2.35, QStringLiteral("Paris"), std::nullopt}},
        {R"({"latitude":48.8566,"longitude":2.3522})", WeatherPlace{48.86, 2.35, QString(), std::nullopt}},
        {R"({"latitude":95,"longitude":2.3522})", std::nullopt},
        {R"({"latitude":48.8566})", std::nullopt},
        {R"({"latitude":"48.8566","longitude":2.3522})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configuration);
        WeatherRig rig;
        rig.defaults.setData(WeatherController::legacyConfigurationKey, c.configuration);
        // Adoption happens during construction; start() is never called here.
        rig.make();
        EXPECT_EQ(rig.controller->place(), c.place);
        const auto stored = rig.defaults.data(QString::fromLatin1(WeatherController::placeKey));
        // The new key is written only when a place was adopted, so bad old data leaves no trace
        // there.
        EXPECT_EQ(stored.has_value(), c.place.has_value());
        if (stored) {
            EXPECT_EQ(json::decode<WeatherPlace>(*stored, json::KeyStyle::Exact).value(), *c.place);
        }
        // The old entry stays byte for byte, whether or not it was adopted.
        EXPECT_EQ(rig.defaults.data(QString::fromLatin1(WeatherController::legacyConfigurationKey)),
                  QByteArray(c.configuration));
    }
}

// A stored Paris forecast is hidden when the stored place is Oslo, but shown when no place is
// stored. In both cases the stored data itself is kept.
TEST(WeatherController, ShowsAStoredForecastOnlyForTheStoredPlace) {
    const WeatherForecast stored{kParis.latitude, kParis.longitude, kWeatherNow, {WeatherHour{kWeatherNow, 3, std::nullopt, std::nullopt, std::nullopt}}};
    for (const bool withPlace : {true, false}) {
        SCOPED_TRACE(withPlace);
        WeatherRig rig;
        if (withPlace)
            rig.storePlace(kOslo);
        rig.defaults.setData(WeatherController::forecastKey, json::toBytes(stored.toJson()));
        rig.make();
        EXPECT_EQ(rig.controller->forecast().has_value(), !withPlace);
        EXPECT_TRUE(rig.defaults.data(QString::fromLatin1(WeatherController::forecastKey)));
    }
}

TEST(WeatherController, ALocationFixBecomesThePlaceRoundedAndLabelled) {
    WeatherRig rig;
    rig.server.enqueue(forecastAnswer(59.91, 10.76));
    rig.make();
    // A substitute location service that answers at once with a fix.
    class InstantManager final : public LocationManager {
    public:
        LocationAuthorization authorizationStatus() const override {
            return LocationAuthorization::authorizedWhenInUse;
        }
        void setDesiredAccuracy(double) override {}
        void requestWhenInUseAuthorization() override {}
        void startUpdatingLocation() override {
            // Queued, so the fix arrives from the event loop after startUpdatingLocation() has
            // returned, not in the middle of that call.
            QMetaObject::invokeMethod(
                this, [this] { Q_EMIT locationsUpdated({LocationFix{59.91449, 10.75624, 30, kWeatherNow - 5}}); },
                Qt::QueuedConnection);
        }
        void stopUpdatingLocation() override {}
    };
    WeatherController::Services services;
    services.reader = &rig.reader;
    services.endpoints.weather = rig.server.origin();
    services.timers = &rig.timers;
    services.now = [&] { return rig.timers.now(); };
    services.location.servicesEnabled = [](std::function<void(LocationServices)> answer) { answer(LocationServices::on); };
    services.location.managerFactory = [] { return std::make_unique<InstantManager>(); };
    // Replaces the controller from make(), which was never started, with one whose location
    // services are on.
    rig.controller = std::make_unique<WeatherController>(rig.defaults, std::move(services));
    rig.controller->start();
    rig.controller->useCurrentLocation();
    EXPECT_FALSE(rig.controller->place());
    QCoreApplication::processEvents();  // the fix arrives
    EXPECT_FALSE(rig.controller->place());  // taken at the next quarter-second poll
    rig.timers.advance(0.25);
    // 59.91449 becomes 59.91 and 10.75624 becomes 10.76, so the exact position is not kept as the
    // place.
    EXPECT_EQ(rig.controller->place(), (WeatherPlace{59.91, 10.76, QStringLiteral("This Mac"), std::nullopt}));
    // Taking the fix starts the fetch by itself, without a refresh().
    EXPECT_TRUE(rig.controller->loading());
    ASSERT_TRUE(rig.settle());
    EXPECT_TRUE(rig.controller->forecast());
}

TEST(WeatherController, StoresEveryUnitChoiceAndAppliesACountryOnlyToTheUnchangedPlace) {
    WeatherRig rig;
    rig.storePlace(kOslo);
    std::function<void(std::optional<QString>)> pending;
    // Only keeps the callback, so the test decides when, and in what order, the country answers
    // come. Must be set before make(), which copies it.
    rig.lookup = [&](double, double, std::function<void(std::optional<QString>)> answer) { pending = answer; };
    rig.server.fallback = statusAnswer(503);
    rig.make();
    // The automatic choice is also written out as text, not left as an absent key.
    rig.controller->setUnitPreference(TemperatureUnitPreference::automatic);
    EXPECT_EQ(rig.defaults.string(QString::fromLatin1(WeatherController::temperatureUnitKey)),
              QStringLiteral("automatic"));

    rig.controller->start();
    ASSERT_TRUE(pending);
    // Keeps the callback for Oslo, because setPlace() below makes the lookup overwrite pending
    // with the one for Paris.
    auto late = pending;
    rig.controller->setPlace(kParis);  // asks again for the new place
    // This answer belongs to Oslo, which is no longer the place, so Paris must stay without a
    // country.
    late(QStringLiteral("NO"));
    EXPECT_EQ(rig.controller->place(), kParis);
    pending(QStringLiteral("US"));
    EXPECT_EQ(rig.controller->place()->countryCode, QStringLiteral("US"));
    // With the automatic preference the unit follows the country, and US gives Fahrenheit.
    EXPECT_EQ(rig.controller->temperatureUnit(), TemperatureUnit::fahrenheit);
    const auto stored = json::decode<WeatherPlace>(
        *rig.defaults.data(QString::fromLatin1(WeatherController::placeKey)), json::KeyStyle::Exact);
    EXPECT_EQ(stored->countryCode, QStringLiteral("US"));

    // After stop(), an answer changes nothing.
    rig.controller->setPlace(kOslo);
    rig.controller->stop();
    // The place is still Oslo, so only the stop() can be the reason this answer is ignored.
    pending(QStringLiteral("US"));
    EXPECT_FALSE(rig.controller->place()->countryCode);
    // Stopping in the middle of a fetch must not leave the controller loading.
    ASSERT_TRUE(rig.settle());
}

}  // namespace
}  // namespace quillmoor
