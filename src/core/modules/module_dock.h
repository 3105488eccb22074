#pragma once

// Which modules get a direct tab in the panel's module strip for a given width, and
// which go to the overflow menu.

#include <QtCore/QList>

#include "core/modules/quillmoor_modules.h"

namespace quillmoor {

class QuillmoorModuleSettings;

struct ModuleDock {
    static constexpr double tabWidth = 34;
    static constexpr double tabSpacing = 2;
    // The strip's other controls.
    static constexpr double fixedWidth = 63;

    // Modules with their own tab, in navigation order.
    QList<QuillmoorModuleID> direct;
    // Every other module, enabled or not, in navigation order.
    QList<QuillmoorModuleID> overflow;
    // There is room for the selected module's title beside the tabs.
    bool showsSelectedTitle = false;

    // Widths in points. One tab slot always holds the overflow button.
    static ModuleDock make(const QuillmoorModuleSettings& settings, double availableWidth, double selectedTitleWidth);

    bool operator==(const ModuleDock&) const = default;
};

}  // namespace quillmoor
