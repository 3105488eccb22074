/*
 * Turns wheel events seen by the event filter into module steps in the open panel, or into opening
 * the panel while it is collapsed. Each event is first reduced to a PanelScroll, then given a
 * phase, either the platform's or one made from timing, and then fed to one of two trackers: the
 * sideways one when expanded, the downward one otherwise. Conditions that rule out a sideways
 * swipe reset its tracker, so a gesture cannot resume halfway once the condition ends. Returning
 * true from the filter swallows the event, which also keeps the rest of a claimed gesture from the
 * widgets underneath.
 */
#include "app/panel/panel_swipes.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QInputDevice>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QAbstractSlider>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextEdit>

#include "app/controllers/modules/module_center.h"
#include "app/controllers/prompter/prompter_controller.h"
#include "app/controllers/today/day_plan_voice_controller.h"
#include "app/platform/qt_timer_source.h"
#include "app/ui/swipe_exclusion_region.h"
#include "app/store/quillmoor_store.h"
#include "app/store/welcome/welcome_flow.h"

namespace quillmoor {

namespace {

// The three classes share no text-input base narrower than QWidget, so each is tested. A null
// widget gives false, which covers the case where nothing has focus.
bool isTextInput(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget);
}

// The timer starts on the first call, so values count from there and mean something only as
// differences.
qint64 steadyMs() {
    static QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return clock.elapsed();
}

}  // namespace

// Builds the event in the window's coordinates, because the filter may catch it at a child widget
// whose local position would not suit the hit test.
PanelScroll PanelScroll::fromQt(const QWheelEvent& event, const QWidget& window) {
    PanelScroll scroll;
    const QInputDevice* device = event.device();
    const bool touchpad = device && device->type() == QInputDevice::DeviceType::TouchPad;
    // Only precise devices report scroll phases; a gesture's first and last events
    // carry no deltas.
    scroll.precise = !event.pixelDelta().isNull() || touchpad || event.phase() != Qt::NoScrollPhase;
    if (!event.pixelDelta().isNull()) {
        scroll.dx = event.pixelDelta().x();
        scroll.dy = event.pixelDelta().y();
    } else {
        // Angle deltas come in eighths of a degree: a usual wheel notch of 120 becomes 15.
        scroll.dx = event.angleDelta().x() / 8.0;
        scroll.dy = event.angleDelta().y() / 8.0;
    }
    switch (event.phase()) {
    case Qt::ScrollBegin:
        scroll.phase = PanelSwipe::Phase::began;
        break;
    case Qt::ScrollUpdate:
        scroll.phase = PanelSwipe::Phase::changed;
        break;
    case Qt::ScrollEnd:
        scroll.phase = PanelSwipe::Phase::ended;
        break;
    case Qt::ScrollMomentum:
        scroll.phase = PanelSwipe::Phase::momentum;
        break;
    // The phase stays empty here, which tells phase() to make one from timing.
    case Qt::NoScrollPhase:
        break;
    }
    scroll.windowPoint = window.mapFromGlobal(event.globalPosition()).toPoint();
    return scroll;
}

// Fills the hooks that are later called without a check. The window and composing hooks may stay
// empty, as their callers test them.
PanelSwipes::PanelSwipes(QuillmoorStore& store, Hooks hooks, QObject* parent)
    : QObject(parent), m_store(store), m_hooks(std::move(hooks)) {
    if (!m_hooks.clock)
        m_hooks.clock = steadyMs;
    if (!m_hooks.welcomeShowing)
        m_hooks.welcomeShowing = [] { return WelcomeFlow::tourShowing(); };
    if (!m_hooks.timers)
        m_hooks.timers = std::make_shared<QtTimerSource>(Qt::CoarseTimer);
}

// Forgets both gestures and the timing, so the next event without a platform phase counts as a
// beginning.
void PanelSwipes::reset() {
    m_swipe.reset();
    m_peekSwipe = DownSwipe();
    m_idle.reset();
    m_lastPrecise.reset();
}

PanelSwipe::Phase PanelSwipes::phase(const PanelScroll& scroll) {
    if (scroll.phase)
        return *scroll.phase;
    // Without a phase from the platform: a pause of 150 ms begins a new gesture, and the
    // idle timer ends it.
    const qint64 now = m_hooks.clock();
    // With events at 1000, 1100 and 1250 ms, the first begins a gesture, the second (100 ms later)
    // continues it and the third (exactly 150 ms later) begins another.
    const bool begins = !m_lastPrecise || now - *m_lastPrecise >= idleMs;
    m_lastPrecise = now;
    // The timer takes seconds, so 150 ms is passed as 0.15. Every phaseless event replaces the
    // held wait, so quiet is measured from the latest one.
    m_idle = m_hooks.timers->after(idleMs / 1000.0, [this] { idleEnded(); });
    return begins ? PanelSwipe::Phase::began : PanelSwipe::Phase::changed;
}

