#include "app/store/approvals/approval_center.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QFileSystemWatcher>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QScopeGuard>
#include <QtCore/QTimer>
#include <QtCore/QUuid>

#include "app/controllers/approvals/approval_helper.h"
#include "app/store/crown/alert_sound_gate.h"
#include "app/controllers/hooks/codex_hooks.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/today/weekly_summary_controller.h"
#include "app/platform/accessibility_announcer.h"
#include "app/platform/background_pool.h"
#include "app/platform/process_table.h"
#include "app/controllers/sources/live_sources.h"
#include "app/controllers/sources/opencode_plugin.h"
#include "app/controllers/sources/process_ancestry.h"
#include "app/store/quillmoor_store.h"
#include "core/approvals/agent_origin.h"
#include "core/approvals/approval_hook_contract.h"
#include "core/approvals/approval_wait.h"
#include "core/approvals/approvals_helper_commands.h"
#include "core/approvals/automatic_approval.h"
#include "core/approvals/claude_hook_settings.h"
#include "core/foundation/json.h"
#include "core/foundation/paths.h"
#include "core/foundation/private_files.h"
#include "core/foundation/text.h"

namespace quillmoor {
namespace {

constexpr QStringView kYOLOKey = u"yoloMode";
constexpr QStringView kDismissalKey = u"approvalHookDismissal";
constexpr QStringView kMachinesKey = u"approvalHookMachines";
constexpr QStringView kRevisionsKey = u"approvalHookRevisions";

QString approvalsFolder() {
    return paths::quillmoorHome() + QStringLiteral("/approvals");
}

QString listenerPath() {
    return ApprovalHookContract::listenerFile(paths::quillmoorHome());
}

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

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

QString failureText(const PendingApproval& request, const QString& reason) {
    return QCoreApplication::translate("Quillmoor", "Could not answer %1: %2").arg(request.toolName, reason);
}

}  // namespace

struct ApprovalCenter::ListenerGuard {
    std::timed_mutex mutex;
    std::atomic<quint64> generation{0};
};

struct ApprovalCenter::ScanResult {
    QList<PendingApproval> requests;
    HookIntegrity::State integrity = HookIntegrity::State::notInstalled;
    std::optional<HookReviewDismissal> pair;
};

ApprovalCenter::Environment ApprovalCenter::Environment::system() {
    Environment environment;
    environment.announce = [](const QString& text, int priority) { AccessibilityAnnouncer::post(text, priority); };
    environment.resource = [](QStringView name) -> std::optional<QByteArray> {
        QFile file(paths::resourcesDirectory() + u'/' + name + QStringLiteral(".py"));
        if (!file.open(QIODevice::ReadOnly) || file.size() > ApprovalHookContract::maximumBundledBytes)
            return std::nullopt;
        QByteArray bytes = file.read(ApprovalHookContract::maximumBundledBytes + 1);
        if (bytes.size() > ApprovalHookContract::maximumBundledBytes)
            return std::nullopt;
        return bytes;
    };
    return environment;
}

ApprovalCenter& ApprovalCenter::shared() {
    static ApprovalCenter* center = new ApprovalCenter(Preferences(), Environment::system());
    return *center;
}

ApprovalCenter::ApprovalCenter(Preferences defaults, Environment environment, QObject* parent)
    : QObject(parent),
      m_defaults(std::move(defaults)),
      m_environment(std::move(environment)),
      m_listener(std::make_shared<ListenerGuard>()) {
    if (!m_environment.announce || !m_environment.resource) {
        const Environment system = Environment::system();
        if (!m_environment.announce)
            m_environment.announce = system.announce;
        if (!m_environment.resource)
            m_environment.resource = system.resource;
    }
    if (const auto data = m_defaults.data(kDismissalKey.toString())) {
        if (auto dismissal = json::decode<HookReviewDismissal>(*data, json::KeyStyle::Exact))
            m_hookDismissal = std::move(*dismissal);
    }
    const QVariant machines = m_defaults.value(kMachinesKey.toString());
    if (machines.typeId() == QMetaType::QStringList) {
        for (const QString& machine : machines.toStringList())
            m_installedMachines.insert(machine);
    } else if (machines.typeId() == QMetaType::QVariantList) {
        QSet<QString> found;
        bool ok = true;
        for (const QVariant& item : machines.toList()) {
            ok = ok && item.typeId() == QMetaType::QString;
            found.insert(item.toString());
        }
        if (ok)
            m_installedMachines = found;
    }
    const QVariant revisions = m_defaults.value(kRevisionsKey.toString());
    if (revisions.typeId() == QMetaType::QVariantMap || revisions.typeId() == QMetaType::QVariantHash) {
        QHash<QString, qint64> found;
        bool ok = true;
        const QVariantMap map = revisions.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const int type = it.value().typeId();
            ok = ok && (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt ||
                        type == QMetaType::ULongLong);
            found.insert(it.key(), it.value().toLongLong());
        }
        if (ok)
            m_installedRevisions = found;
    }
    m_cards = new ApprovalCardState(this);
    // Automatic answering is off after every launch.
    m_yolo = false;
    m_defaults.remove(kYOLOKey.toString());
}

