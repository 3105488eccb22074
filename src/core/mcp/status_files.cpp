#include "core/mcp/status_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QMutex>
#include <QtCore/QRegularExpression>
#include <QtCore/QTextBoundaryFinder>
#include <QtCore/QUuid>

#include "core/foundation/private_files.h"
#include "core/foundation/text.h"
#include "core/mcp/agent_state_cache.h"

namespace quillmoor::mcp {
namespace {

MCPFailure platformError(const char* what, int error) {
    return MCPFailure{QStringLiteral("%1: %2").arg(QLatin1StringView(what), QString::fromLocal8Bit(std::strerror(error)))};
}

qsizetype utf8Size(const QString& text) {
    return text.toUtf8().size();
}

// Creates each missing folder of `path` with mode 0700; existing ones stay as they are.
bool makeFolders(const QString& path, int* error) {
    const QString clean = QDir::cleanPath(path);
    QString current;
    for (const QString& part : clean.split(u'/')) {
        if (current.isEmpty() && part.isEmpty()) {
            current = QStringLiteral("/");
            continue;
        }
        current = current.endsWith(u'/') ? QString(current + part) : QString(current + u'/' + part);
        if (::mkdir(QFile::encodeName(current).constData(), 0700) != 0 && errno != EEXIST) {
            *error = errno;
            return false;
        }
    }
    struct stat info {};
    if (::stat(QFile::encodeName(clean).constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *error = ENOTDIR;
        return false;
    }
    return true;
}

}  // namespace

QString notRunningMessage() {
    return QStringLiteral("Turn on Enable status tools in Quillmoor Settings \u2192 Agent tools, and keep Quillmoor running.");
}

std::optional<QString> unwritableFolderMessage(const QString& folder) {
    const PrivateFiles::WriteCheck why = PrivateFiles::whyUnwritable(folder);
    QString reason;
    switch (why.block) {
    case PrivateFiles::WriteBlock::full:
        reason = QStringLiteral("its disk is full");
        break;
    case PrivateFiles::WriteBlock::readOnly:
        reason = QStringLiteral("it is read-only");
        break;
    case PrivateFiles::WriteBlock::otherOwner:
        reason = QStringLiteral("it belongs to %1").arg(why.owner);
        break;
    case PrivateFiles::WriteBlock::denied:
        reason = QStringLiteral("it has no write permission");
        break;
    case PrivateFiles::WriteBlock::missing:
    case PrivateFiles::WriteBlock::none:
        return std::nullopt;
    }
    return QStringLiteral("Quillmoor can\u2019t write its data folder %1 (%2), so it has no status to share. Make the "
                          "folder yours and writable, then restart Quillmoor.")
        .arg(folder, reason);
}

QString staleMessage() {
    return QStringLiteral("Quillmoor\u2019s readings are stale. Open Quillmoor and reconnect.");
}

QString queueFullMessage() {
    return QStringLiteral("Quillmoor\u2019s card queue is full. Try again later.");
}

namespace {

// One kept reading per process; the lock only matters to callers other than the
// server, which answers one line at a time.
struct StatusFilesState {
    QMutex mutex;
    AgentStateCache cache;
    QString directory;  // the last folder asked about, and its state file's path
    QString path;

    const QString& pathIn(const QString& folder) {
        if (folder != directory || path.isEmpty()) {
            directory = folder;
            path = folder + QStringLiteral("/agent-state.json");
        }
        return path;
    }
};

StatusFilesState& statusFilesState() {
    static StatusFilesState state;
    return state;
}

}  // namespace

MCPResult<QJsonObject> loadState(const QString& directory, double now) {
    StatusFilesState& kept = statusFilesState();
    const QMutexLocker locker(&kept.mutex);
    return kept.cache.load(kept.pathIn(directory), now);
}

MCPResult<QByteArray> renderState(const QString& directory, double now,
                                  const std::function<QByteArray(const QJsonObject&)>& render) {
    StatusFilesState& kept = statusFilesState();
    const QMutexLocker locker(&kept.mutex);
    return kept.cache.rendered(kept.pathIn(directory), now, render);
}

std::optional<QString> checkCardArguments(const QJsonObject& arguments) {
    const QString titleRule = QStringLiteral("Provide a title of 1\u2013120 characters.");
    for (auto it = arguments.constBegin(); it != arguments.constEnd(); ++it) {
        if (it.key() != QLatin1StringView("title") && it.key() != QLatin1StringView("detail"))
            return titleRule;
    }
    const QJsonValue title = arguments.value(QLatin1StringView("title"));
    if (!title.isString())
        return titleRule;
    const QString titleText = title.toString();
    if (titleText.trimmed().isEmpty() || graphemeCount(titleText) > kTitleMaxCharacters ||
        utf8Size(titleText) > kTitleMaxBytes)
        return titleRule;
    if (arguments.contains(QLatin1StringView("detail"))) {
        const QJsonValue detail = arguments.value(QLatin1StringView("detail"));
        if (!detail.isString())
            return QStringLiteral("The detail must be text.");
        const QString detailText = detail.toString();
        if (graphemeCount(detailText) > kDetailMaxCharacters || utf8Size(detailText) > kDetailMaxBytes)
            return QStringLiteral("The detail must fit in 500 characters.");
    }
    return std::nullopt;
}

bool isCardTemporaryName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral(
        "^\\.[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\.json\\.tmp$"));
    return pattern.match(name).hasMatch();
}

MCPResult<QString> writeStatusCard(const QString& directory, const QString& title, const QString& detail, double now) {
    const QString inbox = directory + QStringLiteral("/inbox");
    int error = 0;
    if (!makeFolders(inbox, &error))
        return std::unexpected(platformError("Couldn't create the card folder", error));

    QDir folder(inbox);
    if (!folder.exists() || !folder.isReadable())
        return std::unexpected(platformError("Couldn't list the card folder", EACCES));
    // Every entry counts except cards still being written: one left by a killed server
    // would otherwise hold a place in the queue until the app sweeps it.
    const QStringList entries =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (std::ranges::count_if(entries, [](const QString& name) { return !isCardTemporaryName(name); }) >=
        kCardQueueLimit)
        return std::unexpected(MCPFailure{queueFullMessage()});

    QJsonObject card;
    card.insert(QLatin1StringView("title"), title);
    card.insert(QLatin1StringView("detail"), detail);
    card.insert(QLatin1StringView("createdAt"), now);
    const QByteArray bytes = QJsonDocument(card).toJson(QJsonDocument::Compact);

    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json");
    const QString target = inbox + u'/' + name;
    // The temporary file is owner-only from the moment it exists.
    const QString temporary = inbox + QStringLiteral("/.") + name + QStringLiteral(".tmp");
    const QByteArray temporaryPath = QFile::encodeName(temporary);
    const int fd = ::open(temporaryPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::unexpected(platformError("Couldn't write the card", errno));
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int writeError = errno;
            ::close(fd);
            ::unlink(temporaryPath.constData());
            return std::unexpected(platformError("Couldn't write the card", writeError));
        }
        written += n;
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int syncError = errno;
        ::unlink(temporaryPath.constData());
        return std::unexpected(platformError("Couldn't write the card", syncError));
    }
    if (::rename(temporaryPath.constData(), QFile::encodeName(target).constData()) != 0) {
        const int renameError = errno;
        ::unlink(temporaryPath.constData());
        return std::unexpected(platformError("Couldn't write the card", renameError));
    }
    if (::chmod(QFile::encodeName(target).constData(), 0600) != 0)
        return std::unexpected(platformError("Couldn't protect the card", errno));
    return target;
}

}  // namespace quillmoor::mcp
