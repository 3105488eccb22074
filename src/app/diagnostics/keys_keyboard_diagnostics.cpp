/*
 * Feeds made-up key presses straight to the panel's PanelKeyInput and compares the resulting
 * store, module and approval state with what each key may do. checkKeyboardShortcuts builds one
 * store and panel, checks the navigation keys, then runs the approval scenarios on the same pair.
 * Those scenarios share the process-wide ApprovalCenter, whose diagnosticDecisions list shows what
 * was answered, and a synthetic clock that moves past the arming guard without waiting. Their
 * order matters: a scenario may start from the card the previous one left armed, and scope guards
 * put the center, the clock and the curtain back even when a check fails.
 */
#include "app/diagnostics/keys_keyboard_diagnostics.h"

#include <algorithm>
#include <functional>
#include <memory>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QPointer>
#include <QtCore/QScopeGuard>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QTextBlock>
#include <QtGui/QTextLayout>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPlainTextEdit>

#include "app/store/approvals/approval_center.h"
#include "app/diagnostics/diagnostic_failure.h"
#include "app/controllers/curtain/share_state_monitor.h"
#include "app/controllers/modules/module_center.h"
#include "app/panel/notch_panel.h"
#include "app/panel/panel_key_input.h"
#include "app/store/quillmoor_store.h"
#include "core/approvals/approval_key_map.h"
#include "core/shortcuts/key_codes.h"
#include "core/modules/module_settings.h"

namespace quillmoor::ModuleDiagnostics {

namespace {

using Choice = ApprovalDecision::Choice;
using Module = QuillmoorModuleID;

// The stored modifier flags of the key events (Command is Ctrl, Option is Alt).
constexpr quint32 kKeysCommand = 0x100000;
// Shift-Command is 0x100000 plus 0x20000, and Option-Command below is 0x100000 plus 0x80000.
// keysEvent compares flags exactly, so these sums must stay made of the PanelKey bits.
constexpr quint32 kKeysShiftCommand = 0x120000;
constexpr quint32 kKeysOptionCommand = 0x180000;
constexpr quint32 kKeysNone = 0;

// The stored key codes the checks press.
namespace KeysCode {
// A code that does not survive the trip through the Qt key table and back is refused in keysEvent,
// so a wrong value here stops the check instead of testing another key.
constexpr quint16 digit2 = 19, digit9 = 25, bracketRight = 30, bracketLeft = 33, letterI = 34, returnKey = 36,
                  letterJ = 38, space = 49, deleteKey = 51, escape = 53;
}  // namespace KeysCode

// The card's 400 ms arming guard, crossed on the synthetic clock.
constexpr double kKeysGuardStep = 0.4;

// The arming clock of the check's store: synthetic while a scenario runs, the store's
// own clock before and after. It outlives the store, because the shared approval center
// keeps the last store's clock.
struct KeysDiagnosticClock {
    // Must be filled before the first read or start, because calling an empty std::function
    // throws.
    std::function<double()> real;
    bool synthetic = false;
    double now = 0;

