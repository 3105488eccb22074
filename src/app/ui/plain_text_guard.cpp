#include "app/ui/plain_text_guard.h"

#include <QtCore/QPointer>
#include <QtGui/QHelpEvent>
#include <QtGui/QTextDocument>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QWhatsThis>

#include "core/approvals/hidden_characters.h"

namespace quillmoor::PlainTextGuard {

namespace {

struct PlainTip {
    QString text;
    QRect area;  // where the pointer may move without the tip being replaced
};

// The tip Qt would show for a help event at `pos` on `widget`, read from the same place
// Qt reads it.
PlainTip plainTipAt(QWidget* widget, const QPoint& pos) {
    if (auto* view = qobject_cast<QAbstractItemView*>(widget->parentWidget()); view && view->viewport() == widget) {
        const QModelIndex index = view->indexAt(pos);
        if (const QString text = index.data(Qt::ToolTipRole).toString(); !text.isEmpty())
            return {text, view->visualRect(index)};
        return {view->toolTip(), {}};
    }
    if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
        const int tab = tabs->tabAt(pos);
        if (const QString text = tabs->tabToolTip(tab); tab >= 0 && !text.isEmpty())
            return {text, tabs->tabRect(tab)};
    }
    if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->toolTipsVisible()) {
        if (const QAction* action = menu->actionAt(pos))
            return {action->toolTip(), menu->actionGeometry(const_cast<QAction*>(action))};
    }
    return {widget->toolTip(), {}};
}

class Filter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::ToolTip && type != QEvent::WhatsThis && type != QEvent::Polish)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return false;
        if (type == QEvent::Polish) {
            // Qt's own tip label is given text this guard has made safe already.
            auto* label = qobject_cast<QLabel*>(widget);
            if (label && label->textFormat() == Qt::AutoText && !label->inherits("QTipLabel"))
                label->setTextFormat(Qt::PlainText);
            return false;
        }
        const auto* help = static_cast<QHelpEvent*>(event);
        if (type == QEvent::WhatsThis) {
            const QString text = widget->whatsThis();
            if (text.isEmpty())
                return false;
            QWhatsThis::showText(help->globalPos(),
                                 Qt::convertFromPlainText(HiddenCharacters::revealed(text), Qt::WhiteSpaceNormal),
                                 widget);
            event->accept();
            return true;
        }
        const PlainTip tip = plainTipAt(widget, help->pos());
        // No tip here: Qt hands the event on to the parent, which comes through again.
        if (tip.text.isEmpty())
            return false;
        // Direction controls in outside text are shown, never obeyed.
        QToolTip::showText(help->globalPos(), tipShowing(HiddenCharacters::revealed(tip.text)), widget, tip.area,
                           widget->toolTipDuration());
        event->accept();
        return true;
    }
};

}  // namespace

QString tipShowing(const QString& text) {
    if (!Qt::mightBeRichText(text))
        return text;
    // Spaces kept as written and lines broken where the text breaks them, as a plain tip.
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

void install() {
    static QPointer<Filter> installed;
    if (installed || !qApp)
        return;
    installed = new Filter(qApp);
    qApp->installEventFilter(installed);
}

}  // namespace quillmoor::PlainTextGuard
