/*
 * Makes a whole row or tile appear to assistive technology as a single element. readAsOneElement()
 * marks the widget with dynamic properties, and a factory registered with Qt gives marked widgets
 * an interface that reports no children. Widgets without the mark are left to Qt's other
 * factories.
 */
#include "app/views/machines/one_accessible_element.h"

#include <QtGui/QAccessible>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAccessibleWidget>
#include <QtWidgets/QLabel>

namespace quillmoor {

namespace {

constexpr const char* kOneElementProperty = "quillmoorOneElement";
constexpr const char* kOneElementSelected = "quillmoorOneElementSelected";

class OneElementAccessible : public QAccessibleWidget {
public:
    // The role follows the widget's type: a button is announced as one and can be pressed,
    // anything else reads as a list item.
    explicit OneElementAccessible(QWidget* widget)
        : QAccessibleWidget(widget, qobject_cast<QAbstractButton*>(widget) ? QAccessible::Button
                                                                            : QAccessible::ListItem) {}

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // Read from the property on each query, so calling readAsOneElement() again can change the
        // selection.
        if (widget()->property(kOneElementSelected).toBool()) {
            s.selectable = true;
            s.selected = true;
        }
        return s;
    }
    QStringList actionNames() const override {
        return button() && button()->isEnabled() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& name) override {
        if (name == pressAction() && button() && button()->isEnabled())
            button()->click();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QAbstractButton* button() const { return qobject_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* oneElementFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    // Returning null lets Qt go on to its other factories, so ordinary widgets keep their usual
    // interface.
    if (!widget || !widget->property(kOneElementProperty).toBool())
        return nullptr;
    return new OneElementAccessible(widget);
}

}  // namespace

void readAsOneElement(QWidget* widget, bool selected) {
    // The static initialiser runs once per process, so the factory is not registered again for
    // each row.
    static const bool installed = [] {
        QAccessible::installFactory(oneElementFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // The marks must be set before the early interface is dropped, since the factory checks them
    // when Qt next asks for one.
    widget->setProperty(kOneElementProperty, true);
    widget->setProperty(kOneElementSelected, selected);
    // Qt may already have made its own element for the widget while it was set up.
    if (QAccessibleInterface* early = QAccessible::queryAccessibleInterface(widget);
        early && !dynamic_cast<OneElementAccessible*>(early))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(early));
}

void holdColourInRow(QLabel* label, const QColor& colour) {
    // HexArgb keeps the alpha, so a translucent colour stays translucent in the style.
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name(QColor::HexArgb)));
}

}  // namespace quillmoor
