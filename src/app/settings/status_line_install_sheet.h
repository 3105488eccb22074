#pragma once

// The review sheet shown before the status-line helper is installed or repaired: what
// the helper does, the two files touched, and the change to settings.json as a line
// difference. Escape cancels, Return confirms.

#include <functional>

#include <QtWidgets/QDialog>

#include "app/hooks/claude_settings_edit.h"

class QPlainTextEdit;
class QPushButton;

namespace quillmoor {

class StatusLineInstallSheet : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusLineInstallSheet)

public:
    static constexpr int padding = 20;
    static constexpr int minimumWidth = 600;
    static constexpr int maximumWidth = 640;
    static constexpr int minimumHeight = 440;
    static constexpr int diffHeight = 220;

    StatusLineInstallSheet(const ClaudeSettingsEdit& edit, bool repairing, std::function<void()> onCancel,
                           std::function<void()> onConfirm, QWidget* parent = nullptr);

    QString title() const;
    // The two touched files as shown, one a line.
    QString files() const;
    QString difference() const;
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }

    // The line difference of the settings file, two lines of context.
    static QString differenceOf(const ClaudeSettingsEdit& edit);

private:
    QString m_title;
    QString m_files;
    QPlainTextEdit* m_difference;
    QPushButton* m_confirm;
    QPushButton* m_cancel;
};

}  // namespace quillmoor
