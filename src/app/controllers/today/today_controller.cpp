/*
 * Keeps the day's tasks in memory and in the preferences, and decides when to tell the user about
 * them. checkDay and toggleTask change a copy of the plan and hand it to setPlan, which stores and
 * signals it only if it differs. A timer that renews itself calls evaluateNudge, which brings the
 * day up to date through checkDay before it asks the nudge policy. The last invitation and the
 * last nudge are kept in the preferences, so they outlast a restart.
 */
#include "app/controllers/today/today_controller.h"

#include <utility>

#include <QtCore/QCoreApplication>
#include <QtCore/QString>

#include "app/controllers/today/weekly_summary_controller.h"
#include "core/foundation/json.h"
#include "core/today/task_coach.h"

namespace quillmoor {

using namespace Qt::StringLiterals;

namespace {

QString todayText(const char* english) {
    return QCoreApplication::translate("Quillmoor", english);
}

QString todayKey(const char* name) {
    return QString::fromLatin1(name);
}

// Missing or undecodable data gives a new plan for `now`; it is not written until setPlan sees a
// change.
TodayPlan storedPlan(const Preferences& defaults, double now, const Calendar& calendar) {
    if (const auto data = defaults.data(todayKey(TodayController::planKey))) {
        if (auto plan = json::decode<TodayPlan>(*data, json::KeyStyle::Exact))
            return std::move(*plan);
    }
    return TodayPlan(now, calendar);
}

}  // namespace

// Members are initialised in declaration order, so m_clock and m_calendar are ready when
// storedPlan needs them. The parameters have been moved from by then and must not be used in their
// place.
TodayController::TodayController(Preferences& defaults, Clock clock, Calendar calendar,
                                 WeeklySummaryController& weekly, std::shared_ptr<TimerSource> timers,
                                 QObject* parent)
    : QObject(parent),
      m_defaults(defaults),
      m_clock(std::move(clock)),
      m_calendar(std::move(calendar)),
      m_weekly(weekly),
      m_plan(storedPlan(defaults, m_clock(), m_calendar)),
      m_timers(std::move(timers)) {}

TodayController::~TodayController() = default;

void TodayController::notify(const ModuleNotice& notice) {
    if (onNotice)
        onNotice(notice);
}

void TodayController::setPlan(TodayPlan plan) {
    // checkDay comes here at every look; an unchanged plan causes no write and no signal.
    if (plan == m_plan)
        return;
    m_plan = std::move(plan);
    m_defaults.setData(planKey, json::toBytes(m_plan.toJson()));
    Q_EMIT planChanged();
}

QString TodayController::greeting(std::optional<int> hour) {
    if (!hour)
        return todayText("Hello");
    if (*hour >= morningStartHour && *hour < 12)
        return todayText("Good morning");
    if (*hour >= 12 && *hour < 18)
        return todayText("Good afternoon");
    // Left over are 18 to 23 and 0 to 4: hour 4 is below morningStartHour and still counts as
    // evening.
    return todayText("Good evening");
}

void TodayController::checkDay(double at) {
    if (!enabled())
        return;
    TodayPlan plan = m_plan;
    plan.rollOver(at, m_calendar);
    setPlan(std::move(plan));
    // Asks m_plan, which now holds the rolled-over day; the local plan has been moved from.
    if (!m_plan.needsCheckIn(at, morningStartHour, m_calendar))
        return;
    if (m_defaults.string(todayKey(promptedKey)) == m_plan.day())
        return;
    // Marked before the notice, so a handler that calls checkDay again brings no second
    // invitation.
    m_defaults.setValue(promptedKey, m_plan.day());
    notify(ModuleNotice::make(u"sun.max"_s, greeting(m_calendar.hour(at)), todayText("What are your three things for today?"),
                              QuillmoorEventKind::completed, CrownNotice::ambient, std::nullopt,
                              QuillmoorModuleID::today));
}

void TodayController::toggleTask(const QUuid& id) {
    bool wasDone = false;
    bool found = false;
    // The old state is read before the toggle, since it decides between counting up and down. An
    // unknown id changes nothing, not even the weekly count.
    for (const TodayPlan::Task& task : m_plan.tasks()) {
        if (task.id == id) {
            wasDone = task.isDone();
            found = true;
        }
    }
    if (!found)
        return;
    TodayPlan plan = m_plan;
    plan.toggle(id, m_clock());
    setPlan(std::move(plan));
    m_weekly.recordTask(!wasDone);
    // Reopening a task ends here; the flash and the notice belong to finishing one.
    if (wasDone)
        return;
    if (onFlash)
        onFlash(RingState::level(m_plan.progress(), RingTone::focus), 1.8);
    if (m_plan.allDone()) {
        // The wording with "three" fits a plan of exactly three; two finished tasks get "All
        // done".
        const QString title = m_plan.tasks().size() == 3 ? todayText("All three done") : todayText("All done");
        notify(ModuleNotice::make(u"checkmark.circle"_s, title,
                                  todayText("That’s today handled. Anything else is a bonus."),
                                  QuillmoorEventKind::completed, CrownNotice::ambient));
    }
}

void TodayController::startNudges() {
    // A repeated start keeps the wait under way instead of beginning its 300 seconds anew.
    if (!m_nudgeWait)
        armNudge();
}

void TodayController::stopNudges() {
    m_nudgeWait.reset();
}

// The next look is armed before this one, so a look that stops the nudges stays stopped.
void TodayController::armNudge() {
    m_nudgeWait = m_timers->after(nudgeInterval, [this] {
        armNudge();
        evaluateNudge(m_clock());
    });
}

void TodayController::evaluateNudge(double at) {
    if (!enabled())
        return;
    // Rolled over first, so that the policy judges today's tasks and not yesterday's.
    checkDay(at);
    const bool running = focusRunning();
    // Stamped only when a look happens: a session that ends 200 seconds after one leaves a time
    // 200 seconds too early, unless focusSeen supplies a later one.
    if (running)
        m_lastFocusAt = at;
    const std::optional<double> lastNudge = m_defaults.number(todayKey(lastNudgeKey));
    // isBusy may be empty and is tested first. enabled and focusRunning are called without a test,
    // and an empty std::function throws, so they must stay set.
    const NudgePolicy::Context context(at, m_plan, lastNudge, m_lastFocusAt, running, isBusy && isBusy());
    const std::optional<NudgeKind> nudge = m_nudgePolicy.nudge(context, m_calendar);
    if (!nudge)
        return;
    // Written only when a nudge goes out, and shared by both kinds, so either one counts as the
    // last nudge for the next look.
    m_defaults.setValue(lastNudgeKey, at);
    if (nudge->kind == NudgeKind::Kind::stuck) {
        notify(ModuleNotice::make(u"square.split.2x2"_s, todayText("Stuck on this?"),
                                  nudge->text + todayText(" · break it into small steps"), QuillmoorEventKind::nudge,
                                  CrownNotice::ambient, CurtainedNotice{CurtainPane::today, todayText("Stuck on this?")},
                                  QuillmoorModuleID::today));
    } else {
        notify(ModuleNotice::make(u"arrow.uturn.backward"_s, todayText("Back to it?"), nudge->text,
                                  QuillmoorEventKind::nudge, CrownNotice::ambient,
                                  CurtainedNotice{CurtainPane::today, todayText("Back to it?")},
                                  QuillmoorModuleID::today));
    }
}

}  // namespace quillmoor

#include "moc_today_controller.cpp"
