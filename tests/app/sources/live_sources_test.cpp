#include <gtest/gtest.h>

#include <memory>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPromise>
#include <QtTest/QTest>

#include "app/controllers/sources/live_sources.h"
#include "app/store/quillmoor_store.h"
#include "app/store/store_test_support.h"
#include "core/foundation/json.h"
#include "core/foundation/preferences.h"
#include "core/sources/collector_script.h"
#include "core/sessions/local_python.h"
#include "support/claude_transcript.h"
#include "support/fake_timers.h"
#include "support/temp_home.h"
#include "support/fifo_gate.h"

namespace quillmoor {
namespace {

using testing::TempHome;
using namespace Qt::StringLiterals;

// Serves both as the destination passed to start() and as the source name under which events and
// freshness are reported.
const QString kRemote = QStringLiteral("me@box");
// The problem expected when the collector exits without a word on standard error, as mode "fail"
// does; mode "boom" shows that its own last words take this text's place.
const QString kSSHEnded = QStringLiteral("SSH connection ended. Check the host and Python 3.");

// Waits on real processes: generous, since only a hang reaches it.
constexpr int kLiveHangMs = 60000;

// Builds a snapshot whose threads are exactly the given ids. The placeholder's own threads are
// cleared first, so an empty list really means no sessions.
Snapshot snapshotOf(double at, const QStringList& ids) {
    Snapshot snapshot = Snapshot::placeholder(at);
    snapshot.codex.threads.clear();
    for (const QString& id : ids) {
        CodexThread thread;
        thread.id = id;
        thread.title = id;
        thread.status = QStringLiteral("working");
        thread.updatedAt = at;
        snapshot.codex.threads.append(thread);
    }
    return snapshot;
}

// An ASSERT here returns from this helper only: the test goes on after a failed open, with the
// failure recorded. Truncating matters because the same path is rewritten with shorter text, for
// example "hold" after "relay".
void writeFile(const QString& path, const QByteArray& bytes, bool executable = false) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    // The script is started directly as a program, so without the owner's execute permission no
    // collector would run.
    if (executable)
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A missing file reads as empty bytes, so a polling loop can treat "not written yet" and "still
// empty" alike.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A fake collector program, standing in for ssh and for the interpreter: it saves its
// arguments and standard input, then does what the file "mode" beside it says.
const char kFakeCollector[] = R"sh(#!/bin/sh
cd "$(dirname "$0")"
cat > stdin.txt
printf '%s\n' "$*" > args.txt
case "$(cat mode)" in
  fail) exit 1 ;;
  once) cat line; exit 0 ;;
  boom) cat line; echo "boom: no agents here" >&2; exit 3 ;;
  hold) cat line; exec head -n1 never >/dev/null ;;
  mute) exec head -n1 never >/dev/null ;;
  relay)
    # Numbered runs that log their start, their first line (printed once the test
    # opens the gate "go<n>") and their end; then they wait at the gate "hold" until ended.
    n=$(( $(cat runs 2>/dev/null || echo 0) + 1 )); echo $n > runs
    trap 'echo "end $n" >> log; kill $! 2>/dev/null; exit 0' TERM
    echo "start $n" >> log
    head -n1 "go$n" >/dev/null & wait $!
    echo "line $n" >> log; cat line
    head -n1 hold >/dev/null & wait $! ;;
esac
exit 1
)sh";

// Back-off waits that the test fires by hand.
struct FakeWaits {
    // Shared between the list here and the cancel function handed to LiveSources. An empty fire
    // means that the wait was cancelled or has already been fired.
    struct Pending {
        double seconds = 0;
        std::function<void()> fire;
    };
    // The full history of requested delays, whether fired, cancelled or outstanding; pending
    // shrinks as waits are taken, so counts of attempts are made on this list.
    QList<double> asked;
    QList<std::shared_ptr<Pending>> pending;

    // Takes the oldest wait, cancelled or not. A cancelled one stays in the list and uses up a
    // call that does nothing, which a test has to allow for when a live wait stands behind it.
    void fireNext() {
        ASSERT_FALSE(pending.isEmpty());
        const auto next = pending.takeFirst();
        // The callback is moved out before it runs. It may cancel its own wait, and clearing the
        // function still being executed would destroy it under its own feet.
        if (next->fire)
            std::exchange(next->fire, nullptr)();
    }
};

class LiveSourcesTest : public ::testing::Test {
protected:
    // Sets the defaults a test starts from: a collector that exits with 1 and prints nothing, and
    // this computer's source switched off. A test that needs output or the local source has to ask
    // for it.
    void SetUp() override {
        m_program = m_home.path() + QStringLiteral("/fake-collector");
        writeFile(m_program, kFakeCollector, true);
        mode("fail");
        // One encoded snapshot holding the single thread "t1". The newline completes the line, and
        // the line is the unit the script prints and LiveSources takes as a snapshot.
        writeFile(m_home.path() + QStringLiteral("/line"), snapshotOf(m_now, {QStringLiteral("t1")}).encode() + '\n');
        m_defaults.setValue("demoMode", false);
        m_defaults.setValue("watchThisMac", false);
    }

