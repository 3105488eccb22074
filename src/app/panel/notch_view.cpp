#include "app/panel/notch_view.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QMimeData>
#include <QtGui/QDrag>
#include <QtGui/QDropEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include "app/controllers/prompter/prompter_controller.h"
#include "app/views/approvals/approval_card.h"
#include "app/store/approvals/approval_center.h"
#include "app/views/crown/notch_crown.h"
#include "app/views/inbox/agent_lip.h"
#include "app/views/inbox/weekly_recap_view.h"
#include "app/controllers/curtain/share_state_monitor.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/today/weekly_summary_controller.h"
#include "app/platform/own_pasteboard.h"
#include "app/views/prompter/prompter_stage.h"
#include "app/platform/power_conditions.h"
#include "app/panel/notch_drop_router.h"
#include "app/panel/notch_drop_targets.h"
#include "app/panel/notch_panel_store.h"
#include "app/panel/notch_pointer.h"
#include "app/panel/navigation_bar.h"
#include "app/panel/notch_silhouette.h"
#include "app/panel/pane_column.h"
#include "app/controllers/recording/screen_recording_controller.h"
#include "app/views/recording/screen_recording_status.h"
#include "app/panel/pane_fit.h"
#include "app/panel/peek_view.h"
#include "app/store/quillmoor_detail.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/plain_message_box.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/surfaces.h"
#include "app/ui/view_environment.h"
#include "app/store/welcome/welcome_flow.h"
#include "app/views/welcome/welcome_pane.h"
#include "core/machines/cleanup_link.h"

namespace quillmoor {

namespace {

namespace T = QuillmoorTheme;

QString notchText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

// The drop targets over the opened panel: the canvas at 0.88 with the targets on top;
// the island's drop destination takes the drop, so it never takes the pointer.
class DropOverlay : public QWidget {
public:
    DropOverlay(ModuleCenter& modules, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("dropOverlay"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_targets = new NotchDropTargets(modules, true, this);
    }

protected:
    void resizeEvent(QResizeEvent*) override { m_targets->setGeometry(rect().adjusted(16, 0, -16, 0)); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), T::withOpacity(T::canvas(), 0.88));
    }

private:
    QWidget* m_targets = nullptr;
};

double lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

}  // namespace

void PaneMetrics::setHeight(double height) {
    if (height == m_height)
        return;
    m_height = height;
    Q_EMIT changed();
}

void PaneMetrics::setHeading(std::optional<PaneHeading> heading) {
    if (heading == m_heading)
        return;
    m_heading = std::move(heading);
    Q_EMIT changed();
}

