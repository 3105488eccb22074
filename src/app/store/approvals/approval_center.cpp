#include "app/store/approvals/approval_center.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

#include <sys/stat.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QFileSystemWatcher>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QScopeGuard>
#include <QtCore/QTimer>

#include "app/controllers/approvals/approval_helper.h"
#include "app/store/approvals/approval_center_parts.h"
#include "app/store/crown/alert_sound_gate.h"
#include "app/controllers/hooks/codex_hooks.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/today/weekly_summary_controller.h"
#include "app/platform/accessibility_announcer.h"
#include "app/platform/background_pool.h"
#include "app/platform/qt_timer_source.h"
#include "app/controllers/sources/live_sources.h"
#include "app/store/quillmoor_store.h"
#include "core/hooks/approval_hook_contract.h"
#include "core/approvals/approval_wait.h"
#include "core/approvals/approvals_helper_commands.h"
#include "core/approvals/automatic_approval.h"
#include "core/foundation/json.h"
#include "core/foundation/paths.h"
#include "core/foundation/private_files.h"
#include "core/foundation/text.h"

namespace quillmoor {
namespace {

using namespace approval_center_parts;

constexpr QStringView kYOLOKey = u"yoloMode";

QString listenerPath() {
    return ApprovalHookContract::listenerFile(paths::quillmoorHome());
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
    m_cards = new ApprovalCardState([this] { return timers(Qt::CoarseTimer); }, this);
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
    m_heartbeatTimers = timers(Qt::CoarseTimer);
    m_heartbeat = m_heartbeatTimers->every(m_environment.heartbeatMilliseconds / 1000.0, [this] { beat(); });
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
    m_heartbeat.reset();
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
    std::shared_ptr<RequestFlagMemory> flags = m_localFlags;
    BackgroundPools::approvalScans().start([self, generation, now, bundled, body, listener, flags] {
        if (body) {
            std::lock_guard lock(listener->mutex);
            if (listener->generation == generation)
                announce(*body, approvalsFolder());
        }
        ScanResult result;
        result.requests = readLocal(now, flags.get());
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
        m_store->alertSoundGate().alert(CrownNotice::needsYou);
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
    m_defaults.setValue(kYOLOKey, on);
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

}  // namespace quillmoor

#include "moc_approval_center.cpp"
