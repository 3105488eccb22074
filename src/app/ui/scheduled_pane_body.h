#pragma once

// The part of a pane under its header that is rebuilt whole: at each tick of a regular
// schedule, and a turn after each change it is told of.

#include <functional>
#include <memory>

#include <QtCore/QObject>

#include "core/foundation/timer_source.h"

class QBoxLayout;
class QVBoxLayout;
class QWidget;

namespace quillmoor {

class ScheduleDriver;

class ScheduledPaneBody final : public QObject {
public:
    // Adds the body to the end of `column` (stretching) in `pane`; `refresh` gets the
    // moment to show, `now` gives seconds since 1970. The ticks wait on `timers`, precise
    // Qt timers when empty.
    ScheduledPaneBody(QWidget* pane, QBoxLayout* column, std::function<double()> now,
                      std::function<void(double)> refresh, std::shared_ptr<TimerSource> timers = {});

    QWidget* widget() const { return m_widget; }
    QVBoxLayout* layout() const { return m_layout; }

    // Refreshes now, then every `interval` seconds.
    void start(double interval);
    // A change can arrive while a button of the old body handles its click, so the body
    // is rebuilt on the next turn, once for a burst of changes.
    void scheduleRefresh();

private:
    std::function<double()> m_now;
    std::function<void(double)> m_refresh;
    QWidget* m_widget;
    QVBoxLayout* m_layout;
    ScheduleDriver* m_driver;
    bool m_queued = false;
};

}  // namespace quillmoor
