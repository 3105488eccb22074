#include <gtest/gtest.h>

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>

#include "app/controllers/clipboard/clipboard_monitor.h"
#include "app/controllers/focus/focus_timer_controller.h"
#include "app/controllers/prompter/prompter_controller.h"
#include "app/controllers/sounds/noise_controller.h"
#include "app/controllers/today/day_plan_voice_controller.h"
#include "app/panel/panel_key_input.h"
#include "open_panel_fixture.h"

namespace quillmoor {
namespace {

using namespace quillmoor::testing;
using M = QuillmoorModuleID;
using namespace Qt::StringLiterals;

PanelKey press(int qtKey, Qt::KeyboardModifiers mods = {}, bool capsLock = false, bool repeat = false) {
    const QKeyEvent event(QEvent::KeyPress, qtKey, mods, 0, 0, capsLock ? PanelKey::x11LockMask : 0, QString(),
                          repeat);
    return PanelKey::fromQt(event);
}

PendingApproval request(const QString& session, double created, bool complete) {
    PendingApproval::Parts parts;
    parts.id = u"ab"_s.repeated(16);
    parts.agent = u"codex"_s;
    parts.sessionId = session;
    parts.toolName = u"Bash"_s;
    parts.summary = u"ls"_s;
    parts.createdAt = created;
    parts.expiresAt = created + 600;
    if (complete)
        parts.detail = ApprovalDetail(ApprovalDetail::Kind::command, u"ls"_s, std::nullopt, std::nullopt, {}, 0, 0, 0,
                                      false, false, false);
    return PendingApproval(std::move(parts));
}

class PanelKeyInputTest : public OpenPanelTest {
protected:
    PanelKeyInputTest() {
        PanelKeyInput::Hooks hooks;
        hooks.finishCollapse = [this] { ++m_finished; };
        hooks.peekArmed = [this](const PendingApproval&) { return m_peekArmed; };
        hooks.welcomeShowing = [] { return false; };
        hooks.announce = [this](const QString& text) { m_announced.append(text); };
        hooks.now = [this] { return m_clock.now; };
        m_keys = std::make_unique<PanelKeyInput>(m_store, std::move(hooks));
        m_keys->responder = [this] { return m_responder; };
        ApprovalCenter::shared().diagnosticDecisions = QList<ApprovalDecision>{};
        enable({M::inbox, M::focus, M::sounds, M::clipboard, M::prompter, M::notes});
    }
    QList<ApprovalDecision> decisions() const { return *ApprovalCenter::shared().diagnosticDecisions; }
    // A peek over one waiting session and its request.
    void peekAt(bool complete) {
        ApprovalCenter::shared().setLocal({request(u"t0"_s, m_clock.now - 5, complete)});
        receive({thread(u"t0"_s, u"waiting"_s)});
        m_store.setPeeking(true);
        ASSERT_TRUE(m_store.peekApproval().has_value());
    }
    void runPrompter() {
        m_store.selectModule(M::prompter);
        m_store.modules().prompter().start();
        ASSERT_TRUE(m_store.modules().prompter().teleprompter().isActive());
    }

