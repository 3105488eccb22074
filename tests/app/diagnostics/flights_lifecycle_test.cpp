#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/flights_doubles.h"
#include "app/diagnostics/flights_lifecycle_diagnostics.h"
#include "app/diagnostics/flights_setup_diagnostics.h"
#include "app/diagnostics/module_fixtures.h"
#include "app/diagnostics/run_loop_runner.h"
#include "core/foundation/paths.h"
#include "support/diagnostic_failure_of.h"
#include "support/temp_home.h"

namespace flights_lifecycle_test {
namespace {

using namespace quillmoor;
using namespace quillmoor::FlightsDiagnostics;
using quillmoor::testing::failureOf;

namespace {

// The Flights suites left in the preferences folder.
QStringList flightsSuites() {
    return QDir(QFileInfo(paths::preferencesFile(QStringLiteral("x"))).path())
        .entryList({QStringLiteral("app.quillmoor.diagnostics.flights*")}, QDir::Files | QDir::Hidden);
}

// Every answer of the source: what the controller's completion received, in order.
struct SourceAnswers {
    QStringList outcomes;  // the first aircraft's hex, or "error"
    std::function<void(FlightsController::BoardOutcome)> done() {
        return [this](const FlightsController::BoardOutcome& outcome) {
            outcomes.append(outcome ? outcome->reading(homePlace(), kFlightsClockStart).aircraft.value(0).hex
                                    : QStringLiteral("error"));
        };
    }
};

FlightsBoard sampleBoard(const QString& hex) {
    return fixture(kFlightsClockStart, hex, 3);
}

}  // namespace

// The source answers only the one request waiting, and only while its caller holds the call.
TEST(FlightsDoublesTest, SourceAnswersOnlyTheWaitingRequest) {
    struct Case {
        const char* name;
        std::function<void(Source&, SourceAnswers&, std::vector<std::unique_ptr<NetworkCall>>&)> script;
        QStringList outcomes;
        qint64 requests;
        bool waiting;
    };
    const QList<Case> cases{
        {"answers before any request change nothing",
         [](Source& source, SourceAnswers& answers, auto& calls) {
             source.reply(sampleBoard(QStringLiteral("aaaaaa")));
             source.fail();
             calls.push_back(source.fetch(answers.done()));
         },
         {}, 1, true},
        {"a reply answers once",
         [](Source& source, SourceAnswers& answers, auto& calls) {
             calls.push_back(source.fetch(answers.done()));
             source.reply(sampleBoard(QStringLiteral("aaaaaa")));
             source.reply(sampleBoard(QStringLiteral("bbbbbb")));
         },
         {QStringLiteral("aaaaaa")}, 1, false},
        {"a failure answers as an error",
         [](Source& source, SourceAnswers& answers, auto& calls) {
             calls.push_back(source.fetch(answers.done()));
             source.fail();
         },
         {QStringLiteral("error")}, 1, false},
        {"a second fetch replaces the first, unanswered",
         [](Source& source, SourceAnswers& answers, auto& calls) {
             calls.push_back(source.fetch([&answers](const auto&) { answers.outcomes.append(QStringLiteral("first")); }));
             calls.push_back(source.fetch(answers.done()));
             source.reply(sampleBoard(QStringLiteral("cccccc")));
         },
         {QStringLiteral("cccccc")}, 2, false},
        {"a dropped call is answered to nobody",
         [](Source& source, SourceAnswers& answers, auto& calls) {
             calls.push_back(source.fetch(answers.done()));
             calls.clear();
             source.reply(sampleBoard(QStringLiteral("dddddd")));
         },
         {}, 1, false},
    };
    for (const Case& c : cases) {
        Source source;
        SourceAnswers answers;
        std::vector<std::unique_ptr<NetworkCall>> calls;
        c.script(source, answers, calls);
        EXPECT_EQ(answers.outcomes, c.outcomes) << c.name;
        EXPECT_EQ(source.requests(), c.requests) << c.name;
        EXPECT_EQ(source.waiting(), c.waiting) << c.name;
    }
}

// The wiring: the clock is the controller's only time, speech is recorded and counted
// as started, and the audio recorder answers for the audio.
TEST(FlightsDoublesTest, WiredControllerUsesTheDoubles) {
    quillmoor::testing::TempHome home;
    Preferences defaults = Preferences::inMemory();
    const Doubles doubles;
    const auto controller = wiredController(defaults, doubles);
    EXPECT_EQ(controller->now(), kFlightsClockStart);
    doubles.clock->date += 20;
    EXPECT_EQ(controller->now(), kFlightsClockStart + 20);
    EXPECT_TRUE(controller->speak(QStringLiteral("Overhead.")));
    controller->stopSpeech();
    EXPECT_EQ(doubles.audio->spoken, QStringList{QStringLiteral("Overhead.")});
    EXPECT_EQ(doubles.audio->stops, 1);
    EXPECT_FALSE(controller->audioBusy(true));
    doubles.audio->busy = true;
    EXPECT_TRUE(controller->audioBusy(false));

    // A coverage check goes to the source and nowhere else.
    controller->checkPlace(homePlace());
    EXPECT_EQ(doubles.source->requests(), 1);
    EXPECT_TRUE(doubles.source->waiting());
    controller->stop();
}

// The location double is always allowed, counts its starts and finds only what it is given.
TEST(FlightsDoublesTest, LocationManagerStaysOpenUntilToldAndCounts) {
    const auto log = std::make_shared<LocationLog>();
    const LocationManagerFactory factory = locationManagerFactory(log);
    const std::unique_ptr<LocationManager> first = factory();
    std::unique_ptr<LocationManager> second = factory();
    EXPECT_EQ(log->latest.data(), second.get());
    EXPECT_EQ(first->authorizationStatus(), LocationAuthorization::authorizedAlways);
    first->requestWhenInUseAuthorization();
    first->startUpdatingLocation();
    second->startUpdatingLocation();
    EXPECT_EQ(log->starts, 2);

    QList<LocationFix> seen;
    QObject::connect(second.get(), &LocationManager::locationsUpdated,
                     [&seen](const QList<LocationFix>& fixes) { seen += fixes; });
    second->stopUpdatingLocation();
    EXPECT_TRUE(seen.isEmpty());
    log->latest->deliver({LocationFix{53.4, -7.9, 10, 1, }});
    EXPECT_EQ(seen.size(), 1);
    second.reset();
    EXPECT_TRUE(log->latest.isNull());

    bool answered = false;
    locationServices(false)([&answered](LocationServices services) { answered = services == LocationServices::off; });
    EXPECT_FALSE(answered) << "answers on a later turn, as the real service does";
    ModuleDiagnostics::pumpUntil([&answered] { return answered; }, std::chrono::seconds(60));
    EXPECT_TRUE(answered);
}

TEST(FlightsDoublesTest, WaitUntilReturnsOnceTheConditionHoldsAndTimesOutAfterItsBound) {
    int tests = 0;
    waitUntil([&tests] { return ++tests == 3; });
    EXPECT_EQ(tests, 3);

    EXPECT_EQ(failureOf([] { waitUntil([] { return false; }, std::chrono::milliseconds(40)); }),  // wait: product time-out
              QStringLiteral("Flights diagnostic timed out."));
    EXPECT_EQ(failureOf([] { waitUntil([] { return false; }, std::chrono::milliseconds(10), QStringLiteral("Own sentence.")); }),  // wait: product time-out
              QStringLiteral("Own sentence."));
}

// The suite is the check's own and leaves no file, whichever way its scope ends.
TEST(FlightsDoublesTest, SuiteFileIsRemovedOnEveryExit) {
    quillmoor::testing::TempHome home;
    QString domain;
    EXPECT_EQ(failureOf([&domain] {
                  Suite suite;
                  domain = suite.domain();
                  suite.preferences().setValue("flightsAutomatic", true);
                  suite.preferences().sync();
                  EXPECT_TRUE(QFile::exists(paths::preferencesFile(domain)));
                  ModuleDiagnostics::fail(QStringLiteral("Broken."));
              }),
              QStringLiteral("Broken."));
    EXPECT_TRUE(domain.startsWith(QStringLiteral("app.quillmoor.diagnostics.flights.")));
    EXPECT_EQ(domain.size(), QStringLiteral("app.quillmoor.diagnostics.flights.").size() + 36);
    EXPECT_FALSE(QFile::exists(paths::preferencesFile(domain)));
    EXPECT_TRUE(flightsSuites().isEmpty());
}

// The whole run against the real controller, and no suite left after it.
TEST(FlightsLifecycleTest, PassesAgainstTheRealControllerAndLeavesNoSuite) {
    quillmoor::testing::TempHome home;
    QString line;
    EXPECT_EQ(failureOf([&line] { line = check(); }), QString());
    EXPECT_EQ(line, QString::fromUtf16(kFlightsLifecycleLine));
    EXPECT_TRUE(flightsSuites().isEmpty()) << flightsSuites().join(u' ').toStdString();
}

// A failing sub-check ends the run with its sentence, after the steps before it left the
// confirmed home and the callouts setting in the run's own suite; the suite goes anyway.
TEST(FlightsLifecycleTest, FailingSubCheckLeavesNoSuite) {
    quillmoor::testing::TempHome home;
    QString seenDomainFile;
    std::optional<QByteArray> seenPlace;
    std::optional<bool> seenAutomatic;
    setLocationCancellationCheck([&](Preferences& defaults) {
        seenDomainFile = defaults.fileName();
        seenPlace = defaults.data(QString::fromLatin1(FlightsController::placeKey));
        seenAutomatic = defaults.boolean(QString::fromLatin1(FlightsController::automaticKey));
        ModuleDiagnostics::fail(QStringLiteral("Sub-check broke."));
    });
    const QString failure = failureOf([] { check(); });
    setLocationCancellationCheck({});
    EXPECT_EQ(failure, QStringLiteral("Sub-check broke."));
    EXPECT_TRUE(QFileInfo(seenDomainFile).fileName().startsWith(QStringLiteral("app.quillmoor.diagnostics.flights.")));
    ASSERT_TRUE(seenPlace.has_value());
    EXPECT_TRUE(seenPlace->contains("Private home"));
    EXPECT_EQ(seenAutomatic, true);
    EXPECT_FALSE(QFile::exists(seenDomainFile));
    EXPECT_TRUE(flightsSuites().isEmpty());
}

// The expiry board is confirmed live even when a step takes a second and a half, and
// has aged out well before its wait ends.
TEST(FlightsSetupTest, ExpiryBoardOutlivesASlowStepAndExpiresWithinItsWait) {
    const double built = 1'800'000'000;
    const FlightsBoard board = fixture(built - kFlightsExpiryBoardAge, QStringLiteral("abcdef"), 3);
    const FlightsPlace place = *FlightsPlace::make(53.4, -7.9, QStringLiteral("Expiry sample"), 5);
    EXPECT_EQ(board.reading(place, built + 1.5).status, FlightsReading::Status::live);
    const double waitEnds = built + std::chrono::duration<double>(kFlightsExpiryWait).count();
    EXPECT_NE(board.reading(place, waitEnds - 0.5).status, FlightsReading::Status::live);
}

// Both setup checks against the real controller and real timers, in a suite of their own.
TEST(FlightsSetupTest, PersistenceAndExpiryPassAgainstTheRealController) {
    quillmoor::testing::TempHome home;
    Suite suite;
    Preferences& defaults = suite.preferences();
    EXPECT_EQ(failureOf([&defaults] { checkSetupPersistence(defaults, homePlace(), outsidePlace()); }), QString());
    EXPECT_EQ(failureOf([&defaults] { checkSetupExpiry(defaults); }), QString());
    const auto stored = defaults.data(QString::fromLatin1(FlightsController::placeKey));
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->contains("Expiry sample"));
}

}  // namespace
}  // namespace flights_lifecycle_test
