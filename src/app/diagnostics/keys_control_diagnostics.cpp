/*
 * Sets up a window of shared controls over one State record, drives it with synthetic keys and
 * saves pictures and a JSON report of what changed. Each control writes its own field of the State
 * and calls touch(), which runs the fixture's refresh, so the widgets show the record again. run()
 * compares the State before and after the keys and latches what it has seen. A broken rule leaves
 * through fail(), which throws. The report is written before the closing rules are judged, so a
 * run that fails one of them still leaves its observations behind.
 */
#include "app/diagnostics/keys_control_diagnostics.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QPointer>
#include <QtCore/QScopeGuard>
#include <QtGui/QAccessible>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QStyleHints>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "app/diagnostics/diagnostic_accessibility.h"
#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/shell/panel_capture.h"
#include "app/ui/button_chrome.h"
#include "app/ui/module_dock_button.h"
#include "app/ui/press_down_button.h"
#include "app/ui/quillmoor_segmented.h"
#include "app/ui/quillmoor_slider.h"
#include "app/ui/quillmoor_switch.h"
#include "app/ui/quillmoor_theme.h"
#include "core/foundation/private_files.h"

namespace quillmoor::ControlDiagnostics {

namespace {

using ModuleDiagnostics::fail;

constexpr int kControlsFixtureWidth = 440;
constexpr int kControlsFixtureHeight = 360;
// Fourteen steps give focus-0.png to focus-13.png; the reverse step at the end of run() adds the
// fifteenth picture.
constexpr int kControlsTabSteps = 14;
constexpr int kControlsWalkDepth = 16;
constexpr int kControlsWalkLimit = 512;
constexpr double kControlsSliderStep = 0.05;

// Without a matching translation Qt returns the source text, so the string passed here is what the
// controls then show.
QString controlsText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

// A press-down button that shows its title, so the captures say which one has focus.
class ControlsPressDownButton : public PressDownButton {
public:
    ControlsPressDownButton(const QString& title, QWidget* parent) : PressDownButton(parent) {
        setText(title);
        setFont(QuillmoorTheme::font(QuillmoorTheme::Font::control));
    }

    // The text gets 12 pixels on each side and the height is fixed: a title 70 wide asks for 94 ×
    // 28. The column adds the button left-aligned, so this hint sets its width and the button does
    // not stretch across.
    QSize sizeHint() const override {
        const QSize text = fontMetrics().size(Qt::TextSingleLine, this->text());
        return {text.width() + 24, 28};
    }

protected:
    void paintContent(QPainter& painter) override {
        painter.setRenderHint(QPainter::Antialiasing);
        // The fill is drawn without an outline, inset by one pixel so its smoothed edge stays
        // inside the widget. The pen has to be set again afterwards, because drawText draws with
        // it. Only the title's colour tells a disabled button from an enabled one.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QuillmoorTheme::elevated());
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        painter.setPen(isEnabled() ? QuillmoorTheme::text() : QuillmoorTheme::tertiary());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The window's focus widget: the application's while the window is active.
QWidget* controlsFocus(QWidget& window) {
    // Qt has no application focus widget while none of its windows is active, and the one it has
    // may belong to another window. In both cases the window's own remembered focus child is used,
    // which may still be null.
    QWidget* focus = QApplication::focusWidget();
    return focus && focus->window() == &window ? focus : window.focusWidget();
}

// The window's focus widget as a report names it: its class and accessible name.
QString describeResponder(QWidget& window) {
    QWidget* focus = controlsFocus(window);
    if (!focus)
        return QStringLiteral("none");
    // The name stays empty when the widget offers no accessible interface. ControlsPressDownButton
    // has no Q_OBJECT of its own, so its class is reported as that of the nearest base which has
    // one.
    QString name;
    if (QAccessibleInterface* element = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(focus)))
        name = element->text(QAccessible::Name);
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(focus->metaObject()->className()), name);
}

QJsonArray controlsObservations(QWidget& host) {
    QJsonArray list;
    for (const DiagnosticAccessibility& element :
         DiagnosticAccessibility::elements(&host, kControlsWalkDepth, kControlsWalkLimit))
        list.append(element.observation());
    return list;
}

// One key, as a keyboard sends it: down, then up, each followed by the work it queued
// (focus moves, repaints, a control's animation, which ends at once). It goes to the
// window's focus widget, or the window without one.
class ControlsKeyboard {
public:
    explicit ControlsKeyboard(QWidget& window) : m_window(window) {}