    // The closures read m_now and m_findPython when called, so a test may replace those members
    // after this returns. They also hold a pointer to the fixture, so whatever uses them has to
    // end before the fixture does.
    LiveSourcesEnvironment environment() {
        LiveSourcesEnvironment environment;
        environment.now = [this] { return m_now; };
        environment.findPython = [this] { return m_findPython(); };
        // Records the delay and hands back a cancel function that shares the entry. Cancelling
        // only empties the callback, so a test can still fire the entry later and check that
        // nothing happens.
        environment.wait = [this](double seconds, std::function<void()> fire) -> std::function<void()> {
            auto pending = std::make_shared<FakeWaits::Pending>(FakeWaits::Pending{seconds, std::move(fire)});
            m_waits.asked.append(seconds);
            m_waits.pending.append(pending);
            return [pending] { pending->fire = nullptr; };
        };
        // Works like the wait above but on a list of its own, so a test can let a collector's
        // silence run out without touching the back-off waits.
        environment.silence = [this](double seconds, std::function<void()> fire) -> std::function<void()> {
            auto pending = std::make_shared<FakeWaits::Pending>(FakeWaits::Pending{seconds, std::move(fire)});
            m_silences.asked.append(seconds);
            m_silences.pending.append(pending);
            return [pending] { pending->fire = nullptr; };
        };
        // The script takes the place of ssh. For this computer's source the same script is
        // supplied through m_findPython instead.
        environment.sshExecutable = m_program;
        return environment;
    }
    // Every instance made in one test shares m_defaults, so a later one finds what an earlier one
    // stored, just as after a restart of the program.
    std::unique_ptr<LiveSources> make(bool diagnosticsOnly = false) {
        return std::make_unique<LiveSources>(m_defaults, diagnosticsOnly, environment());
    }
    // The script reads this once at launch: a change affects the next run and leaves one already
    // running as it is.
    void mode(const char* text) { writeFile(m_home.path() + QStringLiteral("/mode"), text); }
    // Events pile up across restarts and instances until a test clears m_events.
    LiveSources::Handler recorder() {
        return [this](const LiveSources::Event& event) { m_events.append(event); };
    }
    // Turns the events into one line each so that a whole sequence can be compared at once. A
    // status without a problem shows a dash, as in "status Connected / -".
    QStringList described() const {
        QStringList lines;
        for (const LiveSources::Event& event : m_events) {
            switch (event.kind) {
            case LiveSources::Event::Kind::received:
                lines << QStringLiteral("received ") + event.source;
                break;
            case LiveSources::Event::Kind::status:
                lines << QStringLiteral("status ") + event.connection + QStringLiteral(" / ") + event.problem.value_or(QStringLiteral("-"));
                break;
            case LiveSources::Event::Kind::notice:
                lines << QStringLiteral("notice ") + event.notice->title;
                break;
            }
        }
        return lines;
    }
    // Waits for the SSH machine to be in `phase` between attempts, with `waits` asked so far.
    bool between(const LiveSources& sources, qsizetype waits,
                 LiveSources::Phase phase = LiveSources::Phase::reconnecting) {
        // Both conditions are needed. The phase can stay failed from one attempt to the next, so
        // on its own it could be true before the current attempt has ended; the number of waits
        // asked tells the attempts apart.
        return QTest::qWaitFor([&] { return sources.remotePhase() == phase && m_waits.asked.size() == waits; }, kLiveHangMs);
    }

    // Declared before m_never, whose initializer uses its path, and so destroyed after it.
    TempHome m_home;
    // The gate "hold" and "mute" runs wait at until they are ended.
    const testing::FifoGate m_never{m_home.path() + QStringLiteral("/never")};
    Preferences m_defaults = Preferences::inMemory();
    // Stands still unless a test passes another time, so received times can be compared for
    // equality.
    double m_now = 1'700'000'000;
    QString m_program;
    FakeWaits m_waits;
    FakeWaits m_silences;
    QList<LiveSources::Event> m_events;
    // By default the search is finished at once and has found no interpreter.
    std::function<QFuture<std::optional<QString>>()> m_findPython = [] {
        return QtFuture::makeReadyFuture(std::optional<QString>());
    };
};

// With no destination and this computer switched off, start() still reports one status, so a
// listener learns the state even though no task was created.
TEST_F(LiveSourcesTest, WithoutAnySourceOneNotConnectedAndNoTask) {
    auto sources = make();
    ASSERT_FALSE(sources->thisMac());
    sources->start(std::nullopt, "print(1)\n", recorder());
    EXPECT_EQ(described(), QStringList{QStringLiteral("status Not connected / -")});
    EXPECT_EQ(sources->taskCount(), 0);
    EXPECT_EQ(sources->localPhase(), LiveSources::Phase::off);
    EXPECT_EQ(sources->remotePhase(), LiveSources::Phase::off);

    // An invalid destination starts nothing and says nothing of its own.
    m_events.clear();
    // ssh would read a leading dash as an option rather than a host, and this one would run a
    // command. The text has to be turned down before any process starts.
    sources->start(QStringLiteral("-oProxyCommand=x"), "print(1)\n", recorder());
    EXPECT_EQ(described(), QStringList{QStringLiteral("status Not connected / -")});
    EXPECT_EQ(sources->taskCount(), 0);
}

