#include "core/modules/module_dock.h"

#include "core/modules/module_settings.h"

namespace quillmoor {
namespace {

// A strip with this many tab slots, the overflow button's included.
double stripWidth(qsizetype slots) {
    const double k = double(slots);
    return k * ModuleDock::tabWidth + (k - 1) * ModuleDock::tabSpacing + ModuleDock::fixedWidth;
}

}  // namespace

ModuleDock ModuleDock::make(const QuillmoorModuleSettings& settings, double availableWidth,
                            double selectedTitleWidth) {
    const QList<QuillmoorModuleID> primary = settings.primaryNavigation();
    const qsizetype n = primary.size();
    const double full = stripWidth(n + 1);

    ModuleDock dock;
    if (availableWidth >= selectedTitleWidth + full) {
        dock.direct = primary;
        dock.showsSelectedTitle = selectedTitleWidth > 0;
    } else if (availableWidth >= full) {
        dock.direct = primary;
    } else {
        for (qsizetype k = n; k >= 1; --k) {
            if (stripWidth(k) <= availableWidth) {
                dock.direct = primary.first(k - 1);
                break;
            }
        }
    }

    for (QuillmoorModuleID module : settings.navigationOrder()) {
        if (!dock.direct.contains(module))
            dock.overflow.append(module);
    }
    return dock;
}

}  // namespace quillmoor