ApprovalCenter::~ApprovalCenter() = default;

// ---- lifecycle ------------------------------------------------------------------

void ApprovalCenter::start(QuillmoorStore& store) {
    if (m_started)
        return;
    m_started = true;
    m_store = &store;
    refreshLocalInstall();
}

void ApprovalCenter::stop() {
    m_started = false;
    ++m_generation;
    m_listenerBody.reset();
    stopWatching();
    setLocal({});
    // A scan still running writes no listener after this; one stuck in its write holds
    // the quit for a bounded time only.
    m_listener->generation = m_generation;
    std::unique_lock lock(m_listener->mutex, std::defer_lock);
    (void)lock.try_lock_for(std::chrono::seconds(1));
    if (m_localHookInstalled)
        PrivateFiles::remove(listenerPath());
}

void ApprovalCenter::startWatching() {
    if (m_heartbeat)
        return;
    beat();
    m_heartbeat = new QTimer(this);
    m_heartbeat->setTimerType(Qt::CoarseTimer);
    m_heartbeat->setInterval(m_environment.heartbeatMilliseconds);
    connect(m_heartbeat, &QTimer::timeout, this, &ApprovalCenter::beat);
    m_heartbeat->start();
    const QString pending = ApprovalHookContract::pendingFolder(paths::quillmoorHome());
    if (!QFileInfo(pending).isDir())
        return;  // the heartbeat's scans still pick requests up
    m_watcher = new QFileSystemWatcher(this);
    if (!m_watcher->addPath(pending)) {
        delete m_watcher;
        m_watcher = nullptr;
        return;
    }
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { scan(); });
}

void ApprovalCenter::stopWatching() {
    delete m_heartbeat;
    m_heartbeat = nullptr;
    delete m_watcher;
    m_watcher = nullptr;
    m_hookExits.watch({});
}

void ApprovalCenter::beat() {
    if (m_hookIntegrity != HookIntegrity::State::modified)
        scan(ApprovalWait::listenerBody(ApprovalWait::stored(m_defaults)));
    else
        scan();
}

void ApprovalCenter::scan(std::optional<QByteArray> listenerBody) {
    if (listenerBody)
        m_listenerBody = std::move(listenerBody);
    if (m_scanning) {
        m_rescan = true;
        return;
    }
    m_scanning = true;
    // A body waiting since before the hook was found modified is not written.
    std::optional<QByteArray> body = std::exchange(m_listenerBody, std::nullopt);
    if (m_hookIntegrity == HookIntegrity::State::modified)
        body.reset();
    const quint64 generation = m_generation;
    const double now = wallNow(m_store.data());
    const std::optional<QByteArray> bundled = bundledHook();
    QPointer<ApprovalCenter> self(this);
    std::shared_ptr<ListenerGuard> listener = m_listener;
    BackgroundPools::approvalScans().start([self, generation, now, bundled, body, listener] {
        if (body) {
            std::lock_guard lock(listener->mutex);
            if (listener->generation == generation)
                announce(*body, approvalsFolder());
        }
        ScanResult result;
        result.requests = readLocal(now);
        const std::optional<QByteArray> installed = installedHook();
        result.integrity = HookIntegrity::check(installed, bundled);
        const QString path = ApprovalHookContract::installedScript(paths::quillmoorHome());
        struct stat info {};
        const bool known = ::lstat(QFile::encodeName(path).constData(), &info) == 0;
        if (installed && bundled && known && S_ISREG(info.st_mode) &&
            info.st_size <= HookReviewSnapshot::maximumBytes && strictUtf8(*installed)) {
            result.pair = HookReviewDismissal{QString(), HookIntegrity::digest(*installed),
                                              HookIntegrity::digest(*bundled)};
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, result] {
                if (self)
                    self->apply(generation, result);
            },
            Qt::QueuedConnection);
    });
}

