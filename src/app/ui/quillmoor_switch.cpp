#include "app/ui/quillmoor_switch.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtCore/QVariantAnimation>
#include <QtGui/QFocusEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include "app/ui/button_chrome.h"
#include "app/ui/continuous_corners.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/view_environment.h"

namespace quillmoor {

namespace {

namespace T = QuillmoorTheme;

double titleWidth(const QString& title) {
    return std::ceil(QFontMetricsF(T::font(T::Font::callout)).horizontalAdvance(title));
}

}  // namespace

QuillmoorSwitch::QuillmoorSwitch(const QString& title, bool isOn, QWidget* parent)
    : QAbstractButton(parent), m_position(isOn ? 1 : 0), m_animation(new QVariantAnimation(this)) {
    SpokenControl::install();
    setText(title);
    setAccessibleName(title);
    setCheckable(true);
    setChecked(isOn);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The knob follows the value however it changed: a click or the owner.
    connect(this, &QAbstractButton::toggled, this, &QuillmoorSwitch::moveKnob);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_position = value.toDouble();
        update();
    });
    // A spring's last frame is within a hair of its end; settle exactly on it.
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        m_position = isChecked() ? 1 : 0;
        update();
    });
    watchViewContext(this);
    forgetEarlyAccessible(this);
}

void QuillmoorSwitch::moveKnob(bool on) {
    const double target = on ? 1 : 0;
    m_animation->stop();
    m_lastAnimation = motionAnimation(ViewContext::of(this).environment().motion().transitions, 180);
    if (m_lastAnimation.animates() && m_position != target) {
        m_animation->setStartValue(m_position);
        m_animation->setEndValue(target);
        m_animation->setDuration(m_lastAnimation.durationMs);
        m_animation->setEasingCurve(m_lastAnimation.easing);
        m_animation->start();
    } else {
        m_position = target;
    }
    update();
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

bool QuillmoorSwitch::knobMoving() const { return m_animation->state() == QAbstractAnimation::Running; }

QRectF QuillmoorSwitch::labelRect() const {
    return QRectF(rect()).adjusted(ringOverhang, QuillmoorSwitchButtonStyle::verticalPadding, -ringOverhang,
                                   -QuillmoorSwitchButtonStyle::verticalPadding);
}

QRectF QuillmoorSwitch::trackRect() const {
    const QRectF label = labelRect();
    return {label.right() - trackWidth, label.center().y() - trackHeight / 2, trackWidth, trackHeight};
}

QRectF QuillmoorSwitch::knobRect() const {
    const QRectF track = trackRect();
    const double travel = trackWidth - knobSize - 2 * knobInset;
    return {track.left() + knobInset + travel * m_position, track.center().y() - knobSize / 2, knobSize, knobSize};
}

double QuillmoorSwitch::drawnOpacity() const { return QuillmoorSwitchButtonStyle::opacity(isEnabled(), isDown()); }

QSize QuillmoorSwitch::sizeHint() const {
    const double label = titleWidth(text()) + spacing + trackWidth;
    const double height = std::max(trackHeight, QFontMetricsF(T::font(T::Font::callout)).height());
    return {int(label) + 2 * ringOverhang, int(std::ceil(height + 2 * QuillmoorSwitchButtonStyle::verticalPadding))};
}

QString QuillmoorSwitch::spokenValue() const {
    //: Spoken state of a switch that is turned on.
    return isChecked() ? QCoreApplication::translate("Quillmoor", "On")
                       //: Spoken state of a switch that is turned off.
                       : QCoreApplication::translate("Quillmoor", "Off");
}

void QuillmoorSwitch::addSpokenState(QAccessible::State& state) const {
    state.checkable = true;
    state.checked = isChecked();
}

void QuillmoorSwitch::paintEvent(QPaintEvent*) {
    const bool highContrast = ViewContext::of(this).environment().highContrast();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(drawnOpacity());
    const QRectF label = labelRect();
    painter.setFont(T::font(T::Font::callout));
    painter.setPen(T::text());
    painter.drawText(QRectF(label.left(), label.top(), titleWidth(text()), label.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
    // The colours change with the knob, so a moving knob blends them.
    const QColor off = T::white(1, highContrast ? 0.5 : 0.2);
    const QRectF track = trackRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(mixColors(off, T::accent(), std::clamp(m_position, 0.0, 1.0)));
    painter.drawPath(continuousRoundedRect(track, trackHeight / 2));
    painter.setBrush(mixColors(QColor(Qt::white), T::notch(), std::clamp(m_position, 0.0, 1.0)));
    painter.drawEllipse(knobRect());
    painter.setOpacity(1);
    if (focusRingShown())
        paintFocusRing(painter, QuillmoorSwitchButtonStyle::focusRingRect(QRectF(rect()).adjusted(ringOverhang, 0, -ringOverhang, 0)));
}

bool QuillmoorSwitch::hitButton(const QPoint& pos) const {
    return QRectF(rect()).adjusted(ringOverhang, 0, -ringOverhang, 0).contains(pos);
}

void QuillmoorSwitch::focusInEvent(QFocusEvent* event) {
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void QuillmoorSwitch::focusOutEvent(QFocusEvent* event) {
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

void QuillmoorSwitch::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}

QWidget* switchSlot(QuillmoorSwitch* control) {
    return new BleedFrame(control, QuillmoorSwitch::ringOverhang, control->parentWidget());
}

}  // namespace quillmoor

#include "moc_quillmoor_switch.cpp"
