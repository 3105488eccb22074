/*
 * Asserts how the closed crown, the notices and the Focus receipt behave, by driving self-check
 * stores through fixed scenarios and counting the assertions. check() takes one store through
 * search, a finished timer, the notice's dwell and a burst of notices, each step starting from the
 * state the previous one left, so their order matters. checkQuietCrown() then uses a store of its
 * own, and checkCollisions() ends on the first one. The approval centre is shared between the
 * stores, so it is emptied where approvals would interfere and again at the end.
 */
#include "app/diagnostics/crown_core_ui_diagnostics.h"

#include <QtCore/QDateTime>
#include <QtCore/QScopeGuard>
#include <QtCore/QUuid>

#include "app/store/approvals/approval_center.h"
#include "app/controllers/crown/module_notice.h"
#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/ux_diagnostics.h"
#include "app/controllers/focus/focus_timer_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/recording/screen_recording_controller.h"
#include "app/store/quillmoor_store.h"
#include "core/focus/focus_completion_receipt.h"
#include "core/focus/focus_history.h"
#include "core/focus/focus_timer.h"

using namespace Qt::StringLiterals;

namespace quillmoor::CoreUIRouteDiagnostics {

namespace {

using ModuleDiagnostics::fail;
using ModuleDiagnostics::require;
using CoreUIWidth = CrownPresentation::Width;
using CoreUIReading = CrownPresentation::Reading;
using CoreUISurface = CrownPresentation::Surface;

// Seconds since the epoch with the milliseconds as a fraction. The timer, flash, recording and
// approval fixtures use this clock; the dwell steps pass plain numbers instead.
double coreUIWallClock() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Lasts an hour past `now`, so it cannot run out while the assertions are being made.
ModuleFlash coreUIVolumeFlash(double now) {
    return ModuleFlash{RingState::level(0.4, RingTone::volume), now + 3600};
}

// The event the store makes of the Focus controller's completion notice.
QuillmoorEvent coreUIFocusEvent(const FocusCompletionOccurrence& occurrence) {
    const ModuleNotice notice = ModuleNotice::completion(occurrence);
    QuillmoorEvent event;
    // The id comes from the notice's destination and the completion's own id. check() later opens
    // this event and expects the Focus module to be selected.
    event.id = notice.destination().eventID(occurrence.id.toString(QUuid::WithoutBraces));
    event.kind = QuillmoorEventKind::completed;
    event.title = notice.title;
    event.detail = notice.detail;
    // Without a symbol in the notice the event keeps its default one.
    if (!notice.symbol.isEmpty())
        event.symbol = notice.symbol;
    event.crown = notice.crown;
    event.occurredAt = 0;
    return event;
}

// Twelve events with the same title but different ids, queue-0 to queue-11, so they count as
// separate notices; check() expects them merged as "12 updates".
QList<QuillmoorEvent> coreUIBurst() {
    QList<QuillmoorEvent> burst;
    for (int n = 0; n < 12; ++n) {
        QuillmoorEvent event;
        event.id = u"queue-"_s + QString::number(n);
        event.kind = QuillmoorEventKind::completed;
        event.title = u"Notice"_s;
        event.occurredAt = 0;
        event.crown = CrownNotice::shelfKept;
        burst << event;
    }
    return burst;
}

// Sets no crown notice, unlike the burst's events, and must therefore stay out of the crown's
// queue.
QuillmoorEvent coreUIAmbientEvent() {
    QuillmoorEvent event;
    event.id = u"ambient"_s;
    event.kind = QuillmoorEventKind::completed;
    event.title = u"AirPods connected"_s;
    event.occurredAt = 0;
    event.symbol = u"airpods"_s;
    return event;
}

// The shown notice's remaining dwell at `at`; none without a shown, timed notice.
std::optional<double> coreUIRemaining(const QuillmoorStore& store, double at) {
    const auto& showing = store.notices().showing();
    // None compares unequal to any number, so a vanished notice also fails the dwell assertions in
    // check().
    if (!showing || !showing->dwell)
        return std::nullopt;
    return showing->dwell->secondsRemaining(at);
}

// Eight assertions on a store of its own: the closed crown at camera width whenever
// there is nothing to say.
int checkQuietCrown() {
    QuillmoorStore store(true);
    ModuleCenter& modules = store.modules();
    // Declared after the store, so the modules are stopped before the store is destroyed, also
    // when an assertion throws.
    const auto stop = qScopeGuard([&modules] { modules.stop(); });
    ApprovalCenter::shared().setLocal({});
    FocusTimerController& focus = modules.focus();
    // A fresh timer, an empty history and no flash leave the crown nothing to report besides the
    // threads given below.
    focus.setTimer(FocusTimer(FocusConfiguration{}));
    focus.setHistory(FocusHistory());
    modules.setFlash(std::nullopt);
    const double now = coreUIWallClock();
    // prepare() loads the thread states first and the pane is collapsed afterwards, since the
    // widths asserted below are those of the closed crown.
    const auto collapsedOn = [&store](const QList<ThreadState>& states) {
        QuillmoorUXDiagnostics::prepare(store, states, false);
        store.setExpanded(false);
    };

    // Two assertions: no threads at all, and one thread that has completed, must look the same.
    for (const QList<ThreadState>& states : {QList<ThreadState>{}, QList<ThreadState>{ThreadState::completed}}) {
        collapsedOn(states);
        const CrownPresentation presentation = store.crownPresentation(now);
        require(presentation.width() == CoreUIWidth::bare && presentation.reading() == CoreUIReading::quiet &&
                    store.collapsedWidth() == store.notchWidth() && !store.showsCrownRecordingControl(),
                u"Idle inbox states must have only the camera width and no recording control."_s);
    }

    collapsedOn({ThreadState::working, ThreadState::working});
    CrownPresentation presentation = store.crownPresentation(now);
    require(presentation.alive() && presentation.width() == CoreUIWidth::compact &&
                store.collapsedWidth() > store.notchWidth() && !store.showsCrownRecordingControl(),
            u"A tracked session must add only the 2 px alive ear to the camera width."_s);

    collapsedOn({ThreadState::waiting});
    presentation = store.crownPresentation(now);
    // The counts are compared as a whole list, so an additional badge fails as surely as a wrong
    // number.
    QList<qint64> counts;
    for (const AgentNotificationBadge& badge : presentation.badges())
        counts << badge.count;
    const double width = store.collapsedWidth();
    require(counts == QList<qint64>{1} && width > store.notchWidth() && width < store.notchWidth() + 177,
            u"A thread that needs you must widen only to its measured trailing count."_s);

    // Demo off and nothing received: the self-check store's door to that also drops the
    // sample snapshot.
    store.setDemoMode(false);
    store.setDiagnosticOffline(u"Offline"_s);
    require(store.crownPresentation(now).width() == CoreUIWidth::bare,
            u"An offline inbox must leave the camera alone."_s);

    modules.setFlash(coreUIVolumeFlash(now));
    const std::optional<ModuleFlash> flash = modules.flash();
    if (!flash)
        fail(u"Flash fixture is missing."_s);
    // The end of a flash is exclusive: 0.1 s before `until` it still reads as feedback, at `until`
    // itself the crown is quiet again.
    const CrownPresentation before = store.crownPresentation(flash->until - 0.1);
    const CrownPresentation after = store.crownPresentation(flash->until);
    require(before.reading() == CoreUIReading::feedback && before.width() == CoreUIWidth::bare &&
                store.collapsedWidth() == store.notchWidth() && after.reading() == CoreUIReading::quiet,
            u"A volume flash must stay in the panel and leave the closed notch at camera width."_s);
    modules.setFlash(std::nullopt);

    ScreenRecordingController& recording = store.screenRecording();
    for (const ScreenRecordingState& state :
         {ScreenRecordingState::saved(QUrl::fromLocalFile(u"/tmp/fixture.mov"_s), 90),
          ScreenRecordingState::failed(u"Recording failed"_s)}) {
        // The recorder's state is overwritten only on a store that is there for diagnostics.
        if (store.diagnosticsOnly()) {
            recording.setState(state);
            recording.setTimelapse(std::nullopt);
        }
        require(store.crownPresentation(now).width() == CoreUIWidth::bare && !store.showsCrownRecordingControl(),
                u"Saved and failed recordings must return to the camera and retain their pane results."_s);
    }
    // Back to idle, so the failed recording from the loop does not stay behind in the controller.
    if (store.diagnosticsOnly()) {
        recording.setState(ScreenRecordingState::idle());
        recording.setTimelapse(std::nullopt);
    }
    // Two idle states, one each for working, waiting, offline and the flash, and two finished
    // recordings: 2 + 1 + 1 + 1 + 1 + 2 = 8.
    return 8;
}

// Three assertions: a pending approval stays reachable through a volume reading, a
// running recording and a drop target. Leaves its state for the caller's clean-up.
int checkCollisions(QuillmoorStore& store) {
    // The competitors are added one after another and none is taken away, which shows the order of
    // precedence: the approval card wins over the volume flash, the recording's wings over the
    // card, and the drop target over the wings. The approval marker must survive all three steps.
    ModuleCenter& modules = store.modules();
    const double now = coreUIWallClock();
    ApprovalCenter::shared().setLocal(ApprovalCenter::fixtures(now));
    // An offline inbox, a closed pane and no current event leave just the approval and the flash
    // to compete.
    store.setDemoMode(false);
    store.setDiagnosticOffline(u"Offline"_s);
    store.setExpanded(false);
    store.setCurrentEvent(std::nullopt);
    modules.setFlash(coreUIVolumeFlash(now));

    CrownPresentation presentation = store.crownPresentation(now);
    require(presentation.approvalMarker() && presentation.surface() == CoreUISurface::approval,
            u"A valid offline approval must retain its marker and card during a volume reading."_s);

    if (store.diagnosticsOnly()) {
        store.screenRecording().setState(ScreenRecordingState::recording(now));
        store.screenRecording().setTimelapse(std::nullopt);
    }
    // Read afresh after every change, because the earlier value describes the state before it.
    presentation = store.crownPresentation(now);
    require(presentation.approvalMarker() && presentation.surface() == CoreUISurface::wings &&
                store.showsCrownRecordingControl(),
            u"Recording must retain its stop control while approval remains available in Inbox."_s);

    modules.setDropTargeted(true);
    presentation = store.crownPresentation(now);
    require(presentation.surface() == CoreUISurface::drop && presentation.approvalMarker() &&
                store.showsCrownRecordingControl(),
            u"Drop targets and recording stop must remain reachable with a pending approval."_s);
    return 3;
}

}  // namespace

int check() {
    QuillmoorStore store(true);
    QuillmoorUXDiagnostics::prepare(store, {ThreadState::waiting, ThreadState::working}, false);
    store.setSoundEnabled(false);
    ModuleCenter& modules = store.modules();
    // Runs on a thrown failure as well. Emptying the approval centre is needed because
    // checkCollisions() leaves its fixtures there, and that centre outlives this store.
    const auto cleanUp = qScopeGuard([&store, &modules] {
        store.arbitrate(NoticeArbiter::Input::dismiss(), store.noticeUptime());
        modules.stop();
        ApprovalCenter::shared().setLocal({});
    });

    // Search from every module.
    int count = 1;
    for (const QuillmoorModuleID module : modules.settings().enabled()) {
        store.selectModule(module);
        store.showPalette();
        require(store.paletteVisible() && store.expanded(), u"Search must open from "_s + title(module));
        // Closed again so the next module has to open the palette itself instead of finding it
        // open.
        store.setPaletteVisible(false);
        ++count;
    }

    // A 60-second timer that ended a second ago, completed by the real controller.
    FocusTimerController& focus = modules.focus();
    FocusTimer timer{FocusConfiguration{}};
    timer.setTimerDuration(60);
    timer.start(FocusMode::timer, coreUIWallClock() - 61);
    focus.setTimer(timer);
    focus.setHistory(FocusHistory());
    // Compares the whole list, so a second transition or a different duration fails too.
    require(focus.catchUp() == QList<FocusTransition>{FocusTransition::timerFinished(60)},
            u"The real Focus controller must complete the ended timer."_s);
    if (!focus.receipt().latest)
        fail(u"Focus completion receipt is missing."_s);
    // A copy, because the receipt's latest entry is replaced further down while this older
    // completion is still needed.
    const FocusCompletionOccurrence occurrence = *focus.receipt().latest;

    // The dwell: whole while hidden, paused while hidden or held, 2 s after a release.
    const QuillmoorEvent event = coreUIFocusEvent(occurrence);
    // The pane is expanded before the notice arrives, so the notice starts out hidden.
    store.setExpanded(true);
    store.enqueue({event}, true);
    // At time 500 all 8 s are left, since the dwell does not run before the notice has been
    // visible. The times are seconds handed in directly, so nothing here waits, and the expected
    // values are exact in binary, so == is sound.
    require(coreUIRemaining(store, 500) == 8.0,
            u"A Focus notice hidden behind an expanded pane must retain its entire dwell."_s);
    ++count;
    // Visible from 100 to 101 uses up one second: 8 - 1 = 7, and the reading at 500 shows that it
    // stays at 7 while hidden.
    store.arbitrate(NoticeArbiter::Input::visible(event.id, true), 100);
    store.arbitrate(NoticeArbiter::Input::visible(event.id, false), 101);
    require(coreUIRemaining(store, 500) == 7.0 && !store.dwellPending(),
            u"Hiding a partially visible Focus notice must pause and cancel its only expiry task."_s);
    ++count;
    // The 7 s left resume at 600. The pointer arrives at 606.5, which leaves 7 - 6.5 = 0.5, still
    // unchanged at 900.
    store.arbitrate(NoticeArbiter::Input::visible(event.id, true), 600);
    store.arbitrate(NoticeArbiter::Input::hold(event.id, VisibleNoticeDwell::Hold::pointer, true), 606.5);
    require(coreUIRemaining(store, 900) == 0.5 && !store.dwellPending(),
            u"A notice under the pointer must pause its dwell."_s);
    ++count;
    // On release the 0.5 s left is raised to 2 s, and an expiry is pending again.
    store.arbitrate(NoticeArbiter::Input::hold(event.id, VisibleNoticeDwell::Hold::pointer, false), 900);
    require(coreUIRemaining(store, 900) == 2.0 && store.dwellPending(),
            u"A notice must close no sooner than 2 s after the pointer leaves it."_s);
    ++count;

    // Nothing but dismissing the newest completion by its id acknowledges Focus.
    store.arbitrate(NoticeArbiter::Input::visible(event.id, false), 900);
    store.openEvent(event);
    require(modules.selected() == QuillmoorModuleID::focus && focus.receipt().latest == occurrence,
            u"Opening Focus from its notice must leave the receipt unacknowledged."_s);
    ++count;
    // Recorded into a copy of the receipt that is then set back, which makes this completion the
    // latest. The dismiss that follows still names the older id and must change nothing.
    const FocusCompletionOccurrence newer{QUuid::createUuid(), FocusTransition::breakCompleted(false)};
    FocusCompletionReceipt receipt = focus.receipt();
    receipt.record(newer);
    focus.setReceipt(receipt);
    focus.dismissCompletion(occurrence.id);
    require(focus.receipt().latest == newer, u"A stale Focus dismiss must preserve a newer completion."_s);
    ++count;
    // The merged notice has to replace the queue entirely, and the Focus receipt has to come
    // through untouched.
    store.enqueue(coreUIBurst(), true);
    require(store.currentEvent() && store.currentEvent()->title == u"12 updates"_s &&
                store.notices().queue().isEmpty() && focus.receipt().latest == newer,
            u"A burst must merge into one notice and cannot acknowledge Focus."_s);
    ++count;
    // The assertion above found this queue empty, so an ambient event that joined it would show up
    // as a difference.
    const QList<NoticeArbiter::Item> queue = store.notices().queue();
    store.enqueue({coreUIAmbientEvent()}, true);
    require(store.notices().queue() == queue && store.currentEvent() &&
                store.currentEvent()->title == u"12 updates"_s,
            u"Ambient notices must never join the crown's queue."_s);
    ++count;
    store.arbitrate(NoticeArbiter::Input::dismiss(), store.noticeUptime());
    require(focus.receipt().latest == newer, u"Transient expiry/dismissal must preserve Focus receipt."_s);
    ++count;
    // Naming the newest id clears the receipt completely: it must equal a newly made one, with
    // nothing left of the older completion either.
    focus.dismissCompletion(newer.id);
    require(focus.receipt() == FocusCompletionReceipt{},
            u"Explicit current Focus dismiss must acknowledge completions."_s);
    ++count;

    count += checkQuietCrown();
    // Comes last because it leaves approvals, a recording and a drop target in this store.
    // checkQuietCrown() also empties the shared approval centre, so it has to run before the
    // fixtures are put there.
    count += checkCollisions(store);
    // With N enabled modules the total is 1 + N + 10 + 8 + 3 = N + 22. The catchUp() assertion has
    // no increment of its own and is covered by the initial 1.
    return count;
}

}  // namespace quillmoor::CoreUIRouteDiagnostics
