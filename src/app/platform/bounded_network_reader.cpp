#include "app/platform/bounded_network_reader.h"

#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include "app/platform/qt_timer_source.h"

namespace quillmoor {

namespace {

// Qt's own read buffer per call: the socket is read no further ahead than this, so a
// body is taken piece by piece under the cap rather than gathered first.
constexpr qint64 kNetworkReadChunk = 65536;

QString networkReaderText(const char* english) {
    return QCoreApplication::translate("Quillmoor", english);
}

// Errors that mean the answer did not arrive whole, whatever status came before them:
// the connection failed, closed or was given up (the transfer time-out), or the
// protocol broke. A status the server sent on purpose (404, 503) is an answer.
bool cutShort(QNetworkReply::NetworkError error) {
    const int code = int(error);
    return (code > 0 && code < 200) || error == QNetworkReply::ProtocolFailure;
}

// An answer that owes no body, whatever length it declares.
bool bodiless(const QByteArray& method, int status) {
    return method == "HEAD" || status == 204 || status == 304 || (status >= 100 && status < 200);
}

class BoundedNetworkCall final : public NetworkCall {
public:
    BoundedNetworkCall(QNetworkReply* reply, QByteArray method, qsizetype maximumBytes, TimerSource& deadlines,
                       int timeoutMilliseconds, std::function<void(NetworkResult)> done)
        : m_reply(reply), m_method(std::move(method)), m_maximumBytes(maximumBytes), m_done(std::move(done)) {
        reply->setReadBufferSize(kNetworkReadChunk);
        // The call, not the reply, is the receiver: a signal the reply sends after the call
        // was dropped (it is deleted later, and Qt may still deliver queued work) reaches
        // nothing.
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &m_receiver, [this] { checkDeclaredLength(); });
        QObject::connect(reply, &QNetworkReply::readyRead, &m_receiver, [this] { take(); });
        QObject::connect(reply, &QNetworkReply::finished, &m_receiver, [this] { finish(); });
        // Qt's transfer time-out restarts at every byte, so a server dripping its answer
        // would hold the call open for ever without this.
        m_deadline = deadlines.after(timeoutMilliseconds / 1000.0, [this] { pastDeadline(); });
    }

    ~BoundedNetworkCall() override {
        if (!m_reply)
            return;
        // abort() emits finished at once: the call being dropped must not report.
        QObject::disconnect(m_reply, nullptr, &m_receiver, nullptr);
        m_reply->abort();
        m_reply->deleteLater();
    }

private:
    void checkDeclaredLength() {
        if (!m_reply || m_refused)
            return;
        bool known = false;
        const qint64 declared = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && declared > m_maximumBytes)
            refuse();
    }

    void take() {
        if (!m_reply || m_refused)
            return;
        const qint64 room = qint64(m_maximumBytes) - m_body.size();
        const QByteArray piece = m_reply->read(std::max<qint64>(room, 0) + 1);
        m_body += piece;
        if (m_body.size() > m_maximumBytes)
            refuse();
    }

    void pastDeadline() {
        if (!m_reply)
            return;
        // abort() emits finished, which reports the time-out.
        m_timedOut = true;
        m_reply->abort();
    }

    void refuse() {
        m_refused = true;
        m_body.clear();
        // abort() emits finished, which reports the refusal.
        m_reply->abort();
    }

    void finish() {
        if (!m_reply)
            return;
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        m_deadline.reset();
        QObject::disconnect(reply, nullptr, &m_receiver, nullptr);
        reply->deleteLater();
        if (m_timedOut) {
            auto done = std::move(m_done);
            done(std::unexpected(
                NetworkFailure{NetworkFailure::Kind::timedOut, BoundedNetworkReader::timedOutDescription()}));
            return;
        }
        if (!m_refused)
            take();
        while (!m_refused && reply->bytesAvailable() > 0)
            take();
        auto done = std::move(m_done);
        if (m_refused) {
            done(std::unexpected(
                NetworkFailure{NetworkFailure::Kind::tooLarge, BoundedNetworkReader::tooLargeDescription()}));
            return;
        }
        const auto error = reply->error();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && !cutShort(error)) {
            // A body shorter than the length the server declared is a broken transfer.
            bool known = false;
            const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            if (known && m_body.size() < declared && !bodiless(m_method, status.toInt())) {
                done(std::unexpected(NetworkFailure{NetworkFailure::Kind::transport, cutShortDescription()}));
                return;
            }
            NetworkResponse response;
            response.status = status.toInt();
            for (const auto& pair : reply->rawHeaderPairs())
                response.headers.append(pair);
            response.body = std::move(m_body);
            done(std::move(response));
            return;
        }
        if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
            // Only the transfer time-out cancels a call that is still ours.
            done(std::unexpected(
                NetworkFailure{NetworkFailure::Kind::timedOut, BoundedNetworkReader::timedOutDescription()}));
            return;
        }
        done(std::unexpected(NetworkFailure{NetworkFailure::Kind::transport, reply->errorString()}));
    }

    static QString cutShortDescription() {
        return networkReaderText("The answer ended before all of it arrived.");
    }

    QObject m_receiver;
    QNetworkReply* m_reply;
    QByteArray m_method;
    qsizetype m_maximumBytes;
    std::function<void(NetworkResult)> m_done;
    QByteArray m_body;
    bool m_refused = false;
    bool m_timedOut = false;
    std::unique_ptr<TimerSource::Pending> m_deadline;
};

}  // namespace

std::optional<QByteArray> NetworkResponse::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

BoundedNetworkReader::BoundedNetworkReader(QObject* parent)
    : QObject(parent),
      m_network(new QNetworkAccessManager(this)),
      m_ownDeadlines(std::make_unique<QtTimerSource>(Qt::PreciseTimer)),
      m_deadlines(m_ownDeadlines.get()) {
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

BoundedNetworkReader::BoundedNetworkReader(TimerSource& deadlines, QObject* parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_deadlines(&deadlines) {
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

BoundedNetworkReader::~BoundedNetworkReader() = default;

QString BoundedNetworkReader::tooLargeDescription() {
    return networkReaderText("The answer was larger than the allowed size.");
}

QString BoundedNetworkReader::timedOutDescription() {
    return networkReaderText("The request timed out.");
}

std::unique_ptr<NetworkCall> BoundedNetworkReader::send(const HttpRequest& request, Options options,
                                                        std::function<void(NetworkResult)> done) {
    QNetworkRequest out(request.url);
    out.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    out.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    out.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    out.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    out.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [name, value] : request.headers)
        out.setRawHeader(name, value);
    const int timeout = options.timeoutMilliseconds.value_or(std::max(request.timeoutSeconds, 1) * 1000);
    out.setTransferTimeout(std::max(timeout, 1));
    QNetworkReply* reply = m_network->sendCustomRequest(out, request.method, options.body);
    return std::make_unique<BoundedNetworkCall>(reply, request.method, std::max<qsizetype>(options.maximumBytes, 0),
                                                *m_deadlines, std::max(timeout, 1), std::move(done));
}

}  // namespace quillmoor

#include "moc_bounded_network_reader.cpp"
