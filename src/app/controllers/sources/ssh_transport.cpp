#include "app/controllers/sources/ssh_transport.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <limits>
#include <memory>

#include <signal.h>

#include <QtCore/QLoggingCategory>
#include <QtCore/QMutex>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QThread>

#include "app/platform/process_runner.h"
#include "app/platform/qt_timer_source.h"
#include "app/platform/thread_names.h"
#include "core/approvals/approval_wait.h"
#include "core/approvals/request_flag_memory.h"
#include "core/foundation/text.h"
#include "core/sessions/ssh_destination.h"
#include "core/sessions/telemetry_error.h"

namespace quillmoor {

namespace {

Q_LOGGING_CATEGORY(lcSources, "app.quillmoor.Sources")

// The info log keeps the start of a stream's end text; the whole of it goes only to the
// debug log, since a collector's standard error can be long.
constexpr qsizetype kLoggedEnding = 500;

// A GUI thread that stalls for minutes must not make the held lines grow without end:
// the oldest go first.
constexpr qsizetype kMostWaiting = 64;

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::optional<CollectorLaunch> CollectorLaunch::ssh(const QString& destination, qint64 approvalWait,
                                                    const QString& sshExecutable) {
    if (!SSHDestination::validate(destination))
        return std::nullopt;
    CollectorLaunch launch;
    launch.executable = sshExecutable;
    launch.ended = QStringLiteral("SSH connection ended. Check the host and Python 3.");
    launch.arguments = {QStringLiteral("-T"),
                        QStringLiteral("-o"),
                        QStringLiteral("BatchMode=yes"),
                        QStringLiteral("-o"),
                        QStringLiteral("ConnectTimeout=8"),
                        QStringLiteral("-o"),
                        QStringLiteral("ServerAliveInterval=5"),
                        QStringLiteral("-o"),
                        QStringLiteral("ServerAliveCountMax=2"),
                        QStringLiteral("-o"),
                        QStringLiteral("StrictHostKeyChecking=yes"),
                        destination,
                        QStringLiteral("python3 -u - --interval 2 --approval-wait ") +
                            QString::number(ApprovalWait::remote(approvalWait))};
    return launch;
}

QString SSHTransport::cleanedEnding(const QByteArray& standardError) {
    QString text = strictUtf8(standardError).value_or(QString());
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool control = u < 0x20 || (u >= 0x7f && u < 0xa0);
        if (!control || u == u'\n' || u == u'\t')
            kept.append(c);
    }
    return kept.trimmed();
}

// The lines not yet taken by the GUI thread: repeats that wait (`held`) and at most one
// that differs, the newest.
struct SSHTransport::Mailbox {
    struct Entry {
        QUuid stream;
        Snapshot snapshot;
        double arrivedAt = 0;  // the holding clock
        bool held = false;
    };
    mutable QMutex lock;
    QList<Entry> entries;
    bool queued = false;  // a delivery is on its way to the GUI thread
    bool holding = false;
};

// A wait kept as long as the object it belongs to.
class HeldWait : public QObject {
public:
    HeldWait(QObject* owner, std::unique_ptr<TimerSource::Pending> wait) : QObject(owner), m_wait(std::move(wait)) {}

private:
    std::unique_ptr<TimerSource::Pending> m_wait;
};

// Everything of one run; lives on the transport's thread.
class SSHTransport::Worker : public QObject {
public:
    Worker(SSHTransport* transport, std::shared_ptr<Mailbox> mailbox, CollectorHolding holding)
        : m_transport(transport),
          m_mailbox(std::move(mailbox)),
          m_holding(std::move(holding)) {
        if (!m_holding.timers)
            m_holding.timers = std::make_shared<QtTimerSource>(Qt::PreciseTimer);
    }

