#pragma once

// What the shelf ingress checks share: the real drop providers they build, the bounded
// waits on the shelf controller's callbacks, and the pause gate that parks the
// controller inside one of its diagnostic hooks. Every wait gives up after its bound
// with "Shelf ingress diagnostic timed out.", so a controller that never answers ends
// the check instead of hanging the run.

#include <chrono>
#include <functional>
#include <memory>

#include <QtCore/QList>
#include <QtCore/QString>

#include "app/controllers/shelf/shelf_controller.h"
#include "app/controllers/shelf/shelf_drop_loader.h"
#include "app/controllers/shelf/shelf_item_provider.h"

namespace quillmoor::ShelfIngressDiagnostics {

inline constexpr char16_t kTimedOutSentence[] = u"Shelf ingress diagnostic timed out.";

// How long each wait of the ingress checks may take; 5 s unless a test shortens it.
std::chrono::milliseconds waitBound();
void setWaitBoundForTesting(std::chrono::milliseconds bound);

// Turns the event loop until `done` holds; fails with the timed-out sentence after the bound.
void awaitCondition(const std::function<bool()>& done);

// A provider of a real drop holding one text (the notch's own provider of a text drop).
std::shared_ptr<ShelfItemProvider> stringProvider(const QString& text);
// A provider of a real drop holding one URL, web link or file.
std::shared_ptr<ShelfItemProvider> urlProvider(const QUrl& url);
// A provider that offers nothing.
std::shared_ptr<ShelfItemProvider> emptyProvider();
// A provider that hands the file at `path` as the representation of the MIME type
// `type`: the file's size is checked before it is read, so a file above the allowed
// bytes is refused without being read; links, FIFOs and devices are never opened.
std::shared_ptr<ShelfItemProvider> fileRepresentationProvider(const QString& type, const QString& path);

// The drop loader's batch for the providers (capacity 5, nothing omitted before).
ShelfDropLoader::Batch load(const ShelfItemProviders& providers, qint64 maximumBytes);

// Hands the payloads to the controller under its current generation (or `generation`)
// and waits until it has admitted, refused or voided them.
void handOver(ShelfController& shelf, const QList<ShelfDropPayload>& payloads);
void handOver(ShelfController& shelf, const QList<ShelfDropPayload>& payloads, quint64 generation);
// Waits until every disk job queued so far on the controller's worker has run.
void finishDiskWork(ShelfController& shelf);
// Waits until the controller has loaded and admitted its index.
void awaitLoaded(ShelfController& shelf);

// Parks a controller inside a diagnostic hook: the hook calls pause() with the
// controller's continuation; the check waits for it, acts, then releases it.
class PauseGate {
public:
    void pause(ShelfController::Resume resume);
    // Returns at once once the gate was reached; otherwise waits for it (bounded).
    void waitUntilPaused();
    // Lets the parked controller go on; nothing when nothing is parked.
    void release();
    bool paused() const { return m_paused; }

private:
    bool m_paused = false;
    ShelfController::Resume m_completion;
};

}  // namespace quillmoor::ShelfIngressDiagnostics
