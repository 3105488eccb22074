#pragma once

// `--check-noise`: drives the Sounds module's real noise controller on the default sound
// output at a whisper (volume 0.02) through start, colour changes while playing, a stop
// after them, a colour change after the stop and the main-thread watchdog's emergency
// silencing while the main thread is frozen (until the watchdog has reported it). Each
// state is waited for under a 60 s bound, not within a fixed time. Sound counts as playing
// only while the engine's sink is active and the sound server keeps pulling samples from
// it; the player's running flag alone would go on saying yes after its output died. Its
// settings live in the suite "app.quillmoor.diagnostics.noise", emptied first; the user's
// own noise settings are never read or changed.

#include <chrono>
#include <memory>

#include <QtCore/QString>

namespace quillmoor {
class NoisePlayer;
}

namespace quillmoor::NoiseCheck {

inline constexpr char kNoiseCheckDomain[] = "app.quillmoor.diagnostics.noise";

// Answers the summary or throws the first broken rule's sentence. Main thread; about
// 10 s on an idle machine, at most a minute per state that never comes. `player` none:
// one on the default output.
// `stateBound`: how long it waits for a state before it calls the state missing, far above
// what a busy machine needs; only a player that never gets there waits it out.
QString run(std::shared_ptr<NoisePlayer> player = {}, std::chrono::milliseconds stateBound = std::chrono::seconds(60));

}  // namespace quillmoor::NoiseCheck