void ApprovalCenter::apply(quint64 generation, const ScanResult& result) {
    m_scanning = false;
    if (!m_started || !m_localHookInstalled || generation != m_generation) {
        m_rescan = false;
        m_listenerBody.reset();
        return;
    }
    // The next scan starts once this result is taken in, so that it writes no listener
    // this one finds it must remove.
    const auto rescan = qScopeGuard([this] {
        if (std::exchange(m_rescan, false))
            scan();
    });
    bool changedState = false;
    if (result.integrity != m_hookIntegrity || result.pair != m_hookContentPair) {
        m_blockedHookWarningDismissed = false;
        m_hookIntegrity = result.integrity;
        m_hookContentPair = result.pair;
        changedState = true;
    }
    if (result.integrity != HookIntegrity::State::intact) {
        setLocal({});
        m_hookExits.watch({});
        PrivateFiles::remove(listenerPath());
        if (changedState)
            Q_EMIT changed();
        return;
    }
    QSet<qint64> hooks;
    for (const PendingApproval& request : result.requests) {
        if (request.pid)
            hooks.insert(*request.pid);
    }
    m_hookExits.watch(hooks);
    QList<PendingApproval> fresh;
    for (const PendingApproval& request : result.requests) {
        if (!m_announced.contains(request.id))
            fresh.append(request);
    }
    if (result.requests != m_local) {
        m_local = result.requests;
        changedState = true;
    }
    for (const PendingApproval& request : result.requests)
        m_seenLocal.insert(request.id);
    for (const PendingApproval& request : fresh)
        m_announced.insert(request.id);
    if (changedState)
        Q_EMIT changed();
    CodexHooks::shared().saw(PendingApprovals{result.requests}, QString());
    if (m_store)
        autoApprove(*m_store);
    const bool sounds = std::any_of(fresh.cbegin(), fresh.cend(),
                                    [this](const PendingApproval& r) { return !m_queue.resolved().contains(r.id); });
    if (sounds && m_store)
        m_store->alertSounds().alert(CrownNotice::needsYou);
}

void ApprovalCenter::setYolo(bool on) {
    if (on == m_yolo)
        return;
    m_yolo = on;
    Q_EMIT changed();
}

void ApprovalCenter::setLocal(QList<PendingApproval> requests) {
    for (const PendingApproval& request : std::as_const(requests))
        m_seenLocal.insert(request.id);
    if (requests == m_local)
        return;
    m_local = std::move(requests);
    Q_EMIT changed();
}

QList<PendingApproval> ApprovalCenter::waiting(const QuillmoorStore& store, double at) const {
    QList<PendingApproval> remote;
    double remoteNow = at;
    const std::optional<Snapshot>& snapshot = store.snapshot();
    const LiveSources& live = store.live();
    if (!store.demoMode() && store.hasRemoteApprovals() && snapshot && snapshot->approvals && store.online(at) &&
        live.remote() && live.freshness().isLive(*live.remote(), at)) {
        remote = snapshot->approvals->items;
        // The remote machine's clock: its sample time plus the time since it arrived.
        if (const std::optional<double> received = store.lastReceived())
            remoteNow = snapshot->sampledAt + (at - *received);
        // A remote request is answered on the machine that reported it, even if the
        // destination changes before the answer.
        QHash<QString, QString> sources;
        for (const PendingApproval& request : std::as_const(remote))
            sources.insert(request.id, m_remoteSources.value(request.id, *live.remote()));
        m_remoteSources = std::move(sources);
    }
    return m_queue.visible(remote, remoteNow, m_local, at);
}

