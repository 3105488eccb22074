/*
 * Renders the Weather pane once per row of a fixture table and records the accessibility elements
 * it exposes. run sets up one self-check store, then for every row puts a forecast, a place and a
 * unit into that store's weather controller, builds a fresh NotchView over them, captures it and
 * walks the same view's accessibility tree. The controller is shared between rows, so each pass
 * sets all three inputs again. The manifest and the report are written after the loop, so a failed
 * render ends the run before either is written. install hooks the run into the weather step.
 */
#include "app/diagnostics/weather_diagnostics.h"

#include <cmath>

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtWidgets/QWidget>

#include "app/diagnostics/diagnostic_accessibility.h"
#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/module_fixtures.h"
#include "app/diagnostics/module_renders.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/diagnostics/ux_diagnostics.h"
#include "app/diagnostics/visual_state_diagnostics.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/weather/weather_controller.h"
#include "app/panel/notch_pointer.h"
#include "app/panel/notch_view.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/view_environment.h"
#include "core/foundation/private_files.h"

namespace quillmoor::WeatherDiagnostics {

namespace {

using namespace std::chrono_literals;

struct WeatherFixture {
    // Names the image and also selects the data: fixtureHours compares this text, so a row renamed
    // here alone falls through to the ordinary wet hours.
    const char* name;
    // False hands the controller no forecast: with a place that is the loading state, without one
    // the no-place state.
    bool forecast;
    bool place;
    TemperatureUnitPreference unit;
    bool accessibility;  // increased contrast and reduced transparency besides reduced motion
};

// The Fahrenheit row gets the same Celsius temperatures as wet-celsius. It differs in the unit
// preference and in hour 7, whose rain is 0 there and absent in wet-celsius.
constexpr WeatherFixture kWeatherFixtures[] = {
    {"wet-celsius", true, true, TemperatureUnitPreference::celsius, false},
    {"wet-fahrenheit", true, true, TemperatureUnitPreference::fahrenheit, false},
    {"dry", true, true, TemperatureUnitPreference::celsius, false},
    {"missing", true, true, TemperatureUnitPreference::celsius, false},
    {"sparse", true, true, TemperatureUnitPreference::celsius, false},
    {"stale", true, true, TemperatureUnitPreference::celsius, false},
    {"accessibility", true, true, TemperatureUnitPreference::celsius, true},
    {"no-place", false, false, TemperatureUnitPreference::celsius, false},
    {"loading", false, true, TemperatureUnitPreference::celsius, false},
};

// Used for both the sample place and the forecast, so the two agree on the spot.
constexpr double kWeatherFixtureLatitude = 53.35;
constexpr double kWeatherFixtureLongitude = -6.26;

WeatherPlace samplePlace() {
    return WeatherPlace{kWeatherFixtureLatitude, kWeatherFixtureLongitude, QStringLiteral("Dublin"), std::nullopt};
}

void writeReport(const QString& path, const QJsonArray& entries) {
    // Owner-only and atomic; a QSaveFile takes no permissions before it is open.
    if (!PrivateFiles::write(QJsonDocument(entries).toJson(QJsonDocument::Indented), path))
        ModuleDiagnostics::fail(QStringLiteral("The report %1 could not be written.").arg(path));
}

}  // namespace

// Builds up to 15 hourly entries whose gaps, rain and age depend on the fixture name. A name not
// tested here gets the full series with rain in hours 4 to 6.
QList<WeatherHour> fixtureHours(const QString& fixture, double base) {
    QList<WeatherHour> hours;
    for (int n = 0; n < 15; ++n) {
        // Leaves 11 hours with two gaps. Hour 4 is in the first gap, so the sparse rain starts at
        // hour 5 with 1.2 mm.
        if (fixture == QStringLiteral("sparse") && (n == 3 || n == 4 || n == 8 || n == 9))
            continue;
        WeatherHour hour;
        // The first hour starts 20 minutes before base, so base falls inside it. Stale hours lie a
        // full day back: the last one, n = 14, starts 10 hours before base.
        hour.time = base + 3600.0 * n - (fixture == QStringLiteral("stale") ? 86'400.0 : 1200.0);
        // Swings between about -7 and 3 degrees, so the series crosses zero: n = 0 gives -2, n = 3
        // about 2.99 and n = 9 about -6.89.
        hour.temperatureCelsius = 5 * std::sin(n / 2.0) - 2;
        // Tested before the rain branch, so the missing fixture has no amount even in hours 4 to
        // 6. Where those hours are wet they hold 0.6, 1.2 and 1.8 mm.
        if (fixture == QStringLiteral("missing") || (fixture == QStringLiteral("wet-celsius") && n == 7))
            hour.precipitationMillimetres = std::nullopt;
        else if (fixture != QStringLiteral("dry") && n >= 4 && n <= 6)
            hour.precipitationMillimetres = 0.6 * (n - 3);
        else
            hour.precipitationMillimetres = 0.0;
        hour.windSpeedMetresPerSecond = 4;
        // An absent amount counts as 0 here, so the missing fixture is cloudy throughout.
        hour.symbolCode = hour.precipitationMillimetres.value_or(0) > 0 ? QStringLiteral("lightrain")
                                                                         : QStringLiteral("cloudy");
        hours.append(hour);
    }
    return hours;
}

QString run(const QString& folder) {
    if (!QDir().mkpath(folder))
        ModuleDiagnostics::fail(QStringLiteral("The folder %1 could not be created.").arg(folder));
    QuillmoorStore store(true);
    QuillmoorUXDiagnostics::prepare(store, {}, false);
    ModuleDiagnostics::prepareModules(store);
    store.setExpanded(true);
    store.modules().select(QuillmoorModuleID::weather);
    WeatherController& weather = store.modules().weather();

    // The module set's render function: a hidden panel 768 points wide and as tall as the
    // cap, settled, captured and cut to the panel in use.
    const DiagnosticSlots::RenderFunction render = ModuleDiagnostics::panelRenderFunction(folder, store);

    QStringList names;
    QJsonArray report;
    for (const WeatherFixture& fixture : kWeatherFixtures) {
        const QString name = QString::fromLatin1(fixture.name);
        // Taken anew for each row, so slow captures do not age the hours of later fixtures.
        const double base = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        std::optional<WeatherForecast> forecast;
        if (fixture.forecast)
            forecast = WeatherForecast{kWeatherFixtureLatitude, kWeatherFixtureLongitude, base - 900,
                                       fixtureHours(name, base)};
        // Empty optionals are passed on rather than skipped, so that a previous row's forecast or
        // place does not carry over.
        weather.showForecast(forecast);
        weather.showPlace(fixture.place ? std::optional(samplePlace()) : std::nullopt);
        weather.setUnitPreference(fixture.unit);

        // Built after the state is set and dropped at the end of the pass, so no view is left over
        // when the next row changes the controller.
        NotchView view(store, NotchPointer::system());
        view.context().setPreview(QuillmoorAccessibilityPreview{fixture.accessibility, fixture.accessibility, true});
        render(QStringLiteral("Weather-") + name, view);

        QJsonArray tree;
        // Read from the view that was just captured, so the image and its report entry describe
        // the same state.
        for (const DiagnosticAccessibility& element : DiagnosticAccessibility::elements(&view, 24, 512))
            tree.append(element.observation());
        report.append(QJsonObject{
            {QStringLiteral("fixture"), name},
            {QStringLiteral("sampleDataOnly"), true},
            {QStringLiteral("panelWidth"), 768},
            {QStringLiteral("panelHeight"), store.panelFit().height()},
            {QStringLiteral("previewIncreasedContrast"), fixture.accessibility},
            {QStringLiteral("previewReduceTransparency"), fixture.accessibility},
            {QStringLiteral("previewReduceMotion"), true},
            {QStringLiteral("accessibility"), tree},
        });
        names.append(QStringLiteral("Weather-") + name);
    }
    VisualStateDiagnostics::writeManifest(names, folder, QStringLiteral("manifest.json"));
    writeReport(QDir(folder).filePath(QStringLiteral("weather.json")), report);
    return QStringLiteral("Rendered %1 production weather fixtures with accessibility trees. Sample data only.")
        .arg(names.size());
}

void install() {
    DiagnosticSlots::setStep(DiagnosticSlots::Step::weather, [](const QString& folder) {
        // The folder is captured by copy, so the inner function does not depend on the caller's
        // reference.
        return ModuleDiagnostics::finishedCheck([folder] { return run(folder); });
    });
}

}  // namespace quillmoor::WeatherDiagnostics
