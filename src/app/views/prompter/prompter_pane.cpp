/*
 * Shows the teleprompter through two views that take turns: an editor for the script and its
 * settings, and a stage while a take is active. The state lives in the controller. The editor
 * copies the Teleprompter, changes the copy and hands it back, and the controller's changed signal
 * then brings editor and pane up to date through their follow() methods. Two flags keep that
 * circle from feeding itself, one while text is being written and one while the pane swaps views.
 * The camera mirror's state also drives the editor and decides whether the script or the mirror
 * card is visible.
 */
#include "app/views/prompter/prompter_pane.h"

#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtCore/QScopedValueRollback>
#include <QtGui/QShortcut>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QStackedLayout>

#include "app/controllers/prompter/camera_mirror.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/prompter/prompter_controller.h"
#include "app/views/prompter/mirror_card.h"
#include "app/views/prompter/prompter_stage.h"
#include "app/ui/pane_chrome.h"
#include "app/ui/plain_label.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/surfaces.h"
#include "core/foundation/count_text.h"

namespace quillmoor {

namespace {

namespace T = QuillmoorTheme;

// Looks the text up under the fixed context "Quillmoor"; a text without a translation comes back
// unchanged.
QString prompterText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

}  // namespace

// ---------------------------------------------------------------- editor

PrompterEditor::PrompterEditor(ModuleCenter& modules, QWidget* parent) : QWidget(parent), m_modules(modules) {
    setObjectName(QStringLiteral("prompterEditor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* accessory = new QWidget(this);
    auto* buttons = new QHBoxLayout(accessory);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    m_mirror = QuillmoorButton::icon(QStringLiteral("video"), 28, accessory);
    m_mirror->setObjectName(QStringLiteral("prompterMirror"));
    connect(m_mirror, &QAbstractButton::clicked, this, &PrompterEditor::toggleMirror);
    //: Button that starts the teleprompter's take.
    m_start = QuillmoorButton::action(prompterText("Start"), true, false, accessory);
    m_start->setObjectName(QStringLiteral("prompterStart"));
    m_start->setSymbol(QStringLiteral("play.fill"));
    connect(m_start, &QAbstractButton::clicked, this, &PrompterEditor::start);
    buttons->addWidget(m_mirror);
    buttons->addWidget(m_start);
    //: Title of the teleprompter pane.
    m_header = new PaneHeader({prompterText("Prompter"), status(m_modules.prompter().teleprompter())}, accessory, this);
    layout->addWidget(m_header);

    // Ctrl+Return anywhere in the editor; inert while the script has no words.
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    // The shortcut works while the focus is on the editor or a widget inside it, such as the
    // script field, and stays out of the way elsewhere in the window.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, &PrompterEditor::start);
    // Qt tells the main Return key from the keypad's Enter, so each needs its own shortcut.
    auto* enter = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), this);
    enter->setContext(Qt::WidgetWithChildrenShortcut);
    connect(enter, &QShortcut::activated, this, &PrompterEditor::start);

    m_script = new QPlainTextEdit(this);
    m_script->setObjectName(QStringLiteral("prompterScript"));
    //: Screen-reader label of the teleprompter's script editor.
    m_script->setAccessibleName(prompterText("Script"));
    m_script->setFont(T::font(T::Font::editor));
    m_script->setFrameShape(QFrame::NoFrame);
    // A transparent base and an unfilled viewport let the rounded surface behind the text show
    // through.
    QPalette palette = m_script->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, T::text());
    m_script->setPalette(palette);
    m_script->viewport()->setAutoFillBackground(false);
    // Filled before textChanged is connected, so loading the script does not write it straight
    // back to the controller.
    m_script->setPlainText(m_modules.prompter().teleprompter().script());
    connect(m_script, &QPlainTextEdit::textChanged, this, [this] {
        if (m_writing)
            return;
        // Works on a copy and hands the whole value back. The flag covers the call because a
        // changed signal sent from inside it runs follow(), which must not replace the text under
        // the user's cursor.
        Teleprompter prompter = m_modules.prompter().teleprompter();
        prompter.setScript(m_script->toPlainText());
        m_writing = true;
        m_modules.prompter().setTeleprompter(std::move(prompter));
        m_writing = false;
    });
    auto* surface = new QuillmoorSurface(14, this);
    auto* surfaceLayout = new QVBoxLayout(surface);
    surfaceLayout->setContentsMargins(7, 12, 7, 12);
    // This makes the surface the script field's parent, which follow() relies on when it hides the
    // two together.
    surfaceLayout->addWidget(m_script);
    m_mirrorCard = new MirrorCard(m_modules.mirror(), this);
    m_mirrorCard->hide();
    // Surface and card share the same stretch, and follow() shows one of them at a time, so the
    // visible one takes all the spare height.
    layout->addWidget(surface, 1);
    layout->addWidget(m_mirrorCard, 1);

