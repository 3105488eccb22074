/*
 * Keeps the shelf's items on the main thread and does the disk work on a one-thread pool. Jobs get
 * copies of the store, shelf and preferences; answers return through onMainThread, where a
 * generation number or a comparison with the snapshot decides whether they still apply. New items
 * pass through ingest, prepare, prepareItems and admit. start loads the stored shelf and merges it
 * with what arrived meanwhile, and save holds writes back until that merge. The item actions at
 * the end turn items into URLs for the desktop, the clipboard or a callback.
 */
#include "app/controllers/shelf/shelf_controller.h"

#include <algorithm>
#include <ctime>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtCore/QThreadPool>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#include <QtGui/QClipboard>
#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>

#include "app/controllers/shelf/shelf_quick_look.h"
#include "app/controllers/shelf/shelf_thumbnails.h"
#include "app/platform/dbus_call.h"
#include "app/platform/own_pasteboard.h"
#include "app/platform/thread_names.h"
#include "core/foundation/json.h"
#include "core/foundation/kept_files.h"
#include "core/shelf/shelf_ingress.h"

Q_LOGGING_CATEGORY(lcShelf, "app.quillmoor.Shelf")

namespace quillmoor {

using namespace Qt::StringLiterals;

namespace {

// Quitting never waits longer than this for the shelf's last disk job.
constexpr int kShelfStopWaitMs = 2000;

QString shelfText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

ModuleNotice shelfNotice(QString symbol, QString title, QString detail, CrownNotice crown,
                         std::optional<QuillmoorModuleID> opens = std::nullopt) {
    ModuleNotice result;
    result.symbol = std::move(symbol);
    result.title = std::move(title);
    result.detail = std::move(detail);
    result.kind = QuillmoorEventKind::completed;
    result.crown = crown;
    result.opens = opens;
    return result;
}

// Runs `work` on the main thread while `target` lives.
void onMainThread(const QPointer<ShelfController>& target, std::function<void()> work) {
    // The application object carries the call, since the target may be destroyed on the main
    // thread while a worker posts to it. The target is looked at only when the call runs there.
    QObject* context = QCoreApplication::instance();
    if (!context)
        return;
    QMetaObject::invokeMethod(
        context,
        [target, work = std::move(work)] {
            if (target)
                work();
        },
        Qt::QueuedConnection);
}

// An item that cannot be resolved gets no entry, so a later call of url tries it again.
QHash<QUuid, QUrl> resolveShelf(const ShelfStore& store, const Shelf& shelf) {
    QHash<QUuid, QUrl> urls;
    for (const ShelfItem& item : shelf.items) {
        if (const auto resolution = store.resolve(item))
            urls.insert(item.id, resolution->url);
    }
    return urls;
}

QList<ShelfItem> itemsOf(const QList<ShelfPreparedBatch::Entry>& entries) {
    QList<ShelfItem> items;
    items.reserve(entries.size());
    for (const auto& entry : entries)
        items.append(entry.item);
    return items;
}

// The file manager's own "show these files"; its folder when no file manager answers.
void revealOnDesktop(const QList<QUrl>& urls) {
    // The list must not be empty, as the fallback folder is taken from its first URL.
    // Desktop::system checks this before calling.
    QStringList uris;
    for (const QUrl& url : urls)
        uris.append(url.toString(QUrl::FullyEncoded));
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.FileManager1"_s,
                                                       u"/org/freedesktop/FileManager1"_s,
                                                       u"org.freedesktop.FileManager1"_s, u"ShowItems"_s);
    call << uris << QString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(urls.first().toLocalFile()).absolutePath());
    if (!bus.isConnected()) {
        QDesktopServices::openUrl(folder);
        return;
    }
    // The reply is awaited without blocking the main thread. The watcher deletes itself when the
    // call ends, and the application as its parent frees one still waiting at exit.
    auto* watcher = new QDBusPendingCallWatcher(DBusCall::send(bus, call, 5000), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [folder](QDBusPendingCallWatcher* done) {
        if (done->isError())
            QDesktopServices::openUrl(folder);
        done->deleteLater();
    });
}

}  // namespace

ShelfController::Desktop ShelfController::Desktop::system() {
    Desktop desktop;
    desktop.open = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    desktop.reveal = [](const QList<QUrl>& urls) {
        if (!urls.isEmpty())
            revealOnDesktop(urls);
    };
    return desktop;
}

