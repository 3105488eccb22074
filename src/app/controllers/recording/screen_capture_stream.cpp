/*
 * Grabs one screen rectangle over and over on a thread of its own and passes each picture with its
 * time to the output. The loop ends when stop() is called or a grab fails; only the failure is
 * reported through streamStopped().
 */
#include "app/controllers/recording/screen_capture_stream.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "app/controllers/recording/screen_grabber.h"
#include "app/controllers/recording/screen_recording_output.h"
#include "app/platform/thread_names.h"

namespace quillmoor {

double monotonicSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

ThreadedScreenCapture::ThreadedScreenCapture(std::shared_ptr<ScreenGrabber> grabber, QRect rect,
                                             std::shared_ptr<ScreenRecordingOutput> output)
    : m_grabber(std::move(grabber)), m_rect(rect), m_output(std::move(output)) {
    // Started last, because run() reads the members set above.
    m_thread = std::thread([this] { run(); });
    nameThread(m_thread, ThreadName::screenCapture);
}

ThreadedScreenCapture::~ThreadedScreenCapture() {
    stop();
    wait();
}

// Only raises the flag; wait() is what joins the thread.
void ThreadedScreenCapture::stop() {
    m_stopping = true;
}

void ThreadedScreenCapture::wait() {
    // Later callers skip the join, and simultaneous ones block until it is done.
    std::call_once(m_joined, [this] {
        if (m_thread.joinable())
            m_thread.join();
    });
}

void ThreadedScreenCapture::run() {
    constexpr double interval = 1.0 / ScreenRecordingOutput::frameRate;
    double next = monotonicSeconds();
    while (!m_stopping) {
        const double stamp = monotonicSeconds();
        auto frame = m_grabber->grab(m_rect);
        if (!frame) {
            m_output->streamStopped(frame.error());
            return;
        }
        // With a 1/30 s interval, a 10 ms round leaves about 23 ms to wait and a 50 ms round none.
        m_output->append(std::move(*frame), stamp);
        // At most 30 a second; a slow grab is followed at once, with no catching up.
        next = std::max(next + interval, monotonicSeconds());
        while (!m_stopping) {
            const double left = next - monotonicSeconds();
            if (left <= 0)
                break;
            std::this_thread::sleep_for(std::chrono::duration<double>(std::min(left, 0.05)));
        }
    }
}

}  // namespace quillmoor
