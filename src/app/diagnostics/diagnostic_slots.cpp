#include "app/diagnostics/diagnostic_slots.h"

#include <map>

namespace quillmoor::DiagnosticSlots {

namespace {

template <typename Key, typename Value>
std::map<Key, Value>& slotTable() {
    static std::map<Key, Value> table;
    return table;
}

template <typename Key, typename Value>
void fill(Key key, Value value) {
    if (value)
        slotTable<Key, Value>()[key] = std::move(value);
    else
        slotTable<Key, Value>().erase(key);
}

template <typename Key, typename Value>
const Value* lookUp(Key key) {
    const auto& table = slotTable<Key, Value>();
    const auto found = table.find(key);
    return found == table.end() ? nullptr : &found->second;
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

void setVisualRenderer(VisualFamily family, VisualRenderer renderer) {
    if (renderer.inventory && renderer.render)
        slotTable<VisualFamily, VisualRenderer>()[family] = std::move(renderer);
    else
        slotTable<VisualFamily, VisualRenderer>().erase(family);
}

const VisualRenderer* visualRenderer(VisualFamily family) {
    return lookUp<VisualFamily, VisualRenderer>(family);
}

void clear() {
    slotTable<RouteArea, RouteCheck>().clear();
    slotTable<RenderArea, AreaRender>().clear();
    slotTable<Step, StepCheck>().clear();
    slotTable<ListStep, ListCheck>().clear();
    slotTable<VisualFamily, VisualRenderer>().clear();
}

}  // namespace quillmoor::DiagnosticSlots
