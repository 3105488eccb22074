/*
 * Holds a sample paste twice on a fresh store and checks that it is dropped, first by the Escape
 * key and then by collapsing the panel. The key goes straight to the panel's key handler, so no
 * window focus or event loop is involved.
 */
#include "app/diagnostics/paste_confirmation_diagnostics.h"

#include <QtGui/QKeyEvent>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/module_fixtures.h"
#include "app/controllers/clipboard/clipboard_monitor.h"
#include "app/controllers/modules/module_center.h"
#include "app/panel/notch_panel.h"
#include "app/panel/panel_key_input.h"
#include "app/store/quillmoor_store.h"

namespace quillmoor::PasteConfirmationDiagnostics {

using ModuleDiagnostics::require;

int checkPasteConfirmation(const std::function<void(QuillmoorStore&)>& arrange) {
    QuillmoorStore store(true);
    // Not started: the check calls its key handling directly.
    NotchPanel panel(&store);
    ClipboardMonitor& monitor = store.modules().clipboard();
    store.modules().setEnabled(QuillmoorModuleID::clipboard, true);
    store.selectModule(QuillmoorModuleID::clipboard);
    store.setExpanded(true);
    // An empty function is allowed and skipped; calling it would throw.
    if (arrange)
        arrange(store);

    const QKeyEvent escapeEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(QChar(0x1b)));
    const PanelKey escape = PanelKey::fromQt(escapeEvent);
    // Tests the converted key first, so that a failure below points at the key handling and not at
    // the event.
    require(escape.is(53), QStringLiteral("Could not create an Escape event."));

    monitor.setPendingPaste(ModuleDiagnostics::pasteConfirmationFixture());
    const bool handled = panel.keys()->handleKey(escape);
    require(handled && !monitor.pendingPaste() && store.expanded(),
            QStringLiteral("Escape must cancel a held paste and leave the panel open on Clipboard."));

    // Escape has cleared the first paste, so a new one is needed for the second way out.
    monitor.setPendingPaste(ModuleDiagnostics::pasteConfirmationFixture());
    store.setExpanded(false);
    require(!monitor.pendingPaste(), QStringLiteral("Closing the panel must drop a held paste."));
    // Counts the two rules only; the Escape event assertion tests the setup.
    return 2;
}

void install() {
    DiagnosticSlots::setRouteCheck(DiagnosticSlots::RouteArea::pasteConfirmation,
                                   [](QuillmoorStore&) { return checkPasteConfirmation(); });
}

}  // namespace quillmoor::PasteConfirmationDiagnostics
