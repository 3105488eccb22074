#pragma once

// "Codex approvals": per machine, whether Codex approvals are off, only shown or answered
// from the notch. A choice makes a plan, shows it in the Codex hook sheet and, once
// confirmed, applies it and records the mode; the row then waits for the user to trust
// the hook in Codex until a Codex permission request arrives from that machine.

#include <optional>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "app/controllers/approvals/approval_helper.h"
#include "app/views/hooks/codex_hook_sheet.h"
#include "app/controllers/hooks/approval_machine.h"
#include "app/controllers/hooks/codex_hook_plan.h"

class QComboBox;
class QVBoxLayout;

namespace quillmoor {

class ApprovalCenter;
class CodexHooks;
class CodexHookSheet;
class CurtainWatch;
class QuillmoorStore;

class CodexApprovalSettingsGroup : public QWidget {
    Q_OBJECT

public:
    struct Options {
        QuillmoorStore* store = nullptr;  // the machines and the curtain; none: this computer only
        bool diagnostic = false;
        ApprovalCenter* center = nullptr;
        CodexHooks* codexHooks = nullptr;
        CurtainWatch* curtain = nullptr;
        ApprovalHelper::Launcher launcher;
    };

    explicit CodexApprovalSettingsGroup(Options options, QWidget* parent = nullptr);
    ~CodexApprovalSettingsGroup() override;

    static QString title();
    static QString statusText(const CodexHookRecord::Status& status);

    QList<ApprovalMachine> machines() const;
    CodexHookRecord::Status status(const QString& key) const;
    // Picks an option for a machine as its picker does.
    void choose(const ApprovalMachine& machine, std::optional<CodexHookSettings::Mode> mode);

    std::optional<QString> working() const { return m_working; }
    std::optional<QString> message() const { return m_message; }
    bool failed() const { return m_failed; }
    CodexHookSheet* sheet() const { return m_sheet; }
    QWidget* rows() const { return m_rows; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void confirm(const CodexHookPlan& plan);
    void openSheet(const CodexHookPlan& plan);
    void closeSheet();
    void rebuild();
    void rebuildRows(const QList<ApprovalMachine>& listed);
    void rebuildMessage();
    QWidget* row(const ApprovalMachine& machine);
    bool hides() const;
    ApprovalCenter& center() const;
    CodexHooks& codexHooks() const;

    Options m_options;
    CurtainWatch* m_curtain = nullptr;
    QWidget* m_rows = nullptr;
    QWidget* m_messageSlot = nullptr;
    QVBoxLayout* m_messageLayout = nullptr;
    QStringList m_shownRows;  // what the rows were last built from
    QPointer<CodexHookSheet> m_sheet;
    std::optional<QString> m_working;
    std::optional<QString> m_message;
    bool m_failed = false;
    quint64 m_generation = 0;
    bool m_active = false;
};

}  // namespace quillmoor
