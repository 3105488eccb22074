#pragma once

// Tells when the user leaves the machine (screen locked, login session switched away)
// and comes back. The desktop form listens to logind and the screen savers on D-Bus;
// without a bus it simply never reports anything.

#include <memory>

#include <QtCore/QObject>

class QDBusConnection;

namespace quillmoor {

class SessionPresence : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionPresence)

public:
    ~SessionPresence() override;

    // The desktop's presence source. Never null, also when no bus can be reached.
    static std::unique_ptr<SessionPresence> system(QObject* parent = nullptr);
    // The same source on the given system and session bus connections.
    static std::unique_ptr<SessionPresence> onBuses(const QDBusConnection& system, const QDBusConnection& session,
                                                    QObject* parent = nullptr);

Q_SIGNALS:
    // True when the user has left, false when they are back. Several sources may report
    // the same change, so a value can repeat.
    void awayChanged(bool away);
    // logind reports the login session inactive (switched away; a lock is not a switch).
    void sessionDeactivated();

protected:
    explicit SessionPresence(QObject* parent = nullptr);
};

}  // namespace quillmoor
