#include "core/foundation/timer_fd.h"

#include <cstdint>

#include <sys/timerfd.h>
#include <unistd.h>

namespace quillmoor::TimerFd {

void disarm(int fd) {
    const itimerspec none{};
    ::timerfd_settime(fd, 0, &none, nullptr);
    std::uint64_t expirations = 0;
    while (::read(fd, &expirations, sizeof expirations) > 0) {
    }
}

}  // namespace quillmoor::TimerFd
