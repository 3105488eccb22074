#pragma once

// Small helpers of the recording tests: frames, run folders and a display that answers
// from memory.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QUuid>
#include <QtGui/QImage>

#include "app/controllers/recording/screen_grabber.h"
#include "app/controllers/recording/timelapse_storage.h"
#include "core/foundation/private_files.h"

namespace quillmoor::testing {

inline QImage solidFrame(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A run folder under `root` holding `frames` JPEG frames and a manifest.
inline QString makeRun(const QString& root, TimelapseManifest manifest, int frames) {
    const QString folder = TimelapseStorage::runFolder(root, manifest.id);
    PrivateFiles::makePrivateFolder(folder);
    for (int n = 1; n <= frames; ++n)
        (void)TimelapseStorage::writeJPEG(solidFrame(64, 36, QColor(n * 20 % 255, 90, 160)),
                                          folder + u'/' + TimelapseStorage::frameName(n));
    (void)TimelapseStorage::write(manifest, folder);
    return folder;
}

inline TimelapseManifest newManifest(double startedAt, TimelapseManifest::State state = TimelapseManifest::State::recording,
                                     qint64 frameCount = 0) {
    TimelapseManifest manifest(QUuid::createUuid(), startedAt, TimelapsePlan(2, 24));
    manifest.state = state;
    manifest.frameCount = frameCount;
    return manifest;
}

// Displays by id, each with its rectangle; pictures change colour at every grab.
class FakeScreen final : public ScreenGrabber {
public:
    std::optional<QRect> displayRect(quint32 displayID) override {
        const std::lock_guard lock(m_mutex);
        if (displayID == display && connected)
            return rect;
        return std::nullopt;
    }
    void setOwnWindows(const QList<quintptr>&) override { ++ownWindowUpdates; }
    std::expected<QImage, ScreenRecordingError> grab(const QRect& area) override {
        const int n = ++grabs;
        // A held capture stays in flight until the test lets it go (a minute at most, so a
        // test that fails before releasing it cannot hang the run).
        {
            std::unique_lock lock(m_holdMutex);
            if (m_hold) {
                holding = true;
                m_released.wait_for(lock, std::chrono::minutes(1), [this] { return !m_hold; });
            }
            holding = false;
        }
        if (failGrabs)
            return std::unexpected(ScreenRecordingError::displayUnavailable());
        return solidFrame(area.width(), area.height(), changing ? QColor((n * 53) % 256, (n * 97) % 256, 40)
                                                                : QColor(30, 30, 30));
    }
    void disconnect() {
        const std::lock_guard lock(m_mutex);
        connected = false;
    }

    quint32 display = 7;
    QRect rect{0, 0, 320, 200};
    std::atomic<bool> changing = true;
    std::atomic<bool> failGrabs = false;
    std::atomic<int> grabs = 0;
    std::atomic<int> ownWindowUpdates = 0;
    // Captures from now on stay in flight until released.
    void setHold(bool held) {
        {
            const std::lock_guard lock(m_holdMutex);
            m_hold = held;
        }
        m_released.notify_all();
    }
    std::atomic<bool> holding = false;

private:
    std::mutex m_holdMutex;
    std::condition_variable m_released;
    bool m_hold = false;
    std::mutex m_mutex;
    bool connected = true;
};

}  // namespace quillmoor::testing
