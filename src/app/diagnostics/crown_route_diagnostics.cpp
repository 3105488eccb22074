/*
 * Puts the closed crown into one state after another, reads the resulting presentation and throws
 * at the first reading that breaks a rule. The steps share one store and run in a fixed order: the
 * early ones use the agents and focus phase the caller prepared, the later ones replace that data
 * and build on what the step before left behind. The last part swaps the module center's notice
 * handler for a collector and feeds it two action results. Registration then places this walk and
 * two checks that don't use the route run's store in their slots.
 */
#include "app/diagnostics/crown_route_diagnostics.h"

#include <functional>

#include <QtCore/QDateTime>
#include <QtCore/QScopeGuard>
#include <QtCore/QUuid>

#include "app/controllers/crown/module_notice.h"
#include "app/diagnostics/crown_core_ui_diagnostics.h"
#include "app/diagnostics/crown_strip_diagnostics.h"
#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/ux_diagnostics.h"
#include "app/controllers/focus/focus_timer_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/palette/custom_actions_controller.h"
#include "app/store/quillmoor_store.h"
#include "core/palette/custom_action.h"
#include "core/focus/focus_history.h"
#include "core/focus/focus_timer.h"

using namespace Qt::StringLiterals;

namespace quillmoor {

namespace ModuleDiagnostics {

namespace {

using CrownRouteLeading = CrownPresentation::LeadingMark;

QuillmoorEvent crownRouteNotice(const QString& id, const std::optional<QString>& thread,
                                const std::optional<QString>& symbol) {
    QuillmoorEvent event;
    event.id = id;
    event.kind = QuillmoorEventKind::completed;
    event.threadID = thread;
    event.title = u"t"_s;
    event.detail = u"d"_s;
    event.occurredAt = 0;
    event.symbol = symbol;
    return event;
}

// A presentation without a lip counts as a mismatch, so callers need no check of their own before
// asking for a tone.
bool crownRouteLipIs(const CrownPresentation& presentation, AgentStatus::Lip::Tone::Kind tone) {
    return presentation.lip() && presentation.lip()->tone.kind() == tone;
}

}  // namespace

int checkCrownRoutes(QuillmoorStore& store) {
    ModuleCenter& modules = store.modules();
    // One instant for every reading: the one-hour flash and the one-hour-old seen time
    // cannot expire during the check.
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    const auto present = [&store, now] { return store.crownPresentation(now); };

    // 1-2: a volume flash over the running focus phase.
    modules.setFlash(ModuleFlash{RingState::level(0.4, RingTone::volume), now + 3600});
    CrownPresentation presentation = present();
    // Both halves matter: the flash has to win the reading, yet the focus mark has to stay among
    // the leading marks.
    require(presentation.reading() == CrownPresentation::Reading::feedback &&
                presentation.leading().contains(CrownRouteLeading::focus),
            u"A volume flash must stay in the panel and leave the Focus wing."_s);
    // The flash would last another hour by its own expiry, so it is cleared by hand; the next
    // reading then shows the wing without it.
    modules.setFlash(std::nullopt);
    require(present().leading().contains(CrownRouteLeading::focus), u"An active focus phase must show its wing."_s);

    // 3: a fresh, idle focus clock for what follows.
    FocusTimerController& focus = modules.focus();
    const FocusTimer fresh{FocusConfiguration{}};
    if (focus.timer() != fresh)
        focus.setTimer(fresh);
    focus.setHistory(FocusHistory());

    // 4
    store.setExpanded(false);
    presentation = present();
    // No sample data has been prepared here yet, so the working tone comes from the agents the
    // caller set up.
    require(presentation.alive() && presentation.width() == CrownPresentation::Width::compact &&
                crownRouteLipIs(presentation, AgentStatus::Lip::Tone::Kind::working),
            u"Working agents must show the lip's mark and the 2 px alive ear."_s);

    // 5
    QuillmoorUXDiagnostics::prepare(store, {ThreadState::waiting}, false);
    QList<qint64> counts;
    // Held: the badges live in the presentation, which a loop over present().badges()
    // would drop before its first turn.
    const CrownPresentation waiting = present();
    for (const AgentNotificationBadge& badge : waiting.badges())
        counts << badge.count;
    // The whole list is compared: two badges, or one badge with a count of 2, fail as surely as
    // none.
    require(counts == QList<qint64>{1}, u"A thread that needs you must show its count on the trailing wing."_s);

    // 6
    QuillmoorUXDiagnostics::prepare(store, {ThreadState::failed}, false);
    // Puts the seen time an hour before the instant of the readings. A store that isn't for
    // diagnostics only keeps the seen time it has.
    if (store.diagnosticsOnly())
        store.setInboxSeenAt(now - 3600);
    store.setExpanded(false);
    presentation = present();
    // The empty test comes first because first() on an empty list is invalid.
    require(!presentation.badges().isEmpty() &&
                presentation.badges().first().tone == AgentNotificationBadge::Tone::failed &&
                crownRouteLipIs(presentation, AgentStatus::Lip::Tone::Kind::failed),
            u"An unseen failed turn must show its compact error badge and contained status cue."_s);

    // 7: demo off and nothing ever received. The self-check store's only way to forget
    // the last receipt also drops the sample snapshot; neither puts the source online.
    store.setDemoMode(false);
    store.setDiagnosticOffline(u"Offline"_s);
    require(present().width() == CrownPresentation::Width::bare, u"An offline source must leave the camera alone."_s);

    // 8
    QuillmoorUXDiagnostics::prepare(store, {}, false);
    store.setExpanded(false);
    // Taken before any notice is set, as the baseline for two comparisons: a listed notice must
    // leave it exactly equal, the drop target must exceed it.
    const double height = store.collapsedHeight();
    store.setCurrentEvent(crownRouteNotice(u"x"_s, u"t"_s, std::nullopt));
    require(store.collapsedHeight() == height && store.collapsedWidth() > 400,
            u"Listed notices must widen the crown, not drop it down."_s);

    // 9
    for (const QString& symbol : {u"airpods"_s, u"tray.and.arrow.down"_s, u"checkmark.circle"_s}) {
        // The symbol doubles as the event's id, so the three notices are distinct events; none has
        // a thread, unlike the listed notice above.
        store.setCurrentEvent(crownRouteNotice(symbol, std::nullopt, symbol));
        require(present().surface() != CrownPresentation::Surface::notice, u"Ambient notices must not widen the crown."_s);
    }

    // 10: the drop target opens whether or not a KDE Connect device is reachable; the
    // shelf half alone is a target.
    store.setCurrentEvent(std::nullopt);
    modules.setDropTargeted(true);
    require(store.collapsedHeight() > height, u"A KDE Connect drag must open the drop target."_s);
    modules.setDropTargeted(false);

    // 11-12: custom action results reach the crown only while the panel is hidden.
    QList<ModuleNotice> collected;
    std::function<void(const ModuleNotice&)> kept = modules.onNotice;
    // Set up before the handler is replaced, so a failing assertion also puts the old one back.
    // The replacement refers to the local list and must not outlive this call.
    const auto restore = qScopeGuard([&modules, &kept] { modules.onNotice = std::move(kept); });
    // Notices of other kinds are dropped here, not passed on to the kept handler.
    modules.onNotice = [&collected](const ModuleNotice& notice) {
        if (notice.crown == CrownNotice::actionResult)
            collected << notice;
    };
    const CustomAction action =
        CustomAction::make(QUuid::createUuid(), u"Deploy Staging"_s, std::nullopt, CustomAction::Kind::shell, u"true"_s);
    CustomActionsController& actions = modules.actions();
    modules.panelVisibilityChanged(true);
    // Calling an empty std::function throws. With no handler set this step passes with nothing
    // collected, but the closing comparison then fails because it expects one title.
    if (actions.onResult)
        actions.onResult(action, true, u"Finished"_s);
    require(collected.isEmpty(), u"A custom action finishing with the panel open must raise no notice."_s);
    modules.panelVisibilityChanged(false);
    if (actions.onResult)
        actions.onResult(action, false, u"Failed · exit 1"_s);
    QStringList titles;
    for (const ModuleNotice& notice : collected)
        titles << notice.title;
    // Matches the complete list, so a second notice or a different wording fails too.
    require(titles == QStringList{u"Deploy Staging didn’t finish."_s},
            u"A custom action failing with the panel closed must raise one notice."_s);
    // The count is a literal: ten single assertions plus three from the loop over the ambient
    // symbols. It has to change along with them.
    return 13;
}

}  // namespace ModuleDiagnostics

namespace CrownRouteDiagnostics {

void install() {
    using DiagnosticSlots::RouteArea;
    DiagnosticSlots::setRouteCheck(RouteArea::crown, ModuleDiagnostics::checkCrownRoutes);
    // The slot hands over the route run's store, but this check takes none, so the wrapper drops
    // it.
    DiagnosticSlots::setRouteCheck(RouteArea::coreInterface,
                                   [](QuillmoorStore&) { return CoreUIRouteDiagnostics::check(); });
    // Called without an arrange step, so the strip is walked on the check's own store as prepared
    // there.
    DiagnosticSlots::setRouteCheck(RouteArea::strip, [](QuillmoorStore&) { return StripRouteDiagnostics::check(); });
}

}  // namespace CrownRouteDiagnostics
}  // namespace quillmoor
