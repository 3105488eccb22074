#pragma once

// The Flights pane in its five reading states and the Flights setup card, each captured
// to a PNG, with the pane's accessibility tree before and after, the fixture manifest and
// "flights.json"; on the live state the answer and speak controls are pressed through
// accessibility. And the palette route of Flights on the route run's store. Nothing
// leaves the machine: the board fetch fails at once, no link is opened, speech is only
// recorded. Main thread only.

#include <functional>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include "core/flights/flights_reading.h"
#include "core/network/service_endpoints.h"

class QWidget;

namespace quillmoor {

class FlightsController;
class QuillmoorStore;

namespace FlightsVisualDiagnostics {

inline constexpr char16_t kFlightsVisualLine[] =
    u"Flights native fixtures and answer/speech accessibility actions recorded. No external links opened.";

// The stems written, in order: the five reading states, then "Flights-setup".
QStringList fixtureNames();

// Renders every fixture into `folder` (created with its parents; files of the same
// names are replaced) in a preferences suite of its own, removed on every way out.
// Answers kFlightsVisualLine or throws DiagnosticFailure; files written before a
// failure stay.
QString run(const QString& folder);

// Presses "What’s overhead?" and then "Speak answer" among the buttons accessibility
// finds under `view`, and checks the answer names "RYR123", that `spokenCount` rose to
// exactly one, and that an aircraft row offers its link. Throws the first broken rule.
// `bound` is how long the answer and the speech may take (a minute, which only a hang
// reaches; a test of a control that never answers gives less).
void pressAnswerControls(QWidget& view, const FlightsController& flights, const std::function<qsizetype()>& spokenCount,
                         std::chrono::milliseconds bound = std::chrono::minutes(1));

// The route's link rule for the first aircraft of `reading`: it is "abcdef" and links
// exactly to "<web host>/?f=abcdef&view=dub"; without a usable web host (none compiled
// in) it has no link at all. False without aircraft.
bool shareLinkHolds(const FlightsReading& reading, const ServiceEndpoints& endpoints);

// The palette route on a store with Flights on and the sample area's live reading of
// aircraft "abcdef": the overhead command exists, runs, opens Flights with its answer,
// the aircraft links exactly, and turning Flights off removes the command. Turns
// Flights back on before it answers 5.
int checkRoutes(QuillmoorStore& store);

// Fills the visual step of the Flights row, the Flights route area and the lifecycle
// run's location-cancellation and recovery sub-checks.
void install();

}  // namespace FlightsVisualDiagnostics
}  // namespace quillmoor
