#include "app/diagnostics/async_utility_diagnostics.h"

#include <memory>

#include <QtCore/QDeadlineTimer>
#include <QtCore/QMutex>
#include <QtCore/QPointer>
#include <QtCore/QScopeGuard>
#include <QtCore/QWaitCondition>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/diagnostics/ux_diagnostics.h"
#include "app/controllers/music/now_playing_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/store/quillmoor_store.h"

namespace quillmoor::AsyncUtilityDiagnostics {

namespace {

using namespace std::chrono_literals;
using ModuleDiagnostics::require;

// Until the condition holds; the minute only ends a hang.
void waitUntil(const std::function<bool()>& condition) {
    if (!ModuleDiagnostics::pumpUntil(condition, 1min))
        ModuleDiagnostics::fail(QStringLiteral("Asynchronous utility diagnostic timed out."));
}

// The player read: counts every read and holds the latest one until the check answers.
struct Reads {
    qint64 count = 0;
    NowPlayingController::ReadAnswer pending;

    void read(NowPlayingController::ReadAnswer answer) {
        ++count;
        pending = std::move(answer);
    }
    void reply(std::optional<NowPlayingTrack> track) {
        if (auto answer = std::exchange(pending, {}))
            answer(std::move(track));
    }
};

NowPlayingTrack fixtureTrack(const QString& title, bool playing) {
    NowPlayingTrack track;
    track.title = title;
    track.artist = QStringLiteral("Fixture");
    track.album = QString();
    track.isPlaying = playing;
    track.progress = 0;
    track.duration = 120;
    track.source = QStringLiteral("org.mpris.MediaPlayer2.fixture");
    return track;
}

void checkMusic(const Player& player) {
    auto reads = std::make_shared<Reads>();
    NowPlayingController controller([reads, player](NowPlayingController::ReadAnswer answer) {
        if (player)
            answer = [player, answer = std::move(answer)](std::optional<NowPlayingTrack> track) {
                answer(player(std::move(track)));
            };
        reads->read(std::move(answer));
    });
    const auto stopOnEveryWayOut = qScopeGuard([&controller] { controller.stop(); });
    controller.watch();
    waitUntil([&] { return reads->count == 1; });
    // Two changes while the first read is still out.
    controller.playerChanged();
    controller.playerChanged();
    reads->reply(fixtureTrack(QStringLiteral("Old"), true));
    waitUntil([&] { return reads->count == 2; });
    reads->reply(fixtureTrack(QStringLiteral("New"), false));
    // The answer publishes as it is given; what it queued runs, then the state is judged, so
    // a controller left on the old state fails with the rule at once.
    ModuleDiagnostics::deliverQueued();
    require(controller.track() && controller.track()->title == QStringLiteral("New") &&controller.track() && !controller.track()->isPlaying && reads->count == 2,
            QStringLiteral("A second player notice during a slow read must cause one trailing read of the new paused "
                           "state."));
}

// The terminal discovery, which the store runs on a worker thread: it blocks there
// until the check answers or ends (or gives up after a hang guard, answering none).
class Preparation {
public:
    QuillmoorStore::TerminalSteps prepare() {
        QMutexLocker lock(&m_mutex);
        m_waiting = true;
        m_replied = false;
        const QDeadlineTimer guard(1min);  // the check answers or ends first
        while (!m_replied && !m_released && !guard.hasExpired())
            m_answered.wait(&m_mutex, guard);
        m_waiting = false;
        if (!m_replied)
            return std::nullopt;
        return discoveredSteps();
    }
    bool waiting() {
        QMutexLocker lock(&m_mutex);
        return m_waiting;
    }
    void reply() {
        QMutexLocker lock(&m_mutex);
        if (!m_waiting)
            return;
        m_replied = true;
        m_answered.wakeAll();
    }
    // Called when the check ends, so no worker stays parked.
    void release() {
        QMutexLocker lock(&m_mutex);
        m_released = true;
        m_answered.wakeAll();
    }

private:
    // A tool, then the terminal's own focus command (an argument list, as kitty's remote
    // control takes it), then bringing the application forward.
    static QList<TerminalStep> discoveredSteps() {
        return {TerminalStep{TerminalStep::Run{QStringLiteral("/fixture/first"), {}}},
                TerminalStep{TerminalStep::Run{QStringLiteral("kitty"),
                                               {QStringLiteral("@"), QStringLiteral("focus-window"),
                                                QStringLiteral("--match"), QStringLiteral("id:fixture")}}},
                TerminalStep{TerminalStep::Activate{QStringLiteral("fixture")}}};
    }

