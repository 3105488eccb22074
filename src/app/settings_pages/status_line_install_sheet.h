#pragma once

// The review sheet shown before the status-line helper is installed or repaired: what
// the helper does, the two files touched, and the change to settings.json as a line
// difference. Escape cancels, Return confirms. The difference can show secrets, so while
// the privacy curtain hides approvals the sheet shows only the curtain notice.

#include <functional>

#include <QtWidgets/QDialog>

#include "app/controllers/hooks/claude_settings_edit.h"

class QPushButton;
class QStackedLayout;

namespace quillmoor {

class CurtainWatch;
class SettingsDiffView;

class StatusLineInstallSheet : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusLineInstallSheet)

public:
    static constexpr int padding = 20;
    static constexpr int minimumWidth = 600;
    static constexpr int idealWidth = 640;
    static constexpr int minimumHeight = 440;
    static constexpr int idealHeight = 560;
    static constexpr int diffHeight = 220;

    // `curtain` (may be null: nothing is hidden) says whether approvals are curtained.
    StatusLineInstallSheet(const ClaudeSettingsEdit& edit, bool repairing, std::function<void()> onCancel,
                           std::function<void()> onConfirm, QWidget* parent = nullptr, CurtainWatch* curtain = nullptr);

    QString title() const;
    // The two touched files as shown, one a line.
    QString files() const;
    QString difference() const;
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }
    SettingsDiffView* differenceView() const { return m_difference; }
    bool showsCurtainNotice() const;

    // The line difference of the settings file, two lines of context.
    static QString differenceOf(const ClaudeSettingsEdit& edit);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void followCurtain();

    CurtainWatch* m_curtain = nullptr;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_body = nullptr;
    QWidget* m_notice = nullptr;
    QString m_title;
    QString m_files;
    SettingsDiffView* m_difference;
    QPushButton* m_confirm;
    QPushButton* m_cancel;
};

}  // namespace quillmoor
