#pragma once

// Qt's animations on a clock the test moves by hand: installed for its lifetime, so the
// animations started meanwhile advance only when the test steps it.

#include <QtCore/QAnimationDriver>
#include <QtCore/QCoreApplication>
#include <QtCore/QtGlobal>

namespace quillmoor::testing {

class ManualAnimationClock : public QAnimationDriver {
public:
    ManualAnimationClock() { install(); }
    ~ManualAnimationClock() override { uninstall(); }
    qint64 elapsed() const override { return m_ms; }
    void step(int ms) {
        // Animations join the timer from a queued call.
        QCoreApplication::sendPostedEvents();
        m_ms += ms;
        advance();
    }

protected:
    // As the app's stepping driver does: Qt's timer adds this clock to the time it had
    // when the clock started, so each run counts from nought, and an animation started
    // after the others ended does not jump by all the time before.
    void start() override {
        m_ms = 0;
        QAnimationDriver::start();
    }

private:
    qint64 m_ms = 0;
};

}  // namespace quillmoor::testing