NotchView::NotchView(QuillmoorStore& store, NotchPointer& clock, QWidget* parent)
    : QWidget(parent), m_store(store), m_clock(clock), m_context(new ViewContext(this)) {
    setObjectName(QStringLiteral("notchView"));
    // Every view of the island reads the curtain and its per-pane reveal from here.
    ViewContext::attach(this, m_context);
    m_context->setCurtain(m_store.curtainPolicy());
    m_context->setRevealCurtainPane(m_store.revealCurtainPane());
    connect(&m_store.curtain(), &ShareStateMonitor::changed, this, [this] {
        QMetaObject::invokeMethod(this, &NotchView::refresh, Qt::QueuedConnection);
    });
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    m_crown = new NotchCrown(m_store, [this] { return now(); }, this);
    m_crown->setObjectName(QStringLiteral("notchCrown"));
    m_crown->setPaintsBlack(false);
    PeekView::Sources sources;
    sources.inbox = [this] { return m_store.inbox(now()); };
    sources.open = [this] { m_store.openFromCrown(); };
    sources.uptime = [this] { return m_clock.uptime(); };
    sources.now = [this] { return now(); };
    m_peek = new PeekView(std::move(sources), this);
    m_peek->hide();
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("expandedContent"));
    m_content->hide();
    // The pane column lays the current pane out in its PaneFit; its height feeds the panel's fit.
    auto* column = new PaneColumn(m_store, [this](double height) { m_metrics.setHeight(height); }, m_content);
    m_paneColumn = column;
    // The pane publishes its heading; the island decides whether it sits beside the camera
    // housing or on top of the column.
    connect(column, &PaneColumn::headingChanged, this, [this, column] { m_metrics.setHeading(column->heading()); });
    m_metrics.setHeading(column->heading());
    m_navigation = new NavigationBar(m_store, m_content);
    m_paneColumn->show();
    m_paneFit = column->paneFit();
    m_navigation->show();
    // The teleprompter's stage; the recording status card joins above it (16 at the sides,
    // 12 on top) once the recorder publishes one.
    m_prompterStage = new QWidget(m_content);
    m_prompterStage->setObjectName(QStringLiteral("prompterStage"));
    m_prompterStage->hide();
    m_prompterStatus = new ScreenRecordingStatus(m_store.screenRecording(), m_content);
    m_prompterStatus->setObjectName(QStringLiteral("prompterRecordingStatus"));
    m_prompterStatus->hide();
    m_dropOverlay = new DropOverlay(m_store.modules(), m_content);
    m_dropOverlay->hide();
    m_reveal = new IslandContentReveal(m_content);
    // The welcome gate: while a tour shows, its pane stands in for the panel's content.
    m_welcome = new WelcomePane(m_store, WelcomeFlow::shared(), m_content);
    m_welcome->hide();
    connect(&WelcomeFlow::shared(), &WelcomeFlow::changed, this,
            [this] { QMetaObject::invokeMethod(this, &NotchView::refresh, Qt::QueuedConnection); });
    m_gateWelcome = WelcomeFlow::tourShowing();
    m_gateFade.setStartValue(0.0);
    m_gateFade.setEndValue(1.0);
    connect(&m_gateFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double in = std::clamp(value.toDouble(), 0.0, 1.0);
        setGateOpacity(m_welcome, m_gateWelcome ? in : 1 - in);
        setGateOpacity(m_paneColumn, m_gateWelcome ? 1 - in : in);
        setGateOpacity(m_navigation, m_gateWelcome ? 1 - in : in);
    });
    connect(&m_gateFade, &QVariantAnimation::finished, this, &NotchView::refresh);
    m_drop = new NotchDropTargets(m_store.modules(), false, this);
    m_drop->hide();
    m_dropRouter = std::make_unique<NotchDropRouter>(m_store.modules());
    setAcceptDrops(true);
    m_approval = new ApprovalCard(ApprovalCenter::shared(), m_store, this);
    m_lip = new AgentLip(this);
    connect(&m_metrics, &PaneMetrics::changed, this, &NotchView::refresh);

    m_islandAnimation.setStartValue(0.0);
    m_islandAnimation.setEndValue(1.0);
    connect(&m_islandAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double t = value.toDouble();
        const Island target = m_target.value_or(m_shown);
        m_shown = {lerp(m_from.width, target.width, t), lerp(m_from.height, target.height, t),
                   std::max(0.0, lerp(m_from.radius, target.radius, t))};
        layoutIsland(islandRect());
    });
    connect(&m_islandAnimation, &QVariantAnimation::finished, this, [this] {
        m_shown = m_target.value_or(m_shown);
        layoutIsland(islandRect());
    });
    m_shellAnimation.setStartValue(0.0);
    m_shellAnimation.setEndValue(1.0);
    connect(&m_shellAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shellOpacity = std::clamp(lerp(m_shellFrom, m_shellTarget.value_or(false) ? 1 : 0, value.toDouble()), 0.0,
                                    1.0);
        update();
    });
    connect(&PowerConditions::shared(), &PowerConditions::changed, this, &NotchView::refresh);
    connect(&m_store.modules().weekly(), &WeeklySummaryController::changed, this, &NotchView::refresh);
    // Warming mounts the opened panel's content before it shows.
    connect(&m_store.modules(), &ModuleCenter::panelWarmingChanged, this, &NotchView::refresh);
}

NotchView::~NotchView() = default;

namespace {

// x from the island's leading edge, in its own coordinates.
double islandX(const QRectF& island, const QPointF& position) {
    return position.x() - island.left();
}

}  // namespace

void NotchView::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData() || !m_dropRouter->validate(*event->mimeData())) {
        event->ignore();
        return;
    }
    const QRectF island = islandRect();
    m_dropRouter->entered(islandX(island, event->position()), island.width());
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void NotchView::dragMoveEvent(QDragMoveEvent* event) {
    const QRectF island = islandRect();
    m_dropRouter->updated(islandX(island, event->position()), island.width());
    // Always a copy: the dragged files stay where they are.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void NotchView::dragLeaveEvent(QDragLeaveEvent* event) {
    m_dropRouter->exited();
    event->accept();
}

