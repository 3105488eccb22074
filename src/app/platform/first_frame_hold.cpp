#include "app/platform/first_frame_hold.h"

#include "app/platform/launch_hold.h"

namespace quillmoor {
namespace {

LaunchHold& firstFrame() {
    static LaunchHold hold;
    return hold;
}

}  // namespace

void FirstFrameHold::hold() {
    firstFrame().hold();
}

void FirstFrameHold::release() {
    firstFrame().release();
}

void FirstFrameHold::drop() {
    firstFrame().drop();
}

bool FirstFrameHold::held() {
    return firstFrame().held();
}

void FirstFrameHold::later(QObject* owner, std::function<void()> work) {
    if (!firstFrame().defer(owner, work))
        work();
}

}  // namespace quillmoor
