/*
 * Maps a module to a newly built pane and hands it the controllers, or the callbacks into the
 * store, that it needs. The panes borrow these by reference or pointer, so the store and its
 * module center must outlive them. A value without a case of its own falls out of the switch to a
 * plain pane with the module's title and summary.
 */
#include "app/panel/module_pane_router.h"

#include "app/views/audio/audio_pane.h"
#include "app/views/calendar/calendar_pane.h"
#include "app/views/clipboard/clipboard_pane.h"
#include "app/views/devices/devices_pane.h"
#include "app/views/flights/flights_pane.h"
#include "app/views/inbox/inbox_pane.h"
#include "app/controllers/modules/module_center.h"
#include "app/views/notes/notes_pane.h"
#include "app/views/focus/focus_pane.h"
#include "app/panel/quillmoor_unavailable_pane.h"
#include "app/views/year_view/year_view_pane.h"
#include "app/views/prompter/prompter_pane.h"
#include "app/views/shelf/shelf_pane.h"
#include "app/views/sounds/sounds_pane.h"
#include "app/store/quillmoor_store.h"
#include "app/views/today/today_pane.h"
#include "app/views/weather/weather_pane.h"

namespace quillmoor {

namespace {

// The stand-in of a module whose own pane is not part of this build yet: the module's
// name and what it does.
QWidget* standIn(QuillmoorModuleID module, QWidget* parent) {
    auto* pane = new QuillmoorUnavailablePane(title(module), summary(module), parent);
    pane->setObjectName(QStringLiteral("modulePane-") + toRaw(module));
    return pane;
}

}  // namespace

QWidget* ModulePaneRouter::modulePane(QuillmoorModuleID module, QuillmoorStore& store, QWidget* parent) {
    ModuleCenter& modules = store.modules();
    Q_UNUSED(modules)
    switch (module) {
    case QuillmoorModuleID::inbox:
        return new InboxPane(store, parent);
    case QuillmoorModuleID::today:
        return new TodayPane(modules, parent);
    case QuillmoorModuleID::focus:
        // The focus pane gets the noise controller only while the sounds module is on, and null
        // otherwise. The choice is made as the pane is built, so a later change of that setting
        // needs a fresh pane.
        return new FocusPane(modules.focus(),
                             modules.settings().isEnabled(QuillmoorModuleID::sounds) ? &modules.noise() : nullptr,
                             parent);
    case QuillmoorModuleID::sounds:
        return new SoundsPane(modules.noise(), parent);
    case QuillmoorModuleID::audio:
        return new AudioPane(modules.audio(), parent);
    case QuillmoorModuleID::devices:
        return new DevicesPane(modules.devices(), modules.audio(), parent);
    case QuillmoorModuleID::clipboard:
        // Gives the clipboard pane a way to close the panel without knowing the store.
        return new ClipboardPane(modules.clipboard(), [&store] { store.collapse(); }, {}, parent);
    case QuillmoorModuleID::shelf:
        return new ShelfPane(modules.shelf(), parent);
    case QuillmoorModuleID::notes:
        return new NotesPane(modules.notes(), parent);
    case QuillmoorModuleID::prompter:
        return new PrompterPane(modules, parent);
    case QuillmoorModuleID::weather:
        // Passes a function rather than a time, so each call reads the module center's clock anew.
        return new WeatherPane(modules.weather(), [&modules] { return modules.now(); }, parent);
    case QuillmoorModuleID::flights:
        return new FlightsPane(modules.flights(), [&store] { store.requestSettings(QuillmoorSettingsPage::features); },
                               {}, parent);
    case QuillmoorModuleID::yearView: {
        auto* pane = new YearViewPane(modules, store.expanded(), parent);
        // The constructor receives the current expanded state and this connection carries later
        // ones. Using the pane as the context object ends the connection when the pane is
        // destroyed, so the captured pointer is not used after that.
        QObject::connect(&store, &QuillmoorStore::changed, pane,
                         [pane, &store] { pane->setPanelVisible(store.expanded()); });
        return pane;
    }
    case QuillmoorModuleID::calendar:
        return new CalendarPane(modules.calendarController(), parent);
    }
    return standIn(module, parent);
}

}  // namespace quillmoor
