#include "app/ui/quillmoor_slider.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QLocale>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAccessibleWidget>

#include "app/ui/swipe_exclusion_region.h"
#include "app/ui/button_chrome.h"
#include "app/ui/continuous_corners.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/spoken_control.h"
#include "app/ui/view_environment.h"

namespace quillmoor {

namespace {

namespace T = QuillmoorTheme;

class SliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SliderAccessible(QuillmoorSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    QuillmoorSlider* slider() const { return static_cast<QuillmoorSlider*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name:
            return slider()->label();
        case QAccessible::Value:
            return QuillmoorSlider::spokenPercent(slider()->value());
        default:
            return QAccessibleWidget::text(t);
        }
    }

    int childCount() const override { return 0; }

    QStringList actionNames() const override {
        return QStringList{increaseAction(), decreaseAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == increaseAction())
            slider()->adjust(slider()->step());
        else if (name == decreaseAction())
            slider()->adjust(-slider()->step());
        else
            QAccessibleWidget::doAction(name);
    }

    // The value changes only by the step, as with the keys.
    QVariant currentValue() const override { return slider()->value(); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 1.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return slider()->step(); }
};

QAccessibleInterface* sliderAccessibleFactory(const QString&, QObject* object) {
    if (auto* slider = qobject_cast<QuillmoorSlider*>(object))
        return new SliderAccessible(slider);
    return nullptr;
}

}  // namespace

double QuillmoorSlider::drawnFraction(double value) {
    if (std::isnan(value) || value < 0)
        return 0;
    return std::min(value, 1.0);
}

QuillmoorSlider::Geometry QuillmoorSlider::geometry(double value, double trackWidth) {
    Geometry g;
    g.width = std::max(trackWidth, 1.0);
    g.fillWidth = g.width * drawnFraction(value);
    g.thumbOffset = std::min(std::max(g.fillWidth - thumbSize / 2, 0.0), g.width - thumbSize);
    return g;
}

QString QuillmoorSlider::spokenPercent(double value) {
    const QLocale locale;
    const double percent = std::isfinite(value) ? value * 100 : 0;
    return locale.toString(percent, 'f', 0) + locale.percent();
}

QuillmoorSlider::QuillmoorSlider(const QString& label, double step, QWidget* parent)
    : QWidget(parent), m_label(label), m_step(step), m_exclusion(new SwipeExclusionRegion(this)) {
    static const bool installed = [] {
        QAccessible::installFactory(sliderAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_exclusion->lower();
    watchViewContext(this);
    forgetEarlyAccessible(this);
}

void QuillmoorSlider::setValue(double value) {
    // A NaN never equals itself; compare its bits so an unchanged NaN does not redraw.
    if (value == m_value || (std::isnan(value) && std::isnan(m_value)))
        return;
    m_value = value;
    update();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, m_value);
        QAccessible::updateAccessibility(&event);
    }
}

void QuillmoorSlider::choose(double value) {
    const double clamped = std::clamp(value, 0.0, 1.0);
    const bool changed = clamped != m_value;
    setValue(clamped);
    if (changed)
        Q_EMIT valueChanged(clamped);
}

void QuillmoorSlider::adjust(double delta) {
    if (!isEnabled())
        return;
    // A caller's NaN counts as 0 here too, as it is drawn; NaN plus a step would stay
    // NaN and slip through the clamp.
    choose((std::isnan(m_value) ? 0.0 : m_value) + delta);
}

QRectF QuillmoorSlider::trackRect() const {
    return QRectF(rect()).adjusted(ringOverhang, 0, -ringOverhang, 0);
}

QSize QuillmoorSlider::sizeHint() const { return {160 + 2 * ringOverhang, int(controlHeight)}; }

QSize QuillmoorSlider::minimumSizeHint() const { return {2 * ringOverhang + int(thumbSize), int(controlHeight)}; }

void QuillmoorSlider::paintEvent(QPaintEvent*) {
    const ViewEnvironment environment = ViewContext::of(this).environment();
    const QRectF track = trackRect();
    const Geometry g = geometry(m_value, track.width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double middle = track.center().y();
    const QRectF bar(track.left(), middle - trackHeight / 2, g.width, trackHeight);
    painter.setBrush(T::white(1, environment.highContrast() ? 0.4 : 0.14));
    painter.drawPath(continuousRoundedRect(bar, trackHeight / 2));
    if (g.fillWidth > 0) {
        painter.setBrush(isEnabled() ? T::text() : T::tertiary());
        painter.drawPath(continuousRoundedRect(QRectF(bar.left(), bar.top(), g.fillWidth, trackHeight), trackHeight / 2));
    }
    painter.setOpacity(isEnabled() ? 1 : 0.4);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(track.left() + g.thumbOffset, middle - thumbSize / 2, thumbSize, thumbSize));
    painter.setOpacity(1);
    if (focusRingShown())
        paintFocusRing(painter, QRectF(rect()));
}

void QuillmoorSlider::dragTo(double x) {
    const Geometry g = geometry(0, trackRect().width());
    choose((x - trackRect().left()) / g.width);
}

void QuillmoorSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        event->ignore();
        return;
    }
    m_dragging = true;
    dragTo(event->position().x());
    event->accept();
}

void QuillmoorSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging || !(event->buttons() & Qt::LeftButton) || !isEnabled()) {
        event->ignore();
        return;
    }
    dragTo(event->position().x());
    event->accept();
}

void QuillmoorSlider::keyPressEvent(QKeyEvent* event) {
    const bool arrow = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right;
    if (!arrow || !isEnabled()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Held keys repeat: every key-down, repeated or not, moves one step.
    adjust(event->key() == Qt::Key_Right ? m_step : -m_step);
    event->accept();
}

void QuillmoorSlider::focusInEvent(QFocusEvent* event) {
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QWidget::focusInEvent(event);
    update();
}

void QuillmoorSlider::focusOutEvent(QFocusEvent* event) {
    m_keyboardFocus = false;
    m_dragging = false;
    QWidget::focusOutEvent(event);
    update();
}

void QuillmoorSlider::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        setFocusPolicy(isEnabled() ? Qt::StrongFocus : Qt::NoFocus);
        if (!isEnabled()) {
            m_dragging = false;
            clearFocus();
        }
        update();
    }
}

void QuillmoorSlider::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_exclusion->setGeometry(trackRect().toRect());
}

QWidget* sliderSlot(QuillmoorSlider* slider) {
    return new BleedFrame(slider, QuillmoorSlider::ringOverhang, slider->parentWidget());
}

}  // namespace quillmoor

#include "moc_quillmoor_slider.cpp"
