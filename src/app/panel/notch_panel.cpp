#include "app/panel/notch_panel.h"

#include <cmath>
#include <utility>

#include <QtCore/QEventLoop>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>

#include "app/controllers/prompter/prompter_controller.h"
#include "app/store/approvals/approval_center.h"
#include "app/store/inbox/waiting_thread_navigator.h"
#include "app/controllers/modules/module_center.h"
#include "app/panel/notch_panel_store.h"
#include "app/panel/notch_pointer.h"
#include "app/panel/notch_silhouette.h"
#include "app/panel/notch_view.h"
#include "app/panel/panel_build_hold.h"
#include "app/panel/panel_key_input.h"
#include "app/platform/dbus_call.h"
#include "app/platform/qt_timer_source.h"
#include "app/store/welcome/welcome_flow.h"
#include "app/panel/panel_swipes.h"
#include "app/panel/peek_view.h"
#include "app/panel/x11_panel_window.h"
#include "app/platform/shell_logging.h"
#include "app/platform/x11_connection.h"
#include "app/controllers/lifecycle/display_preference.h"
#include "app/store/quillmoor_store.h"
#include "app/controllers/recording/screen_recording_controller.h"
#include "core/recording/screen_recording_state.h"
#include "core/panel/notch_placement.h"

namespace quillmoor {

namespace {

const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kLogin1Path = QStringLiteral("/org/freedesktop/login1");
const QString kLogin1Manager = QStringLiteral("org.freedesktop.login1.Manager");

QString rectText(const QRectF& r) {
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(QString::number(r.x()), QString::number(r.y()), QString::number(r.width()), QString::number(r.height()));
}

// A number as a decimal with at least one fractional digit ("184.0", "0.5").
QString decimalText(double value) {
    QString text = QString::number(value, 'g', 15);
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

}  // namespace

NotchPanel::NotchPanel(QuillmoorStore* store, NotchPointer* pointer, std::shared_ptr<TimerSource> timers,
                       QObject* parent)
    : QObject(parent),
      m_store(store),
      m_pointer(pointer ? *pointer : NotchPointer::system()),
      m_panel(std::make_unique<QWidget>()) {
    m_deadlineTimers = timers ? timers : std::make_shared<QtTimerSource>(Qt::PreciseTimer);
    // On whole seconds, with the app's other coarse timers.
    m_upkeepTimers = timers ? std::move(timers) : std::make_shared<QtTimerSource>(Qt::VeryCoarseTimer);
    // A frameless, always-on-top tool window with no taskbar entry that shows without
    // taking focus; it takes focus only when the panel opens.
    m_panel->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_panel->setAttribute(Qt::WA_ShowWithoutActivating);
    m_panel->setAttribute(Qt::WA_TranslucentBackground);
    m_panel->setAttribute(Qt::WA_NoSystemBackground);
    m_panel->setObjectName(QStringLiteral("notchPanel"));
    m_panel->setWindowTitle(QStringLiteral("Quillmoor"));
    if (!m_store)
        return;
    m_view = new NotchView(*m_store, m_pointer, m_panel.get());
    m_view->setContentsMargins(0, 0, 0, 0);
    m_panel->installEventFilter(this);
    m_view->installEventFilter(this);
    // Without a compositor the window is cut to the island, following it as it moves.
    connect(m_view, &NotchView::islandLaidOut, this, [this] {
        if (m_shaping && m_panel->isVisible())
            applyWindowShape();
    });
    m_panel->setMouseTracking(true);
    // The window exists from here on, so its window-manager states are set before the
    // first map.
    (void)m_panel->winId();
    X11PanelWindow::applyStates(*m_panel);
    PanelKeyInput::Hooks keys;
    keys.window = [this] { return m_panel.get(); };
    keys.finishCollapse = [this] { finishCollapse(); };
    keys.keyboardActivity = [this] {
        m_hover.keyboardActivity();
        scheduleHoverDeadline();
    };
    keys.peekArmed = [this](const PendingApproval& request) {
        const QList<PeekView::Row>& rows = m_view->peek().rows();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows[i].request && rows[i].request->id == request.id)
                return m_view->peek().armed(i);
        }
        return false;
    };
    keys.welcomeKey = [](const PanelKey& key) { return WelcomeFlow::shared().handleKey(key); };
    m_keys = new PanelKeyInput(*m_store, std::move(keys), nullptr, this);
    PanelSwipes::Hooks swipes;
    swipes.window = [this] { return m_panel.get(); };
    swipes.composing = [this] { return m_keys->composing(); };
    m_swipes = new PanelSwipes(*m_store, std::move(swipes), this);
}

