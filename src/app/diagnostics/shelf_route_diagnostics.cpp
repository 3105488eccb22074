/*
 * Checks the split of a drop between the shelf and KDE Connect, then drives the store's module
 * center through switching the shelf off and on, selecting it and opening its notice. The steps
 * share that one store, so their order matters: each starts from the enabled state and selection
 * the previous one left. The first expects the shelf to be on already.
 */
#include "app/diagnostics/shelf_route_diagnostics.h"

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/controllers/modules/module_center.h"
#include "app/store/quillmoor_store.h"
#include "core/shelf/shelf_preferences.h"
#include "core/notices/quillmoor_event.h"

namespace quillmoor::ShelfDiagnostics {

using ModuleDiagnostics::require;

int checkRoutes(QuillmoorStore& store) {
    ModuleCenter& modules = store.modules();
    const auto shelf = QuillmoorModuleID::shelf;
    const double width = store.collapsedWidth();
    // The pure rule: the router adds KDE Connect's reachability on top of it.
    require(chooseShelfDropTarget(width * 0.25, width, false, modules.settings().isEnabled(shelf)) ==
                ShelfDropTarget::shelf,
            QStringLiteral("The leading half of the drop target must keep the drop on the shelf."));
    require(chooseShelfDropTarget(width * 0.75, width, false, modules.settings().isEnabled(shelf)) ==
                ShelfDropTarget::airDrop,
            QStringLiteral("The trailing half of the drop target must send with KDE Connect."));
    modules.setEnabled(shelf, false);
    // The point 10 lies in the leading half of any width above 20, so there only the disabled
    // shelf turns the answer to airDrop. The setting is read afresh to see the change.
    require(chooseShelfDropTarget(10, width, false, modules.settings().isEnabled(shelf)) == ShelfDropTarget::airDrop,
            QStringLiteral("With the shelf off, every drop must go to KDE Connect as before."));
    modules.setEnabled(shelf, true);
    modules.select(shelf);
    require(modules.selected() == shelf, QStringLiteral("The shelf must be selectable once enabled."));
    QuillmoorEvent notice;
    notice.id = QStringLiteral("module:shelf:drop");
    notice.kind = QuillmoorEventKind::completed;
    notice.title = QStringLiteral("On the shelf");
    store.openEvent(notice);
    require(modules.selected() == shelf, QStringLiteral("A shelf notice must open the shelf."));
    // Leaves the inbox selected and the shelf enabled for whatever uses the store next.
    modules.select(QuillmoorModuleID::inbox);
    return 7;
}

void install() {
    DiagnosticSlots::setRouteCheck(DiagnosticSlots::RouteArea::shelf, checkRoutes);
}

}  // namespace quillmoor::ShelfDiagnostics
