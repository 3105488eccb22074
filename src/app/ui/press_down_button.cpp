#include "app/ui/press_down_button.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>

#include "app/ui/button_chrome.h"

namespace quillmoor {

PressDownButton::PressDownButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // Mouse and Space never reach QAbstractButton's click, so `clicked` comes only from
    // click() and the accessible press action, which must act as well.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (isEnabled())
            Q_EMIT triggered();
    });
}

void PressDownButton::setEnabledFocusPolicy(Qt::FocusPolicy policy) {
    m_enabledFocus = policy;
    setFocusPolicy(isEnabled() ? policy : Qt::NoFocus);
}

void PressDownButton::fire() {
    if (isEnabled())
        Q_EMIT triggered();
}

void PressDownButton::paintContent(QPainter&) {}

void PressDownButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintContent(painter);
    if (keyboardFocused())
        paintFocusRing(painter, QRectF(rect()));
}

void PressDownButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        event->ignore();
        return;
    }
    setDown(true);
    fire();
    event->accept();
}

void PressDownButton::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing ends the press; it does not act a second time.
    setDown(false);
    event->accept();
}

void PressDownButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        if (!isEnabled()) {
            event->ignore();
            return;
        }
        if (!event->isAutoRepeat())
            fire();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PressDownButton::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && isEnabled()) {
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void PressDownButton::focusInEvent(QFocusEvent* event) {
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void PressDownButton::focusOutEvent(QFocusEvent* event) {
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

void PressDownButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // Focusable for activation only while enabled.
        setFocusPolicy(isEnabled() ? m_enabledFocus : Qt::NoFocus);
        update();
    }
}

}  // namespace quillmoor

#include "moc_press_down_button.cpp"