NotchPanel::~NotchPanel() {
    stop();
}

void NotchPanel::start() {
    if (m_started)
        return;
    m_started = true;
    if (!m_store)
        return;
    if (!m_navigator)
        m_navigator = std::make_unique<WaitingThreadNavigator>(*m_store);
    updateGeometry();
    pollPointer();
    if (!m_screenFrame.isEmpty())
        orderFront();
    // The one-second upkeep; it rests while nothing is near the closed island (upkeep()).
    m_upkeepOn = true;
    resumeUpkeep();
    m_store->modules().displayPreference().onChange = [this] { updateGeometry(); };
    // Change tracking: a store change re-evaluates the island and the hover at once.
    const quint64 generation = m_generation;
    m_connections.append(connect(m_store, &QuillmoorStore::changed, this, [this, generation] {
        if (generation == m_generation)
            storeChanged();
    }));
    // The crown's other inputs (approvals, the focus clock, recording, the curtain, a drag
    // over the island) change what the island shows and its size too: the view lays out
    // and draws them in the same turn, not at the next tick.
    m_connections.append(connect(m_store, &QuillmoorStore::crownChanged, this, [this, generation] {
        if (generation == m_generation)
            storeChanged();
    }));
    auto geometry = [this] { updateGeometry(); };
    m_connections.append(connect(qApp, &QGuiApplication::primaryScreenChanged, this, geometry));
    m_connections.append(connect(qApp, &QGuiApplication::screenAdded, this, geometry));
    m_connections.append(connect(qApp, &QGuiApplication::screenRemoved, this, geometry));
    qApp->installEventFilter(this);
    qApp->installEventFilter(m_keys);
    qApp->installEventFilter(m_swipes);
    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected() && !m_watchingSleep) {
        m_watchingSleep = system.connect(kLogin1, kLogin1Path, kLogin1Manager, QStringLiteral("PrepareForSleep"), this,
                                         SLOT(prepareForSleep(bool)));
        if (m_watchingSleep)
            takeSleepInhibitor();
    }
}

void NotchPanel::takeSleepInhibitor() {
    QDBusConnection system = QDBusConnection::systemBus();
    if (!system.isConnected() || m_sleepInhibitor.isValid())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kLogin1, kLogin1Path, kLogin1Manager, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Quillmoor")
         << QStringLiteral("Close the notch panel before sleep") << QStringLiteral("delay");
    // Asked without waiting: the main thread never blocks on the bus.
    auto* watcher = new QDBusPendingCallWatcher(DBusCall::send(system, call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
        if (!reply.isError() && m_upkeepOn)
            m_sleepInhibitor = reply.value();
    });
}

void NotchPanel::stop() {
    if (m_store && m_started)
        m_store->modules().displayPreference().onChange = nullptr;
    m_started = false;
    cancelHoverDeadline();
    m_upkeepOn = false;
    m_upkeep.reset();
    ++m_generation;
    m_pointer.watchMotion({});
    for (const auto& connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    if (qApp) {
        qApp->removeEventFilter(this);
        if (m_keys)
            qApp->removeEventFilter(m_keys);
        if (m_swipes) {
            qApp->removeEventFilter(m_swipes);
            m_swipes->reset();
        }
    }
    m_pendingFocusTransfer = false;
    m_madeKey = false;
    m_polledArea.reset();
    m_pointerWasNear = true;
    m_hover = NotchHoverState();
    m_trackingMenus.clear();
    m_panel->hide();
    if (m_watchingSleep) {
        QDBusConnection::systemBus().disconnect(kLogin1, kLogin1Path, kLogin1Manager, QStringLiteral("PrepareForSleep"),
                                                this, SLOT(prepareForSleep(bool)));
        m_watchingSleep = false;
    }
    m_sleepInhibitor = QDBusUnixFileDescriptor();
    m_sleeping = false;
}

void NotchPanel::storeChanged() {
    m_collapsed.reset();
    // Coalesced: many store writes in one turn give one refresh and one poll.
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            m_refreshQueued = false;
            if (generation != m_generation || !m_upkeepOn)
                return;
            m_view->refresh();
            pollPointer();
        },
        Qt::QueuedConnection);
}

