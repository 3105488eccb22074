#include "core/foundation/wall_clock_timer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <ctime>

#include <sys/timerfd.h>
#include <unistd.h>

#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>

#include "core/foundation/one_shot_wait.h"
#include "core/foundation/timer_fd.h"

namespace quillmoor {

WallClockTimer::WallClockTimer(QObject* parent) : QObject(parent) {
    m_fd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd >= 0) {
        m_notifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &WallClockTimer::readable);
    } else {
        m_fallback = new QTimer(this);
        m_fallback->setSingleShot(true);
        m_fallback->setTimerType(Qt::PreciseTimer);
        connect(m_fallback, &QTimer::timeout, this, &WallClockTimer::expired);
    }
}

WallClockTimer::~WallClockTimer() {
    if (m_fd >= 0) {
        delete m_notifier;
        ::close(m_fd);
    }
}

double WallClockTimer::now() {
    timespec clock{};
    ::clock_gettime(CLOCK_REALTIME, &clock);
    return double(clock.tv_sec) + double(clock.tv_nsec) / 1e9;
}

void WallClockTimer::startAt(double at) {
    cancel();
    m_at = std::isfinite(at) ? at : now();
    m_active = true;
    arm();
}

void WallClockTimer::arm() {
    if (m_fd < 0) {
        const double wait = std::max(m_at - now(), 0.0);
        m_fallback->start(int(std::min(std::ceil(wait * 1000), 2'000'000'000.0)));
        return;
    }
    itimerspec arming{};
    // An absolute time of zero would disarm the timer; any moment long past fires at once.
    const double at = std::clamp(m_at, 1.0, 4e11);
    const double whole = std::floor(at);
    arming.it_value.tv_sec = time_t(whole);
    arming.it_value.tv_nsec = std::clamp(long((at - whole) * 1e9), 0L, 999'999'999L);
    ::timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &arming, nullptr);
}

void WallClockTimer::readable() {
    std::uint64_t expirations = 0;
    const ssize_t got = ::read(m_fd, &expirations, sizeof expirations);
    if (got == ssize_t(sizeof expirations) && expirations > 0) {
        expired();
        return;
    }
    // The clock was set: the kernel dropped the arming, so it is made again for the same
    // moment, which fires at once when the new time has passed it.
    if (got < 0 && errno == ECANCELED && m_active)
        arm();
}

void WallClockTimer::cancel() {
    m_active = false;
    if (m_fd < 0) {
        m_fallback->stop();
        return;
    }
    TimerFd::disarm(m_fd);
}

void WallClockTimer::expired() {
    if (!m_active)
        return;
    m_active = false;
    Q_EMIT fired();
}

std::unique_ptr<TimerSource::Pending> WallClockTimerSource::after(double seconds, std::function<void()> fire) {
    const double wait = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    return std::make_unique<OneShotWait<WallClockTimer>>(
        std::move(fire), [at = WallClockTimer::now() + wait](WallClockTimer& timer) { timer.startAt(at); });
}

}  // namespace quillmoor

#include "moc_wall_clock_timer.cpp"
