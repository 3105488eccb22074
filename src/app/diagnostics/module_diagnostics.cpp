/*
 * Turns command-line flags into an ordered list of checks and runs them. run() leaves at once when
 * neither a known flag nor the preview variable is present; otherwise moduleRow() picks one row
 * and runModuleStep() runs its checks one after another, each with its own time limit. The checks
 * are looked up in DiagnosticSlots, so they must be installed before run() is called. A row's
 * slots are tested together before its first check starts. missingValueSentence() works apart from
 * this and only explains a flag whose values are absent.
 */
#include "app/diagnostics/module_diagnostics.h"

#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/run_loop_runner.h"

namespace quillmoor::ModuleDiagnostics {

namespace {

using DiagnosticSlots::Step;

// Stands in for a value that is present but unusable. With nothing after the flag the profiling
// row does not match at all.
constexpr double kModuleProfilingDefaultSeconds = 10;

const QString kModuleFlagPreview = QStringLiteral("--preview-perspective");
const QString kModuleFlagFlightsLive = QStringLiteral("--check-flights-live");
const QString kModuleFlagFlightsVoice = QStringLiteral("--check-flights-voice");
// Arguments are compared whole, so this does not also match the two longer flags that begin with
// it.
const QString kModuleFlagFlights = QStringLiteral("--check-flights");
const QString kModuleFlagUpdateLifecycle = QStringLiteral("--check-update-lifecycle");
const QString kModuleFlagBenchmark = QStringLiteral("--benchmark-panel");
const QString kModuleFlagProfiling = QStringLiteral("--profile-switching");
const QString kModuleFlagWeather = QStringLiteral("--check-weather");
const QString kModuleFlagControls = QStringLiteral("--check-controls");
const QString kModuleFlagRoutes = QStringLiteral("--check-module-routes");
const QString kModuleFlagPerformance = QStringLiteral("--check-performance");
const QString kModuleFlagNoise = QStringLiteral("--check-noise");
const QString kModuleFlagCapturePrivacy = QStringLiteral("--check-capture-privacy");
const QString kModuleFlagExpansionFrames = QStringLiteral("--check-expansion-frames");
const QString kModuleFlagModules = QStringLiteral("--check-modules");

// One check of a row: a Step slot fed the row's value, or a list slot fed several.
struct ModuleRowStep {
    // Exactly one of step and listStep is set. runModuleStep() tries listStep first and otherwise
    // dereferences step without asking, so a row with neither must not be built.
    std::optional<Step> step;
    std::optional<DiagnosticSlots::ListStep> listStep;
    // A Step that needs no value carries one empty string here.
    QStringList values;  // the first is a Step's value
    // Lifts the time limit, for a check that ends when the user ends it.
    bool untilFinished = false;
};

// A matched row runs all its checks: one never installed fails the row, naming it, rather
// than being left out of a run that would then pass without it.
void requireModuleStepInstalled(const ModuleRowStep& rowStep) {
    // fail() throws, so a missing slot ends the whole run with its name.
    if (rowStep.step && !DiagnosticSlots::step(*rowStep.step))
        fail(DiagnosticSlots::notInstalled(*rowStep.step));
    if (rowStep.listStep && !DiagnosticSlots::listStep(*rowStep.listStep))
        fail(DiagnosticSlots::notInstalled(*rowStep.listStep));
}

// Relative paths resolve against the process's folder; the checks create what they need.
QString absoluteModulePath(const QString& path) {
    return QFileInfo(path).absoluteFilePath();
}

// The seconds of the profiling row: a plain decimal number (no spaces, finite, not
// negative), else ten.
double profilingSeconds(const QString& text) {
    bool ok = false;
    const double seconds = QLocale::c().toDouble(text, &ok);
    // The parser skips surrounding spaces and accepts words such as "inf", hence the extra tests.
    // "2.5" gives 2.5 and "0" gives 0, while " 2.5", "-1", "inf" and "abc" all give 10.
    if (!ok || text.trimmed() != text || !std::isfinite(seconds) || seconds < 0)
        return kModuleProfilingDefaultSeconds;
    return seconds;
}

// The checks the first matching row runs, in order; none when no row matches. A row
// matches when its condition holds; it fails when any of its checks is not installed.
std::optional<QList<ModuleRowStep>> moduleRow(const QStringList& arguments, bool preview) {
    const auto present = [&](const QString& flag) { return arguments.contains(flag); };
    // Used for report and budget files as well as folders: it takes the element after the flag and
    // makes it absolute. It answers none when the flag is absent or comes last.
    const auto folder = [&](const QString& flag) -> std::optional<QString> {
        const auto found = value(arguments, flag, 1);
        return found ? std::optional<QString>(absoluteModulePath(*found)) : std::nullopt;
    };
    const auto step = [](Step which, const QString& stepValue = {}) {
        return ModuleRowStep{which, std::nullopt, {stepValue}, false};
    };
    // Tests every check of the row before handing it back, so a row whose last check is missing
    // does not run its first ones either.
    const auto installed = [](QList<ModuleRowStep> steps) -> std::optional<QList<ModuleRowStep>> {
        for (const ModuleRowStep& rowStep : steps)
            requireModuleStepInstalled(rowStep);
        return steps;
    };

    QList<std::optional<QList<ModuleRowStep>>> candidates;
    // The steps come as a function so that the list is built only for a row that holds. An empty
    // answer sends the search on to the next row; a missing check throws instead of falling
    // through.
    const auto consider = [&](bool holds, const std::function<QList<ModuleRowStep>()>& steps) {
        if (!holds)
            return std::optional<QList<ModuleRowStep>>();
        return installed(steps());
    };

    // 1: the perspective preview runs until the user quits it.
    if (auto row = consider(present(kModuleFlagPreview) || preview, [&] {
            ModuleRowStep previewStep = step(Step::yearViewPreview);
            previewStep.untilFinished = true;
            return QList<ModuleRowStep>{previewStep};
        }))
        return row;
    // 2, 3
    if (auto row = consider(present(kModuleFlagFlightsLive), [&] { return QList{step(Step::flightsLive)}; }))
        return row;
    if (auto row = consider(present(kModuleFlagFlightsVoice), [&] { return QList{step(Step::flightsVoice)}; }))
        return row;
    // 4: the lifecycle, then the visual fixtures into the folder.
    if (const auto flights = folder(kModuleFlagFlights)) {
        // The condition is simply true because the folder lookup around it has already decided
        // whether the row matches. The other rows that need a value do the same.
        if (auto row = consider(true, [&] {
                return QList{step(Step::flightsLifecycle), step(Step::flightsVisual, *flights)};
            }))
            return row;
    }
    // 5
    if (auto row = consider(present(kModuleFlagUpdateLifecycle), [&] { return QList{step(Step::updateLifecycle)}; }))
        return row;
    // 6: present is enough; without its path the row fails rather than falling through.
    if (present(kModuleFlagBenchmark)) {
        const auto report = folder(kModuleFlagBenchmark);
        if (!report)
            fail(QStringLiteral("--benchmark-panel requires a JSON output path."));
        return installed(QList{step(Step::panelBenchmark, *report)});
    }
    // 7
    if (const auto seconds = value(arguments, kModuleFlagProfiling, 1)) {
        if (auto row = consider(true, [&] {
                // The number travels as text. Seventeen significant digits bring back exactly the
                // same double: 0.1 is sent as 0.10000000000000001.
                return QList{step(Step::switchProfiling, QString::number(profilingSeconds(*seconds), 'g', 17))};
            }))
            return row;
    }
    // 8, 9
    if (const auto weather = folder(kModuleFlagWeather)) {
        if (auto row = consider(true, [&] { return QList{step(Step::weather, *weather)}; }))
            return row;
    }
    if (const auto controls = folder(kModuleFlagControls)) {
        if (auto row = consider(true, [&] { return QList{step(Step::controls, *controls)}; }))
            return row;
    }
    // 10: the route run, then three asynchronous checks.
    if (auto row = consider(present(kModuleFlagRoutes), [&] {
            return QList{step(Step::moduleRoutes), step(Step::asyncUtilities), step(Step::shelfIngress),
                         step(Step::ringAndLip)};
        }))
        return row;
    // 11: the budgets file, then the report path.
    const auto budgets = folder(kModuleFlagPerformance);
    // Offset 2 is the second element after the flag: in "--check-performance budgets.json
    // report.json" it is report.json. With only one element following, the row is passed over and
    // the search goes on.
    const auto report = value(arguments, kModuleFlagPerformance, 2);
    if (budgets && report) {
        if (auto row = consider(true, [&] {
                // The only row that uses a list slot, since its check needs both paths at once.
                return QList{ModuleRowStep{std::nullopt, DiagnosticSlots::ListStep::performance,
                                           {*budgets, absoluteModulePath(*report)}, false}};
            }))
            return row;
    }
    // 12, 13
    if (auto row = consider(present(kModuleFlagNoise), [&] { return QList{step(Step::noise)}; }))
        return row;
    if (const auto capture = folder(kModuleFlagCapturePrivacy)) {
        if (auto row = consider(true, [&] { return QList{step(Step::capturePrivacy, *capture)}; }))
            return row;
    }
    // 14: expansion frames, then curtain frames, into one folder.
    if (const auto frames = folder(kModuleFlagExpansionFrames)) {
        if (auto row = consider(true, [&] {
                return QList{step(Step::expansionFrames, *frames), step(Step::curtainFrames, *frames)};
            }))
            return row;
    }
    // 15: routes, shelf ingress, the fixture renders, the curtained panes into "curtain".
    if (const auto modules = folder(kModuleFlagModules)) {
        if (auto row = consider(true, [&] {
                // The curtained panes get a subfolder of their own, which keeps them apart from
                // the plain renders. Only the path is formed here; no folder is created.
                return QList{step(Step::moduleRoutes), step(Step::shelfIngress), step(Step::moduleRenders, *modules),
                             step(Step::curtainPanes, QDir(*modules).filePath(QStringLiteral("curtain")))};
            }))
            return row;
    }
    // Also reached when a known flag lacks its value, so run() can answer false although it
    // recognised a flag.
    return std::nullopt;
}

QString runModuleStep(const ModuleRowStep& rowStep) {
    // The limit of 300 s applies to each check, not to the row: the four checks of the routes row
    // may take up to 20 minutes together.
    const auto bound = rowStep.untilFinished ? kUntilFinished : std::chrono::milliseconds(std::chrono::seconds(300));
    if (rowStep.listStep) {
        const DiagnosticSlots::ListCheck* check = DiagnosticSlots::listStep(*rowStep.listStep);
        // The lambda refers to locals, which is sound because runAsync() comes back with the
        // finished summary. The slot pointer is not tested again, as moduleRow() has already
        // refused rows with empty slots.
        return runAsync([&] { return (*check)(rowStep.values); }, bound);
    }
    const DiagnosticSlots::StepCheck* check = DiagnosticSlots::step(*rowStep.step);
    return runAsync([&] { return (*check)(rowStep.values.value(0)); }, bound);
}

}  // namespace

// The order here has no effect; moduleRow() decides which flag wins. A new flag must be added here
// too, or run() answers false before looking for its row, and to missingValueSentence() if it
// needs values.
const QStringList& recognisedFlags() {
    static const QStringList flags{kModuleFlagBenchmark,       kModuleFlagProfiling,     kModuleFlagRoutes,
                                   kModuleFlagPerformance,     kModuleFlagModules,       kModuleFlagCapturePrivacy,
                                   kModuleFlagNoise,           kModuleFlagExpansionFrames, kModuleFlagControls,
                                   kModuleFlagWeather,         kModuleFlagFlights,       kModuleFlagFlightsVoice,
                                   kModuleFlagFlightsLive,     kModuleFlagPreview,       kModuleFlagUpdateLifecycle};
    return flags;
}

std::optional<QString> value(const QStringList& arguments, const QString& flag, int offset) {
    // Only the first occurrence counts. For {"--check-weather", "out"} and offset 1, the flag is
    // at 0 and 0 + 1 is below the size 2, giving "out"; offset 2 reaches the size and gives none.
    const qsizetype at = arguments.indexOf(flag);
    if (at < 0 || at + offset >= arguments.size())
        return std::nullopt;
    return arguments.at(at + offset);
}

bool yearViewPreviewRequested() {
    return qEnvironmentVariableIsSet("QUILLMOOR_PERSPECTIVE_PREVIEW") &&
           qEnvironmentVariable("QUILLMOOR_PERSPECTIVE_PREVIEW") == QLatin1String("1");
}

bool run(const QStringList& arguments, const Emit& emit) {
    return run(arguments, yearViewPreviewRequested(), emit);
}

bool run(const QStringList& arguments, bool yearViewPreview, const Emit& emit) {
    const bool recognised = std::any_of(recognisedFlags().begin(), recognisedFlags().end(),
                                        [&](const QString& flag) { return arguments.contains(flag); });
    // The preview needs no flag: the environment variable alone is enough to go on to the table.
    if (!recognised && !yearViewPreview)
        return false;
    const auto row = moduleRow(arguments, yearViewPreview);
    if (!row)
        return false;
    for (const ModuleRowStep& rowStep : *row) {
        const QString summary = runModuleStep(rowStep);
        // Splitting an empty summary would still give one empty element and print a blank line.
        if (summary.isEmpty())
            continue;
        for (const QString& line : summary.split(QLatin1Char('\n')))
            emit(line);
    }
    return true;
}

std::optional<QString> missingValueSentence(const QStringList& arguments) {
    struct Requirement {
        QString flag;
        // How many elements must follow the flag. Asking for the last of them is enough, since it
        // cannot exist without those before it.
        int values;
        const char* what;
    };
    // Table order; the flags that need nothing after them cannot lack it.
    static const QList<Requirement> requirements{
        {kModuleFlagFlights, 1, "an output folder"},
        {kModuleFlagBenchmark, 1, "a JSON output path"},
        {kModuleFlagProfiling, 1, "a number of seconds"},
        {kModuleFlagWeather, 1, "an output folder"},
        {kModuleFlagControls, 1, "an output folder"},
        {kModuleFlagPerformance, 2, "a budgets file and a report path"},
        {kModuleFlagCapturePrivacy, 1, "an output folder"},
        {kModuleFlagExpansionFrames, 1, "an output folder"},
        {kModuleFlagModules, 1, "an output folder"},
    };
    // Judges the flags by themselves, not by which row would win. For "--check-noise
    // --check-modules" the noise row runs, yet this answers that --check-modules requires an
    // output folder.
    for (const Requirement& requirement : requirements) {
        if (arguments.contains(requirement.flag) && !value(arguments, requirement.flag, requirement.values))
            return QStringLiteral("%1 requires %2.").arg(requirement.flag, QLatin1String(requirement.what));
    }
    return std::nullopt;
}

}  // namespace quillmoor::ModuleDiagnostics
