// The approval center's hook install state and its local files: the listener note,
// the requests hooks leave, and the decisions written back.

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QScopeGuard>
#include <QtCore/QUuid>

#include "app/controllers/sources/opencode_plugin.h"
#include "app/controllers/sources/process_ancestry.h"
#include "app/platform/process_table.h"
#include "app/store/approvals/approval_center.h"
#include "app/store/approvals/approval_center_parts.h"
#include "app/store/quillmoor_store.h"
#include "core/approvals/agent_origin.h"
#include "core/hooks/approval_hook_contract.h"
#include "core/hooks/claude_hook_settings.h"
#include "core/foundation/paths.h"
#include "core/foundation/private_files.h"

namespace quillmoor {
namespace {

using namespace approval_center_parts;

// The user's own real folder that nobody else may write: a link, another owner or a
// group- or world-writable folder could let someone else plant requests or answers.
bool isPrivateFolder(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 022) == 0;
}

// Alive and the user's: a signal-0 probe that another user's process would refuse,
// and not exited while waiting to be collected by its parent (the hook has then given up
// on its request).
bool isUsersLiveProcess(qint64 pid, const ProcessTable& table) {
    if (::kill(pid_t(pid), 0) != 0)
        return false;
    const std::optional<char> state = table.state(qint32(pid));
    if (!state || *state == 'Z' || *state == 'X')
        return false;
    return table.uid(qint32(pid)) == ::geteuid();
}

struct Entry {
    QString name;
    qint64 modified = 0;  // nanoseconds
};

}  // namespace

bool ApprovalCenter::showsHookWarning() const {
    if (m_hookIntegrity != HookIntegrity::State::modified)
        return false;
    if (m_hookContentPair)
        return !(m_hookDismissal && *m_hookDismissal == *m_hookContentPair);
    return !m_blockedHookWarningDismissed;
}

void ApprovalCenter::keepCurrentHook(const HookReviewSnapshot& snapshot) {
    if (const auto dismissal = snapshot.dismissal()) {
        m_hookDismissal = dismissal;
        m_defaults.setData(kDismissalKey,
                           QJsonDocument(dismissal->toJson().toObject()).toJson(QJsonDocument::Compact));
    } else {
        m_blockedHookWarningDismissed = true;
    }
    Q_EMIT changed();
}

void ApprovalCenter::setHookStateForChecks(HookIntegrity::State integrity, std::optional<HookReviewDismissal> pair) {
    m_hookIntegrity = integrity;
    m_hookContentPair = std::move(pair);
    Q_EMIT changed();
}

void ApprovalCenter::hookWasReplaced() {
    setLastError(std::nullopt);
    refreshLocalInstall();
    scan();
}

void ApprovalCenter::refreshLocalInstall() {
    const QFileInfo script(ApprovalHookContract::installedScript(paths::quillmoorHome()));
    const bool installed = script.isFile() && script.isExecutable();
    bool changedState = false;
    if (installed != m_localHookInstalled) {
        m_localHookInstalled = installed;
        changedState = true;
    }
    if (!installed && m_hookIntegrity != HookIntegrity::State::notInstalled) {
        m_hookIntegrity = HookIntegrity::State::notInstalled;
        changedState = true;
    }
    if (changedState)
        Q_EMIT changed();
    // OpenCode hands its requests over through the app's plugin while the hook is in
    // place; without the hook only the app's own copy goes, never a file of the user's.
    if (installed)
        (void)OpenCodePlugin::install();
    else
        OpenCodePlugin::removeInstalled();
    if (m_started && installed) {
        startWatching();
    } else {
        stopWatching();
        setLocal({});
    }
}

void ApprovalCenter::recordInstall(const QString& machine, bool installed) {
    if (installed) {
        m_installedMachines.insert(machine);
        m_installedRevisions.insert(machine, ClaudeHookSettings::revision);
    } else {
        m_installedMachines.remove(machine);
        m_installedRevisions.remove(machine);
    }
    saveInstallRecords();
    Q_EMIT changed();
    if (machine.isEmpty())
        refreshLocalInstall();
}

void ApprovalCenter::saveInstallRecords() {
    QStringList machines(m_installedMachines.cbegin(), m_installedMachines.cend());
    machines.sort();
    m_defaults.setValue(kMachinesKey, machines);
    QVariantMap revisions;
    for (auto it = m_installedRevisions.cbegin(); it != m_installedRevisions.cend(); ++it)
        revisions.insert(it.key(), it.value());
    m_defaults.setValue(kRevisionsKey, revisions);
}

bool ApprovalCenter::takesNote(const PendingApproval& request, const QuillmoorStore& store) const {
    if (!request.offersDenyWithNote())
        return false;
    const QString machine = machineOf(request, store).value_or(QString());
    return m_installedRevisions.value(machine, 0) > 1;
}