    QMutex m_mutex;
    QWaitCondition m_answered;
    bool m_waiting = false;
    bool m_replied = false;
    bool m_released = false;
};

// The command runner: counts the commands and holds the running one until the check
// answers.
struct Runner {
    qint64 calls = 0;
    std::function<void()> pending;

    void run(std::function<void()> done) {
        ++calls;
        pending = std::move(done);
    }
    void reply() {
        if (auto done = std::exchange(pending, {}))
            done();
    }
};

// A hand-off the user overtook ends (the store lets go of it); a bounded wait, after
// which the counts tell what happened.
void awaitHandoff(const QPointer<QObject>& task) {
    if (task)
        ModuleDiagnostics::pumpUntil([&] { return task.isNull(); }, 1min);
}

void checkTerminalIntent() {
    QuillmoorStore store(true);
    QuillmoorUXDiagnostics::prepare(store, {ThreadState::working}, false);
    store.openPanel(QuillmoorModuleID::notes, false, false);
    auto preparation = std::make_shared<Preparation>();
    const auto releaseWorkers = qScopeGuard([preparation] { preparation->release(); });
    auto runner = std::make_shared<Runner>();
    store.terminalPreparation = [preparation](const QString&, const std::optional<QString>&) {
        return preparation->prepare();
    };
    store.terminalRunner = [runner](const QString&, const QStringList&, double, std::function<void()> done) {
        runner->run(std::move(done));
    };
    const QString session = QStringLiteral("fixture");

    // The discovery is overtaken.
    store.jumpToTerminal(session);
    waitUntil([&] { return preparation->waiting(); });
    store.selectModule(QuillmoorModuleID::calendar);
    preparation->reply();
    awaitHandoff(store.terminalHandoff());
    // The answer reaches the main thread through the loop; give it its turn.
    ModuleDiagnostics::pumpUntil([&] { return !preparation->waiting(); }, 1min);
    ModuleDiagnostics::pump(20ms);  // wait: quiet
    require(runner->calls == 0, QStringLiteral("Superseded discovery must execute no terminal commands."));

    // The jump is overtaken while its first tool runs.
    store.jumpToTerminal(session);
    waitUntil([&] { return preparation->waiting(); });
    preparation->reply();
    waitUntil([&] { return runner->calls == 1; });
    const QPointer<QObject> handoff = store.terminalHandoff();
    store.selectModule(QuillmoorModuleID::calendar);
    runner->reply();
    awaitHandoff(handoff);
    require(runner->calls == 1, QStringLiteral("Superseding navigation during one tool must prevent the next "
                                               "terminal step."));
    require(store.expanded() && store.modules().selected() == QuillmoorModuleID::calendar,
            QStringLiteral("A terminal lookup finishing after a newer user destination must neither activate nor "
                           "collapse it."));
}

}  // namespace

QFuture<QString> run(Player player) {
    return ModuleDiagnostics::finishedCheck([player] {
        checkMusic(player);
        checkTerminalIntent();
        return QStringLiteral(
            "Trailing player changes converge; superseded terminal handoffs cannot navigate or collapse the panel.");
    });
}

void install() {
    DiagnosticSlots::setStep(DiagnosticSlots::Step::asyncUtilities, [](const QString&) { return run(); });
}

}  // namespace quillmoor::AsyncUtilityDiagnostics
