#pragma once

// The rules that decide how wide the closed crown is and how crown notices live and
// die: search opens from every module; a Focus completion notice keeps its whole dwell
// while hidden, pauses while hidden or under the pointer and closes no sooner than 2 s
// after the pointer leaves; opening, dismissing, merging and ambient notices never
// acknowledge a Focus completion by accident; the closed crown keeps the camera width
// when there is nothing to say; approvals, recording and drop targets do not hide one
// another. Drives the real store, module center, Focus controller and notice arbiter
// with sample data and synthetic arbiter instants. Main thread only, synchronous, never
// turns the event loop (an expiry the store schedules is cancelled before it can fire).

namespace quillmoor::CoreUIRouteDiagnostics {

// E + 22 assertions with E enabled modules; throws the first failed one's sentence.
// Leaves the shared approval center with no local requests on every way out.
int check();

}  // namespace quillmoor::CoreUIRouteDiagnostics
