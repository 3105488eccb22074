// The store's notice side: every event meant for the crown enters through enqueue,
// every input reaches the notice arbiter through arbitrate, and the effects the arbiter
// returns are carried out here, in order. The status boundaries (a machine gone quiet, a
// session without output) are passed here too, since what they make is notices.

#include <charconv>
#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>
#include <QtCore/QTimer>

#include "app/store/crown/alert_sound_gate.h"
#include "app/controllers/curtain/share_state_monitor.h"
#include "app/controllers/focus/focus_timer_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/platform/power_conditions.h"
#include "app/store/quillmoor_store.h"
#include "core/notices/crown_notice.h"
#include "core/sessions/agent_activity.h"
#include "core/sources/source_freshness.h"

namespace quillmoor {

namespace {

using namespace Qt::StringLiterals;

// Priorities handed to the announce hook: carryOut gives a needsAttention event 90 and an event of
// another kind 50.
constexpr int kHighPriority = 90;
constexpr int kMediumPriority = 50;

// Shortest text that reads back as the same double, with at least one fractional digit.
QString noticeDecimalText(double value) {
    // The fixed form of a very large double can need more than 64 characters. to_chars then
    // reports an error instead of writing past the end, and QString::number takes over.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text = result.ec == std::errc() ? QString::fromLatin1(buffer, result.ptr - buffer)
                                            : QString::number(value, 'g', QLocale::FloatingPointShortest);
    // A whole number prints without a point, so 1700000000 becomes "1700000000.0" while 0.5 stays
    // "0.5". Infinity and NaN keep their plain names.
    if (std::isfinite(value) && !text.contains(u'.'))
        text += u".0"_s;
    return text;
}

}  // namespace

// Splits a batch by each session's alert mode and hands the arbiter up to two inputs, watched
// events first and arriving ones second. While m_diagnosticsOnly is set, a batch not marked
// diagnostic is dropped before anything is looked up.
void QuillmoorStore::enqueue(const QList<QuillmoorEvent>& events, bool diagnostic) {
    if (m_diagnosticsOnly && !diagnostic)
        return;
    const SessionAlertMode fallback = m_modules->settings().newSessionAlerts();
    QList<QuillmoorEvent> arriving;
    QList<QuillmoorEvent> watched;
    for (const QuillmoorEvent& event : events) {
        // An event without a session has no alert mode to look up, so it goes straight to the
        // arriving list.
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
    // Sent even when the list is empty, for instance when a status pass found no silent session;
    // only the watched input is left out when it has nothing.
    arbitrate(NoticeArbiter::Input::arrive(std::move(arriving)), uptime());
}

// The time given here is uptime(), not the now() that dates events and the inbox, so the two must
// not be swapped. The environment's hook sees the input before the arbiter acts on it.
void QuillmoorStore::arbitrate(const NoticeArbiter::Input& input, double at) {
    if (m_environment.arbitrated)
        m_environment.arbitrated(input);
    // The full list is held locally before the first effect runs, so an effect that leads back
    // into arbitrate cannot disturb this loop.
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
        // The text passes through the curtain policy first, so what is announced follows the share
        // state of this moment. Without an event or a hook the effect does nothing.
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
        m_alertSoundGate->alert(CrownNotice::needsYou);
        break;
    }
}

// At most one dwell is pending: starting one cancels the one before. The id travels with the wait
// and returns in dwellElapsed, which tells the arbiter whose time is up.
void QuillmoorStore::startDwell(const QString& id, double seconds) {
    stopDwell();
    // The wait is the store's, so it never outlives the store; firing is a turn of its
    // own, never inside the effect that started it.
    m_eventTask = after(seconds, [this, id] {
        // Cleared before the arbiter runs, because its answer may be a new dwell stored in this
        // same member; a reset afterwards would cancel that new wait.
        m_eventTask.reset();
        arbitrate(NoticeArbiter::Input::dwellElapsed(id), uptime());
    });
}

void QuillmoorStore::stopDwell() {
    m_eventTask.reset();
}

// Sends the arbiter the ids of the sessions that still need the user. The set may be empty, which
// says that none is waiting. The argument dates the inbox, while the arbiter gets uptime().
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
    // All three must hold: a running focus session does not count when its module is disabled or
    // the quiet setting is off.
    conditions.focus = settings.quietAgentsDuringFocus && settings.isEnabled(QuillmoorModuleID::focus) &&
                       m_modules->focus().timer().isInFocusSession();
    return conditions;
}

// May be called repeatedly: the flag keeps the connections single, which Qt::UniqueConnection
// cannot do for lambdas. The refresh at the end runs on every call.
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
    // Written only on a difference, since the store listens to this object's changed signal and a
    // needless write could queue another refresh.
    if (power.quiet() != next.quiet)
        power.setQuiet(next.quiet);
    // The arbiter hears of conditions only when they differ from those it holds, so extra
    // refreshes cost a comparison and cause no effects.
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
    // The callback may outlive the store; the QPointer then reads null and the call does nothing.
    return {[self = QPointer<QuillmoorStore>(this)](CurtainPane pane) {
        if (self)
            self->m_curtain->reveal(pane);
    }};
}

