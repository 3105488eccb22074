#pragma once

// Asynchronous work that newer events overtook leaves no trace: a slow player read that
// several changes arrive during ends in exactly one trailing read, and a terminal jump
// the user overtook runs no further command, activates nothing and leaves the panel
// where the user went. Real production objects; only their slow steps are scripted.

#include <functional>
#include <optional>

#include <QtCore/QFuture>
#include <QtCore/QString>

#include "core/music/now_playing_track.h"

namespace quillmoor::AsyncUtilityDiagnostics {

// The player between the check's scripted answers and the controller: what reaches the
// controller for each answer. None passes every answer on as it is; a test hands the
// check a broken player.
using Player = std::function<std::optional<NowPlayingTrack>(std::optional<NowPlayingTrack> scripted)>;

// The music check, then the terminal check; answers "Trailing player changes converge;
// superseded terminal handoffs cannot navigate or collapse the panel." or the first
// broken rule's sentence.
QFuture<QString> run(Player player = {});

// Fills the module route run's asynchronous utility step.
void install();

}  // namespace quillmoor::AsyncUtilityDiagnostics
