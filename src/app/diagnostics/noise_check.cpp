#include "app/diagnostics/noise_check.h"

#include <atomic>
#include <memory>

#include <QtCore/QDeadlineTimer>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/controllers/sounds/noise_controller.h"
#include "app/controllers/lifecycle/main_thread_watchdog.h"
#include "core/foundation/preferences.h"

namespace quillmoor::NoiseCheck {

namespace {

using ModuleDiagnostics::pumpUntil;
using ModuleDiagnostics::require;
using std::chrono::milliseconds;

constexpr double kNoiseCheckVolume = 0.02;
// How long nothing may restart after a stop: an observation window, not a deadline.
constexpr milliseconds kQuietWindow{1000};

bool noiseSinkActive(const NoisePlayer& player, const NoiseEngineState& engine) {
    return player.running() && engine.sinkState == u"active";
}

// Sound plays when the sink is active and the sound server takes new samples from it; a
// sink that stays "active" without pulling plays nothing. Turns the event loop until it
// has seen such a pull, the controller reports an error, or the bound has passed.
bool waitSounding(const NoiseController& controller, milliseconds bound) {
    std::optional<qint64> pulledBefore;
    return pumpUntil(
        [&] {
            if (controller.lastError())
                return true;
            const std::shared_ptr<NoisePlayer>& player = controller.player();
            if (!player)
                return false;
            const NoiseEngineState now = player->engineState();
            if (!noiseSinkActive(*player, now)) {
                pulledBefore.reset();
                return false;
            }
            // A rebuilt output counts from zero again: only a new, non-zero count is a pull.
            if (pulledBefore && now.bytesPulled != *pulledBefore && now.bytesPulled > 0)
                return true;
            if (!pulledBefore)
                pulledBefore = now.bytesPulled;
            return false;
        },
        bound) && !controller.lastError();
}

// Nothing plays: the player has stopped and no sink of it is active. Reads without
// turning the event loop, so it holds while the main thread is frozen.
bool noiseSilent(const NoiseController& controller) {
    const std::shared_ptr<NoisePlayer>& player = controller.player();
    return !player || (!player->running() && player->engineState().sinkState != u"active");
}

bool waitSilent(const NoiseController& controller, milliseconds bound) {
    return pumpUntil([&] { return !controller.playing() && noiseSilent(controller); }, bound);
}

}  // namespace

QString run(std::shared_ptr<NoisePlayer> player, milliseconds stateBound) {
    // 1. The check's own, emptied domain.
    Preferences suite{QString::fromLatin1(kNoiseCheckDomain)};
    for (const QString& key : suite.keys())
        suite.remove(key);
    suite.sync();

    // 2.
    NoiseController controller(suite, std::move(player));
    if (controller.volume() != kNoiseCheckVolume)
        controller.setVolume(kNoiseCheckVolume);

    // 3-4. Play starts sound, or the controller says why not.
    controller.play(false);
    require(waitSounding(controller, stateBound),
            QStringLiteral("Play must start sound. ") + controller.lastError().value_or(QString()));

    // 5. Colour changes while playing; each rebuilds the output, which must pull again
    // before the next change.
    for (NoiseColor color :
         {NoiseColor::white, NoiseColor::brown, NoiseColor::pink, NoiseColor::white, NoiseColor::brown}) {
        controller.setColor(color);
        require(waitSounding(controller, stateBound), QStringLiteral("Changing colour must keep sound playing."));
    }

    // 6. Stop after colour changes: the fade ends in silence.
    if (controller.playing())
        controller.stop();
    else
        controller.play(false);
    require(waitSilent(controller, stateBound), QStringLiteral("Stop after colour changes must silence every engine."));

    // 7. A colour change after a stop: silence comes and stays. A restarted engine would
    // keep the player running, so silence would never come, or end within the window.
    controller.play(false);
    require(waitSounding(controller, stateBound),
            QStringLiteral("Play must start sound. ") + controller.lastError().value_or(QString()));
    controller.stop();
    controller.setColor(NoiseColor::pink);
    bool stayedSilent = waitSilent(controller, stateBound);
    if (stayedSilent)
        stayedSilent = !pumpUntil([&] { return controller.playing() || !noiseSilent(controller); }, kQuietWindow);  // wait: quiet
    require(stayedSilent,
            QStringLiteral("A colour change after Stop must not restart sound."));

    // 8. The watchdog silences the player from its own thread; no hang log is written.
    MainThreadWatchdog watchdog{QString()};
    auto stallReported = std::make_shared<std::atomic<bool>>(false);
    watchdog.onStall([player = controller.player(), stallReported] {
        player->silence();
        stallReported->store(true);
    });
    watchdog.start();
    controller.play(false);
    require(waitSounding(controller, stateBound), QStringLiteral("Sound must be playing before the freeze."));

    // 9. Freeze the main thread without turning the event loop until the watchdog has
    // reported the stall and the player has gone quiet; however late a busy machine
    // schedules the watchdog, the freeze lasts until then.
    const QDeadlineTimer frozen(stateBound);
    while (!stallReported->load() && !frozen.hasExpired()) {
    }
    const bool reported = stallReported->load();
    while (reported && !noiseSilent(controller) && !frozen.hasExpired()) {
    }

    // 10.
    require(reported, QStringLiteral("The watchdog must report the frozen main thread."));
    require(noiseSilent(controller), QStringLiteral("The watchdog must silence noise while the main thread is frozen."));

    // 11. What the freeze held back is delivered before both stop.
    ModuleDiagnostics::deliverQueued();
    watchdog.stop();
    controller.stop();
    return QStringLiteral(
        "Noise starts, survives colour changes, stops completely, and is silenced by the watchdog when the main thread "
        "freezes.");
}

}  // namespace quillmoor::NoiseCheck
