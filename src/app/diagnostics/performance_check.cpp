/*
 * Measures how long the panel takes to draw, how much CPU the process uses while collapsed and how
 * much memory it holds, then compares the figures with budgets read from a JSON file.
 * checkPerformance runs the sequence on one store and one invisible host panel and fills a
 * PerformanceMeasurements, which performanceFailures, performanceReport and performanceSummary
 * only read. The order is part of the measurement: first renders are taken on the first visit to a
 * pane, switches later, and idle CPU and memory last. The percentile, status parsing and budget
 * comparison need no panel and work on plain values.
 */
#include "app/diagnostics/performance_check.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <sys/resource.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/frames_host_panel.h"
#include "app/diagnostics/module_fixtures.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/diagnostics/ux_diagnostics.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/today/day_plan_voice_controller.h"
#include "app/panel/notch_view.h"
#include "app/store/quillmoor_store.h"
#include "core/foundation/json.h"
#include "core/foundation/private_files.h"

namespace quillmoor::ModuleDiagnostics {

namespace {

// Twenty samples per module put the p95 at the nineteenth value, so one slow switch is tolerated
// and a second one shows.
constexpr int kPerformanceSwitchRounds = 20;
constexpr int kPerformanceUnchangedFrames = 20;
// Odd, so that the median is a true middle: three samples lie on either side of index 3.
constexpr int kPerformanceOpeningSamples = 7;
// This and the next are size limits in bytes for the two files read here.
constexpr qint64 kPerformanceBudgetsCap = 64 * 1024;
constexpr qint64 kPerformanceStatusCap = 256 * 1024;
// Today's voice plan is listed beside the modules under this name. performanceFailures matches on
// it to word its message, and it takes no part in the switch rounds.
const QString kTodayVoicePlanEntry = QStringLiteral("today-voice-plan");

QString performanceText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

// Either answers decoded budgets or throws: with the path when the file can't be read, with the
// decoder's description when its content doesn't fit.
PerformanceBudgets readPerformanceBudgets(const QString& path) {
    const auto bytes = PrivateFiles::read(path, kPerformanceBudgetsCap);
    if (!bytes)
        //: A self-check's failure; %1 is the budgets file's path.
        fail(performanceText("The budgets file %1 could not be read.").arg(path));
    auto budgets = json::decode<PerformanceBudgets>(*bytes, json::KeyStyle::Exact);
    if (!budgets)
        fail(budgets.error().description());
    return *budgets;
}

// Sorted, then the element at index 10 of 20 (or 3 of 7): the middle of the samples.
double sortedElement(QList<double> samples, qsizetype index) {
    // The list came in by value, so sorting leaves the caller's samples in their order.
    std::sort(samples.begin(), samples.end());
    return samples.at(index);
}

// Leaves an already selected module alone, so that no needless selection change gets into the next
// timed frame.
void selectForMeasuring(ModuleCenter& modules, QuillmoorModuleID module) {
    if (modules.selected() != module)
        modules.setDiagnosticSelection(module);
}

// "cold" and "warm": the median opening frame with the pane built on opening, and with
// it built ahead while the pointer hovered.
std::pair<double, double> measureOpeningFrames(QuillmoorStore& store, DiagnosticHostPanel& panel, NotchView& view) {
    ModuleCenter& modules = store.modules();
    // Runs one set of seven openings. The two sets differ only in the extra frame drawn with
    // warming on before the panel expands.
    auto variant = [&](bool warm) {
        QList<double> samples;
        for (int i = 0; i < kPerformanceOpeningSamples; ++i) {
            store.setExpanded(false);
            panel.frame();
            // The collapse ends at once: the next opening starts from a still panel.
            ModuleDiagnostics::settleForPicture();
            if (warm) {
                modules.panelWarming = true;
                view.refresh();
                // Drawn while still collapsed and not sampled, so the cost of building the pane
                // ahead stays out of the warm figure.
                panel.frame();
            }
            store.setExpanded(true);
            // Switched off before the timed frame, so both variants are timed under the same
            // setting.
            modules.panelWarming = false;
            samples.append(panel.frame());
        }
        return sortedElement(samples, kPerformanceOpeningSamples / 2);
    };
    const double cold = variant(false);
    const double warm = variant(true);
    return {cold, warm};
}

// Answers CPU time as a percentage of one core: 0.04 CPU seconds in 8 seconds of wall time give
// 0.5. Time from several threads adds up, so the figure can pass 100.
double measureCollapsedIdleCPU(QuillmoorStore& store, DiagnosticHostPanel& panel) {
    const QList<ThreadState> working{ThreadState::working, ThreadState::working};
    store.setExpanded(false);
    resetFocusToFreshInstall(store.modules());
    setFixtureSnapshot(store, QuillmoorUXDiagnostics::snapshot(working, false));
    panel.frame();
    // The collapse and what it queued end before the window opens, so it measures idling.
    ModuleDiagnostics::settleForPicture();
    const double cpu0 = processCPUSeconds();
    QElapsedTimer elapsed;
    elapsed.start();
    // Falls inside the window, so handling a snapshot of the same two working sessions counts
    // towards the idle figure.
    setFixtureSnapshot(store, QuillmoorUXDiagnostics::snapshot(working, false));
    // One turn: slices would wake the GUI thread a hundred times a second themselves.
    pumpWhole(std::chrono::seconds(8));
    const double cpu1 = processCPUSeconds();
    // Divides by the time that really passed, since the pump can take longer than the eight
    // seconds asked for.
    return (cpu1 - cpu0) / (double(elapsed.nsecsElapsed()) / 1e9) * 100;
}

}  // namespace

// All four numbers are required, so a budgets file can't silently drop a limit; finish settles
// whether the caller gets the budgets or an error.
json::Result<PerformanceBudgets> PerformanceBudgets::fromJson(const json::Value& value) {
    json::ObjectReader reader(value);
    PerformanceBudgets budgets;
    budgets.firstRenderMilliseconds = reader.required<double>(u"firstRenderMilliseconds");
    budgets.steadyRenderP95Milliseconds = reader.required<double>(u"steadyRenderP95Milliseconds");
    budgets.collapsedIdleCPUPercent = reader.required<double>(u"collapsedIdleCPUPercent");
    budgets.memoryFootprintMegabytes = reader.required<double>(u"memoryFootprintMegabytes");
    return reader.finish(std::move(budgets));
}

// Needs a non-empty list in ascending order. The answer is one of the samples, never a value
// between two: seven samples give ceil(6.65) = 7, the maximum.
double nearestRankP95(const QList<double>& sorted) {
    const auto rank = qsizetype(std::ceil(double(sorted.size()) * 0.95));
    // Ranks count from one and indexes from zero, hence the subtraction.
    return sorted.at(std::max<qsizetype>(rank, 1) - 1);
}

// Covers both cases of the rounding: 6 × 0.95 = 5.7 must go up to rank 6, while 20 × 0.95 must
// stay at 19 and not become 20.
void checkPercentileCalculation() {
    //: A self-check's failure.
    require(nearestRankP95({1, 2, 3, 4, 5, 100}) == 100,
            performanceText("Six samples must include their maximum in the nearest-rank p95."));
    QList<double> twenty;
    for (int i = 1; i <= 20; ++i)
        twenty.append(i);
    //: A self-check's failure.
    require(nearestRankP95(twenty) == 19,
            performanceText("Twenty ordered samples must select the nineteenth value for p95."));
}

// Adds user and system time of the whole process, all threads included, since it started. A caller
// needs the difference of two readings; 0 stands for a failed call.
double processCPUSeconds() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    return double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6 + double(usage.ru_stime.tv_sec) +
           double(usage.ru_stime.tv_usec) / 1e6;
}

