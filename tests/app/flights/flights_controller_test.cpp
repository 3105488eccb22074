/*
 * Tests when the flights controller asks for a board, how a new area is checked and saved, and
 * what it says aloud, with no network, location service or sound. FlightsRig replaces those
 * services with fakes and a hand-driven clock: a request only lands in a list, and the test later
 * ends it with a board or a failure. Stored settings are put in place before make() builds the
 * controller. Outcomes and location fixes come through the event loop, so they take effect only
 * once events have been processed, and timed steps only when the clock is advanced.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

#include "app/controllers/flights/flights_controller.h"
#include "core/foundation/json.h"
#include "flights_test_boards.h"
#include "support/fake_timers.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

using testing::BoardAircraft;
using testing::flightsBoardJson;

constexpr double kFlightsNow = 1'750'000'000;
// Two distinct areas with the same radius, so a test can tell whether the saved area or the one
// being checked is in force.
const FlightsPlace kHome = *FlightsPlace::make(53.35, -6.26, u"Home"_s, 5);
const FlightsPlace kOffice = *FlightsPlace::make(53.30, -6.20, u"Office"_s, 5);
const QString kUnavailableText = u"Vantorel does not currently have live coverage for this area."_s;
const QString kStaleText = u"Vantorel’s aircraft reports are unavailable or stale."_s;

// A location service the test drives: it answers at once with a fix, or refuses.
class FlightsLocationManager final : public LocationManager {
public:
    std::optional<LocationFix> fix;
    LocationAuthorization authorizationStatus() const override { return LocationAuthorization::authorizedWhenInUse; }
    void setDesiredAccuracy(double) override {}
    void requestWhenInUseAuthorization() override {}
    void startUpdatingLocation() override {
        // Queued, so the fix comes only when the test processes events and not inside this call.
        // Without a fix nothing is emitted at all.
        if (fix)
            QMetaObject::invokeMethod(this, [this] { Q_EMIT locationsUpdated({*fix}); }, Qt::QueuedConnection);
    }
    void stopUpdatingLocation() override {}
};

// A speaker that speaks until the test ends the text or something stops it.
class FlightsTestSpeaker final : public DayPlanSpeaker {
public:
    // Both pointers lead into the rig and must be set before the first speak() or stop().
    QStringList* spoken = nullptr;
    int* stops = nullptr;
    // The end-of-speech callback of the current text. It is empty while nothing is spoken; a test
    // calls it to let the text finish by itself.
    std::function<void()> pending;
    void speak(const QString& text, std::function<void()> finished) override {
        spoken->append(text);
        pending = std::move(finished);
    }
    void stop() override {
        // Counts each call, even when nothing is being spoken, so tests compare counts before and
        // after.
        ++*stops;
        // pending is emptied before the callback runs, so a stop() made from inside the callback
        // cannot end the same text twice.
        if (auto finished = std::exchange(pending, nullptr))
            finished();
    }
};

// The controller is declared last and so destroyed first, while the timers, settings and lists its
// services refer to still exist.
struct FlightsRig {
    // Shared between the rig's list and the call the controller owns. It outlives a dropped call,
    // which lets a test deliver an outcome too late on purpose.
    struct Fetch {
        std::function<void(FlightsController::BoardOutcome)> done;
        double startedAt = 0;
        bool dropped = false;
    };
    class FetchCall final : public NetworkCall {
    public:
        explicit FetchCall(std::shared_ptr<Fetch> fetch) : m_fetch(std::move(fetch)) {}
        // Destroying the call is how a request is cancelled. The flag is also set when a finished
        // call is released, so it means cancelled only for a request that was not answered.
        ~FetchCall() override { m_fetch->dropped = true; }

    private:
        std::shared_ptr<Fetch> m_fetch;
    };

    FakeTimers timers{kFlightsNow};
    Preferences defaults = Preferences::inMemory();
    QList<std::shared_ptr<Fetch>> fetches;
    QStringList spoken;
    int speakerStops = 0;
    // Not owned: the speaker itself goes to the controller, and this points at the one made last.
    FlightsTestSpeaker* speaker = nullptr;
    std::optional<LocationFix> fix;
    bool locationServicesOn = true;
    QList<ModuleNotice> notices;
    std::unique_ptr<FlightsController> controller;

    void make() {
        FlightsController::Services services;
        services.timers = &timers;
        services.now = [this] { return timers.now(); };
        services.endpoints.flightsWeb = QUrl(u"https://flights.example"_s);
        // Sends nothing. It keeps the callback and the start time, and the request stays in flight
        // until a test calls done.
        services.fetch = [this](std::function<void(FlightsController::BoardOutcome)> done) {
            auto fetch = std::make_shared<Fetch>(Fetch{std::move(done), timers.now(), false});
            fetches.append(fetch);
            return std::make_unique<FetchCall>(fetch);
        };
        services.location.servicesEnabled = [this](std::function<void(LocationServices)> answer) {
            // Answers within the call, so the on or off state is known without processing events.
            answer(locationServicesOn ? LocationServices::on : LocationServices::off);
        };
        services.location.managerFactory = [this] {
            auto manager = std::make_unique<FlightsLocationManager>();
            // The fix is copied when a manager is made, so a test sets rig.fix before it asks for
            // the location.
            manager->fix = fix;
            return std::unique_ptr<LocationManager>(std::move(manager));
        };
        services.speaker = [this](const std::optional<QString>&) {
            auto made = std::make_unique<FlightsTestSpeaker>();
            made->spoken = &spoken;
            made->stops = &speakerStops;
            speaker = made.get();
            return std::unique_ptr<DayPlanSpeaker>(std::move(made));
        };
        controller = std::make_unique<FlightsController>(defaults, std::move(services));
        // Audio counts as free unless a test replaces this after make().
        controller->audioBusy = [](bool) { return false; };
        controller->onNotice = [this](const ModuleNotice& notice) { notices.append(notice); };
    }
    void storePlace(const FlightsPlace& place) {
        defaults.setData(FlightsController::placeKey, json::toBytes(place.toJson()));
    }
    // Reads the stored settings and not the controller, so tests can tell a saved area from one
    // that is only being tried. Absent and undecodable data both give nullopt.
    std::optional<FlightsPlace> savedPlace() const {
        const auto data = defaults.data(QString::fromLatin1(FlightsController::placeKey));
        if (!data)
            return std::nullopt;
        auto place = json::decode<FlightsPlace>(*data, json::KeyStyle::Exact);
        return place ? std::optional<FlightsPlace>(*place) : std::nullopt;
    }
    FlightsController::BoardOutcome board(const FlightsPlace& centre, const QList<BoardAircraft>& aircraft = {},
                                          double radiusNm = 50) {
        // The board is written and received at the same fake time, so it is fresh. The default
        // radius of 50 nautical miles, about 93 km, covers an area at its centre.
        auto decoded = FlightsBoard::decode(flightsBoardJson(timers.now(), centre, aircraft, radiusNm), timers.now());
        EXPECT_TRUE(decoded.has_value());
        return *decoded;
    }
    // The board of the last request arrives and is applied.
    void answer(FlightsController::BoardOutcome outcome) {
        // Acts on the newest request, even if that one was already dropped. The event pass
        // afterwards is what lets the controller apply the outcome.
        ASSERT_FALSE(fetches.isEmpty());
        fetches.last()->done(std::move(outcome));
        QCoreApplication::processEvents();
    }
    // Tests of a failure expect the controller's own stale text and not this error.
    void fail() { answer(std::unexpected(u"refused"_s)); }
};

// ---------------------------------------------------------------- fetching and demand

TEST(FlightsController, FetchesOnlyWhileLiveDataIsWantedWithAConfirmedArea) {
    struct Case {
        const char* name;
        bool placeSaved;
        bool started;
        bool visible;
        bool automatic;
        bool mcp;
        bool fetches;
    };
    // A request needs a saved area, a started module and at least one of three wishes: pane,
    // callouts or agent tools. Each wish is tried alone, and all three together do not make up for
    // a missing area or a stopped module.
    const Case cases[] = {
        {"on and confirmed but unwanted", true, true, false, false, false, false},
        {"pane on screen", true, true, true, false, false, true},
        {"spoken callouts on", true, true, false, true, false, true},
        {"agent tools on", true, true, false, false, true, true},
        {"wanted but no area", false, true, true, true, true, false},
        {"wanted but module off", true, false, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlightsRig rig;
        if (c.placeSaved)
            rig.storePlace(kHome);
        if (c.automatic)
            rig.defaults.setValue(FlightsController::automaticKey, true);
        rig.make();
        if (c.started)
            rig.controller->start();
        rig.controller->setVisible(c.visible);
        rig.controller->setMCP(c.mcp);
        EXPECT_EQ(rig.fetches.size(), c.fetches ? 1 : 0);
        // No refresh timer runs beside a request in flight, nor when nothing is wanted.
        EXPECT_EQ(rig.timers.pending(), 0);
        if (c.started) {
            // Until the first board arrives a saved area reads as stale, not live.
            EXPECT_EQ(rig.controller->reading().status,
                      c.placeSaved ? FlightsReading::Status::stale : FlightsReading::Status::unconfigured);
        }
    }
}

// The 20 seconds count from the start of the last request. Hiding the pane at 0 removes the timer,
// showing it at 5 sets one for the remaining 15, and the second request starts at 20.
TEST(FlightsController, VisitsWithinTwentySecondsMakeOneRequestThenATimer) {
    FlightsRig rig;
    rig.storePlace(kHome);
    rig.make();
    rig.controller->start();
    rig.controller->setVisible(true);
    ASSERT_EQ(rig.fetches.size(), 1);
    rig.answer(rig.board(kHome, {{"abc123", 1}}));
    EXPECT_EQ(rig.controller->reading().status, FlightsReading::Status::live);
    EXPECT_EQ(rig.timers.waits(), std::vector<double>{20});
    rig.controller->setVisible(false);
    EXPECT_EQ(rig.timers.pending(), 0);

    rig.timers.advance(5);
    rig.controller->setVisible(true);
    EXPECT_EQ(rig.fetches.size(), 1);
    EXPECT_EQ(rig.timers.waits(), std::vector<double>{15});
    rig.timers.advance(15);
    ASSERT_EQ(rig.fetches.size(), 2);
    EXPECT_EQ(rig.fetches[1]->startedAt, kFlightsNow + 20);
}

// The second request starts at 20 and fails at 26, so the next wait is 40 - 26 = 14 seconds.
// Counting from the failure would give 46.
TEST(FlightsController, AFailureIsStaleAndTheNextRequestStartsTwentySecondsAfterTheFailedOne) {
    FlightsRig rig;
    rig.storePlace(kHome);
    rig.make();
    rig.controller->start();
    rig.controller->setMCP(true);
    rig.answer(rig.board(kHome, {{"abc123", 1}}));
    rig.timers.advance(20);
    ASSERT_EQ(rig.fetches.size(), 2);
    rig.timers.advance(6);  // the request hangs for six seconds, then fails
    rig.fail();
    const FlightsReading& reading = rig.controller->reading();
    EXPECT_EQ(reading.status, FlightsReading::Status::stale);
    // A failure also drops the aircraft of the earlier board, so old positions are not shown as
    // current.
    EXPECT_TRUE(reading.aircraft.isEmpty());
    EXPECT_FALSE(reading.validUntil);
    EXPECT_EQ(rig.timers.waits(), std::vector<double>{14});
    rig.timers.advance(13.9);
    EXPECT_EQ(rig.fetches.size(), 2);
    rig.timers.advance(0.1);
    ASSERT_EQ(rig.fetches.size(), 3);
    EXPECT_EQ(rig.fetches[2]->startedAt, kFlightsNow + 40);
}

TEST(FlightsController, AnAreaOutsideCoverageStopsFetchingAndCannotBeEnabled) {
    FlightsRig rig;
    rig.storePlace(kHome);
    rig.make();
    rig.controller->start();
    rig.controller->setMCP(true);
    // A board centred 100 km away that reaches only 10 nautical miles.
    const FlightsPlace far = *FlightsPlace::make(kHome.latitude + 0.9, kHome.longitude, u""_s, 5);
    // 10 nautical miles are about 18.5 km, so the saved area lies well outside the board's reach.
    rig.answer(rig.board(far, {}, 10));
    EXPECT_EQ(rig.controller->reading().status, FlightsReading::Status::unavailable);
    EXPECT_FALSE(rig.controller->configured());
    EXPECT_FALSE(rig.controller->canEnable());
    EXPECT_EQ(rig.timers.pending(), 0);
    // Neither two minutes of waiting nor a new visit brings another request once the area is known
    // to lie outside.
    rig.timers.advance(120);
    rig.controller->setVisible(true);
    EXPECT_EQ(rig.fetches.size(), 1);
}

// Dropping the call should already end the matter; the late outcome then tests the controller's
// own guard. The reading must equal a default one, with nothing left of the board.
TEST(FlightsController, StopDuringAFetchDropsItsOutcome) {
    FlightsRig rig;
    rig.storePlace(kHome);
    rig.make();
    rig.controller->start();
    rig.controller->setVisible(true);
    ASSERT_EQ(rig.fetches.size(), 1);
    rig.controller->stop();
    EXPECT_TRUE(rig.fetches[0]->dropped);
    EXPECT_EQ(rig.controller->reading().status, FlightsReading::Status::disabled);
    // Even an outcome that slipped through is not applied.
    rig.fetches[0]->done(rig.board(kHome, {{"abc123", 1}}));
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.controller->reading(), FlightsReading());
    EXPECT_FALSE(rig.controller->fetching());
    EXPECT_EQ(rig.fetches.size(), 1);
}

TEST(FlightsController, CanEnableEndsWithTheReadingsValidityWithoutAFetch) {
    FlightsRig rig;
    rig.storePlace(kHome);
    rig.make();
    // A saved area alone is not enough: enabling also needs a live reading.
    EXPECT_FALSE(rig.controller->canEnable());
    rig.controller->start();
    rig.controller->setVisible(true);
    rig.answer(rig.board(kHome));
    ASSERT_TRUE(rig.controller->reading().validUntil);
    EXPECT_TRUE(rig.controller->canEnable());
    // The end of validity is inclusive: canEnable() still holds when the clock reaches validUntil
    // and ends half a second later, with no new request to bring that about.
    rig.timers.sleep(*rig.controller->reading().validUntil - rig.timers.now());
    EXPECT_TRUE(rig.controller->canEnable());
    rig.timers.sleep(0.5);
    EXPECT_FALSE(rig.controller->canEnable());
    EXPECT_EQ(rig.fetches.size(), 1);
}

// Stopping clears the reading to disabled but keeps the area, so a restart begins as stale and not
// with the state before the stop.
TEST(FlightsController, ARestartShowsStaleWithAPlaceAndUnconfiguredWithout) {
    for (const bool saved : {true, false}) {
        SCOPED_TRACE(saved ? "with a saved area" : "without an area");
        FlightsRig rig;
        if (saved)
            rig.storePlace(kHome);
        rig.make();
        EXPECT_EQ(rig.controller->reading().status, FlightsReading::Status::disabled);
        rig.controller->start();
        rig.controller->stop();
        EXPECT_EQ(rig.controller->reading().status, FlightsReading::Status::disabled);
        rig.controller->start();
        EXPECT_EQ(rig.controller->reading().status,
                  saved ? FlightsReading::Status::stale : FlightsReading::Status::unconfigured);
        EXPECT_EQ(rig.controller->place().has_value(), saved);
    }
}

// The data is well-formed JSON, yet it does not make a place. The controller then behaves as if
// nothing were stored.
TEST(FlightsController, AStoredPlaceThatDoesNotDecodeCountsAsNone) {
    FlightsRig rig;
    rig.defaults.setData(FlightsController::placeKey,
                         R"({"latitude":53,"longitude":-6,"label":"x","radiusKm":12})");
    rig.make();
    EXPECT_FALSE(rig.controller->place());
    EXPECT_FALSE(rig.controller->configured());
}

// ---------------------------------------------------------------- area setup

TEST(FlightsSetup, ACheckWithTheModuleOffFetchesOnceAndALiveResultSavesTheArea) {
    FlightsRig rig;
    rig.make();
    // A check makes its own request although the module was never started, and the area is saved
    // only after the live result.
    rig.controller->checkPlace(kHome);
    EXPECT_TRUE(rig.controller->checking());
    EXPECT_EQ(rig.controller->setupMessage(), u"Checking live coverage…"_s);
    ASSERT_EQ(rig.fetches.size(), 1);
    rig.answer(rig.board(kHome));
    EXPECT_FALSE(rig.controller->checking());
    EXPECT_EQ(rig.controller->setupMessage(), u"Live coverage confirmed for Home and its 5 km radius."_s);
    EXPECT_EQ(rig.savedPlace(), kHome);
    EXPECT_TRUE(rig.controller->configured());
    EXPECT_TRUE(rig.controller->canEnable());
    // Only the expiry waits; no refresh timer for a module that is off.
    EXPECT_EQ(rig.timers.pending(), 1);
    // Long enough for the expiry to fire, which must not start a request either.
    rig.timers.advance(300);
    EXPECT_EQ(rig.fetches.size(), 1);
}

TEST(FlightsSetup, TheConfirmationNamesTheAreaAndItsRoundedRadius) {
    struct Case {
        QString label;
        double radius;
        QString text;
    };
    // An empty label becomes "your area", and the radius is rounded to whole kilometres: 7.6 reads
    // as 8.
    const Case cases[] = {
        {u"Home"_s, 5, u"Live coverage confirmed for Home and its 5 km radius."_s},
        {u""_s, 5, u"Live coverage confirmed for your area and its 5 km radius."_s},
        {u"Cabin"_s, 7.6, u"Live coverage confirmed for Cabin and its 8 km radius."_s},
    };
    // A fixed default locale keeps the number format from following the machine's settings.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const Case& c : cases)
        EXPECT_EQ(FlightsController::confirmationText(*FlightsPlace::make(53, -6, c.label, c.radius)), c.text);
}

TEST(FlightsSetup, TheConfirmationExpiresWithItsReadingButTheAreaStaysConfigured) {
    FlightsRig rig;
    rig.make();
    rig.controller->checkPlace(kHome);
    rig.answer(rig.board(kHome));
    const double validUntil = *rig.controller->reading().validUntil;
    // At validUntil itself the confirmation still stands; it is replaced only setupExpiryDelay
    // later. Only the permission to enable expires, while the saved area stays.
    rig.timers.advance(validUntil - rig.timers.now());
    EXPECT_NE(rig.controller->setupMessage(), FlightsController::expiredText());
    rig.timers.advance(FlightsController::setupExpiryDelay);
    EXPECT_EQ(rig.controller->setupMessage(),
              u"Live coverage check expired. Check your saved area again to enable Flights."_s);
    EXPECT_TRUE(rig.controller->configured());
    EXPECT_FALSE(rig.controller->canEnable());
    EXPECT_EQ(rig.savedPlace(), kHome);
}

TEST(FlightsSetup, ACheckThatDoesNotEndLiveRestoresTheSavedArea) {
    struct Case {
        const char* name;
        bool moduleOn;
        bool outside;
        QString message;
        FlightsReading::Status status;
    };
    // With the module off the reading keeps the result of the check. With it on the controller
    // returns to the saved area, for which it has no board, so the reading is stale even though
    // the message says unavailable.
    const Case cases[] = {
        {"outside coverage, module off", false, true, kUnavailableText, FlightsReading::Status::unavailable},
        {"failed fetch, module off", false, false, kStaleText, FlightsReading::Status::stale},
        {"outside coverage, module on", true, true, kUnavailableText, FlightsReading::Status::stale},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlightsRig rig;
        rig.storePlace(kHome);
        rig.make();
        if (c.moduleOn)
            rig.controller->start();
        rig.controller->checkPlace(kOffice);
        // The area under check takes the saved one's place at once but does not count as
        // configured until the check succeeds.
        EXPECT_EQ(rig.controller->place(), kOffice);
        EXPECT_FALSE(rig.controller->configured());
        if (c.outside) {
            const FlightsPlace far = *FlightsPlace::make(kOffice.latitude + 0.9, kOffice.longitude, u""_s, 5);
            // The board is centred 0.9 degrees of latitude away, about 100 km, and reaches only 10
            // nautical miles, so kOffice is outside it.
            rig.answer(rig.board(far, {}, 10));
        } else {
            rig.fail();
        }
        EXPECT_EQ(rig.controller->setupMessage(), c.message);
        EXPECT_EQ(rig.controller->place(), kHome);
        EXPECT_TRUE(rig.controller->configured());
        // The stored settings still hold kHome: a failed check must not overwrite them.
        EXPECT_EQ(rig.savedPlace(), kHome);
        EXPECT_EQ(rig.controller->reading().status, c.status);
        EXPECT_FALSE(rig.controller->checking());
    }
}

TEST(FlightsSetup, ChangingSpokenCalloutsCancelsARunningSetup) {
    FlightsRig rig;
    rig.storePlace(kHome);
    rig.make();
    rig.controller->checkPlace(kOffice);
    ASSERT_EQ(rig.fetches.size(), 1);
    // The switch drops the request, returns to the saved area and is stored all the same, so the
    // user's change is not lost with the setup.
    rig.controller->setAutomatic(true);
    EXPECT_TRUE(rig.fetches[0]->dropped);
    EXPECT_EQ(rig.controller->setupMessage(), u"Setup canceled after changing spoken callouts."_s);
    EXPECT_EQ(rig.controller->place(), kHome);
    EXPECT_FALSE(rig.controller->checking());
    EXPECT_EQ(rig.defaults.boolean(QString::fromLatin1(FlightsController::automaticKey)), true);
    // The dropped check's outcome is not applied.
    rig.fetches[0]->done(rig.board(kOffice));
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.savedPlace(), kHome);
    EXPECT_EQ(rig.controller->place(), kHome);

    // Without a setup the switch only stores itself and re-weighs demand.
    const QString before = rig.controller->setupMessage();
    rig.controller->setAutomatic(false);
    EXPECT_EQ(rig.controller->setupMessage(), before);
    EXPECT_EQ(rig.defaults.boolean(QString::fromLatin1(FlightsController::automaticKey)), false);
}

TEST(FlightsSetup, ALocationFixBecomesAFiveKilometreAreaAndIsChecked) {
    FlightsRig rig;
    rig.fix = LocationFix{53.3498, -6.2603, 30, kFlightsNow - 5};
    rig.make();
    rig.controller->useCurrentLocation();
    EXPECT_TRUE(rig.controller->location().isLocating());
    QCoreApplication::processEvents();  // the fix arrives
    // The fix has come in, but the controller looks for it only at its next poll, so nothing is
    // requested yet.
    EXPECT_TRUE(rig.fetches.isEmpty());
    rig.timers.advance(FlightsController::locationPoll);
    ASSERT_TRUE(rig.controller->place());
    EXPECT_DOUBLE_EQ(rig.controller->place()->latitude, 53.3498);
    EXPECT_DOUBLE_EQ(rig.controller->place()->radiusKm, 5);
    // The label is the one the location service gave the fix, so the area is named without the
    // user typing anything.
    EXPECT_EQ(rig.controller->place()->label, rig.controller->location().coordinate()->label);
    EXPECT_TRUE(rig.controller->checking());
    ASSERT_EQ(rig.fetches.size(), 1);
    // The board is centred on the new area itself, so the check ends live and the area is saved.
    rig.answer(rig.board(*rig.controller->place()));
    // Kept as taken: the 5 km radius needs the fix itself.
    ASSERT_TRUE(rig.savedPlace());
    EXPECT_DOUBLE_EQ(rig.savedPlace()->longitude, -6.2603);
}

TEST(FlightsSetup, AFailedFixEndsWithItsTextOrLocationUnavailable) {
    {
        SCOPED_TRACE("location services off");
        FlightsRig rig;
        rig.storePlace(kHome);
        rig.locationServicesOn = false;
        rig.make();
        rig.controller->useCurrentLocation();
        rig.timers.advance(FlightsController::locationPoll);
        ASSERT_TRUE(rig.controller->location().lastError());
        // The location service's own sentence is passed on, and the saved area comes back as after
        // any failed check.
        EXPECT_EQ(rig.controller->setupMessage(), *rig.controller->location().lastError());
        EXPECT_EQ(rig.controller->place(), kHome);
        EXPECT_TRUE(rig.controller->configured());
    }
    {
        SCOPED_TRACE("fix ended without a sentence");
        FlightsRig rig;
        rig.make();
        rig.controller->useCurrentLocation();
        // Cancelled on the location service directly, so the controller finds the search over with
        // neither a fix nor a sentence and uses its general text.
        rig.controller->location().cancel();
        rig.timers.advance(FlightsController::locationPoll);
        EXPECT_EQ(rig.controller->setupMessage(), u"Location unavailable."_s);
        EXPECT_FALSE(rig.controller->place());
    }
}

TEST(FlightsSetup, ASecondCheckDropsTheFirstAndChecksAfresh) {
    FlightsRig rig;
    rig.make();
    rig.controller->checkPlace(kOffice);
    rig.controller->checkPlace(kHome);
    EXPECT_TRUE(rig.fetches[0]->dropped);
    EXPECT_EQ(rig.fetches.size(), 1);  // the first stays in flight until its cancellation lands
    QCoreApplication::processEvents();
    ASSERT_EQ(rig.fetches.size(), 2);
    // The first check's outcome comes in late, ahead of the second one. If it were still applied,
    // kOffice would be saved or the second check would end too early.
    rig.fetches[0]->done(rig.board(kOffice));
    rig.answer(rig.board(kHome));
    EXPECT_EQ(rig.savedPlace(), kHome);
    EXPECT_EQ(rig.controller->setupMessage(), FlightsController::confirmationText(kHome));
}

// ---------------------------------------------------------------- callouts and the question

TEST(FlightsCallouts, AnnouncesANewArrivalOnceWithANoticeAfterASilentFirstBoard) {
    FlightsRig rig;
    rig.storePlace(kHome);
    rig.defaults.setValue(FlightsController::automaticKey, true);
    rig.make();
    rig.controller->start();
    // Spoken callouts count as a wish for live data, so start() asks for a board without a visible
    // pane.
    ASSERT_EQ(rig.fetches.size(), 1);
    // The first board only sets the baseline. Without that, aircraft already overhead at the start
    // would all be announced as new.
    rig.answer(rig.board(kHome, {{"aaa111", 2, "EIN1"}}));
    EXPECT_TRUE(rig.spoken.isEmpty());
    rig.timers.advance(20);
    rig.answer(rig.board(kHome, {{"aaa111", 2, "EIN1"}, {"bbb222", 1, "RYR22"}}));
    ASSERT_EQ(rig.spoken.size(), 1);
    // The reading puts bbb222 first although the board lists it second.
    const NearbyAircraft arrival = rig.controller->reading().aircraft.first();
    EXPECT_EQ(arrival.hex, u"bbb222"_s);
    EXPECT_EQ(rig.spoken.first(), arrival.summary());
    ASSERT_EQ(rig.notices.size(), 1);
    const ModuleNotice& notice = rig.notices.first();
    EXPECT_EQ(notice.symbol, u"airplane"_s);
    EXPECT_EQ(notice.title, u"RYR22"_s);
    EXPECT_EQ(notice.detail, arrival.summary());
    EXPECT_EQ(notice.kind, QuillmoorEventKind::nudge);
    EXPECT_EQ(notice.crown, CrownNotice::ambient);
    EXPECT_EQ(notice.curtained, (CurtainedNotice{CurtainPane::flights, u"Nearby aircraft"_s}));
    // Built from the flightsWeb address set in make(), with the aircraft's hex as the f parameter.
    EXPECT_EQ(notice.link, QUrl(u"https://flights.example/?f=bbb222&view=dub"_s));
    EXPECT_FALSE(notice.occurrenceID);
    EXPECT_FALSE(notice.opens);
    // The fake speaker has not called back, so the text still counts as being spoken.
    EXPECT_TRUE(rig.controller->speechActive());
}

TEST(FlightsCallouts, AnArrivalWhileAudioIsBusyIsNeverOfferedLater) {
    FlightsRig rig;
    rig.storePlace(kHome);
    rig.defaults.setValue(FlightsController::automaticKey, true);
    rig.make();
    bool busy = false;
    // Reports busy only for automatic speech, which is the kind a callout is.
    rig.controller->audioBusy = [&busy](bool automatic) { return automatic && busy; };
    rig.controller->start();
    rig.answer(rig.board(kHome, {{"aaa111", 2}}));
    busy = true;
    rig.timers.advance(20);
    // bbb222 is new here at 20 seconds but audio is busy. It still counts as seen, so the same
    // board at 40 seconds, with audio free, announces nothing.
    rig.answer(rig.board(kHome, {{"aaa111", 2}, {"bbb222", 1}}));
    busy = false;
    rig.timers.advance(20);
    rig.answer(rig.board(kHome, {{"aaa111", 2}, {"bbb222", 1}}));
    EXPECT_TRUE(rig.spoken.isEmpty());
    EXPECT_TRUE(rig.notices.isEmpty());
}

TEST(FlightsCallouts, TheOverheadAnswerIsSpokenOnlyWhenLiveOnAndFree) {
    struct Case {
        const char* name;
        bool started;
        bool live;
        QString answer;  // empty: the live answer
        bool spoken;
    };
    // Only the live answer is spoken. The other two are returned and shown, so the question still
    // gets a reply.
    const Case cases[] = {
        {"module off", false, true, u"Flights is off."_s, false},
        {"stale", true, false, kStaleText, false},
        {"live", true, true, QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlightsRig rig;
        rig.storePlace(kHome);
        rig.make();
        if (c.started) {
            rig.controller->start();
            rig.controller->setVisible(true);
            if (c.live)
                rig.answer(rig.board(kHome, {{"abc123", 1, "EIN7"}}));
            else
                rig.fail();
        }
        EXPECT_FALSE(rig.controller->answer());
        const QString answer = rig.controller->askOverhead(true);
        // The live text depends on the reading, so it is taken from there and not written out in
        // the table.
        const QString expected = c.answer.isEmpty() ? rig.controller->reading().answer() : c.answer;
        EXPECT_EQ(answer, expected);
        EXPECT_EQ(rig.controller->answer(), expected);
        EXPECT_EQ(rig.spoken.size(), c.spoken ? 1 : 0);
        // Asked again while the first answer is spoken: shown, not spoken twice.
        rig.controller->askOverhead(true);
        EXPECT_EQ(rig.spoken.size(), c.spoken ? 1 : 0);
        if (c.spoken) {
            // Ends the first text as a real speaker would, after which the same question may be
            // spoken again.
            rig.speaker->pending();
            EXPECT_FALSE(rig.controller->speechActive());
            rig.controller->askOverhead(true);
            EXPECT_EQ(rig.spoken.size(), 2);
        }
    }
}

TEST(FlightsCallouts, AudioTakenElsewhereStopsSpeechAndStopClearsTheAnswer) {
    FlightsRig rig;
    rig.storePlace(kHome);
    rig.make();
    bool busy = false;
    rig.controller->audioBusy = [&busy](bool) { return busy; };
    rig.controller->start();
    rig.controller->setVisible(true);
    rig.answer(rig.board(kHome, {{"abc123", 1}}));
    rig.controller->askOverhead(true);
    ASSERT_TRUE(rig.controller->speechActive());
    // The controller asks audioBusy again on this call, so the call alone must not stop speech.
    rig.controller->audioPriorityChanged();  // not busy: nothing to stop
    EXPECT_TRUE(rig.controller->speechActive());
    busy = true;
    // The speaker may have been stopped before this point, so only the difference is checked.
    const int stopsBefore = rig.speakerStops;
    rig.controller->audioPriorityChanged();
    EXPECT_FALSE(rig.controller->speechActive());
    EXPECT_EQ(rig.speakerStops, stopsBefore + 1);

    // Asked without speech the answer is still kept for display, which gives stop() something to
    // clear.
    rig.controller->askOverhead(false);
    EXPECT_TRUE(rig.controller->answer());
    rig.controller->stop();
    EXPECT_FALSE(rig.controller->answer());
}

TEST(FlightsCallouts, TheInjectedSpeakReplacesTheSpeaker) {
    FlightsRig rig;
    rig.storePlace(kHome);
    rig.make();
    QStringList said;
    // When speak is set the text goes there and no speaker is used. The controller then has no
    // running speech to track, so speechActive() stays false even though the text was taken.
    rig.controller->speak = [&said](const QString& text) {
        said.append(text);
        return true;
    };
    rig.controller->start();
    rig.controller->setVisible(true);
    rig.answer(rig.board(kHome, {{"abc123", 1}}));
    rig.controller->askOverhead(true);
    EXPECT_EQ(said, QStringList{rig.controller->reading().answer()});
    EXPECT_TRUE(rig.spoken.isEmpty());
    EXPECT_FALSE(rig.controller->speechActive());
}

}  // namespace
}  // namespace quillmoor
