#include "app/palette/keep_awake_controller.h"

#include <cmath>

#include <QtCore/QDateTime>
#include <QtDBus/QDBusMessage>

namespace quillmoor {

KeepAwakeController::KeepAwakeController(QDBusConnection bus, Clock clock, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_clock(std::move(clock)) {
    if (!m_clock)
        m_clock = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
    m_endTimer.setSingleShot(true);
    connect(&m_endTimer, &QTimer::timeout, this, &KeepAwakeController::expire);
}

KeepAwakeController::~KeepAwakeController() {
    release();
}

bool KeepAwakeController::start(KeepAwakeDuration duration) {
    release();
    m_active.reset();
    if (!m_bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                       QString::fromLatin1(service), QStringLiteral("Inhibit"));
    call << QStringLiteral("Quillmoor") << QStringLiteral("Keeping this computer awake");
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1 ||
        reply.arguments().first().typeId() != QMetaType::UInt)
        return false;
    m_cookie = reply.arguments().first().toUInt();
    const double now = m_clock();
    m_active = KeepAwake(duration, now);
    if (const auto length = seconds(duration))
        m_endTimer.start(int(std::lround(*length * 1000.0)));
    return true;
}

void KeepAwakeController::release() {
    m_endTimer.stop();
    if (!m_cookie)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                       QString::fromLatin1(service), QStringLiteral("UnInhibit"));
    call << *m_cookie;
    m_cookie.reset();
    // Nobody waits for the answer: a vanished service has dropped the inhibition anyway.
    m_bus.send(call);
}

void KeepAwakeController::expire() {
    release();
    m_active.reset();
    if (onEnd)
        onEnd();
}

}  // namespace quillmoor