std::optional<PendingApproval> ApprovalCenter::current(const QuillmoorStore& store) const {
    const QList<PendingApproval> requests = waiting(store, wallNow(&store));
    return requests.isEmpty() ? std::nullopt : std::optional(requests.first());
}

std::optional<PendingApproval> ApprovalCenter::approval(const QString& threadID, Agent agent,
                                                        const QuillmoorStore& store, double at) const {
    for (const PendingApproval& request : waiting(store, at)) {
        if (request.sessionId == threadID && request.agentKind() == agent)
            return request;
    }
    return std::nullopt;
}

bool ApprovalCenter::isLocal(const PendingApproval& request) const {
    return std::any_of(m_local.cbegin(), m_local.cend(), [&](const PendingApproval& r) { return r.id == request.id; });
}

QList<PendingApproval> ApprovalCenter::fixtures(double now) {
    PendingApproval::Parts command;
    command.id = QString(32, u'a');
    command.agent = QStringLiteral("claude");
    command.sessionId = QStringLiteral("fixture");
    command.project = QStringLiteral("vantorel");
    command.toolName = QStringLiteral("Bash");
    command.summary = QStringLiteral("npm run test -- --watch=false && npx playwright test");
    command.createdAt = now - 4;
    command.expiresAt = now + 36;
    command.canAlwaysAllow = true;
    command.alwaysLabel = QStringLiteral("Bash(npm run test:*)");
    command.detail = ApprovalDetail(ApprovalDetail::Kind::command,
                                    QStringLiteral("npm run test -- --watch=false --reporter=dot \\\n"
                                                   "  && npx playwright test --project=chromium"),
                                    QStringLiteral("/Users/me/Projects/vantorel"), std::nullopt, {}, 0, 0, 0, false,
                                    false, false);

    PendingApproval::Parts question;
    question.id = QString(32, u'b');
    question.kind = PendingApproval::Kind::question;
    question.agent = QStringLiteral("claude");
    question.sessionId = QStringLiteral("fixture-2");
    question.project = QStringLiteral("quillmoor");
    question.toolName = QStringLiteral("AskUserQuestion");
    question.summary = QStringLiteral("Which guide should the site lead with?");
    question.createdAt = now - 2;
    question.expiresAt = now + 118;
    question.questions = QList<ApprovalQuestion>{ApprovalQuestion{
        QStringLiteral("Which guide should the site lead with?"),
        QStringLiteral("Guide"),
        {ApprovalOption{QStringLiteral("Quick start"), QStringLiteral("Install and answer a first request")},
         ApprovalOption{QStringLiteral("Approvals"), QStringLiteral("How answers travel back to the agent")},
         ApprovalOption{QStringLiteral("Remote machines"), QStringLiteral("Watching agents over SSH")}},
        false}};
    return {PendingApproval(command), editFixture(now), PendingApproval(question)};
}

PendingApproval ApprovalCenter::editFixture(double now) {
    PendingApproval::Parts edit;
    edit.id = QString(32, u'c');
    edit.agent = QStringLiteral("claude");
    edit.sessionId = QStringLiteral("fixture-3");
    edit.project = QStringLiteral("vantorel");
    edit.toolName = QStringLiteral("Edit");
    edit.summary = QStringLiteral("src/checkout/cart.ts");
    edit.createdAt = now - 3;
    edit.expiresAt = now + 37;
    const QStringList lines{
        QStringLiteral(" export function total(cart: Cart): number {"),
        QStringLiteral("-  let sum = 0;"),
        QStringLiteral("-  for (const line of cart.lines) {"),
        QStringLiteral("-    sum += line.price * line.quantity;"),
        QStringLiteral("-  }"),
        QStringLiteral("-  return sum;"),
        QStringLiteral("+  const sum = cart.lines.reduce("),
        QStringLiteral("+    (acc, line) => acc + line.price * line.quantity,"),
        QStringLiteral("+    0,"),
        QStringLiteral("+  );"),
        QStringLiteral("+  const discount = cart.coupon?.rate ?? 0;"),
        QStringLiteral("+  const discounted = sum * (1 - discount);"),
        QStringLiteral("+  return Math.round(discounted * 100) / 100;"),
        QStringLiteral("+  // rounded to cents"),
        QStringLiteral(" }"),
    };
    edit.detail = ApprovalDetail(ApprovalDetail::Kind::diff, std::nullopt, std::nullopt,
                                 QStringLiteral("src/checkout/cart.ts"), lines, 8, 5, 4, false, false, false);
    return PendingApproval(edit);
}