TEST_F(LiveSourcesTest, ConnectingThenConnectedRightBeforeTheFirstSnapshot) {
    mode("hold");
    auto sources = make();
    sources->start(kRemote, "print(1)\n", recorder());
    // Checked before any event has been processed: start() sets the phase itself and does not wait
    // for the process.
    EXPECT_EQ(sources->remotePhase(), LiveSources::Phase::connecting);
    EXPECT_EQ(sources->remote(), kRemote);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_events.size() >= 3; }, kLiveHangMs));
    // Connected is reported on the arrival of the first snapshot and just ahead of it, so a
    // listener knows the source is up before it handles the data.
    EXPECT_EQ(described(), (QStringList{QStringLiteral("status Connecting / -"), QStringLiteral("status Connected / -"),
                                        QStringLiteral("received me@box")}));
    EXPECT_EQ(sources->remotePhase(), LiveSources::Phase::connected);
    EXPECT_EQ(sources->freshness().lastReceived(kRemote), m_now);
    // The collector was sent exactly as given, through ssh with the remote wait.
    EXPECT_EQ(readFile(m_home.path() + QStringLiteral("/stdin.txt")), QByteArray("print(1)\n"));
    // Only the end of the line is compared, which leaves the ssh options before the destination
    // open. The 300 is the approval wait used when none is stored.
    EXPECT_TRUE(readFile(m_home.path() + QStringLiteral("/args.txt"))
                    .trimmed()
                    .endsWith("me@box python3 -u - --interval 2 --approval-wait 300"));
    sources->stop();
    EXPECT_EQ(sources->remotePhase(), LiveSources::Phase::off);
    EXPECT_EQ(sources->taskCount(), 0);
}

TEST_F(LiveSourcesTest, TheStoredApprovalWaitReachesTheSSHMachine) {
    // A stored 600 is sent as 590 while 120 passes unchanged, so long waits are limited rather
    // than shortened by a fixed amount. Text that is no number and an absent value both give 300.
    const QList<std::pair<QVariant, QByteArray>> cases{
        {QVariant(600), "590"},
        {QVariant(QStringLiteral("120")), "120"},  // as the settings file gives it back
        {QVariant(QStringLiteral("soon")), "300"},
        {QVariant(), "300"},
    };
    for (const auto& [stored, argument] : cases) {
        // An invalid QVariant stands for a key that is absent, so it has to be removed; otherwise
        // the value of the previous case would still be there.
        if (stored.isValid())
            m_defaults.setValue("approvalWaitSeconds", stored);
        else
            m_defaults.remove(QStringLiteral("approvalWaitSeconds"));
        // Without this the wait below would be satisfied at once by the arguments of the previous
        // case.
        QFile::remove(m_home.path() + QStringLiteral("/args.txt"));
        auto sources = make();
        sources->start(kRemote, {}, recorder());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !readFile(m_home.path() + QStringLiteral("/args.txt")).isEmpty(); }, kLiveHangMs));
        // The space in front makes the whole number count: an argument such as 1300 would not pass
        // for 300.
        EXPECT_TRUE(readFile(m_home.path() + QStringLiteral("/args.txt")).trimmed().endsWith(QByteArray(QByteArray(" ") + argument)))
            << stored.toString().toStdString();
        sources->stop();
    }
}

