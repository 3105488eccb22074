#include "app/ui/retired_widgets.h"

#include <QtWidgets/QLayout>
#include <QtWidgets/QWidget>

namespace quillmoor {

void retireWidget(QWidget* widget) {
    if (!widget)
        return;
    QWidget* owner = widget->parentWidget();
    if (owner && owner->layout())
        owner->layout()->removeWidget(widget);
    widget->hide();
    widget->setParent(nullptr);
    // Still bound to its former owner's life: it may watch the owner's models, which
    // can go with the owner before the next turn of the event loop.
    if (owner)
        QObject::connect(owner, &QObject::destroyed, widget, [widget] { delete widget; });
    widget->deleteLater();
}

void retireLayoutItems(QLayout* layout) {
    if (!layout)
        return;
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            retireWidget(widget);
        else if (QLayout* inner = item->layout())
            retireLayoutItems(inner);
        delete item;
    }
}

}  // namespace quillmoor
