#include "app/ui/settings_card_parts.h"

#include <QtWidgets/QVBoxLayout>

#include "app/ui/quillmoor_settings_group.h"
#include "app/ui/quillmoor_switch.h"
#include "app/ui/settings_notes.h"

namespace quillmoor::SettingsCards {

QuillmoorSettingsGroup* card(const char* title, QWidget* body, const char* objectName) {
    auto* group = new QuillmoorSettingsGroup(SettingsNotes::text(title), body);
    group->setObjectName(QString::fromLatin1(objectName));
    return group;
}

void setQuietly(QAbstractButton* toggle, bool on) {
    toggle->setChecked(on);
}

QuillmoorSwitch* addSwitch(QWidget* body, const QString& title, const QString& objectName, bool on) {
    // Made with its value, so the knob starts where it belongs.
    auto* toggle = new QuillmoorSwitch(title, on, body);
    toggle->setObjectName(objectName);
    addLeading(body, toggle);
    return toggle;
}

void addLeading(QWidget* body, QWidget* widget) {
    static_cast<QVBoxLayout*>(body->layout())->addWidget(widget, 0, Qt::AlignLeft);
}

}  // namespace quillmoor::SettingsCards