void NotchPanel::updateGeometry() {
    m_collapsed.reset();
    m_polledArea.reset();
    // The user's display choice picks among the connected screens; the previous one is
    // kept while it is still there.
    DisplayPreference& preference = m_store->modules().displayPreference();
    const QList<DisplayScreen> described = DisplayPreference::platformScreens();
    preference.refresh(described);
    const QList<QScreen*> screens = QGuiApplication::screens();
    const std::optional<qsizetype> index = preference.effectiveScreen(described, m_screenID);
    QScreen* screen = index && *index >= 0 && *index < screens.size() ? screens.at(*index) : nullptr;
    if (!screen) {
        m_screenFrame = QRectF();
        m_screen = nullptr;
        m_store->screenRecording().setTargetDisplay(std::nullopt);
        ApprovalCenter::shared().disarm();
        m_panel->hide();
        return;
    }
    // A card on a panel that moved to another screen must wait its guard interval again.
    const std::optional<quint32> number = described.at(*index).number;
    if (number != m_screenID)
        ApprovalCenter::shared().disarm();
    m_screenID = number;
    m_store->screenRecording().setTargetDisplay(number);
    if (screen != m_screen) {
        if (m_screen)
            disconnect(m_screen, nullptr, this, nullptr);
        m_screen = screen;
        connect(screen, &QScreen::geometryChanged, this, [this] { updateGeometry(); });
        connect(screen, &QScreen::availableGeometryChanged, this, [this] { updateGeometry(); });
    }
    // The panel hangs from the top of the work area: the physical edge when nothing
    // reserves it, else just under the desktop's top bar.
    const QRect available = screen->availableGeometry();
    QRectF frame = screen->geometry();
    frame.setTop(available.top());
    m_screenFrame = frame;
    const NotchPlacement placement =
        NotchPlacement::make(frame, described.at(*index).topInset, std::nullopt, std::nullopt);
    m_store->setNotchHeight(placement.crownHeight);
    m_store->setNotchWidth(placement.cameraWidth);
    m_centerX = placement.centerX;
    NotchPanelStore::fitPanelToScreen(*m_store, available.height());
    const QRect target = placement.panelFrame(panelWidth, m_store->panelFit().cap()).toRect();
    m_panel->setGeometry(target);
    m_view->setGeometry(0, 0, target.width(), target.height());
    m_view->refresh();
    m_hover.geometryChanged();
    if (m_upkeepOn && !m_sleeping) {
        orderFront();
        pollPointer();
    }
}

void NotchPanel::orderFront() {
    const bool wasVisible = m_panel->isVisible();
    m_panel->show();
    m_panel->raise();
    if (!wasVisible)
        X11PanelWindow::applyStates(*m_panel);
    // Without a window manager nothing else keeps the app's own alerts above the panel
    // that just raised itself; an alert under it would block the panel unseen.
    for (QWidget* window : windowsAbovePanel(m_panel.get()))
        window->raise();
    // Without a compositor the transparent canvas would show black: the window itself
    // takes the island's outline.
    m_shaping = X11PanelWindow::available() && !X11PanelWindow::compositing();
    if (m_shaping) {
        applyWindowShape();
    } else if (!m_windowShape.isEmpty()) {
        m_windowShape = QRegion();
        m_panel->clearMask();
    }
}

QList<QWidget*> NotchPanel::windowsAbovePanel(const QWidget* panel) {
    QList<QWidget*> above;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == panel || !window->isVisible() || window->windowModality() == Qt::NonModal)
            continue;
        above.append(window);
    }
    return above;
}