std::optional<QString> ApprovalCenter::machineOf(const PendingApproval& request, const QuillmoorStore& store) const {
    if (isLocal(request))
        return std::nullopt;
    return m_remoteSources.value(request.id, store.destination());
}

// ---- hook install state ---------------------------------------------------------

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
        m_defaults.setData(kDismissalKey.toString(),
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
    m_defaults.setValue(kMachinesKey.toString(), machines);
    QVariantMap revisions;
    for (auto it = m_installedRevisions.cbegin(); it != m_installedRevisions.cend(); ++it)
        revisions.insert(it.key(), it.value());
    m_defaults.setValue(kRevisionsKey.toString(), revisions);
}

bool ApprovalCenter::takesNote(const PendingApproval& request, const QuillmoorStore& store) const {
    if (!request.offersDenyWithNote())
        return false;
    const QString machine = machineOf(request, store).value_or(QString());
    return m_installedRevisions.value(machine, 0) > 1;
}

// ---- answering ------------------------------------------------------------------

void ApprovalCenter::setLastError(std::optional<QString> text) {
    if (text == m_lastError)
        return;
    m_lastError = std::move(text);
    Q_EMIT changed();
}

void ApprovalCenter::setNotingID(std::optional<QString> id) {
    if (id == m_notingID)
        return;
    m_notingID = std::move(id);
    Q_EMIT changed();
}

void ApprovalCenter::decide(const PendingApproval& request, ApprovalDecision::Choice choice,
                            const std::optional<QMap<QString, QString>>& answers, const std::optional<QString>& note,
                            QuillmoorStore& store, bool automatic) {
    if (m_sending.contains(request.id))
        return;
    if (!request.permits(choice)) {
        setLastError(choice == ApprovalDecision::Choice::alwaysAllow
                         ? QStringLiteral("Always allow isn’t offered for this request.")
                         : QStringLiteral("Quillmoor can’t show all of this request. Deny it, or answer in the terminal."));
        return;
    }
    if (automatic) {
        const QList<PendingApproval> now = waiting(store, wallNow(&store));
        if (!m_yolo || !now.contains(request) ||
            (isLocal(request) && m_hookIntegrity != HookIntegrity::State::intact))
            return;
    }
    m_reveal.forget(request.id);
    if (m_notingID == request.id)
        m_notingID.reset();
    const ApprovalDecision decision(request.id, choice, answers, note);
    if (diagnosticDecisions) {
        diagnosticDecisions->append(decision);
        Q_EMIT changed();
        return;
    }
    const auto data = decision.encoded(wallNow(&store));
    if (!data) {
        Q_EMIT changed();
        return;
    }
    // A request of this computer is answered only by its decision file, only while it is
    // still listed, and never while the hook is paused: one that left the list between
    // display and click is no longer waiting, and must not go to the SSH machine.
    const bool local = isLocal(request);
    if (!local && m_seenLocal.contains(request.id)) {
        qInfo("Approval %s was no longer waiting", qPrintable(request.id));
        Q_EMIT changed();
        return;
    }
    if (local && m_hookIntegrity != HookIntegrity::State::intact) {
        qInfo("Approval %s was not answered: the hook is paused", qPrintable(request.id));
        Q_EMIT changed();
        return;
    }
    const std::optional<QString> destination = machineOf(request, store);
    m_lastError.reset();
    m_sending.insert(request.id);
    m_queue.resolve(request.id, wallNow(&store));
    Q_EMIT changed();
    QPointer<QuillmoorStore> storePointer(&store);
    QPointer<ApprovalCenter> self(this);
    const QByteArray bytes = *data;
    // The hand-off starts on the next turn of the event loop, like a queued task.
    QMetaObject::invokeMethod(
        this, [self, request, destination, bytes, choice, automatic, storePointer] {
            if (self)
                self->handOff(request, destination, bytes, choice, automatic, storePointer);
        },
        Qt::QueuedConnection);
}

