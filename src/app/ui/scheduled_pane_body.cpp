#include "app/ui/scheduled_pane_body.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include "app/ui/gated_schedule.h"

namespace quillmoor {

ScheduledPaneBody::ScheduledPaneBody(QWidget* pane, QBoxLayout* column, std::function<double()> now,
                                     std::function<void(double)> refresh, std::shared_ptr<TimerSource> timers)
    : QObject(pane), m_now(std::move(now)), m_refresh(std::move(refresh)), m_widget(new QWidget(pane)),
      m_layout(new QVBoxLayout(m_widget)), m_driver(new ScheduleDriver(m_now, std::move(timers), this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    column->addWidget(m_widget, 1);
    connect(m_driver, &ScheduleDriver::tick, this, [this](double at) { m_refresh(at); });
}

void ScheduledPaneBody::start(double interval) {
    m_refresh(m_now());
    GatedSchedule schedule;
    schedule.interval = interval;
    m_driver->run(schedule, m_now());
}

void ScheduledPaneBody::scheduleRefresh() {
    if (m_queued)
        return;
    m_queued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_queued = false;
            m_refresh(m_now());
        },
        Qt::QueuedConnection);
}

}  // namespace quillmoor
