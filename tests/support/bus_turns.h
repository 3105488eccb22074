#pragma once

// Turns of the event loop for tests that talk to processes on a private bus.

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

namespace quillmoor::testing {

// Lets whatever is under way finish: the bus answers within a few turns.
inline void drain(int turns = 30) {
    for (int i = 0; i < turns; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);  // wait: poll: turns of the loop while the bus answers
    }
}

}  // namespace quillmoor::testing
