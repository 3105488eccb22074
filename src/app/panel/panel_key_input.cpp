/*
 * Turns key presses in the panel's window into panel actions: answering approvals, switching
 * modules, steering the teleprompter and backing out with Escape. The event filter tracks input
 * method composition and offers a press at two points: handleKey sees it before the focused widget
 * does, and handleUnhandledKey sees it once it has climbed to the window unaccepted. Inside
 * handleKey the order of the tests is the priority. A handler that returns true consumes the key,
 * while a final false leaves the event to Qt.
 */
#include "app/panel/panel_key_input.h"

#include <limits>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QTimer>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>

#include "app/controllers/prompter/prompter_controller.h"
#include "app/store/approvals/approval_center.h"
#include "app/controllers/clipboard/clipboard_monitor.h"
#include "app/controllers/focus/focus_timer_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/sounds/noise_controller.h"
#include "app/controllers/today/day_plan_voice_controller.h"
#include "app/platform/accessibility_announcer.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/module_source_list.h"
#include "app/store/welcome/welcome_flow.h"
#include "core/shortcuts/key_codes.h"

namespace quillmoor {

namespace {

namespace Key {
// macOS virtual key codes: they name a key's position, not the character it types, so they hold
// across keyboard layouts.
constexpr quint16 digit1 = 18, digit5 = 23;
constexpr quint16 bracketRight = 30, bracketLeft = 33;
constexpr quint16 returnKey = 36, tab = 48, space = 49, backspace = 51, escape = 53;
constexpr quint16 keypadEnter = 76, forwardDelete = 117;
constexpr quint16 home = 115, pageUp = 116, end = 119, pageDown = 121;
constexpr quint16 left = 123, right = 124, down = 125, up = 126;
}  // namespace Key

// Bits 17 to 20 of the modifier flags, one for each key named. The second mask leaves out bit 17,
// so Shift alone (0x20000) passes a kNotShift test and Shift+Space still counts as Space.
constexpr quint32 kAnyModifier = 0x1E0000;      // shift, control, option, command
constexpr quint32 kNotShift = 0x1C0000;         // control, option, command
constexpr double kInfinite = std::numeric_limits<double>::infinity();

QString keyInputText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

// Who takes Return, Space and the arrows before the panel does.
PanelKeyInput::Responder classify(const QWidget* focus) {
    if (!focus)
        return PanelKeyInput::Responder::none;
    if (qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QTextEdit*>(focus) ||
        qobject_cast<const QPlainTextEdit*>(focus) || qobject_cast<const QAbstractSpinBox*>(focus))
        return PanelKeyInput::Responder::text;
    if (qobject_cast<const NavigationTable*>(focus))
        return PanelKeyInput::Responder::navigationTable;
    // Any other focus, a button included, counts as none, so the approval keys stay available
    // there.
    return PanelKeyInput::Responder::none;
}

// The question asked before a hidden request is shown to everyone watching the screen.
QString revealQuestion(const PendingApproval& request) {
    const std::optional<ApprovalDetail::Kind> kind =
        request.detail ? std::optional(request.detail->kind) : std::nullopt;
    if (kind == ApprovalDetail::Kind::plan)
        return keyInputText("Show this plan to everyone who might see your screen?");
    if (kind == ApprovalDetail::Kind::diff)
        return keyInputText("Show this change to everyone who might see your screen?");
    // A request without detail, or with another kind of detail, gets the command wording.
    return keyInputText("Show this command to everyone who might see your screen?");
}

}  // namespace

// The clock, the tour test and the announcer get defaults, which is why now and announce are
// called below without a check. The other hooks stay optional and are tested at each use; without
// a window hook no key press is handled at all.
PanelKeyInput::PanelKeyInput(QuillmoorStore& store, Hooks hooks, ApprovalCenter* center, QObject* parent)
    : QObject(parent), m_store(store), m_hooks(std::move(hooks)), m_center(center ? *center : ApprovalCenter::shared()) {
    if (!m_hooks.now)
        m_hooks.now = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
    if (!m_hooks.welcomeShowing)
        m_hooks.welcomeShowing = [] { return WelcomeFlow::tourShowing(); };
    if (!m_hooks.announce)
        m_hooks.announce = [](const QString& text) { AccessibilityAnnouncer::post(text, 90); };
    responder = [] { return classify(QApplication::focusWidget()); };
}

// The widget is compared with the current focus so that a composition left behind in one field
// does not hold back keys typed in another.
bool PanelKeyInput::composing() const {
    return m_preedit && m_preeditWidget && m_preeditWidget == QApplication::focusWidget();
}

bool PanelKeyInput::handleKey(const PanelKey& key) {
    // An input method's composition: the text view commits or edits it.
    if (composing()) {
        // This Return commits the composed text, so the clipboard is told before the key travels
        // on that it is not a submit.
        if (key.is(Key::returnKey) || key.is(Key::keypadEnter))
            holdClipboardSubmit();
        return false;
    }
    // Plain Return, Space and movement keys stay with the table. Escape is not in the list and
    // still reaches the panel, as do these keys when a modifier is held.
    if (responder && responder() == Responder::navigationTable && !key.holds(kAnyModifier)) {
        for (quint16 code : {Key::returnKey, Key::keypadEnter, Key::space, Key::left, Key::right, Key::down, Key::up,
                             Key::home, Key::end, Key::pageUp, Key::pageDown}) {
            if (key.is(code))
                return false;
        }
    }
    // While the tour shows, its hook has the last word: no shortcut further down runs behind it,
    // even when the hook declines the key.
    if (m_hooks.welcomeShowing && m_hooks.welcomeShowing())
        return m_hooks.welcomeKey ? m_hooks.welcomeKey(key) : false;
    if (handlePeekKey(key))
        return true;
    const bool escape = key.is(Key::escape);
    // A note being written takes Escape before the approval map can give the key another meaning.
    if (escape && m_center.cancelNote(m_store))
        return true;
    if (handleApprovalKey(key))
        return true;
    ModuleCenter& modules = m_store.modules();
    if (!escape) {
        // Matched by the typed character, so it follows the keyboard layout, unlike the brackets
        // below, which are matched by key code.
        if (key.commandAlone() && key.characters == QStringLiteral("k")) {
            m_store.showPalette();
            return true;
        }
        if (key.commandShiftAlone() && (key.is(Key::bracketRight) || key.is(Key::bracketLeft)) && !m_store.detail() &&
            !m_store.paletteVisible()) {
            const int step = key.is(Key::bracketRight) ? 1 : -1;
            m_store.selectModule(modules.settings().module(modules.selected(), step));
            return true;
        }
        // Keys other than Escape end here, so everything below deals with Escape alone.
        return handlePrompterKey(key);
    }
    // Each Escape undoes one thing, the nearest first: a running teleprompter, a waiting paste,
    // the day plan conversation, then one step back, and at last the panel itself. The first two
    // count only while their own module is selected.
    if (modules.prompter().teleprompter().isActive() && modules.selected() == QuillmoorModuleID::prompter) {
        modules.prompter().stop();
        return true;
    }
    if (modules.selected() == QuillmoorModuleID::clipboard && modules.clipboard().pendingPaste()) {
        modules.clipboard().setPendingPaste(std::nullopt);
        Q_EMIT m_store.changed();
        return true;
    }
    DayPlanVoiceController& dayPlanner = modules.dayPlanner();
    if (dayPlanner.hasConversation() || dayPlanner.inLeadIn()) {
        dayPlanner.dismiss();
        return true;
    }
    // A false result means there was no page to leave. The hook runs after collapse, so it finds
    // the store already collapsed.
    if (!m_store.goBack()) {
        m_store.collapse();
        if (m_hooks.finishCollapse)
            m_hooks.finishCollapse();
    }
    return true;
}

// Called for keys nobody below the window accepted, so a focused field or button has its chance at
// Space first. An open page, the palette or the tour rules the action out.
bool PanelKeyInput::handleUnhandledKey(const PanelKey& key) {
    if (!m_store.expanded() || m_store.detail() || m_store.paletteVisible() ||
        (m_hooks.welcomeShowing && m_hooks.welcomeShowing()))
        return false;
    return performSpaceAction(m_store.modules(), key, m_hooks.now());
}

bool PanelKeyInput::performSpaceAction(ModuleCenter& modules, const PanelKey& key, double) {
    if (!key.is(Key::space) || key.holds(kNotShift))
        return false;
    switch (modules.selected()) {
    case QuillmoorModuleID::sounds: {
        NoiseController& noise = modules.noise();
        if (noise.playing())
            noise.stop();
        else
            noise.play(false);
        return true;
    }
    case QuillmoorModuleID::focus:
        // The focus controller reads its own clock.
        modules.focus().toggle();
        return true;
    default:
        return false;
    }
}

// Answers the request shown in a peek without opening the panel: Command+Return allows, Command
// with either delete key denies. Auto-repeat is refused, so a key held down cannot go on to answer
// the next request.
bool PanelKeyInput::handlePeekKey(const PanelKey& key) {
    if (!m_store.peeking() || m_store.expanded())
        return false;
    if (key.autoRepeat || !key.commandAlone())
        return false;
    const std::optional<PendingApproval> request = m_store.peekApproval();
    if (!request)
        return false;
    ApprovalDecision::Choice choice;
    if (key.is(Key::returnKey) || key.is(Key::keypadEnter))
        choice = ApprovalDecision::Choice::allow;
    else if (key.is(Key::backspace) || key.is(Key::forwardDelete))
        choice = ApprovalDecision::Choice::deny;
    else
        return false;
    // Only a request that has been on screen for the guard interval answers keys.
    if (m_hooks.peekArmed && !m_hooks.peekArmed(*request))
        return false;
    // The request may not offer this choice; the key is then left unconsumed by the peek.
    if (!request->permits(choice))
        return false;
    m_center.decide(*request, choice, std::nullopt, std::nullopt, m_store, false);
    return true;
}

// Maps a chord and the state of the armed request's card to an action. Each early false hands the
// key back to handleKey, which goes on to its later tests.
bool PanelKeyInput::handleApprovalKey(const PanelKey& key) {
    if (key.autoRepeat)
        return false;
    const std::optional<ApprovalChord> chord =
        ApprovalChord::fromQt(key.qtKey, Qt::KeyboardModifiers(key.qtModifiers));
    if (!chord)
        return false;
    // In a text field the same keys type or edit, so typing wins over the approval shortcuts.
    if (responder && responder() == Responder::text)
        return false;
    const std::optional<PendingApproval> request = m_center.armedRequest(m_store);
    if (!request)
        return false;
    // While a note is written for this request, its keys belong to the note.
    if (m_center.notingID() == request->id)
        return false;
    const ApprovalKeyCard card = m_center.keyCard(*request, m_store);
    const std::optional<ApprovalKeyAction> action = ApprovalKeyMap::action(*chord, card);
    if (!action)
        return false;
    using Kind = ApprovalKeyAction::Kind;
    switch (action->kind) {
    case Kind::decide:
        m_center.decide(*request, action->choice, std::nullopt, std::nullopt, m_store, false);
        return true;
    case Kind::choose:
        m_center.choose(action->index, *request, m_store);
        return true;
    case Kind::returnHint:
        // The hint is both drawn on the card and announced, so it also reaches someone using a
        // screen reader.
        m_center.cards().showHint(ApprovalKeyMap::returnHint(), request->id);
        m_hooks.announce(ApprovalKeyMap::returnHint());
        return true;
    case Kind::showDetailsHint:
        m_center.cards().showHint(ApprovalKeyMap::showDetailsHint(), request->id);
        m_hooks.announce(ApprovalKeyMap::showDetailsHint());
        return true;
    case Kind::askToShowDetails:
        // This step only asks; the details appear through the separate showDetails action, and
        // cancelShowDetails withdraws the question.
        m_center.askToShowDetails(*request);
        m_hooks.announce(revealQuestion(*request));
        return true;
    case Kind::showDetails:
        m_center.showDetails(*request, m_store);
        return true;
    case Kind::cancelShowDetails:
        m_center.cancelShowDetails();
        return true;
    case Kind::disarm:
        m_center.disarm();
        return true;
    case Kind::toggleDetails:
        m_center.cards().toggleDetails(request->id);
        return true;
    case Kind::beginNote:
        // The chord is consumed even when the request takes no note, so it does not fall through
        // to another shortcut.
        if (request->offersDenyWithNote())
            m_center.setNotingID(request->id);
        return true;
    case Kind::openOther:
        return false;
    }
    return false;
}

bool PanelKeyInput::handlePrompterKey(const PanelKey& key) {
    ModuleCenter& modules = m_store.modules();
    // Over the prompter the palette's field types spaces and browses with the arrows.
    if (modules.selected() != QuillmoorModuleID::prompter || !modules.prompter().teleprompter().isActive() || key.holds(kNotShift) ||
        m_store.paletteVisible())
        return false;
    const double now = m_hooks.now();
    // The keys act on a copy that is handed back at the end, so a key that matches nothing returns
    // with the controller untouched. One reading of the clock serves the whole change. Left and
    // Right move the speed by 10 words per minute, for example from 140 to 130 or 150.
    Teleprompter prompter = modules.prompter().teleprompter();
    if (key.is(Key::space))
        prompter.toggle(now, kInfinite);
    else if (key.is(Key::left))
        prompter.setSpeed(prompter.wordsPerMinute() - 10, now);
    else if (key.is(Key::right))
        prompter.setSpeed(prompter.wordsPerMinute() + 10, now);
    else if (key.is(Key::down))
        prompter.nudge(1, now, kInfinite);
    else if (key.is(Key::up))
        prompter.nudge(-1, now, kInfinite);
    else
        return false;
    modules.prompter().setTeleprompter(std::move(prompter));
    return true;
}

// Raises the flag for the rest of this event loop turn. The Return is delivered to the text widget
// while it is set, and the zero timer lowers it afterwards. Listeners of the store are told of
// both changes.
void PanelKeyInput::holdClipboardSubmit() {
    ClipboardMonitor& clipboard = m_store.modules().clipboard();
    if (!clipboard.returnCommitsComposition) {
        clipboard.returnCommitsComposition = true;
        Q_EMIT m_store.changed();
    }
    QPointer<QuillmoorStore> store(&m_store);
    QTimer::singleShot(0, this, [store] {
        // Two such Returns in one turn start two timers; the second finds the flag already lowered
        // and sends no further signal.
        if (!store || !store->modules().clipboard().returnCommitsComposition)
            return;
        store->modules().clipboard().returnCommitsComposition = false;
        Q_EMIT store->changed();
    });
}

// An open popup such as a menu takes the keys itself, so the panel stands back until it closes.
bool PanelKeyInput::active(const QWidget* window) const {
    const QWidget* panel = m_hooks.window ? m_hooks.window() : nullptr;
    return panel && window == panel && panel->isActiveWindow() && !QApplication::activePopupWidget() &&
           (m_store.expanded() || m_store.peeking());
}

bool PanelKeyInput::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::InputMethod) {
        if (auto* widget = qobject_cast<QWidget*>(watched)) {
            const auto* input = static_cast<QInputMethodEvent*>(event);
            m_preeditWidget = widget;
            // An empty preedit string means the composition was committed or cancelled. The event
            // itself passes through untouched.
            m_preedit = !input->preeditString().isEmpty();
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !active(widget->window()))
        return false;
    const auto* keyEvent = static_cast<QKeyEvent*>(event);
    QWidget* focus = QApplication::focusWidget();
    QWidget* window = widget->window();
    // The first delivery goes to the focus widget (or the window without one); the same
    // event then climbs to the parents while nobody accepts it.
    const bool first = widget == (focus && focus->window() == window ? focus : window);
    const PanelKey key = PanelKey::fromQt(*keyEvent);
    // Without this test a key climbing from a field through two parents would run the shortcuts
    // three times.
    if (first) {
        if (m_hooks.keyboardActivity)
            m_hooks.keyboardActivity();
        if (handleKey(key))
            return true;
    }
    // The window is the last stop. When nothing in it has focus it is also the first, and then
    // handleKey has already declined the key just above.
    if (widget == window)
        return handleUnhandledKey(key);
    return false;
}

}  // namespace quillmoor

#include "moc_panel_key_input.cpp"
