/*
 * Builds one card with a switch for swipe navigation and a button that replays the welcome. The
 * switch and the module settings follow each other in both directions, while the button closes the
 * window before it calls the caller's function.
 */
#include "app/settings_pages/look_and_feel_groups.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/modules/module_center.h"
#include "app/ui/quillmoor_settings_group.h"
#include "app/ui/settings_notes.h"
#include "app/views/settings/settings_window.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_switch.h"
#include "app/ui/settings_card_parts.h"

namespace quillmoor::LookAndFeelGroups {

using SettingsNotes::note;
using SettingsNotes::text;
using SettingsCards::addLeading;
using SettingsCards::addSwitch;
using SettingsCards::card;
using SettingsCards::setQuietly;

// The window must already have a store, as its modules are read right away. showWelcome is copied
// into the click handler and so stays valid after this function returns.
QWidget* atTheNotch(SettingsWindow& window, std::function<void()> showWelcome) {
    ModuleCenter& modules = window.store()->modules();
    QWidget* body = SettingsNotes::column(10);
    body->layout()->addWidget(note(text("The notch stays quiet while agents work. Compact count rings show sessions "
                                        "needing you or with unseen updates. Progress, volume and battery remain "
                                        "available in their controls."),
                                   body));
    body->layout()->addWidget(note(text("Move away to close Quillmoor. Use the pin in the notch when you want it to "
                                        "stay open. Swipe sideways with two fingers to change section."),
                                   body));
    QuillmoorSwitch* swipe =
        addSwitch(body, text("Swipe sideways between functions"), QString::fromLatin1(kSwipeSwitch), modules.settings().swipeNavigation);
    // No trackpad haptics on this desktop: that switch is left out.
    QObject::connect(swipe, &QAbstractButton::clicked, &modules, [&modules](bool on) {
        // Settings are replaced as a whole, so the handler copies the current ones at the moment
        // of the click and changes a single field. Building them from scratch would reset the
        // others.
        QuillmoorModuleSettings settings = modules.settings();
        settings.swipeNavigation = on;
        modules.setSettings(std::move(settings));
    });
    // Keeps the switch right when the setting changes somewhere else. The switch is the context
    // object, so the connection ends with it and the captured pointer is not used after its
    // deletion.
    QObject::connect(&modules, &ModuleCenter::settingsChanged, swipe,
                     [&modules, swipe] { setQuietly(swipe, modules.settings().swipeNavigation); });
    auto* welcome = QuillmoorButton::action(text("Show welcome again"), false, false, body);
    welcome->setObjectName(QString::fromLatin1(kShowWelcome));
    addLeading(body, welcome);
    QObject::connect(welcome, &QAbstractButton::clicked, &window, [&window, showWelcome] {
        // Diagnostic mode leaves before both steps: the window stays open and no welcome appears.
        if (window.diagnostic())
            return;
        // Closed first, so the welcome is not covered by it.
        window.done();
        // Calling an empty std::function throws, so without a welcome to show the button just
        // closes the window.
        if (showWelcome)
            showWelcome();
    });
    return card("At the notch", body, "settings.atTheNotch");
}

}  // namespace quillmoor::LookAndFeelGroups