// Adds up anonymous, shared and swapped memory from the text of a Linux process status file;
// file-backed pages are left out. With 102400, 2048 and 0 kB the sum is 104448, which gives 102.
std::optional<double> footprintFromStatus(const QByteArray& status) {
    const QList<QByteArray> fields{QByteArrayLiteral("RssAnon:"), QByteArrayLiteral("RssShmem:"),
                                   QByteArrayLiteral("VmSwap:")};
    QHash<QByteArray, qint64> kibibytes;
    for (const QByteArray& line : status.split('\n')) {
        for (const QByteArray& field : fields) {
            if (!line.startsWith(field))
                continue;
            // simplified turns tabs and runs of spaces into single spaces, so a well-formed line
            // leaves exactly a number and its unit.
            const QList<QByteArray> parts = line.mid(field.size()).simplified().split(' ');
            bool ok = false;
            const qint64 value = parts.value(0).toLongLong(&ok);
            // One malformed line voids the whole result, because skipping it would give a total
            // that is too low.
            if (!ok || value < 0 || parts.size() != 2 || parts.at(1) != "kB")
                return std::nullopt;
            kibibytes.insert(field, value);
        }
    }
    // The hash counts distinct fields, as a repeated line replaces its earlier value. Fewer than
    // three means that one was absent.
    if (kibibytes.size() != fields.size())
        return std::nullopt;
    qint64 total = 0;
    for (const qint64 value : std::as_const(kibibytes))
        total += value;
    return double(total) / 1024;
}

