/*
 * Builds the fleet group of the settings: a heading, a note on how readings arrive, and a count of
 * the machines known to the monitor. The labels are stacked in one column widget, which goes into
 * the group returned to the caller. After that the count keeps itself current through the
 * monitor's change signal.
 */
#include "app/views/machines/machines_settings_group.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/machines/machines_monitor.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/quillmoor_settings_group.h"
#include "app/ui/settings_notes.h"
#include "core/foundation/count_text.h"

namespace quillmoor::MachinesSettingsGroup {

using SettingsNotes::note;
using SettingsNotes::text;

QWidget* machines(QuillmoorStore& store) {
    QWidget* body = SettingsNotes::column(10);
    body->layout()->addWidget(SettingsNotes::headingLabel(QStringLiteral("network"), text("Discovered through Tailscale"), body));
    body->layout()->addWidget(
        note(text("This computer gets local readings. Other machines use an existing SSH connection when available."), body));
    QLabel* count = SettingsNotes::label({}, QuillmoorTheme::Font::caption, QuillmoorTheme::accent(), body);
    count->setObjectName(QString::fromLatin1(kMachinesCount));
    body->layout()->addWidget(count);
    const auto refresh = [&store, count] {
        //: Settings line; %n is how many machines the fleet knows, this one included.
        count->setText(countText("Quillmoor", "%n machine(s) discovered", store.machinesMonitor().machines().size()));
    };
    // Fills the count once by hand, because the signal only reports later changes.
    refresh();
    // Using body as the context object ends the connection when body is destroyed, so the lambda
    // cannot write to a deleted label.
    QObject::connect(&store.machinesMonitor(), &MachinesMonitor::machinesChanged, body, refresh);
    auto* group = new QuillmoorSettingsGroup(text("Your fleet"), body);
    group->setObjectName(QStringLiteral("settings.fleet"));
    return group;
}

}  // namespace quillmoor::MachinesSettingsGroup