void ApprovalCenter::handOff(const PendingApproval& request, const std::optional<QString>& destination,
                             const QByteArray& data, ApprovalDecision::Choice choice, bool automatic,
                             QPointer<QuillmoorStore> store) {
    if (automatic && !m_yolo) {
        // The user turned automatic answers off before this one left.
        m_queue.reopen(request.id);
        finishSending(request.id);
        return;
    }
    QPointer<ApprovalCenter> self(this);
    auto done = [self, request, destination, choice, automatic, store](const HandOff& outcome) {
        if (self) {
            self->handedOff(request, destination, choice, automatic, store, outcome);
        } else if (!outcome && outcome.error().status != 4) {
            AccessibilityAnnouncer::post(failureText(request, outcome.error().message), 90);
        }
    };
    if (destination) {
        runRemote(*destination, data, done);
        return;
    }
    // The scan may have found the hook changed since the click.
    if (m_hookIntegrity != HookIntegrity::State::intact) {
        done(std::unexpected(HandOffFailure{4, QCoreApplication::translate("Quillmoor", "That request is no longer waiting.")}));
        return;
    }
    const QString id = request.id;
    BackgroundPools::approvalAnswers().start([self, data, id, done] {
        const HandOff outcome = writeLocal(data, id);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [done, outcome] { done(outcome); },
                                  Qt::QueuedConnection);
    });
}

void ApprovalCenter::handedOff(const PendingApproval& request, const std::optional<QString>& destination,
                               ApprovalDecision::Choice choice, bool automatic, QPointer<QuillmoorStore> store,
                               const HandOff& outcome) {
    if (outcome) {
        if (automatic) {
            m_autoLog.record(request, wallNow(store.data()));
            if (store)
                confirmAutomatic(request, *store);
        } else if (store) {
            confirm(choice, request, *store);
            if (choice != ApprovalDecision::Choice::skip)
                store->modules().weekly().recordAnswer();
            else if (!destination)
                store->jumpToTerminal(request.sessionId);
        }
        finishSending(request.id);
        return;
    }
    const HandOffFailure& failure = outcome.error();
    if (failure.status == 4) {
        qInfo("Approval %s was no longer waiting", qPrintable(request.id));
        finishSending(request.id);
        return;
    }
    m_queue.reopen(request.id);
    const QString text = failureText(request, failure.message);
    m_lastError = text;
    m_environment.announce(text, 90);
    finishSending(request.id);
}

void ApprovalCenter::finishSending(const QString& id) {
    m_sending.remove(id);
    Q_EMIT changed();
}

void ApprovalCenter::runRemote(const QString& destination, const QByteArray& input,
                               std::function<void(HandOff)> done) {
    ApprovalHelper::Launcher launcher;
    launcher.ssh = m_environment.ssh;
    launcher.resource = m_environment.resource;
    ApprovalHelper::run(
        destination, ApprovalHelperCommand::Mode::decide, input, m_environment.remoteTimeout, this,
        [done](const ApprovalHelper::Result& result) {
            if (result) {
                done({});
            } else if (const auto* failure = std::get_if<ApprovalHelper::Failure>(&result.error())) {
                done(std::unexpected(*failure));
            } else {
                done(std::unexpected(HandOffFailure{-1, ApprovalHelper::describe(result.error())}));
            }
        },
        launcher);
}

void ApprovalCenter::confirm(ApprovalDecision::Choice choice, const PendingApproval& request,
                             QuillmoorStore& store) {
    QuillmoorEvent event;
    switch (choice) {
    case ApprovalDecision::Choice::allow:
    case ApprovalDecision::Choice::alwaysAllow:
        event.title = QCoreApplication::translate("Quillmoor", "Allowed");
        event.symbol = QStringLiteral("checkmark.circle");
        break;
    case ApprovalDecision::Choice::deny:
        event.title = QCoreApplication::translate("Quillmoor", "Denied");
        event.symbol = QStringLiteral("xmark.circle");
        break;
    case ApprovalDecision::Choice::answer:
    case ApprovalDecision::Choice::skip:
        return;
    }
    event.id = QStringLiteral("decided:") + request.id;
    event.kind = QuillmoorEventKind::nudge;
    event.detail = request.toolName;
    event.occurredAt = wallNow(&store);
    event.agent = request.agentKind();
    store.arbitrate(NoticeArbiter::Input::echo(event), store.environment().uptime());
}