    void send(Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text) {
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, key, modifiers, text);
            // The target is looked up for each half of the key. The press of Tab moves the focus,
            // so its release goes to the newly focused control, as it would from a real keyboard.
            QWidget* target = controlsFocus(m_window);
            if (!target)
                target = &m_window;
            QApplication::sendEvent(target, &event);
            ModuleDiagnostics::settleForPicture();
        }
    }

private:
    QWidget& m_window;
};

void writeControlsReport(const QJsonObject& report, const QString& path) {
    const QByteArray bytes = QJsonDocument(report).toJson(QJsonDocument::Indented);
    if (!PrivateFiles::write(bytes, path))
        //: Failure of the control check when its report cannot be written.
        fail(controlsText("The control report could not be written to %1.").arg(path));
}

// A picture that cannot be taken ends the run with the capture's own error text.
void captureControls(QWidget& host, const QString& path) {
    const auto written = QuillmoorApp::capture(host, path);
    if (!written)
        fail(written.error().description);
}

}  // namespace

// The values are copied at the call, so a snapshot taken before a key keeps the old values and can
// be compared with one taken after it.
QJsonObject snapshot(const State& state) {
    return QJsonObject{
        {QStringLiteral("nativePresses"), state.nativePresses},
        {QStringLiteral("presses"), state.presses},
        {QStringLiteral("disabledPresses"), state.disabledPresses},
        {QStringLiteral("segment"), toRaw(state.selection)},
        {QStringLiteral("tab"), toRaw(state.tab)},
        {QStringLiteral("switch"), state.enabled},
        {QStringLiteral("level"), state.level},
    };
}

