/*
 * Checks a link's prefix and validity, then cuts the host from the raw text and takes the last
 * component from the parsed path.
 */
#include "core/lifecycle/app_link.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>

namespace quillmoor::AppLink {

std::optional<Parts> parse(const QString& link) {
    static constexpr QLatin1StringView prefix("quillmoor://");
    if (!link.startsWith(prefix))
        return std::nullopt;
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1StringView("quillmoor"))
        return std::nullopt;
    QStringView authority = QStringView(link).sliced(prefix.size());
    static const QRegularExpression end(QStringLiteral("[/?#]"));
    // Cutting here first keeps an @ or colon in the path or query from being read as part of the
    // host.
    if (const qsizetype at = authority.indexOf(end); at >= 0)
        authority.truncate(at);
    QStringView host = authority.sliced(authority.lastIndexOf(u'@') + 1);
    if (const qsizetype port = host.indexOf(u':'); port >= 0)
        host.truncate(port);

    QString path = url.path();
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const QString last = path == QLatin1StringView("/") ? path : path.mid(path.lastIndexOf(u'/') + 1);
    return Parts{host.toString(), last};
}

}  // namespace quillmoor::AppLink
