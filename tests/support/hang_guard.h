#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace quillmoor::testing {

// Ends the test program with a message when the scope it guards runs past `bound`, so a
// call that blocks for ever fails the run at once instead of hanging it.
class HangGuard {
public:
    explicit HangGuard(const char* what, std::chrono::milliseconds bound = std::chrono::minutes(1))
        : m_thread([this, what, bound] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, bound, [this] { return m_finished; })) {
                  std::fprintf(stderr, "Hang guard: %s did not finish within %lld ms\n", what,
                               static_cast<long long>(bound.count()));
                  std::abort();
              }
          }) {}
    ~HangGuard() {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_one();
        m_thread.join();
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;  // last: it starts once the rest is ready
};

}  // namespace quillmoor::testing