void NotchView::dropEvent(QDropEvent* event) {
    const QRectF island = islandRect();
    const bool handed = event->mimeData() &&
                        m_dropRouter->perform(*event->mimeData(), islandX(island, event->position()), island.width());
    event->setDropAction(Qt::CopyAction);
    if (handed)
        event->accept();
    else
        event->ignore();
}

// The store's clock, so a self-check or test store draws for its own time.
double NotchView::now() const {
    const StoreEnvironment& environment = m_store.environment();
    return environment.now ? environment.now() : double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

bool NotchView::reduceMotion() const {
    return ViewContext::of(this).environment().reduceMotion();
}

MotionPolicy NotchView::motion() const {
    return PowerConditions::shared().motion(reduceMotion());
}

NotchView::Island NotchView::island() const {
    if (m_store.expanded())
        return {canvasWidth, m_store.panelFit().height(), 30};
    if (m_store.peeking())
        return {440, m_store.notchHeight() + 92, 20};
    const double collapsed = m_store.collapsedHeight();
    const bool lip = m_store.crownPresentation(now()).lip().has_value();
    return {m_store.collapsedWidth(), collapsed + (lip ? 5 : 0), collapsed > m_store.notchHeight() ? 20.0 : 13.0};
}

QRectF NotchView::islandRect() const {
    return QRectF((width() - m_shown.width) / 2, 0, m_shown.width, m_shown.height);
}

QRegion NotchView::islandRegion() const {
    auto region = [this](const Island& island) {
        const QRectF rect((width() - island.width) / 2, 0, island.width, island.height);
        return QRegion(notchSilhouette(rect, island.radius).toFillPolygon().toPolygon(), Qt::WindingFill);
    };
    QRegion covered = region(m_shown);
    if (m_target)
        covered += region(*m_target);
    return covered;
}

bool NotchView::prompting() const {
    ModuleCenter& modules = m_store.modules();
    return modules.selected() == QuillmoorModuleID::prompter &&
           modules.prompter().teleprompter().playback().kind != Teleprompter::Playback::Kind::stopped && !m_store.detail() &&
           !m_store.paletteVisible();
}

bool NotchView::showsMusicSlot() const {
    return m_store.modules().settings().showMusicSlot && m_store.musicEnabled() &&
           m_store.detail() != QuillmoorDetail::music() && !prompting();
}

bool NotchView::mountsContent() const {
    if (m_store.expanded())
        return true;
    const ModuleCenter& modules = m_store.modules();
    return modules.panelWarming && !modules.dropTargeted() &&
           m_store.crownPresentation(now()).surface() != CrownPresentation::Surface::approval;
}

NotchView::HeadingPlace NotchView::headingPlace() const {
    const std::optional<PaneHeading>& heading = m_metrics.heading();
    if (!heading || !m_store.expanded() || prompting() || m_store.detail() || m_store.paletteVisible())
        return HeadingPlace::hidden;
    if (m_store.showsLiveChip(now()))
        return HeadingPlace::column;
    if (heading->width() <= (canvasWidth - m_store.notchWidth()) * 0.5 - 16 - 8)
        return HeadingPlace::crown;
    return HeadingPlace::column;
}

double NotchView::chromeHeight() const {
    double height = m_store.notchHeight() + (showsMusicSlot() ? 88 : 48);
    if (!prompting() && m_store.modules().weekly().line())
        height += WeeklySummaryRow::rowHeight;
    if (headingPlace() == HeadingPlace::column)
        height += 36;
    if (m_store.curtain().state().statusLine())
        height += 22;
    return height;
}

std::optional<double> NotchView::desiredHeight() const {
    if (m_store.peeking() && !m_store.expanded())
        return std::nullopt;
    if (prompting() || WelcomeFlow::tourShowing())
        return 500;
    return std::max(std::min(m_store.panelFit().cap(), 320.0), chromeHeight() + m_metrics.height());
}

void NotchView::animateIsland(const Island& target) {
    const bool first = !m_target;
    const bool expandedChanged = m_store.expanded() != m_lastExpanded;
    const bool peekingChanged = m_store.peeking() != m_lastPeeking;
    m_lastExpanded = m_store.expanded();
    m_lastPeeking = m_store.peeking();
    if (m_target == target)
        return;
    m_target = target;
    const MotionPolicy policy = motion();
    MotionAnimation how;
    switch (policy.transitions) {
    case MotionPolicy::Transitions::spring:
        how = {NotchSpring::durationMs(), NotchSpring::easing()};
        break;
    case MotionPolicy::Transitions::quickEase:
        how = {180, QEasingCurve(QEasingCurve::OutCubic)};
        break;
    case MotionPolicy::Transitions::fade:
        break;  // the change shows at once
    }
    // A self-check store shows the peek and height changes at once, so its renders do
    // not catch a frame halfway.
    const bool heightOnly = target.width == m_shown.width && target.radius == m_shown.radius;
    const bool onlyUnanimated = m_store.diagnosticsOnly() && !expandedChanged && (peekingChanged || heightOnly);
    if (first || !how.animates() || onlyUnanimated || !isVisible()) {
        m_islandAnimation.stop();
        m_shown = target;
        return;
    }
    m_from = m_shown;
    m_islandAnimation.stop();
    m_islandAnimation.setDuration(how.durationMs);
    m_islandAnimation.setEasingCurve(how.easing);
    m_islandAnimation.start();
}

void NotchView::animateShell(double target) {
    const bool open = target > 0.5;
    if (m_shellTarget == open)
        return;
    const bool first = !m_shellTarget;
    m_shellTarget = open;
    const MotionAnimation how = motionAnimation(motion().transitions, 120, 150);
    m_shellAnimation.stop();
    if (first || !how.animates() || !isVisible()) {
        m_shellOpacity = target;
        return;
    }
    m_shellFrom = m_shellOpacity;
    m_shellAnimation.setDuration(how.durationMs);
    m_shellAnimation.setEasingCurve(how.easing);
    m_shellAnimation.start();
}

// Places what follows the island as drawn: the crown at its top, the lip over it, and
// the clip while it moves.
void NotchView::layoutIsland(const QRectF& shown) {
    const double notch = m_store.notchHeight();
    m_crown->setGeometry(QRectF(shown.left(), 0, shown.width(), notch).toAlignedRect());
    m_lip->setGeometry(shown.toAlignedRect());
    if (islandAnimating())
        setMask(QRegion(notchSilhouette(shown, m_shown.radius).toFillPolygon().toPolygon(), Qt::WindingFill));
    else if (!mask().isEmpty())
        clearMask();
    update();
    Q_EMIT islandLaidOut();
}

void NotchView::refresh() {
    const Island target = island();
    animateIsland(target);
    animateShell(m_store.expanded() || m_store.peeking() ? 1 : 0);
    // Children that do not follow the motion take the target's place at once.
    const QRectF rect((width() - target.width) / 2, 0, target.width, target.height);
    const double notch = m_store.notchHeight();
    const HeadingPlace place = headingPlace();
    m_crown->setHeading(place == HeadingPlace::crown ? m_metrics.heading() : std::nullopt);
    switch (place) {
    case HeadingPlace::hidden:
        m_paneColumn->setHeadingPlace(PaneColumn::HeadingPlace::hidden);
        break;
    case HeadingPlace::crown:
        m_paneColumn->setHeadingPlace(PaneColumn::HeadingPlace::crown);
        break;
    case HeadingPlace::column:
        m_paneColumn->setHeadingPlace(PaneColumn::HeadingPlace::column);
        break;
    }
    m_paneColumn->setMusicSlotShown(showsMusicSlot());
    m_crown->setReduceMotion(reduceMotion());
    const bool expanded = m_store.expanded();
    const bool peeking = m_store.peeking() && !expanded;
    m_peek->setVisible(peeking);
    if (peeking) {
        m_peek->setGeometry(QRectF(rect.left(), notch, 440, rect.height() - notch).toRect());
        m_peek->refresh();
    }
    const bool mounts = mountsContent();
    if (mounts) {
        const QRectF content((width() - canvasWidth) / 2, notch, canvasWidth, m_store.panelFit().height() - notch);
        m_content->setGeometry(content.toRect());
        const bool prompts = prompting();
        const int navigation = 48;
        syncWelcomeGate(WelcomeFlow::tourShowing(), prompts);
        syncPrompterStage(prompts);
        m_prompterStage->setVisible(prompts);
        // While prompting, the recording status card sits above the stage: 16 at the
        // sides, 12 below the crown strip.
        const bool status = prompts && m_store.screenRecording().showsStatus();
        m_prompterStatus->setVisible(status);
        int stageTop = 0;
        if (status) {
            const int cardHeight = m_prompterStatus->sizeHint().height();
            m_prompterStatus->setGeometry(16, 12, m_content->width() - 32, cardHeight);
            stageTop = 12 + cardHeight;
        }
        m_prompterStage->setGeometry(m_content->rect().adjusted(0, stageTop, 0, 0));
        if (m_stage)
            m_stage->setGeometry(m_prompterStage->rect());
        m_paneColumn->setGeometry(0, 0, m_content->width(), std::max(0, m_content->height() - navigation));
        m_navigation->setGeometry(0, m_content->height() - navigation, m_content->width(), navigation);
        m_dropOverlay->setVisible(m_store.modules().dropTargeted());
        m_dropOverlay->setGeometry(m_content->rect());
        if (m_reveal->isShown() == expanded && !m_reveal->isAnimating())
            m_content->setVisible(expanded);
        else
            m_reveal->setShown(expanded, motion());
    } else {
        m_content->hide();
    }
    const CrownPresentation crown = m_store.crownPresentation(now());
    const bool collapsed = !expanded && !peeking;
    m_drop->setVisible(collapsed && crown.surface() == CrownPresentation::Surface::drop);
    if (m_drop->isVisible())
        m_drop->setGeometry(QRectF(rect.left() + 8, notch + 4, rect.width() - 16, rect.height() - notch - 12).toRect());
    m_approval->setVisible(collapsed && crown.surface() == CrownPresentation::Surface::approval && !mounts);
    if (m_approval->isVisible())
        m_approval->setGeometry(QRectF(rect.left(), notch, rect.width(), 100).toRect());
    AgentLip::Style style;
    style.radius = target.radius;
    style.highContrast = ViewContext::of(this).environment().highContrast();
    style.rightToLeft = layoutDirection() == Qt::RightToLeft;
    m_lip->apply(crown.lip(), style, motion(), now());
    m_lip->raise();
    layoutIsland(islandRect());
    // The curtain first, so the height asked for is that of the panes as curtained.
    syncCurtain();
    // The fit request only when it changed, from a later turn than this layout. The height
    // is taken again when the request runs: panes that follow this change relayout in
    // between, before their own report comes, and the chrome's rows (the curtain's footer)
    // change at once; the old pane with the new chrome would show for a frame.
    const std::optional<double> desired = desiredHeight();
    if (desired && desired != m_requested) {
        m_requested = desired;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (const std::optional<double> pane = m_paneFit->currentHeight())
                    m_metrics.setHeight(*pane);
                m_requested = desiredHeight();
                if (m_requested)
                    m_store.fitPanel(*m_requested);
            },
            Qt::QueuedConnection);
    }
    syncInboxMarker();
    syncCleanupAlert();
    update();
}