    auto* settings = new QVBoxLayout;
    settings->setContentsMargins(0, 12, 0, 12);
    settings->setSpacing(12);
    auto* steppers = new QHBoxLayout;
    steppers->setSpacing(16);
    //: Teleprompter stepper of the reading pace.
    steppers->addWidget(stepper(prompterText("Pace"), m_paceValue, [this] { changePace(-10); },
                                [this] { changePace(10); }));
    //: Teleprompter stepper of the text size.
    steppers->addWidget(stepper(prompterText("Size"), m_sizeValue, [this] { setSize(-1); }, [this] { setSize(1); }));
    steppers->addStretch(1);
    settings->addLayout(steppers);
    // X11 cannot keep windows out of screen captures, whatever the switch says.
    auto* capture = new QHBoxLayout;
    capture->setSpacing(6);
    auto* eye = new QLabel(this);
    eye->setPixmap(QPixmap::fromImage(QuillmoorSymbols::image(QStringLiteral("eye"), 13, T::secondary(),
                                                              devicePixelRatioF())));
    capture->addWidget(eye, 0, Qt::AlignTop);
    //: Teleprompter note: the panel shows in screen captures.
    m_capture = plainLabel(prompterText("Visible in captures"), T::font(T::Font::callout), T::secondary(), this);
    m_capture->setObjectName(QStringLiteral("prompterCapture"));
    m_capture->setWordWrap(true);
    capture->addWidget(m_capture, 1);
    settings->addLayout(capture);
    layout->addLayout(settings);

    // Both sources end in the same follow(), which reads everything afresh. The first call comes
    // last because it needs all the widgets and fills the stepper values, which start out empty.
    connect(&m_modules.prompter(), &PrompterController::changed, this, &PrompterEditor::follow);
    connect(&m_modules.mirror(), &CameraMirror::stateChanged, this, &PrompterEditor::follow);
    follow();
}

QString PrompterEditor::status(const Teleprompter& prompter) {
    // The early return for an empty script keeps the one-minute minimum below from claiming a
    // reading time for no words.
    const qsizetype words = prompter.wordCount();
    if (words < 1)
        //: Status of the teleprompter with an empty script.
        return prompterText("Paste or type what you want to say");
    // Words divided by pace give minutes: 375 words at 150 wpm are 2.5 and read as 3, while 60
    // words are 0.4, round to 0 and are lifted to 1. The pace is a divisor here and so must not be
    // zero. Its fraction is cut off for display.
    const double wpm = prompter.wordsPerMinute();
    // Halves round away from zero; never under a minute.
    const qint64 minutes = std::max<qint64>(1, qint64(std::round(double(words) / wpm * 60 / 60)));
    //: Status of the teleprompter: words, minutes and pace.
    return countText("Quillmoor", "%n word(s) · about %1 min at %2 wpm", words).arg(minutes).arg(qint64(wpm));
}

// Builds one labelled minus/plus row. `value` is an output: the caller's member is pointed at the
// new label, whose text is left to follow(). The buttons only run the callbacks, so the number
// changes once the controller reports the new state.
QWidget* PrompterEditor::stepper(const QString& label, QLabel*& value, std::function<void()> down,
                                 std::function<void()> up) {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(plainLabel(label, T::font(T::Font::callout), T::secondary(), row));
    layout->addSpacing(4);
    auto* minus = QuillmoorButton::icon(QStringLiteral("minus"), 22, row);
    //: Screen-reader label of a teleprompter stepper's minus button: "Decrease pace".
    minus->setAccessibleName(prompterText("Decrease %1").arg(label.toLower()));
    auto* plus = QuillmoorButton::icon(QStringLiteral("plus"), 22, row);
    //: Screen-reader label of a teleprompter stepper's plus button: "Increase pace".
    plus->setAccessibleName(prompterText("Increase %1").arg(label.toLower()));
    connect(minus, &QAbstractButton::clicked, this, std::move(down));
    connect(plus, &QAbstractButton::clicked, this, std::move(up));
    value = plainLabel(QString(), T::font(T::Font::callout), T::text(), row);
    // A minimum width keeps the plus button in place as long as the text fits within it, for
    // example when going from 90 to 100 wpm.
    value->setMinimumWidth(52);
    value->setAlignment(Qt::AlignCenter);
    layout->addWidget(minus);
    layout->addWidget(value);
    layout->addWidget(plus);
    return row;
}

// `by` is added to the current pace, so -10 turns 150 into 140. No limits are applied here; the
// value goes to setSpeed() as it is.
void PrompterEditor::changePace(double by) {
    Teleprompter prompter = m_modules.prompter().teleprompter();
    prompter.setSpeed(prompter.wordsPerMinute() + by, m_modules.now());
    m_modules.prompter().setTeleprompter(std::move(prompter));
}

void PrompterEditor::setSize(int step) {
    Teleprompter prompter = m_modules.prompter().teleprompter();
    // The stored size is first matched to the nearest named size and then stepped, so a size that
    // lies between two steps still lands on a named one.
    const NotchTextSize size = NotchTextSizes::stepped(NotchTextSizes::nearest(prompter.fontSize()), step);
    prompter.setFontSize(NotchTextSizes::rawValue(size), m_modules.now());
    m_modules.prompter().setTeleprompter(std::move(prompter));
}