double memoryFootprintMegabytes(const QString& statusPath) {
    const auto status = PrivateFiles::read(statusPath, kPerformanceStatusCap);
    // An unreadable file and unusable text both end up as an empty optional and share one failure
    // message.
    const std::optional<double> footprint = status ? footprintFromStatus(*status) : std::nullopt;
    if (!footprint)
        //: A self-check's failure.
        fail(performanceText("The memory footprint could not be read."));
    return *footprint;
}

// A figure equal to its budget passes, and an empty list means that all budgets were met. Two
// loops over the modules put the first-render messages ahead of the switch messages.
QStringList performanceFailures(const PerformanceMeasurements& measured, const PerformanceBudgets& budgets) {
    QStringList failures;
    for (const PerformanceModuleEntry& entry : measured.modules) {
        if (entry.firstRenderMs <= budgets.firstRenderMilliseconds)
            continue;
        if (entry.module == kTodayVoicePlanEntry)
            failures.append(printfText("today voice plan first render %.1f ms", entry.firstRenderMs));
        else
            failures.append(entry.module + printfText(" first render %.1f ms", entry.firstRenderMs));
    }
    for (const PerformanceModuleEntry& entry : measured.modules) {
        // An entry without a switch figure is passed over and does not count as a failure.
        if (entry.switchP95Ms && *entry.switchP95Ms > budgets.steadyRenderP95Milliseconds)
            failures.append(entry.module + printfText(" tab switch p95 %.1f ms", *entry.switchP95Ms));
    }
    if (measured.collapsedIdleCPUPercent > budgets.collapsedIdleCPUPercent)
        failures.append(printfText("collapsed idle CPU %.2f%%", measured.collapsedIdleCPUPercent));
    if (measured.memoryFootprintMegabytes > budgets.memoryFootprintMegabytes)
        failures.append(printfText("memory footprint %.0f MB", measured.memoryFootprintMegabytes));
    return failures;
}

QJsonObject performanceReport(const PerformanceMeasurements& measured, const PerformanceBudgets& budgets,
                              const QStringList& failures) {
    QJsonArray modules;
    for (const PerformanceModuleEntry& entry : measured.modules) {
        QJsonObject object{{QStringLiteral("module"), entry.module},
                           {QStringLiteral("firstRenderMs"), entry.firstRenderMs}};
        // A missing figure leaves its key out instead of writing null or 0, which would read as a
        // measurement; the opening figures below follow the same rule.
        if (entry.switchP95Ms)
            object.insert(QStringLiteral("switchP95Ms"), *entry.switchP95Ms);
        modules.append(object);
    }
    QJsonObject opening;
    if (measured.openingColdMs)
        opening.insert(QStringLiteral("cold"), *measured.openingColdMs);
    if (measured.openingWarmMs)
        opening.insert(QStringLiteral("warm"), *measured.openingWarmMs);
    // The keys inside the budgets object differ from those fromJson reads, so that block can't
    // serve as a budgets file.
    return QJsonObject{
        {QStringLiteral("modules"), modules},
        {QStringLiteral("unchangedFrameMs"), measured.unchangedFrameMs},
        {QStringLiteral("openingFrameMs"), opening},
        {QStringLiteral("switchSamplesPerModule"), kPerformanceSwitchRounds},
        {QStringLiteral("switchPercentileMethod"), QStringLiteral("nearest-rank")},
        {QStringLiteral("collapsedIdleCPUPercent"), measured.collapsedIdleCPUPercent},
        {QStringLiteral("memoryFootprintMegabytes"), measured.memoryFootprintMegabytes},
        {QStringLiteral("budgets"),
         QJsonObject{{QStringLiteral("firstRenderMs"), budgets.firstRenderMilliseconds},
                     {QStringLiteral("steadyP95Ms"), budgets.steadyRenderP95Milliseconds},
                     {QStringLiteral("collapsedIdleCPUPercent"), budgets.collapsedIdleCPUPercent},
                     {QStringLiteral("memoryFootprintMB"), budgets.memoryFootprintMegabytes}}},
        {QStringLiteral("failures"), QJsonArray::fromStringList(failures)},
    };
}

