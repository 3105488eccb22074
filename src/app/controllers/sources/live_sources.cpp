/*
 * Keeps up to two collectors running, one on this machine and one over SSH, and turns what they
 * print into received, status and notice events for one handler. start() halts the run before it
 * and gives each source a RunTask, which streams from its transport and passes snapshots to
 * accept(); that updates the problem and phase before the handler sees the snapshot. Deferred work
 * remembers m_generation, which halt() raises, so a callback from an earlier run does nothing. The
 * handler may start or stop the sources from inside an event, so it is copied before it is called,
 * and tasks check m_cancelled again after publishing.
 */
#include "app/controllers/sources/live_sources.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QDateTime>
#include <QtCore/QFutureWatcher>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QUuid>

#include "app/platform/first_frame_hold.h"
#include "app/platform/qt_timer_source.h"
#include "core/approvals/approval_wait.h"
#include "core/foundation/json.h"
#include "core/foundation/paths.h"
#include "core/sessions/local_python.h"

namespace quillmoor {

namespace {

Q_LOGGING_CATEGORY(lcLiveSources, "app.quillmoor.sources")

constexpr PreferenceKey kUsageAlertsKey{"usageAlertsNotified"};
constexpr PreferenceKey kThisMacKey{"watchThisMac"};

// A set, so that accept() does not take the same sessions in another order for a change.
QSet<QString> threadIDs(const Snapshot& snapshot) {
    QSet<QString> ids;
    for (const CodexThread& thread : snapshot.codex.threads)
        ids.insert(thread.id);
    return ids;
}

}  // namespace

QHash<QString, QString> LiveSources::processEnvironment() {
    QHash<QString, QString> values;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString& key : system.keys())
        values.insert(key, system.value(key));
    return values;
}

LiveSourcesEnvironment LiveSourcesEnvironment::system() {
    LiveSourcesEnvironment environment;
    environment.now = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
    environment.findPython = [] { return PythonFinder::findPython(); };
    environment.timers = std::make_shared<QtTimerSource>(Qt::CoarseTimer);
    environment.wait = waitOn(environment.timers);
    // Both share one timer source but not their waits: each call makes a slot of its own, so
    // cancelling a silence watch leaves a back-off wait alone.
    environment.silence = environment.wait;
    return environment;
}

// The returned function owns the slot that holds the timer, while the timer's callback has only a
// weak reference to it. Dropping the function therefore ends the wait just as calling it does, so
// a caller must store it for as long as the wait should last.
LiveSourcesEnvironment::Wait LiveSourcesEnvironment::waitOn(std::shared_ptr<TimerSource> timers) {
    return [timers](double seconds, std::function<void()> fire) -> std::function<void()> {
        // The slot exists before the timer is armed, so the callback can refer to it. The clamp
        // turns a negative time into 0, as when a line is already older than the silence limit,
        // and cuts anything above a day to 86400 s.
        auto held = std::make_shared<std::unique_ptr<TimerSource::Pending>>();
        *held = timers->after(std::clamp(seconds, 0.0, 86400.0),
                              [weak = std::weak_ptr(held), fire = std::move(fire)] {
                                  // Finds nothing after a cancel: reset() leaves the slot empty,
                                  // and a dropped cancel function leaves no slot to lock.
                                  const auto wait = weak.lock();
                                  if (!wait || !*wait)
                                      return;
                                  // Kept until the callback returns: it may drop the cancel function.
                                  const std::unique_ptr<TimerSource::Pending> firing = std::move(*wait);
                                  fire();
                              });
        return [held] { held->reset(); };
    };
}

