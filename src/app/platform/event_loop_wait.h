#pragma once

// Whether the GUI thread is waiting in its event loop and how often it has come out of
// that wait, readable from any thread. Qt's GUI event loop on Linux waits in GLib's poll
// of the default main context; the poll is wrapped to mark both, so a thread that watches
// the GUI thread can sleep while it waits instead of posting it work to prove it is free.

#include <cstdint>
#include <functional>

namespace quillmoor::EventLoopWait {

struct Reading {
    bool waiting = false;   // in the poll now
    std::uint64_t turns = 0;  // polls finished so far
};

// Starts marking the GUI thread's waits; call on the GUI thread. False when its event
// loop does not wait through GLib's default main context (then nothing is marked).
bool watch();

Reading read();

// Sleeps the calling thread while the GUI thread is in its wait and its turns are still
// `seen`, until `stop` says so after a wakeSleepers().
void sleepWhileWaiting(std::uint64_t seen, const std::function<bool()>& stop);
void wakeSleepers();

}  // namespace quillmoor::EventLoopWait
