// A chatty media player on a test's bus: it owns "org.mpris.MediaPlayer2.flood", answers
// the properties of the root and player interfaces, and on command sends change signals
// about a thousand a second, as some players do. Commands, one a line on standard input:
//
//   owner N     N signals from the player; its title is "owner <n>" after its n-th signal
//               of all floods
//   impostor N  N signals of the same kind from a second connection that owns no name
//   storm       signals from the player as fast as the bus takes them, as "owner" names
//               them, until "calm"; prints "storming" once the first ones are out
//   calm        ends the storm, then as after a flood
//   churn N     N times: a connection of its own joins the bus, takes and gives back a
//               name no player has, and leaves; prints "churned N"
//   reconnect N the player leaves the bus and comes back on a new connection every
//               20 ms, N times, sending a change signal each millisecond meanwhile;
//               prints "reconnected <n>" with n as "owner" names it
//   reads       prints "reads <count>": the player properties read so far
//   tell        prints "telling", then "read <count>" at each read of the player properties
//               from then on
//
// After a flood the same connection sends app.quillmoor.FloodTest.Flooded on the
// player's path, so a listener knows every signal before it has arrived, and
// "flooded <n>" is printed. "ready" is printed once the player is on the bus.
//
// fake_mpris_flood --address <bus>

#include <cstdio>
#include <memory>

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusVirtualObject>

#include <unistd.h>

namespace {

const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");

void say(const QByteArray& line) {
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

class FloodingPlayer : public QDBusVirtualObject {
public:
    QString title = QStringLiteral("owner 0");
    int announced = 0;
    int reads = 0;
    bool tell = false;

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QStringLiteral("org.freedesktop.DBus.Properties") ||
            message.member() != QStringLiteral("GetAll"))
            return false;
        QVariantMap properties;
        if (message.arguments().value(0).toString() == QStringLiteral("org.mpris.MediaPlayer2")) {
            properties.insert(QStringLiteral("Identity"), QStringLiteral("Flood"));
            properties.insert(QStringLiteral("DesktopEntry"), QStringLiteral("flood"));
        } else {
            ++reads;
            if (tell)
                say("read " + QByteArray::number(reads));
            const QVariantMap metadata{
                {QStringLiteral("mpris:trackid"),
                 QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/Track/1")))},
                {QStringLiteral("xesam:title"), title},
                {QStringLiteral("xesam:artist"), QStringList{QStringLiteral("Band")}},
                {QStringLiteral("mpris:length"), qlonglong(200'000'000)},
            };
            properties.insert(QStringLiteral("Metadata"), metadata);
            properties.insert(QStringLiteral("PlaybackStatus"), QStringLiteral("Playing"));
            // Its position moves with every change, so every read finds something new.
            properties.insert(QStringLiteral("Position"), qlonglong(announced) * 1000);
        }
        connection.send(message.createReply(QVariant::fromValue(properties)));
        return true;
    }
};

// Sends `count` change signals on `bus`, ten every 10 ms, then the marker; `own` when
// they are the player's, which then changes its title with each.
void flood(QDBusConnection bus, int count, FloodingPlayer& player, bool own) {
    auto* timer = new QTimer;
    auto sent = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [bus, count, &player, own, timer, sent]() mutable {
        for (int i = 0; i < 10 && *sent < count; ++i) {
            ++*sent;
            if (own)
                player.title = QStringLiteral("owner %1").arg(++player.announced);
            QDBusMessage signal = QDBusMessage::createSignal(kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                             QStringLiteral("PropertiesChanged"));
            // What players send when the position or the track moves.
            signal << QStringLiteral("org.mpris.MediaPlayer2.Player")
                   << QVariantMap{{QStringLiteral("Position"), qlonglong(*sent) * 1000}} << QStringList{};
            bus.send(signal);
        }
        if (*sent < count)
            return;
        timer->stop();
        timer->deleteLater();
        bus.send(QDBusMessage::createSignal(kPath, QStringLiteral("app.quillmoor.FloodTest"), QStringLiteral("Flooded")));
        say("flooded " + QByteArray::number(player.announced));
    });
    timer->start(10);
}

// Sends signals as fast as the bus takes them, in batches that each wait for the bus
// daemon's answer to a ping, so no more than a batch is ever queued here.
class Storm {
public:
    Storm(QDBusConnection bus, FloodingPlayer& player) : m_bus(std::move(bus)), m_player(player) {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { batch(); });
    }
    void start() {
        if (m_timer.isActive())
            return;
        m_timer.start();
        batch();
        say("storming");
    }
    void stop() {
        if (!m_timer.isActive())
            return;
        m_timer.stop();
        m_bus.send(QDBusMessage::createSignal(kPath, QStringLiteral("app.quillmoor.FloodTest"), QStringLiteral("Flooded")));
        say("flooded " + QByteArray::number(m_player.announced));
    }

