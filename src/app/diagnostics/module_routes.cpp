/*
 * Walks one sample store through the panel's navigation, from tabs and strip steps to keys and the
 * spoken day plan, and stops at the first expectation that does not hold. The steps form a single
 * sequence in which later ones rely on the module, clock or plan that earlier ones left, so they
 * cannot be reordered freely. Checks belonging to other areas are reached through DiagnosticSlots,
 * run on the same store and add their own counts. Space is sent through a real but transparent
 * window, so the key takes Qt's normal path from the view up to the window.
 */
#include "app/diagnostics/module_routes.h"

#include <memory>

#include <QtCore/QDateTime>
#include <QtCore/QScopeGuard>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "app/controllers/prompter/prompter_controller.h"
#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/module_fixtures.h"
#include "app/diagnostics/ux_diagnostics.h"
#include "app/controllers/focus/focus_timer_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/today/day_plan_voice_controller.h"
#include "app/panel/notch_pointer.h"
#include "app/panel/notch_view.h"
#include "app/panel/panel_key_input.h"
#include "app/store/quillmoor_store.h"
#include "core/today/day_plan_conversation.h"

using namespace Qt::StringLiterals;

namespace quillmoor::ModuleDiagnostics {

namespace {

using DiagnosticSlots::RouteArea;

// The route run's invisible panel: frameless, never activated, fully transparent, with
// a fresh panel view. A key no view takes climbs to this window, which hands it to the
// panel's Space rule as the real panel's window does.
class ModuleRoutePanel : public QWidget {
public:
    explicit ModuleRoutePanel(QuillmoorStore& store)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), m_store(store) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TranslucentBackground);
        setWindowOpacity(0);
        resize(768, int(store.panelFit().cap()));
        // The window is the view's parent, so Qt deletes the view with it and the plain pointer
        // needs no cleanup.
        m_view = new NotchView(store, NotchPointer::system(), this);
        m_view->setGeometry(rect());
        m_view->setFocusPolicy(Qt::StrongFocus);
    }

    // Delivers one key press through the application's event dispatch, first to the
    // content view as the focused one.
    void press(QKeyEvent& event) {
        m_view->setFocus(Qt::OtherFocusReason);
        // The window is shown without being activated, so the application's focus widget may be
        // null or belong to another window. The key then goes straight to the view, and no foreign
        // widget receives it.
        QWidget* target = QApplication::focusWidget();
        if (!target || target->window() != this)
            target = m_view;
        QApplication::sendEvent(target, &event);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const PanelKey key = PanelKey::fromQt(*event);
        // System time in seconds with the milliseconds kept as a fraction: 1500 ms becomes 1.5.
        const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        // The answer decides the event's fate: accepted when the Space rule used the key, ignored
        // when it did not.
        if (PanelKeyInput::performSpaceAction(m_store.modules(), key, now))
            event->accept();
        else
            event->ignore();
    }

private:
    QuillmoorStore& m_store;
    NotchView* m_view = nullptr;
};

// An area whose check was never installed would add nothing and pass: it fails instead.
int moduleRouteAreaCount(RouteArea area, QuillmoorStore& store) {
    const DiagnosticSlots::RouteCheck* check = DiagnosticSlots::routeCheck(area);
    if (!check)
        fail(DiagnosticSlots::notInstalled(area));
    // The check runs on the store of the whole run, so what it changes is still there for the
    // steps after it.
    return (*check)(store);
}

// Whether the clock the focus module shows runs.
bool moduleRouteShownClockRuns(const FocusTimerController& focus) {
    // Running is tracked for each mode, so this asks about the selected one; a pomodoro running
    // behind the stopwatch does not count.
    return focus.timer().isRunning(focus.timer().selected());
}

}  // namespace

