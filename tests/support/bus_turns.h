#pragma once

// Turns of the event loop for tests that talk to processes on a private bus.

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

namespace quillmoor::testing {

// Lets whatever is under way finish: the bus answers within a few turns. A settle, not a
// wait for an event (tests/tools/fixed_waits_record.txt names it): what a test needs to see
// come, it waits for with QTest::qWaitFor.
inline void drain(int turns = 30) {
    for (int i = 0; i < turns; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

}  // namespace quillmoor::testing