// One source's collector, kept running: an attempt streams from the transport until it
// ends, or until the collector has been silent too long (then it is closed with a
// problem), then the task waits (1 s after an attempt that delivered, else the back-off
// delay, doubling up to 30 s) and tries again, until it is cancelled.
class LiveSources::RunTask : public QObject {
public:
    RunTask(LiveSources* owner, CollectorLaunch launch, SSHTransport* transport, QString source, bool local)
        : QObject(owner),
          m_owner(owner),
          m_launch(std::move(launch)),
          m_transport(transport),
          m_source(std::move(source)),
          m_local(local) {
        // The transport outlives the task and serves later tasks too, so both handlers compare the
        // stream id before they act.
        connect(transport, &SSHTransport::received, this, &RunTask::received);
        connect(transport, &SSHTransport::ended, this, &RunTask::ended);
    }

    // `handOver`: a collector of the run before still runs on the same machine and is
    // kept until this one has printed.
    void attempt(bool handOver = false) {
        if (m_cancelled)
            return;
        // A failing source stays failed while it tries again, so it is never shown as
        // merely connecting between its failures.
        if ((m_local ? m_owner->m_localPhase : m_owner->m_remotePhase) != Phase::failed)
            m_owner->setPhase(Phase::connecting, m_local);
        // The status went to the store's handler, which may have stopped the sources.
        if (m_cancelled)
            return;
        // Cleared for each attempt, so that retry() judges only the attempt that has just ended.
        m_accepted = false;
        m_stream = handOver ? m_transport->handOver(m_launch, m_owner->m_collector)
                            : m_transport->stream(m_launch, m_owner->m_collector);
        // The longer first limit holds until a line arrives; received() then replaces it with the
        // ordinary silence limit.
        watchSilence(firstLineLimit);
    }

    // `closeRun` false leaves the collector running for the next run to take over.
    void cancel(bool closeRun = true) {
        m_cancelled = true;
        // Disconnected before the stream is cancelled, so that its end cannot come back through
        // ended() and start a retry.
        disconnect(m_transport, nullptr, this, nullptr);
        if (m_cancelWait)
            std::exchange(m_cancelWait, nullptr)();
        stopWatching();
        if (m_stream && closeRun)
            m_transport->cancel(*m_stream);
        // Forgotten even when the collector is left running: from here on it is the transport's to
        // hand over, not this task's.
        m_stream.reset();
    }

    bool isLocal() const { return m_local; }

private:
    void received(const QUuid& stream, const Snapshot& snapshot, double age, bool followed) {
        // An empty m_stream equals no id, so lines that arrive between two attempts are dropped as
        // well.
        if (m_cancelled || stream != m_stream)
            return;
        m_accepted = true;
        // Silence counts from when the newest line arrived, however long it waited.
        if (!followed)
            watchSilence(silenceLimit - age);
        m_owner->accept(snapshot, m_source, m_local, m_owner->m_environment.now() - age, age > 0, followed);
    }

    void ended(const QUuid& stream, const std::optional<QString>& error) {
        if (m_cancelled || stream != m_stream)
            return;
        m_stream.reset();
        stopWatching();
        retry(error);
    }

    // Replaces the watch before it, so at most one runs for a task.
    void watchSilence(double seconds) {
        stopWatching();
        m_cancelSilence = m_owner->m_environment.silence(seconds, [this] {
            // Cleared first, because silent() leads to retry() and later to a new watch, which
            // must not call the cancel function of one that has already fired.
            m_cancelSilence = nullptr;
            silent();
        });
    }

    void stopWatching() {
        if (m_cancelSilence)
            std::exchange(m_cancelSilence, nullptr)();
    }

    // A collector that prints nothing (stuck on a file, or a hung machine behind a live
    // connection) is closed; its late lines belong to no stream.
    void silent() {
        if (m_cancelled || !m_stream)
            return;
        // The id is taken out before the call, so an end reported from within cancel() matches no
        // stream and retry() runs only once.
        m_transport->cancel(*std::exchange(m_stream, std::nullopt));
        retry(m_local ? QStringLiteral("The collector on this computer stopped answering. Quillmoor started it again.")
                      : QStringLiteral("The collector on the SSH machine stopped answering. Quillmoor started it again."));
    }