void ApprovalCenter::announce(const QByteArray& body, const QString& folder) {
    if (!isPrivateFolder(folder))
        return;
    const QString path = folder + QStringLiteral("/listener");
    const auto current = PrivateFiles::read(path, 4096);
    // A link, FIFO or device at the name is left alone: the hook takes only a regular
    // file as a listener, and opening anything else could wait for ever.
    if (!current && current.error() == PrivateFiles::ReadFailure::notRegular)
        return;
    if (!current || *current != body)
        PrivateFiles::write(body, path);
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, AT_SYMLINK_NOFOLLOW);
}

QList<PendingApproval> ApprovalCenter::readLocal(double now, RequestFlagMemory* flags) {
    QList<PendingApproval> accepted;
    std::optional<RequestFlagMemory::Use> use;
    if (flags)
        use.emplace(*flags);
    // Whatever the scan found, the flags of requests it did not read are gone.
    const auto forget = qScopeGuard([flags] {
        if (flags)
            flags->forgetUnused();
    });
    const QString folder = ApprovalHookContract::pendingFolder(paths::quillmoorHome());
    if (!isPrivateFolder(approvalsFolder()) || !isPrivateFolder(folder))
        return accepted;
    DIR* directory = ::opendir(QFile::encodeName(folder).constData());
    if (!directory)
        return accepted;
    const ProcessTable processes;
    QList<Entry> entries;
    while (const dirent* item = ::readdir(directory)) {
        const QString name = QFile::decodeName(item->d_name);
        if (!name.endsWith(QStringLiteral(".json")))
            continue;
        struct stat info {};
        if (::fstatat(::dirfd(directory), item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        entries.append(Entry{name, qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec});
    }
    ::closedir(directory);
    // Oldest first, so a flood of new files cannot push an older request out of view.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.modified != b.modified ? a.modified < b.modified : a.name < b.name;
    });
    for (const Entry& entry : std::as_const(entries)) {
        const QString stem = entry.name.chopped(5);
        if (!PendingApproval::validID(stem))
            continue;
        const auto bytes = PrivateFiles::read(folder + u'/' + entry.name, ApprovalHookContract::maximumRequestBytes,
                                              PrivateFiles::Owner::currentUser);
        if (!bytes)
            continue;
        // The cheap checks come first: the detail's flags are found only for a live
        // agent's request that has not expired.
        const auto header = PendingApproval::decodeWithoutDetail(*bytes);
        if (!header || header->id != stem || !header->isValid() || !(now < header->expiresAt))
            continue;
        if (!ApprovalHookContract::acceptsProcessID(header->pid) || !isUsersLiveProcess(*header->pid, processes))
            continue;
        if (!ApprovalOrigin::isAgentRequest(*header, ProcessAncestry::origin(qint32(*header->pid), processes)))
            continue;
        const auto request = PendingApproval::decode(*bytes);
        if (!request)
            continue;
        accepted.append(*request);
        if (accepted.size() == ApprovalQueue::maximum)
            break;
    }
    return accepted;
}

std::optional<QByteArray> ApprovalCenter::installedHook() {
    const QString path = ApprovalHookContract::installedScript(paths::quillmoorHome());
    auto bytes = PrivateFiles::read(path, ApprovalHookContract::maximumInstalledBytes);
    if (bytes)
        return std::move(*bytes);
    if (bytes.error() == PrivateFiles::ReadFailure::missing)
        return std::nullopt;
    // Too large, unreadable, or a link, FIFO or device in its place: not the app's hook.
    return QByteArray();
}

ApprovalCenter::HandOff ApprovalCenter::writeLocal(const QByteArray& data, const QString& id) {
    if (!PendingApproval::validID(id))
        return std::unexpected(HandOffFailure{0, ApprovalError::invalidRequest().description()});
    const QString home = paths::quillmoorHome();
    const QString pending = *ApprovalHookContract::pendingFile(home, id);
    struct stat info {};
    if (::lstat(QFile::encodeName(pending).constData(), &info) != 0)
        return std::unexpected(HandOffFailure{4, QCoreApplication::translate("Quillmoor", "That request is no longer waiting.")});
    const HandOffFailure unwritten{7, QCoreApplication::translate("Quillmoor", "Could not write the decision.")};
    const QString decisions = ApprovalHookContract::decisionsFolder(home);
    if (!isPrivateFolder(approvalsFolder()) || !isPrivateFolder(decisions))
        return std::unexpected(unwritten);
    const QString temporary = QStringLiteral("%1/.%2.%3.tmp")
                                  .arg(decisions, id, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    if (!PrivateFiles::write(data, *ApprovalHookContract::decisionFile(home, id), temporary))
        return std::unexpected(unwritten);
    return {};
}

std::optional<QByteArray> ApprovalCenter::bundledHook() const {
    if (!m_bundledHook)
        m_bundledHook = m_environment.resource(ApprovalHookContract::resourceName);
    return *m_bundledHook;
}

}  // namespace quillmoor
