#include "app/ui/quillmoor_segmented.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QVariantAnimation>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include "app/ui/accessible_roles.h"
#include "app/ui/button_chrome.h"
#include "app/ui/continuous_corners.h"
#include "app/ui/view_environment.h"

namespace quillmoor {

namespace {

namespace T = QuillmoorTheme;

QFont titleFont(bool selected) { return T::font(selected ? T::Font::headline : T::Font::callout); }

}  // namespace

QuillmoorSegment::QuillmoorSegment(const QString& title, std::optional<QString> badge, QWidget* parent)
    : PressDownButton(parent), m_title(title), m_badge(std::move(badge)) {
    SpokenControl::install();
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    watchViewContext(this);
    forgetEarlyAccessible(this);
}

void QuillmoorSegment::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    m_emphasis = selected ? 1 : 0;
    updateGeometry();
    update();
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void QuillmoorSegment::setEmphasis(double emphasis) {
    emphasis = std::clamp(emphasis, 0.0, 1.0);
    if (emphasis == m_emphasis)
        return;
    m_emphasis = emphasis;
    update();
}

QSize QuillmoorSegment::sizeHint() const {
    const double text = std::ceil(QFontMetricsF(titleFont(m_selected)).horizontalAdvance(m_title));
    return {int(text + 2 * horizontalPadding), int(segmentHeight)};
}

std::optional<QRectF> QuillmoorSegment::badgeRect() const {
    if (!m_badge)
        return std::nullopt;
    // Trailing edge on the title's, then shifted toward the trailing side.
    const double titleRight = width() - horizontalPadding;
    return QRectF(titleRight - badgeSize + badgeShift, (segmentHeight - badgeSize) / 2, badgeSize, badgeSize);
}

void QuillmoorSegment::addSpokenState(QAccessible::State& state) const {
    state.selectable = true;
    state.selected = m_selected;
}

void QuillmoorSegment::paintContent(QPainter& painter) {
    const bool highContrast = ViewContext::of(this).environment().highContrast();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(titleFont(m_selected));
    const QColor selectedColor = highContrast ? T::notch() : T::text();
    painter.setPen(mixColors(T::secondary(), selectedColor, m_emphasis));
    painter.drawText(QRectF(rect()).adjusted(horizontalPadding, 0, -horizontalPadding, 0), Qt::AlignCenter, m_title);
    if (const auto dot = badgeRect()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(T::accent());
        painter.drawEllipse(*dot);
    }
}

QuillmoorSegmented::QuillmoorSegmented(const QString& label, const QList<QVariant>& options,
                                       const QVariant& selection, Title title, Badge badge, QWidget* parent)
    : QWidget(parent), m_options(options), m_selection(selection), m_animation(new QVariantAnimation(this)) {
    setAccessibleName(label);
    setAccessibleRole(this, QAccessible::Grouping);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    for (const QVariant& option : m_options) {
        auto* segment = new QuillmoorSegment(title ? title(option) : option.toString(),
                                             badge ? badge(option) : std::nullopt, this);
        connect(segment, &PressDownButton::triggered, this, [this, option] {
            setSelection(option);
            Q_EMIT selectionChanged(option);
        });
        m_segments << segment;
    }
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    // The pill travels and the two titles trade colours along the same curve.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double p = value.toDouble();
        m_pill = QRectF(m_pillFrom.topLeft() + (m_pillTo.topLeft() - m_pillFrom.topLeft()) * p,
                        m_pillFrom.size() + (m_pillTo.size() - m_pillFrom.size()) * p);
        if (m_leaving)
            m_leaving->setEmphasis(1 - p);
        if (m_arriving)
            m_arriving->setEmphasis(p);
        update();
    });
    // A spring's last frame is within a hair of its end; settle exactly on it.
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        m_pill = pillTarget();
        for (QuillmoorSegment* segment : std::as_const(m_segments))
            segment->setEmphasis(segment->isSelected() ? 1 : 0);
        update();
    });
    watchViewContext(this);
    refresh(false);
}

void QuillmoorSegmented::setSelection(const QVariant& selection) {
    if (selection == m_selection)
        return;
    m_selection = selection;
    refresh(true);
}

std::optional<QRectF> QuillmoorSegmented::pillTarget() const {
    for (QuillmoorSegment* segment : m_segments)
        if (segment->isSelected())
            return QRectF(segment->geometry());
    return std::nullopt;
}

bool QuillmoorSegmented::pillMoving() const { return m_animation->state() == QAbstractAnimation::Running; }

void QuillmoorSegmented::layoutSegments() {
    double x = padding;
    for (QuillmoorSegment* segment : m_segments) {
        const QSize size = segment->sizeHint();
        segment->setGeometry(int(x), int(padding), size.width(), size.height());
        x += size.width();
    }
    updateGeometry();
    resize(sizeHint());
}

void QuillmoorSegmented::refresh(bool animate) {
    m_animation->stop();
    m_leaving = m_arriving = nullptr;
    for (int i = 0; i < m_segments.size(); ++i) {
        const bool selected = m_options[i] == m_selection;
        if (m_segments[i]->isSelected() && !selected)
            m_leaving = m_segments[i];
        if (!m_segments[i]->isSelected() && selected)
            m_arriving = m_segments[i];
        m_segments[i]->setSelected(selected);
        // An interrupted move leaves no title half-way.
        m_segments[i]->setEmphasis(selected ? 1 : 0);
    }
    layoutSegments();
    const std::optional<QRectF> from = m_pill;
    const std::optional<QRectF> to = pillTarget();
    m_lastAnimation = {};
    // The pill travels between two segments; it appears and leaves at once.
    if (animate && from && to && *from != *to) {
        m_lastAnimation = motionAnimation(ViewContext::of(this).environment().motion().transitions, 180);
        if (m_lastAnimation.animates()) {
            m_pillFrom = *from;
            m_pillTo = *to;
            if (m_leaving)
                m_leaving->setEmphasis(1);
            if (m_arriving)
                m_arriving->setEmphasis(0);
            m_animation->setDuration(m_lastAnimation.durationMs);
            m_animation->setEasingCurve(m_lastAnimation.easing);
            m_animation->start();
            update();
            return;
        }
    }
    m_pill = to;
    update();
}

QSize QuillmoorSegmented::sizeHint() const {
    double width = 0;
    for (const QuillmoorSegment* segment : m_segments)
        width += segment->sizeHint().width();
    const double height = m_segments.isEmpty() ? 0 : QuillmoorSegment::segmentHeight;
    return {int(width + 2 * padding), int(height + 2 * padding)};
}

void QuillmoorSegmented::paintEvent(QPaintEvent*) {
    const bool highContrast = ViewContext::of(this).environment().highContrast();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF plate(QPointF(0, 0), QSizeF(sizeHint()));
    painter.setBrush(T::elevated());
    painter.drawPath(continuousRoundedRect(plate, plate.height() / 2));
    if (m_pill) {
        painter.setBrush(T::white(1, highContrast ? 0.65 : 0.2));
        painter.drawPath(continuousRoundedRect(*m_pill, m_pill->height() / 2));
    }
}

}  // namespace quillmoor

#include "moc_quillmoor_segmented.cpp"
