#include "core/machines/cleanup_link.h"

namespace quillmoor::DiskCleanupHandoff {
namespace {

// Characters a URL query item keeps as they are: the query's own set without & and =,
// which would split the item. "+" is encoded too, since receivers read it as a blank.
constexpr char kQueryItemKeep[] = "!$'()*,/:;?@";

QByteArray encodedItem(const QString& text) {
    return text.toUtf8().toPercentEncoding(kQueryItemKeep);
}

}  // namespace

QString prompt() {
    // Sent as written, never translated: it instructs the agent, not the user.
    return QStringLiteral(
        "Help me free up disk space on this computer. Inspect local disk usage first and measure the available "
        "space. Report candidate paths, estimated savings, and the effect of each proposed cleanup. Get my explicit "
        "approval before ANY deletion or modification. Preserve personal files, system and application data, "
        "credentials, recordings, active repositories and worktrees, and Trash unless I specifically approve a named "
        "change. Do not use sudo or blanket rm commands. After approved cleanup, measure available space again and "
        "report the before and after results and what changed. Start with inspection and recommendations only.");
}

std::optional<QUrl> url(const QUrl& homeDirectory) {
    if (!homeDirectory.isValid() || !homeDirectory.isLocalFile())
        return std::nullopt;
    const QString host = homeDirectory.host();
    if (!host.isEmpty() && host.compare(u"localhost", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    QString path = homeDirectory.path();
    if (!path.startsWith(u'/'))
        return std::nullopt;
    while (path.endsWith(u'/'))
        path.chop(1);
    // "/" alone (or only slashes) is no one's home folder.
    if (path.isEmpty())
        return std::nullopt;
    const QByteArray link = "codex://new?prompt=" + encodedItem(prompt()) + "&path=" + encodedItem(path);
    const QUrl result = QUrl::fromEncoded(link, QUrl::StrictMode);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

}  // namespace quillmoor::DiskCleanupHandoff
