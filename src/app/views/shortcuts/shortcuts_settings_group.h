#pragma once

// The "Shortcuts" group of the general settings: for each global shortcut its chord, a
// button that records a new one, the suggestion while it has none, and Clear; the
// notes and messages under each row; and, once after an upgrade, the note about the
// moved Open shortcut.

#include <array>
#include <optional>

#include <QtCore/QStringList>

#include "app/controllers/shortcuts/shortcut_recorder.h"
#include "app/ui/quillmoor_settings_group.h"

class QLabel;
class QVBoxLayout;

namespace quillmoor {

class QuillmoorButton;
class ShortcutCenter;

class ShortcutsSettingsGroup : public QuillmoorSettingsGroup {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShortcutsSettingsGroup)

public:
    // `diagnostic`: a self-check render; the upgrade note is neither taken nor shown.
    ShortcutsSettingsGroup(ShortcutCenter& shortcuts, bool diagnostic, QWidget* parent = nullptr);
    ~ShortcutsSettingsGroup() override;

    static QString title();
    ShortcutRecorder& recorder() { return m_recorder; }
    // The notes under one action's row, in order, each once.
    QStringList notes(ShortcutAction action) const;
    // Every visible text of the group, top to bottom, for checks.
    QStringList texts() const;
    // One row's buttons, for checks and tests.
    QuillmoorButton* mainButton(ShortcutAction action) const;
    QuillmoorButton* suggestionButton(ShortcutAction action) const;
    QuillmoorButton* clearButton(ShortcutAction action) const;
    QuillmoorButton* noteRecordButton() const { return m_noteRecord; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Row {
        QLabel* title = nullptr;
        QuillmoorButton* suggestion = nullptr;
        QuillmoorButton* main = nullptr;
        QuillmoorButton* recording = nullptr;
        QuillmoorButton* clear = nullptr;
        QWidget* notes = nullptr;
        QVBoxLayout* notesLayout = nullptr;
        QLabel* hint = nullptr;
    };

    Row makeRow(ShortcutAction action, QWidget* body, QVBoxLayout* layout);
    void refresh();
    void pressMain(ShortcutAction action);
    void useSuggestion(ShortcutAction action);
    void clearAction(ShortcutAction action);
    const Row& row(ShortcutAction action) const;

    ShortcutCenter& m_shortcuts;
    bool m_diagnostic = false;
    ShortcutRecorder m_recorder;
    std::optional<ShortcutUpgradeNote> m_upgradeNote;
    bool m_noteTaken = false;
    QWidget* m_noteRow = nullptr;
    QLabel* m_noteText = nullptr;
    QuillmoorButton* m_noteRecord = nullptr;
    QLabel* m_caption = nullptr;
    std::array<Row, 3> m_rows;
};

}  // namespace quillmoor
