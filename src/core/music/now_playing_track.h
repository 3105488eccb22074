#pragma once

// One reading of a music player.

#include <QtCore/QString>

namespace quillmoor {

struct NowPlayingTrack {
    QString title;
    QString artist;
    QString album;
    bool isPlaying = false;
    double progress = 0;  // seconds; never beyond a known duration
    double duration = 0;  // seconds
    QString source;       // the player's identifier

    bool operator==(const NowPlayingTrack&) const = default;
};

}  // namespace quillmoor