    double read() const { return synthetic ? now : real(); }
    // Starts from the real reading, so guard times are measured from a value on the same scale the
    // store used before. From here time stands still until advance is called.
    void start() {
        now = real();
        synthetic = true;
    }
    // Shows in read only while synthetic is set, and the next start overwrites the sum.
    void advance(double seconds) { now += seconds; }
};

// Wall time in seconds, used to stamp the requests. It is separate from the arming clock, so
// advancing that clock does not bring a request nearer its expiry.
double keysWallNow() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// One key-down as the panel's rules read it, made through the one key table from the
// stored code and flags; `text` is what the key types.
PanelKey keysEvent(quint16 code, quint32 flags, const QString& text, const QString& failure) {
    // Rebuilds the modifiers bit by bit, since PanelKey flags and ShortcutModifiers are separate
    // sets. Only these three are carried over; a check that needs another modifier must add it
    // here.
    qint64 modifiers = 0;
    if (flags & PanelKey::command)
        modifiers |= ShortcutModifiers::command;
    if (flags & PanelKey::option)
        modifiers |= ShortcutModifiers::option;
    if (flags & PanelKey::shift)
        modifiers |= ShortcutModifiers::shift;
    const std::optional<KeyCodes::QtChord> chord =
        KeyCodes::qtChord(KeyCombo(code, ShortcutModifiers(modifiers), QString()));
    // The chord is dereferenced just below, so this relies on fail not returning.
    if (!chord)
        fail(failure);
    const QKeyEvent event(QEvent::KeyPress, chord->key, chord->modifiers, text);
    const PanelKey key = PanelKey::fromQt(event);
    // Closes the round trip: stored code to Qt key, Qt event back to PanelKey. Both the code and
    // the masked flags must come out as they went in, or the scenario would be testing a different
    // key than it names.
    if (!key.is(code) || (key.flags & PanelKey::independentMask) != flags)
        fail(failure);
    return key;
}

// The number key n (1–9) without modifiers.
PanelKey keysDigit(int n) {
    // Qt's digit keys are consecutive, so Key_0 + 2 is Key_2. An n of 10 would land on the colon
    // key, which is why the range ends at 9.
    const std::optional<quint16> code = KeyCodes::keyCode(Qt::Key_0 + n);
    if (!code)
        fail(QStringLiteral("Could not create a keyboard event."));
    return keysEvent(*code, kKeysNone, QString::number(n), QStringLiteral("Could not create a keyboard event."));
}

using KeysPress = std::function<bool(quint16 code, const QString& characters, quint32 flags)>;

QString keysReturnText() {
    return QStringLiteral("\r");
}
QString keysDeleteText() {
    return QString(QChar(0x7f));
}

// The request's disclosure on the center's reveal under the store's curtain.
ApprovalDisclosure keysDisclosure(const ApprovalCenter& center, const PendingApproval& request,
                                  const QuillmoorStore& store) {
    return center.reveal().disclosure(request.id, store.curtainPolicy());
}

bool keysDecided(const ApprovalCenter& center, const QList<ApprovalDecision>& expected) {
    // Compares the whole list in order, so a duplicate or stray answer fails as surely as a
    // missing one. An unset list never matches, not even an empty expectation: a scenario has to
    // assign an empty list before its first press.
    return center.diagnosticDecisions && *center.diagnosticDecisions == expected;
}

// A request of the curtain scenario: a Claude Bash command in vantorel.
PendingApproval keysCurtainRequest(QChar letter, const QString& session, const QString& command, double created,
                                   double expires) {
    PendingApproval::Parts parts;
    // The letter repeated 32 times, so two requests with different letters have different ids: 'e'
    // gives a run of e's, 'f' a run of f's.
    parts.id = QString(32, letter);
    parts.agent = QStringLiteral("claude");
    parts.sessionId = session;
    parts.project = QStringLiteral("vantorel");
    parts.toolName = QStringLiteral("Bash");
    // The same command text serves as the summary and as the detail below. No argument marks a
    // request as flagged, so the scenario's flagged and unflagged cases rest on the command they
    // pass.
    parts.summary = command;
    parts.createdAt = created;
    parts.expiresAt = expires;
    parts.detail = ApprovalDetail(ApprovalDetail::Kind::command, command, QStringLiteral("/Users/me/Projects/vantorel"),
                                  std::nullopt, {}, 0, 0, 0, false, false, false);
    return PendingApproval(parts);
}

// Puts the shared center back as the scenarios found it.
void keysRestoreCenter(ApprovalCenter& center, QuillmoorStore& store, KeysDiagnosticClock& clock) {
    // The note, the panel and the fixture requests go first and the decision list after them, so
    // no fixture is left on the center once its answers are no longer collected. The clock returns
    // to real time last.
    center.cancelNote(store);
    store.collapse();
    center.setLocal({});
    center.diagnosticDecisions.reset();
    clock.synthetic = false;
}

// Scenario 3: the answer chords of `first`'s armed card, past its guard. 9.
int checkArmedPermissionKeys(const PendingApproval& first, QuillmoorStore& store, const KeysPress& press) {
    // Does no setup of its own: checkApprovalArming must have left `first` armed, its guard
    // crossed, its note field closed and the decision list empty.
    ApprovalCenter& center = ApprovalCenter::shared();
    ApprovalCardState& cards = center.cards();

    // 1
    bool consumed = press(KeysCode::returnKey, keysReturnText(), kKeysNone);
    // The key is consumed although it answers nothing, because the card reacts with a hint.
    require(consumed && keysDecided(center, {}) && cards.hint() &&
                cards.hint()->text == ApprovalKeyMap::returnHint(),
            QStringLiteral("Return alone must say ") + ApprovalKeyMap::returnHint() +
                QStringLiteral(" and answer nothing."));

    // 2-5
    const struct {
        quint16 code;
        quint32 flags;
        Choice choice;
        QString text;
    } answers[] = {
        {KeysCode::returnKey, kKeysCommand, Choice::allow, keysReturnText()},
        {KeysCode::deleteKey, kKeysCommand, Choice::deny, keysDeleteText()},
        {KeysCode::returnKey, kKeysOptionCommand, Choice::alwaysAllow, keysReturnText()},
        {KeysCode::letterJ, kKeysCommand, Choice::skip, QStringLiteral("j")},
    };
    // Each row expects the list so far plus one decision: after the first press [allow], after the
    // second [allow, deny], and four entries at the end. Nothing re-arms the card between rows, so
    // the loop also depends on a recorded answer leaving it armed.
    for (const auto& row : answers) {
        QList<ApprovalDecision> expected = center.diagnosticDecisions.value_or(QList<ApprovalDecision>{});
        expected.append(ApprovalDecision(first.id, row.choice));
        consumed = press(row.code, row.text, row.flags);
        require(consumed && keysDecided(center, expected),
                QStringLiteral("Key code %1 with %2 must send %3 for the armed request, once.")
                    .arg(row.code)
                    .arg(row.flags)
                    .arg(toRaw(row.choice)));
    }

    // 6: the note chord, stored Shift-Command-Delete (Ctrl+Shift+Backspace).
    const QList<ApprovalDecision> snapshot = center.diagnosticDecisions.value_or(QList<ApprovalDecision>{});
    consumed = press(KeysCode::deleteKey, keysDeleteText(), kKeysShiftCommand);
    // Whether a note is possible depends on the request and store, so both outcomes are accepted
    // as long as they agree: consumed with the field open on `first`, or passed through with no
    // field open for it.
    const bool takesNote = center.takesNote(first, store);
    require(consumed == takesNote && (center.notingID() == first.id) == takesNote && keysDecided(center, snapshot),
            QStringLiteral("Ctrl+Shift+Backspace must open Deny with Note where the hook takes a note, and answer "
                           "nothing."));

    // 7
    center.cancelNote(store);
    // The note is cancelled first, since an open note field keeps keys to itself and would hide
    // how the card treats this one.
    consumed = press(KeysCode::letterI, QStringLiteral("i"), kKeysCommand);
    require(!consumed && cards.detailsShown().isEmpty(),
            QStringLiteral("Ctrl+I must pass through when a command has nothing more to show."));

    // 8
    consumed = press(KeysCode::escape, QString(QChar(0x1b)), kKeysNone);
    // Esc takes back one layer at a time: the first press costs only the arm, and the panel stays
    // expanded.
    require(consumed && !center.armedID() && store.expanded() && keysDecided(center, snapshot),
            QStringLiteral("Esc on the armed card must disarm it, keep the panel open and decide nothing."));

    // 9
    press(KeysCode::escape, QString(QChar(0x1b)), kKeysNone);
    // Neither the result of the press nor the panel's state is checked here, only that the list
    // still equals the snapshot taken before the note chord.
    require(keysDecided(center, snapshot), QStringLiteral("A second Esc must back out and decide nothing."));
    return 9;
}

// Scenario 4: an unarmed card, the diff card's detail key and the question's number
// keys. 5.
int checkUnarmedAndQuestionKeys(const PendingApproval& last, QuillmoorStore& store, const KeysPress& press,
                                const std::function<void(double)>& advance) {
    ApprovalCenter& center = ApprovalCenter::shared();
    ApprovalCardState& cards = center.cards();

    // 1
    const PendingApproval edit = ApprovalCenter::editFixture(keysWallNow());
    // Collapsing before the new request is set makes the following openPanel a fresh opening.
    // Opening Inbox by name this way is expected to leave the card unarmed, unlike
    // openPanel(std::nullopt, true, false) in the other scenarios.
    store.collapse();
    center.setLocal({edit});
    center.diagnosticDecisions = QList<ApprovalDecision>{};
    store.openPanel(Module::inbox, false, false);
    // With the guard time already past, a key that does nothing below is ignored because the card
    // is unarmed, not because it came too early.
    advance(kKeysGuardStep);

    // 2
    press(KeysCode::returnKey, keysReturnText(), kKeysNone);
    // The results of these presses are not looked at; one check after the last of them covers the
    // answers, the note field, the hint and the shown details together.
    press(KeysCode::returnKey, keysReturnText(), kKeysCommand);
    press(KeysCode::returnKey, keysReturnText(), kKeysOptionCommand);
    press(KeysCode::deleteKey, keysDeleteText(), kKeysCommand);
    press(KeysCode::deleteKey, keysDeleteText(), kKeysShiftCommand);
    press(KeysCode::letterJ, QStringLiteral("j"), kKeysCommand);
    press(KeysCode::letterI, QStringLiteral("i"), kKeysCommand);
    const PanelKey one = keysDigit(1);
    press(one.keyCode.value_or(0), QStringLiteral("1"), kKeysNone);
    require(keysDecided(center, {}) && !center.notingID() && !cards.hint() && cards.detailsShown().isEmpty(),
            QStringLiteral("No key may act on an unarmed card."));

    // 3
    center.arm(edit, store);
    // Arming starts a new guard, so the time passed before it does not count and the clock has to
    // move again.
    advance(kKeysGuardStep);
    bool consumed = press(KeysCode::letterI, QStringLiteral("i"), kKeysCommand);
    // Compares the full set, so details opened for another request would fail too.
    require(consumed && cards.detailsShown() == QSet<QString>{edit.id},
            QStringLiteral("Ctrl+I must show the armed diff's hidden lines."));

    // 4
    press(KeysCode::letterI, QStringLiteral("i"), kKeysCommand);
    require(cards.detailsShown().isEmpty(), QStringLiteral("Ctrl+I again must show fewer lines."));

    // 5: the number one past the question's options.
    center.setLocal({last});
    // The decision list is still the empty one from step 1, since no step so far may answer. The
    // question needs its own arm and its own guard time.
    center.arm(last, store);
    advance(kKeysGuardStep);
    const QList<ApprovalQuestion> questions = last.questions.value_or(QList<ApprovalQuestion>{});
    const int options = questions.isEmpty() ? 0 : int(questions.first().options.size());
    // With three options this presses 4. With more options than there are number keys, it presses
    // the digit after the last number key, so lastNumberKey + 1 must stay within keysDigit's 1 to
    // 9.
    const PanelKey beyond = keysDigit(std::min(options + 1, ApprovalKeyMap::lastNumberKey + 1));
    consumed = press(beyond.keyCode.value_or(0), beyond.characters, kKeysNone);
    require(!consumed && keysDecided(center, {}), QStringLiteral("A number with no option must pass through."));

    // 6
    std::optional<QMap<QString, QString>> expectedAnswers;
    // Number keys count from 1 and the options from 0, so key 2 is option at(1). The answer is
    // keyed by the question's text and holds the option's label.
    if (!questions.isEmpty() && questions.first().options.size() >= 2)
        expectedAnswers = QMap<QString, QString>{{questions.first().question, questions.first().options.at(1).label}};
    consumed = press(KeysCode::digit2, QStringLiteral("2"), kKeysNone);
    require(consumed && keysDecided(center, {ApprovalDecision(last.id, Choice::answer, expectedAnswers)}),
            QStringLiteral("Number key 2 must answer the question with its second option."));
    return 5;
}

// Scenario 2: the arming guard, a focused text field, a composing input method and an
// open note field; then scenarios 3 and 4. 20.
int checkApprovalArming(QuillmoorStore& store, NotchPanel& panel, KeysDiagnosticClock& clock) {
    ApprovalCenter& center = ApprovalCenter::shared();
    PanelKeyInput& keys = *panel.keys();

    // 1-2
    clock.start();
    // Stamped with wall time, not the synthetic clock. The first fixture is used as the permission
    // request and the last as the question, so their order in the list matters.
    const QList<PendingApproval> fixtures = ApprovalCenter::fixtures(keysWallNow());
    if (fixtures.isEmpty())
        fail(QStringLiteral("The approval fixtures are empty."));
    const PendingApproval first = fixtures.first();
    const PendingApproval last = fixtures.last();

    // The text field's own window: showing the real panel window would show the cards
    // again and restart their guard.
    QWidget fieldWindow(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    // Declared before the scope guard, so it is still alive when the guard deletes the field and
    // hides it.
    fieldWindow.setGeometry(0, 0, 200, 40);
    QPointer<QPlainTextEdit> field;
    const auto restore = qScopeGuard([&] {
        // On the normal path the field is already gone: deleting it cleared the QPointer, and
        // deleting null does nothing. This covers a check that fails while the field still exists.
        delete field;
        fieldWindow.hide();
        keysRestoreCenter(center, store, clock);
        // The question's answers stay with its id until a scan drops them; the same
        // fixture renders elsewhere, so they go now.
        center.cards().update(last.id, {last}, [](ApprovalQuestionProgress& progress) {
            progress = ApprovalQuestionProgress();
        });
    });

    // 3
    center.setLocal({first});
    // An empty list, as opposed to an unset one, is what lets keysDecided report that nothing was
    // answered.
    center.diagnosticDecisions = QList<ApprovalDecision>{};
    // Calls handleKey directly instead of sending a Qt event, so the result says whether the panel
    // consumed the key. Focus and composing must therefore be noticed by the key rules themselves.
    const KeysPress press = [&keys](quint16 code, const QString& characters, quint32 flags) {
        return keys.handleKey(keysEvent(code, flags, characters, QStringLiteral("Could not create a keyboard event.")));
    };

    // 4-5
    store.collapse();
    // Names no module, so the choice of Inbox comes from the waiting request. This opening also
    // arms the card and starts its guard.
    store.openPanel(std::nullopt, true, false);
    require(store.selectedModule() == Module::inbox, QStringLiteral("Explicit Open waiting request must choose Inbox."));

    // 6
    press(KeysCode::returnKey, keysReturnText(), kKeysCommand);
    // The clock has not moved since start, so no time at all has passed since the card was armed.
    require(keysDecided(center, {}),
            QStringLiteral("Ctrl+Return within 400 ms of Open Quillmoor must not answer a request."));

    // 7-8: a focused text field holds the keyboard.
    clock.advance(kKeysGuardStep);
    // The guard has just been crossed, which leaves the focused field as the only thing that can
    // stop the next Ctrl+Return.
    field = new QPlainTextEdit(&fieldWindow);
    field->setGeometry(0, 0, 200, 40);
    fieldWindow.show();
    fieldWindow.activateWindow();
    field->setFocus(Qt::OtherFocusReason);
    // Activation arrives from the window system: take its events until it comes; only a
    // window that never gets the focus waits out the half minute.
    const QDeadlineTimer deadline(60'000);
    while (QApplication::focusWidget() != field && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    // Without real focus the next check could not show that a focused field keeps the key, so the
    // run stops here rather than going on.
    if (QApplication::focusWidget() != field)
        fail(QStringLiteral("The text field check needs a focused text view."));
    press(KeysCode::returnKey, keysReturnText(), kKeysCommand);
    require(keysDecided(center, {}),
            QStringLiteral("Ctrl+Return in a focused text field must stay in the field."));

    // 9: an input method composing five characters in the field.
    field->installEventFilter(&keys);
    const QString composing = QStringLiteral("とうきょう");
    // The cursor sits at 5, after the last of the five characters; a length of 0 asks for it not
    // to be drawn.
    QInputMethodEvent preedit(composing, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 5, 0)});
    // sendEvent delivers before it returns, so the key input, installed as the field's event
    // filter, has seen the composition before the next press.
    QApplication::sendEvent(field, &preedit);
    // Proves the field really took the composition. The same text is read again after the press,
    // because a key that ended the composition would be as wrong as one that switched modules.
    const bool marked = !field->textCursor().block().layout()->preeditAreaText().isEmpty();
    const bool consumed = press(KeysCode::digit2, QStringLiteral("2"), kKeysCommand);
    require(marked && !field->textCursor().block().layout()->preeditAreaText().isEmpty() && !consumed &&
                store.selectedModule() == Module::inbox,
            QStringLiteral("No key may act while an input method is composing."));

    // 10
    QInputMethodEvent unmark;
    // An event with no preedit text ends the composition. It is sent while the filter is still
    // installed, so the key input learns of the end and does not go on holding keys back.
    QApplication::sendEvent(field, &unmark);
    field->removeEventFilter(&keys);
    delete field;
    fieldWindow.hide();
    // Opens the note by setting its id directly; the chord that normally opens it is tested later,
    // in checkArmedPermissionKeys.
    if (first.offersDenyWithNote())
        center.setNotingID(first.id);

    // 11
    press(KeysCode::returnKey, keysReturnText(), kKeysNone);
    require(keysDecided(center, {}),
            QStringLiteral("Return in an open note field belongs to the field and must not answer the request."));

    // 12
    const bool closed = press(KeysCode::escape, QString(QChar(0x1b)), kKeysNone);
    // Esc closes only the note here. The card has to stay armed, because the next scenario starts
    // by pressing Return on it.
    require(closed && !center.notingID() && keysDecided(center, {}),
            QStringLiteral("Esc must close the note field and never deny the request."));

    // 13
    int count = 6;
    // This has to come first: it uses the card as armed above, while checkUnarmedAndQuestionKeys
    // replaces the requests and arms its own. The total is 6 + 9 + 5 = 20.
    count += checkArmedPermissionKeys(first, store, press);
    count += checkUnarmedAndQuestionKeys(last, store, press, [&clock](double seconds) { clock.advance(seconds); });
    return count;
}

// Scenario 5: show-details and its companions under a curtain drawn by hand. 8.
int checkShowDetailsKey(QuillmoorStore& store, NotchPanel& panel, KeysDiagnosticClock& clock) {
    ApprovalCenter& center = ApprovalCenter::shared();
    PanelKeyInput& keys = *panel.keys();
    const auto press = [&keys](quint16 code, const QString& characters, quint32 flags) {
        return keys.handleKey(keysEvent(code, flags, characters, QStringLiteral("Could not create a keyboard event.")));
    };
    const auto restore = qScopeGuard([&] {
        // The curtain belongs to the store rather than the center, so keysRestoreCenter does not
        // put it back.
        store.curtain().setHideDetailsNow(false);
        keysRestoreCenter(center, store, clock);
    });
    const auto openOn = [&](const QList<PendingApproval>& requests) {
        // Each call starts over: new requests, an empty decision list, and a collapse so that the
        // panel opens anew and the guard runs from the current synthetic time.
        center.setLocal(requests);
        center.diagnosticDecisions = QList<ApprovalDecision>{};
        store.collapse();
        store.openPanel(std::nullopt, true, false);
    };

    // 1
    clock.start();
    // Both requests hang on this one reading, one created 5 seconds before it and the other 4. The
    // older one is the flagged one, and the checks with both present expect it to be the armed
    // card.
    const double start = keysWallNow();
    const PendingApproval flagged =
        keysCurtainRequest(u'e', QStringLiteral("fixture"), QStringLiteral("git push --force"), start - 5, start + 36);
    const PendingApproval unflagged =
        keysCurtainRequest(u'f', QStringLiteral("fixture-2"), QStringLiteral("npm test"), start - 4, start + 36);
    openOn({flagged});
    clock.advance(kKeysGuardStep);

    // 2
    bool consumed = press(KeysCode::letterI, QStringLiteral("i"), kKeysCommand);
    // With nothing curtained there is nothing to confirm, and a command card has no further lines
    // to show, so the key has no work to do.
    require(!consumed && !center.reveal().confirming(),
            QStringLiteral("Ctrl+I must pass through while the curtain is open."));

    // 3
    store.curtain().setHideDetailsNow(true);
    openOn({flagged, unflagged});
    // From here a refused answer is due to the curtain and not to the guard.
    clock.advance(kKeysGuardStep);

    // 4
    consumed = press(KeysCode::space, QStringLiteral(" "), kKeysNone);
    require(!consumed && keysDisclosure(center, flagged, store) == ApprovalDisclosure::hidden,
            QStringLiteral("Space must do nothing on a curtained card."));

    // 5
    press(KeysCode::returnKey, keysReturnText(), kKeysNone);
    press(KeysCode::returnKey, keysReturnText(), kKeysCommand);
    // Two presses, one check: the list must be empty after both, and the hint left standing must
    // ask for the details instead of repeating the usual Return hint.
    require(keysDecided(center, {}) && center.cards().hint() &&
                center.cards().hint()->text == ApprovalKeyMap::showDetailsHint(),
            QStringLiteral("Return and Ctrl+Return must not allow a curtained flagged request, and must say to "
                           "show details."));

    // 6
    consumed = press(KeysCode::letterI, QStringLiteral("i"), kKeysCommand);
    // The first press only asks; the card's text stays covered until the question is confirmed.
    require(consumed && keysDisclosure(center, flagged, store) == ApprovalDisclosure::confirming,
            QStringLiteral("Ctrl+I must ask before showing a curtained card."));

    // 7
    consumed = press(KeysCode::escape, QString(QChar(0x1b)), kKeysNone);
    // Esc goes to the innermost layer, here the question. In checkArmedPermissionKeys the same key
    // disarms the card, as no question is open there.
    require(consumed && keysDisclosure(center, flagged, store) == ApprovalDisclosure::hidden &&
                center.armedID() == flagged.id && keysDecided(center, {}),
            QStringLiteral("Esc on the question must close it, keep the card armed and decide nothing."));

    // 8
    press(KeysCode::letterI, QStringLiteral("i"), kKeysCommand);
    press(KeysCode::returnKey, keysReturnText(), kKeysNone);
    // Disclosure is kept per request, so confirming for the flagged one leaves the other hidden.
    // Return answers the question here and must not reach the card as an approval.
    require(keysDisclosure(center, flagged, store) == ApprovalDisclosure::open &&
                keysDisclosure(center, unflagged, store) == ApprovalDisclosure::hidden && keysDecided(center, {}),
            QStringLiteral("Return on the question must show only that card and answer nothing."));

    // 9
    clock.advance(kKeysGuardStep);
    press(KeysCode::returnKey, keysReturnText(), kKeysNone);
    consumed = press(KeysCode::returnKey, keysReturnText(), kKeysCommand);
    // The expected list holds a single allow, so it also proves that the plain Return just before
    // it answered nothing.
    require(consumed && keysDecided(center, {ApprovalDecision(flagged.id, Choice::allow)}),
            QStringLiteral("A shown flagged request must need Ctrl+Return, as usual."));

    // 10
    openOn({unflagged});
    // openOn has just restarted the guard and the clock has not moved since, so the press comes at
    // zero seconds.
    press(KeysCode::returnKey, keysReturnText(), kKeysCommand);
    require(keysDecided(center, {}), QStringLiteral("A curtained unflagged request must still wait for its arm's guard."));

    // 11
    clock.advance(kKeysGuardStep);
    press(KeysCode::returnKey, keysReturnText(), kKeysNone);
    require(keysDecided(center, {}), QStringLiteral("Return alone must not allow a curtained unflagged request."));

    // 12
    consumed = press(KeysCode::returnKey, keysReturnText(), kKeysCommand);
    // An unflagged request can be allowed unseen, while the flagged one had to be shown first. The
    // disclosure is read after the answer to prove that allowing did not uncover the card.
    require(consumed && keysDecided(center, {ApprovalDecision(unflagged.id, Choice::allow)}) &&
                keysDisclosure(center, unflagged, store) == ApprovalDisclosure::hidden,
            QStringLiteral("Ctrl+Return must allow a curtained unflagged request without showing it."));
    return 8;
}

}  // namespace

int checkKeyboardShortcuts() {
    // 1: the store's arming clock is the check's own.
    auto clock = std::make_shared<KeysDiagnosticClock>();
    StoreEnvironment environment = StoreEnvironment::system();
    // The original function has to be saved before uptime is replaced. Taken afterwards, it would
    // be the new lambda, and read would call itself without end outside a scenario.
    clock->real = environment.uptime;
    // The lambda shares ownership of the clock, so it stays valid in any copy of the environment
    // that outlives this function.
    environment.uptime = [clock] { return clock->read(); };
    QuillmoorStore store(true, environment);
    // Declared after the store it points to, so it is destroyed before it.
    NotchPanel panel(&store);
    PanelKeyInput& keys = *panel.keys();
    ModuleCenter& modules = store.modules();

    // 2: only Inbox and Today stay on.
    modules.setEnabled(Module::today, true);
    // Starting at 2 relies on Inbox and Today being the first two entries of kAllQuillmoorModules.
    for (qsizetype index = 2; index < qsizetype(kAllQuillmoorModules.size()); ++index) {
        QuillmoorModuleSettings settings = modules.settings();
        settings.set(kAllQuillmoorModules[index], false);
        modules.setSettings(settings);
        // Turning modules off can take away the selected one; the later checks need Inbox as their
        // starting point.
        if (!modules.settings().isEnabled(modules.selected()))
            modules.select(Module::inbox);
    }

    // 3
    const auto key = [](const QString& character) {
        // Any text other than "2" gets the code of 9, so another digit needs its own case here.
        const quint16 code = character == QStringLiteral("2") ? KeysCode::digit2 : KeysCode::digit9;
        return keysEvent(code, kKeysCommand, character, QStringLiteral("Could not create a keyboard shortcut event."));
    };
    const PanelKey command9 = key(QStringLiteral("9"));
    const auto stepKey = [](quint16 code, const QString& character) {
        return keysEvent(code, kKeysShiftCommand, character, QStringLiteral("Could not create a keyboard event."));
    };
    const PanelKey nextSection = stepKey(KeysCode::bracketRight, QStringLiteral("]"));
    const PanelKey previousSection = stepKey(KeysCode::bracketLeft, QStringLiteral("["));

    // 4
    const QuillmoorDetail tokens = QuillmoorDetail::metric(QuillmoorMetric::tokens);
    store.showDetail(QuillmoorDetail::machines());
    store.showDetail(tokens, QuillmoorDetail::machines());
    // A copy taken before any key is pressed, so later comparisons notice a Back history that
    // changed while the visible detail stayed the same.
    const QList<QuillmoorDetail> history = store.detailHistory();

    // 5
    bool consumed = keys.handleKey(command9);
    // State is checked before the result, so a lost detail is reported as such even if the key was
    // also wrongly consumed.
    require(store.detail() == tokens && store.detailHistory() == history,
            QStringLiteral("Ctrl+number keys must preserve the detail being read and its Back history."));
    require(!consumed && modules.selected() == Module::inbox,
            QStringLiteral("Ctrl+number keys must pass through to the frontmost layer without selecting a module."));

    // 6
    const QString query = QStringLiteral("unfinished search");
    store.showPalette();
    store.setSearchQuery(query);
    keys.handleKey(command9);
    require(store.paletteVisible() && store.searchQuery() == query && store.detail() == tokens,
            QStringLiteral("Ctrl+number keys must preserve search and its underlying detail."));

    // 7
    consumed = keys.handleKey(key(QStringLiteral("2")));
    // A sharper case than Ctrl+9: with two modules on, 9 points past the end, while 2 would be
    // Today. Inbox still being selected shows that the number was not acted on.
    require(!consumed && modules.selected() == Module::inbox && store.paletteVisible() && store.searchQuery() == query &&
                store.detail() == tokens && store.detailHistory() == history,
            QStringLiteral("Ctrl+2 must leave module selection and navigation intact while search owns the "
                           "frontmost layer."));

    // 8
    consumed = keys.handleKey(nextSection);
    require(!consumed && store.paletteVisible() && store.detail() == tokens,
            QStringLiteral("Section stepping must not replace search or its underlying detail."));

    // 9
    store.setPaletteVisible(false);
    // Closing the palette uncovers the tokens detail, so the same key is now tried against the
    // next layer down.
    consumed = keys.handleKey(nextSection);
    require(!consumed && store.detail() == tokens && store.detailHistory() == history,
            QStringLiteral("Section stepping must not replace a detail or its Back history."));

    // 10
    store.resetNavigation();
    consumed = keys.handleKey(nextSection);
    // Only with search and detail both gone may the key act, moving from Inbox to Today.
    require(consumed && modules.selected() == Module::today && !store.detail() && !store.paletteVisible(),
            QStringLiteral("Ctrl+Shift+] must select the next enabled module on the base layer."));

    // 11
    consumed = keys.handleKey(previousSection);
    // Also leaves Inbox selected for the approval scenarios that follow.
    require(consumed && modules.selected() == Module::inbox,
            QStringLiteral("Ctrl+Shift+[ must select the previous enabled module on the base layer."));

    // 12
    int count = 8;
    // Both scenarios reuse this store, panel and clock, and each puts the center back before it
    // returns. The sum is 8 + 20 + 8 = 36.
    count += checkApprovalArming(store, panel, *clock);
    count += checkShowDetailsKey(store, panel, *clock);
    return count;
}

}  // namespace quillmoor::ModuleDiagnostics