    void start(const QUuid& stream, const std::optional<CollectorLaunch>& launch, const QByteArray& collector,
               bool handOver) {
        if (handOver && launch)
            retire();
        else
            close();
        if (!launch) {
            end(stream, TelemetryError::invalidDestination().description());
            return;
        }
        m_stream = stream;
        m_ended = launch->ended;
        m_last.reset();
        m_handedAt = -std::numeric_limits<double>::infinity();
        m_pending.clear();
        m_stderr.clear();
        auto* process = new QProcess(this);
        m_process = process;
        process->setProgram(launch->executable);
        process->setArguments(launch->arguments);
        connect(process, &QProcess::readyReadStandardOutput, this, [this, process] {
            if (process == m_process)
                receive(process->readAllStandardOutput());
        });
        connect(process, &QProcess::readyReadStandardError, this, [this, process] {
            if (process == m_process)
                keepError(process->readAllStandardError());
        });
        connect(process, &QProcess::finished, this, [this, process] {
            if (process != m_process)
                return;
            // QProcess has read both pipes once more at the exit: every line the child
            // printed before it ended is handled before the stream ends.
            keepError(process->readAllStandardError());
            receive(process->readAllStandardOutput());
            if (process != m_process)
                return;
            const QString text = cleanedEnding(m_stderr);
            if (m_stream)
                end(*std::exchange(m_stream, std::nullopt), text.isEmpty() ? m_ended : text);
            close();
        });
        connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart || process != m_process)
                return;
            if (m_stream)
                end(*std::exchange(m_stream, std::nullopt), process->errorString());
            close();
        });
        process->start();
        if (process == m_process && process->state() != QProcess::NotRunning) {
            process->write(collector);
            process->closeWriteChannel();
        }
    }

    // Ends the current run: its stream finishes normally; the child is asked to end, and
    // so are the children handed over to it.
    void close() {
        releaseRetired();
        QProcess* process = detach();
        if (process)
            terminate(process);
    }

    // Ends the current run's stream but keeps its child running, output dropped, until
    // the next run delivers its first line or is closed (or the hand-over's bound).
    void retire() {
        QProcess* process = detach();
        if (!process)
            return;
        const auto drop = [process] {
            process->readAllStandardOutput();
            process->readAllStandardError();
        };
        connect(process, &QProcess::readyReadStandardOutput, process, drop);
        connect(process, &QProcess::readyReadStandardError, process, drop);
        m_retired.append(process);
        new HeldWait(process, m_holding.timers->after(handOverLimitMs / 1000.0, [this, process] { terminate(process); }));
    }

    void cancel(const QUuid& stream) {
        if (m_stream == stream)
            close();
    }

    // At the transport's end: children still alive are killed and reaped here.
    void shutDown() {
        m_flush.reset();
        close();
        for (QProcess* orphan : findChildren<QProcess*>()) {
            orphan->disconnect();
            if (orphan->state() != QProcess::NotRunning) {
                orphan->kill();
                orphan->waitForFinished(1000);
            }
            delete orphan;
        }
    }

