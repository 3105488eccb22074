#include "core/modules/module_navigation.h"

#include <algorithm>
#include <cmath>

#include "core/modules/module_settings.h"

namespace quillmoor {

ModuleNavigation ModuleNavigation::make(const QuillmoorModuleSettings& settings, double availableHeight,
                                        double rowHeight) {
    const double room = availableHeight - reservedHeight;
    // A row under one point, or one that is not a number, counts as one point.
    const double row = rowHeight >= 1 ? rowHeight : 1;
    // Heights that give no number count as no room.
    const double fitting = room > 0 ? std::trunc(room / row) : 0;
    qsizetype rows = 1;
    if (fitting >= double(maximumRows))
        rows = maximumRows;
    else if (fitting > 1)
        rows = qsizetype(fitting);

    ModuleNavigation navigation;
    const QList<QuillmoorModuleID> primary = settings.primaryNavigation();
    navigation.primary = primary.first(std::min(rows, primary.size()));
    navigation.all = settings.navigationOrder();
    navigation.catalogue = navigation.primary.size() < navigation.all.size();
    return navigation;
}

std::optional<QuillmoorModuleID> ModuleNavigation::openingModule(bool expanded,
                                                                 std::optional<QuillmoorModuleID> destination,
                                                                 bool preservingNavigation) {
    if (destination || expanded)
        return destination;
    if (preservingNavigation)
        return std::nullopt;
    return QuillmoorModuleID::inbox;
}

}  // namespace quillmoor
