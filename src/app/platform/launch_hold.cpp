#include "app/platform/launch_hold.h"

#include <utility>

#include <QtCore/QObject>

namespace quillmoor {

void LaunchHold::release() {
    m_holding = false;
    for (const Waiting& piece : std::exchange(m_waiting, {})) {
        if (piece.owner)
            piece.work();
    }
}

void LaunchHold::drop() {
    m_holding = false;
    m_waiting.clear();
}

bool LaunchHold::defer(QObject* owner, std::function<void()> work, bool oncePerOwner) {
    if (!m_holding)
        return false;
    if (oncePerOwner) {
        for (const Waiting& piece : std::as_const(m_waiting)) {
            if (piece.owner == owner)
                return true;
        }
    }
    m_waiting.append({owner, std::move(work)});
    return true;
}

}  // namespace quillmoor
