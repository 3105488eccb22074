// Areas' worker pools: a stuck area holds up neither painting nor the exit.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>

#include "app/platform/background_pool.h"
#include "support/hang_guard.h"
#include "support/pool_stall.h"

namespace quillmoor {
namespace {

using namespace Qt::StringLiterals;

TEST(BackgroundPool, PaintingGoesThroughWhileEveryAreaIsStuck) {
    // Each stall is sized to its pool's thread count, so no thread stays free, and the vector
    // holds the stalls until the test ends, after the painting.
    std::vector<std::unique_ptr<testing::PoolStall>> stalls;
    for (BackgroundPool* pool : {&BackgroundPools::approvalScans(), &BackgroundPools::approvalAnswers(),
                                 &BackgroundPools::notes(), &BackgroundPools::images(), &BackgroundPools::machines(),
                                 &BackgroundPools::feeds(), &BackgroundPools::settings(), &BackgroundPools::sources(),
                                 &BackgroundPools::sessions(), &BackgroundPools::recording(),
                                 &BackgroundPools::removal(), &BackgroundPools::devices()})
        stalls.push_back(std::make_unique<testing::PoolStall>(pool->threads()));
    const testing::HangGuard guard("painting while every area is stuck");

    // Large smooth scaling and format conversion are the image work Qt splits over threads.
    QImage big(2400, 1600, QImage::Format_ARGB32_Premultiplied);
    // One flat colour makes the result exact: smoothing between equal pixels gives the same pixel,
    // so the centre of the scaled image can be compared directly.
    big.fill(Qt::darkCyan);
    const QImage scaled = big.scaled(1800, 1200, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_EQ(scaled.pixelColor(900, 600), QColor(Qt::darkCyan));
    QLabel label;
    label.setPixmap(QPixmap::fromImage(scaled));
    label.resize(1800, 1200);
    QImage frame(label.size(), QImage::Format_RGB32);
    // Black beneath the label means the colour checked below can come only from the painted
    // pixmap.
    frame.fill(Qt::black);
    label.render(&frame);
    EXPECT_EQ(frame.pixelColor(900, 600), QColor(Qt::darkCyan));
}

TEST(BackgroundPool, TheExitDropsWaitingWorkAndWaitsForStuckWorkOnlyItsBound) {
    // With a single thread, taken by the stall, the job started next can only wait in the queue.
    BackgroundPool pool(ThreadName::removal, 1);
    testing::PoolStall stall(pool.threads());
    // The job holds its own share of the flag, so the flag lives as long as the job does.
    auto ran = std::make_shared<std::atomic<bool>>(false);
    pool.start([ran] { *ran = true; });
    {
        const testing::HangGuard guard("stopping with a stuck job");
        // False says that work was still running when the 50 ms ran out. The waiting job is
        // dropped by this call, while the stuck one stays on its thread.
        EXPECT_FALSE(BackgroundPool::stopAll(std::chrono::milliseconds(50)));
    }
    stall.release();
    EXPECT_TRUE(pool.waitForDone(std::chrono::minutes(1)));
    // Read only once the pool is idle: a job still queued would have run after the release and set
    // the flag.
    EXPECT_FALSE(*ran);
    EXPECT_TRUE(BackgroundPool::stopAll(std::chrono::minutes(1)));
}

}  // namespace
}  // namespace quillmoor