void ApprovalCenter::confirmAutomatic(const PendingApproval& request, QuillmoorStore& store) {
    QuillmoorEvent event;
    event.id = QStringLiteral("decided:") + request.id;
    event.kind = QuillmoorEventKind::nudge;
    event.title = request.kind == PendingApproval::Kind::question
                      ? QCoreApplication::translate("Quillmoor", "Auto-answered")
                      : QCoreApplication::translate("Quillmoor", "Auto-approved");
    event.detail = request.toolName;
    event.occurredAt = wallNow(&store);
    event.agent = request.agentKind();
    event.symbol = QStringLiteral("bolt.fill");
    store.arbitrate(NoticeArbiter::Input::echo(event), store.environment().uptime());
}

void ApprovalCenter::setYOLO(bool on, QuillmoorStore& store) {
    if (on != m_yolo) {
        m_yolo = on;
        Q_EMIT changed();
    }
    m_defaults.setValue(kYOLOKey.toString(), on);
    autoApprove(store);
}

void ApprovalCenter::autoApprove(QuillmoorStore& store) {
    if (!m_yolo || store.demoMode() || store.diagnosticsOnly())
        return;
    for (const PendingApproval& request : waiting(store, wallNow(&store))) {
        if (m_sending.contains(request.id))
            continue;
        if (const auto decision = AutoApproval::decision(request))
            decide(request, decision->choice, decision->answers, std::nullopt, store, true);
    }
}

bool ApprovalCenter::cancelNote(const QuillmoorStore& store) {
    if (!m_notingID)
        return false;
    const QString id = *m_notingID;
    setNotingID(std::nullopt);
    const QList<PendingApproval> now = waiting(store, wallNow(&store));
    return std::any_of(now.cbegin(), now.cend(), [&](const PendingApproval& r) { return r.id == id; });
}

// ---- arming, reveal and keys ----------------------------------------------------

QList<PendingApproval> ApprovalCenter::onScreen(const QuillmoorStore& store) const {
    if (!store.expanded() || store.selectedModule() != QuillmoorModuleID::inbox || store.detail() ||
        store.paletteVisible())
        return {};
    return waiting(store, wallNow(&store));
}

