#pragma once

// The desktop's calendar application: the default handler of text/calendar, as GIO
// knows it.

namespace quillmoor::CalendarApplication {

// Whether the desktop names a handler for calendar files.
bool available();
// Starts that handler without a file; false when there is none or it would not start.
bool open();

}  // namespace quillmoor::CalendarApplication
