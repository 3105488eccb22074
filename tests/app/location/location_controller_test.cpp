/*
 * Checks how one location request runs from request() to its end, first against a manager the test
 * drives by hand and then against a fake GeoClue process on a private bus. The controller asks
 * whether location services are on, has a factory build a manager, waits for permission where that
 * is undecided, and then waits for an acceptable fix. A fix, a failure, a deadline or cancel()
 * ends the request, and the tests read the result from the controller's coordinate, error and
 * status text. Deadlines run on fake timers, so they pass when a test advances them, while the bus
 * tests wait in real time for the other process.
 */
#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtTest/QTest>

#include "app/controllers/location/location_controller.h"
#include "app/platform/geoclue_location.h"
#include "support/fake_timers.h"
#include "support/private_bus.h"

namespace quillmoor {
namespace {

// The time the rig's fake clock starts at. Fixes are stamped relative to it, so their ages are
// exact and do not depend on the machine's clock.
constexpr double kLocationNow = 1'750'000'000;

// A location manager the test drives by hand, as the location service would.
class SubstituteLocationManager final : public LocationManager {
public:
    LocationAuthorization status = LocationAuthorization::notDetermined;
    int authorizationRequests = 0;
    int starts = 0;
    int stops = 0;
    double accuracy = 0;

    LocationAuthorization authorizationStatus() const override { return status; }
    void setDesiredAccuracy(double metres) override { accuracy = metres; }
    void requestWhenInUseAuthorization() override { ++authorizationRequests; }
    void startUpdatingLocation() override { ++starts; }
    void stopUpdatingLocation() override { ++stops; }

    // The status is stored before the signal goes out: the signal carries no value, so a listener
    // that reads authorizationStatus() has to find the new one.
    void grant(LocationAuthorization next) {
        status = next;
        Q_EMIT authorizationChanged();
    }
};

struct LocationRig {
    FakeTimers timers{kLocationNow};
    // The controller owns the managers. These guarded pointers turn null when one is deleted,
    // which lets a test see that it is gone.
    QList<QPointer<SubstituteLocationManager>> made;
    // Read when the factory builds a manager, so a test changes it before request(); after that,
    // grant() is the way to change the status.
    LocationAuthorization initial = LocationAuthorization::authorizedWhenInUse;
    bool servicesOn = true;
    // Declared last and so destroyed first, while the timers and flags its settings refer to still
    // exist.
    std::unique_ptr<DesktopLocationController> controller;

