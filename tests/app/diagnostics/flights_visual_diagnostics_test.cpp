/*
 * Runs the flights visual diagnostics as a whole and in pieces: the full run into a folder under a
 * temporary home, the presses on the answer controls, the palette route, the install and the
 * share-link rule. Sample readings come from liveReading, and CountingFlights puts one into a
 * controller whose speech raises a counter instead of sounding. The table tests break one thing
 * per case and compare the sentence that failureOf returns, where an empty string means the check
 * passed. The run tests look at the disk instead: which files were written, what they hold and
 * whether a preferences suite stayed behind.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/flights_doubles.h"
#include "app/diagnostics/flights_visual_diagnostics.h"
#include "app/diagnostics/module_fixtures.h"
#include "app/views/flights/flights_pane.h"
#include "app/controllers/flights/flights_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/store/palette/module_palette_commands.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/quillmoor_buttons.h"
#include "core/foundation/json.h"
#include "core/foundation/paths.h"
#include "core/foundation/preferences.h"
#include "support/diagnostic_failure_of.h"
#include "support/temp_home.h"

namespace flights_visual_diagnostics_test {
namespace {

using namespace Qt::StringLiterals;
using namespace quillmoor;
using quillmoor::testing::failureOf;

namespace {

// Seconds since the epoch with the milliseconds kept as a fraction: 1500 ms becomes 1.5. Dividing
// by 1000.0 rather than 1000 is what keeps that fraction.
double wallNow() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// A file that cannot be opened or parsed gives a null document. Its array() and object() are
// empty, so a missing report shows up as a failed size or name comparison in the caller, not as a
// crash.
QJsonDocument readJson(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll());
}

// The preferences suites of the Flights checks still on disk.
QStringList flightsSuitesLeft() {
    // The name x is a placeholder: absolutePath() drops it and leaves the folder that holds the
    // suites.
    const QDir folder(QFileInfo(paths::preferencesFile(u"x"_s)).absolutePath());
    // QDir leaves hidden files out unless asked, so the filter names them. The closing star lets a
    // suite with any suffix count as left over.
    return folder.entryList({u"app.quillmoor.diagnostics.flights*"_s}, QDir::Files | QDir::Hidden);
}

// The sample area's live reading; the one aircraft gets `hex` and `identity`.
FlightsReading liveReading(const QString& hex = u"abcdef"_s, const QString& identity = {}) {
    // One instant serves both the fixture and the reading made from it, so the reading has no age
    // of its own from a second look at the clock. The result of make is dereferenced directly,
    // which relies on it accepting these arguments.
    const double now = wallNow();
    FlightsReading reading = FlightsDiagnostics::fixture(now, hex, 3).reading(*FlightsPlace::make(53.4, -7.9, u"Sample area"_s, 5), now);
    // An empty identity keeps the one from the fixture. The second condition is needed because
    // first() must not be called on an empty list.
    if (!identity.isEmpty() && !reading.aircraft.isEmpty())
        reading.aircraft.first().identity = identity;
    return reading;
}

// GoogleTest builds a new fixture object for each test, so the suites one test leaves in its home
// cannot be counted by the next.
class FlightsVisualDiagnosticsTest : public ::testing::Test {
protected:
    quillmoor::testing::TempHome home;
};

// A controller whose speech only counts, holding the given reading of the sample area.
struct CountingFlights {
    // The speak callback keeps this, so the object has to stay where it was built: a copy would go
    // on raising the counter of the first one.
    explicit CountingFlights(const FlightsReading& reading) {
        flights.speak = [this](const QString&) {
            ++spoken;
            return true;
        };
        // Answers not busy whatever it is asked, so the outcome does not hang on what the machine
        // is playing.
        flights.audioBusy = [](bool) { return false; };
        // The place is made from the same arguments as in liveReading, so the controller's place
        // and the reading it holds agree.
        flights.setDiagnosticReading(reading, FlightsPlace::make(53.4, -7.9, u"Sample area"_s, 5));
    }

    // Static because it runs inside the initializer of flights, before the constructor body and
    // without needing any member.
    static FlightsController::Services offline() {
        FlightsController::Services services;
        services.fetch = FlightsDiagnostics::failingFetch();
        // Aircraft rows link only with a web host.
        services.endpoints.flightsWeb = QUrl(u"https://flights.example.org"_s);
        return services;
    }

    // Declared before flights, since members are built in this order and flights is handed the
    // preferences. Destruction goes the other way round, so the controller is gone before they
    // are.
    Preferences preferences = Preferences::inMemory();
    FlightsController flights{preferences, offline()};
    qsizetype spoken = 0;
};

}  // namespace

// The whole run as a new user gets it: six images, five accessibility dumps, the report
// and the manifest, and no preferences suite left behind.
TEST_F(FlightsVisualDiagnosticsTest, RunWritesEveryFixtureAndLeavesNoSuite) {
    // Neither out nor flights exists in the new home, so the run has to create both levels itself.
    const QString out = home.path() + u"/out/flights"_s;
    EXPECT_EQ(FlightsVisualDiagnostics::run(out), QString::fromUtf16(FlightsVisualDiagnostics::kFlightsVisualLine));

    const QStringList names = FlightsVisualDiagnostics::fixtureNames();
    // Stops the test on a mismatch because the list is indexed below; a shorter one would be read
    // past its end.
    ASSERT_EQ(names, (QStringList{u"Flights-live"_s, u"Flights-unconfigured"_s, u"Flights-unavailable"_s,
                                  u"Flights-stale"_s, u"Flights-disabled"_s, u"Flights-setup"_s}));
    const QDir folder(out);
    EXPECT_EQ(folder.entryList({u"*.png"_s}, QDir::Files).size(), 6);
    EXPECT_EQ(folder.entryList({u"*-ax-before.json"_s}, QDir::Files).size(), 5);
    // The setup fixture has an image but no dump, which accounts for six images against five
    // dumps. It is also last in the list, so the five report entries line up with names 0 to 4.
    EXPECT_FALSE(folder.exists(u"Flights-setup-ax-before.json"_s));

    const QJsonArray report = readJson(folder.filePath(u"flights.json"_s)).array();
    ASSERT_EQ(report.size(), 5);
    for (int index = 0; index < report.size(); ++index) {
        const QJsonObject entry = report.at(index).toObject();
        // keys() comes back sorted, so the order in the file does not matter, but an added,
        // renamed or missing field fails.
        EXPECT_EQ(entry.keys(), (QStringList{u"accessibility"_s, u"fixture"_s, u"sampleDataOnly"_s}));
        EXPECT_EQ(entry.value(u"fixture"_s).toString(), names.at(index));
        EXPECT_TRUE(entry.value(u"sampleDataOnly"_s).toBool());
        EXPECT_FALSE(entry.value(u"accessibility"_s).toArray().isEmpty());
    }

    // The live dump lists the aircraft row's link and both answer controls.
    const QByteArray live = readJson(folder.filePath(u"Flights-live-ax-before.json"_s)).toJson();
    EXPECT_TRUE(live.contains("Open aircraft in Vantorel"));
    // The search runs over the JSON text as bytes. Qt writes characters outside ASCII as UTF-8, so
    // the curly apostrophe has to be turned into UTF-8 as well to be found.
    EXPECT_TRUE(live.contains(u"What’s overhead?"_s.toUtf8()));
    EXPECT_TRUE(live.contains("Speak answer"));

    QStringList listed;
    for (const QJsonValue& name : readJson(folder.filePath(u"manifest.json"_s)).object().value(u"fixtures"_s).toArray())
        listed << name.toString();
    EXPECT_EQ(listed, names);
    EXPECT_TRUE(flightsSuitesLeft().isEmpty()) << flightsSuitesLeft().join(u", "_s).toStdString();
    // The reports are the user's alone.
    for (const QFileInfo& report : folder.entryInfoList({u"*.json"_s}, QDir::Files))
        EXPECT_EQ(report.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner)
            << report.fileName().toStdString();
}

// A write that fails after the suite was opened still takes the suite away.
TEST_F(FlightsVisualDiagnosticsTest, AFailedRunLeavesNoSuite) {
    const QString out = home.path() + u"/out"_s;
    // A folder under the report's own name makes opening that file for writing fail. Without it
    // the run would succeed and the test would show nothing, hence the ASSERT.
    ASSERT_TRUE(QDir().mkpath(out + u"/Flights-live-ax-before.json"_s));
    // Just the opening words are compared; the rest of the sentence is left free.
    EXPECT_TRUE(failureOf([&] { FlightsVisualDiagnostics::run(out); }).startsWith(u"The report "_s));
    EXPECT_TRUE(flightsSuitesLeft().isEmpty()) << flightsSuitesLeft().join(u", "_s).toStdString();
}

// The presses on the live pane pass; panes that break one rule each fail with its sentence.
TEST_F(FlightsVisualDiagnosticsTest, AnswerControlsFailWithTheFirstBrokenRule) {
    struct Case {
        const char* what;
        // Built at its turn: a reading built at the start would have aged by the time a
        // case after one that waits out its bound is run.
        std::function<FlightsReading()> reading;
        // Builds the view under test; null: the real pane.
        std::function<QWidget*(CountingFlights&)> view;
        // Empty where the presses must pass.
        QString sentence;
        // What the check waits for the answer and the speech: a case where one never
        // comes gives a few seconds instead of the minute.
        std::chrono::milliseconds bound = std::chrono::minutes(1);
    };
    // A fake pane: the two controls under the given names, each press running its action.
    const auto fake = [](const QString& overheadName, std::function<void(CountingFlights&)> onOverhead,
                         std::function<void(CountingFlights&)> onSpeak, bool link, bool speakEnabled = true) {
        // Captures by value because the builder is called from the loop, long after fake has
        // returned and its parameters are gone. The connections below hold counting by reference
        // instead, so it must outlive the view.
        return [=](CountingFlights& counting) -> QWidget* {
            // Has no parent: the unique_ptr in the loop takes it over, and deleting it deletes the
            // buttons, the label and the layout with it.
            auto* view = new QWidget;
            auto* row = new QHBoxLayout(view);
            QuillmoorButton* overhead = QuillmoorButton::action(overheadName, false, false, view);
            QObject::connect(overhead, &QAbstractButton::clicked, view, [&counting, onOverhead] { onOverhead(counting); });
            QuillmoorButton* speak = QuillmoorButton::action(u"Speak answer"_s, false, false, view);
            // A disabled button emits no clicked signal, so with false the onSpeak action cannot
            // run from a press.
            speak->setEnabled(speakEnabled);
            QObject::connect(speak, &QAbstractButton::clicked, view, [&counting, onSpeak] { onSpeak(counting); });
            row->addWidget(overhead);
            row->addWidget(speak);
            if (link) {
                auto* label = new QLabel(u"RYR123"_s, view);
                label->setAccessibleName(u"RYR123 Open aircraft in Vantorel"_s);
                row->addWidget(label);
            }
            return view;
        };
    };
    const auto ask = [](CountingFlights& c) { c.flights.askOverhead(false); };
    const auto speakOnce = [](CountingFlights& c) { c.flights.askOverhead(true); };
    // Raises the counter twice for one press, once through the spoken answer and once directly,
    // where the check accepts a single delivery.
    const auto speakTwice = [](CountingFlights& c) {
        c.flights.askOverhead(true);
        c.flights.speak(u"A callout as well"_s);
    };
    const auto nothing = [](CountingFlights&) {};

    // An empty view function means the real pane. The EIN42 case uses it too and breaks the
    // reading instead of the controls. The straight apostrophe differs from the expected name by
    // that one character, so the name has to match exactly.
    const Case cases[] = {
        {"the real live pane", [] { return liveReading(); }, {}, {}},
        {"controls as plain text",
         [] { return liveReading(); },
         [](CountingFlights&) -> QWidget* {
             // The words are right, but labels are not buttons. This view lacks the aircraft link
             // as well, yet the expected sentence is the one about the controls, so that rule has
             // to be reported before the link.
             auto* view = new QWidget;
             auto* row = new QHBoxLayout(view);
             row->addWidget(new QLabel(u"What’s overhead?"_s, view));
             row->addWidget(new QLabel(u"Speak answer"_s, view));
             return view;
         },
         u"Flights answer controls are missing from accessibility."_s},
        {"a straight apostrophe", [] { return liveReading(); }, fake(u"What's overhead?"_s, ask, speakOnce, true),
         u"Flights answer controls are missing from accessibility."_s},
        {"an answer without the identity", [] { return liveReading(u"abcdef"_s, u"EIN42"_s); }, {},
         u"Overhead control must produce the current answer."_s, std::chrono::seconds(5)},
        {"an overhead press that answers nothing", [] { return liveReading(); },
         fake(u"What’s overhead?"_s, nothing, speakOnce, true), u"Overhead control must produce the current answer."_s,
         std::chrono::seconds(5)},
        {"a speak control held back", [] { return liveReading(); }, fake(u"What’s overhead?"_s, ask, speakOnce, true, false),
         u"Speak control must accept a native press."_s},
        {"speech that never arrives", [] { return liveReading(); }, fake(u"What’s overhead?"_s, ask, nothing, true),
         u"Speak control must deliver once to the injected local voice boundary."_s, std::chrono::seconds(5)},
        {"speech twice", [] { return liveReading(); }, fake(u"What’s overhead?"_s, ask, speakTwice, true),
         u"Speak control must deliver once to the injected local voice boundary."_s},
        {"no aircraft link", [] { return liveReading(); }, fake(u"What’s overhead?"_s, ask, speakOnce, false),
         u"Aircraft share link must be accessible."_s},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Declared before the view, so it is destroyed after it; both the real pane and the fakes
        // refer to this controller.
        CountingFlights counting(test.reading());
        std::unique_ptr<QWidget> view(test.view ? test.view(counting) : new FlightsPane(counting.flights));
        view->resize(520, 500);
        view->show();
        // Delivers what resizing and showing have queued, such as layout requests, so the presses
        // meet a view that is laid out.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(failureOf([&] {
                      // The count goes in as a function so the check can read it again after a
                      // press; a plain number would stay at its value from before.
                      FlightsVisualDiagnostics::pressAnswerControls(*view, counting.flights,
                                                                    [&counting] { return counting.spoken; }, test.bound);
                  }),
                  test.sentence);
    }
}

// The route on the route run's sample store, then stores where one step must fail.
TEST_F(FlightsVisualDiagnosticsTest, PaletteRouteHoldsOnTheSampleStoreAndFailsWhereBroken) {
    {
        QuillmoorStore store(true);
        ModuleDiagnostics::prepareModules(store);
        EXPECT_EQ(FlightsVisualDiagnostics::checkRoutes(store), 5);
        // The route check must leave the module switched on.
        EXPECT_TRUE(store.modules().settings().isEnabled(QuillmoorModuleID::flights));
    }

    struct Case {
        const char* what;
        std::function<void(QuillmoorStore&)> breakIt;
        QString sentence;
    };
    const auto holding = [](FlightsReading reading) {
        // Copies the reading, since the parameter of holding is gone by the time the loop calls
        // this.
        return [reading](QuillmoorStore& store) {
            store.modules().flights().setDiagnosticReading(reading, FlightsPlace::make(53.4, -7.9, u"Sample area"_s, 5));
        };
    };
    // Only the status is set and no aircraft is added, so the route has nothing to link to.
    FlightsReading stale;
    stale.status = FlightsReading::Status::stale;
    const Case cases[] = {
        {"Flights off",
         [](QuillmoorStore& store) { store.modules().setEnabled(QuillmoorModuleID::flights, false); },
         u"Flights must have an overhead command."_s},
        {"no aircraft", holding(stale), u"Aircraft must open its exact Vantorel share link."_s},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // A new store per case keeps one case's damage out of the next. The break comes after
        // prepareModules so that it changes the prepared state and is not covered up by it.
        QuillmoorStore store(true);
        ModuleDiagnostics::prepareModules(store);
        test.breakIt(store);
        EXPECT_EQ(failureOf([&] { FlightsVisualDiagnostics::checkRoutes(store); }), test.sentence);
    }
}

// The install fills the visual step, the route area and the lifecycle run's sub-checks.
TEST_F(FlightsVisualDiagnosticsTest, InstallFillsTheVisualStepTheRouteAreaAndTheSubChecks) {
    // The slots are shared by the whole process. Clearing first proves that this install filled
    // them, and clearing at the end keeps them from later tests.
    DiagnosticSlots::clear();
    FlightsVisualDiagnostics::install();
    EXPECT_NE(DiagnosticSlots::step(DiagnosticSlots::Step::flightsVisual), nullptr);
    EXPECT_NE(DiagnosticSlots::routeCheck(DiagnosticSlots::RouteArea::flights), nullptr);
    EXPECT_TRUE(bool(FlightsDiagnostics::locationCancellationCheck()));
    EXPECT_TRUE(bool(FlightsDiagnostics::recoveryCheck()));
    DiagnosticSlots::clear();
}

// The link rule: exact with a web host, none at all without one, never without aircraft.
TEST_F(FlightsVisualDiagnosticsTest, ShareLinkRuleTable) {
    ServiceEndpoints hosted;
    hosted.flightsWeb = QUrl(u"https://flights.example.org"_s);
    ServiceEndpoints loopback;
    loopback.flightsWeb = QUrl(u"http://127.0.0.1:8080"_s);
    const ServiceEndpoints none;
    FlightsReading empty;
    // Live like the sample, so the missing aircraft is what makes these rows fail and not the
    // status.
    empty.status = FlightsReading::Status::live;
    struct Case {
        const char* what;
        FlightsReading reading;
        ServiceEndpoints endpoints;
        bool holds;
    };
    // The hex abcdee is one digit off the sample's abcdef: a link to some other aircraft must not
    // hold. Without a web host the sample still holds, as having no link is then correct, while an
    // empty reading fails with or without a host.
    const Case cases[] = {
        {"the sample aircraft, hosted", liveReading(), hosted, true},
        {"the sample aircraft, loopback host", liveReading(), loopback, true},
        {"another aircraft, hosted", liveReading(u"abcdee"_s), hosted, false},
        {"no aircraft, hosted", empty, hosted, false},
        {"the sample aircraft, no web host", liveReading(), none, true},
        {"no aircraft, no web host", empty, none, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(FlightsVisualDiagnostics::shareLinkHolds(test.reading, test.endpoints), test.holds);
    }
}

}  // namespace
}  // namespace flights_visual_diagnostics_test
