/*
 * Stages the crown in one agent notification situation at a time and checks what it offers on
 * screen and to assistive technology. prepare() puts a diagnostics store into a named mode; show()
 * keeps that mode up in a real panel, while check() walks the collapsed modes. For each of them
 * check() hosts a crown in a plain window, reads its accessibility tree, hands that to
 * checkSituation(), captures a picture and adds an entry to a JSON report. install() has to run
 * before the diagnostic steps can reach either of them.
 */
#include "app/diagnostics/agent_badge_diagnostics.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QScopeGuard>
#include <QtGui/QAccessible>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>

#include "app/store/approvals/approval_center.h"
#include "app/views/crown/notch_crown.h"
#include "app/diagnostics/diagnostic_accessibility.h"
#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/frames_host_panel.h"
#include "app/diagnostics/module_fixtures.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/diagnostics/ux_diagnostics.h"
#include "app/controllers/curtain/share_state_monitor.h"
#include "app/controllers/focus/focus_timer_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/notes/notes_controller.h"
#include "app/panel/notch_panel.h"
#include "app/controllers/recording/screen_recording_controller.h"
#include "app/shell/panel_capture.h"
#include "app/store/quillmoor_store.h"
#include "core/foundation/private_files.h"
#include "core/modules/module_settings.h"
#include "core/modules/quillmoor_modules.h"

