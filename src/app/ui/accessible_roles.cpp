#include "app/ui/accessible_roles.h"

#include <QtWidgets/QAccessibleWidget>
#include <QtWidgets/QWidget>

namespace quillmoor {

namespace {

constexpr const char* kRole = "quillmoorAccessibleRole";
constexpr const char* kCombined = "quillmoorAccessibleCombined";
constexpr const char* kHidden = "quillmoorAccessibleHidden";

class RoleAccessible : public QAccessibleWidget {
public:
    RoleAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    int childCount() const override {
        if (widget()->property(kCombined).toBool() || widget()->property(kHidden).toBool())
            return 0;
        return QAccessibleWidget::childCount();
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (widget()->property(kHidden).toBool())
            s.invisible = true;
        return s;
    }

    QString text(QAccessible::Text t) const override {
        if (widget()->property(kHidden).toBool())
            return {};
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (widget->property(kHidden).toBool())
        return new RoleAccessible(widget, QAccessible::NoRole);
    const QVariant role = widget->property(kRole);
    if (!role.isValid())
        return nullptr;
    return new RoleAccessible(widget, QAccessible::Role(role.toInt()));
}

void installFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

}  // namespace

void setAccessibleRole(QWidget* widget, QAccessible::Role role, bool combined) {
    installFactory();
    widget->setProperty(kRole, int(role));
    widget->setProperty(kCombined, combined);
}

void hideFromAccessibility(QWidget* widget) {
    installFactory();
    widget->setProperty(kHidden, true);
}

}  // namespace quillmoor