QRegion NotchPanel::windowShape() const {
    QRegion shape = m_inputRegion;
    if (m_view)
        shape += m_view->islandRegion().translated(m_view->pos());
    return shape;
}

void NotchPanel::applyWindowShape() {
    const QRegion shape = windowShape();
    const QRegion applied = shape.isEmpty() ? QRegion(0, 0, 1, 1) : shape;
    if (applied == m_windowShape)
        return;
    m_windowShape = applied;
    m_panel->setMask(applied);
}

const NotchPanel::Collapsed& NotchPanel::collapsed() const {
    if (!m_collapsed) {
        ++m_islandEvaluations;
        m_collapsed = Collapsed{m_store->collapsedWidth(), m_store->collapsedHeight()};
    }
    return *m_collapsed;
}

NotchPanel::Area NotchPanel::panelArea(double at) const {
    const double top = m_screenFrame.top();
    if (m_store->expanded())
        return {QRectF(m_centerX - panelWidth / 2, top, panelWidth, m_store->panelFit().pointerHeight(at)), 24};
    if (m_store->peeking())
        return {QRectF(m_centerX - 220, top, 440, m_store->notchHeight() + 92), 20};
    const Collapsed& island = collapsed();
    return {QRectF(m_centerX - island.width / 2, top, island.width, island.height), 13};
}

NotchPanel::Area NotchPanel::crownArea() const {
    const double width = collapsed().width;
    return {QRectF(m_centerX - width / 2, m_screenFrame.top(), width, m_store->notchHeight()), 13};
}

bool NotchPanel::holdsOpen() const {
    // A sheet of the panel's own (the life data's, for one) is a window of its own on
    // X11: the panel stays open beneath it while it is up.
    const QWidget* modal = QApplication::activeModalWidget();
    const bool ownSheet = modal && modal->parentWidget() && m_panel && modal->parentWidget()->window() == m_panel.get();
    return ownSheet || m_store->pinned() || m_store->diskCleanupError().has_value() ||
           m_store->modules().prompter().teleprompter().playback().kind != Teleprompter::Playback::Kind::stopped ||
           m_store->modules().dropTargeted();
}

bool NotchPanel::pointerInsideCrownOrPeek() const {
    if (!m_store || m_screenFrame.isEmpty())
        return false;
    const QPointF p = m_pointer.position();
    if (m_store->peeking())
        return containsSilhouette(p, QRectF(m_centerX - 220, m_screenFrame.top(), 440, m_store->notchHeight() + 92),
                                  20);
    const Area crown = crownArea();
    return containsSilhouette(p, crown.rect, crown.radius);
}

void NotchPanel::applyInputRegion(const Area& area) {
    const QRectF local = area.rect.translated(-QPointF(m_panel->geometry().topLeft()));
    const QRegion region(notchSilhouette(local, area.radius).toFillPolygon().toPolygon(), Qt::WindingFill);
    if (region == m_inputRegion)
        return;
    m_inputRegion = region;
    X11PanelWindow::setInputRegion(*m_panel, region);
    if (m_panel->isVisible() && m_shaping)
        applyWindowShape();
}

bool NotchPanel::pointerNear(QPointF point) const {
    if (!m_store || m_screenFrame.isEmpty())
        return false;
    // The area of the last poll: asking the store again would cost what the rule saves.
    if (!m_polledArea)
        return true;
    return m_polledArea->adjusted(-nearMargin, -nearMargin, nearMargin, nearMargin).contains(point);
}

void NotchPanel::upkeep() {
    if (!m_store || m_sleeping || m_screenFrame.isEmpty())
        return;
    // A closed island with the pointer far away has nothing to decide: reading the
    // pointer is all the tick does. The first tick after the pointer left still polls,
    // so the hover sees it go.
    const bool open = m_store->expanded() || m_store->peeking();
    const bool near = pointerNear(m_pointer.position());
    const bool wasNear = std::exchange(m_pointerWasNear, near);
    if (!open && !near && !wasNear) {
        restUpkeep();
        return;
    }
    // Coming near, the island is measured afresh.
    if (near && !wasNear)
        m_collapsed.reset();
    pollPointer();
}

