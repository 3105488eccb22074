#include "app/diagnostics/flights_visual_diagnostics.h"

#include <chrono>
#include <memory>
#include <optional>

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QScopeGuard>
#include <QtGui/QAccessible>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include "app/diagnostics/diagnostic_accessibility.h"
#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/flights_doubles.h"
#include "app/diagnostics/flights_location_cancel_diagnostics.h"
#include "app/diagnostics/flights_recovery_diagnostics.h"
#include "app/diagnostics/module_fixtures.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/diagnostics/visual_state_diagnostics.h"
#include "app/views/flights/flights_pane.h"
#include "app/views/flights/flights_settings_group.h"
#include "app/controllers/flights/flights_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/store/palette/module_palette_commands.h"
#include "app/shell/panel_capture.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/quillmoor_theme.h"
#include "core/foundation/preferences.h"
#include "core/foundation/private_files.h"

using namespace Qt::StringLiterals;

namespace quillmoor::FlightsVisualDiagnostics {

namespace {

using ModuleDiagnostics::fail;
using ModuleDiagnostics::require;

constexpr int kFlightsVisualWidth = 520;
constexpr int kFlightsVisualHeight = 500;
constexpr int kFlightsVisualDepth = 24;
constexpr int kFlightsVisualLimit = 512;
// Only a hang reaches it: the live row's buttons come with its first layout.
constexpr auto kFlightsVisualButtonGuard = std::chrono::minutes(1);
constexpr auto kFlightsVisualSettleSlice = std::chrono::milliseconds(50);
constexpr char16_t kFlightsVisualOverheadId[] = u"flights:overhead";
constexpr char16_t kFlightsVisualSampleHex[] = u"abcdef";
constexpr char16_t kFlightsVisualSampleIdentity[] = u"RYR123";

struct FlightsVisualRow {
    const char16_t* word;
    FlightsReading::Status status;
};

// In render order; the live row is first so its presses run on a fresh controller.
constexpr FlightsVisualRow kFlightsVisualRows[] = {
    {u"live", FlightsReading::Status::live},
    {u"unconfigured", FlightsReading::Status::unconfigured},
    {u"unavailable", FlightsReading::Status::unavailable},
    {u"stale", FlightsReading::Status::stale},
    {u"disabled", FlightsReading::Status::disabled},
};

QString flightsVisualStem(const FlightsVisualRow& row) {
    return u"Flights-"_s + QString::fromUtf16(row.word);
}

std::optional<FlightsPlace> flightsVisualSampleArea() {
    return FlightsPlace::make(53.4, -7.9, u"Sample area"_s, 5);
}

// The live row's reading of the sample area from the fixture board; a stale, empty
// reading when either cannot be built.
FlightsReading flightsVisualReading(FlightsReading::Status status, double now) {
    FlightsReading reading;
    reading.status = status;
    if (status != FlightsReading::Status::live)
        return reading;
    reading.status = FlightsReading::Status::stale;
    const std::optional<FlightsPlace> area = flightsVisualSampleArea();
    if (!area)
        return reading;
    try {
        return FlightsDiagnostics::fixture(now, QString::fromUtf16(kFlightsVisualSampleHex), 3).reading(*area, now);
    } catch (const DiagnosticFailure&) {
        return reading;
    }
}

QList<DiagnosticAccessibility> flightsVisualElements(QWidget& view) {
    return DiagnosticAccessibility::elements(&view, kFlightsVisualDepth, kFlightsVisualLimit);
}

QJsonArray flightsVisualObservations(QWidget& view) {
    QJsonArray observations;
    for (const DiagnosticAccessibility& element : flightsVisualElements(view))
        observations.append(element.observation());
    return observations;
}

void flightsVisualWrite(const QString& path, const QByteArray& bytes) {
    // Owner-only and atomic; a QSaveFile takes no permissions before it is open.
    if (!PrivateFiles::write(bytes, path))
        fail(u"The report %1 could not be written."_s.arg(path));
}

bool flightsVisualIsButton(const DiagnosticAccessibility& element) {
    QAccessibleInterface* interface = element.element();
    return interface && interface->role() == QAccessible::Button;
}

// A freshly hosted view builds its body in queued work, which the settle delivers; a
// view that answers (the live row) is then held until its first button reaches
// accessibility. Another row may have no button at all: its capture shows what it has.
void flightsVisualSettle(QWidget& view, bool answers) {
    ModuleDiagnostics::settleForPicture();
    if (!answers)
        return;
    ModuleDiagnostics::pumpUntil(
        [&view] {
            try {
                for (const DiagnosticAccessibility& element : flightsVisualElements(view))
                    if (flightsVisualIsButton(element))
                        return true;
            } catch (const DiagnosticFailure&) {
                // Walked again on the next turn.
            }
            return false;
        },
        kFlightsVisualButtonGuard);
}

// Presses the element the way assistive technology does; false when it offers no press.
bool flightsVisualPress(const DiagnosticAccessibility& element) {
    QAccessibleInterface* interface = element.element();
    QAccessibleActionInterface* actions = interface ? interface->actionInterface() : nullptr;
    if (!actions || !actions->actionNames().contains(QAccessibleActionInterface::pressAction()))
        return false;
    actions->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

// The borderless window the fixtures are drawn in, on the panel's black.
class FlightsVisualWindow : public QWidget {
public:
    FlightsVisualWindow() : QWidget(nullptr, Qt::FramelessWindowHint) {
        setGeometry(100, 100, kFlightsVisualWidth, kFlightsVisualHeight);
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, QuillmoorTheme::canvas());
        setPalette(colours);
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
    }

    // Puts `content` in place of what was shown, padded by `inset` on every edge.
    void host(QWidget* content, int inset = 0) {
        if (m_content) {
            m_layout->removeWidget(m_content);
            delete m_content;
        }
        m_content = content;
        m_layout->setContentsMargins(inset, inset, inset, inset);
        m_layout->addWidget(content);
        show();
        raise();
        activateWindow();
        m_layout->activate();
    }

    void capture(const QString& path) {
        const auto written = QuillmoorApp::capture(*this, path);
        if (!written)
            fail(written.error().description);
    }

private:
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_content = nullptr;
};

void writeAccessibility(QWidget& view, const QString& path) {
    flightsVisualWrite(path, QJsonDocument(flightsVisualObservations(view)).toJson(QJsonDocument::Indented));
}

bool flightsVisualHasOverhead(QuillmoorStore& store) {
    for (const PaletteCommand& command : ModulePaletteCommands::commands(store))
        if (command.id == QStringView(kFlightsVisualOverheadId))
            return true;
    return false;
}

}  // namespace

bool shareLinkHolds(const FlightsReading& reading, const ServiceEndpoints& endpoints) {
    if (reading.aircraft.isEmpty())
        return false;
    // Compared, never opened.
    const std::optional<QUrl> link = reading.aircraft.first().link(endpoints);
    if (!ServiceEndpoints::isAcceptable(endpoints.flightsWeb))
        return !link;
    QUrl expected = endpoints.flightsWeb.adjusted(QUrl::RemovePath);
    expected.setPath(u"/"_s);
    expected.setQuery(u"f=%1&view=dub"_s.arg(QString::fromUtf16(kFlightsVisualSampleHex)));
    return reading.aircraft.first().hex == QStringView(kFlightsVisualSampleHex) && link &&
           link->toString(QUrl::FullyEncoded) == expected.toString(QUrl::FullyEncoded);
}

QStringList fixtureNames() {
    QStringList names;
    for (const FlightsVisualRow& row : kFlightsVisualRows)
        names << flightsVisualStem(row);
    names << u"Flights-setup"_s;
    return names;
}

void pressAnswerControls(QWidget& view, const FlightsController& flights, const std::function<qsizetype()>& spokenCount,
                         std::chrono::milliseconds bound) {
    const QList<DiagnosticAccessibility> elements = flightsVisualElements(view);
    const auto button = [&elements](const QString& name) -> const DiagnosticAccessibility* {
        for (const DiagnosticAccessibility& element : elements)
            if (flightsVisualIsButton(element) && element.name() == name)
                return &element;
        return nullptr;
    };
    const DiagnosticAccessibility* overhead = button(u"What’s overhead?"_s);
    const DiagnosticAccessibility* speak = button(u"Speak answer"_s);
    require(overhead && speak, u"Flights answer controls are missing from accessibility."_s);
    // Qt's press of a push button animates the click: it lands about 100 ms later.
    const auto answered = [&flights] {
        const std::optional<QString> answer = flights.answer();
        return answer && answer->contains(QString::fromUtf16(kFlightsVisualSampleIdentity));
    };
    require(flightsVisualPress(*overhead), u"Overhead control must accept a native press."_s);
    require(ModuleDiagnostics::pumpUntil(answered, bound),  // wait: product time-out
            u"Overhead control must produce the current answer."_s);
    require(flightsVisualPress(*speak), u"Speak control must accept a native press."_s);
    ModuleDiagnostics::pumpUntil([&spokenCount] { return spokenCount() > 0; }, bound);  // wait: product time-out
    // A second delivery queued by the same press would land within a turn or two.
    ModuleDiagnostics::pump(kFlightsVisualSettleSlice);  // wait: quiet
    require(spokenCount() == 1, u"Speak control must deliver once to the injected local voice boundary."_s);
    bool linked = false;
    for (const DiagnosticAccessibility& element : elements)
        linked = linked || element.name().contains(u"Open aircraft in Vantorel"_s);
    require(linked, u"Aircraft share link must be accessible."_s);
}

QString run(const QString& folder) {
    if (!QDir().mkpath(folder))
        fail(u"The folder %1 could not be created."_s.arg(folder));
    const QDir out(folder);
    FlightsDiagnostics::Suite suite(u"flights.visual"_s);
    require(suite.preferences().sync(), u"No isolated Flights preferences."_s);

    auto spoken = std::make_shared<QStringList>();
    FlightsController::Services services;
    // Every board request fails at once: nothing reaches the flight service.
    services.fetch = FlightsDiagnostics::failingFetch();
    // The aircraft row needs a page to link to; a build without the flight service's web
    // host draws it with a reserved stand-in that never resolves (no link is opened).
    if (!ServiceEndpoints::isAcceptable(services.endpoints.flightsWeb))
        services.endpoints.flightsWeb = QUrl(QString::fromUtf16(FlightsDiagnostics::kFlightsStandInWeb));
    auto flights = std::make_unique<FlightsController>(suite.preferences(), std::move(services));
    flights->speak = [spoken](const QString& text) {
        spoken->append(text);
        return true;
    };
    flights->audioBusy = [](bool) { return false; };

    auto window = std::make_unique<FlightsVisualWindow>();
    // The window goes before the controller its pane watches, and both before the suite.
    const auto cleanUp = qScopeGuard([&] {
        window->hide();
        window.reset();
        flights->stop();
        flights.reset();
    });

    QStringList names;
    QJsonArray report;
    for (const FlightsVisualRow& row : kFlightsVisualRows) {
        const QString stem = flightsVisualStem(row);
        const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        // The reading stays live while its views are drawn and pressed, however long that takes.
        flights->setDiagnosticClock([now] { return now; });
        flights->setDiagnosticReading(flightsVisualReading(row.status, now), flightsVisualSampleArea());
        auto* pane = new FlightsPane(*flights);
        window->host(pane);
        flightsVisualSettle(*window, row.status == FlightsReading::Status::live);
        writeAccessibility(*window, out.filePath(stem + u"-ax-before.json"_s));
        window->capture(out.filePath(stem + u".png"_s));
        if (row.status == FlightsReading::Status::live)
            pressAnswerControls(*window, *flights, [spoken] { return spoken->size(); });
        names << stem;
        report.append(QJsonObject{
            {u"fixture"_s, stem},
            {u"sampleDataOnly"_s, true},
            {u"accessibility"_s, flightsVisualObservations(*window)},
        });
    }

    {
        // The setup card of a fresh self-check store, as the Features page shows it.
        QuillmoorStore store(true);
        window->host(FlightsSettingsGroup::forModules(store.modules()), 24);
        ModuleDiagnostics::settleForPicture();
        window->capture(out.filePath(u"Flights-setup.png"_s));
        window->host(new QWidget);
        names << u"Flights-setup"_s;
    }

    VisualStateDiagnostics::writeManifest(names, folder, u"manifest.json"_s);
    flightsVisualWrite(out.filePath(u"flights.json"_s), QJsonDocument(report).toJson(QJsonDocument::Indented));
    return QString::fromUtf16(kFlightsVisualLine);
}

int checkRoutes(QuillmoorStore& store) {
    ModuleCenter& modules = store.modules();
    require(flightsVisualHasOverhead(store), u"Flights must have an overhead command."_s);
    require(ModulePaletteCommands::run(QString::fromUtf16(kFlightsVisualOverheadId), store),
            u"Overhead command must dispatch."_s);
    FlightsController& flights = modules.flights();
    require(modules.selected() == QuillmoorModuleID::flights && flights.answer().has_value(),
            u"Overhead command must open Flights and answer locally."_s);

    require(shareLinkHolds(flights.currentReading(flights.now()), flights.endpoints()),
            u"Aircraft must open its exact Vantorel share link."_s);

    modules.setEnabled(QuillmoorModuleID::flights, false);
    require(!flightsVisualHasOverhead(store), u"Disabled Flights must leave the palette."_s);
    modules.setEnabled(QuillmoorModuleID::flights, true);
    return 5;
}

void install() {
    DiagnosticSlots::setStep(DiagnosticSlots::Step::flightsVisual, [](const QString& folder) {
        return ModuleDiagnostics::finishedCheck([folder] { return run(folder); });
    });
    DiagnosticSlots::setRouteCheck(DiagnosticSlots::RouteArea::flights,
                                   [](QuillmoorStore& store) { return checkRoutes(store); });
    // The lifecycle run calls these two at their places in its sequence.
    FlightsDiagnostics::setLocationCancellationCheck(FlightsLocationCancelDiagnostics::check);
    FlightsDiagnostics::setRecoveryCheck(FlightsRecoveryDiagnostics::check);
}

}  // namespace quillmoor::FlightsVisualDiagnostics
