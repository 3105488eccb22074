#pragma once

// The "Plan usage" settings: why Claude's plan usage needs the status-line helper,
// whether the helper is installed on this computer, installing or repairing it after a
// review of the change, whether it may say that the app is not open, and the setting to
// copy for an SSH machine.

#include <functional>
#include <optional>

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include "app/controllers/approvals/approval_helper.h"
#include "app/controllers/hooks/claude_settings_edit.h"
#include "app/settings_pages/status_line_install_sheet.h"
#include "core/hooks/claude_status_line.h"

class QLabel;
class QVBoxLayout;

namespace quillmoor {

class QuillmoorStore;

class Preferences;
class QuillmoorButton;
class QuillmoorSwitch;

class UsageSettingsGroup : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UsageSettingsGroup)

public:
    // Larger settings files are treated as unreadable.
    static constexpr qint64 maximumSettingsBytes = 16 * 1024 * 1024;

    // The group's title, for the settings card around it.
    static QString title();
    // The one-line setting for an SSH machine.
    static const QString& snippet();

    // In `diagnostic` mode no file is read or written and the buttons do nothing.
    UsageSettingsGroup(bool diagnostic, Preferences& defaults, QWidget* parent = nullptr);
    ~UsageSettingsGroup() override;

    // What the helper runs take from the system; tests replace parts.
    ApprovalHelper::Launcher launcher;
    // The bundled helper script's bytes.
    std::function<std::optional<QByteArray>(QStringView name)> resource = &ApprovalHelper::resource;
    // Called on every change of the open-hint switch (never for its initial value).
    std::function<void()> hintChanged;
    // Whose privacy curtain the install sheet follows (its diff can show secrets); none
    // hides nothing.
    QuillmoorStore* curtainStore = nullptr;

    std::optional<ClaudeStatusLine::Status> status() const { return m_status; }
    QString statusText() const;
    bool working() const { return m_working; }
    const std::optional<QString>& message() const { return m_message; }
    bool failed() const { return m_failed; }
    QString recorded() const;
    bool openHint() const;
    // The install or repair button while one is offered.
    QuillmoorButton* actionButton() const;
    QuillmoorSwitch* hintSwitch() const { return m_hint; }
    StatusLineInstallSheet* sheet() const { return m_sheet; }

    // Checks the status again (reads settings.json off the main thread).
    void refresh();
    void begin(bool repairing);
    void copySnippet();

Q_SIGNALS:
    // The status, the working flag or the message changed.
    void stateChanged();

private:
    struct Review {
        ClaudeSettingsEdit edit;
        bool repairing = false;
    };

    void refreshThen(std::function<void()> then);
    void applyStatus(const std::optional<QByteArray>& settings);
    void confirm(const Review& review);
    // The helper script into ~/.quillmoor/bin, owner-only; the error sentence on failure.
    std::optional<QString> installScript();
    void fail(const QString& message);
    void finishWork();
    void present(const Review& review);
    void closeSheet();
    void setRecorded(const QString& command);
    void updateView();

    bool m_diagnostic;
    Preferences& m_defaults;
    std::optional<ClaudeStatusLine::Status> m_status;
    bool m_working = false;
    std::optional<QString> m_message;
    bool m_failed = false;
    quint64 m_readGeneration = 0;
    QPointer<StatusLineInstallSheet> m_sheet;

    QLabel* m_statusText;
    QLabel* m_statusIcon;
    QWidget* m_progress;
    QuillmoorButton* m_install;
    QuillmoorButton* m_repair;
    QuillmoorSwitch* m_hint;
    QLabel* m_hintNote;
    QLabel* m_messageLabel;
};

}  // namespace quillmoor
