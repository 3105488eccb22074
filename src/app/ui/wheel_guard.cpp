#include "app/ui/wheel_guard.h"

#include <QtCore/QPointer>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QAbstractSlider>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QScrollBar>

namespace quillmoor::WheelGuard {

namespace {

// The guarded control `widget` belongs to: itself, or the spin box or editable combo box
// whose line edit it is.
QWidget* controlOf(QWidget* widget) {
    if (guards(widget))
        return widget;
    QWidget* parent = widget->parentWidget();
    return parent && guards(parent) ? parent : nullptr;
}

QAbstractScrollArea* scrollingPageOf(QWidget* control) {
    for (QWidget* up = control->parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(up))
            return area;
    return nullptr;
}

class Filter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Wheel && type != QEvent::Polish)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return false;
        if (type == QEvent::Polish) {
            if (guards(widget) && widget->focusPolicy() == Qt::WheelFocus)
                widget->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        QWidget* control = controlOf(widget);
        if (!control || control->hasFocus())
            return false;
        QAbstractScrollArea* page = scrollingPageOf(control);
        if (!page)
            return false;
        // The page scrolls as if the wheel had turned over empty space.
        const auto* wheel = static_cast<QWheelEvent*>(event);
        QWidget* viewport = page->viewport();
        QWheelEvent scroll(viewport->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                           wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                           wheel->phase(), wheel->inverted(), wheel->source());
        QCoreApplication::sendEvent(viewport, &scroll);
        // Accepted, so Qt does not hand the wheel on to the page a second time.
        event->accept();
        return true;
    }
};

}  // namespace

bool guards(const QWidget* widget) {
    if (qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    // A scroll bar is the page's own way to scroll.
    return qobject_cast<const QAbstractSlider*>(widget) && !qobject_cast<const QScrollBar*>(widget);
}

void install() {
    static QPointer<Filter> installed;
    if (installed || !qApp)
        return;
    installed = new Filter(qApp);
    qApp->installEventFilter(installed);
}

}  // namespace quillmoor::WheelGuard
