#include "app/platform/first_frame_hold.h"

#include <utility>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>

namespace quillmoor {
namespace {

struct Waiting {
    QPointer<QObject> owner;
    std::function<void()> work;
};

bool holding = false;

QList<Waiting>& waiting() {
    static QList<Waiting> pieces;
    return pieces;
}

}  // namespace

void FirstFrameHold::hold() {
    holding = true;
}

void FirstFrameHold::release() {
    holding = false;
    // Work that queues more while it runs has it run at once: the hold is over.
    for (const Waiting& piece : std::exchange(waiting(), {})) {
        if (piece.owner)
            piece.work();
    }
}

void FirstFrameHold::drop() {
    holding = false;
    waiting().clear();
}

bool FirstFrameHold::held() {
    return holding;
}

void FirstFrameHold::later(QObject* owner, std::function<void()> work) {
    if (!holding) {
        work();
        return;
    }
    waiting().append({owner, std::move(work)});
}

}  // namespace quillmoor