namespace quillmoor::AgentBadgeDiagnostics {

namespace {

constexpr double kBadgeWingBudget = 88;
const QString kBadgeDraft = QStringLiteral("Retain the inert draft.");

double badgeNow() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// "merged" gives three completed events, for Claude, Codex and Claude again; any other mode gives
// one needsAttention event for Claude. Ids and thread ids differ by n, so the events stay distinct
// although they share one time.
QList<QuillmoorEvent> badgeFixtureEvents(const QString& mode, double now) {
    const bool merged = mode == u"merged";
    QList<QuillmoorEvent> events;
    for (int n = 0; n < (merged ? 3 : 1); ++n) {
        QuillmoorEvent event;
        event.id = QStringLiteral("badge-fixture-") + QString::number(n);
        event.kind = merged ? QuillmoorEventKind::completed : QuillmoorEventKind::needsAttention;
        event.threadID = QStringLiteral("fixture-session-") + QString::number(n);
        // checkSituation() looks for "Agent update. Open Inbox" in the fallback mode, so this
        // title and that text have to change together.
        event.title = QStringLiteral("Agent update");
        event.detail = QStringLiteral("Inert fixture only");
        event.occurredAt = now;
        event.agent = n % 2 == 0 ? Agent::claude : Agent::codex;
        events << event;
    }
    return events;
}

QList<ThreadState> badgeWaitingStates(qsizetype count) {
    return QList<ThreadState>(count, ThreadState::waiting);
}

// Rings are recognised by role and exact accessible name. A renamed ring drops out of the list and
// then shows up as a wrong ring count, not as a wrong name.
bool isAgentRing(const DiagnosticAccessibility& element) {
    const QAccessibleInterface* interface = element.element();
    if (!interface || interface->role() != QAccessible::Button)
        return false;
    const QString name = element.name();
    return name == u"Claude Code" || name == u"Codex";
}

QString describeBadgeValue(const DiagnosticAccessibility& ring) {
    const QAccessibleInterface* interface = ring.element();
    const QString value = interface ? interface->text(QAccessible::Value) : QString();
    return ring.name() + QStringLiteral(": ") + (value.isEmpty() ? QStringLiteral("(no value)") : u'"' + value + u'"');
}

void pressRing(const DiagnosticAccessibility& ring) {
    QAccessibleInterface* interface = ring.element();
    QAccessibleActionInterface* actions = interface ? interface->actionInterface() : nullptr;
    const QString press = QAccessibleActionInterface::pressAction();
    // The null test comes first, so a ring without an action interface fails the requirement
    // before its action names are asked for.
    ModuleDiagnostics::require(actions && actions->actionNames().contains(press),
                               QStringLiteral("Badge activation must explicitly open the unfiltered Inbox."));
    actions->doAction(press);
}

// The nine situation checks of the tree (rings, badges, width).
QList<DiagnosticAccessibility> agentRings(const QList<DiagnosticAccessibility>& elements) {
    // Keeps the order of the tree, so first() on the result is the first ring in that order.
    QList<DiagnosticAccessibility> rings;
    for (const DiagnosticAccessibility& element : elements)
        if (isAgentRing(element))
            rings << element;
    return rings;
}

// Pressing a ring opens the Inbox and leaves another module's draft alone.
void checkRingPress(QuillmoorStore& store, const DiagnosticAccessibility& ring) {
    using ModuleDiagnostics::require;
    // Starts from Notes, so that finding the Inbox selected afterwards can only come from the
    // press.
    store.selectModule(QuillmoorModuleID::notes);
    store.modules().notes().setDraft(kBadgeDraft);
    pressRing(ring);
    require(store.expanded() && store.modules().selected() == QuillmoorModuleID::inbox,
            QStringLiteral("Badge activation must explicitly open the unfiltered Inbox."));
    require(store.modules().notes().draft() == kBadgeDraft, QStringLiteral("Badge navigation must retain drafts."));
}

void checkSituation(QuillmoorStore& store, const QString& mode, const CrownPresentation& presentation,
                    const QList<DiagnosticAccessibility>& elements, const QRectF& exclusion, double width) {
    using ModuleDiagnostics::fail;
    using ModuleDiagnostics::require;
    const QList<DiagnosticAccessibility> rings = agentRings(elements);

    // The modes that must show both rings. The others that check() runs, fallback, curtained and
    // recording, have their own requirements further down.
    static const QStringList ringModes{QStringLiteral("resting"), QStringLiteral("notice"), QStringLiteral("merged"),
                                       QStringLiteral("large"),   QStringLiteral("watched"), QStringLiteral("muted")};
    if (ringModes.contains(mode)) {
        // Checked before the loops, which would pass without testing anything on an empty list.
        require(rings.size() == 2,
                QStringLiteral("Both agent count rings must remain native accessible buttons at ") + mode + u'.');
        for (const DiagnosticAccessibility& ring : rings) {
            const QRectF frame = ring.element()->rect();
            // Accessible rectangles are in screen coordinates, as is the exclusion. The empty test
            // is needed because a ring without size intersects nothing and would pass as being
            // outside the notch.
            require(!frame.isEmpty() && !frame.intersects(exclusion),
                    QStringLiteral("Both agent buttons must stay outside the hardware notch exclusion."));
        }
        require(withinWingBudget(width, store.notchWidth()),
                QStringLiteral("Agent notice wings must respect the measured 88-point budget."));
        // The count is per ring: prepare() makes 204 waiting sessions for "large", 102 for each
        // agent, and 2 otherwise, 1 for each.
        const QString counted = mode == u"large" ? QStringLiteral("102 sessions needing you or with unseen updates")
                                                 : QStringLiteral("1 session needing you or with unseen updates");
        QStringList observed;
        bool valuesHold = true;
        // Reads both rings before failing, so the message shows every value and not just the first
        // wrong one.
        for (const DiagnosticAccessibility& ring : rings) {
            observed << describeBadgeValue(ring);
            valuesHold = valuesHold && ring.element()->text(QAccessible::Value) == counted;
        }
        if (!valuesHold)
            fail(QStringLiteral("Accessible values must keep exact counts and singular/plural grammar through visual "
                                "fallback (") +
                 mode + QStringLiteral(": expected \"") + counted + QStringLiteral("\", got ") +
                 observed.join(QStringLiteral(", ")) + QStringLiteral("). Plural forms need the compiled catalogs."));
        for (const DiagnosticAccessibility& ring : rings) {
            // For one session this is "Claude Code: 1 session needing you or with unseen updates.
            // Open Inbox".
            const QString expected = ring.name() + QStringLiteral(": ") + counted + QStringLiteral(". Open Inbox");
            const QString help = ring.element()->text(QAccessible::Help);
            if (help != expected)
                fail(QStringLiteral("Badge help must pluralize its second argument, independently of the agent name (") +
                     mode + QStringLiteral(": expected \"") + expected + QStringLiteral("\", got ") + help +
                     QStringLiteral(")."));
        }
    }
    if (mode == u"fallback") {
        const bool named = std::ranges::any_of(elements, [](const DiagnosticAccessibility& element) {
            return element.name() == u"Agent update. Open Inbox";
        });
        // Both halves matter: no badge may be made up without sessions, and the notice must still
        // be reachable under its own title.
        require(presentation.badges().isEmpty() && named,
                QStringLiteral("A current notice without session data must use an honest update fallback."));
    }
    if (mode == u"curtained")
        require(rings.isEmpty() && presentation.badges().isEmpty(),
                QStringLiteral("Hide Everything must remove agent ring identity from the native accessibility tree."));
    if (mode == u"recording")
        require(rings.isEmpty(), QStringLiteral("Recording must retain crown ownership."));
    if (mode == u"watched" || mode == u"muted") {
        // The size test guards all_of, which is true for an empty list. The watched flag must be
        // false even in the watched mode, since both fixture sessions are waiting for the user.
        const bool solid = presentation.badges().size() == 2 &&
                           std::ranges::all_of(presentation.badges(), [](const AgentNotificationBadge& badge) {
                               return badge.tone == AgentNotificationBadge::Tone::needsYou && !badge.watched;
                           });
        require(solid, QStringLiteral("Watch and Mute must keep solid amber rings for sessions that need you."));
        // prepare() mutes each of the two waiting sessions by its own id, hence two entries.
        if (mode == u"muted")
            require(store.alertModes().entries.size() == 2,
                    QStringLiteral("Muting each fixture session must be remembered per session."));
    }
}

}  // namespace

const QStringList& modes() {
    // The order counts: check() takes the first nine, so "expanded" has to stay last, and a new
    // collapsed mode goes before it with that number raised.
    static const QStringList names{
        QStringLiteral("resting"), QStringLiteral("notice"),  QStringLiteral("merged"),
        QStringLiteral("fallback"), QStringLiteral("large"),   QStringLiteral("curtained"),
        QStringLiteral("recording"), QStringLiteral("watched"), QStringLiteral("muted"),
        QStringLiteral("expanded"),
    };
    return names;
}

bool withinWingBudget(double width, double notchWidth) {
    // The budget applies to each side of the notch: a notch 200 wide allows 200 + 2 * 88 = 376,
    // and exactly 376 still passes.
    return width <= notchWidth + 2 * kBadgeWingBudget;
}

void prepare(QuillmoorStore& store, const QString& mode) {
    using ModuleDiagnostics::require;
    // Comes before anything is changed, because the lines below overwrite sound, module, focus and
    // session state.
    require(store.diagnosticsOnly(), QStringLiteral("Agent badge fixtures require isolated diagnostic preferences."));
    require(modes().contains(mode), QStringLiteral("Unknown agent badge fixture."));
    // The approval center is shared between stores, so a fresh store alone would not clear what an
    // earlier run left in it.
    ApprovalCenter::shared().setLocal({});
    QuillmoorUXDiagnostics::prepare(store, badgeWaitingStates(mode == u"large" ? 204 : 2), false);

    store.setSoundEnabled(false);
    store.modules().setHiddenFromCapture(false);
    QuillmoorModuleSettings settings = ModuleDiagnostics::checkModuleSettings(
        QList<QuillmoorModuleID>(kAllQuillmoorModules.begin(), kAllQuillmoorModules.end()));
    store.modules().setSettings(settings);
    resetFocusToFreshInstall(store.modules());
    store.modules().setFlash(std::nullopt);
    store.setExpanded(false);

    // One moment for the curtain, the inbox, the recording and the events, so that the parts of a
    // fixture agree on the time.
    const double now = badgeNow();
    if (mode == u"curtained") {
        // Set before the call is reported, so that the update is already judged under Hide
        // Everything.
        store.curtain().setSetting(CurtainSetting::hideEverything);
        store.curtain().update({ShareTrigger::call}, now);
    }
    if (mode == u"watched") {
        settings.setNewSessionAlerts(SessionAlertMode::watch);
        store.modules().setSettings(settings);
    }
    // Muting goes row by row with each session's id, unlike "watched", which changes the module
    // setting for new sessions.
    if (mode == u"muted") {
        for (const InboxItem& row : store.inbox(now).needsYou)
            store.setAlertMode(SessionAlertMode::mute, row.id);
    }
    if (mode == u"recording") {
        // Only ever on the self-check store's own recorder.
        store.screenRecording().setState(ScreenRecordingState::recording(now));
        store.screenRecording().setTimelapse(std::nullopt);
    }
    if (mode == u"fallback") {
        // Replaces the two waiting sessions with none, so the notice enqueued below has no session
        // data behind it.
        QuillmoorUXDiagnostics::prepare(store, {}, false);
        store.setExpanded(false);
    }
    // Comes last, so the events meet the finished fixture: in "fallback" the sessions must already
    // be gone when the notice arrives.
    if (mode == u"notice" || mode == u"merged" || mode == u"fallback")
        store.enqueue(badgeFixtureEvents(mode, now), true);
}

QFuture<QString> show(const QString& mode) {
    return ModuleDiagnostics::finishedCheck([mode] {
        QuillmoorStore store(true);
        prepare(store, mode);
        NotchPanel controller(&store);
        // Set before start() and before the "expanded" mode opens the panel, so that this opening
        // reaches the controller.
        store.onPanelOpen = [&controller](bool wasCollapsed) { controller.presentOpenedPanel(wasCollapsed); };
        controller.start();
        if (mode == u"expanded")
            store.openPanel(QuillmoorModuleID::inbox, false, false);
        // Blocks until the application quits; the lines after it are the teardown.
        QApplication::exec();
        controller.stop();
        store.modules().stop();
        // The controller is destroyed before the store, so the callback holding a reference to it
        // must not stay behind.
        store.onPanelOpen = {};
        return QString();
    });
}

QString check(const QString& folder) {
    // mkpath() also succeeds when the folder already exists, so a repeated run can use the same
    // one.
    if (!QDir().mkpath(folder))
        ModuleDiagnostics::fail(QStringLiteral("The folder %1 could not be created.").arg(folder));
    QJsonArray report;
    for (const QString& mode : modes().first(9)) {
        // A new store for each mode, so that a mute, a call or a recording set up for one does not
        // carry over into the next.
        QuillmoorStore store(true);
        prepare(store, mode);
        const CrownPresentation presentation = store.crownPresentation(badgeNow());
        const double width = store.collapsedWidth();
        const double height = store.notchHeight() + 5;

        QWidget window(nullptr, Qt::FramelessWindowHint | Qt::Tool);
        // Keeps the window from taking the focus from whatever the user is working in.
        window.setAttribute(Qt::WA_ShowWithoutActivating);
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, Qt::black);
        window.setPalette(palette);
        // Rounded up so that a fractional size is not cut off: a width of 287.4 gives 288. The
        // budget check still uses the unrounded width.
        window.setGeometry(100, 200, int(std::ceil(width)), int(std::ceil(height)));
        // Owned by the window, which is destroyed before the store that the crown refers to.
        auto* crown = new NotchCrown(store, {}, &window);
        crown->setGeometry(0, 0, window.width(), window.height());
        // Declared after the store and the window, so it runs while both still exist.
        const auto closeWindow = qScopeGuard([&] {
            window.hide();
            store.modules().stop();
        });
        window.show();
        window.raise();
        // The native handle can be null at first, hence the double test. Geometry and picture are
        // read only after this wait of at most a minute.
        ModuleDiagnostics::pumpUntil([&window] { return window.windowHandle() && window.windowHandle()->isExposed(); },
                                     std::chrono::minutes(1));
        ModuleDiagnostics::settleForPicture();
        crown->syncControls();

        const QList<DiagnosticAccessibility> elements = DiagnosticAccessibility::elements(crown, 24, 512);
        const QRect frame = window.frameGeometry();
        // The notch centred on the window, in screen coordinates: with the window at x 100 and 376
        // wide and a notch of 200, the centre is 288 and the exclusion runs from 188 to 388.
        const QRectF exclusion(frame.x() + frame.width() / 2.0 - store.notchWidth() * 0.5, frame.y(),
                               store.notchWidth(), height);
        QJsonArray observations;
        for (const DiagnosticAccessibility& element : elements)
            observations.append(element.observation());

        checkSituation(store, mode, presentation, elements, exclusion, width);
        const QString image = QDir(folder).filePath(QStringLiteral("Agent-badges-") + mode + QStringLiteral(".png"));
        if (const auto captured = QuillmoorApp::capture(*crown, image); !captured)
            ModuleDiagnostics::fail(captured.error().description);
        QJsonObject entry;
        entry.insert(QStringLiteral("accessibility"), observations);
        entry.insert(QStringLiteral("fixture"), mode);
        entry.insert(QStringLiteral("sampleDataOnly"), true);
        entry.insert(QStringLiteral("width"), width);
        report.append(entry);
        // Done last and for one mode only, because the press expands the store and selects another
        // module, which would spoil the measurements above. checkSituation() has already required
        // two rings here, so first() has an element.
        if (mode == u"resting")
            checkRingPress(store, agentRings(elements).first());
    }
    // Written once after the loop, with one entry for each checked mode.
    const QString path = QDir(folder).filePath(QStringLiteral("agent-badges.json"));
    if (!PrivateFiles::write(QJsonDocument(report).toJson(QJsonDocument::Indented), path))
        ModuleDiagnostics::fail(QStringLiteral("The report %1 could not be written.").arg(path));
    return QStringLiteral("Compact agent ring native geometry, accessibility, notice and activation fixtures checked.");
}

void install() {
    using DiagnosticSlots::Step;
    DiagnosticSlots::setStep(Step::agentBadgeShow, [](const QString& mode) { return show(mode); });
    DiagnosticSlots::setStep(Step::agentBadgeCheck, [](const QString& folder) {
        // check() returns a plain string, so it is wrapped here, while show() wraps itself. The
        // folder is captured by value, so the check does not depend on the caller's string.
        return ModuleDiagnostics::finishedCheck([folder] { return check(folder); });
    });
}

}  // namespace quillmoor::AgentBadgeDiagnostics
