#pragma once

// The file shelf's one controller on the main thread: its items and preferences, their
// storage through ShelfStore, the admission of dropped and downloaded things, and what the
// user does with items. Every disk job runs on one worker thread ("qm-shelf") in
// the order asked; results come back to the main thread and are applied only while the
// generation they were started under is still current.

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QUuid>

#include "app/controllers/crown/module_notice.h"
#include "app/controllers/shelf/air_drop_sender.h"
#include "core/foundation/preferences.h"
#include "core/shelf/shelf.h"
#include "core/shelf/shelf_item.h"
#include "core/shelf/shelf_preferences.h"
#include "core/shelf/shelf_store.h"

class QThreadPool;

namespace quillmoor {

class ShelfThumbnails;

// One dropped or downloaded thing.
struct ShelfDropPayload {
    enum class Kind : quint8 { file, link, text, image };

    Kind kind = Kind::file;
    QUrl url;                         // file, link
    QString text;                     // text
    QByteArray data;                  // image
    std::optional<QString> imageType;  // image: its MIME type when known

    static ShelfDropPayload fromFile(QUrl url) { return {Kind::file, std::move(url), {}, {}, {}}; }
    static ShelfDropPayload fromLink(QUrl url) { return {Kind::link, std::move(url), {}, {}, {}}; }
    static ShelfDropPayload fromText(QString text) { return {Kind::text, {}, std::move(text), {}, {}}; }
    static ShelfDropPayload fromImage(QByteArray data, std::optional<QString> type) {
        return {Kind::image, {}, {}, std::move(data), std::move(type)};
    }
    bool operator==(const ShelfDropPayload&) const = default;
};

// What preparing payloads on the worker gave.
struct ShelfPreparedBatch {
    struct Entry {
        ShelfItem item;
        std::optional<QUrl> url;  // the dropped file or the owned copy; none for links and repeats
        bool operator==(const Entry&) const = default;
    };
    QList<Entry> items;
    qint64 attempted = 0;
    qint64 failed = 0;
    qint64 duplicates = 0;
};

class ShelfController : public QObject {
    Q_OBJECT

public:
    static constexpr char preferencesKey[] = "shelfPreferences";

    struct IngressReservation {
        QUuid id;
        quint64 generation = 0;
        qint64 capacity = 0;
        bool operator==(const IngressReservation&) const = default;
    };

    // How items reach the desktop; tests stand in for it.
    struct Desktop {
        // Opens a file in its application or a link in the browser.
        std::function<void(const QUrl&)> open;
        // Shows the files selected in the file manager, else opens their folder.
        std::function<void(const QList<QUrl>&)> reveal;
        static Desktop system();
    };

    // A continuation a diagnostic hook calls once to let the controller go on.
    using Resume = std::function<void()>;

    // `supportDirectory` holds the "Shelf" folder; without one the shelf lives in memory.
    ShelfController(std::optional<QString> supportDirectory, Preferences& defaults, QObject* parent = nullptr);
    ~ShelfController() override;
    Q_DISABLE_COPY_MOVE(ShelfController)

    // --- state ---
    const Shelf& shelf() const { return m_shelf; }
    // Publishes without saving.
    void setShelf(Shelf shelf);
    bool loaded() const { return m_loaded; }
    const ShelfPreferences& preferences() const { return m_preferences; }
    // A different value is stored, voids batches in flight, trims, refreshes and is reported.
    void setPreferences(ShelfPreferences preferences);
    const QSet<QUuid>& selection() const { return m_selection; }
    void setSelection(QSet<QUuid> selection);
    ShelfDropTarget dropTarget() const { return m_dropTarget; }
    void setDropTarget(ShelfDropTarget target);
    ShelfThumbnails& thumbnails() { return *m_thumbnails; }
    const std::optional<ShelfStore>& store() const { return m_store; }
    bool running() const { return m_running; }
    quint64 ingressGeneration() const { return m_ingressGeneration; }
    int preparing() const { return m_preparing; }
    const QHash<QUuid, QUrl>& resolvedURLs() const { return m_resolved; }

    // --- lifecycle ---
    void start();
    void stop();
    void refresh();
    void clear();

    // --- ingress ---
    // None, after the busy notice, while a drop loads or a batch prepares.
    std::optional<IngressReservation> reserveIngress();
    void releaseIngress(const IngressReservation& reservation);
    bool ingressActive() const { return m_activeIngress.has_value(); }
    // The one entry for new items; `done` runs once the batch was admitted and its save
    // queued, or at once when it was refused or voided.
    void ingest(const QList<ShelfDropPayload>& payloads, qint64 omitted, qint64 failed, qint64 byteLimited,
                quint64 generation, std::function<void()> done = {});
    // The same under the current generation with no counts, as downloads arrive.
    void ingest(const QList<ShelfDropPayload>& payloads) {
        ingest(payloads, 0, 0, 0, m_ingressGeneration);
    }
    void reportBusy();

