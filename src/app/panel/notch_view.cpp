#include "app/panel/notch_view.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include "app/approvals/approval_card.h"
#include "app/approvals/approval_center.h"
#include "app/modules/module_center.h"
#include "app/platform/own_pasteboard.h"
#include "app/panel/notch_panel_store.h"
#include "app/panel/notch_pointer.h"
#include "app/panel/notch_silhouette.h"
#include "app/panel/pane_fit.h"
#include "app/panel/peek_view.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/quillmoor_theme.h"
#include "core/presentation/cleanup_link.h"

namespace quillmoor {

namespace {

namespace T = QuillmoorTheme;

QString viewText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

QWidget* placeholder(QWidget* parent, const char* name) {
    auto* view = new QWidget(parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    view->hide();
    return view;
}

}  // namespace

void PaneMetrics::setHeight(double height) {
    if (height == m_height)
        return;
    m_height = height;
    Q_EMIT changed();
}

NotchView::NotchView(QuillmoorStore& store, NotchPointer& clock, QWidget* parent)
    : QWidget(parent), m_store(store), m_clock(clock) {
    setObjectName(QStringLiteral("notchView"));
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    m_crown = placeholder(this, "notchCrown");
    m_crown->show();
    PeekView::Sources sources;
    sources.inbox = [this] { return m_store.inbox(now()); };
    sources.open = [this] { m_store.openFromCrown(); };
    sources.uptime = [this] { return m_clock.uptime(); };
    sources.now = [this] { return now(); };
    m_peek = new PeekView(std::move(sources), this);
    m_peek->hide();
    m_content = placeholder(this, "expandedContent");
    m_paneColumn = placeholder(m_content, "paneColumn");
    m_navigation = placeholder(m_content, "function-navigation");
    m_paneColumn->show();
    // The pane column lays the current pane out here; its height feeds the panel's fit.
    m_paneFit = new PaneFit([this](double height) { m_metrics.setHeight(height); }, m_paneColumn);
    m_navigation->show();
    m_drop = placeholder(this, "notchDropTargets");
    m_approval = new ApprovalCard(ApprovalCenter::shared(), m_store, this);
    m_lip = placeholder(this, "agentLip");
    connect(&m_metrics, &PaneMetrics::changed, this, &NotchView::refresh);
}

double NotchView::now() const {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

NotchView::Island NotchView::island() const {
    if (m_store.expanded())
        return {canvasWidth, m_store.panelFit().height(), 30};
    if (m_store.peeking())
        return {440, m_store.notchHeight() + 92, 20};
    const double collapsed = m_store.collapsedHeight();
    const bool lip = m_store.crownPresentation(now()).lip().has_value();
    return {m_store.collapsedWidth(), collapsed + (lip ? 5 : 0),
            collapsed > m_store.notchHeight() ? 20.0 : 13.0};
}

QRectF NotchView::islandRect() const {
    const Island shape = island();
    return QRectF((width() - shape.width) / 2, 0, shape.width, shape.height);
}

double NotchView::chromeHeight() const {
    return m_store.notchHeight() + 48;
}

std::optional<double> NotchView::desiredHeight() const {
    if (m_store.peeking() && !m_store.expanded())
        return std::nullopt;
    return std::max(std::min(m_store.panelFit().cap(), 320.0), chromeHeight() + m_metrics.height());
}

void NotchView::refresh() {
    const QRectF rect = islandRect();
    const double notch = m_store.notchHeight();
    m_crown->setGeometry(QRectF(rect.left(), 0, rect.width(), notch).toAlignedRect());
    const bool peeking = m_store.peeking() && !m_store.expanded();
    m_peek->setVisible(peeking);
    if (peeking) {
        m_peek->setGeometry(QRectF(rect.left(), notch, 440, rect.height() - notch).toRect());
        m_peek->refresh();
    }
    const bool expanded = m_store.expanded();
    m_content->setVisible(expanded);
    if (expanded) {
        const QRectF content(rect.left(), notch, canvasWidth, m_store.panelFit().height() - notch);
        m_content->setGeometry(content.toRect());
        const int navigation = 48;
        m_paneColumn->setGeometry(0, 0, m_content->width(), std::max(0, m_content->height() - navigation));
        m_navigation->setGeometry(0, m_content->height() - navigation, m_content->width(), navigation);
        m_paneFit->setGeometry(m_paneColumn->rect());
    }
    const CrownPresentation crown = m_store.crownPresentation(now());
    const bool collapsed = !expanded && !peeking;
    m_drop->setVisible(collapsed && crown.surface() == CrownPresentation::Surface::drop);
    if (m_drop->isVisible())
        m_drop->setGeometry(QRectF(rect.left() + 8, notch + 4, rect.width() - 16, rect.height() - notch - 12).toRect());
    m_approval->setVisible(collapsed && crown.surface() == CrownPresentation::Surface::approval);
    if (m_approval->isVisible())
        m_approval->setGeometry(QRectF(rect.left(), notch, rect.width(), 100).toRect());
    m_lip->setVisible(crown.lip().has_value());
    m_lip->setGeometry(rect.toRect());
    // The fit request only when it changed, from a later turn than this layout.
    const std::optional<double> desired = desiredHeight();
    if (desired && desired != m_requested) {
        m_requested = desired;
        QMetaObject::invokeMethod(
            this, [this, height = *desired] { m_store.fitPanel(height); }, Qt::QueuedConnection);
    }
    syncCleanupAlert();
    update();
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
    auto* alert = new QMessageBox(QMessageBox::Warning, viewText("Could not open Codex"), *error, QMessageBox::NoButton,
                                  this);
    alert->setObjectName(QStringLiteral("diskCleanupAlert"));
    alert->setText(viewText("Could not open Codex"));
    alert->setInformativeText(*error);
    alert->setTextFormat(Qt::PlainText);
    QPushButton* copy = alert->addButton(viewText("Copy prompt"), QMessageBox::AcceptRole);
    alert->addButton(viewText("Cancel"), QMessageBox::RejectRole);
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
    const Island shape = island();
    const QRectF rect = islandRect();
    const QPainterPath outline = notchSilhouette(rect, shape.radius);
    painter.setClipPath(outline);
    painter.fillRect(rect, T::notch());
    // The panel background fades in under the crown strip when the peek or panel opens.
    if (m_store.expanded() || m_store.peeking())
        painter.fillRect(QRectF(rect.left(), m_store.notchHeight(), rect.width(), rect.height()), T::canvas());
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