    // Attempts that deliver nothing wait 1, 2, 4, 8, 16 and then 30 s each time. One that
    // delivered waits 1 s whatever the delay had grown to, and the doubling starts again from
    // there, so a failure right after it waits 2 s.
    void retry(const std::optional<QString>& error) {
        if (error) {
            qCInfo(lcLiveSources, "Collector %s ended: %s", m_local ? "on this computer" : "over SSH",
                   qUtf8Printable(error->left(500)));
            // Set before the phase, because setPhase() publishes a status event that carries the
            // problem. The log line is cut to 500 characters; the problem keeps the whole text.
            m_owner->setProblem(*error, m_local);
        }
        const double wait = m_accepted ? firstDelay : m_delay;
        // The problem may come from an earlier attempt, since only an accepted line clears it. An
        // attempt that ends without an error or a recorded problem counts as reconnecting.
        const bool failed = !m_accepted && (m_local ? m_owner->m_localProblem : m_owner->m_remoteProblem);
        m_owner->setPhase(failed ? Phase::failed : Phase::reconnecting, m_local);
        // Publishing the phase may have led the handler to halt the sources, and a cancelled task
        // must not arm another wait.
        if (m_cancelled)
            return;
        m_cancelWait = m_owner->m_environment.wait(wait, [this, wait] {
            m_cancelWait = nullptr;
            // Doubled only once the wait has run out, from the wait actually used and not from the
            // old m_delay.
            m_delay = std::min(2 * wait, longestDelay);
            attempt();
        });
    }

    LiveSources* m_owner;
    CollectorLaunch m_launch;
    SSHTransport* m_transport;
    QString m_source;
    bool m_local;
    // The wait after the current attempt if it delivers no line.
    double m_delay = firstDelay;
    bool m_accepted = false;
    bool m_cancelled = false;
    // The stream of the current attempt; empty during a back-off wait and after cancel().
    std::optional<QUuid> m_stream;
    // Each is set only while its timer is pending; dropping it also ends the wait.
    std::function<void()> m_cancelWait;
    std::function<void()> m_cancelSilence;
};

LiveSources::LiveSources(Preferences& defaults, bool diagnosticsOnly, LiveSourcesEnvironment environment,
                         QObject* parent)
    : QObject(parent),
      m_defaults(defaults),
      m_environment(std::move(environment)),
      m_diagnosticsOnly(diagnosticsOnly),
      m_localTransport(new SSHTransport(this)),
      m_remoteTransport(new SSHTransport(this)) {
    const LiveSourcesEnvironment fallback = LiveSourcesEnvironment::system();
    if (!m_environment.now)
        m_environment.now = fallback.now;
    if (!m_environment.findPython)
        m_environment.findPython = fallback.findPython;
    // Filled before `wait` and `silence`, which are built on it when they are empty. A test that
    // supplies only `timers` thus controls both.
    if (!m_environment.timers)
        m_environment.timers = fallback.timers;
    if (!m_environment.wait)
        m_environment.wait = LiveSourcesEnvironment::waitOn(m_environment.timers);
    if (!m_environment.silence)
        m_environment.silence = LiveSourcesEnvironment::waitOn(m_environment.timers);

    const SavedChoice demo = savedChoiceFrom(defaults.value(QStringLiteral("demoMode")));
    // A self-check instance does not look for agent homes and leaves this machine's collector out
    // of its plan.
    if (diagnosticsOnly) {
        m_sessionsFound = false;
        m_initialPlan = AgentSourcePlan{demo != SavedChoice::off, false};
    } else {
        m_sessionsFound = AgentHomes(processEnvironment(), paths::home()).sessionsFound();
        m_initialPlan = AgentSourcePlan::decide(demo, savedChoiceFrom(defaults.value(kThisMacKey)), m_sessionsFound);
    }
    m_thisMac = m_initialPlan.thisMac;
    if (const auto data = defaults.data(kUsageAlertsKey)) {
        // A stored record that cannot be decoded is passed over, and the tracker starts empty.
        if (auto decoded = json::decode<UsageAlertTracker>(*data, json::KeyStyle::Exact))
            m_alerts = std::move(*decoded);
    }
}

