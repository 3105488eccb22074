#include "app/shell/instance_link.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include "app/platform/qt_timer_source.h"
#include "app/platform/shell_logging.h"
#include "core/foundation/paths.h"
#include "core/foundation/private_files.h"

namespace quillmoor {

namespace {

constexpr int kConnectBound = 1000;  // ms
constexpr char kBuffer[] = "buffer";

// Whether the socket's peer (for a client, the process that listens) runs as our own user.
bool ownUser(const QLocalSocket* socket) {
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        size != sizeof(peer))
        return false;
    return peer.uid == geteuid();
}

// A folder of this user's that nobody else may enter, the link itself never followed.
bool privateToUser(const QString& folder) {
    struct stat info {};
    return ::lstat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// Whether `path` fits a Unix socket address (107 bytes and the terminating zero).
bool fitsSocketAddress(const QString& path) {
    return QFile::encodeName(path).size() < qsizetype(sizeof(sockaddr_un::sun_path));
}

}  // namespace

QString InstanceLink::socketPath() {
    // Without a session (su, sudo, ssh) the runtime folder is unset or someone else's;
    // Qt's fallback then ends in /tmp, where another user can take the name first.
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (QDir::isAbsolutePath(runtime) && privateToUser(runtime)) {
        const QString path = QDir::cleanPath(runtime) + QStringLiteral("/quillmoor.sock");
        if (fitsSocketAddress(path))
            return path;
    }
    return dataSocketPath();
}

QString InstanceLink::dataFolder() {
    return paths::supportDirectory() + QStringLiteral("/runtime");
}

QString InstanceLink::dataSocketPath() {
    const QString folder = dataFolder();
    const QString path = folder + QStringLiteral("/quillmoor.sock");
    if (fitsSocketAddress(path))
        return path;
    // A long data folder (automounted or corporate homes) would pass the socket address's
    // limit: the same owner-only folder is reached through a handle this process keeps
    // open for its whole run, a path that always fits.
    static std::mutex lock;
    static int held = -1;
    static QString heldFolder;
    std::lock_guard guard(lock);
    if (held < 0 || heldFolder != folder) {
        if (!PrivateFiles::makePrivateFolder(folder))
            return path;  // serving then fails, with its log line
        const int fd = ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return path;
        if (held >= 0)
            ::close(held);
        held = fd;
        heldFolder = folder;
    }
    return QStringLiteral("/proc/self/fd/%1/quillmoor.sock").arg(held);
}

QStringList InstanceLink::links(const QStringList& arguments) {
    QStringList found;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument.startsWith(QLatin1Char('-')) || !argument.contains(QStringLiteral("://")))
            continue;
        // With its line end it must fit in one message.
        if (argument.toUtf8().size() >= kMaxMessage) {
            qCWarning(lcApp, "Dropped a link of %lld bytes: links are at most %lld bytes",
                      qint64(argument.toUtf8().size()), kMaxMessage - 1);
            continue;
        }
        if (isLink(argument))
            found.append(argument);
    }
    return found;
}

bool InstanceLink::isLink(const QString& argument) {
    if (!argument.contains(QStringLiteral("://")))
        return false;
    const QUrl url(argument, QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty();
}

InstanceLink::HandOff InstanceLink::handOff(const QStringList& messages, const QString& path) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kConnectBound))
        return HandOff::noInstance;
    // Another user's listener is no app of ours: it is handed nothing.
    if (!ownUser(&socket)) {
        qCWarning(lcApp, "%s is served by another user; nothing was handed to it", qUtf8Printable(path));
        socket.abort();
        return HandOff::noInstance;
    }
    QByteArray payload;
    for (const QString& message : messages) {
        const QByteArray line = message.toUtf8() + '\n';
        if (payload.size() + line.size() > kMaxMessage) {
            qCWarning(lcApp, "Dropped a link of %lld bytes: the running app takes at most %lld bytes at once",
                      qint64(line.size() - 1), kMaxMessage);
            continue;
        }
        payload += line;
    }
    if (socket.write(payload) != payload.size())
        return HandOff::failed;
    socket.flush();
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(kPeerBound.count())))
            return HandOff::failed;
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(int(kPeerBound.count()));
    return HandOff::delivered;
}