// A restart towards the same SSH machine keeps its collector running until the new one
// has printed its first line, so what the old one keeps there (the approval listener) is
// taken over before it goes; towards another machine the old one ends at once. The store's
// own restart (a reconnect) hands over the same way. Stopping during the hand-over ends both.
TEST_F(LiveSourcesTest, ARestartEndsTheOldSSHCollectorOnlyOnceTheNewOneHasPrinted) {
    // The order field is the script's complete log for two runs, joined with commas. Each run
    // writes "start", "line" and "end" with its own number.
    struct Case {
        QString next;
        bool byTheStore;
        QString order;
    };
    const QList<Case> cases{
        {kRemote, false, u"start 1, line 1, start 2, line 2, end 1"_s},
        {u"me@other"_s, false, u"start 1, line 1, end 1, start 2, line 2"_s},
        {kRemote, true, u"start 1, line 1, start 2, line 2, end 1"_s},
    };
    const auto logged = [this] { return QString::fromUtf8(readFile(m_home.path() + u"/log"_s)).split(u'\n', Qt::SkipEmptyParts); };
    const QString collector = m_home.path() + u"/collector.py"_s;
    writeFile(collector, "print(1)\n");
    {
        // The store is given no Preferences by the test, so its settings are written through a
        // separate object and synced before the store is built.
        Preferences defaults;
        defaults.setValue("demoMode", false);
        defaults.setValue("watchThisMac", false);
        defaults.setValue("sshDestination", kRemote);
        defaults.sync();
    }
    for (const Case& c : cases) {
        // The script counts its runs in "runs" and starts from 1 when that file is gone. A
        // leftover count would shift the numbers away from the gates "go1" and "go2".
        for (const QString& stale : {u"log"_s, u"runs"_s})
            QFile::remove(m_home.path() + u'/' + stale);
        mode("relay");
        const testing::FifoGate go1(m_home.path() + u"/go1"_s), go2(m_home.path() + u"/go2"_s);
        const testing::FifoGate hold(m_home.path() + u"/hold"_s);
        // The pipes have to exist before a run reaches them. Reading a missing file fails at once,
        // and the run would then print its line without waiting.
        ASSERT_TRUE(go1.ready() && go2.ready() && hold.ready());
        // The first run may print as soon as it gets there; the second stays behind its closed
        // gate until the test has seen it start.
        ASSERT_TRUE(go1.open());
        std::unique_ptr<LiveSources> own;
        std::unique_ptr<QuillmoorStore> store;
        if (c.byTheStore) {
            StoreEnvironment environment;
            environment.collectorPath = [collector] { return std::optional<QString>(collector); };
            environment.announce = [](const QString&, int) {};
            environment.sources = this->environment();
            store = std::make_unique<QuillmoorStore>(false, environment);
            testing::settle(*store);
        } else {
            own = make();
        }
        const LiveSources& sources = store ? store->live() : *own;
        // The store takes its destination from the settings written above and ignores the
        // argument. That fits its one case, where the next destination is the same machine.
        const auto start = [&](const QString& remote) {
            if (store)
                store->start();
            else
                own->start(remote, "print(1)\n", recorder());
        };
        start(kRemote);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sources.remotePhase() == LiveSources::Phase::connected; }, kLiveHangMs));

        start(c.next);
        ASSERT_TRUE(QTest::qWaitFor([&] { return logged().contains(u"start 2"_s); }, kLiveHangMs)) << logged().join(u", "_s).toStdString();
        ASSERT_TRUE(go2.open());
        // The old run logs its end from a signal handler in its own process, so that line may
        // reach the file before or after the new run's snapshot arrives here. Both have to be
        // awaited.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return logged().contains(u"end 1"_s) && sources.remotePhase() == LiveSources::Phase::connected;
        }, kLiveHangMs)) << logged().join(u", "_s).toStdString();
        // Comparing the entire log checks the order and also that no third run was started.
        EXPECT_EQ(logged().join(u", "_s).toStdString(), c.order.toStdString())
            << c.next.toStdString() << (c.byTheStore ? " by the store" : "");
        if (store)
            store->stop();
        else
            own->stop();
        // Waiting for the last run to finish keeps a late "end 2" from landing in the log of the
        // next case, whose files are removed at the top of the loop.
        EXPECT_TRUE(QTest::qWaitFor([&] { return logged().contains(u"end 2"_s); }, kLiveHangMs));
    }

    // Stopped before the new collector's first line: both end.
    for (const QString& stale : {u"log"_s, u"runs"_s})
        QFile::remove(m_home.path() + u'/' + stale);
    const testing::FifoGate go1(m_home.path() + u"/go1"_s), go2(m_home.path() + u"/go2"_s);
    const testing::FifoGate hold(m_home.path() + u"/hold"_s);
    ASSERT_TRUE(go1.ready() && go2.ready() && hold.ready());
    ASSERT_TRUE(go1.open());
    auto sources = make();
    sources->start(kRemote, "print(1)\n", recorder());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sources->remotePhase() == LiveSources::Phase::connected; }, kLiveHangMs));
    sources->start(kRemote, "print(1)\n", recorder());
    ASSERT_TRUE(QTest::qWaitFor([&] { return logged().contains(u"start 2"_s); }, kLiveHangMs));
    sources->stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return logged().contains(u"end 1"_s) && logged().contains(u"end 2"_s); }, kLiveHangMs))
        << logged().join(u", "_s).toStdString();
    EXPECT_FALSE(logged().contains(u"line 2"_s));
}