// The raised generation makes a late search result or deferred start do nothing. Tasks are
// cancelled here, while the transports they call still exist; both are children that QObject
// deletes only afterwards.
LiveSources::~LiveSources() {
    ++m_generation;
    // A search still probing would otherwise keep a pool thread busy past the app's end.
    if (m_searching)
        m_search.cancel();
    for (RunTask* task : std::as_const(m_tasks))
        task->cancel();
}

void LiveSources::setThisMac(bool on) {
    // Stored even when the switch already has this value: it may have come from the initial plan,
    // and this call makes it the saved choice.
    if (!m_diagnosticsOnly)
        m_defaults.setValue(kThisMacKey, on);
    if (m_thisMac == on)
        return;
    m_thisMac = on;
    Q_EMIT changed();
}

// A task in its back-off wait is still in the list, so it counts like a running one.
qsizetype LiveSources::taskCount() const {
    return m_tasks.size() + (m_searching ? 1 : 0);
}

QHash<QString, double> LiveSources::lastSeen(double at) const {
    QHash<QString, QList<QString>> threadsBySource;
    auto ids = [](const Snapshot& snapshot) {
        QList<QString> list;
        for (const CodexThread& thread : snapshot.codex.threads)
            list.append(thread.id);
        return list;
    };
    if (m_localSnapshot)
        threadsBySource.insert(thisMacKey(), ids(*m_localSnapshot));
    if (m_remoteSource && m_remoteSnapshot)
        threadsBySource.insert(*m_remoteSource, ids(*m_remoteSnapshot));
    return m_freshness.lastSeen(threadsBySource, at);
}

// An id that both machines report counts as the SSH machine's. Until that machine's first snapshot
// of the run, the local list decides alone.
bool LiveSources::isLocalThread(const QString& id) const {
    if (!m_localThreadIDs.contains(id))
        return false;
    if (!m_remoteSnapshot)
        return true;
    return std::none_of(m_remoteSnapshot->codex.threads.begin(), m_remoteSnapshot->codex.threads.end(),
                        [&id](const CodexThread& thread) { return thread.id == id; });
}

void LiveSources::start(const std::optional<QString>& remote, const QByteArray& collector, Handler handler) {
    const qint64 approvalWait = ApprovalWait::normalized(ApprovalWait::stored(m_defaults));
    // Empty without a remote, or when ssh() gives no launch for it; no SSH collector is started
    // then.
    const auto launch = remote ? CollectorLaunch::ssh(*remote, approvalWait, m_environment.sshExecutable) : std::nullopt;
    // Towards the same SSH machine the running collector stays until the new one has
    // printed: the approval hook there must never find its listener gone in between.
    const bool handOver = launch && m_running && m_remoteSource == remote;
    // The hand-over had to be decided before this call, which clears both m_running and
    // m_remoteSource.
    halt(handOver);
    m_handler = std::move(handler);
    m_collector = collector;
    m_running = true;

    // The collectors and the interpreter search start processes: at the launch they wait
    // for the crown's first frame.
    const quint64 generation = m_generation;
    if (launch) {
        // Assigned directly and not through setPhase(), so that the handler gets one status event
        // at the end of start() and not one for each source.
        m_remotePhase = Phase::connecting;
        m_remoteSource = *remote;
        Q_EMIT changed();
        FirstFrameHold::later(this, [this, generation, launch = *launch, remote = *remote, handOver] {
            if (generation == m_generation)
                run(launch, m_remoteTransport, remote, false, handOver);
        });
    }

    if (m_thisMac && !m_diagnosticsOnly) {
        m_localPhase = Phase::connecting;
        Q_EMIT changed();
        // Set before the search itself begins, so that taskCount() includes it while it still
        // waits for the first frame.
        m_searching = true;
        FirstFrameHold::later(this, [this, generation] {
            if (generation != m_generation)
                return;
            auto* watcher = new QFutureWatcher<std::optional<QString>>(this);
            // Connected before setFuture(), so that a search that has already finished is still
            // noticed.
            connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
                watcher->deleteLater();
                std::optional<QString> python;
                // A cancelled search, or one without a result, counts as no interpreter found.
                if (!watcher->isCanceled() && watcher->future().resultCount() > 0)
                    python = watcher->result();
                pythonFound(generation, python);
            });
            // Kept so that halt() and the destructor can cancel the search.
            m_search = m_environment.findPython();
            watcher->setFuture(m_search);
        });
    }

    publishStatus();
}

