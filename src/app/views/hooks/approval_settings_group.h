#pragma once

// "Approve from the notch": per machine, whether the Claude Code approval hook is on and
// whether it needs an update; turning it on, updating or off runs the reviewed change
// (inspect, the install sheet, apply) and records the machine with the approval center.
// Also the wait for an answer, the hook review row and the one-line result of the last
// run. A late inspection is dropped; an apply always finishes and is recorded.

#include <optional>

#include <QtWidgets/QWidget>

#include "app/controllers/approvals/approval_helper.h"
#include "app/views/hooks/approval_install_sheet.h"
#include "app/views/hooks/hook_change_flow.h"
#include "app/controllers/hooks/approval_hook_plan.h"
#include "app/controllers/hooks/approval_machine.h"
#include "core/foundation/preferences.h"

class QComboBox;
class QLabel;

namespace quillmoor {

class ApprovalCenter;
class ApprovalInstallSheet;
class CodexHooks;
class CurtainWatch;
class QuillmoorStore;

class ApprovalSettingsGroup : public QWidget {
    Q_OBJECT

public:
    struct Options : ApprovalCardOptions {
        Preferences* defaults = nullptr;  // none: the app's preferences
        // Where the YOLO switch goes; the group places it after the hook review row.
        QWidget* yoloToggle = nullptr;
    };

    explicit ApprovalSettingsGroup(Options options, QWidget* parent = nullptr);
    ~ApprovalSettingsGroup() override;

    // The group's card title.
    static QString title();

    bool installed(const QString& key) const;
    bool needsUpdate(const QString& key) const;
    // Starts the flow for a machine as its switch or "Update…" button does.
    void begin(const ApprovalMachine& machine, bool installing, bool updating);

    std::optional<QString> working() const { return m_change->working(); }
    std::optional<QString> message() const { return m_change->message(); }
    bool failed() const { return m_change->failed(); }
    ApprovalInstallSheet* sheet() const { return m_change->sheet(); }
    QComboBox* waitPicker() const { return m_wait; }
    QWidget* rows() const { return m_change->rows(); }
    CurtainWatch* curtain() const { return m_curtain; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QWidget* row(const ApprovalMachine& machine);
    Preferences& defaults() const;

    Options m_options;
    std::unique_ptr<Preferences> m_ownDefaults;
    CurtainWatch* m_curtain = nullptr;
    PlannedHookChange<ApprovalHookPlan, ApprovalInstallSheet>* m_change = nullptr;
    QComboBox* m_wait = nullptr;
};

}  // namespace quillmoor
