/*
 * Turns a drag over the island into a drop target while it moves, and on release into a hand-off
 * to the module center. Entering, moving and releasing all go through chooseNow, which leaves its
 * choice with the shelf controller for the tiles to highlight. Entering raises the drop-targeted
 * flag; leaving or releasing clears it.
 */
#include "app/panel/notch_drop_router.h"

#include <QtCore/QMimeData>
#include <QtGui/QGuiApplication>

#include "app/controllers/modules/module_center.h"
#include "app/controllers/shelf/shelf_controller.h"
#include "app/controllers/shelf/shelf_item_provider.h"
#include "app/controllers/shelf/air_drop_sender.h"
#include "app/views/shelf/shelf_drag_source.h"

namespace quillmoor {

NotchDropRouter::NotchDropRouter(ModuleCenter& modules) : m_modules(modules) {
    // Asks the window system for the keys held now, not those of the last event Qt handled.
    altHeld = [] { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier); };
    dragOutActive = [] { return ShelfDragSource::shared().active(); };
}

// With x 300 in a width of 400, the rule gets 400 while sending is available and 0 otherwise.
ShelfDropTarget NotchDropRouter::choose(double x, double width, bool alt, bool shelfEnabled, bool sendAvailable) {
    // Without a device to send to, position never picks sending.
    return chooseShelfDropTarget(x, sendAvailable ? width : 0, alt, shelfEnabled);
}

ShelfDropTarget NotchDropRouter::chooseNow(double x, double width) {
    const ShelfDropTarget target =
        choose(x, width, altHeld && altHeld(), m_modules.shelfTakesDrops(), m_modules.airDrop().available());
    m_modules.shelf().setDropTarget(target);
    return target;
}

bool NotchDropRouter::validate(const QMimeData& mime) const {
    if (dragOutActive && dragOutActive())
        return false;
    if (mime.hasUrls() || mime.hasText())
        return true;
    // Reached only by drags with neither URLs nor text, such as a bare picture.
    const QStringList formats = mime.formats();
    return std::ranges::any_of(formats, [](const QString& format) {
        return ShelfItemProvider::isImageType(format) || ShelfItemProvider::isPlainTextType(format);
    });
}

void NotchDropRouter::entered(double x, double width) {
    if (dragOutActive && dragOutActive())
        return;
    // No haptics here; the targets show from now on.
    if (!m_modules.dropTargeted()) {
        // Refreshed before the flag goes up and before chooseNow reads it; a repeated enter with
        // the flag still up skips it.
        m_modules.airDrop().refreshAvailability();
        m_modules.setDropTargeted(true);
    }
    chooseNow(x, width);
}

void NotchDropRouter::updated(double x, double width) {
    chooseNow(x, width);
}

void NotchDropRouter::exited() {
    m_modules.setDropTargeted(false);
}

bool NotchDropRouter::perform(const QMimeData& mime, double x, double width) {
    // Chosen afresh, so Alt pressed or let go just before the release still counts.
    const ShelfDropTarget target = chooseNow(x, width);
    // Taken apart now: the drop's data is gone once its event ends.
    const auto providers = ShelfItemProvider::fromMimeData(mime);
    // Cleared ahead of the empty check, so a drop that yields no providers also ends the
    // targeting.
    m_modules.setDropTargeted(false);
    if (providers.isEmpty())
        return false;
    return m_modules.ingestDrop(providers, target);
}

}  // namespace quillmoor
