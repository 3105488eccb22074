#include "app/settings/quillmoor_settings_page.h"

#include <QtCore/QCoreApplication>

namespace quillmoor {

QString title(QuillmoorSettingsPage page) {
    switch (page) {
    case QuillmoorSettingsPage::general:
        //: Settings page.
        return QCoreApplication::translate("Quillmoor", "General");
    case QuillmoorSettingsPage::machines:
        //: Settings page.
        return QCoreApplication::translate("Quillmoor", "Machines");
    case QuillmoorSettingsPage::features:
        //: Settings page.
        return QCoreApplication::translate("Quillmoor", "Features");
    case QuillmoorSettingsPage::actions:
        //: Settings page.
        return QCoreApplication::translate("Quillmoor", "Actions");
    case QuillmoorSettingsPage::personality:
        //: Settings page.
        return QCoreApplication::translate("Quillmoor", "Look and feel");
    case QuillmoorSettingsPage::integrations:
        //: Settings page.
        return QCoreApplication::translate("Quillmoor", "Connections");
    case QuillmoorSettingsPage::agents:
        //: Settings page.
        return QCoreApplication::translate("Quillmoor", "Agent tools");
    case QuillmoorSettingsPage::privacy:
        //: Settings page.
        return QCoreApplication::translate("Quillmoor", "Privacy");
    }
    return {};
}

}  // namespace quillmoor