bool NotchPanel::upkeepRunning() const {
    return m_upkeepOn && m_upkeep;
}

void NotchPanel::restUpkeep() {
    // Nothing to decide until the pointer moves: the idle app is not woken every second.
    const quint64 generation = m_generation;
    const bool told = m_pointer.watchMotion([self = QPointer<NotchPanel>(this), generation] {
        if (self && self->m_generation == generation)
            self->resumeUpkeep();
    });
    if (told)
        m_upkeep.reset();
}

void NotchPanel::resumeUpkeep() {
    if (m_upkeepOn && !m_upkeep && !m_sleeping)
        m_upkeep = m_upkeepTimers->every(1, [this] { upkeep(); });
}

void NotchPanel::pollPointer() {
    if (!m_store || m_sleeping || m_screenFrame.isEmpty())
        return;
    resumeUpkeep();
    ++m_pointerPolls;
    synchronizeCollapsedPanel();
    const double t = m_pointer.uptime();
    const QPointF p = m_pointer.position();
    const Area area = panelArea(t);
    m_polledArea = area.rect;
    const Area crown = crownArea();
    NotchHoverState::Poll poll;
    poll.pointer = p;
    poll.insidePanel = containsSilhouette(p, area.rect, area.radius);
    poll.insideBody = poll.insidePanel && p.y() > m_screenFrame.top() + m_store->notchHeight();
    poll.insideCrown = containsSilhouette(p, crown.rect, crown.radius);
    poll.insideDirectControl = !m_store->expanded() && m_store->showsCrownRecordingControl() &&
                               ScreenRecordingControl::frame(crown.rect).contains(p);
    poll.expanded = m_store->expanded();
    poll.peeking = m_store->peeking();
    poll.pinned = holdsOpen();
    // Only the island takes clicks; the rest of the canvas lets them through.
    applyInputRegion(area);
    if (!m_trackingMenus.isEmpty() || m_store->modules().dropTargeted())
        return;
    const NotchHoverState::Action action = m_hover.poll(t, poll);
    applyHoverAction(action);
    if (action == NotchHoverState::Action::collapse)
        applyInputRegion(panelArea(t));
    scheduleHoverDeadline();
}

void NotchPanel::applyHoverAction(NotchHoverState::Action action) {
    switch (action) {
    case NotchHoverState::Action::none:
        return;
    case NotchHoverState::Action::peek:
        m_store->beginPeek();
        orderFront();
        break;
    case NotchHoverState::Action::collapse:
        m_store->setPeeking(false);
        m_store->collapse();
        finishCollapse();
        break;
    }
    m_view->refresh();
}

void NotchPanel::scheduleHoverDeadline() {
    if (m_sleeping || !m_trackingMenus.isEmpty()) {
        cancelHoverDeadline();
        return;
    }
    const std::optional<double> deadline = m_hover.nextDeadline();
    if (!deadline) {
        cancelHoverDeadline();
        return;
    }
    if (m_scheduledDeadline == deadline && m_hoverWait)
        return;
    cancelHoverDeadline();
    m_scheduledDeadline = deadline;
    // Rounded up to the millisecond, so the poll it makes finds the deadline passed.
    const double wait = std::ceil(std::max(*deadline - m_pointer.uptime(), 0.005) * 1000) / 1000;
    m_hoverWait = m_deadlineTimers->after(wait, [this] {
        m_hoverWait.reset();
        m_scheduledDeadline.reset();
        pollPointer();
    });
}

void NotchPanel::cancelHoverDeadline() {
    m_hoverWait.reset();
    m_scheduledDeadline.reset();
}

bool NotchPanel::isKey() const {
    // Only an opened panel counts: a platform that focuses every shown window (the
    // offscreen one does) must not make the closed island give focus up on every poll.
    return m_madeKey && m_panel->windowHandle() && QGuiApplication::focusWindow() == m_panel->windowHandle();
}

void NotchPanel::synchronizeCollapsedPanel() {
    if (!m_store->expanded() && isKey())
        finishCollapse();
}

