/*
 * Layout requests and resizes of this widget both lead to a measurement of the pane, whose result
 * travels through a queued call to the callback given at construction. The last height sent on is
 * remembered, which keeps repeated layout passes with the same result silent. Swapping the pane
 * clears that memory before measuring.
 */
#include "app/panel/pane_fit.h"

#include <cmath>

#include <QtCore/QEvent>

namespace quillmoor {

PaneFit::PaneFit(std::function<void(double height)> report, QWidget* parent)
    : QWidget(parent), m_report(std::move(report)) {
    setObjectName(QStringLiteral("paneFit"));
}

void PaneFit::setPane(QWidget* pane) {
    if (m_pane == pane)
        return;
    m_pane = pane;
    // A new pane is measured afresh: its first height is always reported.
    m_reported.reset();
    if (m_pane) {
        m_pane->setParent(this);
        m_pane->setGeometry(rect());
        m_pane->show();
    }
    measure();
}

std::optional<double> PaneFit::naturalHeight(int width) const {
    if (!m_pane)
        return std::nullopt;
    if (m_pane->hasHeightForWidth())
        return m_pane->heightForWidth(width);
    return m_pane->sizeHint().height();
}

std::optional<double> PaneFit::currentHeight() const {
    const int width = this->width();
    const std::optional<double> natural = naturalHeight(width);
    // With no pane or no width yet there is no meaningful height; the resize that brings a width
    // measures again.
    if (!natural || width <= 0)
        return std::nullopt;
    return std::ceil(*natural);
}

void PaneFit::measure() {
    const std::optional<double> measured = currentHeight();
    if (!measured)
        return;
    const double height = *measured;
    if (m_reported == height)
        return;
    m_reported = height;
    // Queued so that the receiver can resize the panel without re-entering the layout pass that
    // measured it.
    QMetaObject::invokeMethod(
        this,
        [this, height] {
            if (m_report)
                m_report(height);
        },
        Qt::QueuedConnection);
}

bool PaneFit::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest)
        measure();
    return QWidget::event(event);
}

void PaneFit::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_pane)
        m_pane->setGeometry(rect());
    measure();
}

}  // namespace quillmoor

#include "moc_pane_fit.cpp"