void LiveSources::pythonFound(quint64 generation, const std::optional<QString>& python) {
    if (generation != m_generation)
        return;
    m_searching = false;
    if (python) {
        if (m_localPython != python) {
            m_localPython = python;
            Q_EMIT changed();
        }
        run(CollectorLaunch{*python, LocalPython::collectorArguments(),
                            QStringLiteral("The collector on this computer stopped.")},
            m_localTransport, thisMacKey(), true, false);
        return;
    }
    // Off and not failed, because no task exists to try again; the next start() searches anew.
    // Phase and problem are both set before anyone is told, so neither is seen without the other.
    m_localPhase = Phase::off;
    m_localProblem = LocalPython::problem();
    Q_EMIT changed();
    publishStatus();
}

void LiveSources::run(const CollectorLaunch& launch, SSHTransport* transport, const QString& source, bool local,
                      bool handOver) {
    auto* task = new RunTask(this, launch, transport, source, local);
    // Listed before the attempt, which may call the handler: if that stops the sources, halt()
    // must find this task to cancel it.
    m_tasks.append(task);
    task->attempt(handOver);
}

void LiveSources::stop() {
    halt(false);
}

void LiveSources::halt(bool keepRemote) {
    // A pending interpreter search now belongs to no run.
    ++m_generation;
    if (std::exchange(m_searching, false))
        m_search.cancel();
    // The list is emptied first, so that nothing called from the loop sees or changes the tasks
    // being cancelled.
    for (RunTask* task : std::exchange(m_tasks, {})) {
        // With keepRemote, only the local task closes its collector; the SSH task lets go of its
        // stream without ending it.
        task->cancel(!keepRemote || task->isLocal());
        // Deleted later, because halt() can be reached through the handler from inside one of the
        // task's own methods.
        task->deleteLater();
    }
    m_localTransport->stop();
    if (!keepRemote)
        m_remoteTransport->stop();
    m_running = false;
    m_localSnapshot.reset();
    m_remoteSnapshot.reset();
    m_freshness = SourceFreshness();
    m_remoteSource.reset();
    // Read before the fields are cleared, so that changed() is emitted only if there was something
    // to clear.
    const bool observed = !m_localThreadIDs.isEmpty() || m_localPhase != Phase::off ||
                          m_remotePhase != Phase::off || m_localProblem || m_remoteProblem;
    m_localThreadIDs.clear();
    m_localPhase = Phase::off;
    m_remotePhase = Phase::off;
    m_localProblem.reset();
    m_remoteProblem.reset();
    if (observed)
        Q_EMIT changed();
}

void LiveSources::report(const Event& event, double at) {
    if (!m_running)
        return;
    if (event.kind == Event::Kind::received) {
        // An arrivedAt stands in for `at` and marks the line as one that waited. A received event
        // without a snapshot is dropped.
        if (event.snapshot)
            accept(*event.snapshot, event.source, event.source == thisMacKey(), event.arrivedAt.value_or(at),
                   event.arrivedAt.has_value(), event.followed);
        return;
    }
    const Handler handler = m_handler;
    if (handler)
        handler(event);
}

void LiveSources::setHoldingRepeats(bool on) {
    m_holdingRepeats = on;
    m_localTransport->setHolding(on);
    m_remoteTransport->setHolding(on);
}

