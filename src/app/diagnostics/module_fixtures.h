#pragma once

// The sample content every module self-check starts from: believable data in each module
// of a self-check store, built afresh on every call from fixed values and the current
// time, without reading a file or device of the user or asking any service. Main thread
// only.

#include <QtCore/QString>

#include "app/controllers/clipboard/clipboard_monitor.h"
#include "core/flights/flights_board.h"
#include "core/foundation/calendar.h"
#include "core/modules/module_settings.h"

namespace quillmoor {

class CalendarController;
class ModuleCenter;
class QuillmoorStore;
class ShelfController;

namespace ModuleDiagnostics {

// The settings the checks run with: the given modules on, readings and music activity
// shown, haptics and swipes on, new sessions interrupting and agents quiet in focus.
QuillmoorModuleSettings checkModuleSettings(const QList<QuillmoorModuleID>& enabled);

// Fills every module of the store's module center with sample data and switches every
// module on (Flights only when its sample reading is live at the controller's clock).
// Calling it again restores the sample state. Never fails.
void prepareModules(QuillmoorStore& store);

// Four sample events around `base` (seconds since 1970): an all-day launch week, a
// standup in progress, a design review in 30 minutes and a dentist in 4 hours; the two
// meetings carry call links. Grants the controller's access.
void prepareCalendar(CalendarController& controller, double base);

// A three-line paste into a terminal with a hidden right-to-left override, copied half
// a minute ago. Throws DiagnosticFailure when the paste is not judged risky.
PendingPaste pasteConfirmationFixture();

}  // namespace ModuleDiagnostics

namespace FlightsDiagnostics {

// A live board generated at `at` (seconds since 1970) with one airborne aircraft
// `hex`, seen `age` seconds before `at`, about 1.1 km north of 53.4, -7.9. Throws
// DiagnosticFailure when the board does not decode.
FlightsBoard fixture(double at, const QString& hex, double age);

}  // namespace FlightsDiagnostics

namespace YearViewDiagnostics {

// The frozen moment and calendar of the year view renders: 8 October 2026, 12:00, UTC.
double now();
Calendar calendar();
// No life data, and the year lens at the frozen moment.
void prepare(ModuleCenter& modules);

}  // namespace YearViewDiagnostics

namespace ShelfDiagnostics {

// Seven sample items added 1 minute to 2 hours before `now` (seconds since 1970), the
// image and the PDF selected; display data only, nothing is read or written.
void prepare(ShelfController& controller, double now);

}  // namespace ShelfDiagnostics
}  // namespace quillmoor
