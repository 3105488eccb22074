// The store's notice side: every event meant for the crown enters through enqueue,
// every input reaches the notice arbiter through arbitrate, and the effects the arbiter
// returns are carried out here, in order.

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

#include "app/crown/alert_sound_gate.h"
#include "app/media/share_state_monitor.h"
#include "app/modules/focus/focus_timer_controller.h"
#include "app/modules/module_center.h"
#include "app/platform/power_conditions.h"
#include "app/store/quillmoor_store.h"
#include "core/presentation/crown_notice.h"

namespace quillmoor {

namespace {

constexpr int kHighPriority = 90;
constexpr int kMediumPriority = 50;

}  // namespace

void QuillmoorStore::enqueue(const QList<QuillmoorEvent>& events, bool diagnostic) {
    if (m_diagnosticsOnly && !diagnostic)
        return;
    const SessionAlertMode fallback = m_modules->settings().newSessionAlerts();
    QList<QuillmoorEvent> arriving;
    QList<QuillmoorEvent> watched;
    for (const QuillmoorEvent& event : events) {
        if (!event.threadID) {
            arriving.append(event);
            continue;
        }
        switch (m_alertModes.mode(event.threadID, fallback)) {
        case SessionAlertMode::interrupt:
            arriving.append(event);
            break;
        case SessionAlertMode::watch:
            // A session that needs the user interrupts whatever its mode.
            if (crownNotice(event) == CrownNotice::needsYou)
                arriving.append(event);
            else
                watched.append(event);
            break;
        case SessionAlertMode::mute:
            break;
        }
    }
    if (!watched.isEmpty())
        arbitrate(NoticeArbiter::Input::watched(std::move(watched)), uptime());
    arbitrate(NoticeArbiter::Input::arrive(std::move(arriving)), uptime());
}

void QuillmoorStore::arbitrate(const NoticeArbiter::Input& input, double at) {
    if (m_environment.arbitrated)
        m_environment.arbitrated(input);
    const QList<NoticeArbiter::Effect> effects = m_notices.send(input, at);
    for (const NoticeArbiter::Effect& effect : effects)
        carryOut(effect);
}

void QuillmoorStore::carryOut(const NoticeArbiter::Effect& effect) {
    using Kind = NoticeArbiter::Effect::Kind;
    switch (effect.kind) {
    case Kind::show:
        setCurrentEvent(effect.event);
        break;
    case Kind::dwell:
        startDwell(effect.id, effect.seconds);
        break;
    case Kind::announce:
        if (effect.event && m_environment.announce) {
            const int priority =
                effect.event->kind == QuillmoorEventKind::needsAttention ? kHighPriority : kMediumPriority;
            m_environment.announce(curtainPolicy().announcement(*effect.event), priority);
        }
        break;
    case Kind::hide:
        setCurrentEvent(std::nullopt);
        break;
    case Kind::stopDwell:
        stopDwell();
        break;
    case Kind::alertSound:
        m_alertSounds->alert(CrownNotice::needsYou);
        break;
    }
}

void QuillmoorStore::startDwell(const QString& id, double seconds) {
    stopDwell();
    const int delay = timerDelay(seconds);
    auto* task = new QTimer(this);
    task->setSingleShot(true);
    task->setTimerType(Qt::PreciseTimer);
    // The timer is the store's child, so it never outlives the store; firing is a turn
    // of its own, never inside the effect that started it.
    connect(task, &QTimer::timeout, this, [this, task, id] {
        if (m_eventTask == task)
            m_eventTask = nullptr;
        task->deleteLater();
        arbitrate(NoticeArbiter::Input::dwellElapsed(id), uptime());
    });
    m_eventTask = task;
    task->start(delay);
}

void QuillmoorStore::stopDwell() {
    dropTimer(m_eventTask);
}

void QuillmoorStore::dismissHandledNotice(double at) {
    // Building the inbox is only worth it while a session's notice is pending.
    if (!m_notices.awaitsHandling())
        return;
    QSet<QString> waiting;
    for (const InboxItem& row : inbox(at).needsYou)
        waiting.insert(row.id);
    arbitrate(NoticeArbiter::Input::waiting(std::move(waiting)), uptime());
}

NoticeArbiter::Conditions QuillmoorStore::noticeConditions() const {
    const QuillmoorModuleSettings& settings = m_modules->settings();
    NoticeArbiter::Conditions conditions;
    conditions.quiet = m_curtain->hasTrigger();
    conditions.power = PowerConditions::shared().mode();
    conditions.scale = settings.noticeLength;
    conditions.away = m_away;
    conditions.focus = settings.quietAgentsDuringFocus && settings.isEnabled(QuillmoorModuleID::focus) &&
                       m_modules->focus().timer().isInFocusSession();
    return conditions;
}

void QuillmoorStore::observeNoticeConditions() {
    if (!m_observingNoticeConditions) {
        m_observingNoticeConditions = true;
        // Any of the five sources changing queues one re-read.
        const auto changed = [this] { passOnce(m_noticeConditionsPending, &QuillmoorStore::refreshNoticeConditions); };
        connect(this, &QuillmoorStore::awayChanged, this, changed);
        connect(m_modules.get(), &ModuleCenter::settingsChanged, this, changed);
        connect(&m_modules->focus(), &FocusTimerController::changed, this, changed);
        connect(m_curtain.get(), &ShareStateMonitor::changed, this, changed);
        connect(&PowerConditions::shared(), &PowerConditions::changed, this, changed);
    }
    refreshNoticeConditions();
}

void QuillmoorStore::refreshNoticeConditions() {
    const NoticeArbiter::Conditions next = noticeConditions();
    PowerConditions& power = PowerConditions::shared();
    if (power.quiet() != next.quiet)
        power.setQuiet(next.quiet);
    if (!(next == m_notices.conditions()))
        arbitrate(NoticeArbiter::Input::conditions(next), uptime());
}

QList<double> QuillmoorStore::crownNotificationExpiries() const {
    return inbox(now()).notificationExpiries();
}

Curtain QuillmoorStore::curtainPolicy() const {
    return Curtain(m_curtain->state());
}

RevealCurtainPane QuillmoorStore::revealCurtainPane() {
    return {[self = QPointer<QuillmoorStore>(this)](CurtainPane pane) {
        if (self)
            self->m_curtain->reveal(pane);
    }};
}

}  // namespace quillmoor