ShelfController::ShelfController(std::optional<QString> supportDirectory, Preferences& defaults, QObject* parent)
    : QObject(parent),
      m_defaults(defaults),
      m_thumbnails(std::make_unique<ShelfThumbnails>()),
      m_queue(std::make_unique<QThreadPool>()) {
    desktop = Desktop::system();
    // With one thread, disk jobs run in the order they were queued, so an older save cannot
    // overwrite a newer one.
    m_queue->setMaxThreadCount(1);
    nameThreadPool(m_queue.get(), ThreadName::shelf);
    // Without a directory there is no store: files and links can still be kept in memory, but new
    // texts and images are refused in makeItem and nothing is saved.
    if (supportDirectory)
        m_store = ShelfStore(*supportDirectory + u"/Shelf"_s);
    // Stored preferences that do not decode are ignored and the defaults stay in force.
    if (const auto data = m_defaults.data(QString::fromLatin1(preferencesKey))) {
        if (auto decoded = json::decode<ShelfPreferences>(*data, json::KeyStyle::Exact))
            m_preferences = *decoded;
    }
}

ShelfController::~ShelfController() {
    // A disk job still running after the bound is left to finish on its own.
    if (!m_queue->waitForDone(kShelfStopWaitMs)) {
        // Releasing the pool skips its destructor, which would wait for the job without limit.
        qCWarning(lcShelf) << "The shelf's last disk job did not finish in time";
        (void)m_queue.release();
    }
}

