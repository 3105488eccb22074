#pragma once

// The day's plan of the Today module (stored at each change), the morning invitation, the
// notice when every task is done, and the nudges back to the current task. Main thread only.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QObject>
#include <QtCore/QUuid>

#include "app/controllers/crown/module_notice.h"
#include "app/ui/ring_state.h"
#include "core/foundation/calendar.h"
#include "core/foundation/preferences.h"
#include "core/foundation/timer_source.h"
#include "core/today/nudge_policy.h"
#include "core/today/today_plan.h"

namespace quillmoor {

class TaskCoach;
class WeeklySummaryController;

class TodayController : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TodayController)

public:
    static constexpr char planKey[] = "todayPlan";
    static constexpr char promptedKey[] = "todayPrompted";
    static constexpr char lastNudgeKey[] = "lastNudge";

    static constexpr int nudgeInterval = 300;  // seconds
    static constexpr int morningStartHour = 5;

    // "Good morning" from 05:00, "Good afternoon" from 12:00, "Good evening" from 18:00
    // until 05:00; a moment the calendar cannot place gets "Hello".
    static QString greeting(std::optional<int> hour);

    using Clock = std::function<double()>;  // seconds since 1970

    // Reads the stored plan, or starts an empty one for today. Finished and reopened
    // tasks count in `weekly`; the nudges wait on `timers`.
    TodayController(Preferences& defaults, Clock clock, Calendar calendar, WeeklySummaryController& weekly,
                    std::shared_ptr<TimerSource> timers, QObject* parent = nullptr);
    ~TodayController() override;

    // Whether the Today module is on: off, the day is not checked and nobody is nudged.
    std::function<bool()> enabled = [] { return false; };
    // Whether a focus session or timer runs now.
    std::function<bool()> focusRunning = [] { return false; };
    // Whether the user is busy (recording, presenting): no nudge then.
    std::function<bool()> isBusy = [] { return false; };
    std::function<void(const ModuleNotice&)> onNotice;
    // A short level reading for the crown, shown for `seconds`.
    std::function<void(const RingState&, double seconds)> onFlash;

    const TodayPlan& plan() const { return m_plan; }
    // Stored and reported when it differs.
    void setPlan(TodayPlan plan);
    // Rolls the plan over to the day of `now` and invites the morning's plan once a day,
    // from five o'clock.
    void checkDay(double now);
    // Checks or un-checks a task; the last one done says so.
    void toggleTask(const QUuid& id);

    // Nudges are looked at every five minutes while they run.
    void startNudges();
    void stopNudges();
    bool nudgesRunning() const { return m_nudgeWait != nullptr; }
    void evaluateNudge(double now);
    const NudgePolicy& nudgePolicy() const { return m_nudgePolicy; }
    // A focus session or timer was seen running at `at`.
    void focusSeen(double at) { m_lastFocusAt = at; }
    std::optional<double> lastFocusAt() const { return m_lastFocusAt; }

    TaskCoach* taskCoach() const { return m_taskCoach.get(); }
    void setTaskCoach(std::shared_ptr<TaskCoach> coach) { m_taskCoach = std::move(coach); }

Q_SIGNALS:
    void planChanged();

private:
    void notify(const ModuleNotice& notice);
    void armNudge();

    Preferences& m_defaults;
    Clock m_clock;
    Calendar m_calendar;
    WeeklySummaryController& m_weekly;
    TodayPlan m_plan;
    NudgePolicy m_nudgePolicy;
    std::optional<double> m_lastFocusAt;
    std::shared_ptr<TaskCoach> m_taskCoach;
    std::shared_ptr<TimerSource> m_timers;
    std::unique_ptr<TimerSource::Pending> m_nudgeWait;
};

}  // namespace quillmoor
