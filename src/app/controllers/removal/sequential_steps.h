#pragma once

// Runs asynchronous steps strictly one after another: step `index` calls `next` once
// when it has finished, and `finished` runs after the last.

#include <functional>
#include <memory>

#include <QtCore/QtGlobal>

namespace quillmoor {

using SequentialStep = std::function<void(qsizetype index, std::function<void()> next)>;

inline void runSequentialSteps(qsizetype count, SequentialStep step, std::function<void()> finished) {
    auto advance = std::make_shared<std::function<void(qsizetype)>>();
    // Each pending `next` holds the loop; it ends with the last step.
    *advance = [count, step = std::move(step), finished = std::move(finished),
                weak = std::weak_ptr<std::function<void(qsizetype)>>(advance)](qsizetype index) {
        if (index >= count)
            return finished();
        const auto self = weak.lock();
        step(index, [self, index] { (*self)(index + 1); });
    };
    (*advance)(0);
}

}  // namespace quillmoor
