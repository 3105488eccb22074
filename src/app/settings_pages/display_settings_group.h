#pragma once

// The settings section that chooses which screen shows the notch panel, in the same
// titled card as every other settings group.

#include <optional>

#include <QtCore/QString>

#include "app/ui/quillmoor_settings_group.h"

class QComboBox;
class QLabel;

namespace quillmoor {

class DisplayPreference;

class DisplaySettingsGroup : public QuillmoorSettingsGroup {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DisplaySettingsGroup)

public:
    explicit DisplaySettingsGroup(DisplayPreference& preference, QWidget* parent = nullptr);

    // The picker's entries as shown, in order, and the one selected.
    QStringList entries() const;
    int selectedEntry() const;

private:
    void rebuild();
    void choose(int index);

    DisplayPreference& m_preference;
    QComboBox* m_picker = nullptr;
    QLabel* m_unavailable = nullptr;
    bool m_rebuilding = false;
};

}  // namespace quillmoor
