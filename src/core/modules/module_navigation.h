#pragma once

// Which modules the navigation list shows directly for a given height, and which module
// the panel shows when it opens.

#include <optional>

#include <QtCore/QList>

#include "core/modules/quillmoor_modules.h"

namespace quillmoor {

class QuillmoorModuleSettings;

struct ModuleNavigation {
    // Height kept for the list's other content, points.
    static constexpr double reservedHeight = 96;
    static constexpr qsizetype maximumRows = 5;

    // Some modules are not in `primary`, so a catalogue entry is needed.
    bool catalogue = false;
    // Modules listed directly.
    QList<QuillmoorModuleID> primary;
    // The full navigation order.
    QList<QuillmoorModuleID> all;

    // Heights in points; at least one and at most five rows.
    static ModuleNavigation make(const QuillmoorModuleSettings& settings, double availableHeight, double rowHeight);

    // The module to show when the panel opens, or none to keep the current one: the
    // destination when there is one; else none while expanded or when navigation is
    // preserved, and Inbox otherwise.
    static std::optional<QuillmoorModuleID> openingModule(bool expanded, std::optional<QuillmoorModuleID> destination,
                                                          bool preservingNavigation);

    bool operator==(const ModuleNavigation&) const = default;
};

}  // namespace quillmoor
