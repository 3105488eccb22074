#include "core/sessions/codex_thread_link.h"

#include <array>

#include "core/sessions/ssh_destination.h"

namespace quillmoor {
namespace {

bool isHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// Five hyphen-separated groups of 8, 4, 4, 4 and 12 hexadecimal digits, nothing else.
bool isUuid(const QString& text) {
    static constexpr std::array<qsizetype, 5> groups{8, 4, 4, 4, 12};
    qsizetype at = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        if (g > 0) {
            if (at >= text.size() || text.at(at) != u'-')
                return false;
            ++at;
        }
        for (qsizetype i = 0; i < groups[g]; ++i, ++at) {
            if (at >= text.size() || !isHexDigit(text.at(at)))
                return false;
        }
    }
    return at == text.size();
}

std::optional<QUrl> terminalURL(const QString& alias) {
    // The rule keeps out option-like, multi-word and control-character destinations.
    if (!SSHDestination::validate(alias))
        return std::nullopt;
    const QUrl url(QStringLiteral("ssh://") + alias, QUrl::StrictMode);
    // A destination such as "host:port-name" or "user@" passes the rule but is no
    // ssh URL that could open a session.
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

}  // namespace

std::optional<CodexThreadLink> CodexThreadLink::make(const QString& threadID,
                                                     const std::optional<QString>& remoteAlias) {
    if (!isUuid(threadID))
        return std::nullopt;
    if (remoteAlias)
        return CodexThreadLink(Resume{QStringLiteral("codex resume ") + threadID, *remoteAlias, terminalURL(*remoteAlias)});

    QUrl url;
    url.setScheme(QStringLiteral("codex"));
    url.setHost(QStringLiteral("threads"));
    url.setPath(u'/' + threadID);
    if (!url.isValid())
        return std::nullopt;
    return CodexThreadLink(App{url});
}

std::optional<QUrl> CodexThreadLink::url() const {
    if (const App* link = app())
        return link->url;
    return std::nullopt;
}

}  // namespace quillmoor
