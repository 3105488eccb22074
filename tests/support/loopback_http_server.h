#pragma once

// An HTTP/1.1 server on 127.0.0.1 for tests of the app's network readers: it records every
// request (method, path with query, headers, body) and answers each from a queue of
// scripted answers, or from a fallback. An answer may declare a length other than its
// body's, send its body chunked, stall without answering, or close the connection.

#include <deque>
#include <functional>
#include <optional>
#include <utility>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

namespace quillmoor::testing {

class LoopbackHttpServer : public QObject {
public:
    struct Request {
        QByteArray method;
        QByteArray target;  // path and query as sent
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;

        std::optional<QByteArray> header(QByteArrayView name) const {
            for (const auto& [key, value] : headers)
                if (key.compare(name, Qt::CaseInsensitive) == 0)
                    return value;
            return std::nullopt;
        }
    };

    struct Answer {
        int status = 200;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        std::optional<qint64> declaredLength;  // Content-Length to claim instead of the body's
        bool chunked = false;                  // Transfer-Encoding: chunked, no length at all
        bool stall = false;                    // read the request and never answer
        bool hangUp = false;                   // close the connection without answering
        bool hangUpAfterBody = false;          // close the connection once the body is sent
    };

    LoopbackHttpServer() {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    bool listening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    // "http://127.0.0.1:<port>", an origin the endpoints accept.
    QUrl origin() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port())); }

    // Answers in order, one per request; `fallback` once the queue is empty.
    void enqueue(Answer answer) { m_answers.push_back(std::move(answer)); }
    Answer fallback{404, {}, "not found", std::nullopt, false, false, false, false};
    // Called with each request as it arrives, before it is answered.
    std::function<void(const Request&)> onRequest;

    const QList<Request>& requests() const { return m_requests; }
    // The connection of the last request answered, for a test that sends the rest of an
    // answer itself (a byte at a time).
    QTcpSocket* lastConnection() const { return m_last; }

private:
    struct Connection {
        QPointer<QTcpSocket> socket;
        QByteArray buffer;
    };

    void accept() {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            auto connection = std::make_shared<Connection>(Connection{socket, {}});
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, connection] { read(*connection); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void read(Connection& connection) {
        if (!connection.socket)
            return;
        connection.buffer += connection.socket->readAll();
        for (;;) {
            const qsizetype end = connection.buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            Request request;
            const QList<QByteArray> lines = connection.buffer.left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.target = first.value(1);
            qint64 length = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0)
                    continue;
                const QByteArray name = line.left(colon).trimmed();
                const QByteArray value = line.mid(colon + 1).trimmed();
                request.headers.append({name, value});
                if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                    length = value.toLongLong();
            }
            if (connection.buffer.size() < end + 4 + length)
                return;
            request.body = connection.buffer.mid(end + 4, length);
            connection.buffer.remove(0, end + 4 + length);
            m_requests.append(request);
            if (onRequest)
                onRequest(request);
            Answer answer = fallback;
            if (!m_answers.empty()) {
                answer = std::move(m_answers.front());
                m_answers.pop_front();
            }
            m_last = connection.socket;
            respond(*connection.socket, answer);
            if (!connection.socket)
                return;
        }
    }

    static QByteArray reason(int status) {
        switch (status) {
        case 200: return "OK";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 304: return "Not Modified";
        case 404: return "Not Found";
        case 503: return "Service Unavailable";
        default: return "Status";
        }
    }

    static void respond(QTcpSocket& socket, const Answer& answer) {
        if (answer.stall)
            return;
        if (answer.hangUp) {
            socket.abort();
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reason(answer.status) + "\r\n";
        for (const auto& [name, value] : answer.headers)
            head += name + ": " + value + "\r\n";
        const bool bodyless = answer.status == 304 || answer.status == 204 || (answer.status >= 100 && answer.status < 200);
        if (answer.chunked)
            head += "Transfer-Encoding: chunked\r\n";
        else if (!bodyless)
            head += "Content-Length: " + QByteArray::number(answer.declaredLength.value_or(answer.body.size())) + "\r\n";
        head += "\r\n";
        socket.write(head);
        if (bodyless)
            return;
        if (answer.chunked) {
            constexpr qsizetype piece = 16384;
            for (qsizetype at = 0; at < answer.body.size(); at += piece) {
                const QByteArray part = answer.body.mid(at, piece);
                socket.write(QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n");
            }
            socket.write("0\r\n\r\n");
            return;
        }
        // A declared length larger than the body leaves the rest owed: the client waits,
        // unless the connection closes under it.
        socket.write(answer.body.left(answer.declaredLength.value_or(answer.body.size())));
        if (answer.hangUpAfterBody) {
            socket.flush();
            socket.disconnectFromHost();
        }
    }

    QTcpServer m_server;
    std::deque<Answer> m_answers;
    QList<Request> m_requests;
    QPointer<QTcpSocket> m_last;
};

}  // namespace quillmoor::testing
