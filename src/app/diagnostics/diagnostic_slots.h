#pragma once

// Where the self-checks of each area plug into the shared harness. The harness owns the
// order (the flag rows, the route run, the fixture sets); an area fills its slot from its
// install function (listed in diagnostic_installs.cpp). A row or route run that reaches an
// empty slot fails with notInstalled(), so a check that was never installed cannot pass;
// an empty render or visual slot only lists no names.

#include <functional>
#include <optional>

#include <QtCore/QFuture>
#include <QtCore/QString>
#include <QtCore/QStringList>

class QWidget;

namespace quillmoor {

class QuillmoorStore;

namespace DiagnosticSlots {

// Renders one view into the PNG named after the fixture (the fixture set decides the
// folder, size and crop). Throws DiagnosticFailure.
using RenderFunction = std::function<void(const QString& name, QWidget& view)>;

// The area checks of the module route run, in the order the run calls them. Each
// answers its assertion count or throws its failure sentence.
enum class RouteArea {
    flights,
    crown,
    shelf,
    welcome,
    yearView,
    keyboard,
    noticeOpening,
    panelOpening,
    coreInterface,
    pasteConfirmation,
    strip,
    // The navigation checks in the real open panel, run as the panel opening checks' last step.
    navigation,
};
using RouteCheck = std::function<int(QuillmoorStore& store)>;
void setRouteCheck(RouteArea area, RouteCheck check);
const RouteCheck* routeCheck(RouteArea area);

// Fixture groups rendered inside the module fixture set, in its order. Each answers the
// names it rendered through the render function.
enum class RenderArea { yearView, featureCrowns, welcome };
using AreaRender = std::function<QStringList(QuillmoorStore& store, const RenderFunction& render)>;
void setAreaRender(RenderArea area, AreaRender render);
const AreaRender* areaRender(RenderArea area);

// Checks the flag rows run whose code lives in an area. The value is the row's argument
// (a folder, file or fixture name, made absolute where it is a path), empty when the row
// takes none. A synchronous check answers through ModuleDiagnostics::finishedCheck.
// The front door prints a summary of several lines (joined by line feeds) line by line
// and an empty summary not at all. A check that keeps a window open until the user quits
// (the fixture windows, the perspective preview) finishes its future then: its row waits
// without a bound.
enum class Step {
    // the module rows
    yearViewPreview,
    flightsLive,
    flightsVoice,
    flightsLifecycle,
    flightsVisual,
    updateLifecycle,
    panelBenchmark,
    weather,
    controls,
    asyncUtilities,
    shelfIngress,
    ringAndLip,
    curtainPanes,
    // the front door's rows
    agentBadgeShow,
    agentBadgeCheck,
    hookReviewShow,
    locationFlow,
    screenRecordingTimelapse,
    // checks of the module rows and the front door's rows with one argument or none
    moduleRoutes,           // the module route run, no value
    moduleRenders,          // the module fixture renders, the output folder
    switchProfiling,        // the seconds to profile, as a decimal number
    noise,                  // no value
    capturePrivacy,         // the output folder
    expansionFrames,        // the output folder
    curtainFrames,          // the output folder
    uxFreshness,            // the output folder's "Inbox" subfolder
    uxRoutes,               // no value
    screenRecordingRender,  // the output folder
    redesignRender,         // the output folder
    overview,               // the PNG path of --check-overview-render, empty for the text only
};
using StepCheck = std::function<QFuture<QString>(const QString& value)>;
void setStep(Step step, StepCheck check);
const StepCheck* step(Step step);

// Checks that take several arguments: `performance` gets the budgets file and the report
// path (absolute); `uxRender` gets the whole argument list and applies its own selection
// of the render flags (the front door has checked that one applies).
enum class ListStep { performance, uxRender };
using ListCheck = std::function<QFuture<QString>(const QStringList& values)>;
void setListStep(ListStep step, ListCheck check);
const ListCheck* listStep(ListStep step);

// The four renderers of the visual fixture registry, in render order. Each lists the
// names it owns (in the registry's inventory order) and renders all of them, or the one
// named when it is its own, into the folder; it answers the names it wrote.
enum class VisualFamily { secondary, approval, surfaceState, coreInterface };
struct VisualRenderer {
    std::function<QStringList()> inventory;
    std::function<QStringList(const QString& folder, const std::optional<QString>& fixture)> render;
};
void setVisualRenderer(VisualFamily family, VisualRenderer renderer);
const VisualRenderer* visualRenderer(VisualFamily family);

// Empties every slot (tests that fill their own).
void clear();

// "The <slot> check is not installed.", naming the slot as its enum does.
QString notInstalled(RouteArea area);
QString notInstalled(Step step);
QString notInstalled(ListStep step);

}  // namespace DiagnosticSlots

// Fills every slot and registers every self-check flag; the entry calls it once before
// the front door reads the arguments.
void installDiagnostics();

}  // namespace quillmoor