void LiveSources::accept(const Snapshot& snapshot, const QString& source, bool local, double at, bool waited,
                         bool followed) {
    // Recorded at the arrival time, so a line that waited does not make its source look fresher
    // than it is.
    m_freshness.record(source, at);
    if (local) {
        m_localSnapshot = snapshot;
        QSet<QString> ids = threadIDs(snapshot);
        if (ids != m_localThreadIDs) {
            m_localThreadIDs = std::move(ids);
            Q_EMIT changed();
        }
    } else {
        m_remoteSnapshot = snapshot;
    }
    // Cleared before the phase changes, or the status event for the new connection would still
    // carry the old problem.
    setProblem(std::nullopt, local);
    setPhase(Phase::connected, local);

    // The handler may restart the sources; keep it alive for this call.
    const Handler handler = m_handler;
    if (handler) {
        Event received;
        received.kind = Event::Kind::received;
        received.snapshot = snapshot;
        received.source = source;
        if (waited)
            received.arrivedAt = at;
        received.followed = followed;
        handler(received);
    }
    // The next line has the same limits, and a later time to judge them at.
    if (followed)
        return;

    const auto merged = Snapshot::merging(m_remoteSnapshot, m_localSnapshot);
    // Compared below so that the preferences are written only when the tracker has changed, not
    // for every snapshot.
    const UsageAlertTracker before = m_alerts;
    const QList<UsageReading> crossings = m_alerts.crossings(merged ? merged->limits : std::nullopt, at);
    if (m_alerts != before && !m_diagnosticsOnly)
        m_defaults.setData(kUsageAlertsKey, json::toBytes(m_alerts.toJson()));
    for (const UsageReading& reading : crossings) {
        if (!handler)
            continue;
        const UsageFormat::AlertText text = UsageFormat::alert(reading, at);
        QuillmoorEvent notice;
        // A new id for each alert, so that two crossings never share one.
        notice.id = QStringLiteral("usage:") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        notice.kind = QuillmoorEventKind::completed;
        notice.title = text.title;
        notice.detail = text.detail;
        notice.occurredAt = at;
        notice.symbol = QStringLiteral("gauge.with.dots.needle.67percent");
        notice.crown = CrownNotice::usage;
        Event event;
        event.kind = Event::Kind::notice;
        event.notice = notice;
        handler(event);
    }
}

// An unchanged phase emits and publishes nothing. The new value is in place before changed(), so
// listeners that read it back see it.
void LiveSources::setPhase(Phase phase, bool local) {
    Phase& current = local ? m_localPhase : m_remotePhase;
    if (current == phase)
        return;
    current = phase;
    Q_EMIT changed();
    publishStatus();
}

// Only emits changed(); the handler learns of the problem with the next status event.
void LiveSources::setProblem(std::optional<QString> problem, bool local) {
    std::optional<QString>& current = local ? m_localProblem : m_remoteProblem;
    if (current == problem)
        return;
    current = std::move(problem);
    Q_EMIT changed();
}

// One text stands for both sources, and the best connection wins: with this machine connected and
// the SSH machine failed it is "Connected", sent along with the SSH machine's problem. With one
// failed and the other still connecting it is "Reconnecting".
void LiveSources::publishStatus() {
    const auto either = [this](Phase phase) { return m_localPhase == phase || m_remotePhase == phase; };
    QString text = QStringLiteral("Not connected");
    if (either(Phase::connected))
        text = QStringLiteral("Connected");
    else if (either(Phase::reconnecting) || either(Phase::failed))
        text = QStringLiteral("Reconnecting");
    else if (either(Phase::connecting))
        text = QStringLiteral("Connecting");
    const Handler handler = m_handler;
    if (!handler)
        return;
    Event event;
    event.kind = Event::Kind::status;
    event.connection = text;
    // When both sources have a problem, only the SSH machine's is sent.
    event.problem = m_remoteProblem ? m_remoteProblem : m_localProblem;
    handler(event);
}

}  // namespace quillmoor

#include "moc_live_sources.cpp"
