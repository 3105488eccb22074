#pragma once

// "Remote Control While Away": adds the presence-file entry to Claude Code's settings on
// this computer (or takes it out) through a reviewed edit written by the approvals
// helper, stores the choice and sets the presence file at once; also the waiting
// reminder's switch. Only this computer is handled.

#include <optional>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "app/controllers/approvals/approval_helper.h"
#include "app/views/hooks/away_relay_sheet.h"
#include "app/controllers/hooks/claude_settings_edit.h"
#include "core/hooks/away_relay.h"

class QLabel;

namespace quillmoor {

class AwayRelaySheet;
class AwayRelayController;
class QuillmoorSwitch;

class AwayRelaySettingsGroup : public QWidget {
    Q_OBJECT

public:
    // The largest settings file read; a larger one counts as having no entry.
    static constexpr qint64 maximumSettingsBytes = 16777216;

    struct Options {
        bool diagnostic = false;
        AwayRelayController* controller = nullptr;  // none: the shared controller
        ApprovalHelper::Launcher launcher;
    };

    explicit AwayRelaySettingsGroup(Options options, QWidget* parent = nullptr);
    ~AwayRelaySettingsGroup() override;

    static QString title();
    // Claude Code's settings.json on this computer, links resolved.
    static QString settingsPath();
    // The text of a settings file: none when missing, unreadable, over 16 MiB or not UTF-8.
    static std::optional<QByteArray> readSettings(const QString& path);

    // Re-reads the stored choices and Claude Code's settings.
    void refresh();
    // Turning the relay on or off, as the switch does.
    void begin(bool turningOn);

    std::optional<AwayRelay::Setting> setting() const { return m_setting; }
    bool working() const { return m_working; }
    std::optional<QString> message() const { return m_message; }
    bool failed() const { return m_failed; }
    AwayRelaySheet* sheet() const { return m_sheet; }
    QuillmoorSwitch* relaySwitch() const { return m_switch; }
    QuillmoorSwitch* reminderSwitch() const { return m_reminder; }
    QLabel* otherNote() const { return m_other; }

Q_SIGNALS:
    // A read of the settings has been taken in.
    void refreshed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Review {
        ClaudeSettingsEdit edit;
        bool turningOn = false;
    };

    void confirm(const Review& review);
    // Stores the choice and sets the presence file at once; needs no group.
    static void record(AwayRelayController& presence, bool turningOn);
    // Records the outcome (unless the apply already did) and reports it.
    void finish(bool turningOn, const std::optional<QString>& backup, bool recorded = false);
    void openSheet(const Review& review);
    void closeSheet();
    void update();
    AwayRelayController& controller() const;

    Options m_options;
    QuillmoorSwitch* m_switch = nullptr;
    QuillmoorSwitch* m_reminder = nullptr;
    QWidget* m_spinner = nullptr;
    QLabel* m_other = nullptr;
    QLabel* m_messageLine = nullptr;
    QPointer<AwayRelaySheet> m_sheet;
    std::optional<AwayRelay::Setting> m_setting;
    bool m_relayOn = false;
    bool m_reminderOn = true;
    bool m_working = false;
    std::optional<QString> m_message;
    bool m_failed = false;
    quint64 m_reads = 0;
};

}  // namespace quillmoor
