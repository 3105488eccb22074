#pragma once

// The self-check of the file shelf's drop ingress: real drop providers through the drop
// loader and a real shelf controller's preparation to the shelf, its index and its owned
// copies, in a preferences suite and a scratch folder of its own that are removed on
// every way out. Runs in the module route run and the module fixture run.

#include <QtCore/QFuture>
#include <QtCore/QString>

namespace quillmoor {

class ShelfController;

namespace ShelfIngressDiagnostics {

// Answers "Shelf ingress: real mixed providers, bounded prefix/preparation, full-shelf
// eviction, Clear/capacity fences and original safety passed." or the first broken
// rule's sentence.
QFuture<QString> run();

// Steps of the run, each throwing its first broken rule's sentence.
// The loader's byte budget over real providers; creates `root` and its fixture files.
void checkByteBudget(const QString& root);
// Owned text and image repeats on a full shelf keep their place, id and copy.
void checkOldestRepeats(ShelfController& shelf, const QString& root);
// Overlong URLs are refused while later providers load, and cost the shelf nothing.
void checkLinkMetadata(ShelfController& shelf, const QString& root);

// Fills the route run's shelf ingress step.
void install();

}  // namespace ShelfIngressDiagnostics
}  // namespace quillmoor