void NotchPanel::finishCollapse() {
    if (!m_store)
        return;
    m_hover.didCollapse();
    cancelHoverDeadline();
    const bool key = isKey();
    m_madeKey = false;
    if (!key)
        return;
    // Focus goes back to the window that had it before the panel opened; without one the
    // panel gives it up by hiding for an instant, and the closed island stays visible.
    const quintptr previous = std::exchange(m_activeBeforeOpen, 0);
    if (previous && previous != quintptr(m_panel->winId())) {
        X11PanelWindow::activate(previous);
        return;
    }
    m_panel->hide();
    orderFront();
}

void NotchPanel::presentOpenedPanel(bool wasCollapsed) {
    if (!m_store)
        return;
    // A panel opened during the launch (a link it carried) shows its pane at once.
    PanelBuildHold::release();
    if (wasCollapsed) {
        // A panel reopened while it still holds the keyboard keeps it: giving focus up
        // (hiding for an instant) only to take it back left it unfocused, as the hide's
        // focus change arrives after the new activation.
        cancelHoverDeadline();
        m_hover.didCollapse();
    }
    if (m_store->pointerOpenedPanel) {
        m_store->pointerOpenedPanel = false;
        m_hover.pointerOpened();
    } else {
        m_hover.openFromKeyboard();
    }
    m_view->refresh();
    pollPointer();
    if (!isKey()) {
        const quintptr active = X11PanelWindow::activeWindow();
        if (active != quintptr(m_panel->winId()))
            m_activeBeforeOpen = active;
    }
    orderFront();
    m_madeKey = true;
    // The keyboard starts at the panel itself, so its keys (Space among them) are the
    // panel's until the user tabs to a control; activation would otherwise hand focus to
    // the first control in the tab chain. A field the user typed in keeps it.
    const QWidget* focus = m_panel->focusWidget();
    if (!focus || !focus->testAttribute(Qt::WA_InputMethodEnabled))
        m_panel->setFocus(Qt::OtherFocusReason);
    m_panel->activateWindow();
}

void NotchPanel::resolveFocusTransfer() {
    if (!m_pendingFocusTransfer || !m_trackingMenus.isEmpty())
        return;
    m_pendingFocusTransfer = false;
    if (isKey())
        return;
    m_hover.focusTransferred();
    if (m_store->expanded() && !holdsOpen()) {
        m_store->collapse();
        finishCollapse();
    } else {
        pollPointer();
    }
}

void NotchPanel::prepareForSleep(bool sleeping) {
    if (!m_store || !m_upkeepOn)
        return;
    if (sleeping) {
        m_hover.focusTransferred();
        m_sleeping = true;
        cancelHoverDeadline();
        m_store->screenRecording().stop(QCoreApplication::translate(
            //: The note of a recording saved because the computer went to sleep.
            "Quillmoor", "The computer went to sleep. Your captured video has been saved."));
        m_store->stop();
        // The sleep steps ran: let the system sleep.
        m_sleepInhibitor = QDBusUnixFileDescriptor();
        return;
    }
    m_sleeping = false;
    takeSleepInhibitor();
    updateGeometry();
    if (!m_screenFrame.isEmpty())
        orderFront();
    m_store->start();
    pollPointer();
}

bool NotchPanel::awaitingFirstFrame() const {
    return m_started && m_panel->isVisible() && !m_exposed;
}