private:
    void batch() {
        for (int i = 0; i < 200; ++i) {
            m_player.title = QStringLiteral("owner %1").arg(++m_player.announced);
            QDBusMessage signal = QDBusMessage::createSignal(kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                             QStringLiteral("PropertiesChanged"));
            signal << QStringLiteral("org.mpris.MediaPlayer2.Player")
                   << QVariantMap{{QStringLiteral("Position"), qlonglong(m_player.announced) * 1000}} << QStringList{};
            m_bus.send(signal);
        }
        m_bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                  QStringLiteral("/org/freedesktop/DBus"),
                                                  QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
    }

    QDBusConnection m_bus;
    FloodingPlayer& m_player;
    QTimer m_timer;
};

const QString kName = QStringLiteral("org.mpris.MediaPlayer2.flood");

// Connections opening and closing, each taking and giving back a name: what some programs
// do all day, none of it a player's.
void churn(const QString& address, int rounds, const QDBusConnection& marker) {
    for (int i = 0; i < rounds; ++i) {
        const QString name = QStringLiteral("flood-churn-%1").arg(i);
        {
            QDBusConnection passing = QDBusConnection::connectToBus(address, name);
            passing.registerService(QStringLiteral("org.example.Churn"));
            passing.unregisterService(QStringLiteral("org.example.Churn"));
        }
        QDBusConnection::disconnectFromBus(name);
    }
    marker.send(QDBusMessage::createSignal(kPath, QStringLiteral("app.quillmoor.FloodTest"), QStringLiteral("Flooded")));
    say("churned " + QByteArray::number(rounds));
}

// The player hopping from connection to connection, chattering all the while.
class Reconnector {
public:
    Reconnector(QString address, QDBusConnection first, FloodingPlayer& player)
        : m_address(std::move(address)), m_current(std::move(first)), m_player(player) {
        m_hop.setInterval(20);
        QObject::connect(&m_hop, &QTimer::timeout, [this] { hop(); });
        m_chatter.setInterval(1);
        QObject::connect(&m_chatter, &QTimer::timeout, [this] { chatter(); });
    }
    void start(int rounds) {
        m_left = rounds;
        m_hop.start();
        m_chatter.start();
        hop();
    }

private:
    void hop() {
        if (m_left == 0) {
            m_hop.stop();
            m_chatter.stop();
            m_current.send(
                QDBusMessage::createSignal(kPath, QStringLiteral("app.quillmoor.FloodTest"), QStringLiteral("Flooded")));
            say("reconnected " + QByteArray::number(m_player.announced));
            return;
        }
        --m_left;
        // Gives the name back first, so the next connection takes it at once.
        m_current.unregisterService(kName);
        m_current.unregisterObject(kPath);
        const QString old = m_current.name();
        m_current = QDBusConnection::connectToBus(m_address, QStringLiteral("flood-hop-%1").arg(++m_hops));
        if (old.startsWith(QStringLiteral("flood-hop-")))
            QDBusConnection::disconnectFromBus(old);
        m_current.registerVirtualObject(kPath, &m_player);
        m_current.registerService(kName);
    }
    void chatter() {
        m_player.title = QStringLiteral("owner %1").arg(++m_player.announced);
        QDBusMessage signal = QDBusMessage::createSignal(kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        signal << QStringLiteral("org.mpris.MediaPlayer2.Player")
               << QVariantMap{{QStringLiteral("Position"), qlonglong(m_player.announced) * 1000}} << QStringList{};
        m_current.send(signal);
    }

    QString m_address;
    QDBusConnection m_current;
    FloodingPlayer& m_player;
    QTimer m_hop;
    QTimer m_chatter;
    int m_left = 0;
    int m_hops = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("address"), QStringLiteral("bus address"), QStringLiteral("address")});
    parser.process(app);
    const QString address = parser.value(QStringLiteral("address"));
    QDBusConnection owner = QDBusConnection::connectToBus(address, QStringLiteral("flood-owner"));
    QDBusConnection impostor = QDBusConnection::connectToBus(address, QStringLiteral("flood-impostor"));
    if (!owner.isConnected() || !impostor.isConnected()) {
        std::fprintf(stderr, "fake_mpris_flood: no bus\n");
        return 1;
    }
    FloodingPlayer player;
    if (!owner.registerVirtualObject(kPath, &player) ||
        !owner.registerService(QStringLiteral("org.mpris.MediaPlayer2.flood"))) {
        std::fprintf(stderr, "fake_mpris_flood: cannot take the player's name\n");
        return 1;
    }
    Storm storm(owner, player);
    Reconnector reconnector(address, owner, player);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char chunk[256];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            app.quit();
            return;
        }
        pending.append(chunk, n);
        qsizetype newline;
        while ((newline = pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> words = pending.left(newline).trimmed().split(' ');
            pending.remove(0, newline + 1);
            const int count = words.value(1).toInt();
            if (words.value(0) == "owner")
                flood(owner, count, player, true);
            else if (words.value(0) == "impostor")
                flood(impostor, count, player, false);
            else if (words.value(0) == "storm")
                storm.start();
            else if (words.value(0) == "calm")
                storm.stop();
            else if (words.value(0) == "tell") {
                player.tell = true;
                say("telling");
            }
            else if (words.value(0) == "churn")
                churn(address, count, owner);
            else if (words.value(0) == "reconnect")
                reconnector.start(count);
            else if (words.value(0) == "reads")
                say("reads " + QByteArray::number(player.reads));
        }
    });
    say("ready");
    return app.exec();
}
