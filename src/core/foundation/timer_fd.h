#pragma once

// What the boot-time and wall-clock timers do alike with their timerfd.

namespace quillmoor::TimerFd {

// Disarms the timer and swallows an expiry that is already pending, so a cancelled
// timer never reads as fired. The descriptor is non-blocking.
void disarm(int fd);

}  // namespace quillmoor::TimerFd
