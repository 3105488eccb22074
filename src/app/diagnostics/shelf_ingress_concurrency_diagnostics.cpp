/*
 * Forces overlaps that timing alone would seldom produce, then compares what the shelf holds in
 * memory with what lies on disk. A PauseGate in a diagnostic hook holds one step's continuation,
 * the check acts while that step is parked, and releasing the gate lets it go on. Where files
 * matter, a separate ShelfStore opened on the controller's own folder reads what was really
 * written, after the disk work has been waited for. Hooks capture locals, so a hook has to be
 * removed or its controller destroyed before those locals go.
 */
#include "app/diagnostics/shelf_ingress_concurrency_diagnostics.h"

#include <memory>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QJsonDocument>
#include <QtCore/QScopeGuard>
#include <QtCore/QUuid>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/shelf_ingress_support.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/shelf/shelf_controller.h"
#include "app/controllers/shelf/shelf_drop_loader.h"
#include "app/controllers/lifecycle/display_preference.h"
#include "core/foundation/kept_files.h"
#include "core/foundation/private_files.h"
#include "core/shelf/shelf_store.h"

namespace quillmoor::ShelfIngressConcurrencyDiagnostics {

namespace {

using ModuleDiagnostics::fail;
using ModuleDiagnostics::require;
using ShelfIngressDiagnostics::PauseGate;
using ShelfIngressDiagnostics::awaitCondition;
using ShelfIngressDiagnostics::finishDiskWork;
using ShelfIngressDiagnostics::handOver;

// The largest index the store still writes.
constexpr qint64 kShelfConcurrencyLargestIndex = ShelfStore::maximumIndexBytes - 1;

// Seconds since the epoch with the milliseconds as a fraction: 1500 ms becomes 1.5.
double shelfConcurrencyNow() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Puts the text into the store and gives back its item; the callers list that item in the index
// themselves through saveShelf. A refused store ends the check, as fail throws and the dereference
// is not reached.
ShelfItem storedText(const ShelfStore& store, const QString& text, double addedAt) {
    auto item = store.store(text, addedAt);
    if (!item)
        fail(item.error().description());
    return *item;
}

void saveShelf(const ShelfStore& store, const Shelf& shelf) {
    if (auto saved = store.save(shelf); !saved)
        fail(saved.error().description());
}

// Built by hand rather than through the store, so it has no owned file. The fixed time and the
// fixed-width identifier keep its share of the index size dependent on name and link alone.
ShelfItem sampleLinkItem(const QString& name, const QString& link) {
    ShelfItem item;
    item.id = QUuid::createUuid();
    item.kind = ShelfItemKind::link;
    item.name = name;
    item.addedAt = 1;
    item.link = link;
    return item;
}

// Counts the bytes of the compact JSON form. checkFailedSaveRefresh sizes its shelf with this
// number, so it has to stay the same form the store measures against its limit.
qint64 compactIndexSize(const Shelf& shelf) {
    return QJsonDocument(shelf.toJson().toObject()).toJson(QJsonDocument::Compact).size();
}

// A failed read answers empty bytes, which would compare equal to another failed read; the caller
// therefore checks the loaded shelf beside the bytes.
QByteArray indexBytes(const ShelfStore& store) {
    const auto read = PrivateFiles::read(store.indexPath(), ShelfStore::maximumIndexBytes);
    return read ? *read : QByteArray();
}

}  // namespace

// Prepares the same text twice: once by the store before start-up, once by a drop while start-up
// is parked ahead of its merge. That leaves two items with different identifiers and two owned
// copies, and the merge has to settle on the indexed one.
void checkStartupCollision(Preferences& defaults, const QString& root) {
    const QString support = root + QStringLiteral("/startup-collision");
    const ShelfStore store(support + QStringLiteral("/Shelf"));
    const QString text = QStringLiteral("startup duplicate");
    const ShelfItem indexed = storedText(store, text, shelfConcurrencyNow());
    saveShelf(store, Shelf({indexed}));

    PauseGate gate;
    ShelfController shelf(support, defaults);
    shelf.beforeStartupAdmissionForDiagnostics = [&gate](ShelfController::Resume resume) {
        gate.pause(std::move(resume));
    };
    shelf.start();
    // The drop must not be handed over before start-up has reached the gate, or the merge might
    // run first and the collision would not arise.
    gate.waitUntilPaused();
    handOver(shelf, {ShelfDropPayload::fromText(text)});
    const QString beforeMerge = QStringLiteral("Preparation must precede startup merge in this regression.");
    // Nothing admitted means nothing was prepared before the merge either.
    if (shelf.shelf().isEmpty())
        fail(beforeMerge);
    const ShelfItem prepared = shelf.shelf().items.first();
    // A different identifier proves that the drop made a copy of its own; with the indexed item
    // already merged there would be nothing left to collide.
    require(prepared.id != indexed.id, beforeMerge);

    gate.release();
    ShelfIngressDiagnostics::awaitLoaded(shelf);
    finishDiskWork(shelf);
    const bool onlyIndexed = shelf.shelf().count() == 1 && shelf.shelf().items.first().id == indexed.id;
    const auto indexedResolution = store.resolve(indexed);
    // Both halves matter: the indexed copy still resolves, and the loser's copy is gone from disk
    // instead of lingering without an index entry.
    require(onlyIndexed && indexedResolution && !store.resolve(prepared),
            QStringLiteral("Startup collision must retain indexed ownership and remove the unused prepared folder."));
    // The URL was available for the discarded copy first, so the retained item is asked for its
    // URL and compared with the store's own answer.
    const std::optional<QUrl> cached = shelf.url(shelf.shelf().items.first());
    require(cached == std::optional<QUrl>(indexedResolution->url),
            QStringLiteral("Startup must never cache the discarded duplicate URL for the retained ID."));
    shelf.stop();
}

// Fills the index to just under its limit, then admits a link that cannot fit. Memory takes the
// link and drops the indexed text, while the disk keeps the earlier index; the refresh that
// follows must not let memory's shorter list cost the old index or its owned file.
void checkFailedSaveRefresh(Preferences& defaults, const QString& root) {
    const QString support = root + QStringLiteral("/failed-save-refresh");
    const ShelfStore store(support + QStringLiteral("/Shelf"));
    const QString ownedText = QStringLiteral("Previously indexed owned content");
    const ShelfItem indexed = storedText(store, ownedText, 1);

    ShelfItem large = sampleLinkItem(QString(), QStringLiteral("https://example.org/"));
    QList<ShelfItem> neighbours;
    for (int index = 0; index < 3; ++index)
        neighbours.append(sampleLinkItem(QStringLiteral("neighbor %1").arg(index),
                                         QStringLiteral("https://example.com/%1").arg(index)));
    // Captures by reference, so the second call picks up the padded name. The indexed text stands
    // last, the place from which the incoming link is expected to push it out.
    const auto shelfOf = [&] { return Shelf({large, neighbours[0], neighbours[1], neighbours[2], indexed}); };
    // 499 bytes below the largest index the store writes.
    const qint64 frame = compactIndexSize(shelfOf());
    // The empty name was counted in frame, and each added 'a' is one byte in JSON, so the index
    // grows to maximumIndexBytes - 500. With a limit of 10000 and a frame of 900, the name gets
    // 8600 letters and the index 9500 bytes.
    large.name = QString(kShelfConcurrencyLargestIndex + 1 - frame - 500, u'a');
    const Shelf saved = shelfOf();
    saveShelf(store, saved);

    // The failed save this step makes on purpose is its own: the storage line of the
    // renders after it must not carry it (forgotten after the shelf has stopped).
    const auto forgetTheFailedSave = qScopeGuard([] { KeptFiles::reset(); });
    ShelfController shelf(support, defaults);
    // Declared after the controller, so it stops the shelf before the controller is destroyed,
    // also when a rule throws.
    const auto stopOnEveryWayOut = qScopeGuard([&shelf] { shelf.stop(); });
    shelf.start();
    ShelfIngressDiagnostics::awaitLoaded(shelf);
    finishDiskWork(shelf);
    // Taken after loading and its disk work, so whatever start-up may write is already part of the
    // bytes compared later.
    const QByteArray earlier = indexBytes(store);

    // The 2048 letters far exceed the 499 bytes left, so the new index is refused even though the
    // displaced text gives its entry's room back.
    const QUrl incoming(QStringLiteral("https://example.com/") + QString(2048, u'n'), QUrl::StrictMode);
    require(incoming.isValid(), QStringLiteral("Refresh regression requires a valid incoming link."));
    handOver(shelf, {ShelfDropPayload::fromLink(incoming)});
    finishDiskWork(shelf);
    require(!shelf.shelf().item(indexed.id) && store.load().shelf == saved,
            QStringLiteral("An oversized optimistic admission must displace the old item only in memory and preserve "
                           "the prior index."));

    // At this point the disk lists an item that memory no longer has. A refresh that saved or
    // tidied up by memory's list would destroy the one readable record.
    shelf.refresh();
    finishDiskWork(shelf);
    require(indexBytes(store) == earlier && store.load().shelf == saved,
            QStringLiteral("Actual controller refresh after rejected persistence must preserve the previous readable "
                           "index."));
    require(store.resolve(indexed).has_value(),
            QStringLiteral("Actual controller refresh after rejected persistence must preserve the previously indexed "
                           "owned file."));
    const std::optional<QString> copy =
        store.copyPath(indexed.storedName.value_or(QStringLiteral("missing")));
    // No path is turned into a "missing" read failure, so the single requirement below covers a
    // lost file and an unreadable one alike.
    const auto bytes = copy ? PrivateFiles::read(*copy, ShelfStore::maximumTextBytes)
                            : std::expected<QByteArray, PrivateFiles::ReadFailure>(
                                  std::unexpected(PrivateFiles::ReadFailure::missing));
    require(bytes && *bytes == ownedText.toUtf8(),
            QStringLiteral("The old indexed file must retain its exact bytes after live refresh and restart "
                           "loading."));
}

// Parks one batch in preparation and hands in a second. The shelf has to be empty on entry, since
// the final count of 1 stands for the first batch alone; it is cleared again at the end.
void checkPreparation(ShelfController& shelf) {
    PauseGate gate;
    qint64 attempted = 0;
    shelf.beforePreparationForDiagnostics = [&gate](ShelfController::Resume resume) { gate.pause(std::move(resume)); };
    // Adds up instead of overwriting, so a second batch prepared by mistake would show as 2.
    shelf.onPreparedForDiagnostics = [&attempted](qint64 count) { attempted += count; };
    // Declared after gate and attempted, so on a throw it detaches the hooks before the locals
    // they refer to disappear.
    const auto removeHooks = qScopeGuard([&shelf] {
        shelf.beforePreparationForDiagnostics = nullptr;
        shelf.onPreparedForDiagnostics = nullptr;
    });
    // Shared with the completion callback, which may still run after a failed wait has left this
    // function.
    auto activeFinished = std::make_shared<bool>(false);
    shelf.ingest({ShelfDropPayload::fromText(QStringLiteral("accepted active preparation"))}, 0, 0, 0,
                 shelf.ingressGeneration(), [activeFinished] { *activeFinished = true; });
    gate.waitUntilPaused();
    handOver(shelf, {ShelfDropPayload::fromText(QStringLiteral("refused concurrent preparation"))});
    // Detached before the release, so a preparation that follows would not park at a gate nobody
    // opens again.
    shelf.beforePreparationForDiagnostics = nullptr;
    gate.release();
    awaitCondition([&] { return *activeFinished; });
    shelf.onPreparedForDiagnostics = nullptr;
    require(attempted == 1 && shelf.shelf().count() == 1,
            QStringLiteral("Busy preparation must refuse another batch without preparing or queueing its payloads."));
    shelf.clear();
}

// Goes through ModuleCenter's drop entry, so the refusal is tested at the provider stage, before a
// payload exists. The first provider is parked, and one more drop is tried before Clear and one
// after it.
void checkProviders(Preferences& defaults, const QString& root) {
    ModuleCenter center(defaults, root + QStringLiteral("/provider-concurrency"));
    ShelfController& shelf = center.shelf();
    // The loader hook is static and outlives this call's locals, so gate and counter are shared
    // with it instead of referenced.
    auto gate = std::make_shared<PauseGate>();
    auto loads = std::make_shared<qint64>(0);
    bool refused = false;
    const QString busyTitle = QCoreApplication::translate("Quillmoor", "Drop still loading");
    // The refusal is recognized by its translated title, so the text looked up here must stay the
    // same as the notice's.
    shelf.onNotice = [&refused, busyTitle](const ModuleNotice& notice) {
        if (notice.title == busyTitle)
            refused = true;
    };
    ShelfDropLoader::beforeProviderLoadForDiagnostics = [gate, loads](std::function<void()> load) {
        ++*loads;
        gate->pause(std::move(load));
    };
    const auto removeLoaderHook = qScopeGuard([] { ShelfDropLoader::beforeProviderLoadForDiagnostics = nullptr; });

    const auto drop = [&center](const QString& text) {
        return center.ingestDrop({ShelfIngressDiagnostics::stringProvider(text)}, ShelfDropTarget::shelf);
    };
    require(drop(QStringLiteral("accepted provider")), QStringLiteral("The first provider batch must be accepted."));
    gate->waitUntilPaused();
    const bool second = drop(QStringLiteral("refused provider"));
    // Clear makes the running result unwanted but does not free the loader: the third drop is
    // expected to be refused as well.
    shelf.clear();
    const bool third = drop(QStringLiteral("still refused provider"));
    gate->release();
    // The drop's task ends by giving its reservation back.
    awaitCondition([&shelf] { return !shelf.ingressActive(); });
    // A count of 1 shows that the refused drops did not reach a provider, and the notice shows
    // that the user was told.
    require(!second && !third && *loads == 1 && refused,
            QStringLiteral("Busy provider ingress must refuse additional batches truthfully, including after Clear."));
    require(shelf.shelf().isEmpty(),
            QStringLiteral("Clear must fence the active provider result without admitting a new loader."));
    finishDiskWork(shelf);
}

// Answers no identifier for the connected screens and compares the placement with a fallback
// worked out here: the first screen with a top inset, else the platform's first screen, else index
// 0. Insets of 0 and 32 give index 1; with no screens nothing is expected.
void checkUnavailableDisplayUUID(Preferences& defaults) {
    DisplayPreference preference(defaults);
    const QList<DisplayScreen> screens = DisplayPreference::platformScreens();
    preference.refresh(screens, [](const DisplayScreen&) { return std::optional<QString>(); });
    require(preference.screens().isEmpty() && preference.unavailableNames().size() == screens.size(),
            QStringLiteral("Displays without UUIDs must be described as Automatic-only choices."));
    std::optional<qsizetype> expected;
    for (qsizetype index = 0; index < screens.size() && !expected; ++index) {
        if (screens[index].topInset > 0)
            expected = index;
    }
    // Asked for afresh, because the platform's first screen may have changed since the first list;
    // its position is then looked up in the older list, which is the one passed to
    // effectiveScreen.
    const QList<DisplayScreen> again = DisplayPreference::platformScreens();
    for (qsizetype index = 0; index < screens.size() && !expected && !again.isEmpty(); ++index) {
        if (screens[index] == again.first())
            expected = index;
    }
    if (!expected && !screens.isEmpty())
        expected = 0;
    require(preference.effectiveScreen(screens, std::nullopt) == expected,
            QStringLiteral("Unavailable display UUIDs must preserve the existing physical-screen fallback."));
    require(!preference.effectiveScreen({}, std::nullopt),
            QStringLiteral("No physical screen must produce no effective placement."));
}

}  // namespace quillmoor::ShelfIngressConcurrencyDiagnostics
