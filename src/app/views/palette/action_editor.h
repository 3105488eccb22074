#pragma once

// The sheet in which one custom action is created, changed or deleted. It works on its
// own copy (the draft) and changes nothing until Save or Delete, which go through the
// actions controller; a refused save keeps the sheet open with the reason.

#include <functional>
#include <optional>

#include <QtWidgets/QWidget>

#include "core/palette/custom_action.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace quillmoor {

class CustomActionsController;
class QuillmoorButton;
class QuillmoorSwitch;

class ActionEditor : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ActionEditor)

public:
    static constexpr int kMinimumWidth = 460;
    static constexpr int kMinimumHeight = 420;
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 480;

    // `close` ends the sheet; in `diagnostic` mode it takes no input, and Save and Delete
    // do nothing. A stored action of a kind that cannot run here opens readable, says so,
    // and can be saved only as another kind.
    ActionEditor(CustomActionsController& actions, CustomAction draft, bool diagnostic, std::function<void()> close,
                 QWidget* parent = nullptr);

    const CustomAction& draft() const { return m_draft; }
    // The kind runs here, and both the name and the target hold more than white space.
    bool valid() const;
    // The controller holds an action with the draft's id.
    bool editing() const;
    const std::optional<QString>& error() const { return m_error; }
    QString heading() const;
    // The hint inside the target field for the draft's kind.
    static QString targetExample(CustomAction::Kind kind);

    // The user picked another kind: the symbol and the confirmation follow it.
    void chooseKind(CustomAction::Kind kind);
    void save();
    void remove();
    void cancel();

    QComboBox* kindPicker() const { return m_kind; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* targetField() const { return m_target; }
    // Why the draft's kind cannot run here; hidden when it can.
    QWidget* unavailableNote() const { return m_unavailable; }
    QLineEdit* symbolField() const { return m_symbol; }
    QuillmoorSwitch* confirmSwitch() const { return m_confirm; }
    QWidget* shellWarning() const { return m_warning; }
    QuillmoorButton* saveButton() const { return m_save; }
    QuillmoorButton* deleteButton() const { return m_delete; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    CustomActionsController& m_actions;
    CustomAction m_draft;
    bool m_diagnostic;
    std::function<void()> m_close;
    std::optional<QString> m_error;

    QLabel* m_heading = nullptr;
    QComboBox* m_kind = nullptr;
    QLineEdit* m_name = nullptr;
    QWidget* m_targetColumn = nullptr;
    QLabel* m_targetLabel = nullptr;
    QLineEdit* m_target = nullptr;
    QWidget* m_unavailable = nullptr;
    QLineEdit* m_symbol = nullptr;
    QuillmoorSwitch* m_confirm = nullptr;
    QWidget* m_warning = nullptr;
    QWidget* m_errorLine = nullptr;
    QLabel* m_errorText = nullptr;
    QuillmoorButton* m_delete = nullptr;
    QuillmoorButton* m_save = nullptr;
};

}  // namespace quillmoor
