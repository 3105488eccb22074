#pragma once

// Runs a recording job (a compile, a scan, a save, one timelapse frame) on the recording
// pool and hands back its future; the caller watches it from the main thread.

#include <memory>
#include <type_traits>
#include <utility>

#include <QtCore/QFuture>
#include <QtCore/QPromise>

#include "app/platform/background_pool.h"

namespace quillmoor {

template <typename Job>
auto runRecordingJob(Job job) -> QFuture<std::invoke_result_t<Job>> {
    using Result = std::invoke_result_t<Job>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    BackgroundPools::recording().start([promise, job = std::move(job)]() mutable {
        promise->addResult(job());
        promise->finish();
    });
    return future;
}

}  // namespace quillmoor
