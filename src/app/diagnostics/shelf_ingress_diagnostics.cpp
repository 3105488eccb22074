/*
 * Takes drops through the shelf's whole intake in a scratch folder and preferences suite:
 * providers are loaded under a byte budget, payloads prepared and admitted, and the owned files
 * looked up on disk. The steps share one controller from step 4 on, so its capacity, contents and
 * ingress generation carry over and their order matters. The first broken rule throws and ends the
 * run; the scratch object then cleans up just as it does after a success. The entry points at the
 * end wrap the run as a future and register it as a diagnostic step.
 */
#include "app/diagnostics/shelf_ingress_diagnostics.h"

#include <memory>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QScopeGuard>
#include <QtCore/QStringEncoder>
#include <QtCore/QUuid>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/diagnostics/shelf_ingress_concurrency_diagnostics.h"
#include "app/diagnostics/shelf_ingress_support.h"
#include "app/controllers/shelf/shelf_controller.h"
#include "app/controllers/lifecycle/display_preference.h"
#include "core/foundation/paths.h"
#include "core/foundation/preferences.h"
#include "core/shelf/shelf_store.h"

namespace quillmoor::ShelfIngressDiagnostics {

namespace {

using ModuleDiagnostics::fail;
using ModuleDiagnostics::require;

constexpr qint64 kShelfIngressBudget = 134'217'728;  // the notch's own per-drop budget
// Small enough to fill exactly with short fixtures, such as 4 + 4 or 5 + 3 bytes, so a miscount by
// one byte shows.
constexpr qint64 kShelfIngressSmallBudget = 8;
constexpr qint64 kShelfIngressSparseBytes = ShelfStore::maximumTextBytes + 1;
constexpr char16_t kShelfIngressSummary[] =
    u"Shelf ingress: real mixed providers, bounded prefix/preparation, full-shelf eviction, Clear/capacity fences "
    u"and original safety passed.";

// The controller is given the parent folder and the checks open a ShelfStore of their own on this
// path, so both must mean the same place.
QString shelfDirectoryOf(const QString& root) {
    return root + QStringLiteral("/Shelf");
}

// Replaces an existing file. The byte count is compared too, so a short write ends the run instead
// of leaving a misleading fixture.
void writeFixture(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fail(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
}

// mkpath also succeeds for a folder that exists, so the run may ask for the same root again.
void makeFolder(const QString& path) {
    if (!QDir().mkpath(path))
        fail(QStringLiteral("Could not create %1.").arg(path));
}

// The emptiness test comes first because first() on an empty list is invalid; callers read the
// first payload after this has held.
bool firstIsText(const ShelfDropLoader::Batch& batch) {
    return !batch.payloads.isEmpty() && batch.payloads.first().kind == ShelfDropPayload::Kind::text;
}

// Changes a copy and sets it back as a whole. A changed capacity also invalidates a batch still
// being prepared, which step 10 relies on.
void setCapacity(ShelfController& shelf, qint64 capacity) {
    ShelfPreferences preferences = shelf.preferences();
    preferences.setCapacity(capacity);
    shelf.setPreferences(preferences);
}

// Keeps the shelf's order, so comparing two results compares the order of the items as well as
// their identity.
QList<QUuid> idsOf(const Shelf& shelf) {
    QList<QUuid> ids;
    for (const ShelfItem& item : shelf.items)
        ids.append(item.id);
    return ids;
}

// What the run made: the controller goes before the suite it writes to, then the
// suite's file and the scratch folder are removed.
struct ShelfIngressScratch {
    QString suiteName;
    QString root;
    std::unique_ptr<Preferences> suite;
    // Stays null until step 4; a failure in the byte budget check reaches the destructor without a
    // controller.
    std::unique_ptr<ShelfController> shelf;

    ~ShelfIngressScratch() {
        // The hook is static, so it would otherwise stay in force for drops made after this run.
        ShelfDropLoader::beforeProviderLoadForDiagnostics = nullptr;
        shelf.reset();
        suite.reset();
        QFile::remove(paths::preferencesFile(suiteName));
        QDir(root).removeRecursively();
    }
};

// Walks the numbered steps in order and answers the summary, which is reached when no rule has
// thrown. The scratch object is declared first so that it is destroyed last, after the locals that
// refer to its controller and suite.
QString runShelfIngress() {
    ShelfIngressScratch scratch;
    // 1, 2
    scratch.suiteName =
        QStringLiteral("ShelfIngressDiagnostics-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    scratch.suite = std::make_unique<Preferences>(scratch.suiteName);
    if (scratch.suite->fileName().isEmpty())
        fail(QStringLiteral("No diagnostic defaults suite"));
    scratch.root = QDir(QDir::tempPath()).filePath(scratch.suiteName);
    Preferences& suite = *scratch.suite;
    const QString& root = scratch.root;

    // 3
    checkByteBudget(root);

    // 4
    scratch.shelf = std::make_unique<ShelfController>(root, suite);
    ShelfController& shelf = *scratch.shelf;
    // Five is the number later steps count on: a batch of eight must be cut to it, and five
    // retained items fill the shelf.
    setCapacity(shelf, 5);
    QList<ModuleNotice> notices;
    shelf.onNotice = [&notices](const ModuleNotice& notice) { notices.append(notice); };
    // The controller belongs to scratch and outlives this list, so the hooks that refer to locals
    // are removed on the way out, before the controller is torn down.
    const auto forgetLocals = qScopeGuard([&shelf] {
        shelf.onNotice = nullptr;
        shelf.onPreparedForDiagnostics = nullptr;
    });

    // 5
    const ShelfDropLoader::Batch mixed =
        load({emptyProvider(), stringProvider(QStringLiteral("first")), emptyProvider(),
              stringProvider(QStringLiteral("second")), emptyProvider(), stringProvider(QStringLiteral("outside"))},
             kShelfIngressBudget);
    // The first five providers are tried: the three empty ones fail and "first" and "second" load.
    // The sixth, "outside", is omitted. Skipping failures when counting would have let it in.
    require(mixed.payloads.size() == 2 && mixed.failed == 3 && mixed.omitted == 1,
            QStringLiteral("Provider attempts must include unsupported entries in the bounded prefix."));

    // 6
    {
        auto finished = std::make_shared<bool>(false);
        // The 1 and 3 repeat the omitted and failed counts just checked, so the controller gets
        // the batch's losses along with its payloads.
        shelf.ingest(mixed.payloads, 1, 3, 0, shelf.ingressGeneration(), [finished] { *finished = true; });
        awaitCondition([&] { return *finished; });
    }
    require(shelf.shelf().count() == 2, QStringLiteral("Mixed provider successes must be kept."));

    // 7
    qint64 attempted = 0;
    // Overwrites instead of adding, as one batch is watched here. The expected 5 of 8 shows that
    // the surplus was cut before preparation, not prepared and then thrown away.
    shelf.onPreparedForDiagnostics = [&attempted](qint64 count) { attempted = count; };
    QList<ShelfDropPayload> fullBatch;
    for (int index = 0; index < 8; ++index)
        fullBatch.append(ShelfDropPayload::fromText(QStringLiteral("batch-%1").arg(index)));
    handOver(shelf, fullBatch);
    shelf.onPreparedForDiagnostics = nullptr;
    require(attempted == 5, QStringLiteral("Payload preparation must attempt only the configured prefix."));
    // The shelf held 2 items, and 5 of the new batch arrive. Ending at 5 with "batch-" names alone
    // means that both older items made way.
    require(shelf.shelf().count() == 5, QStringLiteral("A full shelf accepts a full new batch by eviction."));
    require(std::ranges::all_of(shelf.shelf().items,
                                [](const ShelfItem& item) { return item.name.startsWith(QStringLiteral("batch-")); }),
            QStringLiteral("New batches replace retained items."));

    // 8
    const quint64 beforeClear = shelf.ingressGeneration();
    shelf.clear();
    handOver(shelf, {ShelfDropPayload::fromText(QStringLiteral("stale provider result"))}, beforeClear);
    require(shelf.shelf().isEmpty(), QStringLiteral("Clear must fence results still loading providers."));

    // 9 to 11: each hook acts after the worker prepared and before the generation is compared.
    ShelfController* const fenced = &shelf;
    shelf.onPreparedForDiagnostics = [fenced](qint64) { fenced->clear(); };
    handOver(shelf, {ShelfDropPayload::fromText(QStringLiteral("clear during preparation"))});
    require(shelf.shelf().isEmpty(), QStringLiteral("Clear must fence prepared owned payloads."));
    // The value has to differ from the current 5, otherwise nothing would change and the batch
    // would rightly be admitted. checkOldestRepeats sets 5 again.
    shelf.onPreparedForDiagnostics = [fenced](qint64) { setCapacity(*fenced, 6); };
    handOver(shelf, {ShelfDropPayload::fromText(QStringLiteral("capacity changed during preparation"))});
    require(shelf.shelf().isEmpty(), QStringLiteral("Capacity changes must fence old preparation."));
    // Stopping must drop the batch under way, yet later steps hand this same controller new
    // batches and expect them to be admitted.
    shelf.onPreparedForDiagnostics = [fenced](qint64) { fenced->stop(); };
    handOver(shelf, {ShelfDropPayload::fromText(QStringLiteral("stop during preparation"))});
    require(shelf.shelf().isEmpty(), QStringLiteral("Stopping must fence prepared owned payloads."));
    shelf.onPreparedForDiagnostics = nullptr;

    // 12 to 17
    ShelfIngressConcurrencyDiagnostics::checkStartupCollision(suite, root);
    // Sets the capacity to 5 again and leaves the shelf empty, which the steps after it build on.
    checkOldestRepeats(shelf, root);
    checkLinkMetadata(shelf, root);
    ShelfIngressConcurrencyDiagnostics::checkFailedSaveRefresh(suite, root);
    ShelfIngressConcurrencyDiagnostics::checkPreparation(shelf);
    ShelfIngressConcurrencyDiagnostics::checkProviders(suite, root);

    // 18
    handOver(shelf, {ShelfDropPayload::fromText(QStringLiteral("duplicate")),
                     ShelfDropPayload::fromText(QStringLiteral("duplicate"))});
    require(shelf.shelf().count() == 1, QStringLiteral("Repeated content must retain one item."));

    // 19
    shelf.clear();
    makeFolder(root);
    const QString original = root + QStringLiteral("/original.txt");
    writeFixture(original, QByteArrayLiteral("original"));
    // Pairs a file the user owns with a text the store has to copy, so the clear below must treat
    // them differently: the original stays and the copy goes.
    handOver(shelf, {ShelfDropPayload::fromFile(QUrl::fromLocalFile(original)),
                     ShelfDropPayload::fromText(QStringLiteral("owned"))});
    shelf.clear();
    // The deletions are waited for, otherwise the listing in step 21 could still find folders
    // about to go.
    finishDiskWork(shelf);

    // 20
    QFile originalFile(original);
    if (!originalFile.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Could not read %1: %2").arg(original, originalFile.errorString()));
    require(originalFile.readAll() == QByteArrayLiteral("original"),
            QStringLiteral("Clearing must preserve original files."));

    // 21: owned copies live in folders named by a UUID.
    const QDir storeFolder(shelfDirectoryOf(root));
    if (!storeFolder.exists())
        fail(QStringLiteral("Could not list %1.").arg(storeFolder.path()));
    // Hidden and system entries are included, so a leftover folder cannot escape the search by its
    // attributes.
    const QStringList entries = storeFolder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // A name that is no UUID parses to a null one and is ignored, so an index file may remain
    // while an owned folder may not.
    require(std::ranges::none_of(entries, [](const QString& name) { return !QUuid::fromString(name).isNull(); }),
            QStringLiteral("Stale owned payloads must be deleted."));

    // 22
    require(!notices.isEmpty(), QStringLiteral("Ingress must report outcomes."));

    // 23
    ShelfIngressConcurrencyDiagnostics::checkUnavailableDisplayUUID(suite);

    // 24, 25
    const QString requested = QStringLiteral("disconnected-diagnostic-display");
    // Works on the scratch suite, so the made-up display request does not replace the choice the
    // user has saved.
    DisplayPreference display(suite);
    display.setRequested(requested);
    // The requested name is not among the connected screens, so this refresh has a reason to drop
    // it and must not.
    display.refresh(DisplayPreference::platformScreens());
    require(display.requested() == requested,
            QStringLiteral("Refreshing connected displays must preserve unavailable display intent."));
    // An empty list stands for a moment without screens: the choices vanish, while the request has
    // to be kept for when they return.
    display.refresh({});
    require(display.screens().isEmpty() && display.requested() == requested,
            QStringLiteral("No-screen snapshots must preserve requested display intent."));

    return QString::fromUtf16(kShelfIngressSummary);
}

}  // namespace

// Checks how the loader charges bytes, one small batch at a time and without a controller. It also
// creates the scratch root, where its fixture files go. The cases cover exact text, converted
// text, a shared budget, images beside text, and a file too large to read.
void checkByteBudget(const QString& root) {
    makeFolder(root);

    // Plain text from a text drop.
    const ShelfDropLoader::Batch plain = load({stringProvider(QStringLiteral("ordinary plain text"))}, kShelfIngressBudget);
    require(firstIsText(plain), QStringLiteral("NSString must provide a bounded plain-text file representation."));
    // The expected 19 is the length of "ordinary plain text": 8 + 1 + 5 + 1 + 4 letters and
    // spaces, one byte each in UTF-8.
    require(plain.payloads.first().text == QStringLiteral("ordinary plain text") && plain.acceptedBytes == 19,
            QStringLiteral("Ordinary NSString file representations must preserve exact text and byte accounting."));

    // UTF-16 text costs its UTF-8 bytes.
    const QString unicode = QStringLiteral("Notch é 水");
    QStringEncoder encoder(QStringConverter::Utf16, QStringConverter::Flag::WriteBom);
    // With its byte order mark this is 20 bytes: 2 for the mark and 2 for each of 9 characters.
    const QByteArray utf16 = encoder.encode(unicode);
    require(!encoder.hasError(), QStringLiteral("The Unicode provider fixture must encode as UTF-16."));
    const QString unicodePath = root + QStringLiteral("/unicode-provider.txt");
    writeFixture(unicodePath, utf16);
    const ShelfDropLoader::Batch decoded =
        load({fileRepresentationProvider(QStringLiteral("text/plain;charset=utf-16"), unicodePath)},
             kShelfIngressBudget);
    require(firstIsText(decoded), QStringLiteral("Registered UTF-16 plain text must decode within the byte budget."));
    // The charge is 12, not the file's 20: five letters and two spaces take 7 bytes, é takes 2 and
    // 水 takes 3.
    require(decoded.payloads.first().text == unicode && decoded.acceptedBytes == 12,
            QStringLiteral("Plain-text encoding must preserve Unicode and charge normalized UTF-8 bytes."));

    // Several providers share one budget.
    const ShelfDropLoader::Batch aggregate =
        load({stringProvider(QStringLiteral("éé")), stringProvider(QStringLiteral("four")),
              stringProvider(QStringLiteral("x"))},
             kShelfIngressSmallBudget);
    // "éé" costs 4 bytes and "four" another 4, which fills the budget of 8; "x" then fails. The
    // refusal is counted under both failed and byteLimited.
    require(aggregate.payloads.size() == 2 && aggregate.acceptedBytes == 8 && aggregate.failed == 1 &&
                aggregate.byteLimited == 1,
            QStringLiteral("Aggregate accounting must charge UTF-8 bytes and report byte refusal as unavailable."));

    // Image bytes are charged whole and undecoded, beside text.
    const QString imagePath = root + QStringLiteral("/provider-image.png");
    writeFixture(imagePath, QByteArray("\x01\x02\x03\x04\x05", 5));
    const ShelfDropLoader::Batch mixed =
        load({fileRepresentationProvider(QStringLiteral("image/png"), imagePath), stringProvider(QStringLiteral("four")),
              stringProvider(QStringLiteral("end"))},
             kShelfIngressSmallBudget);
    // The image takes 5 of 8 bytes, "four" would make 9 and is refused, and "end" brings the sum
    // to exactly 8. One refusal must not end the batch, nor may its bytes be charged.
    require(mixed.payloads.size() == 2 && mixed.acceptedBytes == 8 && mixed.byteLimited == 1,
            QStringLiteral("Image and text representations must share one exact budget and continue within the fixed "
                           "prefix."));

    // A huge sparse file is refused by its size, unread, and spends nothing.
    const QString hugePath = root + QStringLiteral("/huge-provider.txt");
    // Resizing sets the length without writing contents, so the fixture is quick to make despite
    // its size.
    QFile huge(hugePath);
    if (!huge.open(QIODevice::WriteOnly | QIODevice::Truncate) || !huge.resize(kShelfIngressSparseBytes))
        fail(QStringLiteral("Could not make %1: %2").arg(hugePath, huge.errorString()));
    huge.close();
    const ShelfDropLoader::Batch sparse =
        load({fileRepresentationProvider(QStringLiteral("text/plain"), hugePath), stringProvider(QStringLiteral("ok"))},
             kShelfIngressSmallBudget);
    // Two accepted bytes are those of "ok"; had the refused file been charged, nothing would have
    // been left for it.
    require(sparse.payloads.size() == 1 && sparse.acceptedBytes == 2 && sparse.byteLimited == 1,
            QStringLiteral("A huge sparse representation must be rejected without consuming accepted-byte budget."));
}

// Repeats the oldest item of a full shelf as the first entry of a full batch. An admission that
// evicted first and looked for repeats afterwards would delete the owned copy and then need it.
// Text and image each get a round, and the shelf is left empty with capacity 5.
void checkOldestRepeats(ShelfController& shelf, const QString& root) {
    setCapacity(shelf, 5);
    const ShelfStore store(shelfDirectoryOf(root));
    const QString survives = QStringLiteral("Oldest owned text and image repeats must survive full-batch admission.");
    const QList<ShelfDropPayload> repeats{
        ShelfDropPayload::fromText(QStringLiteral("oldest repeat")),
        ShelfDropPayload::fromImage(QByteArray("\x01\x02\x03", 3), QStringLiteral("image/png"))};
    for (const ShelfDropPayload& repeat : repeats) {
        shelf.clear();
        handOver(shelf, {repeat});
        // Nothing admitted is a broken rule, never an item to read.
        if (shelf.shelf().isEmpty())
            fail(survives);
        const ShelfItem oldest = shelf.shelf().items.first();
        QList<ShelfDropPayload> oldNeighbours;
        QList<ShelfDropPayload> newBatch{repeat};
        QStringList newNames;
        for (int index = 0; index < 4; ++index) {
            // With the repeat already on the shelf, four neighbours make five and push it to the
            // oldest place. The new batch is five as well: the repeat and four new texts.
            oldNeighbours.append(ShelfDropPayload::fromText(QStringLiteral("old neighbor %1").arg(index)));
            newNames.append(QStringLiteral("new neighbor %1").arg(index));
            newBatch.append(ShelfDropPayload::fromText(newNames.last()));
        }
        handOver(shelf, oldNeighbours);
        handOver(shelf, newBatch);
        finishDiskWork(shelf);
        const QList<ShelfItem>& items = shelf.shelf().items;
        // The same identifier proves that the old item was moved to the front and not replaced by
        // a new one with equal content.
        require(!items.isEmpty() && items.first().id == oldest.id, survives);
        require(items.size() == 5, survives);
        require(store.resolve(oldest).has_value(), survives);
        QStringList names;
        // Starts at 1 because the promoted repeat holds index 0; the rest must follow in the order
        // they were handed in.
        for (qsizetype index = 1; index < items.size(); ++index)
            names.append(items[index].name);
        require(names == newNames,
                QStringLiteral("Batch admission must retain first-provider ordering after repeat promotion."));
    }
    shelf.clear();
}

// Tries oversized links at two levels: through the loader, which must refuse them and go on, and
// handed straight to the controller, which must leave the retained item alone. The shelf is
// cleared at the end.
void checkLinkMetadata(ShelfController& shelf, const QString& root) {
    const QString host = QStringLiteral("https://links.example.net/");
    const QUrl kept(host + QStringLiteral("kept"), QUrl::StrictMode);
    // The letters alone exceed the limit by one byte, so the link is too long whatever the host
    // part adds.
    const QUrl oversized(host + QString(ShelfStore::maximumLinkMetadataBytes + 1, u'a'), QUrl::StrictMode);
    require(kept.isValid() && oversized.isValid(), QStringLiteral("Link diagnostics require valid URLs."));
    // The same length as a file URL, because file URLs take another route through the provider;
    // the requirement below makes sure that this route is really the one tested.
    const QUrl longFile = QUrl::fromLocalFile(u'/' + QString(ShelfStore::maximumLinkMetadataBytes + 1, u'a'));
    const std::shared_ptr<ShelfItemProvider> fileURLProvider = urlProvider(longFile);
    require(fileURLProvider->hasFileURL(),
            QStringLiteral("The URL metadata diagnostic must exercise the actual file-URL provider route."));

    // The good link stands last on purpose: it loads only if both refusals before it leave the
    // batch running. That gives 2 failed, 2 byte-limited and 1 payload.
    const ShelfDropLoader::Batch batch = load({urlProvider(oversized), fileURLProvider, urlProvider(kept)},
                                              kShelfIngressBudget);
    require(!batch.payloads.isEmpty() && batch.payloads.first().kind == ShelfDropPayload::Kind::link,
            QStringLiteral("A normal URL provider must remain accepted after an oversized URL."));
    require(batch.failed == 2 && batch.payloads.size() == 1 && batch.byteLimited == 2 &&
                batch.payloads.first().url == kept,
            QStringLiteral("URL providers must reject oversized metadata and keep later bounded-prefix successes."));

    const QString preserved =
        QStringLiteral("Rejected link metadata must preserve the retained item, readable index and owned file.");
    shelf.clear();
    handOver(shelf, {ShelfDropPayload::fromText(QStringLiteral("Retained before oversized link"))});
    // Nothing admitted is a broken rule, never an item to read.
    if (shelf.shelf().isEmpty())
        fail(preserved);
    const ShelfItem retained = shelf.shelf().items.first();
    // Goes around the loader's own refusal, so the controller and store face the oversized link
    // themselves.
    handOver(shelf, {ShelfDropPayload::fromLink(oversized)});
    finishDiskWork(shelf);
    const ShelfStore store(shelfDirectoryOf(root));
    const QList<QUuid> only{retained.id};
    // Memory, the saved index and the owned file are compared separately, as a rejected admission
    // could damage one and leave the others intact.
    require(idsOf(shelf.shelf()) == only && idsOf(store.load().shelf) == only && store.resolve(retained).has_value(),
            preserved);
    shelf.clear();
}

QFuture<QString> run() {
    return ModuleDiagnostics::finishedCheck(runShelfIngress);
}

void install() {
    // The step's argument is ignored, since the run makes its own scratch folder.
    DiagnosticSlots::setStep(DiagnosticSlots::Step::shelfIngress, [](const QString&) { return run(); });
}

}  // namespace quillmoor::ShelfIngressDiagnostics