void PrompterEditor::start() {
    // The Start button is disabled without words, but the two keyboard shortcuts come here
    // directly and need this check.
    if (m_modules.prompter().teleprompter().wordCount() == 0)
        return;
    // Once the take is active, the pane's follow() retires this editor, possibly before this call
    // returns, so nothing should be added after it that counts on the editor staying on screen.
    m_modules.prompter().start();
}

// Only asks the mirror to change; the icon, the labels and the card follow from its stateChanged
// signal.
void PrompterEditor::toggleMirror() {
    // Denied and unavailable are left through stop, as every running state is.
    CameraMirror& mirror = m_modules.mirror();
    if (mirror.state() == CameraMirror::State::off)
        mirror.start();
    else
        mirror.stop();
}

void PrompterEditor::follow() {
    const Teleprompter& prompter = m_modules.prompter().teleprompter();
    // Text is replaced only when it differs, since setPlainText() resets the cursor and the undo
    // history. The flag stops the resulting textChanged from sending the same script back.
    if (!m_writing && m_script->toPlainText() != prompter.script()) {
        m_writing = true;
        m_script->setPlainText(prompter.script());
        m_writing = false;
    }
    m_header->setHeading({prompterText("Prompter"), status(prompter)});
    // The same condition as the check in start(), so button and shortcuts agree.
    m_start->setEnabled(prompter.wordCount() > 0);
    m_paceValue->setText(QString::number(qint64(prompter.wordsPerMinute())) + QStringLiteral(" wpm"));
    m_sizeValue->setText(QString::number(qint64(prompter.fontSize())) + QStringLiteral(" pt"));
    // Everything but off counts as mirroring, including denied and unavailable, because the card
    // is also where the reason for a missing picture appears. Hiding the card calls stop() on the
    // mirror from its hideEvent, so it must stay visible through all those states.
    const bool mirroring = m_modules.mirror().state() != CameraMirror::State::off;
    m_mirror->setSymbol(mirroring ? QStringLiteral("video.fill") : QStringLiteral("video"));
    //: Teleprompter mirror button while the mirror is off.
    const QString off = prompterText("Check your camera before a call");
    //: Teleprompter mirror button while the mirror runs.
    const QString running = prompterText("Hide the mirror");
    m_mirror->setToolTip(mirroring ? running : off);
    //: Screen-reader label of the teleprompter mirror button while off.
    m_mirror->setAccessibleName(mirroring ? running : prompterText("Mirror"));
    // The card takes the editor's place while the mirror runs; the script is untouched.
    m_mirrorCard->setVisible(mirroring);
    // The parent is the surface around the script field; hiding only the field would leave an
    // empty frame beside the card.
    m_script->parentWidget()->setVisible(!mirroring);
}

// ---------------------------------------------------------------- pane

PrompterPane::PrompterPane(ModuleCenter& modules, QWidget* parent) : QWidget(parent), m_modules(modules) {
    setObjectName(QStringLiteral("modulePane-prompter"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // The direct call builds the first view, as the pane starts with an empty stack.
    connect(&m_modules.prompter(), &PrompterController::changed, this, &PrompterPane::follow);
    follow();
}

// Accepts null, which is what the first follow() passes. Hiding the editor also hides a visible
// mirror card, which stops the camera. Until the event loop deletes the view it can still receive
// signals, so its slots must keep working after this.
void PrompterPane::retire(QWidget* view) {
    if (!view)
        return;
    m_stack->removeWidget(view);
    view->hide();
    view->deleteLater();
}

void PrompterPane::follow() {
    // A new stage publishes its limit while it is built, which comes back here.
    if (m_building)
        return;
    // Restores the flag on every way out of the function. A change reported during the swap is
    // ignored, not queued.
    const QScopedValueRollback building(m_building, true);
    // A view is built only when the needed one is missing. Changes such as typing or a new pace
    // arrive here too and leave the current view, with its cursor and focus, alone.
    const bool active = m_modules.prompter().teleprompter().isActive();
    // The old view goes later: its own button (Start, Done) may still be in its click.
    if (active && !m_stage) {
        retire(m_editor);
        // The pointer has to be cleared because the widget is about to be deleted, and because a
        // null editor is what lets the other branch build a new one after the take.
        m_editor = nullptr;
        m_stage = new PrompterStage(m_modules, this);
        m_stack->addWidget(m_stage);
        m_stack->setCurrentWidget(m_stage);
    } else if (!active && !m_editor) {
        // After a take, a new editor loads the script from the controller, so nothing needs to be
        // carried over from the old one.
        retire(m_stage);
        m_stage = nullptr;
        m_editor = new PrompterEditor(m_modules, this);
        m_stack->addWidget(m_editor);
        m_stack->setCurrentWidget(m_editor);
    }
}

}  // namespace quillmoor

#include "moc_prompter_pane.cpp"
