/*
 * Turns logind and screen saver signals on D-Bus into awayChanged and sessionDeactivated.
 * Construction subscribes to the screen savers on the session bus, then starts a chain of
 * asynchronous calls on the system bus: session id, object path, signal subscriptions, and last a
 * read of the current state. Replies and signals arrive through the event loop, so nothing is
 * emitted while the constructor runs. The logind slots and the final read share m_active, m_locked
 * and m_changedSeen, and that flag makes a signal win over a slower start-up reply.
 */
#include "app/platform/session_presence.h"

#include <utility>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#include <QtDBus/QDBusVariant>

#include "app/platform/dbus_call.h"

namespace quillmoor {

SessionPresence::SessionPresence(QObject* parent) : QObject(parent) {}

SessionPresence::~SessionPresence() = default;

namespace {

const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kLoginManager = QStringLiteral("org.freedesktop.login1.Manager");
// Serves both as the interface of the Lock and Unlock signals and as the interface argument that
// selects the session's properties in Get, GetAll and PropertiesChanged.
const QString kLoginSession = QStringLiteral("org.freedesktop.login1.Session");
// logind resolves "auto" to the caller's session for calls, but it sends the session's
// signals from the session's own path, so that path is looked up first.
const QString kAutoSessionPath = QStringLiteral("/org/freedesktop/login1/session/auto");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// The look-up runs in the background; it only has to fail in reasonable time. A busy
// machine can keep the app off its processor for longer than a second, so only a logind
// that does not answer for D-Bus's usual 25 s makes it fail.
constexpr int kPresenceCallTimeoutMs = 25'000;

// logind's session object and the freedesktop and GNOME screen savers.
class DBusSessionPresence final : public SessionPresence {
    Q_OBJECT

public:
    DBusSessionPresence(const QDBusConnection& system, const QDBusConnection& session, QObject* parent)
        : SessionPresence(parent), m_system(system), m_session(session) {
        // The two buses are independent: with only one connected, that one's sources still report.
        if (m_session.isConnected()) {
            const QString freedesktop = QStringLiteral("org.freedesktop.ScreenSaver");
            const QString gnome = QStringLiteral("org.gnome.ScreenSaver");
            const QString activeChanged = QStringLiteral("ActiveChanged");
            listen(m_session, freedesktop, QStringLiteral("/org/freedesktop/ScreenSaver"), freedesktop, activeChanged,
                   SLOT(screenSaverChanged(bool)));
            listen(m_session, gnome, QStringLiteral("/org/gnome/ScreenSaver"), gnome, activeChanged,
                   SLOT(screenSaverChanged(bool)));
        }
        if (m_system.isConnected())
            findSession();
    }

    ~DBusSessionPresence() override {
        for (const Listening& l : std::as_const(m_listening)) {
            // A QDBusConnection copy refers to the same underlying connection, so this removes the
            // match made in listen(). The arguments must equal the ones given to connect.
            QDBusConnection bus = l.system ? m_system : m_session;
            bus.disconnect(l.service, l.path, l.interface, l.name, this, l.slot);
        }
    }

private Q_SLOTS:
    // Sets the flag before emitting, so a readSession() reply still on its way is dropped instead
    // of contradicting this newer signal.
    void sessionLocked() {
        m_changedSeen = true;
        Q_EMIT awayChanged(true);
    }
    void sessionUnlocked() {
        m_changedSeen = true;
        Q_EMIT awayChanged(false);
    }
    // Passed straight on: no screen saver state is kept, and m_changedSeen is left alone because
    // it concerns logind's signals only.
    void screenSaverChanged(bool active) { Q_EMIT awayChanged(active); }

    void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&) {
        // The signal is sent for whichever interface on the session's path has changed, so the
        // others are filtered out here.
        if (interface != kLoginSession)
            return;
        // The session is away while it is inactive or logind records its screen as locked.
        bool known = false;
        const auto active = changed.constFind(QStringLiteral("Active"));
        // A property that is absent or not a bool is ignored, and the field keeps its earlier
        // value.
        if (active != changed.constEnd() && active->metaType().id() == QMetaType::Bool) {
            m_active = active->toBool();
            known = true;
            // Goes out before the awayChanged(true) that follows below for the same signal.
            if (!m_active)
                Q_EMIT sessionDeactivated();
        }
        const auto locked = changed.constFind(QStringLiteral("LockedHint"));
        if (locked != changed.constEnd() && locked->metaType().id() == QMetaType::Bool) {
            m_locked = locked->toBool();
            known = true;
        }
        if (known) {
            m_changedSeen = true;
            // Combines the new value with the remembered one: with m_active true, LockedHint true
            // gives false || true, so away; a later LockedHint false gives false || false, so
            // back.
            Q_EMIT awayChanged(!m_active || m_locked);
        }
    }

private:
    // Keeps what the destructor needs to undo one subscription. The slot pointer comes from
    // SLOT(), a string literal, so it stays valid without a copy.
    struct Listening {
        bool system;
        QString service;
        QString path;
        QString interface;
        QString name;
        const char* slot;
    };