// Returns the wall time of the first call plus the boot time passed since, so setting the system
// clock does not change the age of items. With an anchor of wall 1000 and boot 50, a boot time of
// 80 gives 1030. The boot clock also counts time spent suspended. The anchor is set without a
// lock; callers here take the time before they queue a job and pass the value in.
double ShelfController::now() const {
    // A wall clock set without a boot clock is returned as it is, with no anchor.
    if (clock && !bootClock)
        return clock();
    const auto wall = [this] { return clock ? clock() : double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
    const auto boot = [this] {
        if (bootClock)
            return bootClock();
        timespec at{};
        ::clock_gettime(CLOCK_BOOTTIME, &at);
        return double(at.tv_sec) + double(at.tv_nsec) / 1e9;
    };
    if (!m_clockAnchor)
        m_clockAnchor = std::pair(wall(), boot());
    return m_clockAnchor->first + (boot() - m_clockAnchor->second);
}

void ShelfController::run(std::function<void()> job) {
    m_queue->start(std::move(job));
}

// ---------------------------------------------------------------- state

void ShelfController::setShelf(Shelf shelf) {
    // Like the setters below, this returns on an equal value, so a listener that sets the same
    // value again from changed starts no loop.
    if (shelf == m_shelf)
        return;
    m_shelf = std::move(shelf);
    Q_EMIT changed();
}

void ShelfController::setLoadedForDiagnostics() {
    if (m_loaded)
        return;
    m_loaded = true;
    Q_EMIT changed();
}

void ShelfController::setSelection(QSet<QUuid> selection) {
    if (selection == m_selection)
        return;
    m_selection = std::move(selection);
    Q_EMIT changed();
}

void ShelfController::setDropTarget(ShelfDropTarget target) {
    if (target == m_dropTarget)
        return;
    m_dropTarget = target;
    Q_EMIT changed();
}

void ShelfController::setPreferences(ShelfPreferences preferences) {
    if (preferences == m_preferences)
        return;
    m_preferences = std::move(preferences);
    Q_EMIT changed();
    // A batch prepared under the old capacity is not admitted.
    ++m_ingressGeneration;
    m_defaults.setData(preferencesKey, json::toBytes(m_preferences.toJson()));
    // The trim works on a copy, so that setShelf still sees a difference and emits changed.
    Shelf trimmed = m_shelf;
    const QList<ShelfItem> removed = trimmed.trim(m_preferences.capacity());
    if (!removed.isEmpty()) {
        setShelf(std::move(trimmed));
        forget(removed);
        save(removed, {});
    }
    // Queued after the generation was raised, so this clean-up uses the new preferences while the
    // answers of earlier ones are dropped.
    refresh();
    if (onPreferencesChange)
        onPreferencesChange();
}

// ---------------------------------------------------------------- lifecycle

void ShelfController::start() {
    if (m_running)
        return;
    m_running = true;
    const quint64 generation = m_loadGeneration;
    // With nothing to load, the shelf counts as loaded at once.
    if (!m_store) {
        if (!m_loaded) {
            m_loaded = true;
            Q_EMIT changed();
        }
        return;
    }
    // Tells items that were there before the load from those that arrive during it. For the first
    // group the stored shelf decides in the merge; the second is added to it.
    QSet<QUuid> idsAtStart;
    for (const ShelfItem& item : m_shelf.items)
        idsAtStart.insert(item.id);
    // A save made before the merge would write an index without the stored items, so save holds
    // requests back while this is set.
    m_mergePending = true;
    const ShelfPreferences preferences = m_preferences;
    const ShelfStore store = *m_store;
    const double time = now();
    QPointer<ShelfController> self(this);
    run([self, store, preferences, time, generation, idsAtStart] {
        const ShelfStore::Loaded stored = store.load();
        const ShelfStore::CleanUp cleaned = store.cleanUp(stored.shelf, time, preferences);
        QHash<QUuid, QUrl> urls = resolveShelf(store, cleaned.shelf);
        onMainThread(self, [self, shelf = cleaned.shelf, urls = std::move(urls), generation, idsAtStart] {
            self->applyStartup(shelf, urls, generation, idsAtStart);
        });
    });
}

// Takes the stored shelf as the base and admits what arrived during the load. With A and B present
// at the start, A and C stored and D arriving later, the result is A, C and D if the capacity
// allows, and B is forgotten. The work sits in a closure so that the diagnostics hook can delay
// it.
void ShelfController::applyStartup(const Shelf& cleaned, const QHash<QUuid, QUrl>& urls, quint64 generation,
                                   const QSet<QUuid>& idsAtStart) {
    QPointer<ShelfController> self(this);
    auto merge = [self, cleaned, urls, generation, idsAtStart] {
        // Checked when the closure runs, as it may have been delayed. stop and clear both raise
        // the load generation, so neither is undone by a late merge.
        if (!self || !self->m_running || self->m_loadGeneration != generation)
            return;
        ShelfController& c = *self;
        QList<ShelfItem> incoming;
        for (const ShelfItem& item : c.m_shelf.items) {
            if (!idsAtStart.contains(item.id))
                incoming.append(item);
        }
        Shelf merged = cleaned;
        const Shelf::BatchAdmission admission = merged.admitBatch(incoming, c.m_preferences.capacity());
        QList<ShelfItem> vanished;
        for (const ShelfItem& item : c.m_shelf.items) {
            if (idsAtStart.contains(item.id) && !merged.item(item.id))
                vanished.append(item);
        }
        c.forget(admission.displacedOld);
        c.forget(admission.unusedPrepared);
        c.forget(vanished);
        // The cache is rebuilt from what the worker resolved. Items that arrived during the load
        // are resolved again when url is next asked.
        c.m_resolved.clear();
        for (auto it = urls.begin(); it != urls.end(); ++it) {
            if (merged.item(it.key()))
                c.m_resolved.insert(it.key(), it.value());
        }
        c.m_mergePending = false;
        // Read before changed is emitted, because a listener may call save, which clears the flag
        // now that no merge is pending.
        const bool held = c.m_saveHeld;
        c.m_shelf = merged;
        c.m_loaded = true;
        Q_EMIT c.changed();
        // One write for the merge and every save asked for while loading.
        if (merged != cleaned || !admission.unusedPrepared.isEmpty() || held)
            c.save(admission.displacedOld, admission.unusedPrepared);
    };
    if (beforeStartupAdmissionForDiagnostics)
        beforeStartupAdmissionForDiagnostics(merge);
    else
        merge();
}

// Queued jobs still run to the end, so a save already asked for is written. Only answers that
// check a generation fall away, and a batch still being prepared is discarded by admit. The items
// stay in memory.
void ShelfController::stop() {
    ++m_loadGeneration;
    ++m_ingressGeneration;
    m_running = false;
}

void ShelfController::refresh() {
    // A batch in preparation is about to change the shelf, which would make the answer of this
    // clean-up outdated.
    if (!m_running || !m_loaded || m_preparing > 0 || !m_store)
        return;
    const Shelf snapshot = m_shelf;
    const ShelfPreferences preferences = m_preferences;
    const quint64 generation = m_ingressGeneration;
    const ShelfStore store = *m_store;
    const double time = now();
    QPointer<ShelfController> self(this);
    run([self, store, snapshot, preferences, generation, time] {
        const ShelfStore::CleanUp cleaned = store.cleanUp(snapshot, time, preferences);
        QHash<QUuid, QUrl> urls = resolveShelf(store, cleaned.shelf);
        onMainThread(self, [self, snapshot, cleaned, urls = std::move(urls), generation] {
            ShelfController& c = *self;
            // The result fits only the exact shelf it was made from. After any change in between
            // it is dropped whole rather than merged.
            if (!c.m_running || c.m_ingressGeneration != generation || c.m_shelf != snapshot)
                return;
            if (cleaned.changed) {
                QList<ShelfItem> removed;
                for (const ShelfItem& item : snapshot.items) {
                    if (!cleaned.shelf.item(item.id))
                        removed.append(item);
                }
                c.forget(removed);
                c.setShelf(cleaned.shelf);
                c.save({}, {});
            }
            c.m_resolved = urls;
        });
    });
}

void ShelfController::clear() {
    // A load under way must not bring the stored items back. Its merge would have set m_loaded, so
    // that is done here instead.
    ++m_loadGeneration;
    m_loaded = true;
    ++m_ingressGeneration;
    // The cleared shelf is what the user asked for: the write waits for no load.
    m_mergePending = false;
    Shelf emptied = m_shelf;
    const QList<ShelfItem> removed = emptied.removeAll();
    m_shelf = std::move(emptied);
    Q_EMIT changed();
    forget(removed);
    // With m_mergePending cleared, this save also takes along whatever was held back during the
    // load.
    save(removed, {});
}

// Drops what is kept beside the shelf for these items: selection, resolved URL and thumbnail. It
// does not change the shelf or the disk.
void ShelfController::forget(const QList<ShelfItem>& items) {
    bool selectionChanged = false;
    for (const ShelfItem& item : items) {
        // remove stands first so that it runs for each item; the other way round, the first hit
        // would keep the rest selected.
        selectionChanged = m_selection.remove(item.id) || selectionChanged;
        m_resolved.remove(item.id);
        m_thumbnails->forget(item.id);
    }
    if (selectionChanged)
        Q_EMIT changed();
}

void ShelfController::save(const QList<ShelfItem>& discarding, const QList<ShelfItem>& unusedPrepared) {
    if (!m_store)
        return;
    if (m_mergePending) {
        // Written by the merge, together with the stored items.
        m_saveHeld = true;
        m_heldDiscarding.append(discarding);
        m_heldUnused.append(unusedPrepared);
        return;
    }
    // The exchange empties the held lists, so their items are handed over for discarding once.
    QList<ShelfItem> allDiscarding = std::exchange(m_heldDiscarding, {}) + discarding;
    QList<ShelfItem> allUnused = std::exchange(m_heldUnused, {}) + unusedPrepared;
    m_saveHeld = false;
    queueSave(std::move(allDiscarding), std::move(allUnused));
}

// queueSave marks the index path when a write fails. This asks for one more write of the present
// shelf, with nothing to discard.
void ShelfController::saveAgainIfUnsaved() {
    if (m_store && KeptFiles::failed(m_store->indexPath()))
        save({}, {});
}

// Writes the shelf as it is at the time of the call, not as it is when the job runs. The store
// must exist, which save has checked.
void ShelfController::queueSave(QList<ShelfItem> discarding, QList<ShelfItem> unusedPrepared) {
    const ShelfStore store = *m_store;
    const Shelf snapshot = m_shelf;
    QPointer<ShelfController> self(this);
    run([self, store, snapshot, discarding = std::move(discarding), unused = std::move(unusedPrepared)] {
        const auto saved = store.save(snapshot);
        // Items are discarded only after the new index is written, so the index on disk does not
        // name copies that are already gone.
        if (saved) {
            store.discard(discarding + unused);
            return;
        }
        // The old index stays readable: only new copies it does not name go.
        QSet<QUuid> indexed;
        // Reads what the index on disk names after the failed write. If it names X and the unused
        // items are X and Y, only Y is discarded. The items in discarding all stay, as the old
        // index may still need them.
        for (const ShelfItem& item : store.load().shelf.items)
            indexed.insert(item.id);
        QList<ShelfItem> unindexed;
        for (const ShelfItem& item : unused) {
            if (!indexed.contains(item.id))
                unindexed.append(item);
        }
        store.discard(unindexed);
        qCWarning(lcShelf).noquote() << "Could not save the shelf:" << saved.error().description();
        KeptFiles::recordFailed(store.indexPath());
        onMainThread(self, [self] { self->raiseSaveFailure(); });
    });
}

void ShelfController::raiseSaveFailure() {
    if (onNotice)
        onNotice(shelfNotice(u"exclamationmark.triangle"_s, shelfText("Shelf could not be saved"),
                             shelfText("Items may not survive restarting Quillmoor."), CrownNotice::ambient));
}

// The pool and the event loop both keep their order, so done runs after the jobs queued before it
// and after the answers those jobs posted.
void ShelfController::finishPendingDiskWorkForDiagnostics(std::function<void()> done) {
    QPointer<ShelfController> self(this);
    run([self, done = std::move(done)] { onMainThread(self, done); });
}

// True means that the worker is idle; answers it posted may still be waiting in the event loop.
bool ShelfController::waitForDiskWork(int timeoutMs) {
    return m_queue->waitForDone(timeoutMs);
}

// ---------------------------------------------------------------- ingress

std::optional<ShelfController::IngressReservation> ShelfController::reserveIngress() {
    // One batch at a time: an open reservation refuses a second one, and so does a batch still
    // being prepared.
    if (m_activeIngress || m_preparing > 0) {
        reportBusy();
        return std::nullopt;
    }
    // The generation is fixed here. A clear, a stop or a change of preferences before the batch
    // reaches ingest makes that number outdated, and the batch is turned away.
    IngressReservation reservation{QUuid::createUuid(), m_ingressGeneration, m_preferences.capacity()};
    m_activeIngress = reservation.id;
    return reservation;
}

void ShelfController::releaseIngress(const IngressReservation& reservation) {
    // A reservation that is no longer the active one releases nothing, so a late call cannot free
    // another batch's place.
    if (m_activeIngress == reservation.id)
        m_activeIngress.reset();
}

void ShelfController::reportBusy() {
    if (onNotice)
        onNotice(shelfNotice(u"hourglass"_s, shelfText("Drop still loading"),
                             shelfText("This batch was not accepted. Try again when the current drop finishes."),
                             CrownNotice::ambient));
}

void ShelfController::ingest(const QList<ShelfDropPayload>& payloads, qint64 omitted, qint64 failed,
                             qint64 byteLimited, quint64 generation, std::function<void()> done) {
    // An outdated batch is dropped without a notice. done runs on both refusals in this method as
    // well, so a caller waiting for it is not left hanging.
    if (generation != m_ingressGeneration) {
        if (done)
            done();
        return;
    }
    if (m_preparing > 0) {
        reportBusy();
        if (done)
            done();
        return;
    }
    prepare(payloads, omitted, failed, byteLimited, generation, std::move(done));
}

void ShelfController::prepare(const QList<ShelfDropPayload>& payloads, qint64 omitted, qint64 failed,
                              qint64 byteLimited, quint64 generation, std::function<void()> done) {
    // With a capacity of 10 and 13 payloads, 10 are prepared and 3 count as overflow. A negative
    // capacity is taken as 0.
    const qint64 take = std::min<qint64>(std::max<qint64>(m_preferences.capacity(), 0), payloads.size());
    const qint64 overflow = payloads.size() - take;
    const QList<ShelfDropPayload> kept = payloads.first(take);
    // The worker gets the identities already on the shelf, so that it can recognise known texts
    // and images without storing them again.
    QSet<QString> existing;
    for (const ShelfItem& item : m_shelf.items)
        existing.insert(item.identity());
    const double time = now();
    const std::optional<ShelfStore> store = m_store;
    // Raised before the work starts and lowered when its answer is handled. Until then refresh
    // does nothing and other batches are refused as busy.
    ++m_preparing;
    QPointer<ShelfController> self(this);
    auto go = [self, kept, existing, store, time, omitted, overflow, failed, byteLimited, generation, done] {
        if (!self)
            return;
        self->run([self, kept, existing, store, time, omitted, overflow, failed, byteLimited, generation, done] {
            ShelfPreparedBatch batch = prepareItems(kept, existing, store, time);
            onMainThread(self, [self, batch = std::move(batch), omitted, overflow, failed, byteLimited, generation,
                                done] {
                // Lowered before admit, so a callback that runs from there can already begin the
                // next batch.
                --self->m_preparing;
                if (self->onPreparedForDiagnostics)
                    self->onPreparedForDiagnostics(batch.attempted);
                self->admit(batch, omitted, overflow, failed, byteLimited, generation);
                if (done)
                    done();
            });
        });
    };
    if (beforePreparationForDiagnostics)
        beforePreparationForDiagnostics(go);
    else
        go();
}

// Puts a prepared batch on the shelf, saves it and reports the outcome. Items that do not get a
// place may already have copies in the store, so each way out hands them over for discarding.
void ShelfController::admit(const ShelfPreparedBatch& batch, qint64 omitted, qint64 overflow, qint64 failed,
                            qint64 byteLimited, quint64 generation) {
    // The shelf was cleared or stopped, or its preferences changed, during the preparation.
    if (generation != m_ingressGeneration) {
        discardPrepared(itemsOf(batch.items));
        return;
    }
    const qint64 capacity = m_preferences.capacity();
    const qint64 acceptedCount = std::min<qint64>(std::max<qint64>(capacity, 0), batch.items.size());
    const QList<ShelfPreparedBatch::Entry> accepted = batch.items.first(acceptedCount);
    const QList<ShelfPreparedBatch::Entry> extra = batch.items.sliced(acceptedCount);
    Shelf admitted = m_shelf;
    const Shelf::BatchAdmission admission = admitted.admitBatch(itemsOf(accepted), capacity);
    // Prepared items without a place: those admitBatch did not use and those beyond the capacity.
    const QList<ShelfItem> leftOver = admission.unusedPrepared + itemsOf(extra);
    setShelf(std::move(admitted));
    forget(admission.displacedOld);
    forget(leftOver);
    for (const auto& entry : accepted) {
        // An entry that was not used has an id the shelf does not hold, and its URL would stay in
        // the cache with nothing to remove it.
        if (entry.url && m_shelf.item(entry.item.id))
            m_resolved.insert(entry.item.id, *entry.url);
    }
    save(admission.displacedOld, leftOver);

    const qint64 kept = admission.keptIncomingIdentityCount;
    const qint64 beyond = omitted + overflow + batch.items.size() - acceptedCount;
    // Payloads over the byte limit are reported separately, so they are taken out here. With 1
    // failed before, none failed in preparation, 10 accepted, 9 kept and 1 over the byte limit,
    // this is 1 + 0 + 10 - 9 - 1 = 1. The lower bound keeps the count from going negative.
    const qint64 unavailable = std::max<qint64>(failed + batch.failed + acceptedCount - kept - byteLimited, 0);
    const QString detail = ShelfDropSummary::detail(kept, beyond, unavailable, batch.duplicates, byteLimited,
                                                    ShelfDropSummary::Outcome::kept);
    if (!onNotice)
        return;
    if (kept > 0)
        onNotice(shelfNotice(u"tray.and.arrow.down"_s, shelfText("On the shelf"), detail, CrownNotice::shelfKept,
                             QuillmoorModuleID::shelf));
    else
        onNotice(shelfNotice(u"exclamationmark.triangle"_s, shelfText("Nothing to keep"), detail,
                             CrownNotice::ambient, QuillmoorModuleID::shelf));
}

void ShelfController::discardPrepared(const QList<ShelfItem>& items) {
    if (!m_store || items.isEmpty())
        return;
    const ShelfStore store = *m_store;
    run([store, items] { store.discard(items); });
}

// Asked both when a link comes in and when url hands one out, so a link read back from disk passes
// the same test as a dropped one. The host is required, so "https:a" fails.
bool ShelfController::isWebLink(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http"_s || scheme == u"https"_s);
}

// Runs on the worker with copies only. An item already on the shelf stays in the batch for
// admitBatch to match; only repeats within the batch count as duplicates here.
ShelfPreparedBatch ShelfController::prepareItems(const QList<ShelfDropPayload>& payloads, QSet<QString> existing,
                                                 const std::optional<ShelfStore>& store, double now) {
    ShelfPreparedBatch batch;
    batch.attempted = payloads.size();
    QSet<QString> seen;
    for (const ShelfDropPayload& payload : payloads) {
        auto entry = makeItem(payload, existing, store, now);
        if (!entry) {
            ++batch.failed;
            continue;
        }
        const QString identity = entry->item.identity();
        if (!seen.contains(identity)) {
            seen.insert(identity);
            batch.items.append(std::move(*entry));
        } else {
            ++batch.duplicates;
        }
        // Makes a repeat in the same batch known too. Of two equal texts the first is stored,
        // while the second becomes a placeholder and is then counted as a duplicate, so no second
        // copy is written.
        existing.insert(identity);
    }
    return batch;
}

std::optional<ShelfPreparedBatch::Entry> ShelfController::makeItem(const ShelfDropPayload& payload,
                                                                   const QSet<QString>& existing,
                                                                   const std::optional<ShelfStore>& store,
                                                                   double now) {
    // Stands for content the shelf already holds. It has a new id and the same fingerprint but no
    // stored copy: "content:ab12" leaves "ab12".
    const auto placeholder = [now](ShelfItemKind kind, const QString& identity) {
        ShelfItem item;
        item.id = QUuid::createUuid();
        item.kind = kind;
        item.addedAt = now;
        item.fingerprint = identity.mid(8);  // without "content:"
        return ShelfPreparedBatch::Entry{item, std::nullopt};
    };
    // Reads the store without a check, so the cases below test it first. A stored item that does
    // not resolve is still kept, only without a URL.
    const auto owned = [&store](std::expected<ShelfItem, ShelfStoreError> stored)
        -> std::optional<ShelfPreparedBatch::Entry> {
        if (!stored)
            return std::nullopt;
        std::optional<QUrl> url;
        if (const auto resolution = store->resolve(*stored))
            url = resolution->url;
        return ShelfPreparedBatch::Entry{*stored, url};
    };
    switch (payload.kind) {
    case ShelfDropPayload::Kind::file: {
        auto item = ShelfStore::reference(payload.url, now);
        if (!item)
            return std::nullopt;
        return ShelfPreparedBatch::Entry{*item, payload.url};
    }
    case ShelfDropPayload::Kind::link: {
        if (!isWebLink(payload.url))
            return std::nullopt;
        auto item = ShelfStore::link(payload.url, now);
        if (!item)
            return std::nullopt;
        return ShelfPreparedBatch::Entry{*item, std::nullopt};
    }
    case ShelfDropPayload::Kind::text: {
        const QString identity = ShelfStore::identityOfText(payload.text);
        // Looked up before the store is asked for, so known content is accepted even when there is
        // no store.
        if (existing.contains(identity))
            return placeholder(ShelfItemKind::text, identity);
        if (!store)
            return std::nullopt;
        return owned(store->store(payload.text, now));
    }
    case ShelfDropPayload::Kind::image: {
        const QString identity = ShelfStore::identityOfData(payload.data);
        if (existing.contains(identity))
            return placeholder(ShelfItemKind::image, identity);
        if (!store)
            return std::nullopt;
        return owned(store->store(payload.data, payload.imageType, now));
    }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- item actions

std::optional<QUrl> ShelfController::url(const ShelfItem& item) {
    // Links bypass the cache and are parsed and tested on each call.
    if (item.link) {
        const QUrl link(*item.link, QUrl::StrictMode);
        if (!isWebLink(link))
            return std::nullopt;
        return link;
    }
    if (const auto cached = m_resolved.constFind(item.id); cached != m_resolved.constEnd())
        return *cached;
    std::optional<QUrl> found;
    if (m_store) {
        if (const auto resolution = m_store->resolve(item))
            found = resolution->url;
    }
    // Falls back to the recorded path when the store finds nothing, so the URL may name a file
    // that no longer exists.
    if (!found && item.path)
        found = QUrl::fromLocalFile(*item.path);
    // The answer is kept until forget drops it or a clean-up or startup merge replaces the cache.
    if (found)
        m_resolved.insert(item.id, *found);
    return found;
}

// Acting on a selected item means the whole selection, in shelf order; any other item stands
// alone. With A and C selected, C gives A and C, while B gives only B. An id the shelf does not
// hold and that is not selected gives an empty list.
QList<ShelfItem> ShelfController::targets(const QUuid& id) const {
    QList<ShelfItem> result;
    if (m_selection.contains(id)) {
        for (const ShelfItem& item : m_shelf.items) {
            if (m_selection.contains(item.id))
                result.append(item);
        }
        return result;
    }
    if (const auto item = m_shelf.item(id))
        result.append(*item);
    return result;
}

void ShelfController::click(const QUuid& id, bool extending) {
    if (!extending) {
        // Selecting first makes targets return just this item, whatever was selected before.
        setSelection({id});
        quickLook(targets(id));
        return;
    }
    QSet<QUuid> selection = m_selection;
    // remove tells whether the id was selected, so an extending click switches it on or off.
    if (!selection.remove(id))
        selection.insert(id);
    setSelection(std::move(selection));
}

void ShelfController::quickLook(const QList<ShelfItem>& items) {
    QList<QUrl> urls;
    for (const ShelfItem& item : items) {
        if (item.kind == ShelfItemKind::link)
            continue;
        if (const auto found = accessibleURL(item))
            urls.append(*found);
    }
    // When no item gives a file to preview, the first link among them is opened instead. Further
    // links are left alone.
    if (!items.isEmpty() && urls.isEmpty()) {
        const auto link = std::ranges::find_if(items, [](const ShelfItem& item) { return item.link.has_value(); });
        if (link != items.end())
            open({*link});
        return;
    }
    ShelfQuickLook::shared().show(urls);
}

void ShelfController::open(const QList<ShelfItem>& items) {
    for (const ShelfItem& item : items) {
        if (const auto found = accessibleURL(item); found && desktop.open)
            desktop.open(*found);
    }
}

void ShelfController::copy(const QList<ShelfItem>& items) {
    QList<QUrl> urls;
    for (const ShelfItem& item : items) {
        if (const auto found = accessibleURL(item))
            urls.append(*found);
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    // With no URL to offer, the clipboard keeps what it held.
    if (urls.isEmpty() || !clipboard)
        return;
    // The clipboard takes ownership of this object in setMimeData.
    auto* mime = new QMimeData;
    mime->setUrls(urls);
    QStringList files;
    QStringList texts;
    for (const QUrl& url : urls) {
        texts.append(url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded));
        if (url.isLocalFile())
            files.append(url.toString(QUrl::FullyEncoded));
    }
    // File managers paste files from their own format.
    if (!files.isEmpty())
        mime->setData(u"x-special/gnome-copied-files"_s, (u"copy\n"_s + files.join(u'\n')).toUtf8());
    mime->setText(texts.join(u'\n'));
    (void)OwnPasteboard::currentChangeCount();
    clipboard->clear(QClipboard::Clipboard);
    clipboard->setMimeData(mime, QClipboard::Clipboard);
    // Taken after the write, so that the stored count includes the change made by this copy.
    OwnPasteboard::changeCount() = OwnPasteboard::currentChangeCount();
}

void ShelfController::sendWithAirDrop(const QList<ShelfItem>& items) {
    QList<QUrl> urls;
    for (const ShelfItem& item : items) {
        if (const auto found = accessibleURL(item))
            urls.append(*found);
    }
    // Without a URL or a handler nothing is sent and nothing is reported; the same holds for
    // shareWith.
    if (!urls.isEmpty() && airDrop)
        airDrop(urls);
}

void ShelfController::shareWith(const QString& deviceId, const QList<ShelfItem>& items) {
    QList<QUrl> urls;
    for (const ShelfItem& item : items) {
        if (const auto found = accessibleURL(item))
            urls.append(*found);
    }
    if (!urls.isEmpty() && shareWithDevice)
        shareWithDevice(deviceId, urls);
}

void ShelfController::reveal(const QList<ShelfItem>& items) {
    QList<QUrl> urls;
    for (const ShelfItem& item : items) {
        if (item.kind == ShelfItemKind::link)
            continue;
        if (const auto found = accessibleURL(item); found && found->isLocalFile())
            urls.append(*found);
    }
    // The check for an empty list also keeps the promise revealOnDesktop relies on, that there is
    // a first URL.
    if (!urls.isEmpty() && desktop.reveal)
        desktop.reveal(urls);
}

void ShelfController::remove(const QList<ShelfItem>& items) {
    QSet<QUuid> ids;
    for (const ShelfItem& item : items)
        ids.insert(item.id);
    Shelf remaining = m_shelf;
    const QList<ShelfItem> removed = remaining.remove(ids);
    setShelf(std::move(remaining));
    // The items the shelf gave up are forgotten and discarded, not the caller's copies, which may
    // be out of date.
    forget(removed);
    save(removed, {});
}

}  // namespace quillmoor

#include "moc_shelf_controller.cpp"