private:
    // Ends the current stream normally and takes its child away from it: the child is
    // then deleted once it has finished (at once when it already has).
    QProcess* detach() {
        if (m_stream) {
            // Closed from outside: what the child printed since is dropped. A stream
            // that ended on its own keeps its last snapshot for the GUI thread.
            end(*std::exchange(m_stream, std::nullopt), std::nullopt);
            QMutexLocker locker(&m_mailbox->lock);
            m_mailbox->entries.clear();
        }
        QProcess* process = std::exchange(m_process, nullptr);
        if (!process)
            return nullptr;
        process->disconnect(this);
        if (process->state() == QProcess::NotRunning) {
            process->deleteLater();
            return nullptr;
        }
        connect(process, &QProcess::finished, process, &QObject::deleteLater);
        return process;
    }

    // SIGTERM now, SIGKILL after the grace if it is still alive; the wait goes with the
    // child's object.
    void terminate(QProcess* process) {
        new HeldWait(process, m_holding.timers->after(ProcessRunner::killGraceMs / 1000.0, [process] {
            if (process->state() != QProcess::NotRunning)
                ::kill(pid_t(process->processId()), SIGKILL);
        }));
        process->terminate();
    }

    void releaseRetired() {
        for (const QPointer<QProcess>& process : std::exchange(m_retired, {})) {
            if (process && process->state() != QProcess::NotRunning)
                terminate(process);
        }
    }

    void keepError(const QByteArray& bytes) {
        m_stderr.append(bytes);
        if (m_stderr.size() > errorTail)
            m_stderr = m_stderr.last(errorTail);
    }

    void receive(const QByteArray& bytes) {
        if (bytes.isEmpty())
            return;
        m_pending.append(bytes);
        if (m_pending.size() > pendingLimit) {
            if (m_stream)
                end(*std::exchange(m_stream, std::nullopt), TelemetryError::disconnected(QStringLiteral("Invalid telemetry stream.")).description());
            close();
            return;
        }
        qsizetype start = 0;
        for (qsizetype newline = m_pending.indexOf('\n'); newline >= 0; newline = m_pending.indexOf('\n', start)) {
            const QByteArray line = m_pending.sliced(start, newline - start);
            start = newline + 1;
            if (!m_stream)
                continue;
            // The requests of a line come again on the next one: their flags are found
            // once, while their texts stay the same.
            auto snapshot = [&] {
                const RequestFlagMemory::Use use(m_flags);
                return Snapshot::decode(line);
            }();
            m_flags.forgetUnused();
            if (!snapshot) {
                end(*std::exchange(m_stream, std::nullopt), describe(snapshot.error()));
                close();
                return;
            }
            post(*snapshot);
            // The new child is in place: the ones it replaced may go.
            releaseRetired();
        }
        m_pending.remove(0, start);
    }

    void post(const Snapshot& snapshot) {
        const double at = m_holding.clock();
        const bool repeat = m_last && Snapshot::repeatsButReadings(*m_last, snapshot);
        m_last = snapshot;
        bool hold = false;
        bool notify = false;
        {
            QMutexLocker locker(&m_mailbox->lock);
            hold = m_mailbox->holding && repeat && at - m_handedAt < m_holding.handAfter;
            // A busy GUI thread skips to the newest line that differs; the repeats keep
            // their readings for it.
            if (!hold)
                m_mailbox->entries.removeIf([](const Mailbox::Entry& entry) { return !entry.held; });
            m_mailbox->entries.append({*m_stream, snapshot, at, hold});
            if (m_mailbox->entries.size() > kMostWaiting)
                m_mailbox->entries.removeFirst();
            if (!hold)
                notify = !std::exchange(m_mailbox->queued, true);
        }
        if (hold) {
            if (!m_flush) {
                m_flush = m_holding.timers->after(std::max(0.0, m_handedAt + m_holding.flushBy - at), [this] {
                    m_flush.reset();
                    flush();
                });
            }
        } else {
            m_handedAt = at;
            m_flush.reset();
        }
        if (notify)
            queueDelivery();
    }

    // The repeats have waited as long as they may.
    void flush() {
        bool notify = false;
        {
            QMutexLocker locker(&m_mailbox->lock);
            for (const Mailbox::Entry& entry : std::as_const(m_mailbox->entries))
                m_handedAt = std::max(m_handedAt, entry.arrivedAt);
            if (!m_mailbox->entries.isEmpty())
                notify = !std::exchange(m_mailbox->queued, true);
        }
        if (notify)
            queueDelivery();
    }

    void queueDelivery() {
        QMetaObject::invokeMethod(m_transport, [t = m_transport] { t->deliver(); }, Qt::QueuedConnection);
    }

    void end(const QUuid& stream, const std::optional<QString>& error) {
        QMetaObject::invokeMethod(
            m_transport, [t = m_transport, stream, error] { t->finish(stream, error); }, Qt::QueuedConnection);
    }

    SSHTransport* m_transport;
    std::shared_ptr<Mailbox> m_mailbox;
    CollectorHolding m_holding;
    std::unique_ptr<TimerSource::Pending> m_flush;  // armed while lines are held
    // The stream's last line, and when the GUI thread was last given one (holding clock).
    std::optional<Snapshot> m_last;
    double m_handedAt = -std::numeric_limits<double>::infinity();
    QProcess* m_process = nullptr;
    // Children handed over to the current run, still running.
    QList<QPointer<QProcess>> m_retired;
    std::optional<QUuid> m_stream;
    QString m_ended;
    QByteArray m_pending;
    QByteArray m_stderr;
    RequestFlagMemory m_flags;
};

