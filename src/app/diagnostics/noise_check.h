#pragma once

// `--check-noise`: drives the Sounds module's real noise controller on the default sound
// output at a whisper (volume 0.02) through start, colour changes while playing, a stop
// after them, a colour change after the stop and the main-thread watchdog's emergency
// silencing during a 6 s freeze, reading the player's own running flag each time. Its
// settings live in the suite "app.quillmoor.diagnostics.noise", emptied first; the
// user's own noise settings are never read or changed.

#include <QtCore/QString>

namespace quillmoor::NoiseCheck {

inline constexpr char kNoiseCheckDomain[] = "app.quillmoor.diagnostics.noise";

// Answers the summary or throws the first broken rule's sentence. Main thread; about
// 12 s plus the player's start (at most 3 s).
QString run();

}  // namespace quillmoor::NoiseCheck
