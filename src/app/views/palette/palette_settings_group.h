#pragma once

// The Actions page: the user's custom actions in their order, each with move, Edit and
// Run, and "Add action…" (up to 24). Creating, editing and deleting happen in the
// action editor, shown as a sheet.

#include <optional>

#include <QtCore/QHash>
#include <QtCore/QPointer>

#include "app/views/palette/action_editor.h"
#include "app/ui/quillmoor_settings_group.h"
#include "core/palette/custom_action.h"

class QVBoxLayout;

namespace quillmoor {

class CustomActionsController;
class QuillmoorButton;

class PaletteSettingsGroup : public QuillmoorSettingsGroup {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PaletteSettingsGroup)

public:
    // `fixtureActions` stand in for the stored list in renders; in `diagnostic` mode the
    // arrows and Run do nothing and the editor opens in its own diagnostic mode.
    PaletteSettingsGroup(CustomActionsController& actions, bool diagnostic,
                         std::optional<QList<CustomAction>> fixtureActions = std::nullopt,
                         QWidget* parent = nullptr);
    ~PaletteSettingsGroup() override;

    // The two sample actions of the renders, with fresh ids.
    static QList<CustomAction> sampleActions();

    QList<CustomAction> shown() const;
    QuillmoorButton* addButton() const { return m_add; }
    // The row of the action with `id`: its up, down, Edit and Run buttons.
    struct RowButtons {
        QuillmoorButton* up = nullptr;
        QuillmoorButton* down = nullptr;
        QuillmoorButton* edit = nullptr;
        QuillmoorButton* run = nullptr;
    };
    RowButtons rowButtons(const QUuid& id) const;
    // The editor sheet while one is open.
    ActionEditor* editor() const { return m_editor; }
    void openEditor(const CustomAction& action);

private:
    void rebuild();
    void closeEditor();

    CustomActionsController& m_actions;
    bool m_diagnostic;
    std::optional<QList<CustomAction>> m_fixture;
    QWidget* m_note = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QuillmoorButton* m_add = nullptr;
    QHash<QUuid, RowButtons> m_buttons;
    QPointer<ActionEditor> m_editor;
};

}  // namespace quillmoor
