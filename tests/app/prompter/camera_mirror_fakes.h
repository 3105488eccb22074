#pragma once

// A capture session that answers only when the test says so.

#include <deque>

#include "app/controllers/prompter/camera_mirror_session.h"

namespace quillmoor::testing {

class FakeMirrorSession final : public MirrorSession {
public:
    int starts = 0;
    int stops = 0;
    std::deque<Done> pending;

    void start(Done done) override {
        ++starts;
        pending.push_back(std::move(done));
    }
    void stop() override { ++stops; }

    // Answers the oldest start.
    void answer(bool running) {
        Done done = std::move(pending.front());
        pending.pop_front();
        done(running);
    }
    void show(const QVideoFrame& frame) { Q_EMIT frameChanged(frame); }
};

}  // namespace quillmoor::testing
