#pragma once

// The shelf ingress run's interleaving checks: a real shelf controller parked at one of
// its diagnostic hooks (start-up admission, preparation, provider loading) while a second
// drop arrives, an index save the store refuses, and where the notch goes when no screen
// has a readable identifier. Each returns when its rules hold and throws the first
// broken rule's sentence; none deletes anything (the run removes its suite and folder).

#include <QtCore/QString>

namespace quillmoor {

class Preferences;
class ShelfController;

namespace ShelfIngressConcurrencyDiagnostics {

// A drop admitted while the start-up load is parked gives way to the indexed item.
void checkStartupCollision(Preferences& defaults, const QString& root);
// An admission whose save is refused changes memory only; a refresh keeps the old index.
void checkFailedSaveRefresh(Preferences& defaults, const QString& root);
// A batch handed in while another prepares is refused, neither prepared nor queued.
void checkPreparation(ShelfController& shelf);
// While a drop's provider loads, later drops are refused, also after Clear, and the
// first drop's result arriving after Clear is not admitted.
void checkProviders(Preferences& defaults, const QString& root);
// Screens without identifiers are "Automatic" only and placement falls back as before.
void checkUnavailableDisplayUUID(Preferences& defaults);

}  // namespace ShelfIngressConcurrencyDiagnostics
}  // namespace quillmoor