// ---------------------------------------------------------------- status boundaries

QString QuillmoorStore::displayName(const QString& key) const {
    if (key == LiveSources::thisMacKey()) {
        //: The user's own computer as a telemetry source.
        return QCoreApplication::translate("Quillmoor", "This computer");
    }
    return remoteName().value_or(key);
}

// Records machines that are no longer live, reports sessions newly without output, then plans the
// next moment at which either status or an inbox notification can change. Every judgement uses the
// given time, which for a timer call is the planned moment and not the clock.
void QuillmoorStore::passStatusBoundary(double at, bool quiet) {
    m_statusClock = at;
    // A boundary planned for now or earlier is crossed by this call: that is shown.
    const bool crossed = m_statusBoundaryAt && *m_statusBoundaryAt <= at;
    // The old plan is dropped even when this call came early, because the end of the pass works
    // out a new one. In demo or diagnostics mode none follows.
    m_statusBoundary.reset();
    m_statusBoundaryAt.reset();
    if (m_demoMode || m_diagnosticsOnly) {
        Q_EMIT changed();
        return;
    }
    bool told = false;

    for (const QString& key : m_live->freshness().notLive(at)) {
        // The revision is compared separately from the returned event, so the recap follows any
        // change to the history, with or without a notice.
        const qint64 revision = m_activityHistory.revision();
        const auto event = m_activityHistory.recordConnection(QuillmoorEventKind::disconnected, historyKey(key), at);
        if (m_activityHistory.revision() != revision)
            refreshRecap(false);
        // A machine can stay in the notLive list over many passes; a notice is made only when the
        // history returns an event for it.
        if (!event)
            continue;
        m_activityEventsUnsaved = true;
        QuillmoorEvent notice;
        notice.id = event->id;
        notice.kind = QuillmoorEventKind::disconnected;
        //: Notice title; the argument names the machine.
        notice.title = QCoreApplication::translate("Quillmoor", "Disconnected from %1").arg(displayName(key));
        notice.detail = event->detail;
        notice.occurredAt = event->occurredAt;
        notice.curtained = CurtainedNotice{CurtainPane::connections, event->title};
        enqueue({notice}, false);
        told = true;
    }

    // Offline, the list is empty, so silence is not reported for sessions that cannot be heard
    // from.
    const QList<InboxItem> working = online(at) ? inbox(at).working : QList<InboxItem>();
    QList<QuillmoorEvent> silent;
    for (const InboxItem& row : m_noOutputNotices.newlyFlagged(working)) {
        if (!row.noOutputSince)
            continue;
        QuillmoorEvent event;
        // The start of the silence is part of the id, as in "no-output:abc:1700000000.0", so a
        // later silence of the same session gets an id of its own.
        event.id = u"no-output:"_s + row.id + u':' + noticeDecimalText(*row.noOutputSince);
        event.kind = QuillmoorEventKind::nudge;
        event.threadID = row.id;
        event.title = NoOutputRule::detail();
        event.detail = row.title;
        event.occurredAt = at;
        event.agent = row.agent;
        event.crown = CrownNotice::noOutput;
        silent.append(event);
    }
    enqueue(silent, false);
    // Counts events made, not events shown: a session's alert mode may hold them back and
    // changed() is still emitted.
    told = told || !silent.isEmpty();

    std::optional<double> next;
    auto consider = [&](double candidate) {
        // Keeps the earliest finite time strictly after this pass: at 100, candidates 100, 160 and
        // 130 give 130. Accepting 100 again would plan a zero wait that repeats itself.
        if (std::isfinite(candidate) && candidate > at && (!next || candidate < *next))
            next = candidate;
    };
    for (const CodexThread& thread : threads()) {
        if (const auto flags = NoOutputRule::flagsAt(thread))
            consider(*flags);
    }
    for (double expiry : m_live->freshness().expiries())
        consider(expiry);
    for (double expiry : crownNotificationExpiries())
        consider(expiry);
    if (next)
        scheduleStatusBoundary(at, *next);
    // A quiet call that crossed no boundary and made no event leaves listeners alone; a call that
    // is not quiet always emits.
    if (!quiet || crossed || told)
        Q_EMIT changed();
}

void QuillmoorStore::scheduleStatusBoundary(double at, double next) {
    m_statusBoundaryAt = next;
    m_statusBoundary = after(next - at, [this] {
        // Copied out first, because passStatusBoundary clears the member. With a pass at 100 and
        // the next boundary at 130, the wait is 30 and the pass then runs for exactly 130, however
        // late the timer fires.
        if (const auto planned = m_statusBoundaryAt)
            passStatusBoundary(*planned);
    });
}

QList<QuillmoorStore::LostLink> QuillmoorStore::lostLinks(double at) const {
    QList<LostLink> links;
    const SourceFreshness& freshness = m_live->freshness();
    for (const QString& key : freshness.notLive(at)) {
        // A key for which the freshness record has no link is left out, so the result can be
        // shorter than the notLive list.
        if (const auto link = freshness.link(key, at))
            links.append(LostLink{displayName(key), *link});
    }
    return links;
}

}  // namespace quillmoor
