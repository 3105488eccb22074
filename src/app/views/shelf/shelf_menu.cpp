/*
 * Builds the context menu for one or more shelf items. Entries are wired to controller methods and
 * run only when triggered, while the item counts, the reachable URLs and the device list are read
 * once, during building. The caller receives the menu unshown.
 */
#include "app/views/shelf/shelf_menu.h"

#include <algorithm>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtWidgets/QMenu>

#include "app/controllers/shelf/shelf_controller.h"

namespace quillmoor {

namespace {

// Without a count, -1 tells Qt that the text has no plural form; a count of zero or more selects
// the form and replaces `%n`.
QString shelfMenuTr(const char* text, const char* comment, qint64 count = -1) {
    return QCoreApplication::translate("Quillmoor", text, comment, int(count));
}

}  // namespace

QMenu* ShelfMenu::make(const QList<ShelfItem>& targets, ShelfController& shelf, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("shelfItemMenu"));
    const qint64 count = targets.size();
    const bool several = count >= 2;
    // Links have no file to reveal or preview, so those two entries get this subset. With two
    // files and a link, Open acts on three items, Show in Folder on two; with links alone both
    // entries are absent.
    QList<ShelfItem> local;
    for (const ShelfItem& item : targets) {
        if (item.kind != ShelfItemKind::link)
            local << item;
    }
    // Each entry holds its own copy of the items; the controller may be gone by the time
    // it runs.
    const QPointer<ShelfController> controller(&shelf);
    // The member pointer fixes which controller method the entry calls. The outer lambda captures
    // by reference because it is used only inside `make`; the inner one outlives it and must
    // capture by value.
    const auto add = [&](const QString& title, void (ShelfController::*action)(const QList<ShelfItem>&),
                         const QList<ShelfItem>& items) {
        QAction* entry = menu->addAction(title);
        // With the menu as context object, the connection ends when the menu is destroyed.
        QObject::connect(entry, &QAction::triggered, menu, [controller, action, items] {
            if (controller)
                (controller.data()->*action)(items);
        });
    };
    add(several ? shelfMenuTr("Open %n Items", "Shelf item menu, several items.", count)
                //: Shelf item menu.
                : shelfMenuTr("Open", "Shelf item menu."),
        &ShelfController::open, targets);
    if (!local.isEmpty()) {
        add(shelfMenuTr("Show in Folder", "Shelf item menu: shows the files in the file manager."),
            &ShelfController::reveal, local);
        add(shelfMenuTr("Preview", "Shelf item menu: opens the preview window."), &ShelfController::quickLook,
            local);
    }
    menu->addSeparator();
    add(several ? shelfMenuTr("Send %n Items with KDE Connect", "Shelf item menu, several items.", count)
                : shelfMenuTr("Send with KDE Connect", "Shelf item menu."),
        &ShelfController::sendWithAirDrop, targets);
    // No desktop-wide share menu on Linux: the nearby devices stand in for it.
    const QList<NearbyDevice> devices = shelf.shareDevices ? shelf.shareDevices() : QList<NearbyDevice>();
    // One reachable target is enough to offer Share, and the search stops at the first. The entry
    // still passes on all the targets, including any that did not resolve.
    const bool anyUrl = std::ranges::any_of(targets, [&shelf](const ShelfItem& item) {
        return shelf.accessibleURL(item).has_value();
    });
    if (anyUrl && !devices.isEmpty()) {
        //: Shelf item menu: a submenu of the nearby devices to share with.
        QMenu* share = menu->addMenu(shelfMenuTr("Share", "Shelf item menu."));
        share->setObjectName(QStringLiteral("shelfShareMenu"));
        for (const NearbyDevice& device : devices) {
            QAction* entry = share->addAction(device.name);
            // Copies the id, since `device` refers into a list that is gone once `make` returns.
            QObject::connect(entry, &QAction::triggered, menu, [controller, id = device.id, targets] {
                if (controller)
                    controller->shareWith(id, targets);
            });
        }
    }
    add(several ? shelfMenuTr("Copy %n Items", "Shelf item menu, several items.", count)
                : shelfMenuTr("Copy", "Shelf item menu."),
        &ShelfController::copy, targets);
    menu->addSeparator();
    add(shelfMenuTr("Remove from Shelf", "Shelf item menu."), &ShelfController::remove, targets);
    return menu;
}

}  // namespace quillmoor