// Its text says that the budgets were met, so it may only be called once the failure list is
// empty. A missing switch figure counts as 0 and can't become the worst.
QString performanceSummary(const PerformanceMeasurements& measured) {
    double worst = 0;
    for (const PerformanceModuleEntry& entry : measured.modules)
        worst = std::max(worst, entry.switchP95Ms.value_or(0));
    return printfText(
        "Performance budgets met: worst tab-switch p95 %.2f ms, collapsed idle CPU %.2f%%, footprint %.0f MB; "
        "opening frame median %.2f ms cold, %.2f ms with the pane built on hover.",
        worst, measured.collapsedIdleCPUPercent, measured.memoryFootprintMegabytes, measured.openingColdMs.value_or(0),
        measured.openingWarmMs.value_or(0));
}

QString checkPerformance(const QString& budgetsPath, const QString& reportPath) {
    // The percentile and the budgets file are checked before the panel is built, so bad input
    // fails at once and not after the slow measuring, whose idle window alone takes eight seconds.
    checkPercentileCalculation();
    const PerformanceBudgets budgets = readPerformanceBudgets(budgetsPath);

    QuillmoorStore store(true);
    QuillmoorUXDiagnostics::prepare(
        store, {ThreadState::waiting, ThreadState::completed, ThreadState::working, ThreadState::working}, false);
    prepareModules(store);
    ModuleCenter& modules = store.modules();

    NotchView view(store, FramesStillPointer::shared());
    DiagnosticHostPanel panel(view, store, DiagnosticHostPanel::Visibility::invisible);
    store.setExpanded(true);

    PerformanceMeasurements measured;
    // Must stay ahead of the other measurements, because a pane visited earlier would no longer
    // give a first render.
    for (const QuillmoorModuleID module : kAllQuillmoorModules) {
        selectForMeasuring(modules, module);
        measured.modules.append({toRaw(module), panel.frame(), std::nullopt});
    }

    // Today is drawn once untimed, so the next entry measures the change to the voice plan and not
    // the switch of modules as well.
    selectForMeasuring(modules, QuillmoorModuleID::today);
    panel.frame();
    modules.dayPlanner().setDiagnostic();
    measured.modules.append({kTodayVoicePlanEntry, panel.frame(), std::nullopt});
    modules.dayPlanner().clearDiagnostic();

    // The first of these frames still follows the clearing above; taking the median keeps that one
    // frame from deciding the figure.
    QList<double> unchanged;
    for (int i = 0; i < kPerformanceUnchangedFrames; ++i)
        unchanged.append(panel.frame());
    measured.unchangedFrameMs = sortedElement(unchanged, kPerformanceUnchangedFrames / 2);

    // Every sample is a real switch: "today" is selected now, and each round goes on
    // from the calendar to the inbox.
    QHash<QuillmoorModuleID, QList<double>> switches;
    for (int round = 0; round < kPerformanceSwitchRounds; ++round) {
        for (const QuillmoorModuleID module : kAllQuillmoorModules) {
            selectForMeasuring(modules, module);
            switches[module].append(panel.frame());
        }
    }
    for (PerformanceModuleEntry& entry : measured.modules) {
        const std::optional<QuillmoorModuleID> module = quillmoorModuleIDFromRaw(entry.module);
        // Passes over an entry whose name is no module's or that was never switched to, leaving
        // its p95 empty.
        if (!module || !switches.contains(*module))
            continue;
        QList<double> samples = switches.value(*module);
        // nearestRankP95 doesn't sort, and the samples are still in the order they were taken.
        std::sort(samples.begin(), samples.end());
        entry.switchP95Ms = nearestRankP95(samples);
    }

    const auto [cold, warm] = measureOpeningFrames(store, panel, view);
    measured.openingColdMs = cold;
    measured.openingWarmMs = warm;
    // Collapses the panel and replaces the sample sessions, so it has to follow the frame
    // measurements.
    measured.collapsedIdleCPUPercent = measureCollapsedIdleCPU(store, panel);
    measured.memoryFootprintMegabytes = memoryFootprintMegabytes();
    panel.hide();

    const QStringList failures = performanceFailures(measured, budgets);
    const QByteArray report = QJsonDocument(performanceReport(measured, budgets, failures)).toJson();
    // The report is written before the verdict, so a run that exceeds a budget still leaves its
    // figures and failures on disk before it throws.
    if (!PrivateFiles::write(report, reportPath))
        //: A self-check's failure; %1 is the report's path.
        fail(performanceText("The report %1 could not be written.").arg(reportPath));
    if (!failures.isEmpty())
        fail(QStringLiteral("Performance budget exceeded: ") + failures.join(QStringLiteral("; ")));
    return performanceSummary(measured);
}

}  // namespace quillmoor::ModuleDiagnostics
