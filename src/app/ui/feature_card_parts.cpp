#include "app/ui/feature_card_parts.h"

#include <QtWidgets/QVBoxLayout>

#include "app/ui/quillmoor_settings_group.h"
#include "app/ui/quillmoor_switch.h"
#include "app/ui/settings_notes.h"

namespace quillmoor::FeatureSettingsGroups {

using SettingsNotes::text;

QuillmoorSettingsGroup* featureCard(const char* title, QWidget* body, const char* objectName) {
    auto* group = new QuillmoorSettingsGroup(text(title), body);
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
    static_cast<QVBoxLayout*>(body->layout())->addWidget(toggle, 0, Qt::AlignLeft);
    return toggle;
}

}  // namespace quillmoor::FeatureSettingsGroups
