/*
 * Builds the settings card where the user names the folder for notes, storing each edit in the
 * notes controller as it is typed.
 */
#include "app/views/notes/notes_settings_group.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/modules/module_center.h"
#include "app/controllers/notes/notes_controller.h"
#include "app/ui/settings_card_parts.h"
#include "app/ui/quillmoor_settings_group.h"
#include "app/ui/settings_notes.h"

namespace quillmoor::FeatureSettingsGroups {

using SettingsNotes::note;
using SettingsNotes::text;
using SettingsCards::card;

QWidget* notes(ModuleCenter& modules) {
    QWidget* body = SettingsNotes::column(10);
    NotesController& controller = modules.notes();
    // The folder is read once, when the card is built; from then on the field only writes.
    auto* field = new QLineEdit(controller.folder(), body);
    field->setObjectName(QStringLiteral("settings.notes.folder"));
    field->setAccessibleName(text("Folder in Notes"));
    field->setPlaceholderText(text("Folder in Notes"));
    field->setMaxLength(kNotesFolderLimit);
    styleSettingsField(field);
    body->layout()->addWidget(field);
    // textEdited reports the user's edits but not text set by code. The lambda keeps a reference,
    // so the controller must outlive the field.
    QObject::connect(field, &QLineEdit::textEdited, field, [&controller](const QString& value) {
        // Holds the value to 60 characters here as well, independent of the field's own limit;
        // shorter names pass unchanged.
        controller.setFolder(value.left(kNotesFolderLimit));
    });
    body->layout()->addWidget(note(text("Notes go to this folder under Documents/Notes in your home folder."), body));
    return card("Notes", body, "settings.notes");
}

}  // namespace quillmoor::FeatureSettingsGroups
