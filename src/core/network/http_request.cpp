/*
 * Looks up and prints the parts of a request value; neither operation changes it.
 */
#include "core/network/http_request.h"

#include <QtCore/QStringList>

namespace quillmoor {

// Scans in sending order, so the first of several equal names wins. A header present with an empty
// value returns that empty value, not none.
std::optional<QByteArray> HttpRequest::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

QString HttpRequest::description() const {
    QStringList names;
    for (const auto& header : headers)
        names.append(QString::fromLatin1(header.first));
    return QString::fromLatin1(method) + u' ' + url.toString(QUrl::RemoveUserInfo) + u" [" + names.join(u", ") + u']';
}

QDebug operator<<(QDebug debug, const HttpRequest& request) {
    // Restores the caller's stream settings on return, since nospace() would otherwise stay in
    // force for later output.
    QDebugStateSaver saver(debug);
    debug.nospace() << "HttpRequest(" << request.description() << ')';
    return debug;
}

}  // namespace quillmoor