// A take's stage lives only while the panel prompts, so each take measures afresh.
// The welcome gate shows the panel's content or the welcome; a switch cross-fades both
// layers with the motion animation (none with reduce motion on).
void NotchView::syncWelcomeGate(bool welcome, bool prompts) {
    if (welcome != m_gateWelcome) {
        m_gateWelcome = welcome;
        const MotionAnimation how = motionAnimation(motion().transitions, 180);
        m_gateFade.stop();
        if (how.animates() && isVisible()) {
            m_gateFade.setDuration(how.durationMs);
            m_gateFade.setEasingCurve(how.easing);
            m_gateFade.setCurrentTime(0);
            m_gateFade.start();
            // The first frame already draws the incoming layer clear.
            setGateOpacity(m_welcome, welcome ? 0.0 : 1.0);
            setGateOpacity(m_paneColumn, welcome ? 1.0 : 0.0);
            setGateOpacity(m_navigation, welcome ? 1.0 : 0.0);
        }
    }
    const bool fading = m_gateFade.state() == QAbstractAnimation::Running;
    if (!fading) {
        setGateOpacity(m_welcome, std::nullopt);
        setGateOpacity(m_paneColumn, std::nullopt);
        setGateOpacity(m_navigation, std::nullopt);
    }
    const bool contentShown = !prompts && (!welcome || fading);
    m_paneColumn->setVisible(contentShown);
    m_navigation->setVisible(contentShown);
    const bool welcomeShown = welcome || fading;
    m_welcome->setVisible(welcomeShown);
    if (welcomeShown) {
        m_welcome->setGeometry(m_content->rect());
        m_welcome->raise();
    }
}