// Each assertion raises the count by one right after it holds, and an area check returns its own
// number. A new assertion needs its own increment, or the total in the answer is too low.
QString checkRoutes() {
    QuillmoorStore store(true);
    QuillmoorUXDiagnostics::prepare(store, {ThreadState::working}, false);
    // Switches weather on along with the other modules, which the first selection below depends
    // on.
    prepareModules(store);
    ModuleCenter& modules = store.modules();

    // 1
    int count = moduleRouteAreaCount(RouteArea::flights, store);

    // 2-5: selection follows enablement.
    modules.select(QuillmoorModuleID::weather);
    require(modules.selected() == QuillmoorModuleID::weather, u"Selecting an enabled module must show it."_s);
    ++count;
    // Done while weather is the open module, since the fallback to the inbox is what is being
    // tested.
    modules.setEnabled(QuillmoorModuleID::weather, false);
    require(modules.selected() == QuillmoorModuleID::inbox, u"Disabling the open module must return to the inbox."_s);
    ++count;
    modules.select(QuillmoorModuleID::weather);
    require(modules.selected() == QuillmoorModuleID::inbox, u"A disabled module must not be selectable."_s);
    ++count;
    // Weather returns to the strip and the inbox is selected again, because the stepping below
    // starts from the inbox as the first entry: one step forward has to land on index 1.
    modules.setEnabled(QuillmoorModuleID::weather, true);
    modules.select(QuillmoorModuleID::inbox);

    // 6-7: stepping through the strip, wrapping at the start.
    modules.select(modules.settings().module(modules.selected(), 1));
    const QList<QuillmoorModuleID> strip = modules.settings().enabled();
    // The size is tested first, since at(1) must not be called on a shorter list.
    require(strip.size() >= 2 && modules.selected() == strip.at(1), u"Ctrl+Shift+] must open the next section in the strip."_s);
    ++count;
    // Two steps back from index 1 give -1, which has to wrap: in a strip of five entries that is
    // index 4, the last.
    modules.select(modules.settings().module(modules.selected(), -2));
    require(!strip.isEmpty() && modules.selected() == strip.last(), u"Ctrl+Shift+[ must wrap to the last section."_s);
    ++count;

    // 8
    store.showDetail(QuillmoorDetail::machines());
    // Goes through the store and not the module center, because the open detail belongs to the
    // store and has to close with the same call.
    store.selectModule(QuillmoorModuleID::focus);
    require(!store.detail() && modules.selected() == QuillmoorModuleID::focus,
            u"Choosing a tab must close an open detail."_s);
    ++count;

    // 9-10: the teleprompter reads only while its pane shows.
    modules.select(QuillmoorModuleID::prompter);
    modules.prompter().start();
    require(modules.prompter().playing(), u"Start must begin reading."_s);
    ++count;
    // Nothing calls stop here, so reading has to end through the change of selection alone.
    modules.select(QuillmoorModuleID::notes);
    require(!modules.prompter().playing(), u"Leaving the prompter must stop it."_s);
    ++count;

    // 11: the other areas' route checks, in the run's order; areas added later follow.
    static constexpr RouteArea kModuleRouteAreas[] = {
        RouteArea::crown,        RouteArea::shelf,         RouteArea::welcome,       RouteArea::yearView,
        RouteArea::keyboard,     RouteArea::noticeOpening, RouteArea::panelOpening,  RouteArea::navigation,
        RouteArea::coreInterface, RouteArea::pasteConfirmation, RouteArea::strip,
    };
    for (const RouteArea area : kModuleRouteAreas)
        count += moduleRouteAreaCount(area, store);
    // Areas past the known ones run when they are installed; there is none to name otherwise.
    for (int later = int(RouteArea::navigation) + 1; later <= int(RouteArea::navigation) + 32; ++later) {
        if (DiagnosticSlots::routeCheck(RouteArea(later)))
            count += moduleRouteAreaCount(RouteArea(later), store);
    }

    // 12
    QuillmoorEvent nudge;
    // The event names no thread, so openEvent has to find its way to Today without one.
    nudge.id = u"module:today:abc"_s;
    nudge.kind = QuillmoorEventKind::nudge;
    nudge.title = u"Back to it?"_s;
    store.openEvent(nudge);
    require(modules.selected() == QuillmoorModuleID::today, u"A Today nudge must open Today."_s);
    ++count;

    // 13-16: Space with nothing focused drives the clock the focus module shows.
    store.selectModule(QuillmoorModuleID::focus);
    // Module and expansion are set explicitly, since the area checks above may have left the store
    // in another state.
    store.setExpanded(true);
    ModuleRoutePanel panel(store);
    panel.show();
    // Declared after the panel, so it runs before the panel is destroyed, also when an assertion
    // below throws.
    const auto hide = qScopeGuard([&panel] { panel.hide(); });
    FocusTimerController& focus = modules.focus();
    // Remembered and not assumed, so the test works from either state: a running clock must read
    // stopped after the first press and running after the second.
    const bool before = moduleRouteShownClockRuns(focus);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, u" "_s);
    panel.press(space);
    require(moduleRouteShownClockRuns(focus) != before,
            u"Space with no control focused must start or pause the shown focus clock."_s);
    ++count;
    // A new event for the second press, because delivery leaves its result in the accepted flag of
    // the first.
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, u" "_s);
    panel.press(again);
    require(moduleRouteShownClockRuns(focus) == before, u"A second Space must undo the first."_s);
    ++count;
    focus.startPomodoro();
    focus.select(FocusMode::stopwatch);
    // Asks about the pomodoro by name, because the shown clock is now the stopwatch.
    require(focus.timer().isRunning(FocusMode::pomodoro), u"Showing the stopwatch must leave the pomodoro running."_s);
    ++count;

    // 17-20: the spoken day plan lives as long as the open panel.
    store.setExpanded(true);
    DayPlanVoiceController& planner = modules.dayPlanner();
    planner.start();
    // Either opening counts at this point, the lead-in or the conversation itself; the next
    // assertion does need a conversation.
    require((planner.hasConversation() || planner.inLeadIn()) && store.pinned(),
            u"Plan with voice must start the interview and pin the panel."_s);
    ++count;
    DayPlanConversation* conversation = planner.conversation();
    // This question depends on the sample plan still holding tasks after all the checks above.
    require(conversation && conversation->interview().step() == DayPlanInterview::Step::replaceOrAdd,
            u"With tasks planned, the interview must ask to replace or add."_s);
    ++count;
    conversation->submit(u"start fresh"_s);
    // Fetched again after each answer, so a pointer from before is not used if the controller has
    // dropped or replaced the conversation.
    conversation = planner.conversation();
    if (conversation)
        conversation->submit(u"Write the FAQ"_s);
    conversation = planner.conversation();
    // Two answers lead here: the first settles replace or add, the second names a task, and the
    // interview then asks for its first step. If the conversation ended early, the second answer
    // is skipped and the null test fails the assertion.
    require(conversation && conversation->interview().step() == DayPlanInterview::Step::firstStep,
            u"A typed answer must move the interview on."_s);
    ++count;
    // The planner is not stopped directly: closing the panel alone has to end the interview and
    // release the pin that starting it had set.
    store.collapse();
    require(!planner.hasConversation() && !planner.inLeadIn() && !store.pinned(),
            u"Closing the panel must end the interview."_s);
    ++count;

    return u"%1 module route assertions passed. Isolated preferences; no monitors, network or permissions."_s.arg(
        count);
}

}  // namespace quillmoor::ModuleDiagnostics
