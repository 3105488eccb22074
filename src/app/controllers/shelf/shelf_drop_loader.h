#pragma once

// Reads the providers of one notch drop into shelf payloads: at most `capacity` of them,
// one after another, in drop order, with the text and image bytes of the whole drop kept
// within a budget and each kind within its own ceiling. Every failure becomes a count.

#include <functional>

#include <QtCore/QList>

#include "app/controllers/shelf/shelf_controller.h"
#include "app/controllers/shelf/shelf_item_provider.h"

namespace quillmoor::ShelfDropLoader {

struct Batch {
    QList<ShelfDropPayload> payloads;
    qint64 omitted = 0;        // beyond the capacity, plus the caller's own count
    qint64 failed = 0;         // within the capacity and not read, byte limits included
    qint64 acceptedBytes = 0;  // text and image bytes read
    qint64 byteLimited = 0;    // the part of `failed` refused for size

    bool operator==(const Batch&) const = default;
};

// Calls `done` once on the main thread with the batch.
void load(const ShelfItemProviders& providers, qint64 capacity, qint64 additionalOmitted, qint64 maximumBytes,
          std::function<void(Batch)> done);

// Self-checks: awaited before each provider is read.
extern std::function<void(std::function<void()>)> beforeProviderLoadForDiagnostics;

}  // namespace quillmoor::ShelfDropLoader