    std::unique_ptr<PanelKeyInput> m_keys;
    PanelKeyInput::Responder m_responder = PanelKeyInput::Responder::none;
    bool m_peekArmed = true;
    int m_finished = 0;
    QStringList m_announced;
};

TEST_F(PanelKeyInputTest, KeysReadFromQtKeepTheStoredCodesAndExactModifiers) {
    struct Case {
        const char* name;
        PanelKey key;
        std::optional<quint16> code;
        quint32 flags;
        bool commandAlone;
    };
    const Case cases[] = {
        {"Ctrl-K", press(Qt::Key_K, Qt::ControlModifier), 40, PanelKey::command, true},
        {"Ctrl-K with Caps Lock", press(Qt::Key_K, Qt::ControlModifier, true), 40,
         PanelKey::command | PanelKey::capsLock, false},
        {"Ctrl-keypad Enter", press(Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier), 76, PanelKey::command,
         true},
        {"Ctrl-Return", press(Qt::Key_Return, Qt::ControlModifier), 36, PanelKey::command, true},
        {"Ctrl-Backspace", press(Qt::Key_Backspace, Qt::ControlModifier), 51, PanelKey::command, true},
        {"Ctrl-Delete", press(Qt::Key_Delete, Qt::ControlModifier), 117, PanelKey::command, true},
        {"Ctrl-Shift-}", press(Qt::Key_BraceRight, Qt::ControlModifier | Qt::ShiftModifier), 30,
         PanelKey::command | PanelKey::shift, false},
        {"keypad 3", press(Qt::Key_3, Qt::KeypadModifier), 85, 0, false},
        {"Alt-Super-Space", press(Qt::Key_Space, Qt::AltModifier | Qt::MetaModifier), 49,
         PanelKey::option | PanelKey::control, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.key.keyCode, c.code) << c.name;
        EXPECT_EQ(c.key.flags, c.flags) << c.name;
        EXPECT_EQ(c.key.commandAlone(), c.commandAlone) << c.name;
    }
    EXPECT_EQ(press(Qt::Key_K, Qt::ControlModifier).characters, u"k"_s);
    EXPECT_TRUE(press(Qt::Key_BraceRight, Qt::ControlModifier | Qt::ShiftModifier).commandShiftAlone());
}

TEST_F(PanelKeyInputTest, CommandKOpensThePaletteOnlyWithCommandAlone) {
    m_store.openPanel(std::nullopt, false, false);
    EXPECT_FALSE(m_keys->handleKey(press(Qt::Key_K, Qt::ControlModifier, true)));
    EXPECT_FALSE(m_store.paletteVisible());
    EXPECT_FALSE(m_keys->handleKey(press(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier)));
    EXPECT_FALSE(m_store.paletteVisible());
    EXPECT_TRUE(m_keys->handleKey(press(Qt::Key_K, Qt::ControlModifier)));
    EXPECT_TRUE(m_store.paletteVisible());
}

TEST_F(PanelKeyInputTest, CommandShiftBracketsWrapThroughTheEnabledModules) {
    m_store.openPanel(std::nullopt, false, false);
    const QList<M> enabled = m_store.modules().settings().enabled();
    const PanelKey next = press(Qt::Key_BraceRight, Qt::ControlModifier | Qt::ShiftModifier);
    const PanelKey previous = press(Qt::Key_BraceLeft, Qt::ControlModifier | Qt::ShiftModifier);
    m_store.selectModule(enabled.last());
    EXPECT_TRUE(m_keys->handleKey(next));
    EXPECT_EQ(m_store.selectedModule(), enabled.first());
    EXPECT_TRUE(m_keys->handleKey(previous));
    EXPECT_EQ(m_store.selectedModule(), enabled.last());
    EXPECT_TRUE(m_keys->handleKey(press(Qt::Key_BracketRight, Qt::ControlModifier | Qt::ShiftModifier)));
    EXPECT_EQ(m_store.selectedModule(), enabled.first());
    // Over a page or the palette the keys leave the selection alone.
    m_store.showDetail(QuillmoorDetail::machines());
    EXPECT_FALSE(m_keys->handleKey(next));
    EXPECT_EQ(m_store.selectedModule(), enabled.first());
    m_store.showPalette();
    EXPECT_FALSE(m_keys->handleKey(next));
    EXPECT_EQ(m_store.selectedModule(), enabled.first());
}

TEST_F(PanelKeyInputTest, EscapeClosesOneThingAtATimeInItsOrder) {
    const PanelKey escape = press(Qt::Key_Escape);
    // The armed card of the open inbox, with a note being typed.
    const PendingApproval waiting = request(u"t0"_s, m_clock.now - 5, true);
    ApprovalCenter::shared().setLocal({waiting});
    receive({thread(u"t0"_s, u"waiting"_s)});
    m_store.openPanel(std::nullopt, true, false);
    m_clock.uptime += 1;
    ASSERT_EQ(ApprovalCenter::shared().armedRequest(m_store), waiting);
    ApprovalCenter::shared().setNotingID(waiting.id);

    EXPECT_TRUE(m_keys->handleKey(escape));  // 1. the note
    EXPECT_FALSE(ApprovalCenter::shared().notingID().has_value());
    ASSERT_TRUE(ApprovalCenter::shared().armedRequest(m_store).has_value());
    EXPECT_TRUE(m_keys->handleKey(escape));  // 2. the card lets go
    EXPECT_FALSE(ApprovalCenter::shared().armedRequest(m_store).has_value());

    runPrompter();
    m_store.modules().clipboard().setPendingPaste(
        PendingPaste{ClipboardItem(QUuid::createUuid(), u"a\nb"_s, 1, false, std::nullopt), PasteRisk{2, false, u"xterm"_s}});
    m_store.modules().dayPlanner().setLeadIn(true);
    m_store.showDetail(QuillmoorDetail::machines());
    m_store.showDetail(QuillmoorDetail::signals(), QuillmoorDetail::machines());
    EXPECT_TRUE(m_keys->handleKey(escape));  // 3. the prompter
    EXPECT_FALSE(m_store.modules().prompter().teleprompter().isActive());
    EXPECT_TRUE(m_store.modules().clipboard().pendingPaste().has_value());  // not the clipboard's

    m_store.modules().discover(M::clipboard);
    EXPECT_TRUE(m_keys->handleKey(escape));  // 4. the paste confirmation
    EXPECT_FALSE(m_store.modules().clipboard().pendingPaste().has_value());
    EXPECT_TRUE(m_store.modules().dayPlanner().inLeadIn());
    EXPECT_TRUE(m_keys->handleKey(escape));  // 5. the day plan
    EXPECT_FALSE(m_store.modules().dayPlanner().inLeadIn());
    EXPECT_EQ(m_store.detail(), QuillmoorDetail::signals());
    EXPECT_TRUE(m_keys->handleKey(escape));  // 6. back one page
    EXPECT_EQ(m_store.detail(), QuillmoorDetail::machines());
    EXPECT_TRUE(m_keys->handleKey(escape));
    EXPECT_FALSE(m_store.detail().has_value());
    EXPECT_TRUE(m_store.expanded());
    EXPECT_EQ(m_finished, 0);
    EXPECT_TRUE(m_keys->handleKey(escape));  // 7. collapse
    EXPECT_FALSE(m_store.expanded());
    EXPECT_EQ(m_finished, 1);
}

TEST_F(PanelKeyInputTest, EscapeLeavesAPrompterRunningOnAnotherModule) {
    m_store.openPanel(std::nullopt, false, false);
    runPrompter();
    Teleprompter running = m_store.modules().prompter().teleprompter();
    m_store.modules().discover(M::notes);
    m_store.modules().prompter().setTeleprompter(running);  // still running, shown elsewhere
    m_store.showDetail(QuillmoorDetail::machines());
    EXPECT_TRUE(m_keys->handleKey(press(Qt::Key_Escape)));
    EXPECT_TRUE(m_store.modules().prompter().teleprompter().isActive());
    EXPECT_FALSE(m_store.detail().has_value());
}

TEST_F(PanelKeyInputTest, ThePeekAnswersOnlyPermittedArmedFreshPresses) {
    struct Case {
        const char* name;
        bool complete;
        bool armed;
        PanelKey key;
        bool handled;
        std::optional<ApprovalDecision::Choice> choice;
    };
    using C = ApprovalDecision::Choice;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Case cases[] = {
        {"Cmd-Return, allow not permitted", false, true, press(Qt::Key_Return, ctrl), false, std::nullopt},
        {"Cmd-Return, complete detail", true, true, press(Qt::Key_Return, ctrl), true, C::allow},
        {"Cmd-Enter on the keypad", true, true, press(Qt::Key_Enter, ctrl | Qt::KeypadModifier), true, C::allow},
        {"Cmd-Backspace", false, true, press(Qt::Key_Backspace, ctrl), true, C::deny},
        {"Cmd-Forward Delete", false, true, press(Qt::Key_Delete, ctrl), true, C::deny},
        {"Return without Command", true, true, press(Qt::Key_Return), false, std::nullopt},
        {"auto-repeat", true, true, press(Qt::Key_Return, ctrl, false, true), false, std::nullopt},
        {"Caps Lock", true, true, press(Qt::Key_Return, ctrl, true), false, std::nullopt},
        {"inside the guard interval", true, false, press(Qt::Key_Return, ctrl), false, std::nullopt},
        {"another key", true, true, press(Qt::Key_A, ctrl), false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApprovalCenter::shared().diagnosticDecisions = QList<ApprovalDecision>{};
        peekAt(c.complete);
        m_peekArmed = c.armed;
        EXPECT_EQ(m_keys->handlePeekKey(c.key), c.handled);
        if (c.choice) {
            ASSERT_EQ(decisions().size(), 1);
            EXPECT_EQ(decisions().first().choice, *c.choice);
        } else {
            EXPECT_TRUE(decisions().isEmpty());
        }
    }
    // An open panel is not the peek.
    ApprovalCenter::shared().diagnosticDecisions = QList<ApprovalDecision>{};
    m_peekArmed = true;
    peekAt(true);
    m_store.setExpanded(true);
    EXPECT_FALSE(m_keys->handlePeekKey(press(Qt::Key_Return, ctrl)));
}

TEST_F(PanelKeyInputTest, AutoRepeatNeverAnswersACard) {
    const PendingApproval waiting = request(u"t0"_s, m_clock.now - 5, true);
    ApprovalCenter::shared().setLocal({waiting});
    receive({thread(u"t0"_s, u"waiting"_s)});
    m_store.openPanel(std::nullopt, true, false);
    m_clock.uptime += 1;
    ASSERT_TRUE(ApprovalCenter::shared().armedRequest(m_store).has_value());
    EXPECT_FALSE(m_keys->handleKey(press(Qt::Key_Return, Qt::ControlModifier, false, true)));
    EXPECT_TRUE(decisions().isEmpty());
    // Typing into a text field is left to the field.
    m_responder = PanelKeyInput::Responder::text;
    EXPECT_FALSE(m_keys->handleApprovalKey(press(Qt::Key_Return, Qt::ControlModifier)));
    m_responder = PanelKeyInput::Responder::none;
    EXPECT_TRUE(m_keys->handleKey(press(Qt::Key_Return, Qt::ControlModifier)));
    ASSERT_EQ(decisions().size(), 1);
    EXPECT_EQ(decisions().first().choice, ApprovalDecision::Choice::allow);
}

TEST_F(PanelKeyInputTest, SpaceStartsTheNoiseOrTheFocusTimerWhenNoViewTookIt) {
    m_store.openPanel(std::nullopt, false, false);
    struct Case {
        const char* name;
        M module;
        PanelKey key;
        bool handled;
    };
    const Case cases[] = {
        {"inbox", M::inbox, press(Qt::Key_Space), false},
        {"sounds", M::sounds, press(Qt::Key_Space), true},
        {"sounds, shift", M::sounds, press(Qt::Key_Space, Qt::ShiftModifier), true},
        {"sounds, command", M::sounds, press(Qt::Key_Space, Qt::ControlModifier), false},
        {"focus", M::focus, press(Qt::Key_Space), true},
        {"focus, another key", M::focus, press(Qt::Key_A), false},
    };
    for (const Case& c : cases) {
        m_store.selectModule(c.module);
        const bool noise = m_store.modules().noise().playing();
        const bool running = m_store.modules().focus().timer().isAnyRunning();
        EXPECT_EQ(m_keys->handleUnhandledKey(c.key), c.handled) << c.name;
        EXPECT_EQ(m_store.modules().noise().playing(), c.handled && c.module == M::sounds ? !noise : noise) << c.name;
        EXPECT_EQ(m_store.modules().focus().timer().isAnyRunning(),
                  c.handled && c.module == M::focus ? !running : running)
            << c.name;
    }
    // Not over a page.
    m_store.selectModule(M::sounds);
    m_store.showDetail(QuillmoorDetail::machines());
    EXPECT_FALSE(m_keys->handleUnhandledKey(press(Qt::Key_Space)));
}

TEST_F(PanelKeyInputTest, ThePrompterTakesItsKeysOnlyWhileRunning) {
    m_store.openPanel(std::nullopt, false, false);
    m_store.selectModule(M::prompter);
    EXPECT_FALSE(m_keys->handleKey(press(Qt::Key_Right)));
    runPrompter();
    const double speed = m_store.modules().prompter().teleprompter().wordsPerMinute();
    EXPECT_TRUE(m_keys->handleKey(press(Qt::Key_Right)));
    EXPECT_EQ(m_store.modules().prompter().teleprompter().wordsPerMinute(), speed + 10);
    EXPECT_TRUE(m_keys->handleKey(press(Qt::Key_Left)));
    EXPECT_EQ(m_store.modules().prompter().teleprompter().wordsPerMinute(), speed);
    EXPECT_TRUE(m_keys->handleKey(press(Qt::Key_Space)));
    EXPECT_FALSE(m_store.modules().prompter().teleprompter().isPlaying());
    EXPECT_FALSE(m_keys->handleKey(press(Qt::Key_Right, Qt::ControlModifier)));
    EXPECT_FALSE(m_keys->handleKey(press(Qt::Key_A)));
}

TEST_F(PanelKeyInputTest, ThePaletteOverARunningPrompterKeepsSpaceAndTheArrows) {
    m_store.openPanel(std::nullopt, false, false);
    runPrompter();
    m_store.showPalette();
    const Teleprompter before = m_store.modules().prompter().teleprompter();
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right})
        EXPECT_FALSE(m_keys->handleKey(press(key))) << key;
    EXPECT_EQ(m_store.modules().prompter().teleprompter(), before);
    m_store.goBack();
    EXPECT_TRUE(m_keys->handleKey(press(Qt::Key_Space)));
    EXPECT_NE(m_store.modules().prompter().teleprompter(), before);
}

TEST_F(PanelKeyInputTest, AComposingReturnHoldsTheClipboardSubmitForOneTurn) {
    QWidget window;
    auto* field = new QLineEdit(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    qApp->installEventFilter(m_keys.get());
    QInputMethodEvent composing(u"ka"_s, {});
    QCoreApplication::sendEvent(field, &composing);
    qApp->removeEventFilter(m_keys.get());
    if (QApplication::focusWidget() != field)
        GTEST_SKIP() << "the platform gave the field no focus";
    ASSERT_TRUE(m_keys->composing());
    EXPECT_FALSE(m_keys->handleKey(press(Qt::Key_Return)));
    EXPECT_TRUE(m_store.modules().clipboard().returnCommitsComposition);
    pump();
    EXPECT_FALSE(m_store.modules().clipboard().returnCommitsComposition);
}

}  // namespace
}  // namespace quillmoor

