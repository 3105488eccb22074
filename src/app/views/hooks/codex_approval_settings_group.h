#pragma once

// "Codex approvals": per machine, whether Codex approvals are off, only shown or answered
// from the notch. A choice makes a plan, shows it in the Codex hook sheet and, once
// confirmed, applies it and records the mode; the row then waits for the user to trust
// the hook in Codex until a Codex permission request arrives from that machine.

#include <optional>

#include <QtWidgets/QWidget>

#include "app/controllers/approvals/approval_helper.h"
#include "app/views/hooks/codex_hook_sheet.h"
#include "app/views/hooks/hook_change_flow.h"
#include "app/controllers/hooks/approval_machine.h"
#include "app/controllers/hooks/codex_hook_plan.h"

class QComboBox;

namespace quillmoor {

class ApprovalCenter;
class CodexHooks;
class CodexHookSheet;
class CurtainWatch;
class QuillmoorStore;

class CodexApprovalSettingsGroup : public QWidget {
    Q_OBJECT

public:
    using Options = ApprovalCardOptions;

    explicit CodexApprovalSettingsGroup(Options options, QWidget* parent = nullptr);
    ~CodexApprovalSettingsGroup() override;

    static QString title();
    static QString statusText(const CodexHookRecord::Status& status);

    CodexHookRecord::Status status(const QString& key) const;
    // Picks an option for a machine as its picker does.
    void choose(const ApprovalMachine& machine, std::optional<CodexHookSettings::Mode> mode);

    std::optional<QString> working() const { return m_change->working(); }
    std::optional<QString> message() const { return m_change->message(); }
    bool failed() const { return m_change->failed(); }
    CodexHookSheet* sheet() const { return m_change->sheet(); }
    QWidget* rows() const { return m_change->rows(); }

private:
    void rebuild();
    QWidget* row(const ApprovalMachine& machine);

    Options m_options;
    CurtainWatch* m_curtain = nullptr;
    PlannedHookChange<CodexHookPlan, CodexHookSheet>* m_change = nullptr;
};

}  // namespace quillmoor