    // Runs on the worker: pure functions of their arguments.
    static ShelfPreparedBatch prepareItems(const QList<ShelfDropPayload>& payloads, QSet<QString> existing,
                                           const std::optional<ShelfStore>& store, double now);
    static std::optional<ShelfPreparedBatch::Entry> makeItem(const ShelfDropPayload& payload,
                                                             const QSet<QString>& existing,
                                                             const std::optional<ShelfStore>& store, double now);
    // Only web addresses are kept and opened as links.
    static bool isWebLink(const QUrl& url);

    // --- item actions ---
    std::optional<QUrl> url(const ShelfItem& item);
    std::optional<QUrl> accessibleURL(const ShelfItem& item) { return url(item); }
    QList<ShelfItem> targets(const QUuid& id) const;
    void click(const QUuid& id, bool extending);
    void quickLook(const QList<ShelfItem>& items);
    void open(const QList<ShelfItem>& items);
    void copy(const QList<ShelfItem>& items);
    void sendWithAirDrop(const QList<ShelfItem>& items);
    // Shares the items that have a URL with one nearby device.
    void shareWith(const QString& deviceId, const QList<ShelfItem>& items);
    void reveal(const QList<ShelfItem>& items);
    void remove(const QList<ShelfItem>& items);

    // --- diagnostics ---
    // Self-checks and tests: a store of their own, set while stopped.
    void setStoreForDiagnostics(std::optional<ShelfStore> store) { m_store = std::move(store); }
    // `done` runs on the main thread once every disk job queued before has finished.
    void finishPendingDiskWorkForDiagnostics(std::function<void()> done);
    // Blocks until the worker is idle; tests and quitting only.
    bool waitForDiskWork(int timeoutMs);
    std::function<void(Resume)> beforeStartupAdmissionForDiagnostics;
    std::function<void(Resume)> beforePreparationForDiagnostics;
    std::function<void(qint64)> onPreparedForDiagnostics;
    // Self-check fixture: shows the shelf as loaded without reading the store.
    void setLoadedForDiagnostics();

    // Writes the shelf again when its last save failed.
    void saveAgainIfUnsaved();

    std::function<void(const ModuleNotice&)> onNotice;
    std::function<void()> onPreferencesChange;
    // Items to send with the nearby-sharing service.
    std::function<void(const QList<QUrl>&)> airDrop;
    // The nearby devices the item menu offers to share with, and the sharing itself.
    std::function<QList<NearbyDevice>()> shareDevices;
    std::function<void(const QString& deviceId, const QList<QUrl>&)> shareWithDevice;
    Desktop desktop;
    // The wall clock, and seconds that count sleep (CLOCK_BOOTTIME). Items are dated and
    // aged by the wall clock as read at the first use, moved on by the boot clock: a wall
    // clock set far ahead and back meanwhile ages nothing. A test that gives the wall
    // clock alone has it used as it is.
    std::function<double()> clock;
    std::function<double()> bootClock;

Q_SIGNALS:
    // Any observable state changed (shelf, loaded, preferences, selection, drop target).
    void changed();

private:
    struct Startup;
    struct Refreshed;

    double now() const;
    void forget(const QList<ShelfItem>& items);
    void save(const QList<ShelfItem>& discarding, const QList<ShelfItem>& unusedPrepared);
    void queueSave(QList<ShelfItem> discarding, QList<ShelfItem> unusedPrepared);
    void applyStartup(const Shelf& cleaned, const QHash<QUuid, QUrl>& urls, quint64 generation,
                      const QSet<QUuid>& idsAtStart);
    void prepare(const QList<ShelfDropPayload>& payloads, qint64 omitted, qint64 failed, qint64 byteLimited,
                 quint64 generation, std::function<void()> done);
    void admit(const ShelfPreparedBatch& batch, qint64 omitted, qint64 overflow, qint64 failed, qint64 byteLimited,
               quint64 generation);
    void discardPrepared(const QList<ShelfItem>& items);
    void raiseSaveFailure();
    void run(std::function<void()> job);

    std::optional<ShelfStore> m_store;
    // The wall and boot clocks at the first reading of the time.
    mutable std::optional<std::pair<double, double>> m_clockAnchor;
    Preferences& m_defaults;
    Shelf m_shelf;
    bool m_loaded = false;
    ShelfPreferences m_preferences;
    QSet<QUuid> m_selection;
    ShelfDropTarget m_dropTarget = ShelfDropTarget::shelf;
    std::unique_ptr<ShelfThumbnails> m_thumbnails;
    std::unique_ptr<QThreadPool> m_queue;
    bool m_running = false;
    quint64 m_ingressGeneration = 0;
    std::optional<QUuid> m_activeIngress;
    int m_preparing = 0;
    quint64 m_loadGeneration = 0;
    QHash<QUuid, QUrl> m_resolved;
    // Between a start that queued the load and the merge: saves wait for the merge, which
    // writes once, so no index without the stored items is ever written.
    bool m_mergePending = false;
    bool m_saveHeld = false;
    QList<ShelfItem> m_heldDiscarding;
    QList<ShelfItem> m_heldUnused;
};

}  // namespace quillmoor