namespace quillmoor {
namespace {

// Keys go through the application filter the controller installs.
TEST_F(PanelKeyInputTest, TheFilterTakesKeysFirstAndGetsWhatNoViewTook) {
    QWidget window;
    auto* field = new QLineEdit(&window);
    auto* plain = new QWidget(&window);
    plain->setFocusPolicy(Qt::StrongFocus);
    PanelKeyInput::Hooks hooks;
    hooks.window = [&window] { return &window; };
    hooks.welcomeShowing = [] { return false; };
    hooks.now = [this] { return m_clock.now; };
    int activity = 0;
    hooks.keyboardActivity = [&activity] { ++activity; };
    PanelKeyInput keys(m_store, std::move(hooks));
    window.show();
    QApplication::setActiveWindow(&window);
    qApp->installEventFilter(&keys);
    m_store.openPanel(std::nullopt, false, false);
    m_store.selectModule(M::sounds);
    auto send = [](QWidget* to, int key, Qt::KeyboardModifiers mods = {}) {
        QKeyEvent event(QEvent::KeyPress, key, mods, key == Qt::Key_Space ? u" "_s : QString());
        QApplication::sendEvent(to, &event);
        return event.isAccepted();
    };
    plain->setFocus();
    if (QApplication::focusWidget() != plain) {
        qApp->removeEventFilter(&keys);
        GTEST_SKIP() << "the platform gave the window no focus";
    }
    // Space that no view takes climbs to the window and starts the noise.
    send(plain, Qt::Key_Space);
    EXPECT_TRUE(m_store.modules().noise().playing());
    // A text field types its Space; the noise stays as it is.
    field->setFocus();
    send(field, Qt::Key_Space);
    EXPECT_TRUE(m_store.modules().noise().playing());
    EXPECT_EQ(field->text(), u" "_s);
    // Ctrl-K is the panel's before the field sees it.
    send(field, Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(m_store.paletteVisible());
    EXPECT_EQ(field->text(), u" "_s);
    EXPECT_GE(activity, 3);
    // While a menu is open the panel takes nothing.
    m_store.goBack();
    QMenu menu;
    menu.addAction(u"x"_s);
    menu.popup(QPoint(0, 0));
    if (QApplication::activePopupWidget()) {
        send(field, Qt::Key_K, Qt::ControlModifier);
        EXPECT_FALSE(m_store.paletteVisible());
    }
    menu.close();
    qApp->removeEventFilter(&keys);
}

}  // namespace
}  // namespace quillmoor
