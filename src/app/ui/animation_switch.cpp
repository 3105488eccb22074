#include "app/ui/animation_switch.h"

#include <QtCore/QAbstractAnimation>
#include <QtCore/QAnimationDriver>
#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QMetaObject>

namespace quillmoor::AnimationSwitch {

namespace {

// An animation clock that stands still until told to jump; every jump is an hour, longer
// than any of the app's animations, so each running one reaches its end in one step.
class SettlingAnimationDriver : public QAnimationDriver {
public:
    static constexpr qint64 jumpMs = 3'600'000;

    qint64 elapsed() const override { return m_elapsed; }

    void jump() {
        m_elapsed += jumpMs;
        advance();
    }

protected:
    // Animations that start while the switch is on end at the next turn of the loop
    // even when nobody calls settle().
    void start() override {
        QAnimationDriver::start();
        QMetaObject::invokeMethod(this, [this] {
            if (isRunning())
                jump();
        }, Qt::QueuedConnection);
    }

private:
    qint64 m_elapsed = 0;
};

SettlingAnimationDriver* g_settlingDriver = nullptr;

}  // namespace

void SteppingAnimationDriver::step(qint64 ms) {
    m_elapsed += ms;
    advance();
}

void SteppingAnimationDriver::takeOver() {
    install();
    if (isRunning())
        advance();
}

// Qt's timer adds this clock to the time it had when the clock started, so each run counts
// from nought.
void SteppingAnimationDriver::start() {
    m_elapsed = 0;
    QAnimationDriver::start();
}

namespace {

// Installed while a SteppedAnimations lives, unless animations were disabled when it
// began; it gives way to the settling driver while they are disabled inside it.
SteppingAnimationDriver* g_steppingDriver = nullptr;

}  // namespace

void setAnimationsDisabled(bool disabled) {
    if (disabled == animationsDisabled())
        return;
    // One driver is installed at a time.
    if (disabled) {
        if (g_steppingDriver)
            g_steppingDriver->uninstall();
        g_settlingDriver = new SettlingAnimationDriver();
        g_settlingDriver->install();
        return;
    }
    // Whatever still runs ends first, so nothing resumes from a clock an hour ahead.
    settle();
    g_settlingDriver->uninstall();
    delete std::exchange(g_settlingDriver, nullptr);
    if (g_steppingDriver)
        g_steppingDriver->takeOver();
}

bool animationsDisabled() {
    return g_settlingDriver != nullptr;
}

void settle() {
    if (!animationsDisabled())
        return;
    // A started animation joins the running ones through two queued calls of Qt's
    // animation timer; those (and the driver's own) are delivered here, then the clock
    // jumps. A finished animation may start another, hence the few rounds.
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        if (g_settlingDriver->isRunning())
            g_settlingDriver->jump();
    }
}

DisabledAnimations::DisabledAnimations() : m_was(animationsDisabled()) {
    setAnimationsDisabled(true);
}

DisabledAnimations::~DisabledAnimations() {
    setAnimationsDisabled(m_was);
}

// Begun while animations are disabled, it leaves them so: they still end at once.
SteppedAnimations::SteppedAnimations()
    : m_installed(!animationsDisabled()), m_driver(std::make_unique<SteppingAnimationDriver>()) {
    if (!m_installed)
        return;
    g_steppingDriver = m_driver.get();
    g_steppingDriver->takeOver();
}

SteppedAnimations::~SteppedAnimations() {
    if (!m_installed)
        return;
    if (!animationsDisabled())
        m_driver->uninstall();
    g_steppingDriver = nullptr;
}

void SteppedAnimations::step(int ms) {
    // A started animation joins the running ones through queued calls of Qt's timer, each
    // queued by the one before.
    for (int round = 0; round < 4; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    if (m_installed && !animationsDisabled())
        m_driver->step(ms);
}

}  // namespace quillmoor::AnimationSwitch
