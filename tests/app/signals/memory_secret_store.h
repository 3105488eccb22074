#pragma once

// A secret store in memory that counts its calls, for the monitors' tests: items by name,
// a status every call answers instead, and a hook that runs inside a read.

#include <atomic>
#include <functional>
#include <mutex>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>

#include "app/platform/secret_store.h"

namespace quillmoor::testing {

class MemorySecretStore final : public SecretStore {
public:
    std::expected<QByteArray, qint32> read(const SecretItemName& item) override {
        ++reads;
        if (duringRead)
            duringRead();
        std::lock_guard lock(m_mutex);
        if (failure)
            return std::unexpected(*failure);
        const auto found = m_items.constFind(key(item));
        if (found == m_items.cend())
            return std::unexpected(SecretStatus::itemNotFound);
        return *found;
    }
    qint32 update(const SecretItemName& item, const QByteArray& value) override {
        ++updates;
        std::lock_guard lock(m_mutex);
        if (failure)
            return *failure;
        auto found = m_items.find(key(item));
        if (found == m_items.end())
            return SecretStatus::itemNotFound;
        *found = value;
        return SecretStatus::success;
    }
    qint32 add(const SecretItemName& item, const QByteArray& value) override {
        ++adds;
        std::lock_guard lock(m_mutex);
        if (failure)
            return *failure;
        m_items.insert(key(item), value);
        return SecretStatus::success;
    }
    qint32 remove(const SecretItemName& item) override {
        ++removes;
        std::lock_guard lock(m_mutex);
        if (failure)
            return *failure;
        return m_items.remove(key(item)) ? SecretStatus::success : SecretStatus::itemNotFound;
    }

    void put(const SecretItemName& item, const QByteArray& value) {
        std::lock_guard lock(m_mutex);
        m_items.insert(key(item), value);
    }
    std::optional<QByteArray> value(const SecretItemName& item) const {
        std::lock_guard lock(m_mutex);
        const auto found = m_items.constFind(key(item));
        return found == m_items.cend() ? std::nullopt : std::optional<QByteArray>(*found);
    }
    int calls() const { return reads + updates + adds + removes; }

    std::atomic<int> reads = 0;
    std::atomic<int> updates = 0;
    std::atomic<int> adds = 0;
    std::atomic<int> removes = 0;
    std::optional<qint32> failure;       // set before the calls run
    std::function<void()> duringRead;    // runs on the calling thread inside read

private:
    static QString key(const SecretItemName& item) {
        return item.service + u'\n' + item.account + u'\n' + item.accessGroup;
    }

    mutable std::mutex m_mutex;
    QHash<QString, QByteArray> m_items;
};

// Spins the event loop until `done` holds; the hang guard ends a run that never gets there.
template <typename Predicate>
bool waitUntil(Predicate done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 60'000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

inline constexpr char kTestAccessGroup[] = "test.app.quillmoor.shared";

}  // namespace quillmoor::testing
