#pragma once

// One running app per user. A launch first offers its links (or "reopen") to the app
// already running through "quillmoor.sock" in the runtime folder and ends when that one
// took them; otherwise it serves that socket itself. Only peers of our own user are
// heard, each for at most 64 KiB and 2 s.

#include <chrono>
#include <memory>

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>

class QLocalServer;
class QLocalSocket;

namespace quillmoor {

class InstanceLink : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InstanceLink)

public:
    static constexpr qint64 kMaxMessage = 64 * 1024;
    static constexpr std::chrono::milliseconds kPeerBound{2000};
    static constexpr char kReopen[] = "reopen";

    // The socket's path: "quillmoor.sock" in the runtime folder.
    static QString socketPath();
    // The links among the program's arguments (argument 0 excluded): those that read as
    // URLs with a scheme; options are left out.
    static QStringList links(const QStringList& arguments);
    // Sends the messages to a running app; true once it received them all.
    static bool handOff(const QStringList& messages, const QString& path = socketPath());

    explicit InstanceLink(QObject* parent = nullptr);
    ~InstanceLink() override;

    // Serves the socket; a socket left behind by an app that is gone is replaced only
    // after a second connection attempt fails. False when it cannot serve.
    bool serve(const QString& path = socketPath());
    bool serving() const;

Q_SIGNALS:
    void linksReceived(const QStringList& links);
    void reopenReceived();

private:
    void accept();
    void finish(QLocalSocket* socket);

    std::unique_ptr<QLocalServer> m_server;
};

}  // namespace quillmoor