    // Pass m_system or m_session itself, not a copy: the bus is told apart by address. Slots are
    // matched by their text at run time, so a renamed slot still compiles, but connect returns
    // false and nothing is recorded.
    void listen(QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
                const QString& name, const char* slot) {
        if (bus.connect(service, path, interface, name, this, slot))
            m_listening.append({&bus == &m_system, service, path, interface, name, slot});
    }

    // Session id of "auto", then the session's object path, then its signals.
    void findSession() {
        QDBusMessage get = QDBusMessage::createMethodCall(kLogin, kAutoSessionPath, kProperties, QStringLiteral("Get"));
        get << kLoginSession << QStringLiteral("Id");
        // Keeps the bus from starting logind for this call; where it is not running, the call
        // fails and the user counts as away.
        get.setAutoStartService(false);
        // Parented to this object, so destroying it also destroys the watcher and the lambda
        // cannot run afterwards.
        auto* watcher = new QDBusPendingCallWatcher(DBusCall::send(m_system, get, kPresenceCallTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
            // Deferred, because the watcher is still emitting finished at this point.
            done->deleteLater();
            const QDBusPendingReply<QDBusVariant> reply = *done;
            const QString id = reply.isError() ? QString() : reply.value().variant().toString();
            // Without a login session of its own the app counts the user as away.
            if (id.isEmpty()) {
                Q_EMIT awayChanged(true);
                return;
            }
            QDBusMessage lookUp =
                QDBusMessage::createMethodCall(kLogin, kLoginManagerPath, kLoginManager, QStringLiteral("GetSession"));
            lookUp << id;
            lookUp.setAutoStartService(false);
            auto* next = new QDBusPendingCallWatcher(DBusCall::send(m_system, lookUp, kPresenceCallTimeoutMs), this);
            connect(next, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* found) {
                found->deleteLater();
                const QDBusPendingReply<QDBusObjectPath> path = *found;
                if (path.isError() || path.value().path().isEmpty()) {
                    Q_EMIT awayChanged(true);
                    return;
                }
                // Subscribes before reading, so a change during the read still arrives as a signal
                // and overrides the reply.
                listenToSession(path.value().path());
                readSession(path.value().path());
            });
        });
    }

    void listenToSession(const QString& path) {
        listen(m_system, kLogin, path, kLoginSession, QStringLiteral("Lock"), SLOT(sessionLocked()));
        listen(m_system, kLogin, path, kLoginSession, QStringLiteral("Unlock"), SLOT(sessionUnlocked()));
        listen(m_system, kLogin, path, kProperties, QStringLiteral("PropertiesChanged"),
               SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
    }

    // The lock state at start: the session's Active and LockedHint, unless a change
    // signal has already said more recently.
    void readSession(const QString& path) {
        QDBusMessage getAll = QDBusMessage::createMethodCall(kLogin, path, kProperties, QStringLiteral("GetAll"));
        getAll << kLoginSession;
        getAll.setAutoStartService(false);
        auto* watcher = new QDBusPendingCallWatcher(DBusCall::send(m_system, getAll, kPresenceCallTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
            done->deleteLater();
            const QDBusPendingReply<QVariantMap> reply = *done;
            // A failed read emits nothing; the subscriptions made before it stay in place.
            if (reply.isError() || m_changedSeen)
                return;
            const QVariantMap properties = reply.value();
            const QVariant active = properties.value(QStringLiteral("Active"));
            const QVariant locked = properties.value(QStringLiteral("LockedHint"));
            if (active.metaType().id() == QMetaType::Bool)
                m_active = active.toBool();
            if (locked.metaType().id() == QMetaType::Bool)
                m_locked = locked.toBool();
            Q_EMIT awayChanged(!m_active || m_locked);
        });
    }

    QDBusConnection m_system;
    QDBusConnection m_session;
    QList<Listening> m_listening;
    // Set by the logind slots and not cleared again; it only matters until the readSession() reply
    // has come.
    bool m_changedSeen = false;
    // The starting values mean present (!true || false is false), and they stand in for a property
    // the first reply lacks.
    bool m_active = true;
    bool m_locked = false;
};

}  // namespace

std::unique_ptr<SessionPresence> SessionPresence::system(QObject* parent) {
    return onBuses(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), parent);
}

std::unique_ptr<SessionPresence> SessionPresence::onBuses(const QDBusConnection& system,
                                                          const QDBusConnection& session, QObject* parent) {
    return std::make_unique<DBusSessionPresence>(system, session, parent);
}

}  // namespace quillmoor

#include "session_presence.moc"

#include "moc_session_presence.cpp"
