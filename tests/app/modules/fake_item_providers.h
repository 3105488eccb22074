#pragma once

// Drop providers for tests: what they offer is set field by field, and a held provider
// answers only when the test releases it.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>

#include "app/controllers/shelf/shelf_item_provider.h"

namespace quillmoor::testing {

class FakeItemProvider final : public ShelfItemProvider {
public:
    QStringList offered;
    bool fileURL = false;
    bool anyURL = false;
    std::optional<QUrl> url;
    QHash<QString, QByteArray> bytes;
    bool hold = false;
    int urlLoads = 0;
    int dataLoads = 0;
    std::function<void()> held;

    static std::shared_ptr<FakeItemProvider> text(const QString& text,
                                                  const QString& type = QStringLiteral("text/plain;charset=utf-8")) {
        auto provider = std::make_shared<FakeItemProvider>();
        provider->offered = {type};
        provider->bytes.insert(type, text.toUtf8());
        return provider;
    }
    static std::shared_ptr<FakeItemProvider> data(const QString& type, const QByteArray& data) {
        auto provider = std::make_shared<FakeItemProvider>();
        provider->offered = {type};
        provider->bytes.insert(type, data);
        return provider;
    }
    static std::shared_ptr<FakeItemProvider> link(const QUrl& url) {
        auto provider = std::make_shared<FakeItemProvider>();
        provider->offered = {QStringLiteral("text/uri-list")};
        provider->anyURL = true;
        provider->fileURL = url.isLocalFile();
        provider->url = url;
        return provider;
    }

    QStringList types() const override { return offered; }
    bool hasFileURL() const override { return fileURL; }
    bool hasURL() const override { return anyURL; }
    void loadURL(std::function<void(std::optional<QUrl>)> done) override {
        ++urlLoads;
        answer([this, done] { done(url); });
    }
    void loadData(const QString& type, qint64 maximumBytes, std::function<void(ShelfRepresentation)> done) override {
        ++dataLoads;
        answer([this, type, maximumBytes, done] {
            if (!bytes.contains(type) || bytes[type].isEmpty())
                return done(ShelfRepresentation::unavailable());
            if (bytes[type].size() > maximumBytes)
                return done(ShelfRepresentation::byteLimit());
            done(ShelfRepresentation::of(bytes[type]));
        });
    }
    // Answers a held request.
    void release() {
        hold = false;
        if (auto run = std::exchange(held, {}))
            run();
    }

private:
    void answer(std::function<void()> run) {
        if (hold)
            held = std::move(run);
        else
            run();
    }
};

inline ShelfItemProviders providers(std::initializer_list<std::shared_ptr<FakeItemProvider>> list) {
    ShelfItemProviders result;
    for (const auto& provider : list)
        result.append(provider);
    return result;
}

// Runs the event loop until `done` holds, failing after a minute.
template <class Done>
bool pumpUntil(Done done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 60'000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

}  // namespace quillmoor::testing
