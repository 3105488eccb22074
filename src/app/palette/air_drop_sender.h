#pragma once

// Hands items to the nearby-sharing service. On Linux that is KDE Connect: it counts as
// available while its daemon answers on the session bus with a reachable paired device.
// Sending itself is not wired yet, so every send reports not sent.

#include <functional>
#include <optional>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariant>
#include <QtDBus/QDBusConnection>

class QDBusServiceWatcher;

namespace quillmoor {

class AirDropSender : public QObject {
    Q_OBJECT

public:
    static constexpr char daemonService[] = "org.kde.kdeconnect";
    static constexpr char daemonPath[] = "/modules/kdeconnect";
    static constexpr char daemonInterface[] = "org.kde.kdeconnect.daemon";
    // How long one question to the daemon may take.
    static constexpr int daemonTimeoutMs = 2000;

    explicit AirDropSender(QObject* parent = nullptr);
    ~AirDropSender() override;
    Q_DISABLE_COPY_MOVE(AirDropSender)

    // URLs, texts and images.
    void send(const QVariantList& items);
    void send(const QList<QUrl>& items);
    int sends() const { return m_sends; }

    // The last answer of the daemon; false until one came.
    bool available() const { return m_available; }
    // Follows the daemon on this bus: asks now and whenever it appears or leaves.
    void watch(const QDBusConnection& bus);
    // Asks the daemon again without waiting; `availabilityChanged` follows a new answer.
    void refreshAvailability();

    // Sent, the number of items, the one item's name when known.
    std::function<void(bool, int, const std::optional<QString>&)> onResult;

Q_SIGNALS:
    void availabilityChanged();

private:
    void setAvailable(bool available);

    std::optional<QDBusConnection> m_bus;
    QDBusServiceWatcher* m_watcher = nullptr;
    bool m_available = false;
    quint64 m_question = 0;
    int m_sends = 0;
};

}  // namespace quillmoor