QWidget* NotchView::welcomeLayer() const {
    return m_welcome;
}

QWidget* NotchView::contentLayer() const {
    return m_paneColumn;
}

void NotchView::setGateOpacity(QWidget* layer, std::optional<double> opacity) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(layer->graphicsEffect());
    if (!opacity) {
        if (effect)
            layer->setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(layer);
        layer->setGraphicsEffect(effect);
    }
    effect->setOpacity(*opacity);
}

void NotchView::syncPrompterStage(bool prompts) {
    if (prompts && !m_stage) {
        m_stage = new PrompterStage(m_store.modules(), m_prompterStage);
        m_stage->show();
    } else if (!prompts && m_stage) {
        m_stage->hide();
        m_stage->deleteLater();
        m_stage = nullptr;
    }
}

void NotchView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

// The inbox counts as seen when its pane comes on screen in the open panel and again
// when it leaves.
void NotchView::syncInboxMarker() {
    const bool shown = m_store.expanded() && m_store.modules().selected() == QuillmoorModuleID::inbox &&
                       !m_store.detail() && !m_store.paletteVisible() && !m_store.catalogueVisible();
    const bool changed = m_inboxMarker.has_value() ? *m_inboxMarker != shown : shown;
    m_inboxMarker = shown;
    if (changed)
        m_store.markInboxSeen();
}

