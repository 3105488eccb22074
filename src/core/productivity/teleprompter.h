#pragma once

// The teleprompter's playback: stopped, playing from an offset since a moment, or
// paused at an offset.

#include <QtCore/QtGlobal>

namespace quillmoor {

struct Teleprompter {
    struct Playback {
        enum class Kind : quint8 { stopped, playing, paused };

        static Playback stopped() { return {}; }
        static Playback playing(double since, double from) { return {Kind::playing, since, from}; }
        static Playback paused(double at) { return {Kind::paused, 0, at}; }

        Kind kind = Kind::stopped;
        double since = 0;   // seconds since 1970, while playing
        double offset = 0;  // reading offset playback started from, or where it paused

        bool operator==(const Playback&) const = default;
    };

    Playback playback;

    bool operator==(const Teleprompter&) const = default;
};

}  // namespace quillmoor
