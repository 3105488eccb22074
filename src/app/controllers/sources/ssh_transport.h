#pragma once

// Runs one collector child at a time (on this machine or over ssh), writes the
// collector script to its standard input and turns each line of its output into a
// Snapshot. Each transport has its own worker thread; the newest undelivered snapshot
// waits in a mailbox for the GUI thread, so a busy GUI skips to the latest. While the
// transport holds repeats, lines that only bring new readings wait there too, and are
// handed on together, so an idle collector wakes the GUI thread less often.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUuid>

#include "core/sources/snapshot.h"
#include "core/foundation/timer_source.h"
#include "core/sources/source_freshness.h"

class QThread;

namespace quillmoor {

// The command line of one collector run.
struct CollectorLaunch {
    QString executable;     // absolute path
    QStringList arguments;  // without the program name
    QString ended;          // the sentence when the child exits with nothing on standard error

    static QString defaultSSH() { return QStringLiteral("/usr/bin/ssh"); }

    // The SSH collector for a destination, or none when the destination is not a valid
    // SSH destination. The remote hook's wait is ApprovalWait::remote(approvalWait).
    static std::optional<CollectorLaunch> ssh(const QString& destination, qint64 approvalWait,
                                              const QString& sshExecutable = defaultSSH());

    bool operator==(const CollectorLaunch&) const = default;
};

// How long a repeated line may wait on the reader thread. Every line is handed on within
// `flushBy` of the newest one the GUI thread has, before the source could count as quiet
// there; a line `handAfter` or more after it goes at once, taking the waiting ones along
// (with lines every 2 s, two lines go together every 4 s).
struct CollectorHolding {
    // Seconds on a steady clock, read on both threads; tests replace it.
    std::function<double()> clock;
    // The wait that hands held lines on at `flushBy`, the bound of a handed-over child and
    // the grace before a child that was asked to end is killed, armed on the reader
    // thread; precise Qt timers when empty, a fake clock in tests.
    std::shared_ptr<TimerSource> timers;
    double handAfter = SourceFreshness::window / 2;
    double flushBy = SourceFreshness::window - 1;
};

class SSHTransport : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SSHTransport)

public:
    // Unfinished output above this ends the stream as invalid.
    static constexpr qsizetype pendingLimit = 2097152;
    // The most standard-error bytes kept (the last ones).
    static constexpr qsizetype errorTail = 8192;

    explicit SSHTransport(QObject* parent = nullptr, CollectorHolding holding = {});
    ~SSHTransport() override;

    // While on, a line that repeats the last one but for its time and the machine's
    // readings waits on the reader thread (see CollectorHolding); every line still
    // arrives, in order. Turning it off hands the waiting lines on at once.
    void setHolding(bool on);
    // Lines waiting for the GUI thread because they repeat (for tests).
    qsizetype held() const;

    // How long a handed-over child may outlive the start of the run that replaced it.
    static constexpr int handOverLimitMs = 120000;

    // Starts a run and gives its stream's id. A running run is closed first (its stream
    // ends normally). Without a launch the new stream ends at once as an invalid
    // destination. Returns at once; the child starts on the worker thread.
    QUuid stream(const std::optional<CollectorLaunch>& launch, const QByteArray& collector);
    // The same, but a running child is handed over rather than closed: its stream ends
    // normally now and its output is dropped, and the child is asked to end only once the
    // new run has delivered its first line, has ended or been closed, or after
    // handOverLimitMs. A collector that keeps state on its machine (the approval
    // listener) is so replaced there before it goes.
    QUuid handOver(const std::optional<CollectorLaunch>& launch, const QByteArray& collector);
    // The consumer is done with `stream`: closes the run only while it is still current,
    // so a late call for an old stream never touches a newer run.
    void cancel(const QUuid& stream);
    // Closes the current run; returns once it is closed. The child gets SIGTERM, and
    // SIGKILL 3 s later if it is still alive; it is always reaped.
    void stop();

    // Control characters other than line feed and tab taken out, then trimmed.
    static QString cleanedEnding(const QByteArray& standardError);

Q_SIGNALS:
    // A snapshot of the stream, on the GUI thread; older undelivered ones that differed
    // were dropped. `age`: for a line that waited as a repeat, the seconds since it
    // arrived, else 0. `followed`: a later line of the stream comes right after it, in the
    // same turn of the GUI thread, so what only the newest line decides can wait for that one.
    void received(const QUuid& stream, const quillmoor::Snapshot& snapshot, double age, bool followed);
    // The stream is over, on the GUI thread, after its last snapshot: normally (no
    // error) through a new run, stop() or cancel(); otherwise with the reason.
    void ended(const QUuid& stream, const std::optional<QString>& error);

private:
    class Worker;
    struct Mailbox;

    // Starts a run on the worker thread; `handOver` keeps the running child until the new one prints or ends.
    QUuid start(const std::optional<CollectorLaunch>& launch, const QByteArray& collector, bool handOver);
    void deliver();
    void finish(const QUuid& stream, const std::optional<QString>& error);

    std::shared_ptr<Mailbox> m_mailbox;
    std::function<double()> m_clock;
    QThread* m_thread = nullptr;
    Worker* m_worker = nullptr;
};

}  // namespace quillmoor
