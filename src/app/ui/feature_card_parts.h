#pragma once

// The parts the Features page's cards share: a titled card and a switch row that starts
// at its value.

class QAbstractButton;
class QString;
class QWidget;

namespace quillmoor {

class QuillmoorSettingsGroup;
class QuillmoorSwitch;

namespace FeatureSettingsGroups {

QuillmoorSettingsGroup* featureCard(const char* title, QWidget* body, const char* objectName);
void setQuietly(QAbstractButton* toggle, bool on);
QuillmoorSwitch* addSwitch(QWidget* body, const QString& title, const QString& objectName, bool on);

}  // namespace FeatureSettingsGroups
}  // namespace quillmoor
