#include "core/foundation/boot_timer.h"

#include <cerrno>
#include <cmath>
#include <cstdint>

#include <sys/timerfd.h>
#include <unistd.h>

#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>

#include "core/foundation/one_shot_wait.h"
#include "core/foundation/timer_fd.h"

namespace quillmoor {

BootTimer::BootTimer(QObject* parent) : QObject(parent) {
    m_fd = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd >= 0) {
        m_notifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            std::uint64_t expirations = 0;
            if (::read(m_fd, &expirations, sizeof expirations) == ssize_t(sizeof expirations) && expirations > 0)
                expired();
        });
    } else {
        m_fallback = new QTimer(this);
        m_fallback->setSingleShot(true);
        m_fallback->setTimerType(Qt::PreciseTimer);
        connect(m_fallback, &QTimer::timeout, this, &BootTimer::expired);
    }
}

BootTimer::~BootTimer() {
    if (m_fd >= 0) {
        delete m_notifier;
        ::close(m_fd);
    }
}

void BootTimer::start(double seconds) {
    cancel();
    // Zero disarms a timerfd, so the shortest wait is one nanosecond.
    const double wait = std::isfinite(seconds) ? std::max(seconds, 1e-9) : 1e-9;
    m_active = true;
    if (m_fd < 0) {
        m_fallback->start(int(std::min(std::ceil(wait * 1000), 2'000'000'000.0)));
        return;
    }
    itimerspec arming{};
    const double whole = std::min(std::floor(wait), 4e9);
    arming.it_value.tv_sec = time_t(whole);
    arming.it_value.tv_nsec = long((wait - whole) * 1e9);
    if (arming.it_value.tv_sec == 0 && arming.it_value.tv_nsec == 0)
        arming.it_value.tv_nsec = 1;
    ::timerfd_settime(m_fd, 0, &arming, nullptr);
}

void BootTimer::cancel() {
    m_active = false;
    if (m_fd < 0) {
        m_fallback->stop();
        return;
    }
    TimerFd::disarm(m_fd);
}

void BootTimer::expired() {
    if (!m_active)
        return;
    m_active = false;
    Q_EMIT fired();
}

std::unique_ptr<TimerSource::Pending> BootTimerSource::after(double seconds, std::function<void()> fire) {
    return std::make_unique<OneShotWait<BootTimer>>(std::move(fire),
                                                    [seconds](BootTimer& timer) { timer.start(seconds); });
}

}  // namespace quillmoor

#include "moc_boot_timer.cpp"
