#pragma once

// One running app per user and data folder. A launch first offers its links (or
// "reopen") to the app already running through "quillmoor.sock" in the user's own runtime
// folder, then through the one in the data folder's "runtime" folder, and ends when an app
// of the same user answers; otherwise it takes "quillmoor.lock" in the data folder's
// "runtime" folder (held for the whole run) and serves both sockets itself. Of two
// launches at once only the one that holds the lock runs; the other hands its links to it,
// whatever runtime folder each was given.
// Only peers of our own user are heard or handed anything, each for at most 64 KiB
// and 2 s.

#include <chrono>
#include <memory>
#include <vector>

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include "core/foundation/timer_source.h"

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

    enum class HandOff : quint8 {
        delivered,   // an app of this user took the messages
        noInstance,  // none of this user listens: this launch is the app
        failed,      // one answered but the messages did not reach it: this launch ends all the same
    };

    // The socket's path: "quillmoor.sock" in XDG_RUNTIME_DIR when that is a folder of
    // this user's that nobody else may enter; otherwise in "runtime" in the support
    // folder, never in a shared folder such as /tmp.
    static QString socketPath();
    // The owner-only "runtime" folder in the data folder, where the lock lives.
    static QString dataFolder();
    // "quillmoor.sock" in that folder, which every launch over the same files finds.
    static QString dataSocketPath();
    // The links among the program's arguments (argument 0 excluded): those that read as
    // URLs with a scheme; options are left out, and so is a link too long to hand off.
    static QStringList links(const QStringList& arguments);
    // Whether an argument reads as a link: a URL with a scheme (quillmoor://open/notes).
    static bool isLink(const QString& argument);
    // Sends the messages to a running app of this user. A message that would take the
    // whole past kMaxMessage is dropped with a log line.
    static HandOff handOff(const QStringList& messages, const QString& path = socketPath());

    enum class Launch : quint8 {
        runs,       // this launch holds the lock: it is the app, and serves the socket
        handedOff,  // an app of this user took the messages
        failed,     // another launch holds the lock but took nothing within the bound
    };
    static constexpr std::chrono::milliseconds kSettleBound{10000};
    // Hands the messages to the running app, or makes this launch the app by taking the
    // lock; while another launch holds the lock without serving yet (it is starting),
    // tries again until `bound` has passed.
    static Launch settle(const QStringList& messages, const QString& path = socketPath(),
                         std::chrono::milliseconds bound = kSettleBound);

    // `timers` bounds each peer that connects (coarse Qt timers by default).
    explicit InstanceLink(QObject* parent = nullptr, std::shared_ptr<TimerSource> timers = nullptr);
    ~InstanceLink() override;

    // Serves the socket, in a folder made owner-only; a socket left behind by an app that
    // is gone (or served by another user) is replaced only after a second connection
    // attempt finds no app of this user. False when it cannot serve.
    bool serve(const QString& path = socketPath());
    // Whether it serves at one path at least.
    bool serving() const;
    // Takes the lock again when its file went (a removal finished at start deletes the
    // data folder); false when another launch took it meanwhile.
    static bool keepLock();

Q_SIGNALS:
    void linksReceived(const QStringList& links);
    void reopenReceived();

private:
    void accept(QLocalServer* server);
    void finish(QLocalSocket* socket);

    std::vector<std::unique_ptr<QLocalServer>> m_servers;
    std::shared_ptr<TimerSource> m_timers;
};

}  // namespace quillmoor
