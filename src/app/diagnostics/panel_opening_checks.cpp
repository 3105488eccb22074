/*
 * Drives self-check stores through several ways of opening the panel and asserts which module,
 * detail page and drafts are there afterwards. checkNoticeOpening connects the store's onPanelOpen
 * callback to a real NotchPanel, so it can also wait for window focus; checkPanelOpening works on
 * the store alone and ends by handing that store to checkHomeOpening. The steps build on each
 * other's state, so their order matters: an ordinary opening from collapsed must land on agents,
 * while one on an expanded panel must stay where it is. The returned assertion counts are written
 * by hand and have to follow the code.
 */
#include "app/diagnostics/panel_opening_checks.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QEventLoop>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "app/controllers/today/today_controller.h"
#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/ux_diagnostics.h"
#include "app/controllers/calendar/calendar_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/notes/notes_controller.h"
#include "app/panel/notch_panel.h"
#include "app/store/quillmoor_store.h"

namespace quillmoor::ModuleDiagnostics {

namespace {

using Module = QuillmoorModuleID;

// What the wait saw last. The two halves stay apart so that a failure can say which of them is
// missing.
struct OpeningFocus {
    bool key = false;
    bool active = false;
};

// Activation and key-window changes arrive as window-system events: take them one at a
// time (each wait at most 10 ms) until the panel is key and the app active, or 30 s passed
// (a bound for a focus that never comes, far above what a busy machine needs).
OpeningFocus waitForOpeningFocus(QWidget& panel) {
    const QDeadlineTimer deadline(60'000);
    const auto focused = [&] {
        return panel.isActiveWindow() && QGuiApplication::applicationState() == Qt::ApplicationActive;
    };
    while (!focused() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    // Both values are read afresh, because the loop may also have ended at the deadline; the
    // caller's require turns a missing one into a failure.
    return {panel.isActiveWindow(), QGuiApplication::applicationState() == Qt::ApplicationActive};
}

QString openingFlag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Ends a failure sentence; a key panel in an inactive app gives "key=true, active=false."
QString openingFocusText(const OpeningFocus& focus) {
    return QStringLiteral("key=%1, active=%2.").arg(openingFlag(focus.key), openingFlag(focus.active));
}

// Names no module, so the store chooses the destination: the inbox from collapsed, the place
// already shown when expanded.
void ordinaryOpening(QuillmoorStore& store) {
    store.openPanel(std::nullopt, false, false);
}

// Names the destination, which must win even while a session is waiting.
void explicitOpening(QuillmoorStore& store, Module module) {
    store.openPanel(module, false, false);
}

// Replaces the sessions, selection and reply draft of the caller's store and restores none of
// them, so it has to be the last user of that store.
int checkHomeOpening(QuillmoorStore& store) {
    // 1. From every module, with working and then with waiting work.
    for (ThreadState state : {ThreadState::working, ThreadState::waiting}) {
        QuillmoorUXDiagnostics::prepare(store, {state}, false);
        for (Module module : kAllQuillmoorModules) {
            // Collapsing first makes every round an opening from closed; on an expanded panel the
            // ordinary opening would keep the module selected below.
            store.setExpanded(false);
            store.selectModule(module);
            ordinaryOpening(store);
            require(store.selectedModule() == Module::inbox,
                    QStringLiteral("Ordinary opening must land on agents from every function, with or without "
                                   "waiting work."));
        }
    }

    // 2-3. A detail page keeps its back history when asked to, and on a refocus.
    store.setExpanded(false);
    store.showDetail(QuillmoorDetail::machines());
    store.showDetail(QuillmoorDetail::metric(QuillmoorMetric::cpu), QuillmoorDetail::machines());
    // Taken after both pages were shown, so it is the history that the two openings below have to
    // leave unchanged.
    const QList<QuillmoorDetail> history = store.detailHistory();
    const auto onCpuPage = [&] {
        return store.detail() == QuillmoorDetail::metric(QuillmoorMetric::cpu) && store.detailHistory() == history;
    };
    // The last argument is true only in this call and asks the opening to keep the detail page.
    // The ordinary opening after it then finds an expanded panel and counts as a refocus.
    store.openPanel(std::nullopt, false, true);
    require(onCpuPage(), QStringLiteral("An explicit detail destination must preserve its back history."));
    ordinaryOpening(store);
    require(onCpuPage(), QStringLiteral("Refocusing an expanded detail must preserve its back history."));

    // 4.
    store.collapse();
    ordinaryOpening(store);
    require(store.selectedModule() == Module::inbox && !store.detail() && store.detailHistory().isEmpty(),
            QStringLiteral("Ordinary collapsed opening must return from details to agents."));

    // 5-6. The reply draft and its target survive the way home.
    store.collapse();
    store.showVoicePrompt();
    store.setPromptDraft(QStringLiteral("Keep my draft"));
    // Remembered before the collapse, because the draft alone could survive while its target moved
    // to another session.
    const QString target = store.promptThreadID();
    require(store.expanded() && store.detail() == QuillmoorDetail::voice(),
            QStringLiteral("Explicit voice preparation must open its requested destination."));
    store.collapse();
    ordinaryOpening(store);
    require(store.selectedModule() == Module::inbox && !store.detail() &&
                store.promptDraft() == QLatin1String("Keep my draft") && store.promptThreadID() == target,
            QStringLiteral("Returning home must retain the voice draft and its target."));

    // 7-8.
    store.collapse();
    // The palette stays open after this assertion, so that the explicit opening below has
    // something to dismiss.
    store.showPalette();
    require(store.expanded() && store.paletteVisible(),
            QStringLiteral("Explicit search must open the palette from collapsed."));
    explicitOpening(store, Module::today);
    require(!store.detail() && store.detailHistory().isEmpty() && !store.paletteVisible(),
            QStringLiteral("Explicit module opening must dismiss the detail layer through normal navigation."));
    // Two states times fourteen modules make 28 assertions in the loop, and seven follow it. A new
    // module or assertion changes this number.
    return 35;
}

}  // namespace

int checkNoticeOpening() {
    // 1-2.
    QuillmoorStore store(true);
    // The waiting session is the competing destination: if the notice's own target were lost, the
    // panel would land on agents instead of Today.
    QuillmoorUXDiagnostics::prepare(store, {ThreadState::waiting}, false);
    store.modules().setEnabled(Module::today, true);
    store.setExpanded(false);
    NotchPanel controller(&store);
    QWidget& panel = *controller.panel();
    panel.setGeometry(0, 0, 480, 320);
    // The lambda holds a reference to the local controller, so it must not outlive this function's
    // scope.
    store.onPanelOpen = [&controller](bool wasCollapsed) { controller.presentOpenedPanel(wasCollapsed); };
    // Every way out clears the callback and orders the panel out.
    struct OpeningCleanup {
        QuillmoorStore& store;
        QWidget& panel;
        ~OpeningCleanup() {
            // The cleanup object is declared after the controller and therefore destroyed before
            // it, also when a require throws. The callback is gone before the controller it refers
            // to.
            store.onPanelOpen = nullptr;
            panel.hide();
        }
    } cleanup{store, panel};

    // 3.
    QuillmoorEvent notice;
    notice.id = QStringLiteral("module:today:nudge");
    notice.kind = QuillmoorEventKind::nudge;
    notice.title = QStringLiteral("Back to it?");
    store.openEvent(notice);
    require(store.selectedModule() == Module::today,
            QStringLiteral("Opening a Today notice from collapsed with a waiting thread: expected today, observed ") +
                toRaw(store.selectedModule()) + QStringLiteral("."));

    // 4.
    OpeningFocus focus = waitForOpeningFocus(panel);
    require(focus.key && focus.active,
            QStringLiteral("Opening a notice must activate Quillmoor and make its real panel key: ") +
                openingFocusText(focus));

    // 5-6. Today's saved tasks survive an ordinary opening that lands on agents.
    store.setExpanded(false);
    // Today is selected while collapsed, so the ordinary opening really has to move away from it.
    store.selectModule(Module::today);
    TodayPlan plan = store.modules().today().plan();
    // The plan is a local copy; it goes back to the controller only when add reports success.
    if (plan.add(QStringLiteral("Retain this task"), store.modules().now()))
        store.modules().today().setPlan(plan);
    // Read back from the controller, so the comparison below covers what it really holds and not
    // the local copy.
    const TodayPlan kept = store.modules().today().plan();
    ordinaryOpening(store);
    require(store.expanded() && store.selectedModule() == Module::inbox && store.modules().today().plan() == kept,
            QStringLiteral("An ordinary controller opening must land on agents and retain Today's saved tasks."));

    // 7.
    focus = waitForOpeningFocus(panel);
    require(focus.key && focus.active,
            QStringLiteral("Reopening a collapsed key panel must repair focus and activate Quillmoor: ") +
                openingFocusText(focus));

    // 8.
    explicitOpening(store, Module::inbox);
    // Focus is read without another wait, because the step before has already seen the panel
    // become key and nothing has collapsed it since.
    require(store.expanded() && store.selectedModule() == Module::inbox && panel.isActiveWindow(),
            QStringLiteral("Explicitly opening waiting work must select Inbox through the real controller "
                           "presentation callback."));
    return 5;
}

// Answers 58: twenty rounds and the three assertions after them make 23, and the home check adds
// 35. The waiting session is there throughout, as a reason to leave Notes that a refocus must not
// follow.
int checkPanelOpening() {
    // 1.
    QuillmoorStore store(true);
    QuillmoorUXDiagnostics::prepare(store, {ThreadState::waiting}, false);
    ModuleCenter& modules = store.modules();
    modules.setEnabled(Module::notes, true);
    const QString draft = QStringLiteral("Retain this draft");
    modules.notes().setDraft(draft);
    explicitOpening(store, Module::notes);

    // 2. Twenty warm-ups and refocusing openings.
    for (int round = 0; round < 20; ++round) {
        modules.panelWarming = true;
        modules.panelWarming = false;
        // The panel is already expanded by the explicit opening above, so each round is a refocus
        // and must not go to agents.
        ordinaryOpening(store);
        require(store.selectedModule() == Module::notes && modules.notes().draft() == draft,
                QStringLiteral("Waiting requests and expanded refocus must retain Notes and its draft."));
    }

    // 3.
    store.collapse();
    // Follows a collapse, so unlike the refocusing rounds it has to leave Notes; the draft must
    // still be kept.
    store.openFromCrown();
    require(store.selectedModule() == Module::inbox && modules.notes().draft() == draft,
            QStringLiteral("Clicking the crown must land on agents while retaining saved drafts."));

    // 4. An Off module shows its introduction: not switched on, nothing read.
    explicitOpening(store, Module::calendar);
    const CalendarController& calendar = modules.calendarController();
    require(store.selectedModule() == Module::calendar && !modules.settings().isEnabled(Module::calendar) &&
                !calendar.running() && !calendar.loading() && calendar.agenda().entries().isEmpty(),
            QStringLiteral("Opening an Off function must discover its introduction without enabling or reading it."));

    // 5.
    explicitOpening(store, Module::today);
    require(store.selectedModule() == Module::today, QStringLiteral("Explicit destinations still take precedence."));

    // 6.
    return 23 + checkHomeOpening(store);
}

}  // namespace quillmoor::ModuleDiagnostics