// An SSH machine that never answers is retried after 1, 2, 4, 8, 16, 30 and 30 s, and is
// failed throughout, its attempts included; one snapshot before a drop brings the next
// wait back to 1 s, then 2.
TEST_F(LiveSourcesTest, BackOffTable) {
    auto sources = make();
    sources->start(kRemote, "print(1)\n", recorder());
    // Each delay doubles the one before up to a ceiling of 30: after 16 comes 30 rather than 32,
    // and it stays there.
    const QList<double> silent{1, 2, 4, 8, 16, 30, 30};
    for (qsizetype i = 0; i < silent.size(); ++i) {
        ASSERT_TRUE(between(*sources, i + 1, LiveSources::Phase::failed)) << i;
        EXPECT_EQ(sources->remoteProblem(), kSSHEnded);
        EXPECT_EQ(m_events.last().connection, QStringLiteral("Reconnecting"));
        if (i + 1 < silent.size()) {
            m_waits.fireNext();
            // Firing the wait starts another attempt, yet the phase does not go back to
            // connecting: a machine that has not delivered anything stays failed while it is being
            // tried.
            EXPECT_EQ(sources->remotePhase(), LiveSources::Phase::failed);
        }
    }
    EXPECT_EQ(m_waits.asked, silent);

    mode("once");
    m_waits.fireNext();
    // This is the eighth wait. The run delivered a snapshot before it exited, so the phase is
    // reconnecting instead of failed and the delay starts over at 1.
    ASSERT_TRUE(between(*sources, silent.size() + 1));
    EXPECT_EQ(m_waits.asked.last(), 1);
    mode("fail");
    m_waits.fireNext();
    // The ninth wait follows an attempt without a snapshot, so the phase is failed again and the
    // delay doubles from 1 to 2.
    ASSERT_TRUE(between(*sources, silent.size() + 2, LiveSources::Phase::failed));
    EXPECT_EQ(m_waits.asked.last(), 2);

    // Stopping cancels the pending wait: firing it later starts nothing.
    sources->stop();
    // Takes the entry that stop() cancelled. Its callback is empty, so the call passes without
    // starting an attempt.
    m_waits.fireNext();
    QCoreApplication::processEvents();
    EXPECT_EQ(sources->remotePhase(), LiveSources::Phase::off);
    EXPECT_EQ(sources->taskCount(), 0);
}

TEST_F(LiveSourcesTest, WhatTheCollectorSaysLastIsTheProblemUntilASnapshotArrives) {
    mode("boom");
    auto sources = make();
    sources->start(kRemote, "print(1)\n", recorder());
    // The phase is reconnecting because mode "boom" prints its snapshot before it writes to
    // standard error and exits with 3.
    ASSERT_TRUE(between(*sources, 1));
    EXPECT_EQ(sources->remoteProblem(), QStringLiteral("boom: no agents here"));
    EXPECT_EQ(m_events.last().connection, QStringLiteral("Reconnecting"));
    EXPECT_EQ(m_events.last().problem, QStringLiteral("boom: no agents here"));
    EXPECT_EQ(m_waits.asked, QList<double>{1});  // it delivered before it ended

    mode("hold");
    m_waits.fireNext();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sources->remotePhase() == LiveSources::Phase::connected; }, kLiveHangMs));
    // The new snapshot clears the problem; until then the collector's last words stay on show.
    EXPECT_EQ(sources->remoteProblem(), std::nullopt);
    sources->stop();
}

TEST_F(LiveSourcesTest, ThisMacRunsTheFoundInterpreterWithTheLocalArguments) {
    mode("hold");
    m_defaults.setValue("watchThisMac", true);
    m_findPython = [this] { return QtFuture::makeReadyFuture(std::optional<QString>(m_program)); };
    auto sources = make();
    ASSERT_TRUE(sources->thisMac());
    sources->start(std::nullopt, "# kept as given\nprint(1)\n", recorder());
    // The search has already finished here, yet start() still reports connecting, since that phase
    // covers the search as well as the launch.
    EXPECT_EQ(sources->localPhase(), LiveSources::Phase::connecting);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sources->localPhase() == LiveSources::Phase::connected; }, kLiveHangMs));
    EXPECT_EQ(sources->localPython(), m_program);
    // The whole argument line is compared. There is no destination in it, and --no-approvals
    // stands where the SSH machine gets an approval wait.
    EXPECT_EQ(readFile(m_home.path() + QStringLiteral("/args.txt")).trimmed(), QByteArray("-u - --interval 2 --no-approvals"));
    EXPECT_EQ(readFile(m_home.path() + QStringLiteral("/stdin.txt")), QByteArray("# kept as given\nprint(1)\n"));
    EXPECT_EQ(sources->localThreadIDs(), QSet<QString>{QStringLiteral("t1")});
    EXPECT_TRUE(sources->isLocalThread(QStringLiteral("t1")));
    EXPECT_EQ(sources->freshness().lastReceived(LiveSources::thisMacKey()), m_now);
    sources->stop();
    EXPECT_EQ(sources->localPython(), m_program);  // kept
    // The sessions belong to a running source and go when it stops, while the interpreter found is
    // remembered for later.
    EXPECT_TRUE(sources->localThreadIDs().isEmpty());
}