namespace {

std::mutex g_lockMutex;
int g_heldLock = -1;

// Takes the lock of the app over this data folder for the rest of the process; false
// while another process holds it. It lives in the data folder itself, so every launch
// over the same files meets it, whatever its runtime folder or the path it took to the
// folder (a link the user made).
bool takeInstanceLock() {
    std::lock_guard guard(g_lockMutex);
    if (g_heldLock >= 0) {
        // A removal that finished at start deletes the folder: the lock is taken again there.
        struct stat held {};
        if (::fstat(g_heldLock, &held) == 0 && held.st_nlink > 0)
            return true;
        ::close(g_heldLock);
        g_heldLock = -1;
    }
    const QString folder = InstanceLink::dataFolder();
    if (!PrivateFiles::makePrivateFolder(folder))
        return false;
    const QByteArray name = QFile::encodeName(folder + QStringLiteral("/quillmoor.lock"));
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        qCWarning(lcApp, "Could not open %s: %s", name.constData(), std::strerror(errno));
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    g_heldLock = fd;  // released by the kernel when the process ends
    return true;
}

}  // namespace

InstanceLink::Launch InstanceLink::settle(const QStringList& messages, const QString& path,
                                          std::chrono::milliseconds bound) {
    QElapsedTimer waited;
    waited.start();
    // The app also answers in the data folder, for a launch whose runtime folder is not its own.
    QStringList sockets{path};
    if (const QString data = dataSocketPath(); data != path)
        sockets.append(data);
    for (;;) {
        for (const QString& socket : std::as_const(sockets)) {
            switch (handOff(messages, socket)) {
            case HandOff::delivered:
                return Launch::handedOff;
            case HandOff::failed:
                return Launch::failed;
            case HandOff::noInstance:
                break;
            }
        }
        if (takeInstanceLock())
            return Launch::runs;
        // Another launch holds the lock and is about to serve.
        if (waited.elapsed() >= bound.count())
            return Launch::failed;
        ::usleep(20'000);
    }
}

namespace {

// A peer's bound, kept as long as its socket.
class PeerBound final : public QObject {
public:
    PeerBound(QObject* socket, std::unique_ptr<TimerSource::Pending> wait) : QObject(socket), m_wait(std::move(wait)) {}

private:
    std::unique_ptr<TimerSource::Pending> m_wait;
};

}  // namespace

InstanceLink::InstanceLink(QObject* parent, std::shared_ptr<TimerSource> timers)
    : QObject(parent), m_timers(timers ? std::move(timers) : std::make_shared<QtTimerSource>(Qt::CoarseTimer)) {}

InstanceLink::~InstanceLink() = default;

bool InstanceLink::serving() const {
    return std::any_of(m_servers.cbegin(), m_servers.cend(),
                       [](const std::unique_ptr<QLocalServer>& server) { return server->isListening(); });
}

bool InstanceLink::keepLock() {
    return takeInstanceLock();
}

bool InstanceLink::serve(const QString& path) {
    // Qt binds a private socket and renames it over the path, which would take the
    // socket from an app that is running: an existing one is tried first, and removed
    // only when this second connection attempt fails too.
    if (!PrivateFiles::makePrivateFolder(QFileInfo(path).absolutePath())) {
        qCWarning(lcApp, "Could not serve links at %s: its folder cannot be made owner-only", qUtf8Printable(path));
        return false;
    }
    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(kConnectBound)) {
            const bool ours = ownUser(&probe);
            probe.abort();
            if (ours)
                return false;
            qCWarning(lcApp, "%s was served by another user; it is replaced", qUtf8Printable(path));
        }
        QLocalServer::removeServer(path);
    }
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer* listening = server.get();
    connect(listening, &QLocalServer::newConnection, this, [this, listening] { accept(listening); });
    if (server->listen(path)) {
        m_servers.push_back(std::move(server));
        return true;
    }
    qCWarning(lcApp, "Could not serve links at %s: %s", qUtf8Printable(path), qUtf8Printable(server->errorString()));
    return false;
}

void InstanceLink::accept(QLocalServer* server) {
    while (QLocalSocket* socket = server->nextPendingConnection()) {
        if (!ownUser(socket)) {
            qCWarning(lcApp, "Refused a link from another user");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A peer that does not finish in time is dropped with what it sent unread.
        new PeerBound(socket, m_timers->after(std::chrono::duration<double>(kPeerBound).count(), [socket] {
            socket->setProperty(kBuffer, QByteArray());
            socket->abort();
        }));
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

#include "moc_instance_link.cpp"