// Ends whichever gesture was running with zero movement. The results are dropped, so the timer
// itself neither switches a module nor opens the panel.
void PanelSwipes::idleEnded() {
    m_lastPrecise.reset();
    (void)m_swipe.track(0, 0, PanelSwipe::Phase::ended);
    (void)m_peekSwipe.track(0, PanelSwipe::Phase::ended);
}

// A swipe yields to anything that covers or occupies the module area, and to a focused text field
// anywhere in the app.
bool PanelSwipes::moduleSwipeApplies() const {
    ModuleCenter& modules = m_store.modules();
    if (!modules.settings().swipeNavigation || m_store.paletteVisible() || m_store.catalogueVisible() ||
        m_store.detail() || modules.prompter().teleprompter().isActive() || modules.dayPlanner().hasConversation() ||
        modules.dayPlanner().inLeadIn() || m_hooks.welcomeShowing())
        return false;
    return !isTextInput(QApplication::focusWidget());
}

bool PanelSwipes::handleSwipe(const PanelScroll& scroll, bool inPanel) {
    // Imprecise events and those of other windows also cancel a gesture in progress, and they pass
    // on untouched.
    if (!inPanel || !scroll.precise) {
        m_swipe.reset();
        m_peekSwipe = DownSwipe();
        return false;
    }
    // Taken before the checks below, so the timing stays current even for events that are then
    // turned away.
    const PanelSwipe::Phase phase = this->phase(scroll);
    if (m_store.expanded()) {
        if (!moduleSwipeApplies()) {
            m_swipe.reset();
            return false;
        }
        if (m_hooks.composing && m_hooks.composing()) {
            m_swipe.reset();
            return false;
        }
        if (swipeControlOwns(scroll.windowPoint)) {
            m_swipe.reset();
            return false;
        }
        const std::optional<int> step = m_swipe.track(scroll.dx, scroll.dy, phase);
        // No step yet: events are swallowed only if the tracker has claimed the gesture; otherwise
        // the widgets still get them.
        if (!step)
            return m_swipe.consuming();
        navigateBySwipe(*step);
        return true;
    }
    if (!m_peekSwipe.track(scroll.dy, phase))
        return false;
    // A completed downward swipe is swallowed even when the curtain policy keeps the panel from
    // opening.
    if (!m_store.curtainPolicy().hidesEverything()) {
        m_store.pointerOpenedPanel = true;
        m_store.openPanel(std::nullopt, false, false);
    }
    return true;
}

void PanelSwipes::navigateBySwipe(int step) {
    const QuillmoorModuleSettings& settings = m_store.modules().settings();
    QList<QuillmoorModuleID> order;
    for (QuillmoorModuleID module : settings.navigationOrder()) {
        if (settings.isEnabled(module))
            order.append(module);
    }
    // Disabled modules are left out, so one step skips over them. If the selected module is itself
    // not in the list there is no place to step from, and nothing happens.
    const qsizetype index = order.indexOf(m_store.modules().selected());
    if (index < 0)
        return;
    // With three modules and the last selected, a step of 1 gives index 3, which is outside the
    // list, so the selection stays.
    const qsizetype target = index + step;
    // Swipes stop at both ends; only the keys wrap around.
    if (target >= 0 && target < order.size())
        m_store.selectModule(order[target]);
}

bool PanelSwipes::swipeControlOwns(const QPoint& windowPoint) const {
    QWidget* window = m_hooks.window ? m_hooks.window() : nullptr;
    // Without a window nothing can be hit-tested, so the swipe counts as owned and does not
    // navigate.
    if (!window)
        return true;
    // Climbs from the deepest child to just below the window, since the child hit is often a plain
    // widget inside the control that matters.
    for (QWidget* widget = window->childAt(windowPoint); widget && widget != window; widget = widget->parentWidget()) {
        if (isTextInput(widget) || qobject_cast<QAbstractSlider*>(widget))
            return true;
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
            const QScrollBar* bar = area->horizontalScrollBar();
            const bool barShown = bar && bar->isVisible();
            // A range of a single unit does not count as sideways scrolling.
            const bool wider = bar && bar->maximum() > 1;
            if (barShown || wider)
                return true;
        }
    }
    return swipeExclusionContains(window, windowPoint);
}

bool PanelSwipes::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel)
        return false;
    const auto* wheel = static_cast<QWheelEvent*>(event);
    // The same event climbs to the parents while nobody takes it: decide once.
    if (event == m_lastEvent && wheel->timestamp() == m_lastTimestamp)
        return false;
    // An address can be reused by a later event, so the timestamp is kept beside it. The pointer
    // serves for comparison and is not dereferenced.
    m_lastEvent = event;
    m_lastTimestamp = wheel->timestamp();
    auto* widget = qobject_cast<QWidget*>(watched);
    QWidget* panel = m_hooks.window ? m_hooks.window() : nullptr;
    if (!widget || !panel)
        return false;
    // Popups and other top-level windows have a different window() and so count as outside the
    // panel.
    const bool inPanel = widget->window() == panel;
    return handleSwipe(PanelScroll::fromQt(*wheel, *panel), inPanel);
}

}  // namespace quillmoor

#include "moc_panel_swipes.cpp"