// A collector stuck on a file prints nothing more: after three intervals of silence it is
// closed and started again, and the source says why meanwhile.
TEST_F(LiveSourcesTest, AQuietCollectorOnThisMacIsStartedAgainWithAProblem) {
    const QString quiet = QStringLiteral("The collector on this computer stopped answering. Quillmoor started it again.");
    mode("hold");
    m_defaults.setValue("watchThisMac", true);
    m_findPython = [this] { return QtFuture::makeReadyFuture(std::optional<QString>(m_program)); };
    auto sources = make();
    sources->start(std::nullopt, "print(1)\n", recorder());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sources->localPhase() == LiveSources::Phase::connected; }, kLiveHangMs));
    // Its first line may take a while; each later one is due within three intervals.
    EXPECT_EQ(m_silences.asked, (QList<double>{LiveSources::firstLineLimit, LiveSources::silenceLimit}));
    // Three times the --interval of 2 seconds that the collector is started with.
    EXPECT_EQ(LiveSources::silenceLimit, 6);

    m_silences.pending.takeFirst();  // cancelled by the line
    // Ending the quiet collector happens inside this call, so the phase and problem below can be
    // checked without running the event loop.
    m_silences.fireNext();
    EXPECT_EQ(sources->localPhase(), LiveSources::Phase::reconnecting);
    EXPECT_EQ(sources->localProblem(), quiet);
    EXPECT_EQ(m_events.last().connection, QStringLiteral("Reconnecting"));
    EXPECT_EQ(m_events.last().problem, quiet);
    EXPECT_EQ(m_waits.asked, QList<double>{LiveSources::firstDelay});

    // Started again, it delivers and the problem goes.
    m_waits.fireNext();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sources->localPhase() == LiveSources::Phase::connected; }, kLiveHangMs));
    EXPECT_EQ(sources->localProblem(), std::nullopt);
    sources->stop();
}

TEST_F(LiveSourcesTest, ACollectorThatNeverPrintsIsStartedAgainAfterItsFirstLineLimit) {
    mode("mute");
    auto sources = make();
    sources->start(kRemote, "print(1)\n", recorder());
    // The limit is requested within start(), so even a process that prints nothing at all is
    // covered by it.
    ASSERT_EQ(m_silences.asked, QList<double>{LiveSources::firstLineLimit});
    m_silences.fireNext();
    // No snapshot came from this machine, so it is failed; a collector that had delivered before
    // falling silent would be reconnecting.
    EXPECT_EQ(sources->remotePhase(), LiveSources::Phase::failed);
    EXPECT_EQ(sources->remoteProblem(),
              QStringLiteral("The collector on the SSH machine stopped answering. Quillmoor started it again."));
    EXPECT_EQ(m_waits.asked, QList<double>{LiveSources::firstDelay});
    sources->stop();
}

// Left to their defaults, the silence and back-off waits come from the environment's
// timers: a quiet collector is ended only when that clock says so.
TEST_F(LiveSourcesTest, TheDefaultWaitsPassOnTheEnvironmentsTimers) {
    mode("mute");
    LiveSourcesEnvironment environment = this->environment();
    // With both functions left empty, LiveSources has to build its waits from the timers set
    // below.
    environment.wait = {};
    environment.silence = {};
    const auto timers = std::make_shared<FakeTimers>();
    environment.timers = timers;
    LiveSources sources(m_defaults, false, std::move(environment));
    sources.start(kRemote, "print(1)\n", recorder());
    ASSERT_EQ(timers->waits(), std::vector<double>{LiveSources::firstLineLimit});
    // The arguments file proves that the process really ran, so the phase checked later is not
    // that of a collector still being launched.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(m_home.path() + QStringLiteral("/args.txt")); }, kLiveHangMs));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    // One millisecond short of the limit the collector has to be left alone. The remaining 0.001
    // below reaches the limit exactly and ends it.
    timers->advance(LiveSources::firstLineLimit - 0.001);
    EXPECT_EQ(sources.remotePhase(), LiveSources::Phase::connecting);

    timers->advance(0.001);
    EXPECT_EQ(sources.remotePhase(), LiveSources::Phase::failed);
    // Only the back-off wait is left: the silence limit went when it fired.
    EXPECT_EQ(timers->waits(), std::vector<double>{LiveSources::firstDelay});
    // Stopping drops the back-off wait.
    sources.stop();
    EXPECT_EQ(timers->pending(), 0);
    EXPECT_EQ(sources.taskCount(), 0);
}

TEST_F(LiveSourcesTest, NoInterpreterIsThisMacsProblemButTheSSHProblemWins) {
    m_defaults.setValue("watchThisMac", true);
    auto sources = make();
    sources->start(std::nullopt, "print(1)\n", recorder());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sources->localProblem().has_value(); }, kLiveHangMs));
    EXPECT_EQ(sources->localProblem(), LocalPython::problem());
    // A missing interpreter is not retried: the source goes back to off and no task remains,
    // unlike an SSH machine, which is tried again after a wait.
    EXPECT_EQ(sources->localPhase(), LiveSources::Phase::off);
    EXPECT_EQ(sources->taskCount(), 0);
    EXPECT_EQ(described(), (QStringList{QStringLiteral("status Connecting / -"),
                                        QStringLiteral("status Not connected / ") + LocalPython::problem()}));

    m_events.clear();
    sources->start(kRemote, "print(1)\n", recorder());
    ASSERT_TRUE(between(*sources, 1, LiveSources::Phase::failed));
    // Both sources now have a problem of their own, so the last event shows which one is reported.
    // Without this wait the SSH text could win merely by being the only one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sources->localProblem().has_value(); }, kLiveHangMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_events.last().problem, kSSHEnded);
    EXPECT_EQ(m_events.last().connection, QStringLiteral("Reconnecting"));
    sources->stop();
}