double ApprovalCenter::wallNow(const QuillmoorStore* store) const {
    if (m_environment.now)
        return m_environment.now();
    if (store && store->environment().now)
        return store->environment().now();
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

double ApprovalCenter::armingNow(const QuillmoorStore* store) {
    if (m_environment.clock)
        return m_environment.clock();
    if (store && store->environment().uptime)
        m_uptime = store->environment().uptime;
    return m_uptime ? m_uptime() : steadySeconds();
}

void ApprovalCenter::refreshArmed() {
    const double now = armingNow();
    const std::optional<QString> id = m_arming.armedID(now);
    if (id != m_armedID) {
        m_armedID = id;
        m_cards->clearHint();
        Q_EMIT changed();
    }
    if (m_armingTimer) {
        // This may run inside the timer's own timeout.
        m_armingTimer->stop();
        m_armingTimer->deleteLater();
        m_armingTimer = nullptr;
    }
    if (!id && m_arming.armed()) {
        const double wait = std::max(m_arming.armed()->eligibleAt - now, 0.01);
        m_armingTimer = new QTimer(this);
        m_armingTimer->setSingleShot(true);
        m_armingTimer->setTimerType(Qt::PreciseTimer);
        connect(m_armingTimer, &QTimer::timeout, this, [this] {
            if (armedReady)
                armedReady();
            refreshArmed();
        });
        m_armingTimer->start(int(std::ceil(wait * 1000)));
    }
}

void ApprovalCenter::panelOpened(const QuillmoorStore& store, const std::optional<PendingApproval>& arming) {
    m_arming.disarm();
    m_arming.show(onScreen(store), armingNow(&store));
    if (arming)
        m_arming.arm(arming->id);
    refreshArmed();
}

void ApprovalCenter::arm(const PendingApproval& request, QuillmoorStore& store) {
    m_arming.observe(onScreen(store), armingNow(&store));
    if (!m_arming.arm(request.id))
        return;
    refreshArmed();
    if (store.onPanelOpen)
        store.onPanelOpen(false);
}

std::optional<PendingApproval> ApprovalCenter::armedRequest(const QuillmoorStore& store) {
    const QList<PendingApproval> visible = onScreen(store);
    m_arming.observe(visible, armingNow(&store));
    QSet<QString> ids;
    for (const PendingApproval& request : waiting(store, wallNow(&store)))
        ids.insert(request.id);
    m_reveal.keepOnly(ids);
    refreshArmed();
    if (!m_armedID)
        return std::nullopt;
    for (const PendingApproval& request : visible) {
        if (request.id == *m_armedID)
            return request;
    }
    return std::nullopt;
}

void ApprovalCenter::disarm() {
    m_arming.disarm();
    refreshArmed();
}

void ApprovalCenter::cardsShown(const QuillmoorStore& store) {
    m_arming.show(onScreen(store), armingNow(&store));
    refreshArmed();
}

void ApprovalCenter::askToShowDetails(const PendingApproval& request) {
    m_reveal.ask(request.id);
    Q_EMIT changed();
}

void ApprovalCenter::cancelShowDetails() {
    m_reveal.cancel();
    Q_EMIT changed();
}

void ApprovalCenter::showDetails(const PendingApproval& request, const QuillmoorStore& store) {
    m_reveal.confirm(request.id);
    m_arming.show(onScreen(store), armingNow(&store));
    m_cards->clearHint();
    m_arming.show(onScreen(store), armingNow(&store));
    refreshArmed();
    Q_EMIT changed();
}

ApprovalKeyCard ApprovalCenter::keyCard(const PendingApproval& request, const QuillmoorStore& store) const {
    const ApprovalQuestionProgress progress = m_cards->answering().value(request.id);
    // Keys never open the other-answer entry of a question.
    return ApprovalKeyCard::make(request, takesNote(request, store), progress, false,
                                 m_reveal.disclosure(request.id, store.curtainPolicy()));
}

void ApprovalCenter::choose(qsizetype optionIndex, const PendingApproval& request, QuillmoorStore& store) {
    const QList<ApprovalQuestion> questions = request.questions.value_or(QList<ApprovalQuestion>{});
    const auto question = m_cards->answering().value(request.id).current(questions);
    if (!question || optionIndex < 0 || optionIndex >= question->options.size())
        return;
    const ApprovalOption option = question->options.at(optionIndex);
    const ApprovalQuestionProgress progress =
        m_cards->update(request.id, waiting(store, wallNow(&store)),
                        [&](ApprovalQuestionProgress& p) { p.choose(option, *question); });
    if (question->multiSelect)
        return;
    if (const auto answers = progress.encoded(questions))
        decide(request, ApprovalDecision::Choice::answer, answers, std::nullopt, store);
}

void ApprovalCenter::confirm(const ApprovalQuestion& question, const PendingApproval& request,
                             QuillmoorStore& store) {
    const ApprovalQuestionProgress progress = m_cards->update(
        request.id, waiting(store, wallNow(&store)), [&](ApprovalQuestionProgress& p) { p.confirm(question); });
    if (const auto answers = progress.encoded(request.questions.value_or(QList<ApprovalQuestion>{})))
        decide(request, ApprovalDecision::Choice::answer, answers, std::nullopt, store);
}

// ---- local files ----------------------------------------------------------------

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

QList<PendingApproval> ApprovalCenter::readLocal(double now) {
    QList<PendingApproval> accepted;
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
        const auto request = PendingApproval::decode(*bytes);
        if (!request || request->id != stem || !request->isValid() || !(now < request->expiresAt))
            continue;
        if (!ApprovalHookContract::acceptsProcessID(request->pid) || !isUsersLiveProcess(*request->pid, processes))
            continue;
        if (!ApprovalOrigin::isAgentRequest(*request, ProcessAncestry::origin(qint32(*request->pid), processes)))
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
