#include "app/diagnostics/noise_check.h"

#include <QtCore/QDeadlineTimer>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/modules/sounds/noise_controller.h"
#include "app/shell/main_thread_watchdog.h"
#include "core/foundation/preferences.h"

namespace quillmoor::NoiseCheck {

namespace {

using ModuleDiagnostics::pump;
using ModuleDiagnostics::require;
using std::chrono::milliseconds;

constexpr double kNoiseCheckVolume = 0.02;

bool noiseSounding(const NoiseController& controller) {
    return controller.player() && controller.player()->running();
}

}  // namespace

QString run() {
    // 1. The check's own, emptied domain.
    Preferences suite{QString::fromLatin1(kNoiseCheckDomain)};
    for (const QString& key : suite.keys())
        suite.remove(key);
    suite.sync();

    // 2.
    NoiseController controller(suite);
    if (controller.volume() != kNoiseCheckVolume)
        controller.setVolume(kNoiseCheckVolume);

    // 3-4. Start within 3 s, or end early on the controller's own error.
    controller.play(false);
    const QDeadlineTimer started(milliseconds(3000));
    while (!noiseSounding(controller) && !controller.lastError() && !started.hasExpired())
        pump(milliseconds(50));
    require(noiseSounding(controller),
            QStringLiteral("Play must start sound within 3 s. ") + controller.lastError().value_or(QString()));

    // 5. Colour changes while playing.
    for (NoiseColor color :
         {NoiseColor::white, NoiseColor::brown, NoiseColor::pink, NoiseColor::white, NoiseColor::brown}) {
        controller.setColor(color);
        pump(milliseconds(150));
    }
    require(noiseSounding(controller), QStringLiteral("Changing colour must keep sound playing."));

    // 6. Stop after colour changes.
    if (controller.playing())
        controller.stop();
    else
        controller.play(false);
    pump(milliseconds(1000));
    require(!controller.playing() && !noiseSounding(controller),
            QStringLiteral("Stop after colour changes must silence every engine."));

    // 7. A colour change after a stop.
    controller.play(false);
    pump(milliseconds(200));
    controller.stop();
    controller.setColor(NoiseColor::pink);
    pump(milliseconds(1000));
    require(!noiseSounding(controller), QStringLiteral("A colour change after Stop must not restart sound."));

    // 8. The watchdog silences the player from its own thread; no hang log is written.
    MainThreadWatchdog watchdog{QString()};
    const std::shared_ptr<NoisePlayer> player = controller.player();
    watchdog.onStall([player] { player->silence(); });
    watchdog.start();
    controller.play(false);
    pump(milliseconds(1500));
    require(noiseSounding(controller), QStringLiteral("Sound must be playing before the freeze."));

    // 9. Freeze the main thread for 6 s without turning the event loop.
    const QDeadlineTimer frozen(milliseconds(6000));
    while (!frozen.hasExpired()) {
    }

    // 10.
    require(!noiseSounding(controller), QStringLiteral("The watchdog must silence noise while the main thread is frozen."));

    // 11.
    pump(milliseconds(1500));
    watchdog.stop();
    controller.stop();
    return QStringLiteral(
        "Noise starts, survives colour changes, stops completely, and is silenced by the watchdog when the main thread "
        "freezes.");
}

}  // namespace quillmoor::NoiseCheck
