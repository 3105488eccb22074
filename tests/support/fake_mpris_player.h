#pragma once

// A media player as MPRIS shows it on a test's own bus: its own connection owns
// "org.mpris.MediaPlayer2.<suffix>" and answers the properties of the root and player
// interfaces at /org/mpris/MediaPlayer2, records the commands it is sent, and can stay
// silent, refuse every request, or hold its reads until the test lets them go.

#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusVariant>
#include <QtDBus/QDBusVirtualObject>

namespace quillmoor::testing {

class FakeMprisPlayer : public QDBusVirtualObject {
public:
    enum class Mode : quint8 { answers, silent, refuses, holdsReads };

    struct Track {
        QString title;
        QStringList artists;
        QString album;
        QString status = QStringLiteral("Playing");  // "Playing", "Paused", "Stopped"
        qlonglong position = 0;                        // µs
        qlonglong length = 0;                          // µs
        QString trackId = QStringLiteral("/org/mpris/MediaPlayer2/Track/1");
        // More metadata entries, as players add them ("mpris:artUrl", …).
        QVariantMap more;
    };

    FakeMprisPlayer(QDBusConnection bus, QString suffix, QString identity, QString desktopEntry)
        : m_bus(std::move(bus)),
          m_name(QStringLiteral("org.mpris.MediaPlayer2.") + suffix),
          m_identity(std::move(identity)),
          m_desktopEntry(std::move(desktopEntry)) {}
    ~FakeMprisPlayer() override { leave(); }

    bool join() {
        return m_bus.registerVirtualObject(QStringLiteral("/org/mpris/MediaPlayer2"), this) &&
               m_bus.registerService(m_name);
    }
    void leave() {
        m_bus.unregisterService(m_name);
        m_bus.unregisterObject(QStringLiteral("/org/mpris/MediaPlayer2"));
    }

    const QString& name() const { return m_name; }
    QString uniqueName() const { return m_bus.baseService(); }
    QDBusConnection& bus() { return m_bus; }
    Track track;
    Mode mode = Mode::answers;
    // Every Player method call: its name and arguments.
    QList<QPair<QString, QVariantList>> commands;
    int reads = 0;
    // Every GetAll of the root interface (the player's identity), answered or not.
    int identityReads = 0;
    // Every request of any kind.
    int requests = 0;

    // Answers the reads held so far, as they stand now, and answers at once from then on.
    void release() {
        mode = Mode::answers;
        const QList<QDBusMessage> held = std::exchange(m_held, {});
        for (const QDBusMessage& message : held)
            handleMessage(message, m_bus);
    }

    // Answers what it has left unanswered so far in `silent` mode with the error the bus
    // itself gives when a caller's time-out runs out, and stays silent.
    void timeOutUnanswered() {
        const QList<QDBusMessage> unanswered = std::exchange(m_unanswered, {});
        for (const QDBusMessage& message : unanswered)
            m_bus.send(message.createErrorReply(QDBusError::NoReply, QStringLiteral("Did not receive a reply")));
    }

    // The player says something changed, as players do.
    void announce() {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/mpris/MediaPlayer2"),
                                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        signal << QStringLiteral("org.mpris.MediaPlayer2.Player") << QVariantMap{} << QStringList{};
        m_bus.send(signal);
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        ++requests;
        if (message.member() == QStringLiteral("GetAll") &&
            message.arguments().value(0).toString() == QStringLiteral("org.mpris.MediaPlayer2"))
            ++identityReads;
        if (mode == Mode::silent) {
            // Never answered; kept only so a test can let the time-out run out.
            m_unanswered.append(message);
            return true;
        }
        if (mode == Mode::holdsReads && message.member() == QStringLiteral("GetAll") &&
            message.arguments().value(0).toString() == QStringLiteral("org.mpris.MediaPlayer2.Player")) {
            --requests;
            m_held.append(message);
            return true;
        }
        if (mode == Mode::refuses) {
            connection.send(message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("Not for you")));
            return true;
        }
        const QString interface = message.interface();
        if (interface == QStringLiteral("org.freedesktop.DBus.Properties") &&
            message.member() == QStringLiteral("GetAll")) {
            const QString of = message.arguments().value(0).toString();
            QVariantMap properties;
            if (of == QStringLiteral("org.mpris.MediaPlayer2")) {
                properties.insert(QStringLiteral("Identity"), m_identity);
                properties.insert(QStringLiteral("DesktopEntry"), m_desktopEntry);
            } else {
                ++reads;
                QVariantMap metadata = track.more;
                metadata.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(track.trackId)));
                metadata.insert(QStringLiteral("xesam:title"), track.title);
                metadata.insert(QStringLiteral("xesam:artist"), track.artists);
                metadata.insert(QStringLiteral("xesam:album"), track.album);
                metadata.insert(QStringLiteral("mpris:length"), track.length);
                properties.insert(QStringLiteral("Metadata"), metadata);
                properties.insert(QStringLiteral("PlaybackStatus"), track.status);
                properties.insert(QStringLiteral("Position"), track.position);
            }
            connection.send(message.createReply(QVariant::fromValue(properties)));
            return true;
        }
        if (interface == QStringLiteral("org.mpris.MediaPlayer2.Player")) {
            commands.append({message.member(), message.arguments()});
            connection.send(message.createReply());
            return true;
        }
        return false;
    }

private:
    QDBusConnection m_bus;
    QString m_name;
    QString m_identity;
    QString m_desktopEntry;
    QList<QDBusMessage> m_held;
    QList<QDBusMessage> m_unanswered;
};

}  // namespace quillmoor::testing
