/*
 * Gives each settings page its title, its one-line subtitle and its symbol name. The three
 * functions are independent switches over the same enum and share no state, so a new page needs a
 * case in each. None has a default label, which lets compilers warn about a missing case; at run
 * time such a page would get an empty string.
 */
#include "app/store/quillmoor_settings_page.h"

#include <QtCore/QCoreApplication>

namespace quillmoor {

// The shown name can differ from the enumerator: `personality` reads "Look and feel" and
// `integrations` reads "Connections". The English text is also the translation key, so rewording
// it loses the existing translations until they are redone.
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
    // Reached only by a value without a case; leaving the function without a return would be
    // undefined behaviour.
    return {};
}

// Each text stands as a literal inside its translate call, where Qt's lupdate can collect it; a
// text passed in through a variable would be missed.
QString subtitle(QuillmoorSettingsPage page) {
    switch (page) {
    case QuillmoorSettingsPage::general:
        return QCoreApplication::translate("Quillmoor", "Shortcuts, opening at login, updates and help.");
    case QuillmoorSettingsPage::machines:
        return QCoreApplication::translate("Quillmoor", "Choose the machine behind your readings and sessions.");
    case QuillmoorSettingsPage::features:
        return QCoreApplication::translate("Quillmoor", "Choose what lives in your notch. Off means off: nothing runs.");
    case QuillmoorSettingsPage::actions:
        return QCoreApplication::translate("Quillmoor", "Apps, files, links and commands you run from the notch.");
    case QuillmoorSettingsPage::personality:
        return QCoreApplication::translate("Quillmoor", "Small touches, tuned to your workspace.");
    case QuillmoorSettingsPage::integrations:
        return QCoreApplication::translate("Quillmoor", "Product analytics, music and voice.");
    case QuillmoorSettingsPage::agents:
        return QCoreApplication::translate("Quillmoor", "A quiet connection between Quillmoor and your agents.");
    case QuillmoorSettingsPage::privacy:
        return QCoreApplication::translate("Quillmoor", "Your data, and the permissions you control.");
    }
    return {};
}

// Symbol names are identifiers, not shown text, so they are left untranslated. The palette's rows
// name their symbols separately, so a change here does not reach them.
QString symbol(QuillmoorSettingsPage page) {
    switch (page) {
    case QuillmoorSettingsPage::general:
        return QStringLiteral("gearshape");
    case QuillmoorSettingsPage::machines:
        return QStringLiteral("desktopcomputer");
    case QuillmoorSettingsPage::features:
        return QStringLiteral("square.grid.2x2");
    case QuillmoorSettingsPage::actions:
        return QStringLiteral("bolt");
    case QuillmoorSettingsPage::personality:
        return QStringLiteral("slider.horizontal.3");
    case QuillmoorSettingsPage::integrations:
        return QStringLiteral("antenna.radiowaves.left.and.right");
    case QuillmoorSettingsPage::agents:
        return QStringLiteral("terminal");
    case QuillmoorSettingsPage::privacy:
        return QStringLiteral("hand.raised");
    }
    return {};
}

}  // namespace quillmoor
