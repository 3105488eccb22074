/*
 * Builds the alert-mode items of a session's menu: `add` makes a checkable action per mode,
 * labelled by `title`, and hands a picked mode to the caller's function without storing it.
 */
#include "app/views/inbox/alert_mode_menu.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QActionGroup>
#include <QtWidgets/QMenu>

namespace quillmoor::AlertModeButtons {

QString title(SessionAlertMode mode) {
    switch (mode) {
    case SessionAlertMode::interrupt:
        return QCoreApplication::translate("Quillmoor", "Interrupt");
    case SessionAlertMode::watch:
        return QCoreApplication::translate("Quillmoor", "Watch: badge only");
    case SessionAlertMode::mute:
        break;
    }
    return QCoreApplication::translate("Quillmoor", "Mute: no alerts");
}

void add(QMenu* menu, SessionAlertMode current, const std::function<void(SessionAlertMode)>& choose) {
    // The menu owns the group and the actions, so they go with it.
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    for (const SessionAlertMode mode : kAllSessionAlertModes) {
        QAction* item = menu->addAction(title(mode));
        item->setCheckable(true);
        item->setChecked(mode == current);
        item->setData(int(mode));
        group->addAction(item);
        // `triggered` comes from a pick, not from setChecked above, so building the menu does not
        // call `choose`.
        QObject::connect(item, &QAction::triggered, menu, [choose, mode] {
            if (choose)
                choose(mode);
        });
    }
}

}  // namespace quillmoor::AlertModeButtons