SSHTransport::SSHTransport(QObject* parent, CollectorHolding holding)
    : QObject(parent), m_mailbox(std::make_shared<Mailbox>()), m_thread(new QThread()) {
    // A child that closes its standard input must give EPIPE, never kill the app.
    std::signal(SIGPIPE, SIG_IGN);
    nameThread(m_thread, ThreadName::ssh);
    if (!holding.clock)
        holding.clock = steadySeconds;
    m_clock = holding.clock;
    m_worker = new Worker(this, m_mailbox, std::move(holding));
    m_worker->moveToThread(m_thread);
    m_thread->start();
}

SSHTransport::~SSHTransport() {
    QMetaObject::invokeMethod(m_worker, [w = m_worker] { w->shutDown(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_worker;
    delete m_thread;
}

QUuid SSHTransport::stream(const std::optional<CollectorLaunch>& launch, const QByteArray& collector) {
    return start(launch, collector, false);
}

QUuid SSHTransport::handOver(const std::optional<CollectorLaunch>& launch, const QByteArray& collector) {
    return start(launch, collector, true);
}

QUuid SSHTransport::start(const std::optional<CollectorLaunch>& launch, const QByteArray& collector, bool handOver) {
    const QUuid id = QUuid::createUuid();
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, id, launch, collector, handOver] { w->start(id, launch, collector, handOver); },
        Qt::QueuedConnection);
    return id;
}

void SSHTransport::cancel(const QUuid& stream) {
    QMetaObject::invokeMethod(m_worker, [w = m_worker, stream] { w->cancel(stream); }, Qt::QueuedConnection);
}

void SSHTransport::stop() {
    QMetaObject::invokeMethod(m_worker, [w = m_worker] { w->close(); }, Qt::BlockingQueuedConnection);
}

void SSHTransport::setHolding(bool on) {
    bool notify = false;
    {
        QMutexLocker locker(&m_mailbox->lock);
        m_mailbox->holding = on;
        if (!on && !m_mailbox->entries.isEmpty())
            notify = !std::exchange(m_mailbox->queued, true);
    }
    if (notify)
        QMetaObject::invokeMethod(this, [this] { deliver(); }, Qt::QueuedConnection);
}

qsizetype SSHTransport::held() const {
    QMutexLocker locker(&m_mailbox->lock);
    return std::count_if(m_mailbox->entries.cbegin(), m_mailbox->entries.cend(),
                         [](const Mailbox::Entry& entry) { return entry.held; });
}

void SSHTransport::deliver() {
    QList<Mailbox::Entry> entries;
    {
        QMutexLocker locker(&m_mailbox->lock);
        entries = std::exchange(m_mailbox->entries, {});
        m_mailbox->queued = false;
    }
    const double now = entries.isEmpty() ? 0 : m_clock();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Mailbox::Entry& entry = entries[i];
        const bool followed = i + 1 < entries.size() && entries[i + 1].stream == entry.stream;
        Q_EMIT received(entry.stream, entry.snapshot, entry.held ? std::max(0.0, now - entry.arrivedAt) : 0.0, followed);
    }
}

void SSHTransport::finish(const QUuid& stream, const std::optional<QString>& error) {
    if (error) {
        qCInfo(lcSources, "Collector stream ended: %s", qUtf8Printable(error->left(kLoggedEnding)));
        if (error->size() > kLoggedEnding)
            qCDebug(lcSources, "Collector stream ended (whole text): %s", qUtf8Printable(*error));
    }
    Q_EMIT ended(stream, error);
}

}  // namespace quillmoor

#include "moc_ssh_transport.cpp"
