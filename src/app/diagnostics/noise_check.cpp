#include "app/diagnostics/noise_check.h"

#include <QtCore/QDeadlineTimer>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/controllers/sounds/noise_controller.h"
#include "app/controllers/lifecycle/main_thread_watchdog.h"
#include "core/foundation/preferences.h"

namespace quillmoor::NoiseCheck {

namespace {

using ModuleDiagnostics::pump;
using ModuleDiagnostics::require;
using std::chrono::milliseconds;

constexpr double kNoiseCheckVolume = 0.02;
// How long a sounding engine may go between two pulls of the sound server.
constexpr milliseconds kNoisePullWindow{500};

bool noiseSinkActive(const NoisePlayer& player, const NoiseEngineState& engine) {
    return player.running() && engine.sinkState == u"active";
}

// Sound plays when the sink is active and the sound server takes new samples within the
// pull window; a sink that stays "active" without pulling plays nothing.
bool noiseSounding(const NoiseController& controller) {
    const std::shared_ptr<NoisePlayer>& player = controller.player();
    if (!player)
        return false;
    const NoiseEngineState first = player->engineState();
    if (!noiseSinkActive(*player, first))
        return false;
    const QDeadlineTimer window(kNoisePullWindow);
    for (;;) {
        const NoiseEngineState now = player->engineState();
        if (!noiseSinkActive(*player, now))
            return false;
        // A rebuilt output counts from zero again: only a new, non-zero count is a pull.
        if (now.bytesPulled != first.bytesPulled && now.bytesPulled > 0)
            return true;
        if (window.hasExpired())
            return false;
        pump(milliseconds(10));
    }
}

// Nothing plays: the player has stopped and no sink of it is active. Reads without
// turning the event loop, so it holds while the main thread is frozen.
bool noiseSilent(const NoiseController& controller) {
    const std::shared_ptr<NoisePlayer>& player = controller.player();
    return !player || (!player->running() && player->engineState().sinkState != u"active");
}

}  // namespace

QString run(std::shared_ptr<NoisePlayer> player) {
    // 1. The check's own, emptied domain.
    Preferences suite{QString::fromLatin1(kNoiseCheckDomain)};
    for (const QString& key : suite.keys())
        suite.remove(key);
    suite.sync();

    // 2.
    NoiseController controller(suite, std::move(player));
    if (controller.volume() != kNoiseCheckVolume)
        controller.setVolume(kNoiseCheckVolume);

    // 3-4. Start within 3 s, or end early on the controller's own error.
    controller.play(false);
    const QDeadlineTimer started(milliseconds(3000));
    bool sounding = false;
    while (!(sounding = noiseSounding(controller)) && !controller.lastError() && !started.hasExpired())
        pump(milliseconds(50));
    require(sounding,
            QStringLiteral("Play must start sound within 3 s. ") + controller.lastError().value_or(QString()));

    // 5. Colour changes while playing.
    for (NoiseColor color :
         {NoiseColor::white, NoiseColor::brown, NoiseColor::pink, NoiseColor::white, NoiseColor::brown}) {
        controller.setColor(color);
        pump(milliseconds(150));
    }
    // A loaded machine may take a while to pull from the rebuilt output; a dead one never does.
    const QDeadlineTimer resumed(milliseconds(3000));
    bool stillSounding = false;
    while (!(stillSounding = noiseSounding(controller)) && !resumed.hasExpired())
        pump(milliseconds(50));
    require(stillSounding, QStringLiteral("Changing colour must keep sound playing."));

    // 6. Stop after colour changes.
    if (controller.playing())
        controller.stop();
    else
        controller.play(false);
    pump(milliseconds(1000));
    require(!controller.playing() && noiseSilent(controller),
            QStringLiteral("Stop after colour changes must silence every engine."));

    // 7. A colour change after a stop.
    controller.play(false);
    pump(milliseconds(200));
    controller.stop();
    controller.setColor(NoiseColor::pink);
    pump(milliseconds(1000));
    require(noiseSilent(controller), QStringLiteral("A colour change after Stop must not restart sound."));

    // 8. The watchdog silences the player from its own thread; no hang log is written.
    MainThreadWatchdog watchdog{QString()};
    watchdog.onStall([player = controller.player()] { player->silence(); });
    watchdog.start();
    controller.play(false);
    pump(milliseconds(1500));
    require(noiseSounding(controller), QStringLiteral("Sound must be playing before the freeze."));

    // 9. Freeze the main thread for 6 s without turning the event loop.
    const QDeadlineTimer frozen(milliseconds(6000));
    while (!frozen.hasExpired()) {
    }

    // 10.
    require(noiseSilent(controller), QStringLiteral("The watchdog must silence noise while the main thread is frozen."));

    // 11.
    pump(milliseconds(1500));
    watchdog.stop();
    controller.stop();
    return QStringLiteral(
        "Noise starts, survives colour changes, stops completely, and is silenced by the watchdog when the main thread "
        "freezes.");
}

}  // namespace quillmoor::NoiseCheck
