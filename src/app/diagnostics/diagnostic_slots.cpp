/*
 * Holds the process-wide registry through which checks are found without their callers knowing the
 * areas that supply them. Setters move a callable into a table under an enum key, lookups return a
 * pointer into that table or null, and the notInstalled overloads word the failure for an empty
 * slot. Each pair of key and value types has its own table, created on first use. The tables are
 * shared by the whole process and have no lock, so filling, clearing and looking up must not
 * overlap between threads.
 */
#include "app/diagnostics/diagnostic_slots.h"

#include <map>

namespace quillmoor::DiagnosticSlots {

namespace {

// Every combination of Key and Value gets its own static map, so Step and ListStep values with the
// same number don't collide. Creating it inside the function means it exists even if a slot is
// filled during static initialisation.
template <typename Key, typename Value>
std::map<Key, Value>& slotTable() {
    static std::map<Key, Value> table;
    return table;
}

// An empty callable removes the slot instead of being stored, so a non-null answer from lookUp can
// be called without a further test. Value must therefore convert to bool.
template <typename Key, typename Value>
void fill(Key key, Value value) {
    if (value)
        slotTable<Key, Value>()[key] = std::move(value);
    else
        slotTable<Key, Value>().erase(key);
}

// The pointer refers to the map's own entry. Filling other keys leaves it valid, filling the same
// key changes what it points to, and erasing that key or calling clear() makes it dangle. Value
// has to be named by the caller, as it can't be deduced from the key.
template <typename Key, typename Value>
const Value* lookUp(Key key) {
    const auto& table = slotTable<Key, Value>();
    const auto found = table.find(key);
    return found == table.end() ? nullptr : &found->second;
}

// The name is read as Latin-1, which suits the plain ASCII literals below: "weather" gives "The
// weather check is not installed."
QString notInstalledSentence(const char* name) {
    return QStringLiteral("The %1 check is not installed.").arg(QLatin1String(name));
}

}  // namespace

void setRouteCheck(RouteArea area, RouteCheck check) {
    fill(area, std::move(check));
}

const RouteCheck* routeCheck(RouteArea area) {
    return lookUp<RouteArea, RouteCheck>(area);
}

void setAreaRender(RenderArea area, AreaRender render) {
    fill(area, std::move(render));
}

const AreaRender* areaRender(RenderArea area) {
    return lookUp<RenderArea, AreaRender>(area);
}

void setStep(Step which, StepCheck check) {
    fill(which, std::move(check));
}

const StepCheck* step(Step which) {
    return lookUp<Step, StepCheck>(which);
}

void setListStep(ListStep which, ListCheck check) {
    fill(which, std::move(check));
}

const ListCheck* listStep(ListStep which) {
    return lookUp<ListStep, ListCheck>(which);
}

// A renderer is a pair of callables with no single truth test, so it can't go through fill. Both
// halves are required; passing only one removes whatever was registered for the family.
void setVisualRenderer(VisualFamily family, VisualRenderer renderer) {
    if (renderer.inventory && renderer.render)
        slotTable<VisualFamily, VisualRenderer>()[family] = std::move(renderer);
    else
        slotTable<VisualFamily, VisualRenderer>().erase(family);
}

const VisualRenderer* visualRenderer(VisualFamily family) {
    return lookUp<VisualFamily, VisualRenderer>(family);
}

// Nothing keeps a list of the tables, so a new pair of key and value types needs its own line here
// or its slots would survive a clear. Pointers handed out earlier are invalid afterwards.
void clear() {
    slotTable<RouteArea, RouteCheck>().clear();
    slotTable<RenderArea, AreaRender>().clear();
    slotTable<Step, StepCheck>().clear();
    slotTable<ListStep, ListCheck>().clear();
    slotTable<VisualFamily, VisualRenderer>().clear();
}

QString notInstalled(RouteArea area) {
    // The switch has no default, which lets the compiler warn when a new area lacks a name. The
    // empty string stands only for a value outside the enum.
    const char* name = "";
    switch (area) {
    case RouteArea::flights:
        name = "flights route";
        break;
    case RouteArea::crown:
        name = "crown route";
        break;
    case RouteArea::shelf:
        name = "shelf route";
        break;
    case RouteArea::welcome:
        name = "welcome route";
        break;
    // The printed name is "perspective", not the enumerator's, so searching the code for the
    // printed word leads here rather than to yearView.
    case RouteArea::yearView:
        name = "perspective route";
        break;
    case RouteArea::keyboard:
        name = "keyboard route";
        break;
    case RouteArea::noticeOpening:
        name = "noticeOpening route";
        break;
    case RouteArea::panelOpening:
        name = "panelOpening route";
        break;
    case RouteArea::coreInterface:
        name = "coreInterface route";
        break;
    case RouteArea::pasteConfirmation:
        name = "pasteConfirmation route";
        break;
    case RouteArea::strip:
        name = "strip route";
        break;
    case RouteArea::navigation:
        name = "navigation route";
        break;
    }
    return notInstalledSentence(name);
}

QString notInstalled(Step which) {
    // These names mostly repeat the enumerators, so a failure sentence leads straight to its step.
    // The first case is an exception and prints "perspectivePreview".
    const char* name = "";
    switch (which) {
    case Step::yearViewPreview:
        name = "perspectivePreview";
        break;
    case Step::flightsLive:
        name = "flightsLive";
        break;
    case Step::flightsVoice:
        name = "flightsVoice";
        break;
    case Step::flightsLifecycle:
        name = "flightsLifecycle";
        break;
    case Step::flightsVisual:
        name = "flightsVisual";
        break;
    case Step::updateLifecycle:
        name = "updateLifecycle";
        break;
    case Step::panelBenchmark:
        name = "panelBenchmark";
        break;
    case Step::weather:
        name = "weather";
        break;
    case Step::controls:
        name = "controls";
        break;
    case Step::asyncUtilities:
        name = "asyncUtilities";
        break;
    case Step::shelfIngress:
        name = "shelfIngress";
        break;
    case Step::ringAndLip:
        name = "ringAndLip";
        break;
    case Step::curtainPanes:
        name = "curtainPanes";
        break;
    case Step::agentBadgeShow:
        name = "agentBadgeShow";
        break;
    case Step::agentBadgeCheck:
        name = "agentBadgeCheck";
        break;
    case Step::hookReviewShow:
        name = "hookReviewShow";
        break;
    case Step::locationFlow:
        name = "locationFlow";
        break;
    case Step::screenRecordingTimelapse:
        name = "screenRecordingTimelapse";
        break;
    case Step::moduleRoutes:
        name = "moduleRoutes";
        break;
    case Step::moduleRenders:
        name = "moduleRenders";
        break;
    case Step::switchProfiling:
        name = "switchProfiling";
        break;
    case Step::noise:
        name = "noise";
        break;
    case Step::capturePrivacy:
        name = "capturePrivacy";
        break;
    case Step::expansionFrames:
        name = "expansionFrames";
        break;
    case Step::curtainFrames:
        name = "curtainFrames";
        break;
    case Step::uxFreshness:
        name = "uxFreshness";
        break;
    case Step::uxRoutes:
        name = "uxRoutes";
        break;
    case Step::screenRecordingRender:
        name = "screenRecordingRender";
        break;
    case Step::redesignRender:
        name = "redesignRender";
        break;
    case Step::overview:
        name = "overview";
        break;
    }
    return notInstalledSentence(name);
}

// A separate overload because list steps are an enum of their own, kept in their own table; the
// argument's type alone picks the right wording.
QString notInstalled(ListStep which) {
    const char* name = "";
    switch (which) {
    case ListStep::performance:
        name = "performance";
        break;
    case ListStep::uxRender:
        name = "uxRender";
        break;
    }
    return notInstalledSentence(name);
}

}  // namespace quillmoor::DiagnosticSlots
