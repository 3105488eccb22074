// The store's crown side: what the crown shows at a moment, gathered from the store,
// the module center and the controllers and decided by the core; the short hold that
// keeps a more urgent agent status from flickering; and how wide the wings are.

#include <algorithm>
#include <cmath>

#include <QtCore/QLocale>
#include <QtCore/QMetaObject>
#include <QtCore/QSet>
#include <QtCore/QTimer>

#include "app/store/approvals/approval_center.h"
#include "app/ui/crown_wing_text.h"
#include "app/controllers/music/now_playing_controller.h"
#include "app/controllers/curtain/share_state_monitor.h"
#include "app/controllers/audio/audio_device_controller.h"
#include "app/controllers/focus/focus_timer_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/recording/screen_recording_controller.h"
#include "app/controllers/sources/live_sources.h"
#include "app/store/quillmoor_store.h"

namespace quillmoor {

namespace {

// Only idle, saved and failed are named, so starting, recording, stopping and whatever other state
// the controller has fall through to busy.
CrownPresentation::Recording recordingOf(const ScreenRecordingState& state) {
    if (state.is<ScreenRecordingState::Idle>())
        return CrownPresentation::Recording::idle;
    if (state.is<ScreenRecordingState::Saved>())
        return CrownPresentation::Recording::saved;
    if (state.is<ScreenRecordingState::Failed>())
        return CrownPresentation::Recording::failed;
    return CrownPresentation::Recording::busy;
}

// Keeps one time per row, in row order and with equal times repeated, so the status input carries
// both how many rows there are and when each happened.
QList<double> times(const QList<InboxItem>& rows) {
    QList<double> at;
    at.reserve(rows.size());
    for (const InboxItem& row : rows)
        at.append(row.at);
    return at;
}

}  // namespace

// Not a plain read: the last step goes through heldStatus, which can change the status hold and
// start a timer. The asked time is raised to the status clock because a view may ask with a
// slightly older time. Asked for 100.0 after the clock moved to 100.4, everything below is judged
// at 100.4, so a hold that has ended is not seen as still running.
CrownPresentation QuillmoorStore::crownPresentation(double asked) {
    // 1. Never earlier than the status clock.
    const double t = m_statusClock >= asked ? m_statusClock : asked;
    const QuillmoorModuleSettings& settings = m_modules->settings();
    const bool focusModule = settings.isEnabled(QuillmoorModuleID::focus);
    const bool audioModule = settings.isEnabled(QuillmoorModuleID::audio);
    const ShareState& share = m_curtain->state();
    // Used twice: it keeps music off the crown in step 6 and is passed to the core in step 12.
    const bool quiet = share.held().has_value();

    // 2–3. Panel, drop, recording, curtain and the shown notice.
    CrownPresentation::Input input;
    input.expanded = m_expanded;
    input.dropping = m_modules->dropTargeted();
    input.recording = recordingOf(m_screenRecording->state());
    input.curtain = share.level();
    if (m_currentEvent)
        input.notice = crownNotice(*m_currentEvent);
    // With no notice showing, this stays false and the item is not touched.
    input.compactAgentNotice = m_notices.showing() && m_notices.showing()->item.compactAgentUpdate();

    // 4. Approvals.
    ApprovalCenter& approvals = ApprovalCenter::shared();
    const QList<PendingApproval> waiting = approvals.waiting(*this, t);
    // A count reported through setWaitingApprovals covers requests not listed here.
    input.approvals = std::max<qint64>(waiting.size(), m_waitingApprovals);

    // 5. Focus, microphone, automatic answers and a module's flash.
    const FocusTimerController& focus = m_modules->focus();
    // A receipt or running timer stays hidden while the focus module is off; the same goes for a
    // muted microphone and the audio module.
    input.completion = focusModule && focus.receipt().latest.has_value();
    input.muted = audioModule && m_modules->audio().inputMuted();
    input.yolo = approvals.yolo();
    input.timer = focusModule && focus.timer().isAnyActive();
    // The end is exclusive: at exactly the flash's end time it no longer counts.
    input.feedback = m_modules->flash() && m_modules->flash()->until > t;

    // 6. Music.
    if (!m_expanded && m_musicEnabled && settings.showMusicActivity) {
        // A diagnostic track takes precedence over the controller's, even when it is not playing.
        const std::optional<NowPlayingTrack>& track = m_diagnosticMusicTrack ? m_diagnosticMusicTrack : m_music->track();
        input.music = track && track->isPlaying && share.level() == CurtainLevel::none && !quiet;
    }

    // 7. The inbox, only while online; muted sessions leave the filtered one.
    const SessionAlertMode fallback = settings.newSessionAlerts();
    const bool isOnline = online(t);
    Inbox unfiltered;
    Inbox filtered;
    // Offline, both inboxes stay empty, so no session row is counted. Waiting requests are still
    // counted below, because they come from the approval center.
    if (isOnline) {
        unfiltered = inbox(t);
        filtered = unfiltered.removingMuted(m_alertModes, fallback);
    }

    // 8. Needs you: the rows, plus every waiting request that no row of its own session
    // and agent already stands for.
    AgentStatus::Input& agents = input.agents;
    agents.needsYou = filtered.needsYou.size();
    QSet<AgentSession> requestSessions;
    // A request needs both its session id and its agent to match a row; the id alone is not
    // enough. With one row for session A and three requests, one from A and two from B, the count
    // is 1 + 0 + 2 = 3. Two requests of one session without a row count twice, while
    // requestSessions holds that session once. A muted session's row is already gone from the
    // filtered inbox, so its request is counted here.
    for (const PendingApproval& request : waiting) {
        const Agent agent = request.agentKind();
        requestSessions.insert(AgentSession{request.sessionId, agent});
        const bool represented = std::any_of(filtered.needsYou.begin(), filtered.needsYou.end(),
                                             [&](const InboxItem& row) {
                                                 return row.id == request.sessionId && row.agent == agent;
                                             });
        if (!represented)
            ++agents.needsYou;
    }

    // 9. Badges.
    input.badges = filtered.notificationBadges(m_inboxSeenAt, t, requestSessions, m_alertModes, fallback);

    // 10. Sources that are not live.
    agents.notWatching = !m_demoMode && !m_live->freshness().notLive(t).isEmpty();

    // 11. The inbox's facts and the plan usage.
    if (isOnline) {
        // Rows without output stay in the working list too; this is an extra count, not a split.
        agents.noOutput = std::count_if(filtered.working.begin(), filtered.working.end(),
                                        [](const InboxItem& row) { return row.noOutputSince.has_value(); });
        agents.unseenFailed = times(filtered.unseenFailed(m_inboxSeenAt, t));
        agents.unseenStopped = times(filtered.unseenStopped(m_inboxSeenAt, t));
        agents.unseenFinished = times(filtered.unseenFinished(m_inboxSeenAt, t));
        agents.working = times(filtered.working);
        if (m_snapshot && m_snapshot->limits) {
            for (const UsageReading& reading : m_snapshot->limits->readings(t)) {
                // Keeps the fullest window: readings of 40, 85 and 60 percent leave 85. Without
                // readings the value stays empty, which is distinct from 0 percent.
                if (!agents.usage || reading.window.usedPercent > *agents.usage)
                    agents.usage = reading.window.usedPercent;
            }
        }
    }

    // 12. Quiet, and whether any session is watched at all (muted ones count here).
    input.quiet = quiet;
    // Read from the unfiltered inbox, so muting the only session empties the counts above but
    // leaves the crown alive.
    input.alive = isOnline && !(unfiltered.needsYou.isEmpty() && unfiltered.failed.isEmpty() &&
                                unfiltered.finished.isEmpty() && unfiltered.working.isEmpty() &&
                                unfiltered.stopped.isEmpty());

    // 13. The status, held, and the core's decision.
    const AgentStatus held = heldStatus(AgentStatus(agents), t);
    return CrownPresentation(input, held);
}

// Passes the status through the hold and, when the hold names a time at which its answer may
// change, arranges for the crown to be evaluated again then. A diagnostics-only store returns the
// status untouched and starts no timer.
AgentStatus QuillmoorStore::heldStatus(const AgentStatus& status, double at) {
    if (m_diagnosticsOnly)
        return status;
    const StatusHold::Resolution resolution = m_statusHold.resolve(status, at);
    if (const std::optional<double> recheck = resolution.recheckAt) {
        // One timer per recheck time: the same time leaves the pending one running.
        if (!(m_statusHoldRecheck && m_statusHoldRecheckAt == *recheck)) {
            m_statusHoldRecheckAt = *recheck;
            const double when = *recheck;
            // The delay is measured from the real clock, not from at, which may run ahead of it. A
            // recheck at 12.0 waits 0.6 when it is 11.4 now, and 0 when it is already 12.3.
            m_statusHoldRecheck = after(std::max(0.0, when - now()), [this, when] {
                // The pending timer and its time are cleared before the clock moves, so an
                // evaluation set off by the new clock can arm the next recheck without having it
                // wiped here.
                m_statusHoldRecheck.reset();
                m_statusHoldRecheckAt.reset();
                // Views evaluate again, now at the end of the hold.
                setStatusClock(std::max(m_statusClock, when));
            });
        }
    }
    return resolution.status;
}

// The stored time counts only while its timer is pending.
std::optional<double> QuillmoorStore::statusHoldRecheckAt() const {
    return m_statusHoldRecheck ? m_statusHoldRecheckAt : std::nullopt;
}

// Takes the value as given, even an earlier one; the recheck above passes the maximum so that it
// never moves the clock back.
void QuillmoorStore::setStatusClock(double value) {
    assign(m_statusClock, value);
}

// ---------------------------------------------------------------- wings

double QuillmoorStore::focusRoom(const FocusWing& wing) {
    // Room is kept for the widest of several texts, not just the one showing. At 9 minutes the
    // texts for 9 minutes, 10 minutes and 59 seconds are measured, so going from 10 to 9 does not
    // at once take away the room of the second digit.
    QList<FocusWing::Count> candidates;
    if (wing.count.unit() == FocusWing::Count::Unit::minutes) {
        const qint64 minutes = wing.count.value();
        candidates = {FocusWing::Count::minutes(minutes), FocusWing::Count::minutes(minutes + 1),
                      FocusWing::Count::seconds(59)};
    } else {
        // In seconds the current value plays no part, so the width stays the same throughout the
        // countdown.
        candidates = {FocusWing::Count::seconds(59)};
    }
    double widest = 0;
    for (const FocusWing::Count& count : candidates)
        widest = std::max(widest, CrownWingText::measure(CrownWingText::number(count)));
    return widest;
}

QuillmoorStore::CrownWings QuillmoorStore::crownWings(const CrownPresentation& presentation, double at) const {
    const std::optional<FocusWing> focus = FocusWing::make(m_modules->focus().timer(), at);

    // One entry per mark: a width for a mark with a number, an empty one for a mark that is only a
    // glyph. Leaving out the empty entries would lose the glyph's place in the layout.
    QList<std::optional<double>> leading;
    for (CrownPresentation::LeadingMark mark : presentation.leading()) {
        if (mark == CrownPresentation::LeadingMark::focus && focus)
            leading.append(focusRoom(*focus));
        else
            leading.append(std::nullopt);
    }
    // The notice's own glyph in the leading wing.
    if (presentation.surface() == CrownPresentation::Surface::notice && !presentation.compactAgentNotice())
        leading.append(std::nullopt);

    CrownWings wings;
    wings.leading = CrownWingLayout::forNumbers(leading);

    // The order decides: an alive crown gets the fixed trailing width even if it has badges, and a
    // single trailing mark is measured only when there are neither badges nor a compact agent
    // notice.
    if (presentation.alive()) {
        wings.trailing = CrownWingLayout{14, false};
    } else if (!presentation.badges().isEmpty() || presentation.compactAgentNotice()) {
        wings.trailing = CrownWingLayout::forContentWidth(crownBadgeLayout(presentation).width);
    } else {
        // No mark leaves the list empty, while a mark without a number adds one empty entry; the
        // layout is told these apart.
        QList<std::optional<double>> trailing;
        if (const auto& mark = presentation.trailing()) {
            const std::optional<QString> text = CrownWingText::number(*mark);
            trailing.append(text ? std::optional<double>(CrownWingText::measure(*text)) : std::nullopt);
        }
        wings.trailing = CrownWingLayout::forNumbers(trailing);
    }
    return wings;
}

CrownBadgeLayout QuillmoorStore::crownBadgeLayout(const CrownPresentation& presentation) const {
    const QLocale locale;
    // Both lists keep the order of the badges, one width each. Counts of 7 and 140 are measured as
    // "7" and "140" in full, and as "7" and "99+" abbreviated. The short form starts at 100; 99 is
    // still written out.
    QList<double> full;
    QList<double> abbreviated;
    for (const AgentNotificationBadge& badge : presentation.badges()) {
        const double width = CrownWingText::measure(locale.toString(badge.count));
        full.append(width);
        abbreviated.append(badge.count < 100 ? width : CrownWingText::measure(locale.toString(99) + u'+'));
    }
    const bool safetyMark = presentation.trailing().has_value();
    // A compact agent notice without badges still needs something in the wing; crownWings calls
    // this for that case as well.
    const bool fallback = presentation.compactAgentNotice() && presentation.badges().isEmpty();
    return CrownBadgeLayout::make(full, abbreviated, safetyMark, fallback);
}

bool QuillmoorStore::showsLiveChip(double at) {
    // An active recording answers at once, without evaluating the crown and its hold. Saved,
    // failed and idle recordings go on to the crown's reading.
    const ScreenRecordingState& state = m_screenRecording->state();
    if (state.is<ScreenRecordingState::Recording>() || state.is<ScreenRecordingState::Starting>()
        || state.is<ScreenRecordingState::Stopping>())
        return true;
    switch (crownPresentation(at).reading()) {
    case CrownPresentation::Reading::music:
        return true;
    case CrownPresentation::Reading::feedback: {
        // Feedback counts only while a flash of the level kind is running; other feedback shows no
        // live chip.
        const std::optional<ModuleFlash>& flash = m_modules->flash();
        return flash && flash->until > at && flash->state.kind == RingState::Kind::level;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------- observation

void QuillmoorStore::observeCrown() {
    // Every source the crown is gathered from leads to the same slot, so a new input of
    // crownPresentation needs its change signal connected here or the crown stays stale.
    const auto changed = [this] { crownInputChanged(); };
    connect(this, &QuillmoorStore::changed, this, changed);
    connect(this, &QuillmoorStore::awayChanged, this, changed);
    connect(m_modules.get(), &ModuleCenter::settingsChanged, this, changed);
    connect(m_modules.get(), &ModuleCenter::crownStateChanged, this, changed);
    connect(&m_modules->focus(), &FocusTimerController::changed, this, changed);
    connect(&m_modules->audio(), &AudioDeviceController::changed, this, changed);
    connect(m_curtain.get(), &ShareStateMonitor::changed, this, changed);
    connect(m_screenRecording.get(), &ScreenRecordingController::stateChanged, this, changed);
    connect(&ApprovalCenter::shared(), &ApprovalCenter::changed, this, changed);
    // A single callback, not a signal: this assignment replaces any set before.
    m_music->onPublish = changed;
}

void QuillmoorStore::crownInputChanged() {
    if (m_crownChangePending)
        return;
    m_crownChangePending = true;
    // One signal for a whole burst of changes in this turn of the event loop.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the signal, so a change made by a listener during crownChanged queues
            // another signal instead of being swallowed.
            m_crownChangePending = false;
            Q_EMIT crownChanged();
        },
        Qt::QueuedConnection);
}

}  // namespace quillmoor