    // The callbacks capture this rig's address, so a rig has to stay where it was built.
    LocationRig() {
        DesktopLocationController::Settings settings;
        settings.managerFactory = [this] {
            auto manager = std::make_unique<SubstituteLocationManager>();
            manager->status = initial;
            made.append(manager.get());
            return std::unique_ptr<LocationManager>(std::move(manager));
        };
        // Answers within the call, so request() has already gone on to the manager, or given up,
        // by the time it returns. No test on this rig needs to wait for events.
        settings.servicesEnabled = [this](std::function<void(LocationServices)> answer) {
            answer(servicesOn ? LocationServices::on : LocationServices::off);
        };
        settings.timers = &timers;
        settings.now = [this] { return timers.now(); };
        controller = std::make_unique<DesktopLocationController>(std::move(settings));
    }
    // The newest manager. It needs a request that got as far as building one, and a manager whose
    // deferred deletion has not run yet.
    SubstituteLocationManager& manager() { return *made.last(); }
};

// A positive age lies in the past and a negative one ahead of the clock: fixAged(-11, 10) is
// stamped at kLocationNow + 11.
LocationFix fixAged(double age, double accuracy, double latitude = 59.91449, double longitude = 10.75624) {
    return LocationFix{latitude, longitude, accuracy, kLocationNow - age};
}

const QString kFoundStatus = QStringLiteral("Location found. Press Save to use it.");
const QString kIdleStatus = QStringLiteral("Choose this computer’s location");
const QString kAllowSentence = QStringLiteral("Allow Quillmoor in your desktop’s location settings, then try again.");

TEST(DesktopLocationController, TakesOnlyRecentPlausibleFixesAndTheNewestOfABatch) {
    struct Case {
        const char* name;
        QList<LocationFix> batch;
        std::optional<double> latitude;  // none: still waiting
    };
    // The limits themselves still pass: 120 s old, 10,000 m and 10 s ahead are taken, while 121 s,
    // 10,001 m and 11 s are not. The batch of several is out of time order, with ages 60, 10 and
    // 30 s, so the fix with latitude 2 wins by its timestamp and not by its place. On equal
    // timestamps the first in the list stays.
    const Case cases[] = {
        {"121 s old", {fixAged(121, 100)}, std::nullopt},
        {"10,001 m", {fixAged(5, 10001)}, std::nullopt},
        {"negative accuracy", {fixAged(5, -1)}, std::nullopt},
        {"11 s ahead of the clock", {fixAged(-11, 10)}, std::nullopt},
        {"no valid coordinate", {fixAged(5, 10, 91, 0)}, std::nullopt},
        {"120 s and 10,000 m", {fixAged(120, 10000)}, 59.91449},
        {"10 s ahead", {fixAged(-10, 10)}, 59.91449},
        {"newest of several", {fixAged(60, 50, 1), fixAged(10, 50, 2), fixAged(30, 50, 3)}, 2},
        {"earlier on a tie", {fixAged(10, 50, 4), fixAged(10, 50, 5)}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocationRig rig;
        rig.controller->request();
        ASSERT_EQ(rig.made.size(), 1);
        EXPECT_EQ(rig.manager().accuracy, 1000);
        EXPECT_EQ(rig.manager().starts, 1);
        EXPECT_EQ(rig.controller->statusText(), QStringLiteral("Finding this computer…"));
        Q_EMIT rig.manager().locationsUpdated(c.batch);
        // A batch with nothing usable is no failure: the request goes on waiting for a better one.
        if (!c.latitude) {
            EXPECT_TRUE(rig.controller->isLocating());
            EXPECT_FALSE(rig.controller->coordinate());
            continue;
        }
        ASSERT_TRUE(rig.controller->coordinate());
        EXPECT_EQ(rig.controller->coordinate()->latitude, *c.latitude);
        EXPECT_EQ(rig.controller->coordinate()->label, QStringLiteral("This Mac"));
        EXPECT_FALSE(rig.controller->isLocating());
        EXPECT_EQ(rig.controller->statusText(), kFoundStatus);
        // The controller has let go of this manager, but its deletion is deferred until posted
        // events are handled, so its counters can still be read here.
        EXPECT_EQ(rig.manager().stops, 1);
        EXPECT_EQ(rig.controller->manager(), nullptr);
        // The acquisition deadline goes with the request; left pending, it could later report an
        // error over a found location.
        EXPECT_EQ(rig.timers.pending(), 0);
    }
}

TEST(DesktopLocationController, AsksPermissionOnceAndGrantingStartsAFullAcquisitionWait) {
    LocationRig rig;
    rig.initial = LocationAuthorization::notDetermined;
    rig.controller->request();
    rig.controller->request();  // a second call changes nothing
    ASSERT_EQ(rig.made.size(), 1);
    EXPECT_EQ(rig.controller->statusText(), QStringLiteral("Allow Quillmoor’s location request in your desktop…"));
    // The status is still undecided, so this must neither ask again nor start the permission wait
    // afresh.
    rig.manager().grant(LocationAuthorization::notDetermined);  // a repeated callback
    EXPECT_EQ(rig.manager().authorizationRequests, 1);
    EXPECT_EQ(rig.timers.waits(), std::vector<double>{60});

    // Leaves 10 s of the 60 s permission wait, so a deadline that wrongly lived on would fall
    // inside the acquisition wait.
    rig.timers.advance(50);
    rig.manager().grant(LocationAuthorization::authorizedWhenInUse);
    rig.manager().grant(LocationAuthorization::authorizedWhenInUse);
    EXPECT_EQ(rig.manager().starts, 1);
    // A single wait of 30 s: the permission deadline was dropped, not left running beside the new
    // one, and the repeated grant added none.
    EXPECT_EQ(rig.timers.waits(), std::vector<double>{30});
    // Past the old permission deadline, well inside the new one.
    rig.timers.advance(29);
    EXPECT_TRUE(rig.controller->isLocating());
    // Reaches 80 s after the request: permission came at 50 s and the acquisition wait is 30 s.
    // The check before it stood at 79 s, past the old deadline at 60 s.
    rig.timers.advance(1);
    EXPECT_FALSE(rig.controller->isLocating());
    EXPECT_EQ(rig.controller->lastError(),
              QStringLiteral("This computer could not find a recent location. Keep Wi-Fi on and try again; GeoClue uses "
                             "nearby Wi-Fi networks to locate this computer."));
    EXPECT_EQ(rig.controller->statusText(), kIdleStatus);
    EXPECT_EQ(rig.controller->manager(), nullptr);
}

TEST(DesktopLocationController, EveryEndingLeavesItsSentence) {
    using Step = std::function<void(LocationRig&)>;
    const Step nothing = [](LocationRig&) {};
    // The step runs after this call has returned, so it keeps its own copies of the domain and the
    // code.
    const auto failWith = [](QString domain, long code) -> Step {
        return [domain, code](LocationRig& rig) { Q_EMIT rig.manager().failed({domain, code}); };
    };
    const QString ours = QString::fromLatin1(LocationFailure::domain);
    struct Case {
        const char* name;
        Step before;  // the service's state when the request starts
        Step after;   // what happens while it runs
        QString sentence;
    };
    // A failure is judged by its domain as well as its code. The last case comes from a foreign
    // domain and gets the general sentence.
    const Case cases[] = {
        {"services off", [](LocationRig& rig) { rig.servicesOn = false; }, nothing,
         QStringLiteral("Turn on Location Services in your desktop’s location settings, then try again.")},
        {"denied", [](LocationRig& rig) { rig.initial = LocationAuthorization::denied; }, nothing, kAllowSentence},
        {"restricted", [](LocationRig& rig) { rig.initial = LocationAuthorization::restricted; }, nothing,
         kAllowSentence},
        {"permission never answered", [](LocationRig& rig) { rig.initial = LocationAuthorization::notDetermined; },
         [](LocationRig& rig) { rig.timers.advance(60); },
         QStringLiteral("Location permission is still waiting. Respond to your desktop’s location prompt, or open "
                        "Location Services settings.")},
        {"denied while finding", nothing, failWith(ours, LocationFailure::denied), kAllowSentence},
        {"network error", nothing, failWith(ours, LocationFailure::network),
         QStringLiteral("The location service could not connect. Check this computer’s internet connection and try again.")},
        {"another error", nothing, failWith(QStringLiteral("org.freedesktop.DBus.Error.Failed"), -1),
         QStringLiteral("This computer could not determine a location. Turn on Wi-Fi and try again.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocationRig rig;
        c.before(rig);
        // With services off, or permission denied or restricted, the request has ended by the time
        // this returns, so those cases need no later step.
        rig.controller->request();
        c.after(rig);
        EXPECT_EQ(rig.controller->lastError(), c.sentence);
        EXPECT_FALSE(rig.controller->isLocating());
        EXPECT_EQ(rig.controller->statusText(), kIdleStatus);
        EXPECT_EQ(rig.controller->manager(), nullptr);
        EXPECT_EQ(rig.timers.pending(), 0);
        EXPECT_EQ(rig.made.isEmpty(), !rig.servicesOn);  // no manager while the service is off
    }
}

TEST(DesktopLocationController, LocationUnknownIsTransientAndLateEventsChangeNothing) {
    LocationRig rig;
    rig.controller->request();
    // An unknown location may still become known, so this code leaves the request running. The
    // denial that follows ends it.
    Q_EMIT rig.manager().failed({QString::fromLatin1(LocationFailure::domain), LocationFailure::locationUnknown});
    EXPECT_TRUE(rig.controller->isLocating());
    Q_EMIT rig.manager().failed({QString::fromLatin1(LocationFailure::domain), LocationFailure::denied});
    ASSERT_EQ(rig.controller->lastError(), kAllowSentence);

    // The same manager, after the request ended: a fix, a status change.
    SubstituteLocationManager& old = rig.manager();
    // One second old and accurate to 10 m, this fix would pass every limit, so the ended request
    // is the one thing that keeps it out.
    Q_EMIT old.locationsUpdated({fixAged(1, 10)});
    old.grant(LocationAuthorization::authorizedWhenInUse);
    EXPECT_EQ(rig.controller->lastError(), kAllowSentence);
    EXPECT_FALSE(rig.controller->coordinate());
    EXPECT_EQ(old.starts, 1);

    // cancel(): the deadline, a status change and a fix all do nothing; the manager goes.
    rig.controller->request();
    // A new request builds a new manager instead of reusing the old one, and clears the last error
    // at once.
    ASSERT_EQ(rig.made.size(), 2);
    EXPECT_FALSE(rig.controller->lastError());
    SubstituteLocationManager& second = rig.manager();
    rig.controller->cancel();
    EXPECT_EQ(second.stops, 1);
    EXPECT_EQ(rig.controller->manager(), nullptr);
    Q_EMIT second.locationsUpdated({fixAged(1, 10)});
    // Longer than the 30 s acquisition wait, so a deadline that survived cancel() would show up as
    // an error below.
    rig.timers.advance(60);
    EXPECT_FALSE(rig.controller->coordinate());
    EXPECT_FALSE(rig.controller->lastError());
    EXPECT_EQ(rig.controller->statusText(), kIdleStatus);
    // No event loop runs in this test, so the deferred deletions are carried out by hand before
    // the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(rig.made.last().isNull());
}

// The same controller against GeoClue as the app reaches it: a fake on a private bus.
class GeoClueRun {
public:
    explicit GeoClueRun(const QStringList& arguments) {
        // m_ready stays false, and the test's ASSERT_TRUE on ready() ends it there.
        if (!m_bus.running())
            return;
        m_fake.start(QStringLiteral(QUILLMOOR_FAKE_GEOCLUE), QStringList{QStringLiteral("--address"), m_bus.address()} + arguments);
        // Also stops when the process has exited, so a fake that fails to start does not cost the
        // whole minute. That is why the ready line is looked for once more after the wait.
        const bool ready = QTest::qWaitFor([this] {
            m_log += QString::fromUtf8(m_fake.readAllStandardOutput());
            return m_log.contains(u"ready\n") || m_fake.state() == QProcess::NotRunning;
        }, 60'000);
        m_ready = ready && m_log.contains(u"ready\n");
        // A non-fatal failure, because GoogleTest's fatal assertions return from the function and
        // cannot be used in a constructor.
        if (!m_ready)
            ADD_FAILURE() << "fake GeoClue: " << qPrintable(m_log) << qPrintable(QString::fromUtf8(m_fake.readAllStandardError()))
                          << " bus " << qPrintable(m_bus.address());
    }
    // Asks the fake to end and kills it if it has not done so within a minute, so no process
    // outlives its test.
    ~GeoClueRun() {
        m_fake.terminate();
        if (!m_fake.waitForFinished(60'000))
            m_fake.kill();
    }
    bool ready() const { return m_ready; }
    QDBusConnection connection() { return m_bus.connect(); }
    QString log() {
        // Reading takes the output away from the process, so new text is added to what earlier
        // reads collected, including those made while waiting for the ready line.
        m_log += QString::fromUtf8(m_fake.readAllStandardOutput());
        return m_log;
    }

private:
    // Declared before the process and so destroyed after it: the fake has ended before its bus
    // goes away.
    testing::PrivateBus m_bus;
    QProcess m_fake;
    QString m_log;
    bool m_ready = false;
};

// A controller that asks the fake GeoClue on its private bus, on fake timers.
DesktopLocationController::Settings onGeoClue(GeoClueRun& geoclue, FakeTimers& timers) {
    QDBusConnection bus = geoclue.connection();
    DesktopLocationController::Settings settings;
    settings.managerFactory = GeoClueLocationManager::factory(bus);
    settings.servicesEnabled = GeoClueLocationManager::servicesCheck(bus);
    // Kept as a pointer, so the caller declares the timers before the controller. The GeoClue
    // tests never advance them, so a slow bus cannot run a request into its deadline.
    settings.timers = &timers;
    return settings;
}

TEST(GeoClueLocation, AFixFromGeoClueBecomesTheCoordinateAndTheClientIsDeleted) {
    // The first fix has an accuracy of 20,000 m, over the 10,000 m limit, and is passed over; the
    // second, at 65 m, ends the request.
    GeoClueRun geoclue({QStringLiteral("--fix"), QStringLiteral("59.9,10.7,20000,1"), QStringLiteral("--fix"),
                        QStringLiteral("59.91449,10.75624,65,2")});
    ASSERT_TRUE(geoclue.ready());
    FakeTimers timers(0);
    DesktopLocationController controller(onGeoClue(geoclue, timers));
    controller.request();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.isLocating(); }, 60'000));
    ASSERT_TRUE(controller.coordinate()) << qPrintable(controller.lastError().value_or(QString()));
    EXPECT_EQ(*controller.coordinate(), (Coordinates{59.91449, 10.75624, QStringLiteral("This Mac")}));
    // The controller is done before the other process has logged the clean-up, so this waits for
    // the line. The order checks below then have the whole exchange to look at.
    EXPECT_TRUE(QTest::qWaitFor([&] { return geoclue.log().contains(u"DeleteClient"); }, 60'000));
    const QString log = geoclue.log();
    EXPECT_TRUE(log.contains(u"Set DesktopId quillmoor\n")) << qPrintable(log);
    EXPECT_TRUE(log.contains(u"Set RequestedAccuracyLevel 5\n")) << qPrintable(log);
    // indexOf gives -1 for an absent line, so a missing Start or Stop fails these two comparisons
    // as well as a wrong order does.
    EXPECT_LT(log.indexOf(u"Set RequestedAccuracyLevel"), log.indexOf(u"Start\n"));
    EXPECT_LT(log.indexOf(u"Start\n"), log.indexOf(u"Stop\n"));
}

TEST(GeoClueLocation, DeniedLevelZeroAndOtherErrorsGiveTheirSentences) {
    struct Case {
        QStringList arguments;
        QString sentence;
    };
    // Level 0 gives the same sentence as services that are switched off. A start error other than
    // a denial gives the general one.
    const Case cases[] = {
        {{QStringLiteral("--start"), QStringLiteral("denied")}, kAllowSentence},
        {{QStringLiteral("--level"), QStringLiteral("0")},
         QStringLiteral("Turn on Location Services in your desktop’s location settings, then try again.")},
        {{QStringLiteral("--start"), QStringLiteral("error")},
         QStringLiteral("This computer could not determine a location. Turn on Wi-Fi and try again.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.arguments.join(u' ')));
        // The fake takes its behaviour from its arguments when it starts, so each case gets its
        // own process and bus.
        GeoClueRun geoclue(c.arguments);
        ASSERT_TRUE(geoclue.ready());
        FakeTimers timers(0);
        DesktopLocationController controller(onGeoClue(geoclue, timers));
        controller.request();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.isLocating(); }, 60'000));
        EXPECT_EQ(controller.lastError(), c.sentence);
        EXPECT_FALSE(controller.coordinate());
    }
}

// Without GeoClue (not installed, or no system bus) the sentence names what is missing and
// the package that brings it, not a location setting that does not exist then.
TEST(GeoClueLocation, WithoutGeoClueTheSentenceSaysWhatToInstall) {
    const QString missing = QStringLiteral("This computer has no location service: GeoClue does not answer on the "
                                           "system bus. Install the geoclue-2.0 package, then try again.");
    testing::PrivateBus empty;
    ASSERT_TRUE(empty.running());
    // The first connection works but nobody on its bus answers for GeoClue; the second was never
    // opened and is disconnected. Both have to end in the same sentence.
    const struct {
        const char* name;
        QDBusConnection bus;
    } cases[] = {
        {"a bus without GeoClue", empty.connect()},
        {"no bus", QDBusConnection(QStringLiteral("quillmoor-no-such-connection"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTimers timers(0);
        DesktopLocationController::Settings settings;
        settings.managerFactory = GeoClueLocationManager::factory(c.bus);
        settings.servicesEnabled = GeoClueLocationManager::servicesCheck(c.bus);
        settings.timers = &timers;
        DesktopLocationController controller(std::move(settings));
        controller.request();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.isLocating(); }, 60'000));
        EXPECT_EQ(controller.lastError(), missing);
        EXPECT_EQ(controller.manager(), nullptr);
    }
}

}  // namespace
}  // namespace quillmoor
