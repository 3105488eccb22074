/*
 * Builds a settings card around one switch that is tied both ways to the clipboard monitor. A
 * user's click writes the choice to the monitor, and the monitor's change signal sets the switch
 * again, so a change made elsewhere shows here too. Two notes below it give the history's limit
 * and what clicking an item does; both are fixed once the card is built.
 */
#include "app/views/clipboard/clipboard_settings_group.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/clipboard/clipboard_monitor.h"
#include "app/controllers/modules/module_center.h"
#include "app/ui/settings_card_parts.h"
#include "app/ui/quillmoor_settings_group.h"
#include "app/ui/quillmoor_switch.h"
#include "app/ui/settings_notes.h"
#include "core/clipboard/clipboard_history.h"

namespace quillmoor::FeatureSettingsGroups {

using SettingsNotes::note;
using SettingsNotes::text;
using SettingsCards::addSwitch;
using SettingsCards::card;
using SettingsCards::setQuietly;

// The monitor is captured by reference, so it must outlive the card. An empty `canPaste` is tested
// before the call, since calling it would throw, and counts as no.
QWidget* clipboard(ModuleCenter& modules, std::function<bool()> canPaste) {
    QWidget* body = SettingsNotes::column(10);
    ClipboardMonitor& monitor = modules.clipboard();
    QuillmoorSwitch* keep =
        addSwitch(body, text("Keep history after Quillmoor quits"), QStringLiteral("settings.clipboard.keep"),
                  monitor.keepAcrossRestarts());
    // Qt emits clicked for a click but not for setChecked, so following the monitor cannot come
    // back through here.
    QObject::connect(keep, &QAbstractButton::clicked, keep, [&monitor](bool on) { monitor.setKeepAcrossRestarts(on); });
    // With the switch as context, the connection ends when it is destroyed and the captured
    // pointer is never used afterwards.
    QObject::connect(&monitor, &ClipboardMonitor::changed, keep,
                     [&monitor, keep] { setQuietly(keep, monitor.keepAcrossRestarts()); });
    body->layout()->addWidget(note(
        QCoreApplication::translate("Quillmoor",
                                    "Up to %n recent text items, stored only on this computer with owner-only access. "
                                    "Copies marked private by password managers, and copies made in KeePassXC, "
                                    "Bitwarden, 1Password and Passwords and Keys, are never recorded.",
                                    nullptr, static_cast<int>(ClipboardHistory::capacity)),
        body));
    // Asked when the card is built, not followed.
    QLabel* paste = note(canPaste && canPaste()
                             ? text("Clicking an item pastes it into the app you were using.")
                             : text("Clicking an item copies it. To paste automatically, Quillmoor needs an X11 session "
                                    "with the XTEST extension."),
                         body);
    paste->setObjectName(QStringLiteral("settings.clipboard.paste"));
    body->layout()->addWidget(paste);
    return card("Clipboard", body, "settings.clipboard");
}

}  // namespace quillmoor::FeatureSettingsGroups