// The fixture keeps a reference to the State and does not own it, so the State must outlive it.
// Setup has an order: build the controls, lay them out, chain the tab order, define m_show, and
// only then hook into the State and refresh.
Fixture::Fixture(State& state, QWidget* parent) : QWidget(parent), m_state(state) {
    // A child widget does not fill its background unless told to; with this flag Qt paints it in
    // the palette's Window colour set below.
    setAutoFillBackground(true);
    QPalette surface = palette();
    surface.setColor(QPalette::Window, QuillmoorTheme::surface());
    setPalette(surface);
    setFixedSize(kControlsFixtureWidth, kControlsFixtureHeight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    //: A plain system button of the control check's fixture.
    auto* native = new QPushButton(controlsText("Native reference"), this);
    connect(native, &QPushButton::clicked, this, [this] {
        ++m_state.nativePresses;
        m_state.touch();
    });
    //: The shared press-down button of the control check's fixture.
    auto* press = new ControlsPressDownButton(controlsText("Press down"), this);
    connect(press, &PressDownButton::triggered, this, [this] {
        ++m_state.presses;
        m_state.touch();
    });
    //: The disabled press-down button of the control check's fixture.
    auto* disabled = new ControlsPressDownButton(controlsText("Disabled press down"), this);
    // The handler is connected although the button is disabled. Its count is how run() learns of a
    // press that got through.
    connect(disabled, &PressDownButton::triggered, this, [this] {
        ++m_state.disabledPresses;
        m_state.touch();
    });
    disabled->setEnabled(false);

    // The options are the modules' raw ids.
    const QList<QVariant> options{toRaw(QuillmoorModuleID::inbox), toRaw(QuillmoorModuleID::focus)};
    // An id that names no module falls back to inbox. The walk counts the segments as reached only
    // on focus, so the fallback cannot pass for success.
    const auto moduleOf = [](const QVariant& option) {
        return quillmoorModuleIDFromRaw(option.toString()).value_or(QuillmoorModuleID::inbox);
    };
    auto* segments = new QuillmoorSegmented(
        //: Accessible label of the control check's segmented control.
        controlsText("Diagnostic segments"), options, toRaw(m_state.selection),
        [moduleOf](const QVariant& option) { return title(moduleOf(option)); }, {}, this);
    connect(segments, &QuillmoorSegmented::selectionChanged, this, [this, moduleOf](const QVariant& option) {
        m_state.selection = moduleOf(option);
        m_state.touch();
    });

    //: The switch of the control check's fixture.
    auto* toggle = new QuillmoorSwitch(controlsText("Diagnostic switch"), m_state.enabled, this);
    connect(toggle, &QAbstractButton::toggled, this, [this](bool on) {
        m_state.enabled = on;
        m_state.touch();
    });

    //: Accessible label of the control check's slider.
    auto* slider = new QuillmoorSlider(controlsText("Diagnostic level"), kControlsSliderStep, this);
    // The starting value is set before the signal is connected, so it does not come back through
    // the handler as a change.
    slider->setValue(m_state.level);
    connect(slider, &QuillmoorSlider::valueChanged, this, [this](double value) {
        m_state.level = value;
        m_state.touch();
    });

    auto* tabs = new QWidget(this);
    auto* tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->setSpacing(2);
    auto* hover = new ModuleDockHover(tabs);
    QList<ModuleDockButton*> dock;
    for (const QuillmoorModuleID module : {QuillmoorModuleID::inbox, QuillmoorModuleID::focus}) {
        auto* button = new ModuleDockButton(module, module == m_state.tab, module == m_state.tab, std::nullopt,
                                            hover, tabs);
        // The module is captured by value, since the loop variable differs for each button; by
        // reference it would dangle once the loop ends.
        connect(button, &PressDownButton::triggered, this, [this, module] {
            m_state.tab = module;
            m_state.touch();
        });
        tabRow->addWidget(button, 0, Qt::AlignVCenter);
        dock << button;
    }
    tabRow->addStretch(1);

    auto* summary = new QLabel(this);
    summary->setFont(QuillmoorTheme::font(QuillmoorTheme::Font::caption));
    QPalette captionColour = summary->palette();
    captionColour.setColor(QPalette::WindowText, QuillmoorTheme::secondary());
    summary->setPalette(captionColour);

    column->addWidget(native, 0, Qt::AlignLeft);
    column->addWidget(press, 0, Qt::AlignLeft);
    column->addWidget(disabled, 0, Qt::AlignLeft);
    column->addWidget(segments, 0, Qt::AlignLeft);
    // The column receives what switchSlot returns, while the tab chain and m_show go on using the
    // toggle itself.
    column->addWidget(switchSlot(toggle), 0, Qt::AlignLeft);
    column->addWidget(sliderSlot(slider));
    column->addWidget(tabs);
    column->addWidget(summary);
    column->addStretch(1);

    // Tab follows the column top to bottom.
    QList<QWidget*> chain{native, press, disabled};
    for (QuillmoorSegment* segment : segments->segments())
        chain << segment;
    // The disabled button stays in the chain; Qt's Tab passes over it while it is disabled.
    chain << toggle << slider;
    for (ModuleDockButton* button : dock)
        chain << button;
    // Each call places one control directly after its predecessor, so the pairs must be linked
    // from the front: native to press, press to disabled, and so on.
    for (qsizetype index = 1; index < chain.size(); ++index)
        QWidget::setTabOrder(chain.at(index - 1), chain.at(index));

    // Writes the whole State into the widgets. The switch is touched only when it differs:
    // setChecked emits toggled, whose handler calls touch() and so enters here again, and the
    // second pass finds both sides equal and stops. The summary counts shared and disabled presses
    // but not native ones, and prints the level with six decimals, so 0.5 reads 0.500000.
    m_show = [this, segments, toggle, slider, dock, summary] {
        segments->setSelection(toRaw(m_state.selection));
        if (toggle->isChecked() != m_state.enabled)
            toggle->setChecked(m_state.enabled);
        slider->setValue(m_state.level);
        for (ModuleDockButton* button : dock) {
            button->setSelected(button->module() == m_state.tab);
            button->setShowsTitle(button->module() == m_state.tab);
        }
        //: The control check's fixture: what its buttons and slider did so far.
        summary->setText(controlsText("Actions %1, disabled %2, level %3")
                             .arg(m_state.presses)
                             .arg(m_state.disabledPresses)
                             .arg(m_state.level, 0, 'f', 6));
    };
    // A State has one listener, so a second fixture on the same State would replace this one. The
    // destructor clears the hook, because the State may live on and call touch() later. The
    // refresh that follows shows the starting values.
    m_state.changed = [this] { refresh(); };
    refresh();
}

// m_show must be set by now, since calling an empty std::function throws; the constructor assigns
// it before anything can call here.
void Fixture::refresh() {
    m_show();
}

QString run(const QString& folder, const Options& options) {
    // mkpath also succeeds when the folder already exists, so a run can be repeated into the same
    // place and replaces files of the same name.
    if (!QDir().mkpath(folder))
        //: Failure of the control check when its output folder cannot be made.
        fail(controlsText("The control check could not create %1.").arg(folder));
    const QDir out(folder);

    // The State is declared before the window because locals are destroyed in reverse order. The
    // window deletes the fixture, whose destructor still writes to the State.
    State state;
    QWidget window;
    window.setWindowTitle(QStringLiteral("Quillmoor inert control diagnostics"));
    window.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window.setGeometry(100, 100, kControlsFixtureWidth, kControlsFixtureHeight);
    auto* host = new Fixture(state, &window);
    host->move(0, 0);
    // ClickFocus lets the host hold the focus without being a Tab stop itself, so the walk does
    // not spend a step on it.
    host->setFocusPolicy(Qt::ClickFocus);
    window.show();
    window.raise();
    window.activateWindow();
    // The guard hides the window on a normal return and also when a failed rule throws.
    const auto orderOut = qScopeGuard([&window] { window.hide(); });
    // The keys go to the window's focus widget whether or not the desktop has activated
    // the window yet, so only the show's own queued work is awaited.
    ModuleDiagnostics::settleForPicture();

    // Read, never written: Qt's tab focus behaviour is the desktop's Full Keyboard Access.
    const bool fullKeyboardAccess = QGuiApplication::styleHints()->tabFocusBehavior() == Qt::TabFocusAllControls;
    // The walk starts from the host, so the first Tab moves on from it and not from whichever
    // control took the focus when the window was shown.
    host->setFocus(Qt::OtherFocusReason);

    ControlsKeyboard keyboard(window);
    bool switchToggled = false;
    bool segmentsReached = false;
    bool tabsReached = false;
    bool sliderRaised = false;
    QJsonArray steps;
    for (int index = 0; index < kControlsTabSteps; ++index) {
        keyboard.send(Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
        // The pointer turns null if the widget is destroyed during the step. It is also null when
        // nothing has the focus, and then the later returns to the stop do nothing.
        const QPointer<QWidget> stop = controlsFocus(window);
        const QJsonObject before = snapshot(state);
        const bool wasEnabled = state.enabled;
        const int presses = state.presses;
        const int nativePresses = state.nativePresses;
        const QString responder = describeResponder(window);
        // The picture is taken between Tab and Space, so it shows the newly focused control with
        // the results of the earlier steps.
        captureControls(*host, out.filePath(QStringLiteral("focus-%1.png").arg(index)));

        keyboard.send(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        // The hook runs before the snapshot and the checks, so whatever it changes is recorded and
        // judged as if Space had done it. A change made without touch() reaches the widgets only
        // at the next refresh.
        if (options.afterSpace)
            options.afterSpace(state);
        const QJsonObject afterSpace = snapshot(state);
        // These flags latch: once true they stay true, even if a later step flips the switch back
        // or picks the other module. The switch is compared with its value before this Space, so
        // turning off counts as much as turning on.
        switchToggled = switchToggled || state.enabled != wasEnabled;
        segmentsReached = segmentsReached || state.selection == QuillmoorModuleID::focus;
        tabsReached = tabsReached || state.tab == QuillmoorModuleID::focus;
        // Space may add one press or none, as most stops are other controls. With 2 presses
        // before, 3 passes and 4 fails.
        if (state.presses > presses + 1 || state.nativePresses > nativePresses + 1)
            fail(QStringLiteral("One Space activated a control more than once."));

        // Qt's buttons move focus with the arrow keys: each key of the round goes back to the
        // control Tab reached, so the round tests that control and never the next one.
        const auto backToStop = [&window, &stop] {
            if (stop && controlsFocus(window) != stop)
                stop->setFocus(Qt::OtherFocusReason);
        };
        // The level is read after Space and just before the right arrow, so a rise can only come
        // from that key.
        const double level = state.level;
        backToStop();
        keyboard.send(Qt::Key_Right, Qt::NoModifier, {});
        const QJsonObject afterRight = snapshot(state);
        sliderRaised = sliderRaised || state.level > level;

        backToStop();
        // The left arrow is only recorded; no rule below depends on it.
        keyboard.send(Qt::Key_Left, Qt::NoModifier, {});
        const QJsonObject afterLeft = snapshot(state);
        steps.append(QJsonObject{
            {QStringLiteral("index"), index},
            {QStringLiteral("responder"), responder},
            {QStringLiteral("before"), before},
            {QStringLiteral("afterSpace"), afterSpace},
            {QStringLiteral("afterRight"), afterRight},
            {QStringLiteral("afterLeft"), afterLeft},
            {QStringLiteral("accessibility"), controlsObservations(*host)},
        });
        // The next Tab starts where this one stopped, so every control of the chain gets its turn.
        backToStop();
    }

    // The walk's last step put the focus back on its own stop, so going backwards starts there.
    // Both names go into the report and are not compared here.
    const QString reverseBefore = describeResponder(window);
    // Qt reports Shift+Tab as a key of its own, Backtab, with the Shift modifier still set.
    keyboard.send(Qt::Key_Backtab, Qt::ShiftModifier, QStringLiteral("\t"));
    const QString reverseAfter = describeResponder(window);
    captureControls(*host, out.filePath(QStringLiteral("focus-reverse.png")));

    const QJsonObject report{
        {QStringLiteral("accessibility"), controlsObservations(*host)},
        {QStringLiteral("disabledActions"), state.disabledPresses},
        {QStringLiteral("externalAccessibilityPermissionsRequested"), false},
        {QStringLiteral("fullKeyboardAccessEnabled"), fullKeyboardAccess},
        {QStringLiteral("keyboardAcceptance"),
         fullKeyboardAccess ? QStringLiteral("Checks enforced below")
                            : QStringLiteral("Requires manual Full Keyboard Access verification; settings unchanged")},
        {QStringLiteral("observations"), steps},
        {QStringLiteral("reverseTab"),
         QJsonObject{{QStringLiteral("before"), reverseBefore}, {QStringLiteral("after"), reverseAfter}}},
        {QStringLiteral("sampleDataOnly"), true},
    };
    // Writing comes before the rules below, so the report exists even when one of them throws.
    writeControlsReport(report, out.filePath(QStringLiteral("controls.json")));

    // This rule holds whatever the desktop's keyboard setting is, so it stands before the early
    // return.
    if (state.disabledPresses != 0)
        fail(QStringLiteral("Disabled shared button activated during keyboard traversal."));
    const auto line = [&folder](bool enforced) {
        return QStringLiteral("Control observations saved to %1. Full Keyboard Access: %2. Review controls.json and "
                              "focus images.")
            .arg(folder, enforced ? QStringLiteral("true") : QStringLiteral("false"));
    };
    // Without this setting Tab may pass over buttons, so their missing presses prove nothing and
    // the remaining rules are left out.
    if (!fullKeyboardAccess)
        return line(false);
    if (state.nativePresses < 1 || state.presses < 1)
        fail(QStringLiteral("Tab and Space did not activate both reference and shared buttons."));
    // All four flags must have latched somewhere in the fourteen steps; it does not matter in
    // which step or order.
    if (!sliderRaised || !segmentsReached || !switchToggled || !tabsReached)
        fail(QStringLiteral("Tab traversal did not exercise switch, slider arrows, segments and module tabs."));
    return line(true);
}

}  // namespace quillmoor::ControlDiagnostics