TEST_F(LiveSourcesTest, StopDuringTheInterpreterSearchStartsNothingLater) {
    m_defaults.setValue("watchThisMac", true);
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    // The promise is started but left without a result, which keeps the search open for as long as
    // the test needs.
    m_findPython = [promise] {
        promise->start();
        return promise->future();
    };
    auto sources = make();
    sources->start(std::nullopt, "print(1)\n", recorder());
    // The search counts as a task before any process exists.
    EXPECT_EQ(sources->taskCount(), 1);
    sources->stop();
    EXPECT_EQ(sources->taskCount(), 0);
    // The answer arrives after the stop. It must neither be remembered as the interpreter nor
    // launch it.
    promise->addResult(std::optional<QString>(m_program));
    promise->finish();
    // A few rounds of the event loop give a queued continuation of the search the chance to run,
    // so the checks below do not pass just because they came too soon.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(sources->localPhase(), LiveSources::Phase::off);
    EXPECT_EQ(sources->localPython(), std::nullopt);
    EXPECT_FALSE(QFile::exists(m_home.path() + QStringLiteral("/args.txt")));
}

TEST_F(LiveSourcesTest, ASessionOfBothSourcesIsTheSSHMachines) {
    auto sources = make();
    // No process is started; report() is fed by hand, as if both sources had delivered.
    sources->start(std::nullopt, {}, recorder());
    LiveSources::Event event;
    event.kind = LiveSources::Event::Kind::received;
    event.source = LiveSources::thisMacKey();
    event.snapshot = snapshotOf(m_now, {QStringLiteral("both"), QStringLiteral("mine")});
    sources->report(event, m_now);
    event.source = kRemote;
    event.snapshot = snapshotOf(m_now, {QStringLiteral("both"), QStringLiteral("theirs")});
    sources->report(event, m_now);
    // Being in this computer's snapshot is not enough: the SSH machine lists the same id, and its
    // claim wins.
    EXPECT_FALSE(sources->isLocalThread(QStringLiteral("both")));
    EXPECT_TRUE(sources->isLocalThread(QStringLiteral("mine")));
    EXPECT_FALSE(sources->isLocalThread(QStringLiteral("theirs")));
    EXPECT_FALSE(sources->isLocalThread(QStringLiteral("nobody")));
}

TEST_F(LiveSourcesTest, ThisMacIsStoredExceptByASelfCheck) {
    {
        // Made with diagnosticsOnly set: the switch changes in this object, but the stored value
        // stays false.
        auto check = make(true);
        check->setThisMac(true);
        EXPECT_TRUE(check->thisMac());
        EXPECT_FALSE(m_defaults.boolean(QStringLiteral("watchThisMac")).value());
    }
    auto sources = make();
    int changes = 0;
    QObject::connect(sources.get(), &LiveSources::changed, [&changes] { ++changes; });
    sources->setThisMac(true);
    EXPECT_EQ(m_defaults.boolean(QStringLiteral("watchThisMac")), true);
    // Setting the value it already has emits no second signal, hence the single change counted
    // below.
    sources->setThisMac(true);
    EXPECT_EQ(changes, 1);
}

// Writes the limit as JSON and decodes it with snake-case keys, so the test depends on the wire
// names and not on the fields. A failed decode is recorded, and the snapshot comes back without
// limits.
Snapshot withClaudeUsage(double at, double percent, double resetsIn) {
    Snapshot snapshot = snapshotOf(at, {});
    // The reset time is passed as an integer to keep it in plain digits. With 41 * 60 it becomes
    // 1700000000 + 2460 = 1700002460.
    const QByteArray limits = QStringLiteral(R"({"claude":{"five_hour":{"used_percent":%1,"resets_at":%2}}})")
                                  .arg(percent)
                                  .arg(qint64(at + resetsIn))
                                  .toUtf8();
    auto decoded = json::decode<UsageLimits>(limits, json::KeyStyle::SnakeCase);
    EXPECT_TRUE(decoded.has_value());
    if (decoded)
        snapshot.limits = *decoded;
    return snapshot;
}

