#pragma once

// The desktop's secret store (the Secret Service through libsecret) behind four blocking
// calls on one item: read, update, add, delete. An item is named by its service, account
// and access group. Calls never unlock a collection and never prompt: a locked item or
// collection answers interactionNotAllowed, a service without a default collection
// noDefaultCollection, and a prompt the service asks for is dismissed and answered with
// promptRefused. There is no plaintext fallback. Each user of
// the store runs its calls on a SecretQueue of its own, never on the main thread.

#include <expected>
#include <functional>
#include <memory>

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include "app/platform/thread_names.h"
#include "core/signals/secret_status.h"

class QThread;

namespace quillmoor {


struct SecretItemName {
    QString service;
    QString account;
    QString accessGroup;
    bool operator==(const SecretItemName&) const = default;
};

// The access group the build names (QUILLMOOR_KEYCHAIN_ACCESS_GROUP).
QString compiledKeychainAccessGroup();
// True for a group that ends with ".app.quillmoor.shared" and holds no unexpanded "$(".
bool acceptableKeychainAccessGroup(const QString& group);

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The value, or a status: itemNotFound when there is no such item.
    virtual std::expected<QByteArray, qint32> read(const SecretItemName& item) = 0;
    // Replaces the value of an existing item; itemNotFound when there is none.
    virtual qint32 update(const SecretItemName& item, const QByteArray& value) = 0;
    virtual qint32 add(const SecretItemName& item, const QByteArray& value) = 0;
    // itemNotFound when there was nothing to delete; interactionNotAllowed, deleting
    // nothing, while the item or the collection that may hold it is locked.
    virtual qint32 remove(const SecretItemName& item) = 0;

    // The desktop's Secret Service through libsecret.
    static std::shared_ptr<SecretStore> system();
    // Answers notAvailable to every call: for stores built without a secret service.
    static std::shared_ptr<SecretStore> unavailable();
};

// One worker thread that runs a store's calls one at a time, in submission order, and
// hands each result back on the thread of a context object (dropped if it is gone).
class SecretQueue {
public:
    explicit SecretQueue(ThreadName name);
    // Waits a short bound for a call in progress; a call stuck past it is left to finish
    // on its own, so quitting never hangs on the secret service.
    ~SecretQueue();
    SecretQueue(const SecretQueue&) = delete;
    SecretQueue& operator=(const SecretQueue&) = delete;

    template <typename Result>
    void perform(std::function<Result()> work, QObject* context, std::function<void(Result)> done) {
        QPointer<QObject> guard(context);
        submit([work = std::move(work), guard, done = std::move(done)]() mutable {
            auto result = std::make_shared<Result>(work());
            if (!guard)
                return;
            QMetaObject::invokeMethod(
                guard.data(),
                [guard, result, done = std::move(done)] {
                    if (guard)
                        done(std::move(*result));
                },
                Qt::QueuedConnection);
        });
    }

private:
    void submit(std::function<void()> job);

    QThread* m_thread = nullptr;
    QObject* m_worker = nullptr;
};

}  // namespace quillmoor
