#include "app/ui/spoken_control.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAccessibleWidget>

namespace quillmoor {

namespace {

class SpokenControlAccessible : public QAccessibleWidget {
public:
    SpokenControlAccessible(QWidget* widget, const SpokenControl* control)
        : QAccessibleWidget(widget, control->spokenRole()), m_control(control) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return m_control->spokenValue();
        // The help a screen reader offers on request: the control's tooltip, as on the
        // desktop's own buttons, unless it has a "What's This" text.
        if (t == QAccessible::Help && widget()->whatsThis().isEmpty())
            return widget()->toolTip();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        m_control->addSpokenState(s);
        return s;
    }

    int childCount() const override { return 0; }

    QStringList actionNames() const override {
        auto* button = qobject_cast<QAbstractButton*>(widget());
        if (!button || !button->isEnabled())
            return QAccessibleWidget::actionNames();
        QStringList names{button->isCheckable() ? toggleAction() : pressAction()};
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        auto* button = qobject_cast<QAbstractButton*>(widget());
        if (button && button->isEnabled() && (name == pressAction() || name == toggleAction())) {
            button->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    const SpokenControl* m_control;
};

QAccessibleInterface* spokenControlAccessibleFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (const auto* control = dynamic_cast<const SpokenControl*>(widget))
        return new SpokenControlAccessible(widget, control);
    return nullptr;
}

}  // namespace

void forgetEarlyAccessible(QWidget* widget) {
    if (!QAccessible::isActive())
        return;
    // Qt hands out a cached interface; the next question makes a fresh one.
    if (QAccessibleInterface* early = QAccessible::queryAccessibleInterface(widget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(early));
}

void SpokenControl::install() {
    static const bool installed = [] {
        QAccessible::installFactory(spokenControlAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

}  // namespace quillmoor