TEST_F(LiveSourcesTest, AUsageCrossingIsAnnouncedOnceEvenAfterARestart) {
    LiveSources::Event event;
    event.kind = LiveSources::Event::Kind::received;
    event.source = LiveSources::thisMacKey();
    // 92 percent used with 2460 seconds left, which the notice has to show as "Resets in 41m".
    event.snapshot = withClaudeUsage(m_now, 92, 41 * 60);
    {
        auto sources = make();
        sources->start(std::nullopt, {}, recorder());
        m_events.clear();
        sources->report(event, m_now);
        // The same reading two seconds later: the crossing is already on record, so it must not
        // produce a second notice.
        sources->report(event, m_now + 2);
        QList<QuillmoorEvent> notices;
        for (const auto& e : m_events)
            if (e.kind == LiveSources::Event::Kind::notice)
                notices.append(*e.notice);
        ASSERT_EQ(notices.size(), 1);
        const QuillmoorEvent& notice = notices.first();
        EXPECT_EQ(notice.title, QStringLiteral("Claude at 92% of its 5-hour limit"));
        EXPECT_EQ(notice.detail, QStringLiteral("Resets in 41m"));
        EXPECT_TRUE(notice.id.startsWith(QStringLiteral("usage:")));
        EXPECT_GT(notice.id.size(), 6 + 30);
        EXPECT_EQ(notice.symbol, QStringLiteral("gauge.with.dots.needle.67percent"));
        EXPECT_EQ(notice.crown, CrownNotice::usage);
        EXPECT_EQ(notice.kind, QuillmoorEventKind::completed);
        EXPECT_EQ(notice.threadID, std::nullopt);
        EXPECT_EQ(notice.agent, std::nullopt);
        EXPECT_EQ(notice.occurredAt, m_now);
        // The status and the snapshot came before the notice.
        EXPECT_EQ(described().first(), QStringLiteral("status Connected / -"));
        EXPECT_EQ(described().at(1), QStringLiteral("received @this-mac"));
    }
    // The record of announced crossings is kept in the settings, which is how the next instance
    // knows of this one.
    ASSERT_TRUE(m_defaults.data(QStringLiteral("usageAlertsNotified")).has_value());
    auto restarted = make();
    restarted->start(std::nullopt, {}, recorder());
    m_events.clear();
    restarted->report(event, m_now + 4);
    for (const auto& e : m_events)
        EXPECT_NE(e.kind, LiveSources::Event::Kind::notice);

    // Unreadable stored alerts are an empty record: the crossing is announced again.
    m_defaults.setData("usageAlertsNotified", "{not json");
    auto fresh = make();
    fresh->start(std::nullopt, {}, recorder());
    m_events.clear();
    fresh->report(event, m_now + 6);
    // The notice follows the status and the snapshot, so it is the last event.
    EXPECT_EQ(m_events.last().kind, LiveSources::Event::Kind::notice);
}

// This machine's source for real: the bundled collector, sent as the store sends it to
// the interpreter the search finds, reads a Claude Code transcript in the home folder.
TEST(LiveSourcesCollector, AClaudeCodeSessionInTheHomeFolderArrivesWithinSeconds) {
    TempHome home;
    // Used as the transcript's file name and expected back as the thread's id.
    const QString session = QStringLiteral("4f1c2a9e-7d3b-4e21-9a55-0c6e8b1d2f70");
    const QString folder = testing::claudeProjectFolder(home.path());
    ASSERT_TRUE(QDir().mkpath(folder));
    writeFile(folder + u'/' + session + QStringLiteral(".jsonl"), testing::finishedClaudeTurn(session));

    Preferences defaults = Preferences::inMemory();
    defaults.setValue("demoMode", false);
    defaults.setValue("watchThisMac", true);
    // Without an environment argument the real clock, interpreter search and processes are used,
    // so this test depends on what is installed.
    LiveSources sources(defaults, false);
    EXPECT_TRUE(sources.sessionsFound());
    const QByteArray script = readFile(QStringLiteral(QUILLMOOR_COLLECTOR_PATH));
    ASSERT_FALSE(script.isEmpty());
    QList<Snapshot> received;
    QStringList problems;
    sources.start(std::nullopt, CollectorScript::sent(script), [&](const LiveSources::Event& event) {
        if (event.kind == LiveSources::Event::Kind::received)
            received.append(*event.snapshot);
        if (event.kind == LiveSources::Event::Kind::status && event.problem)
            problems.append(*event.problem);
    });
    const bool arrived = QTest::qWaitFor([&] { return sources.isLocalThread(session); }, 60000);
    sources.stop();
    // Only a machine without a suitable interpreter skips the test. If one was found and nothing
    // arrived, the test fails below and prints the problems reported on the way.
    if (!arrived && sources.localPython() == std::nullopt)
        GTEST_SKIP() << "no Python 3.9 or later here";
    ASSERT_TRUE(arrived) << problems.join(u'\n').toStdString();
    ASSERT_FALSE(received.isEmpty());
    const auto& threads = received.last().codex.threads;
    const auto found = std::find_if(threads.begin(), threads.end(), [&](const CodexThread& t) { return t.id == session; });
    ASSERT_NE(found, threads.end());
    // The list reached through codex holds sessions of both agents, so the kind has to be checked
    // to know that this one was recognised as Claude's.
    EXPECT_EQ(found->kind(), Agent::claude);
}

}  // namespace
}  // namespace quillmoor
