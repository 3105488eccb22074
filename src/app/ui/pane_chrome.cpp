#include "app/ui/pane_chrome.h"

#include <cmath>

#include <QtCore/QVariantAnimation>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>

#include "app/ui/accessible_roles.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/tabular_digits.h"
#include "app/ui/view_environment.h"
#include "app/ui/wrapped_lines.h"

namespace quillmoor {

namespace T = QuillmoorTheme;

double PaneHeading::combinedWidth(double titleWidth, std::optional<double> statusWidth) {
    const double title = std::ceil(titleWidth);
    if (!statusWidth)
        return title;
    return title + PaneHeadingView::spacing + std::ceil(*statusWidth);
}

double PaneHeading::width() const {
    const double title = QFontMetricsF(T::font(T::Font::paneTitle)).horizontalAdvance(this->title);
    if (status.isEmpty())
        return combinedWidth(title, std::nullopt);
    return combinedWidth(title, TabularDigits::width(T::font(T::Font::callout), status));
}

PaneHeader::PaneHeader(const PaneHeading& heading, QWidget* accessory, QWidget* parent)
    : QWidget(parent), m_heading(heading), m_accessory(accessory) {
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(8);
    layout->setContentsMargins(0, 0, 0, accessory ? 16 : 0);
    if (accessory) {
        accessory->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        layout->addWidget(accessory, 0, Qt::AlignVCenter);
    }
    layout->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (!accessory)
        setFixedHeight(0);
}

void PaneHeader::setHeading(const PaneHeading& heading) {
    if (heading == m_heading)
        return;
    m_heading = heading;
    Q_EMIT headingChanged();
    Q_EMIT PaneHeadings::shared().changed();
}

void PaneHeader::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Q_EMIT PaneHeadings::shared().changed();
}

PaneHeadings& PaneHeadings::shared() {
    static PaneHeadings headings;
    return headings;
}

std::optional<PaneHeading> PaneHeader::find(const QWidget* pane) {
    if (!pane)
        return std::nullopt;
    if (const auto* header = qobject_cast<const PaneHeader*>(pane))
        return header->heading();
    // Depth-first: a child's subtree comes before the child's later siblings.
    for (const QObject* child : pane->children())
        if (const auto* widget = qobject_cast<const QWidget*>(child))
            if (auto heading = find(widget))
                return heading;
    return std::nullopt;
}

PaneHeadingView::PaneHeadingView(const PaneHeading& heading, bool isInline, QWidget* parent)
    : QWidget(parent), m_heading(heading), m_previous(heading), m_inline(isInline) {
    m_rollAnimation = new QVariantAnimation(this);
    connect(m_rollAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_roll = value.toDouble();
        update();
    });
    setAccessibleRole(this, QAccessible::Heading, true);
    setAccessibleName(heading.status.isEmpty() ? heading.title : heading.title + u' ' + heading.status);
    QSizePolicy policy(isInline ? QSizePolicy::Fixed : QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(!isInline);
    setSizePolicy(policy);
    watchViewContext(this);
}

bool PaneHeadingView::isRolling() const { return m_rollAnimation->state() == QAbstractAnimation::Running; }

void PaneHeadingView::setHeading(const PaneHeading& heading) {
    if (heading == m_heading)
        return;
    m_previous = m_heading;
    m_heading = heading;
    setAccessibleName(heading.status.isEmpty() ? heading.title : heading.title + u' ' + heading.status);
    m_rollAnimation->stop();
    const ViewEnvironment environment = ViewContext::of(this).environment();
    const MotionAnimation how = motionAnimation(environment.motion().transitions, 180);
    if (environment.reduceMotion() || !how.animates()) {
        m_roll = 1;
    } else {
        m_roll = 0;
        m_rollAnimation->setDuration(how.durationMs);
        m_rollAnimation->setEasingCurve(how.easing);
        m_rollAnimation->setStartValue(0.0);
        m_rollAnimation->setEndValue(1.0);
        m_rollAnimation->start();
    }
    updateGeometry();
    update();
}

double PaneHeadingView::titleWidth() const {
    return std::ceil(QFontMetricsF(T::font(T::Font::paneTitle)).horizontalAdvance(m_heading.title));
}

QList<QString> PaneHeadingView::statusLines(const QString& status, double width) const {
    const QFont font = T::font(T::Font::callout);
    if (m_inline && !status.isEmpty())
        return {TabularDigits::elided(font, status, width)};
    // The second line keeps the rest, cut with an ellipsis. Lines are wrapped with the
    // font's own digits but drawn with digit cells, which are wider: a line that no longer
    // fits is cut with an ellipsis, never in the middle of a digit by the clip.
    QList<QString> lines = wrappedLines(status, font, width, 2);
    for (QString& line : lines)
        line = TabularDigits::elided(font, line, width);
    return lines;
}

QList<QString> PaneHeadingView::shownStatusLines() const {
    return statusLines(m_heading.status, width() - titleWidth() - spacing);
}

QSize PaneHeadingView::sizeHint() const {
    const QFontMetricsF title(T::font(T::Font::paneTitle));
    if (m_inline)
        return {int(std::ceil(m_heading.width())), int(std::ceil(title.height()))};
    return {int(std::ceil(m_heading.width())), heightForWidth(int(std::ceil(m_heading.width())))};
}

QSize PaneHeadingView::minimumSizeHint() const {
    if (m_inline)
        return sizeHint();
    return {int(titleWidth()), QWidget::minimumSizeHint().height()};
}

int PaneHeadingView::heightForWidth(int width) const {
    const QFontMetricsF title(T::font(T::Font::paneTitle));
    const QFontMetricsF status(T::font(T::Font::callout));
    const double statusWidth = width - titleWidth() - spacing;
    const qsizetype lines = statusLines(m_heading.status, statusWidth).size();
    return int(std::ceil(std::max(title.height(), double(lines) * status.lineSpacing())));
}

void PaneHeadingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont titleFont = T::font(T::Font::paneTitle);
    const QFont statusFont = T::font(T::Font::callout);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF statusMetrics(statusFont);
    // The two texts share the first baseline.
    const double baseline = titleMetrics.ascent();
    painter.setFont(titleFont);
    painter.setPen(T::text());
    painter.drawText(QPointF(0, baseline), m_heading.title);
    if (m_heading.status.isEmpty() && m_previous.status.isEmpty())
        return;
    const double x = titleWidth() + spacing;
    painter.setClipRect(QRectF(x, 0, width() - x, height()));
    const auto drawStatus = [&](const PaneHeading& heading, double offset, double opacity) {
        if (heading.status.isEmpty() || opacity <= 0)
            return;
        const QList<QString> lines = statusLines(heading.status, width() - x);
        painter.setOpacity(opacity);
        painter.setPen(T::secondary());
        double y = baseline + offset;
        for (const QString& line : lines) {
            TabularDigits::draw(painter, QPointF(x, y), statusFont, line);
            y += statusMetrics.lineSpacing();
        }
    };
    if (m_roll < 1) {
        // Counting up: the old status leaves upwards as the new one comes in from below.
        const double travel = statusMetrics.height() * 0.6;
        drawStatus(m_previous, -travel * m_roll, 1 - m_roll);
        drawStatus(m_heading, travel * (1 - m_roll), m_roll);
    } else {
        drawStatus(m_heading, 0, 1);
    }
}

}  // namespace quillmoor

#include "moc_pane_chrome.cpp"
