// A stand-in for the flight service on 127.0.0.1, for trying the Flights module by hand:
// every request gets a fresh live board around the given centre, with two aircraft from
// the start and one more arriving every 45 s (up to twelve). Any path other than the
// board's answers 404, so the aircraft links open a plain "not found" page.
//
//   fake_flight_board --port 8931 --centre 53.35,-6.26

#include <cmath>

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTextStream>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

namespace {

constexpr double kDegreesPerKm = 1 / 111.19492664455873;
constexpr double kArrivalSeconds = 45;
constexpr int kMostAircraft = 12;

QByteArray board(double latitude, double longitude, double started) {
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    const int count = std::min(kMostAircraft, 2 + int((now - started) / kArrivalSeconds));
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        // Spread over the 5 km circle, each in its own direction.
        const double km = 0.6 + (i % 8) * 0.55;
        const double bearing = i * 137.5 * M_PI / 180;
        const double north = km * std::cos(bearing) * kDegreesPerKm;
        const double east = km * std::sin(bearing) * kDegreesPerKm / std::cos(latitude * M_PI / 180);
        rows.append(QJsonArray{QStringLiteral("a%1").arg(i, 5, 10, QLatin1Char('0')), latitude + north,
                               longitude + east, 1, 0, 1500 + 500 * i, QStringLiteral("A320"),
                               QStringLiteral("TST%1").arg(i + 1)});
    }
    const QJsonObject object{
        {QStringLiteral("ok"), true},
        {QStringLiteral("schemaVersion"), 1},
        {QStringLiteral("kind"), QStringLiteral("island-board")},
        {QStringLiteral("cols"), QJsonArray{QStringLiteral("hex"), QStringLiteral("lat"), QStringLiteral("lon"),
                                            QStringLiteral("age"), QStringLiteral("gnd"), QStringLiteral("alt"),
                                            QStringLiteral("typ"), QStringLiteral("cs")}},
        {QStringLiteral("rows"), rows},
        {QStringLiteral("generatedAt"), now * 1000},
        {QStringLiteral("ageSec"), 1},
        {QStringLiteral("relayedAgeSec"), 1},
        {QStringLiteral("status"), QStringLiteral("live")},
        {QStringLiteral("stale"), false},
        {QStringLiteral("centre"), QJsonObject{{QStringLiteral("lat"), latitude}, {QStringLiteral("lon"), longitude}}},
        {QStringLiteral("radiusNm"), 30},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any)."), QStringLiteral("port"),
                      QStringLiteral("0")});
    parser.addOption({QStringLiteral("centre"), QStringLiteral("The board's centre, latitude,longitude."),
                      QStringLiteral("lat,lon"), QStringLiteral("53.35,-6.26")});
    parser.process(app);
    const QStringList centre = parser.value(QStringLiteral("centre")).split(QLatin1Char(','));
    bool latitudeOK = false;
    bool longitudeOK = false;
    const double latitude = centre.value(0).toDouble(&latitudeOK);
    const double longitude = centre.value(1).toDouble(&longitudeOK);
    if (centre.size() != 2 || !latitudeOK || !longitudeOK) {
        QTextStream(stderr) << "--centre takes latitude,longitude\n";
        return 2;
    }
    const double started = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;

    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, quint16(parser.value(QStringLiteral("port")).toUInt()))) {
        QTextStream(stderr) << server.errorString() << '\n';
        return 1;
    }
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            auto* buffer = new QByteArray;
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
                delete buffer;
                socket->deleteLater();
            });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [=] {
                buffer->append(socket->readAll());
                if (!buffer->contains("\r\n\r\n"))
                    return;
                const QByteArray line = buffer->left(buffer->indexOf("\r\n"));
                const bool isBoard = line.startsWith("GET /api/island/board ");
                const QByteArray body = isBoard ? board(latitude, longitude, started) : QByteArray("not found");
                QByteArray answer = isBoard ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n";
                answer += "Content-Type: " + QByteArray(isBoard ? "application/json" : "text/plain") + "\r\n";
                answer += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
                socket->write(answer + body);
                socket->disconnectFromHost();
            });
        }
    });
    QTextStream(stdout) << "http://127.0.0.1:" << server.serverPort() << Qt::endl;
    return app.exec();
}
