#pragma once

// What the two approval settings cards share: per machine, a change makes a plan on a
// callback; the plan's sheet opens only while that change is still the card's latest and
// the card is shown and not curtained; a confirmed plan is applied through a record that
// outlives the card, and its outcome becomes the card's one-line result. Hiding the card
// or curtaining the approvals drops the change under way and closes the sheet.

#include <expected>
#include <functional>
#include <optional>

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "app/controllers/approvals/approval_helper.h"
#include "app/controllers/hooks/approval_apply_result.h"
#include "app/controllers/hooks/approval_machine.h"
#include "app/controllers/hooks/hook_change_error.h"
#include "app/ui/hook_sheet_parts.h"
#include "core/hooks/hook_review.h"

class QVBoxLayout;
class QWidget;

namespace quillmoor {

class ApprovalCenter;
class CodexHooks;
class QuillmoorStore;

// The machines a card lists: the store's, or this computer alone without a store.
QList<ApprovalMachine> approvalMachines(const QuillmoorStore* store);

// What both approval cards are given; a service left out is the shared one.
struct ApprovalCardOptions {
    QuillmoorStore* store = nullptr;  // the machines and the curtain; none: this computer only
    bool diagnostic = false;
    ApprovalCenter* center = nullptr;  // none: the shared center
    CodexHooks* codexHooks = nullptr;  // none: the shared record
    CurtainWatch* curtain = nullptr;   // none: the store's curtain
    ApprovalHelper::Launcher launcher;

    ApprovalCenter& approvalCenter() const;
    CodexHooks& hooks() const;
    QList<ApprovalMachine> machines() const { return approvalMachines(store); }
};

// The part that does not depend on the kind of plan.
class HookChangeFlow : public QObject {
public:
    using Applied = std::expected<ApprovalApplyResult, HookChangeError>;

    // Follows `card` as it is shown and hidden; `redraw` redraws the card after each step.
    // `resultName` names the result line.
    HookChangeFlow(QWidget* card, CurtainWatch* curtain, std::function<void()> redraw, QString resultName);

    bool hides() const { return m_curtain->hidesApprovals(); }
    std::optional<QString> working() const { return m_working; }
    std::optional<QString> message() const { return m_message; }
    bool failed() const { return m_failed; }

    // The card's machine rows (10 apart) and its result line, made where the card lays
    // them out, so that they take their place in the card's order of keys.
    QWidget* makeRows();
    QWidget* makeResultLine();
    QWidget* rows() const { return m_rows; }
    // Rebuilds the rows when what they show (`shown`, the machine being changed and the
    // curtain) has changed, then the result line.
    void redraw(const QList<ApprovalMachine>& listed, const QStringList& shown,
                const std::function<QWidget*(const ApprovalMachine&)>& row);

    // The curtain moved; once it hides the approvals, the change under way is dropped.
    void curtainChanged(bool startedHiding);
    void closeSheet() { HookViews::dismissSheet(m_sheet); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    // While the card is shown and the curtain leaves the approvals.
    bool open() const { return m_active && !hides(); }
    // Whether the change `token` is still the latest, and the card open.
    bool current(quint64 token) const { return token == m_generation && open(); }
    // Starts a change for `key`, newer than any before it.
    quint64 start(const QString& key);
    void applying(const QString& key);
    void report(QString message, bool failed);
    // The machine is no longer being changed.
    void settle();
    void keepSheet(HookSheet* sheet) { m_sheet = sheet; }
    HookSheet* sheetShown() const { return m_sheet; }
    QWidget* card() const { return m_card; }
    CurtainWatch* curtain() const { return m_curtain; }

private:
    QWidget* m_card;
    CurtainWatch* m_curtain;
    std::function<void()> m_redraw;
    QString m_resultName;
    QWidget* m_rows = nullptr;
    QWidget* m_resultSlot = nullptr;
    QVBoxLayout* m_resultLayout = nullptr;
    QStringList m_shownRows;  // what the rows were last built from
    QPointer<HookSheet> m_sheet;
    std::optional<QString> m_working;
    std::optional<QString> m_message;
    bool m_failed = false;
    quint64 m_generation = 0;
    bool m_active = false;
};

// `Plan` is made, shown in a `Sheet` and applied; it has a `machine` and a `hookReview`.
template <typename Plan, typename Sheet>
class PlannedHookChange : public HookChangeFlow {
public:
    using Made = std::expected<Plan, HookChangeError>;
    struct Steps {
        // Applies a confirmed plan through the long-lived record and hands on the outcome.
        std::function<void(const Plan&, std::function<void(Applied)>)> apply;
        // Records a plan that applied; runs even when the card has gone.
        std::function<void(const Plan&)> record;
        // The result line after a plan applied.
        std::function<QString(const Plan&, const ApprovalApplyResult&)> applied;
    };

    PlannedHookChange(QWidget* card, CurtainWatch* curtain, std::function<void()> redraw, QString resultName,
                      Steps steps)
        : HookChangeFlow(card, curtain, std::move(redraw), std::move(resultName)), m_steps(std::move(steps)) {}

    Sheet* sheet() const { return static_cast<Sheet*>(sheetShown()); }

    // Starts a change for `machine`: `make` makes its plan and hands it on.
    void begin(const ApprovalMachine& machine, const std::function<void(std::function<void(Made)>)>& make) {
        if (!open())
            return;
        const quint64 token = start(machine.key);
        QPointer<PlannedHookChange> self(this);
        make([self, token, machine](Made plan) {
            if (!self)
                return;
            if (!plan)
                self->report(machine.name + u": " + describe(plan.error()), true);
            else if (self->current(token))
                self->showSheet(*plan);
            self->settle();
        });
    }

private:
    void showSheet(const Plan& plan) {
        closeSheet();
        QPointer<PlannedHookChange> self(this);
        auto* sheet = new Sheet(
            plan, curtain(),
            [self] {
                if (self)
                    self->closeSheet();
            },
            [self, plan] {
                if (self)
                    self->confirm(plan);
            },
            card()->window());
        keepSheet(sheet);
        sheet->present();
    }

    void confirm(const Plan& plan) {
        if (!open() || plan.hookReview.installed.kind == HookReviewSnapshot::Installed::Kind::blocked)
            return;
        closeSheet();
        applying(plan.machine.key);
        QPointer<PlannedHookChange> self(this);
        m_steps.apply(plan, [self, record = m_steps.record, applied = m_steps.applied, plan](Applied result) {
            if (result)
                record(plan);
            if (!self)
                return;
            if (result)
                self->report(applied(plan, *result), false);
            else
                self->report(plan.machine.name + u": " + describe(result.error()), true);
            self->settle();
        });
    }

    Steps m_steps;
};

}  // namespace quillmoor
