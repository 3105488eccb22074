/*
 * Shows where a drop would land, as two tiles or a single sending zone. All three widgets are
 * built once and share one row; refresh() then picks which are visible and fills them from the
 * module center. Changes in the crown, the settings, the shelf or the sender's availability each
 * trigger it, so the widget keeps no drop state of its own.
 */
#include "app/panel/notch_drop_targets.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QBoxLayout>

#include "app/controllers/modules/module_center.h"
#include "app/controllers/shelf/shelf_controller.h"
#include "app/controllers/shelf/air_drop_sender.h"
#include "app/panel/drop_target_tile.h"
#include "app/ui/airdrop_drop_zone.h"

namespace quillmoor {

namespace {

// The context is the fixed "Quillmoor", not the class name, so translations are looked up under
// that one context.
QString dropTargetsText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

}  // namespace

NotchDropTargets::NotchDropTargets(ModuleCenter& modules, bool expanded, QWidget* parent)
    : QWidget(parent), m_modules(modules), m_expanded(expanded), m_shelf(new DropTargetTile(this)),
      m_send(new DropTargetTile(this)), m_zone(new AirDropDropZone(true, false, this)) {
    setObjectName(QStringLiteral("notchDropTargets"));
    // Mouse events pass through to whatever lies beneath, so the tiles never intercept them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_shelf->setObjectName(QStringLiteral("shelfDropTile"));
    m_send->setObjectName(QStringLiteral("sendDropTile"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(tileSpacing);
    // Equal stretch shares the row evenly where size limits allow: 408 wide gives two tiles 200
    // each around the gap of 8. A hidden widget takes no room, so a lone tile gets the full 408.
    row->addWidget(m_shelf, 1);
    row->addWidget(m_send, 1);
    row->addWidget(m_zone, 1, Qt::AlignVCenter);
    connect(&modules, &ModuleCenter::crownStateChanged, this, &NotchDropTargets::refresh);
    connect(&modules, &ModuleCenter::settingsChanged, this, &NotchDropTargets::refresh);
    connect(&modules.shelf(), &ShelfController::changed, this, &NotchDropTargets::refresh);
    connect(&modules.airDrop(), &AirDropSender::availabilityChanged, this, &NotchDropTargets::refresh);
    // The signals report later changes only; this call sets the first state.
    refresh();
}

void NotchDropTargets::refresh() {
    const bool shelfOn = m_modules.shelfTakesDrops();
    const bool canSend = m_modules.airDrop().available();
    const ShelfController& shelf = m_modules.shelf();
    m_zone->setVisible(!shelfOn);
    m_zone->setAvailable(canSend);
    m_shelf->setVisible(shelfOn);
    m_send->setVisible(shelfOn && canSend);
    // The hidden tiles keep their old content here; the refresh that finds the shelf on again
    // fills them before they are next painted.
    if (!shelfOn) {
        setAccessibleName(m_zone->title());
        return;
    }
    //: %1 is how many items the shelf holds.
    const QString kept = shelf.shelf().isEmpty() ? dropTargetsText("Keep it for later")
                                                 : dropTargetsText("%1 kept so far").arg(shelf.shelf().count());
    // The highlight follows the target the shelf controller holds, so at most one of the two tiles
    // is lit.
    m_shelf->setContent({QStringLiteral("tray.and.arrow.down"), dropTargetsText("Shelf"), kept,
                         shelf.dropTarget() == ShelfDropTarget::shelf, m_expanded});
    //: KDE Connect sends to the user's paired phone or computer.
    m_send->setContent({QStringLiteral("dot.radiowaves.up.forward"), dropTargetsText("KDE Connect"),
                        dropTargetsText("Send to a nearby device"), shelf.dropTarget() == ShelfDropTarget::airDrop,
                        m_expanded});
    setAccessibleName(canSend ? dropTargetsText("Drop on the shelf, or on KDE Connect. Hold Alt for KDE Connect.")
                              : dropTargetsText("Drop on the shelf."));
}

}  // namespace quillmoor

#include "moc_notch_drop_targets.cpp"
