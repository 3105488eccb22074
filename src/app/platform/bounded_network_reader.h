#pragma once

// The one way the app reads an outside HTTP service: a request as the core built it, an
// answer whose body may not pass a byte cap. Nothing is cached or kept between calls (no
// cookies, no disk cache), a redirect comes back as its 3xx status instead of being
// followed, and every call ends within its time-out: counted from the send, however the
// answer trickles in, besides Qt's own time-out for a transfer that stops moving. The body
// is read as it arrives, so an answer that declares or grows past the cap is cut off,
// never held whole.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include "core/network/http_request.h"
#include "core/foundation/timer_source.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace quillmoor {

// A complete answer, whatever its status.
struct NetworkResponse {
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;  // as received
    QByteArray body;

    // The first header of that name (compared without letter case).
    std::optional<QByteArray> header(QByteArrayView name) const;
};

struct NetworkFailure {
    enum class Kind : quint8 {
        transport,  // no answer: refused, reset, name not found, TLS
        timedOut,   // the call's time-out passed before the answer was whole
        tooLarge,   // the body declared or reached more than the cap
    };
    Kind kind = Kind::transport;
    QString description;  // the sentence the user may see

    bool operator==(const NetworkFailure&) const = default;
};

using NetworkResult = std::expected<NetworkResponse, NetworkFailure>;

// One call under way. Dropping it aborts the call; its completion then never runs.
class NetworkCall {
public:
    virtual ~NetworkCall() = default;
};

class BoundedNetworkReader : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BoundedNetworkReader)

public:
    struct Options {
        QByteArray body;                      // sent as it stands (for POST and the like)
        qsizetype maximumBytes = 1'048'576;   // the largest body taken
        // Overrides the request's own time-out (whole seconds), for callers that need less.
        std::optional<int> timeoutMilliseconds;
    };

    explicit BoundedNetworkReader(QObject* parent = nullptr);
    // Times each call's whole-call deadline on `deadlines` (a fake clock in tests), which
    // must outlive the reader.
    explicit BoundedNetworkReader(TimerSource& deadlines, QObject* parent = nullptr);
    ~BoundedNetworkReader() override;

    // Sends `request`; `done` runs once on this thread when the answer is complete or the
    // call failed, and never after the returned call has been dropped.
    [[nodiscard]] std::unique_ptr<NetworkCall> send(const HttpRequest& request, Options options,
                                                    std::function<void(NetworkResult)> done);

    // "The answer was larger than the allowed size."
    static QString tooLargeDescription();
    // "The request timed out."
    static QString timedOutDescription();

private:
    QNetworkAccessManager* m_network;
    std::unique_ptr<TimerSource> m_ownDeadlines;
    TimerSource* m_deadlines;
};

}  // namespace quillmoor
