#include "app/platform/qt_timer_source.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QTimer>

namespace quillmoor {

namespace {

// Longer waits are held to about 23 days, inside QTimer's int milliseconds.
constexpr double kLongestTimerWait = 2.0e6;

class QtTimerWait final : public TimerSource::Pending {
public:
    QtTimerWait(double seconds, Qt::TimerType type, std::function<void()> fire) : m_fire(std::move(fire)) {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(type);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            // Taken out first: the callback may drop this wait, and the timer with it.
            auto callback = std::move(m_fire);
            if (callback)
                callback();
        });
        const double wait = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, kLongestTimerWait);
        m_timer.start(int(std::lround(wait * 1000)));
    }

private:
    QTimer m_timer;
    std::function<void()> m_fire;
};

}  // namespace

std::unique_ptr<TimerSource::Pending> QtTimerSource::after(double seconds, std::function<void()> fire) {
    return std::make_unique<QtTimerWait>(seconds, m_type, std::move(fire));
}

}  // namespace quillmoor
