#pragma once

// Hands items to the nearby-sharing service. On Linux that is KDE Connect over the
// session bus: it counts as available while its daemon lists a reachable paired device.
// File URLs and links go out by the device's shareUrl, text by shareText, images as a
// private file in the cache first (encoded and written on the images pool). With several devices the user picks one from a small
// menu; closing that menu sends nothing and reports nothing.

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

// A reachable paired device of KDE Connect.
struct NearbyDevice {
    QString id;
    QString name;
    bool operator==(const NearbyDevice&) const = default;
};

class AirDropSender : public QObject {
    Q_OBJECT

public:
    static constexpr char daemonService[] = "org.kde.kdeconnect";
    static constexpr char daemonPath[] = "/modules/kdeconnect";
    static constexpr char daemonInterface[] = "org.kde.kdeconnect.daemon";
    static constexpr char shareInterface[] = "org.kde.kdeconnect.device.share";
    // How long one question to the daemon may take.
    static constexpr int daemonTimeoutMs = 2000;

    // Why the last attempt was not sent.
    enum class Failure : quint8 {
        none,
        unavailable,  // no items, no bus or no reachable paired device
        failed,       // the device refused or the daemon did not answer
    };

    // Shows the device choice and calls back once with the picked id, or none when the
    // user closed it.
    using DeviceChooser =
        std::function<void(const QList<NearbyDevice>&, std::function<void(std::optional<QString>)>)>;

    explicit AirDropSender(QObject* parent = nullptr);
    ~AirDropSender() override;
    Q_DISABLE_COPY_MOVE(AirDropSender)

    // URLs, texts and images, to the one reachable device or the one the user picks.
    void send(const QVariantList& items);
    void send(const QList<QUrl>& items);
    // The same to a device already chosen.
    void sendTo(const QString& deviceId, const QVariantList& items);
    int sends() const { return m_sends; }

    // The name a lone URL item is reported by: a file's name, else a link's host, else
    // the whole link; none for anything else.
    static std::optional<QString> displayName(const QVariantList& items);
    // True for an id the daemon may name a device by, which then goes into a bus path.
    static bool isDeviceId(const QString& id);

    // The last answer of the daemon; false until one came.
    bool available() const { return m_available; }
    const QList<NearbyDevice>& devices() const { return m_devices; }
    Failure lastFailure() const { return m_failure; }
    // Follows the daemon on this bus: asks now and whenever it appears or leaves.
    void watch(const QDBusConnection& bus);
    // Asks the daemon again without waiting; `availabilityChanged` follows a new answer.
    void refreshAvailability();

    // Sent, the number of items, the one item's name when known.
    std::function<void(bool, int, const std::optional<QString>&)> onResult;
    // Defaults to a menu at the pointer.
    DeviceChooser chooseDevice;
    // Where images are written before they are sent; $XDG_CACHE_HOME/Quillmoor/KDE Connect
    // unless set.
    QString imageFolder;

    // Self-check renders: these devices stand for the daemon's answer until the next one
    // (none makes the service unavailable again). Inert unless called.
    void setDiagnosticDevices(QList<NearbyDevice> devices);

Q_SIGNALS:
    void availabilityChanged();

private:
    void setDevices(QList<NearbyDevice> devices);
    // Makes the share calls for items that are all URLs and texts.
    void share(const QString& deviceId, const QVariantList& items);
    void report(bool sent, Failure failure);
    std::optional<QString> shareArgument(const QVariant& item, QString* member);

    std::optional<QDBusConnection> m_bus;
    QDBusServiceWatcher* m_watcher = nullptr;
    bool m_available = false;
    QList<NearbyDevice> m_devices;
    quint64 m_question = 0;
    int m_sends = 0;
    int m_count = 0;
    std::optional<QString> m_name;
    Failure m_failure = Failure::none;
};

}  // namespace quillmoor
