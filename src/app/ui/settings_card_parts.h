#pragma once

// The parts the settings pages' cards share: a titled card, a switch row that starts at
// its value, and a row placed at the leading edge.

class QAbstractButton;
class QString;
class QWidget;

namespace quillmoor {

class QuillmoorSettingsGroup;
class QuillmoorSwitch;

namespace SettingsCards {

QuillmoorSettingsGroup* card(const char* title, QWidget* body, const char* objectName);
// Shows a value without the click that would store it again.
void setQuietly(QAbstractButton* toggle, bool on);
QuillmoorSwitch* addSwitch(QWidget* body, const QString& title, const QString& objectName, bool on);
void addLeading(QWidget* body, QWidget* widget);

}  // namespace SettingsCards
}  // namespace quillmoor
