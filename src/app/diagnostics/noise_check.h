#pragma once

// `--check-noise`: drives the Sounds module's real noise controller on the default sound
// output at a whisper (volume 0.02) through start, colour changes while playing, a stop
// after them, a colour change after the stop and the main-thread watchdog's emergency
// silencing during a 6 s freeze. Sound counts as playing only while the engine's sink is
// active and the sound server keeps pulling samples from it; the player's running flag
// alone would go on saying yes after its output died. Its settings live in the suite
// "app.quillmoor.diagnostics.noise", emptied first; the user's own noise settings are
// never read or changed.

#include <memory>

#include <QtCore/QString>

namespace quillmoor {
class NoisePlayer;
}

namespace quillmoor::NoiseCheck {

inline constexpr char kNoiseCheckDomain[] = "app.quillmoor.diagnostics.noise";

// Answers the summary or throws the first broken rule's sentence. Main thread; about
// 12 s plus the player's start (at most 3 s). `player` none: one on the default output.
QString run(std::shared_ptr<NoisePlayer> player = {});

}  // namespace quillmoor::NoiseCheck
