#pragma once

// The "Shelf" card of the Features page: how many items the shelf keeps, after how many
// days they are cleared, and whether finished downloads join it. Every change goes to the
// shelf controller, which stores and applies it; the card keeps nothing itself.

#include <functional>

#include "app/ui/quillmoor_settings_group.h"

class QComboBox;
class QLabel;
class QSpinBox;

namespace quillmoor {

class ModuleCenter;
class QuillmoorSwitch;
class ShelfController;

class ShelfSettingsGroup : public QuillmoorSettingsGroup {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShelfSettingsGroup)

public:
    // `sendAvailable` tells whether KDE Connect can send now; `listed` whether the
    // Features page shows the card (the Shelf module is on). Both are asked at each sync.
    ShelfSettingsGroup(ShelfController& shelf, std::function<bool()> sendAvailable = {},
                       std::function<bool()> listed = {}, QWidget* parent = nullptr);
    // The card wired to the app's shelf, KDE Connect and module switch.
    static ShelfSettingsGroup* forModules(ModuleCenter& modules);

    static QString capacityLabel(qint64 capacity);
    static QString dayLabel(qint64 days);
    static QString explanation(bool sendAvailable);

    QLabel* capacityText() const { return m_capacityLabel; }
    QSpinBox* capacityStepper() const { return m_capacity; }
    QComboBox* clearPicker() const { return m_clear; }
    QuillmoorSwitch* downloadsSwitch() const { return m_downloads; }
    QLabel* explanationText() const { return m_explanation; }

    // Shows the controller's preferences and whether the page lists the card.
    void sync();

protected:
    bool event(QEvent* event) override;

private:
    ShelfController& m_shelf;
    std::function<bool()> m_sendAvailable;
    std::function<bool()> m_listed;
    QLabel* m_capacityLabel = nullptr;
    QSpinBox* m_capacity = nullptr;
    QComboBox* m_clear = nullptr;
    QuillmoorSwitch* m_downloads = nullptr;
    QLabel* m_explanation = nullptr;
    bool m_syncing = false;
};

}  // namespace quillmoor
