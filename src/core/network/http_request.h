#pragma once

// A request the app's network layer sends as it stands. The core builds requests but
// never sends them, so it stays free of the network module.

#include <optional>
#include <utility>

#include <QtCore/QByteArray>
#include <QtCore/QDebug>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>

namespace quillmoor {

struct HttpRequest {
    QUrl url;
    QByteArray method = "GET";
    QList<std::pair<QByteArray, QByteArray>> headers;  // in the order they are sent
    int timeoutSeconds = 60;
    bool bypassCache = false;  // always ask the network, never a local cache

    // The value of the first header of that name (compared without letter case).
    std::optional<QByteArray> header(QByteArrayView name) const;

    // Method, address and header names: header values carry keys and are never printed.
    QString description() const;

    bool operator==(const HttpRequest&) const = default;
};

QDebug operator<<(QDebug debug, const HttpRequest& request);

}  // namespace quillmoor
