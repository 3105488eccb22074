#pragma once

// The live side of a video recording: a thread that grabs the recorded display at most
// 30 times a second, stamps each picture with CLOCK_MONOTONIC and hands it to the movie
// writer, until it is asked to stop or a grab fails.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <QtCore/QRect>

namespace quillmoor {

class ScreenGrabber;
class ScreenRecordingOutput;

class ScreenCaptureStream {
public:
    virtual ~ScreenCaptureStream() = default;
    // Asks the capture to end; returns at once.
    virtual void stop() = 0;
    // Until the capture has ended; never on the main thread.
    virtual void wait() = 0;
};

// Seconds on CLOCK_MONOTONIC: the clock of the frames' time stamps and of the stop time.
double monotonicSeconds();

class ThreadedScreenCapture final : public ScreenCaptureStream {
public:
    ThreadedScreenCapture(std::shared_ptr<ScreenGrabber> grabber, QRect rect,
                          std::shared_ptr<ScreenRecordingOutput> output);
    ~ThreadedScreenCapture() override;

    void stop() override;
    void wait() override;

private:
    void run();

    std::shared_ptr<ScreenGrabber> m_grabber;
    QRect m_rect;
    std::shared_ptr<ScreenRecordingOutput> m_output;
    std::atomic<bool> m_stopping = false;
    std::once_flag m_joined;
    std::thread m_thread;
};

}  // namespace quillmoor
