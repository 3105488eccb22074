/*
 * Builds drop providers and turns the callback-style loader and controller into blocking calls for
 * the ingress checks. Text and URL providers come out of ShelfItemProvider::fromMimeData, while
 * the empty and the file-backed ones are written here and answer their callback before returning.
 * Each wait goes through awaitCondition, which pumps the event loop under one process-wide bound
 * and fails the check when that runs out. PauseGate works the other way round: it keeps the
 * controller's continuation until the check calls release.
 */
#include "app/diagnostics/shelf_ingress_support.h"

#include <memory>

#include <QtCore/QMimeData>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/run_loop_runner.h"
#include "core/foundation/private_files.h"

namespace quillmoor::ShelfIngressDiagnostics {

namespace {

// Reader and setter share this one static through the reference, so a changed bound holds for each
// wait that starts afterwards.
std::chrono::milliseconds& shelfIngressWaitBound() {
    // Each wait ends on its event; the bound only ends a hang.
    static std::chrono::milliseconds bound = std::chrono::minutes(1);
    return bound;
}

class EmptyShelfIngressProvider final : public ShelfItemProvider {
public:
    QStringList types() const override { return {}; }
    bool hasFileURL() const override { return false; }
    bool hasURL() const override { return false; }
    void loadURL(std::function<void(std::optional<QUrl>)> done) override { done(std::nullopt); }
    void loadData(const QString&, qint64, std::function<void(ShelfRepresentation)> done) override {
        done(ShelfRepresentation::unavailable());
    }
};

class FileRepresentationShelfProvider final : public ShelfItemProvider {
public:
    FileRepresentationShelfProvider(QString type, QString path) : m_type(std::move(type)), m_path(std::move(path)) {}

    QStringList types() const override { return {m_type}; }
    bool hasFileURL() const override { return false; }
    bool hasURL() const override { return false; }
    void loadURL(std::function<void(std::optional<QUrl>)> done) override { done(std::nullopt); }
    // A foreign type or a negative budget answers unavailable, whereas a file over the budget
    // answers byteLimit, so a check can tell a spent budget from an unreadable file.
    void loadData(const QString& type, qint64 maximumBytes, std::function<void(ShelfRepresentation)> done) override {
        if (type != m_type || maximumBytes < 0)
            return done(ShelfRepresentation::unavailable());
        // The size is looked at on the open handle before a byte is read.
        const auto read = PrivateFiles::read(m_path, maximumBytes);
        if (read)
            return done(ShelfRepresentation::of(*read));
        done(read.error() == PrivateFiles::ReadFailure::tooLarge ? ShelfRepresentation::byteLimit()
                                                                 : ShelfRepresentation::unavailable());
    }

private:
    QString m_type;
    QString m_path;
};

// Never null: a drop that yields no provider becomes the empty provider. Later providers of the
// same drop are ignored.
std::shared_ptr<ShelfItemProvider> firstProviderOf(const QMimeData& mime) {
    const ShelfItemProviders providers = ShelfItemProvider::fromMimeData(mime);
    return providers.isEmpty() ? emptyProvider() : providers.first();
}

}  // namespace

std::chrono::milliseconds waitBound() {
    return shelfIngressWaitBound();
}

void setWaitBoundForTesting(std::chrono::milliseconds bound) {
    shelfIngressWaitBound() = bound;
}

void awaitCondition(const std::function<bool()>& done) {
    if (!ModuleDiagnostics::pumpUntil(done, waitBound()))
        ModuleDiagnostics::fail(QString::fromUtf16(kTimedOutSentence));
}

std::shared_ptr<ShelfItemProvider> stringProvider(const QString& text) {
    QMimeData mime;
    mime.setText(text);
    return firstProviderOf(mime);
}

std::shared_ptr<ShelfItemProvider> urlProvider(const QUrl& url) {
    QMimeData mime;
    mime.setUrls({url});
    return firstProviderOf(mime);
}

std::shared_ptr<ShelfItemProvider> emptyProvider() {
    return std::make_shared<EmptyShelfIngressProvider>();
}

std::shared_ptr<ShelfItemProvider> fileRepresentationProvider(const QString& type, const QString& path) {
    return std::make_shared<FileRepresentationShelfProvider>(type, path);
}

ShelfDropLoader::Batch load(const ShelfItemProviders& providers, qint64 maximumBytes) {
    // Shared rather than on the stack: when the wait times out and throws, a late callback still
    // writes into live memory. The optional also tells an empty batch from no answer yet.
    auto result = std::make_shared<std::optional<ShelfDropLoader::Batch>>();
    ShelfDropLoader::load(providers, 5, 0, maximumBytes,
                          [result](ShelfDropLoader::Batch batch) { *result = std::move(batch); });
    awaitCondition([&] { return result->has_value(); });
    return **result;
}

void handOver(ShelfController& shelf, const QList<ShelfDropPayload>& payloads) {
    // The generation is read at hand-over; a check that needs an outdated one saves it beforehand
    // and calls the other overload.
    handOver(shelf, payloads, shelf.ingressGeneration());
}

void handOver(ShelfController& shelf, const QList<ShelfDropPayload>& payloads, quint64 generation) {
    auto finished = std::make_shared<bool>(false);
    shelf.ingest(payloads, 0, 0, 0, generation, [finished] { *finished = true; });
    awaitCondition([&] { return *finished; });
}

void finishDiskWork(ShelfController& shelf) {
    auto finished = std::make_shared<bool>(false);
    shelf.finishPendingDiskWorkForDiagnostics([finished] { *finished = true; });
    awaitCondition([&] { return *finished; });
}

void awaitLoaded(ShelfController& shelf) {
    awaitCondition([&] { return shelf.loaded(); });
}

void PauseGate::pause(ShelfController::Resume resume) {
    m_paused = true;
    m_completion = std::move(resume);
}

void PauseGate::waitUntilPaused() {
    awaitCondition([this] { return m_paused; });
}

void PauseGate::release() {
    // The continuation is taken out before it runs, so a second release does nothing, and a resume
    // that reaches pause again can store its next continuation without losing it.
    if (auto resume = std::exchange(m_completion, {}))
        resume();
}

}  // namespace quillmoor::ShelfIngressDiagnostics
