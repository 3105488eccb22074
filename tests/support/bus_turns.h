#pragma once

// Turns of the event loop for tests that talk to processes on a private bus.

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QThread>

namespace quillmoor::testing {

// Runs the event loop until `done` holds; a minute at most.
template <class Done>
bool settle(Done done) {
    QDeadlineTimer deadline(60'000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);  // fixed wait: polls for the event under a hang guard
    }
    return done();
}

// Lets whatever is under way finish: the bus answers within a few turns.
inline void drain(int turns = 30) {
    for (int i = 0; i < turns; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);  // fixed wait: turns of the loop while the bus answers; nothing marks their end
    }
}

}  // namespace quillmoor::testing
