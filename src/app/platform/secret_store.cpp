#include "app/platform/secret_store.h"

#include <cstring>

#include <libsecret/secret.h>

#include <QtCore/QLoggingCategory>
#include <QtCore/QThread>

#ifndef QUILLMOOR_KEYCHAIN_ACCESS_GROUP
#define QUILLMOOR_KEYCHAIN_ACCESS_GROUP "Quillmoor.app.quillmoor.shared"
#endif

Q_LOGGING_CATEGORY(lcSecretStore, "app.quillmoor.SecretStore")

namespace quillmoor {

QString compiledKeychainAccessGroup() {
    return QStringLiteral(QUILLMOOR_KEYCHAIN_ACCESS_GROUP);
}

bool acceptableKeychainAccessGroup(const QString& group) {
    return group.endsWith(QLatin1StringView(".app.quillmoor.shared")) && !group.contains(QLatin1StringView("$("));
}

namespace {

// The three attributes name an item; the schema's own name is not matched, so items
// written by hand with the same attributes are found too.
const SecretSchema* quillmoorSecretSchema() {
    static const SecretSchema schema = {
        "app.quillmoor.Secret",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"access-group", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

// Owns a GLib object reference or a GError for the length of one call.
template <typename T, void (*Free)(T*)>
struct GlibHandle {
    T* pointer = nullptr;
    GlibHandle() = default;
    explicit GlibHandle(T* value) : pointer(value) {}
    ~GlibHandle() {
        if (pointer)
            Free(pointer);
    }
    GlibHandle(const GlibHandle&) = delete;
    GlibHandle& operator=(const GlibHandle&) = delete;
    T** out() { return &pointer; }
    T* get() const { return pointer; }
    explicit operator bool() const { return pointer != nullptr; }
};

using SecretErrorHandle = GlibHandle<GError, g_error_free>;

// The error of a prompt the service asked for and the store did not show.
GQuark promptRefusedQuark() {
    return g_quark_from_static_string("quillmoor-secret-prompt-refused");
}

// A failure of the service: locked answers interactionNotAllowed; a prompt it wanted,
// promptRefused; no bus or no service to connect to, notAvailable; anything the service
// itself answers, serviceFailed. The message is logged without any value.
qint32 secretFailure(const GError* error, const char* step) {
    if (error && g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
        return SecretStatus::interactionNotAllowed;
    if (error && error->domain == promptRefusedQuark())
        return SecretStatus::promptRefused;
    const bool connecting = std::strcmp(step, "bus") == 0 || std::strcmp(step, "connection") == 0;
    if (error)
        qCWarning(lcSecretStore, "Secret Service %s failed: %s", step, error->message);
    return connecting ? SecretStatus::notAvailable : SecretStatus::serviceFailed;
}

// A Secret Service connection that never shows a prompt: whatever the service asks to
// prompt for (an unlock, a confirmation) is dismissed and answered with promptRefused.
// libsecret's own prompting would open a window from a background call, and it never
// finishes on the empty answer a dismissed prompt gives.
struct QuillmoorRefusingService {
    SecretService parent;
};
struct QuillmoorRefusingServiceClass {
    SecretServiceClass parent;
};

G_DEFINE_TYPE(QuillmoorRefusingService, quillmoor_refusing_service, SECRET_TYPE_SERVICE)

void dismissPrompt(SecretPrompt* prompt) {
    qCWarning(lcSecretStore, "The Secret Service asked for a prompt; it is dismissed, never shown");
    g_dbus_proxy_call(G_DBUS_PROXY(prompt), "Dismiss", g_variant_new("()"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                      nullptr, nullptr, nullptr);
}

void setPromptRefused(GError** error) {
    g_set_error_literal(error, promptRefusedQuark(), 1, "the Secret Service asked for a prompt");
}

GVariant* refusePromptSync(SecretService*, SecretPrompt* prompt, GCancellable*, const GVariantType*, GError** error) {
    dismissPrompt(prompt);
    setPromptRefused(error);
    return nullptr;
}

void refusePromptAsync(SecretService* self, SecretPrompt* prompt, const GVariantType*, GCancellable* cancellable,
                       GAsyncReadyCallback callback, gpointer userData) {
    dismissPrompt(prompt);
    GTask* task = g_task_new(self, cancellable, callback, userData);
    GError* error = nullptr;
    setPromptRefused(&error);
    g_task_return_error(task, error);
    g_object_unref(task);
}

GVariant* refusePromptFinish(SecretService*, GAsyncResult* result, GError** error) {
    g_task_propagate_pointer(G_TASK(result), error);
    return nullptr;
}

void quillmoor_refusing_service_class_init(QuillmoorRefusingServiceClass* klass) {
    klass->parent.prompt_sync = refusePromptSync;
    klass->parent.prompt_async = refusePromptAsync;
    klass->parent.prompt_finish = refusePromptFinish;
}

void quillmoor_refusing_service_init(QuillmoorRefusingService*) {}

class LibsecretStore final : public SecretStore {
public:
    std::expected<QByteArray, qint32> read(const SecretItemName& name) override {
        SecretService* service = nullptr;
        if (const qint32 status = connectService(&service); status != SecretStatus::success)
            return std::unexpected(status);
        GList* items = nullptr;
        if (const qint32 status = search(service, name, &items); status != SecretStatus::success) {
            g_object_unref(service);
            return std::unexpected(status);
        }
        std::expected<QByteArray, qint32> result = std::unexpected(SecretStatus::itemNotFound);
        if (items) {
            auto* item = SECRET_ITEM(items->data);
            if (secret_item_get_locked(item)) {
                result = std::unexpected(SecretStatus::interactionNotAllowed);
            } else {
                SecretErrorHandle error;
                if (!secret_item_load_secret_sync(item, nullptr, error.out())) {
                    result = std::unexpected(secretFailure(error.get(), "read"));
                } else if (SecretValue* value = secret_item_get_secret(item)) {
                    gsize length = 0;
                    const gchar* bytes = secret_value_get(value, &length);
                    result = QByteArray(bytes, qsizetype(length));
                    secret_value_unref(value);
                } else {
                    result = std::unexpected(SecretStatus::interactionNotAllowed);
                }
            }
        } else if (lockedDefaultCollection(service)) {
            // The item may sit in the locked collection: say locked, not absent.
            result = std::unexpected(SecretStatus::interactionNotAllowed);
        }
        g_list_free_full(items, g_object_unref);
        g_object_unref(service);
        return result;
    }

    qint32 update(const SecretItemName& name, const QByteArray& value) override {
        SecretService* service = nullptr;
        if (const qint32 status = connectService(&service); status != SecretStatus::success)
            return status;
        GList* items = nullptr;
        qint32 status = search(service, name, &items);
        if (status == SecretStatus::success) {
            if (!items) {
                status = SecretStatus::itemNotFound;
            } else if (secret_item_get_locked(SECRET_ITEM(items->data))) {
                status = SecretStatus::interactionNotAllowed;
            } else {
                SecretValue* secret = secret_value_new(value.constData(), value.size(), "text/plain");
                SecretErrorHandle error;
                if (!secret_item_set_secret_sync(SECRET_ITEM(items->data), secret, nullptr, error.out()))
                    status = secretFailure(error.get(), "update");
                secret_value_unref(secret);
            }
        }
        g_list_free_full(items, g_object_unref);
        g_object_unref(service);
        return status;
    }

    qint32 add(const SecretItemName& name, const QByteArray& value) override {
        SecretService* service = nullptr;
        if (const qint32 status = connectService(&service); status != SecretStatus::success)
            return status;
        SecretErrorHandle error;
        SecretCollection* collection = secret_collection_for_alias_sync(
            service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, error.out());
        qint32 status = SecretStatus::success;
        if (!collection) {
            // No default collection (GNOME Keyring outside a GNOME login): creating one
            // would prompt.
            status = error ? secretFailure(error.get(), "collection") : SecretStatus::noDefaultCollection;
        } else if (secret_collection_get_locked(collection)) {
            status = SecretStatus::interactionNotAllowed;
        } else {
            GHashTable* attributes = attributesOf(name);
            SecretValue* secret = secret_value_new(value.constData(), value.size(), "text/plain");
            const QByteArray label = QStringLiteral("Quillmoor %1").arg(name.service).toUtf8();
            SecretErrorHandle createError;
            SecretItem* item = secret_item_create_sync(collection, quillmoorSecretSchema(), attributes,
                                                       label.constData(), secret, SECRET_ITEM_CREATE_NONE, nullptr,
                                                       createError.out());
            if (item)
                g_object_unref(item);
            else
                status = secretFailure(createError.get(), "add");
            secret_value_unref(secret);
            g_hash_table_unref(attributes);
        }
        if (collection)
            g_object_unref(collection);
        g_object_unref(service);
        return status;
    }

    qint32 remove(const SecretItemName& name) override {
        SecretService* service = nullptr;
        if (const qint32 status = connectService(&service); status != SecretStatus::success)
            return status;
        GList* items = nullptr;
        qint32 status = search(service, name, &items);
        if (status == SecretStatus::success) {
            if (!items) {
                // The item may sit in the locked collection: nothing is known to be gone.
                status = lockedDefaultCollection(service) ? SecretStatus::interactionNotAllowed
                                                          : SecretStatus::itemNotFound;
            } else if (secret_item_get_locked(SECRET_ITEM(items->data))) {
                // A locked item stays: some services would unlock it, or ask the user to,
                // for the delete.
                status = SecretStatus::interactionNotAllowed;
            } else {
                SecretErrorHandle error;
                if (!secret_item_delete_sync(SECRET_ITEM(items->data), nullptr, error.out()))
                    status = secretFailure(error.get(), "delete");
            }
        }
        g_list_free_full(items, g_object_unref);
        g_object_unref(service);
        return status;
    }

private:
    static GHashTable* attributesOf(const SecretItemName& name) {
        GHashTable* attributes = g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free);
        g_hash_table_insert(attributes, const_cast<char*>("service"), g_strdup(name.service.toUtf8().constData()));
        g_hash_table_insert(attributes, const_cast<char*>("account"), g_strdup(name.account.toUtf8().constData()));
        g_hash_table_insert(attributes, const_cast<char*>("access-group"),
                            g_strdup(name.accessGroup.toUtf8().constData()));
        return attributes;
    }

    static qint32 connectService(SecretService** service) {
        SecretErrorHandle busError;
        // The session bus may go away (a desktop logging out, a test's own bus): that
        // must end the calls, not the process.
        if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, busError.out())) {
            g_dbus_connection_set_exit_on_close(bus, FALSE);
            g_object_unref(bus);
        } else {
            return secretFailure(busError.get(), "bus");
        }
        // A connection of its own each time rather than libsecret's shared one, which keeps
        // talking to a service that has since restarted (a keyring daemon after a crash).
        SecretErrorHandle error;
        *service = secret_service_open_sync(quillmoor_refusing_service_get_type(), nullptr,
                                            SECRET_SERVICE_OPEN_SESSION, nullptr, error.out());
        if (!*service)
            return secretFailure(error.get(), "connection");
        return SecretStatus::success;
    }

    // The first matching item, locked or not, found without unlocking anything.
    static qint32 search(SecretService* service, const SecretItemName& name, GList** items) {
        GHashTable* attributes = attributesOf(name);
        SecretErrorHandle error;
        *items = secret_service_search_sync(service, quillmoorSecretSchema(), attributes, SECRET_SEARCH_NONE,
                                            nullptr, error.out());
        g_hash_table_unref(attributes);
        if (error)
            return secretFailure(error.get(), "search");
        return SecretStatus::success;
    }

    static bool lockedDefaultCollection(SecretService* service) {
        SecretErrorHandle error;
        SecretCollection* collection = secret_collection_for_alias_sync(
            service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, error.out());
        if (!collection)
            return false;
        const bool locked = secret_collection_get_locked(collection);
        g_object_unref(collection);
        return locked;
    }
};

class UnavailableSecretStore final : public SecretStore {
public:
    std::expected<QByteArray, qint32> read(const SecretItemName&) override {
        return std::unexpected(SecretStatus::notAvailable);
    }
    qint32 update(const SecretItemName&, const QByteArray&) override { return SecretStatus::notAvailable; }
    qint32 add(const SecretItemName&, const QByteArray&) override { return SecretStatus::notAvailable; }
    qint32 remove(const SecretItemName&) override { return SecretStatus::notAvailable; }
};

}  // namespace

std::shared_ptr<SecretStore> SecretStore::system() {
    return std::make_shared<LibsecretStore>();
}

std::shared_ptr<SecretStore> SecretStore::unavailable() {
    return std::make_shared<UnavailableSecretStore>();
}

// The queue -------------------------------------------------------------------------------

SecretQueue::SecretQueue(ThreadName name) : m_thread(new QThread), m_worker(new QObject) {
    nameThread(m_thread, name);
    m_worker->moveToThread(m_thread);
    QObject::connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
}

SecretQueue::~SecretQueue() {
    m_thread->quit();
    // A secret service that does not answer holds a call up to D-Bus's own time-out;
    // quitting waits a little for it and then leaves the thread to end by itself.
    if (m_thread->wait(2000)) {
        delete m_thread;
        return;
    }
    qCWarning(lcSecretStore, "A Secret Service call is still running at quit; it is left to finish");
    QObject::connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
}

void SecretQueue::submit(std::function<void()> job) {
    QMetaObject::invokeMethod(m_worker, std::move(job), Qt::QueuedConnection);
}

}  // namespace quillmoor
