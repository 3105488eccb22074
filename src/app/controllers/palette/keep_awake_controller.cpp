/*
 * Holds at most one screen-saver inhibition over the session bus and gives it back when its period
 * ends. start() drops the earlier one, asks for a new one, keeps the returned cookie, publishes
 * the period through setActive() and arms the end timer if the period has an end. A set m_cookie
 * means an inhibition is held, and release() needs it to hand that back. release() leaves m_active
 * alone, so whoever ends a period early must also clear it, as expire() does.
 */
#include "app/controllers/palette/keep_awake_controller.h"

#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <QtCore/QTimeZone>
#include <QtDBus/QDBusMessage>

#include "app/controllers/crown/module_notice.h"
#include "core/foundation/boot_timer.h"
#include "core/foundation/time_of_day.h"

namespace quillmoor {

using namespace Qt::StringLiterals;

KeepAwakeController::KeepAwakeController(QDBusConnection bus, Clock clock, std::shared_ptr<TimerSource> timers,
                                         QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_clock(std::move(clock)), m_timers(std::move(timers)) {
    // Milliseconds are divided down to seconds with a fraction, the unit the period and the timer
    // work in.
    if (!m_clock)
        m_clock = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
    if (!m_timers)
        m_timers = std::make_shared<BootTimerSource>();
}

// Gives the inhibition back without emitting activeChanged.
KeepAwakeController::~KeepAwakeController() {
    release();
}

bool KeepAwakeController::start(KeepAwakeDuration duration) {
    // Must come first: the new cookie overwrites m_cookie, and without the old one the earlier
    // inhibition could not be returned. A start that then fails therefore has to clear m_active as
    // well.
    release();
    m_failure.clear();
    if (!m_bus.isConnected()) {
        //: Why keep-awake cannot start: the desktop's message bus is missing.
        m_failure = QCoreApplication::translate("Quillmoor", "No desktop session bus.");
        setActive(std::nullopt);
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                       QString::fromLatin1(service), QStringLiteral("Inhibit"));
    call << QString::fromLatin1(applicationName) << QString::fromUtf8(inhibitReason);
    // Blocks the calling thread for at most callTimeoutMs. A failed call comes back as an error
    // message, not as an exception.
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, callTimeoutMs);
    // The cookie must be a single unsigned integer. A reply of another shape carries no error
    // name, so it ends in the last branch as a refusal.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1 ||
        reply.arguments().first().typeId() != QMetaType::UInt) {
        const QString error = reply.errorName();
        if (error == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown") ||
            error == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"))
            //: Why keep-awake cannot start: a bare window manager has no screen-saver service.
            m_failure = QCoreApplication::translate("Quillmoor", "This desktop has no screen saver.");
        else if (error == QStringLiteral("org.freedesktop.DBus.Error.NoReply") ||
                 error == QStringLiteral("org.freedesktop.DBus.Error.Timeout"))
            //: Why keep-awake cannot start: the screen-saver service did not answer in time.
            m_failure = QCoreApplication::translate("Quillmoor", "The screen saver did not answer.");
        else
            //: Why keep-awake cannot start: the screen-saver service said no.
            m_failure = QCoreApplication::translate("Quillmoor", "The screen saver refused.");
        setActive(std::nullopt);
        return false;
    }
    m_cookie = reply.arguments().first().toUInt();
    // Read once, so the period and the wait share one starting point: with now at 1000 and an end
    // at 4600, the timer waits 3600 seconds.
    const double now = m_clock();
    const KeepAwake period(duration, now);
    // activeChanged goes out before the timer is armed, so a listener that asks isTimerRunning()
    // at that moment hears false.
    setActive(period);
    // A period without an end gets no timer and lasts until release().
    if (period.until) {
        // The timer source is shared and may outlive this object, so the callback checks that the
        // controller still exists.
        QPointer<KeepAwakeController> self(this);
        m_endTimer = m_timers->after(*period.until - now, [self] {
            if (self)
                self->expire();
        });
    }
    return true;
}

void KeepAwakeController::startAndTell(KeepAwakeDuration duration, const QTimeZone& zone,
                                       const std::function<void(const ModuleNotice&)>& say) {
    if (!start(duration)) {
        if (!m_failure.isEmpty())
            say(ModuleNotice::make(u"cup.and.saucer"_s,
                                   QCoreApplication::translate("Quillmoor", "Can’t keep this computer awake"),
                                   m_failure, QuillmoorEventKind::failed, CrownNotice::actionResult));
        return;
    }
    // A listener of activeChanged may have cleared the period during start(); then there is
    // nothing to announce.
    if (!m_active)
        return;
    const QString status = m_active->status([zone](double at) {
        const QDateTime time = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(at * 1000.0)), zone);
        return timeOfDayText(time.time());
    });
    say(ModuleNotice::make(u"cup.and.saucer"_s, u"Keeping this computer awake"_s, status,
                           QuillmoorEventKind::completed, CrownNotice::ambient));
}

ModuleNotice KeepAwakeController::endedNotice() {
    return ModuleNotice::make(u"moon.zzz"_s, u"Keep awake ended"_s, u"This computer can sleep again"_s,
                              QuillmoorEventKind::completed, CrownNotice::ambient);
}

// May be called repeatedly: the cookie is cleared here, so a second call sends nothing. The timer
// goes first, so it cannot later end a period that has already been given up.
void KeepAwakeController::release() {
    m_endTimer.reset();
    if (!m_cookie)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                       QString::fromLatin1(service), QStringLiteral("UnInhibit"));
    call << *m_cookie;
    m_cookie.reset();
    // Nobody waits for the answer: a vanished service has dropped the inhibition anyway.
    m_bus.send(call);
}

void KeepAwakeController::setActive(std::optional<KeepAwake> active) {
    if (active == m_active)
        return;
    m_active = std::move(active);
    Q_EMIT activeChanged();
}

// onEnd comes last, when nothing is held or active any more, so it may start a new period.
void KeepAwakeController::expire() {
    release();
    setActive(std::nullopt);
    if (onEnd)
        onEnd();
}

}  // namespace quillmoor

#include "moc_keep_awake_controller.cpp"
