// GeoClue2 as the app talks to it, on the bus of a test (or a trial run): the manager with
// its accuracy level and clients, a client's Start answered as told, and fixes sent as
// LocationUpdated once the client starts. Every call is printed on its own line, and
// "ready" once the service is on the bus.
//
// fake_geoclue [--address <bus>] [--level N] [--start ok|denied|error]
//              [--fix <latitude>,<longitude>,<accuracy m>,<age s>]...
// Without --address the system bus (DBUS_SYSTEM_BUS_ADDRESS) is used.

#include <cstdio>

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QTimer>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusVariant>
#include <QtDBus/QDBusVirtualObject>

namespace {

struct GeoClueStamp {
    quint64 seconds = 0;
    quint64 microseconds = 0;
};

QDBusArgument& operator<<(QDBusArgument& argument, const GeoClueStamp& stamp) {
    argument.beginStructure();
    argument << stamp.seconds << stamp.microseconds;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, GeoClueStamp& stamp) {
    argument.beginStructure();
    argument >> stamp.seconds >> stamp.microseconds;
    argument.endStructure();
    return argument;
}

}  // namespace

Q_DECLARE_METATYPE(GeoClueStamp)

namespace {

struct Fix {
    double latitude = 0;
    double longitude = 0;
    double accuracy = 0;
    double age = 0;
};

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

class FakeGeoClue : public QDBusVirtualObject {
public:
    FakeGeoClue(QDBusConnection bus, unsigned level, QString start, QList<Fix> fixes)
        : m_bus(std::move(bus)), m_level(level), m_start(std::move(start)), m_fixes(std::move(fixes)) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString path = message.path();
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        if (message.interface() == QLatin1StringView("org.freedesktop.DBus.Properties")) {
            if (member == QLatin1StringView("Get") && args.value(1).toString() == u"AvailableAccuracyLevel") {
                say(QStringLiteral("Get AvailableAccuracyLevel"));
                connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(m_level)))));
                return true;
            }
            if (member == QLatin1StringView("Set")) {
                const QVariant value = qvariant_cast<QDBusVariant>(args.value(2)).variant();
                say(QStringLiteral("Set %1 %2").arg(args.value(1).toString(), value.toString()));
                connection.send(message.createReply());
                return true;
            }
            if (member == QLatin1StringView("GetAll") && path.startsWith(u"/org/freedesktop/GeoClue2/Location/")) {
                const Fix fix = m_fixes.value(path.section(u'/', -1).toInt());
                const double at = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - fix.age;
                QVariantMap properties;
                properties.insert(QStringLiteral("Latitude"), fix.latitude);
                properties.insert(QStringLiteral("Longitude"), fix.longitude);
                properties.insert(QStringLiteral("Accuracy"), fix.accuracy);
                properties.insert(QStringLiteral("Timestamp"),
                                  QVariant::fromValue(GeoClueStamp{quint64(at), quint64((at - quint64(at)) * 1e6)}));
                connection.send(message.createReply(QVariant::fromValue(properties)));
                return true;
            }
            return false;
        }
        if (member == QLatin1StringView("CreateClient")) {
            say(QStringLiteral("CreateClient"));
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(kClient))));
            return true;
        }
        if (member == QLatin1StringView("DeleteClient")) {
            say(QStringLiteral("DeleteClient"));
            connection.send(message.createReply());
            return true;
        }
        if (member == QLatin1StringView("Start")) {
            say(QStringLiteral("Start"));
            if (m_start == u"denied") {
                connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                                         QStringLiteral("Not allowed")));
                return true;
            }
            if (m_start == u"error") {
                connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                                         QStringLiteral("No source")));
                return true;
            }
            connection.send(message.createReply());
            for (qsizetype i = 0; i < m_fixes.size(); ++i) {
                QDBusMessage updated = QDBusMessage::createSignal(kClient, QStringLiteral("org.freedesktop.GeoClue2.Client"),
                                                                  QStringLiteral("LocationUpdated"));
                updated << QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))
                        << QVariant::fromValue(
                               QDBusObjectPath(QStringLiteral("/org/freedesktop/GeoClue2/Location/%1").arg(i)));
                m_bus.send(updated);
            }
            return true;
        }
        if (member == QLatin1StringView("Stop")) {
            say(QStringLiteral("Stop"));
            connection.send(message.createReply());
            return true;
        }
        return false;
    }

private:
    static constexpr QLatin1StringView kClientPath{"/org/freedesktop/GeoClue2/Client/1"};
    const QString kClient = QString(kClientPath);
    QDBusConnection m_bus;
    unsigned m_level;
    QString m_start;
    QList<Fix> m_fixes;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qDBusRegisterMetaType<GeoClueStamp>();
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("address"), QStringLiteral("bus address"), QStringLiteral("address")});
    parser.addOption({QStringLiteral("level"), QStringLiteral("accuracy level"), QStringLiteral("level"),
                      QStringLiteral("5")});
    parser.addOption({QStringLiteral("start"), QStringLiteral("ok, denied or error"), QStringLiteral("answer"),
                      QStringLiteral("ok")});
    parser.addOption({QStringLiteral("fix"), QStringLiteral("latitude,longitude,accuracy,age"), QStringLiteral("fix")});
    parser.process(app);

    QList<Fix> fixes;
    for (const QString& text : parser.values(QStringLiteral("fix"))) {
        const QStringList parts = text.split(u',');
        if (parts.size() != 4) {
            std::fprintf(stderr, "fake_geoclue: a fix is latitude,longitude,accuracy,age\n");
            return 2;
        }
        fixes.append({parts[0].toDouble(), parts[1].toDouble(), parts[2].toDouble(), parts[3].toDouble()});
    }
    QDBusConnection bus = parser.isSet(QStringLiteral("address"))
                              ? QDBusConnection::connectToBus(parser.value(QStringLiteral("address")),
                                                              QStringLiteral("fake-geoclue"))
                              : QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "fake_geoclue: no bus\n");
        return 1;
    }
    FakeGeoClue service(bus, parser.value(QStringLiteral("level")).toUInt(), parser.value(QStringLiteral("start")),
                        fixes);
    if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/GeoClue2"), &service,
                                   QDBusConnection::SubPath) ||
        !bus.registerService(QStringLiteral("org.freedesktop.GeoClue2"))) {
        std::fprintf(stderr, "fake_geoclue: cannot take the GeoClue name\n");
        return 1;
    }
    say(QStringLiteral("ready"));
    return app.exec();
}
