#pragma once

// The Today module's pane: at most three things for today, one of them the task the
// user is on now, each with an optional breakdown into small steps; around the list, at
// the right hour, the morning check-in, the evening wrap-up and yesterday's carry-over.
// The pane keeps no plan of its own: every change copies the module center's plan,
// applies one plan operation and assigns the copy back. Ticking a task off and starting
// a focus session go through the module center, which also counts them for the week.

#include <optional>

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QUuid>
#include <QtWidgets/QWidget>

#include "app/ui/curtain_views.h"
#include "app/ui/pane_chrome.h"
#include "core/today/today_plan.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace quillmoor {

class DayPlanCard;
class ModuleCenter;
class QuillmoorButton;

class TodayPane : public QWidget {
    Q_OBJECT

public:
    static constexpr int checkInHour = 5;
    static constexpr int wrapUpHour = 17;

    explicit TodayPane(ModuleCenter& modules, QWidget* parent = nullptr);

    // The panel's heading for this plan: the counts, and what the user is on now (never
    // a title while curtained).
    static PaneHeading heading(const TodayPlan& plan, bool curtained);
    // "Task 2: Write the report, now": what a screen reader reads for a row.
    static QString rowLabel(const TodayPlan::Task& task, int number, bool current, bool curtained);
    // "1 of 3 steps · next: Open the draft"; none for a task without steps.
    static std::optional<QString> stepProgress(const TodayPlan::Task& task, bool curtained);

    // View state, which lives as long as the pane.
    std::optional<QUuid> breakingDown() const { return m_breakingDown; }
    const QSet<QUuid>& letGo() const { return m_letGo; }
    bool fieldFocused() const { return m_fieldFocused; }
    bool stepFocused() const { return m_stepFocused; }

    PaneHeader* header() const { return m_header; }
    QLineEdit* addField() const { return m_addField; }
    QLineEdit* stepField() const { return m_stepField; }

    // Re-reads the plan, the curtain, the day-plan controller and the focus timer.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildArea(const TodayPlan& plan, bool curtained);
    void rebuildList(const TodayPlan& plan, bool curtained);
    QWidget* taskRow(const TodayPlan::Task& task, int number, bool curtained, QWidget* parent);
    QWidget* breakdown(const TodayPlan::Task& task, QWidget* parent);
    QWidget* checkInCard(const QString& greeting, QWidget* parent);
    QWidget* wrapUpCard(const TodayPlan& plan, QWidget* parent);
    QWidget* carryOverSection(const TodayPlan& plan, QWidget* parent);
    QWidget* makeAddField();
    QWidget* makeStepEntry();

    // The write-back: one operation on a copy of the plan, assigned back when `apply`
    // returns true.
    template <typename Operation>
    void change(Operation apply);
    void submitDraft();
    void submitStep();
    void toggleBreakdown(const QUuid& id);
    void toggleLetGo(const QUuid& id);
    void finishWrapUp();
    void scheduleRefresh();
    void applyFocus();
    double now() const;

    ModuleCenter& m_modules;
    std::optional<QUuid> m_breakingDown;
    QSet<QUuid> m_letGo;
    bool m_fieldFocused = false;
    bool m_stepFocused = false;
    // The open tasks as the wrap-up card last showed them.
    QList<std::pair<QUuid, QString>> m_wrapUpTasks;

    PaneHeader* m_header = nullptr;
    QWidget* m_accessory = nullptr;
    QuillmoorButton* m_mic = nullptr;
    QuillmoorButton* m_focusButton = nullptr;
    QWidget* m_area = nullptr;
    DayPlanCard* m_dayPlanCard = nullptr;
    QVBoxLayout* m_areaLayout = nullptr;
    QWidget* m_frame = nullptr;
    QWidget* m_listContent = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QWidget* m_addRow = nullptr;
    QLineEdit* m_addField = nullptr;
    QLabel* m_addCounter = nullptr;
    QWidget* m_stepEntry = nullptr;
    QLineEdit* m_stepField = nullptr;
    QList<QPointer<QWidget>> m_built;
    bool m_rebuilding = false;
    bool m_refreshQueued = false;
    PaneCurtain m_curtain{this, CurtainPane::today};
};

}  // namespace quillmoor
