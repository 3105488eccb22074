#include "app/shell/instance_link.h"

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include "app/platform/shell_logging.h"

namespace quillmoor {

namespace {

constexpr int kConnectBound = 1000;  // ms
constexpr char kBuffer[] = "buffer";

// Whether the socket's peer runs as our own user.
bool ownUser(const QLocalSocket* socket) {
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        size != sizeof(peer))
        return false;
    return peer.uid == geteuid();
}

}  // namespace

QString InstanceLink::socketPath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QStringLiteral("/quillmoor.sock");
}

QStringList InstanceLink::links(const QStringList& arguments) {
    QStringList found;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument.startsWith(QLatin1Char('-')) || !argument.contains(QStringLiteral("://")))
            continue;
        const QUrl url(argument, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            found.append(argument);
    }
    return found;
}

bool InstanceLink::handOff(const QStringList& messages, const QString& path) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kConnectBound))
        return false;
    QByteArray payload;
    for (const QString& message : messages)
        payload += message.toUtf8() + '\n';
    if (payload.size() > kMaxMessage)
        return false;
    if (socket.write(payload) != payload.size())
        return false;
    socket.flush();
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(kPeerBound.count())))
            return false;
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(int(kPeerBound.count()));
    return true;
}

InstanceLink::InstanceLink(QObject* parent) : QObject(parent) {}

InstanceLink::~InstanceLink() = default;

bool InstanceLink::serving() const {
    return m_server && m_server->isListening();
}

bool InstanceLink::serve(const QString& path) {
    // Qt binds a private socket and renames it over the path, which would take the
    // socket from an app that is running: an existing one is tried first, and removed
    // only when this second connection attempt fails too.
    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(kConnectBound)) {
            probe.abort();
            return false;
        }
        QLocalServer::removeServer(path);
    }
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server.get(), &QLocalServer::newConnection, this, &InstanceLink::accept);
    if (m_server->listen(path))
        return true;
    qCWarning(lcApp, "Could not serve links at %s: %s", qUtf8Printable(path), qUtf8Printable(m_server->errorString()));
    m_server.reset();
    return false;
}

void InstanceLink::accept() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!ownUser(socket)) {
            qCWarning(lcApp, "Refused a link from another user");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A peer that does not finish in time is dropped with what it sent unread.
        QTimer::singleShot(kPeerBound, socket, [socket] {
            socket->setProperty(kBuffer, QByteArray());
            socket->abort();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            QByteArray buffer = socket->property(kBuffer).toByteArray() + socket->read(kMaxMessage + 1);
            if (buffer.size() > kMaxMessage) {
                qCWarning(lcApp, "Refused a link message over %lld bytes", kMaxMessage);
                socket->setProperty(kBuffer, QByteArray());
                socket->abort();
                return;
            }
            socket->setProperty(kBuffer, buffer);
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { finish(socket); });
        if (socket->bytesAvailable() > 0)
            Q_EMIT socket->readyRead();
    }
}

void InstanceLink::finish(QLocalSocket* socket) {
    QByteArray buffer = socket->property(kBuffer).toByteArray() + socket->readAll();
    socket->setProperty(kBuffer, QByteArray());
    socket->deleteLater();
    if (buffer.size() > kMaxMessage)
        return;
    QStringList urls;
    bool reopen = false;
    for (const QByteArray& line : buffer.split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.isEmpty())
            continue;
        if (text == QLatin1String(kReopen)) {
            reopen = true;
            continue;
        }
        const QUrl url(text, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            urls.append(text);
    }
    if (!urls.isEmpty())
        Q_EMIT linksReceived(urls);
    if (reopen)
        Q_EMIT reopenReceived();
}

}  // namespace quillmoor