bool NotchPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && !m_exposed && watched == m_panel->windowHandle() &&
        m_panel->windowHandle()->isExposed()) {
        m_exposed = true;
        // The window paints and hands its picture to the display server while it handles
        // this event; what waits for the picture comes after.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (xcb_connection_t* x11 = X11Connection::get())
                    xcb_flush(x11);
                qCInfo(lcApp, "The crown's first frame is on the screen");
                Q_EMIT firstFrameShown();
            },
            Qt::QueuedConnection);
    }
    if (watched == m_panel.get() || watched == m_view) {
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::MouseMove:
            if (m_upkeepOn)
                pollPointer();
            break;
        case QEvent::WindowDeactivate:
            if (watched == m_panel.get() && m_upkeepOn) {
                // Decided one turn later, once the new focus window is known.
                m_pendingFocusTransfer = true;
                QTimer::singleShot(0, this, [this] {
                    if (m_upkeepOn)
                        resolveFocusTransfer();
                });
            }
            break;
        default:
            break;
        }
        return false;
    }
    // Menus from the panel (or anywhere in the app) hold the hover decisions while open.
    if (auto* menu = qobject_cast<QMenu*>(watched)) {
        if (event->type() == QEvent::Show) {
            m_trackingMenus.insert(menu);
            cancelHoverDeadline();
        } else if (event->type() == QEvent::Hide && m_trackingMenus.remove(menu) && m_trackingMenus.isEmpty()) {
            m_hover.geometryChanged();
            QTimer::singleShot(0, this, [this] {
                if (m_upkeepOn && m_trackingMenus.isEmpty()) {
                    resolveFocusTransfer();
                    pollPointer();
                }
            });
        }
    }
    return false;
}

std::expected<QString, QString> NotchPanel::verifyLayout(bool afterShowing) {
    auto fail = [](const char* text) { return std::unexpected(QString::fromUtf8(text)); };
    if (!m_store || m_started || m_panel->isVisible())
        return fail("Verify layout using a fresh, hidden notch controller.");
    updateGeometry();
    const bool shown = afterShowing;
    if (shown) {
        m_panel->setWindowOpacity(0);
        orderFront();
        QEventLoop loop;
        QTimer::singleShot(200, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Every way out of the check hides the panel again and restores its opacity.
    struct Restore {
        QWidget& panel;
        ~Restore() {
            panel.hide();
            panel.setWindowOpacity(1);
        }
    } restore{*m_panel};
    if (m_screenFrame.isEmpty())
        return fail("No screen is available for the notch layout check.");
    if (!m_view || m_view->parentWidget() != m_panel.get())
        return fail("The notch hosting view is missing.");
    const QRectF frame = m_panel->geometry();
    if (std::abs(frame.top() - m_screenFrame.top()) >= 0.01)
        return fail("The notch panel does not reach the physical screen's top edge.");
    const bool onTop = m_panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint) &&
                       (!X11PanelWindow::available() ||
                        X11PanelWindow::states(*m_panel).contains(QStringLiteral("_NET_WM_STATE_ABOVE")));
    if (!onTop)
        return fail("The notch panel lost its status-bar window level.");
    const double cap = m_store->panelFit().cap();
    if (frame.width() != panelWidth || frame.height() != cap)
        return fail("The notch panel size differs from its expected content size.");
    if (!m_view->contentsMargins().isNull())
        return fail("The notch hosting view has content margins.");
    const QRectF full(0, 0, panelWidth, cap);
    if (QRectF(m_view->geometry()) != full || QRectF(m_view->rect()) != full)
        return fail("The notch hosting view does not fill the complete panel frame.");
    const double crownWidth = m_store->collapsedWidth();
    const QRectF crown(m_centerX - crownWidth / 2, frame.top(), crownWidth, m_store->notchHeight());
    if (std::abs(crown.top() - m_screenFrame.top()) >= 0.01 ||
        std::abs(crown.bottom() - (m_screenFrame.top() + m_store->notchHeight())) >= 0.01)
        return fail("The crown placement model does not occupy the band at the screen's top edge.");
    return QStringLiteral("Notch panel and hosting checks passed (%1).\nScreen %2; panel %3.\nHosting frame %4; "
                          "no content margins.\nCrown model %5; middle width %6 px.\nCrown pixels are not "
                          "independently measured by this diagnostic.")
        .arg(shown ? QStringLiteral("panel shown") : QStringLiteral("panel hidden"), rectText(m_screenFrame),
             rectText(frame), rectText(m_view->geometry()), rectText(crown), decimalText(m_store->notchWidth()));
}

bool NotchPanel::stepWaitingThreads(bool next) {
    if (!m_navigator)
        return false;
    m_navigator->step(next ? WaitingThreadCursor::Direction::next : WaitingThreadCursor::Direction::previous);
    return true;
}

}  // namespace quillmoor

#include "moc_notch_panel.cpp"
