/*
 * Checks how the welcome answers its buttons and keys, and renders its cards as fixtures. Both
 * halves work on the shared WelcomeFlow, which setDiagnostic puts on a chosen card for a given
 * store; they require it closed at the start and close it again at the end, since other checks
 * share it. checkRoutes steps the flow directly first, then sends keys through a real NotchPanel.
 * renderAll captures the whole panel for the shared flow, then hands over to renderWelcomeStates,
 * which uses separate flows on in-memory preferences. install registers both with the diagnostic
 * slots.
 */
#include "app/diagnostics/welcome_diagnostics.h"

#include <QtGui/QKeyEvent>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/views/crown/notch_crown.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/ux_diagnostics.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/today/day_plan_voice_controller.h"
#include "app/panel/notch_panel.h"
#include "app/panel/notch_pointer.h"
#include "app/panel/notch_silhouette.h"
#include "app/panel/notch_view.h"
#include "app/panel/panel_key_input.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/animation_switch.h"
#include "app/ui/surfaces.h"
#include "app/ui/view_environment.h"
#include "app/store/welcome/welcome_flow.h"
#include "app/views/welcome/welcome_pane.h"
#include "core/hooks/claude_hook_settings.h"
#include "core/foundation/preferences.h"

namespace quillmoor::WelcomeDiagnostics {

namespace {

using ModuleDiagnostics::fail;
using ModuleDiagnostics::require;

// "welcomeCompleted" as the app's defaults hold it: a Boolean, or absent.
std::optional<bool> storedCompletion() {
    // A new Preferences object per call reads the stored value itself, not what a flow remembers.
    // An absent key stays distinct from a stored false.
    const Preferences defaults;
    return defaults.boolean(QString::fromLatin1(WelcomeFlow::kCompletedKey));
}

// A key press as the panel reads it, through the one key table.
PanelKey welcomeCheckKey(Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text) {
    // The event is built and translated in place, never posted, so no focused widget or event loop
    // is needed.
    const QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    return PanelKey::fromQt(event);
}

}  // namespace

// Assembles the plan from fixed text, but runs it through the real installer and review builder,
// so the review fixture shows what those produce. Either one failing ends the check with its own
// description.
ApprovalHookPlan samplePlan() {
    ApprovalHookPlan plan;
    plan.machine = ApprovalMachine::thisMac();
    plan.installing = true;
    plan.updating = false;
    plan.settingsPath = QStringLiteral("~/.claude/settings.json");
    // Holds one unrelated setting, so the review has existing content to show beside the added
    // hook.
    const QString original = QStringLiteral("{\n  \"model\": \"opus\"\n}\n");
    plan.original = original;
    const auto updated =
        ClaudeHookSettings::install(original.toUtf8(), ClaudeHookSettings::defaultTimeout, u"/usr/bin/python3");
    if (!updated)
        fail(updated.error().description());
    plan.updated = QString::fromUtf8(*updated);
    plan.python = QStringLiteral("3.9.6");
    HookScriptInspection inspection;
    inspection.path = QStringLiteral("~/.quillmoor/bin/quillmoor-approval-hook.py");
    // Agrees with installing = true and updating = false above: the script is not there yet, so
    // the review is of a new file.
    inspection.state = HookScriptInspection::State::missing;
    const auto review = HookReviewSnapshot::make(QString(), inspection, "print(\"Quillmoor approvals\")\n");
    if (!review)
        fail(review.error().description());
    plan.hookReview = *review;
    return plan;
}

// Walks the cards by direct calls, then by keys. The order matters: each step starts from the card
// the previous one left, and the final comparison needs the completion value read before anything
// moves.
int checkRoutes(QuillmoorStore& store) {
    WelcomeFlow& flow = WelcomeFlow::shared();
    const std::optional<bool> completion = storedCompletion();
    require(!flow.tour(), QStringLiteral("Diagnostics must start without the welcome."));
    store.setExpanded(true);
    // Opens the first card without an approval plan and ties the welcome to this store, which must
    // then report itself pinned.
    flow.setDiagnostic(WelcomeTour::Step::found, store, std::nullopt);
    require(flow.tour() && store.pinned(), QStringLiteral("The welcome must hold the island open."));
    const DayPlanVoiceController& planner = store.modules().dayPlanner();
    // The callback is tested before it is called, so an unset one fails this assertion instead of
    // being invoked.
    require(planner.presenting && planner.presenting(),
            QStringLiteral("The morning pop-up must wait while the welcome shows."));
    flow.back();
    require(flow.tour() && flow.tour()->step() == WelcomeTour::Step::found,
            QStringLiteral("Back on the first card stays there."));
    flow.next();
    require(flow.tour() && flow.tour()->step() == WelcomeTour::Step::approvals,
            QStringLiteral("Next must move to the approvals card."));
    flow.back();
    // forward() must be false as well, so the flow has to remember the direction of the last move
    // and not just the card.
    require(flow.tour() && flow.tour()->step() == WelcomeTour::Step::found && !flow.tour()->forward(),
            QStringLiteral("Back must return to the first card."));
    // Three moves from the first card: the first two pass the remaining cards and the third is
    // Done, which must close the welcome and unpin the store.
    flow.next();
    flow.next();
    flow.next();
    require(!flow.tour() && !store.pinned(), QStringLiteral("Done must close the welcome and release the island."));

    // Built once the direct route has closed the welcome; from here on the same flow is driven
    // through the panel's key handling.
    NotchPanel panel(&store);
    PanelKeyInput* keys = panel.keys();
    if (!keys)
        fail(QStringLiteral("Could not create key events."));
    const PanelKey escape = welcomeCheckKey(Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    const PanelKey right = welcomeCheckKey(Qt::Key_Right, Qt::NoModifier, QString());
    const PanelKey search = welcomeCheckKey(Qt::Key_K, Qt::ControlModifier, QStringLiteral("k"));
    if (!escape.keyCode || !right.keyCode || !search.keyCode)
        fail(QStringLiteral("Could not create key events."));

    // Done closed the welcome above, so it is opened again for the key checks.
    flow.setDiagnostic(WelcomeTour::Step::found, store, std::nullopt);
    require(keys->handleKey(right) && flow.tour() && flow.tour()->step() == WelcomeTour::Step::approvals,
            QStringLiteral("→ must move to the next card."));
    // Two conditions: the key must be reported as handled and search must stay shut. Ignoring the
    // key would fail the first one.
    require(keys->handleKey(search) && !store.paletteVisible(),
            QStringLiteral("Ctrl+K must not open search behind the welcome."));
    // Opens with a plan under review, giving Escape two layers to close. The first press must
    // clear the plan and keep the tour; the second must end the tour and keep the island expanded.
    flow.setDiagnostic(WelcomeTour::Step::approvals, store, samplePlan());
    require(keys->handleKey(escape) && !flow.approvalPlan() && flow.tour(),
            QStringLiteral("Escape must close the review first."));
    require(keys->handleKey(escape) && !flow.tour() && store.expanded(),
            QStringLiteral("Escape must skip the welcome and leave the island open."));
    // Compares optionals, so a key that was absent at the start must still be absent; a newly
    // stored false would fail too.
    require(storedCompletion() == completion, QStringLiteral("Diagnostics must not record completion."));
    // The number of require calls above; keep it in step when one is added or removed. The two
    // plain failures about key events are not counted.
    return 12;
}

namespace {

// The crown over the welcome pane, 768 x 500, on the panel background, cut to the island.
class WelcomeStateFrame : public QWidget {
public:
    // The background is created first, so it lies beneath its siblings, the crown and the pane. Qt
    // deletes all three with the frame.
    WelcomeStateFrame(QuillmoorStore& store, WelcomeFlow& flow) {
        setFixedSize(768, 500);
        setAttribute(Qt::WA_TranslucentBackground);
        auto* background = new QuillmoorPanelBackground(this);
        background->setGeometry(rect());
        // Cut to whole points once and used for both children, so they meet without a gap: a notch
        // height of 38.5 gives a 38-point crown and a 462-point pane.
        const int notch = int(store.notchHeight());
        auto* crown = new NotchCrown(store, {}, this);
        crown->setGeometry(0, 0, 768, notch);
        auto* pane = new WelcomePane(store, flow, this);
        pane->setGeometry(0, notch, 768, 500 - notch);
        // Winding fill keeps areas where the outline overlaps itself inside the mask; the odd-even
        // rule could punch holes there.
        setMask(QRegion(notchSilhouette(QRectF(rect()), 30).toFillPolygon().toPolygon(), Qt::WindingFill));
    }
};

// Captures the full panel view at a fixed height of 500, whichever card the shared flow is on. The
// caller sets that card first.
void renderWelcomePanel(QuillmoorStore& store, const QString& name, const DiagnosticSlots::RenderFunction& render,
                        bool accessibility = false) {
    NotchView view(store, NotchPointer::system());
    if (accessibility)
        view.context().setPreview(QuillmoorAccessibilityPreview{true, true, true});
    view.resize(int(NotchView::canvasWidth), 500);
    // The island grows to the welcome's height in an animation: picture where it settles.
    const AnimationSwitch::DisabledAnimations settled;
    // Runs with the guard already in place, so the height change starts with animations off. The
    // guard lives to the end of the function and so covers the capture too.
    view.refresh();
    AnimationSwitch::settle();
    render(name, view);
}

// Renders states the shared flow is not put into: approval progress and messages, login choices
// and long names. The store is local, so the caller's keeps its own sessions and destination.
QStringList renderWelcomeStates(const DiagnosticSlots::RenderFunction& render, const PrepareSamples& prepare) {
    QuillmoorStore store(true);
    prepare(store, {ThreadState::working, ThreadState::working, ThreadState::working}, true);
    // Demo mode, destination and expansion are set after prepare, so they hold whatever prepare
    // filled in.
    store.setDemoMode(false);
    store.setDestination(QStringLiteral("studio-workstation-with-a-long-descriptive-machine-name"));
    store.setExpanded(true);
    struct Row {
        const char* name;
        WelcomeTour::Step step;
        // Applied on top of the card that setDiagnostic has opened; the last row needs nothing
        // more and passes an empty function.
        std::function<void(WelcomeFlow&)> set;
    };
    const QList<Row> rows{
        {"Welcome-approvals-preparing", WelcomeTour::Step::approvals,
         [](WelcomeFlow& flow) { flow.setDiagnosticApproval(true, std::nullopt, false); }},
        {"Welcome-approvals-error", WelcomeTour::Step::approvals,
         [](WelcomeFlow& flow) {
             flow.setDiagnosticApproval(false,
                                        QStringLiteral("Could not read ~/.claude/settings.json. Check that you have "
                                                       "permission to open the file, then try again."),
                                        true);
         }},
        {"Welcome-approvals-installed", WelcomeTour::Step::approvals,
         [](WelcomeFlow& flow) {
             // Passes a message as the error row does, but with false last where that row passes
             // true, so the same slot shows a note and not an error.
             flow.setDiagnosticApproval(false, QStringLiteral("Claude Code picks this up in new and resumed sessions."),
                                        false);
             flow.setDiagnosticInstalled(true);
         }},
        {"Welcome-always-login-approval", WelcomeTour::Step::always,
         [](WelcomeFlow& flow) {
             flow.setDiagnosticLogin(WelcomeFlow::LoginChoice::openAtLogin, LoginItem::Status::requiresApproval);
         }},
        {"Welcome-always-login-on", WelcomeTour::Step::always,
         [](WelcomeFlow& flow) {
             flow.setDiagnosticLogin(WelcomeFlow::LoginChoice::openAtLogin, LoginItem::Status::notRegistered);
         }},
        {"Welcome-found-long-names", WelcomeTour::Step::found, [](WelcomeFlow&) {}},
    };
    QStringList names;
    for (const Row& row : rows) {
        // A flow of its own: the shared welcome stays closed.
        Preferences defaults = Preferences::inMemory();
        // Declared after its preferences and before the frame. Destruction runs in reverse, so the
        // frame goes before the flow it shows, and the flow before its preferences.
        WelcomeFlow flow(defaults);
        flow.setDiagnostic(row.step, store, std::nullopt);
        row.set(flow);
        WelcomeStateFrame frame(store, flow);
        const QString name = QString::fromLatin1(row.name);
        render(name, frame);
        names.append(name);
    }
    return names;
}

}  // namespace

// Moves the shared flow from card to card, capturing after each change, so a setDiagnostic call
// must come before the panel call that pictures it. The first two images use the caller's store,
// the next four a local empty one.
QStringList renderAll(QuillmoorStore& store, const DiagnosticSlots::RenderFunction& render,
                      const PrepareSamples& prepare) {
    WelcomeFlow& flow = WelcomeFlow::shared();
    require(!flow.tour(), QStringLiteral("The welcome must not appear in fixtures that don't ask for it."));
    using S = ThreadState;
    prepare(store, {S::waiting, S::working, S::completed, S::working, S::working, S::completed}, false);
    store.setDemoMode(false);
    store.setExpanded(true);
    QStringList names;
    // The name is added after the capture returns, so the list holds rendered fixtures in render
    // order.
    const auto panel = [&](QuillmoorStore& shown, const QString& name, bool accessibility = false) {
        renderWelcomePanel(shown, name, render, accessibility);
        names.append(name);
    };
    flow.setDiagnostic(WelcomeTour::Step::found, store, std::nullopt);
    panel(store, QStringLiteral("Welcome-found"));
    panel(store, QStringLiteral("Welcome-found-accessibility"), true);
    // No sessions found: no destination, nothing received. A self-check store that has
    // never received anything stands for the caller's with its intake cleared.
    store.setDestination(QString());
    QuillmoorStore empty(true);
    empty.setDemoMode(false);
    empty.setDestination(QString());
    empty.setExpanded(true);
    flow.setDiagnostic(WelcomeTour::Step::found, empty, std::nullopt);
    panel(empty, QStringLiteral("Welcome-found-empty"));
    flow.setDiagnostic(WelcomeTour::Step::approvals, empty, std::nullopt);
    panel(empty, QStringLiteral("Welcome-approvals"));
    // Same card as the capture before, now with a plan, which turns it into the review.
    flow.setDiagnostic(WelcomeTour::Step::approvals, empty, samplePlan());
    panel(empty, QStringLiteral("Welcome-approvals-review"));
    flow.setDiagnostic(WelcomeTour::Step::always, empty, std::nullopt);
    panel(empty, QStringLiteral("Welcome-always"));
    // The shared flow outlives the local store, so the welcome is closed while that store still
    // exists. Both stores are then checked, since the flow was opened on each.
    flow.finish();
    require(!flow.tour() && !empty.pinned() && !store.pinned(),
            QStringLiteral("Fixtures must leave the welcome closed."));
    // Refills the caller's store, whose destination was cleared above, before the separate
    // fixtures run.
    prepare(store, {S::waiting, S::completed, S::working}, false);
    names.append(renderWelcomeStates(render, prepare));
    return names;
}

// Fills two slots, the route check and the area render. The sample filler is passed in here, so
// renderAll itself is not bound to one.
void install() {
    DiagnosticSlots::setRouteCheck(DiagnosticSlots::RouteArea::welcome,
                                   [](QuillmoorStore& store) { return checkRoutes(store); });
    DiagnosticSlots::setAreaRender(DiagnosticSlots::RenderArea::welcome,
                                   [](QuillmoorStore& store, const DiagnosticSlots::RenderFunction& render) {
                                       return renderAll(store, render, QuillmoorUXDiagnostics::prepare);
                                   });
}

}  // namespace quillmoor::WelcomeDiagnostics