// A curtain that hides everything closes the open panel.
void NotchView::syncCurtain() {
    const Curtain curtain = m_store.curtainPolicy();
    m_context->setCurtain(curtain);
    const int level = int(curtain.level);
    const bool changed = m_curtainLevel != level;
    m_curtainLevel = level;
    if (changed && curtain.hidesEverything() && m_store.expanded())
        m_store.collapse();
}

QMessageBox* NotchView::cleanupAlert() const {
    return static_cast<QMessageBox*>(m_cleanupAlert.data());
}

void NotchView::syncCleanupAlert() {
    const std::optional<QString>& error = m_store.diskCleanupError();
    if (!error) {
        if (m_cleanupAlert)
            m_cleanupAlert->close();
        return;
    }
    if (m_cleanupAlert)
        return;
    auto* alert = new QMessageBox(QMessageBox::Warning, notchText("Could not open Codex"), *error, QMessageBox::NoButton,
                                  this);
    alert->setObjectName(QStringLiteral("diskCleanupAlert"));
    alert->setText(notchText("Could not open Codex"));
    alert->setInformativeText(*error);
    keepMessagePlain(alert);
    QPushButton* copy = alert->addButton(notchText("Copy prompt"), QMessageBox::AcceptRole);
    alert->addButton(notchText("Cancel"), QMessageBox::RejectRole);
    alert->setDefaultButton(copy);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // Every way the alert closes clears the error; only "Copy prompt" copies.
    connect(alert, &QMessageBox::finished, this, [this, alert, copy] {
        if (alert->clickedButton() == copy)
            OwnPasteboard::writeText(DiskCleanupHandoff::prompt());
        m_store.setDiskCleanupError(std::nullopt);
    });
    m_cleanupAlert = alert;
    alert->open();
}

void NotchView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF rect = islandRect();
    const double notch = m_store.notchHeight();
    painter.setClipPath(notchSilhouette(rect, m_shown.radius));
    // Under reduced motion only the crown strip is black (the whole island while a drag
    // targets it); otherwise the whole island is.
    const bool stripOnly = reduceMotion() && !m_store.modules().dropTargeted();
    painter.fillRect(stripOnly ? QRectF(rect.left(), 0, rect.width(), notch) : rect, T::notch());
    // The panel background fades in under the crown strip when the peek or panel opens.
    if (m_shellOpacity > 0) {
        painter.setOpacity(m_shellOpacity);
        painter.fillRect(QRectF(rect.left(), notch, rect.width(), rect.height() - notch), T::canvas());
    }
}

void NotchView::mousePressEvent(QMouseEvent* event) {
    const QRectF rect = islandRect();
    const QRectF crown(rect.left(), 0, rect.width(), m_store.notchHeight());
    if (event->button() == Qt::LeftButton && crown.contains(event->position()) && !m_store.expanded()) {
        m_store.openFromCrown();
        return;
    }
    QWidget::mousePressEvent(event);
}

}  // namespace quillmoor

#include "moc_notch_view.cpp"
