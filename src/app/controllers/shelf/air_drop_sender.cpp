/*
 * Sends links, files, text and images to a nearby device through KDE Connect's daemon on D-Bus.
 * watch takes the bus and has refreshAvailability fill the device list with two chained
 * asynchronous calls, repeated whenever the daemon's owner changes. send picks a device from that
 * list, sendTo turns images into files on a worker thread, and share makes one call per item and
 * waits for the replies. Results leave through report, which passes on the name and count held in
 * members, so these are set before a send can fail. A closed device menu, or a sender destroyed
 * meanwhile, ends a send without a result.
 */
#include "app/controllers/shelf/air_drop_sender.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QUuid>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#include <QtDBus/QDBusServiceWatcher>
#include <QtGui/QCursor>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include "app/platform/background_pool.h"
#include "core/foundation/paths.h"
#include "core/foundation/private_files.h"

Q_LOGGING_CATEGORY(lcAirDrop, "app.quillmoor.AirDrop")

namespace quillmoor {

namespace {

constexpr qint64 kSentImageKeepSeconds = 24 * 60 * 60;

QString kdeConnectImageFolder() {
    const QString configured = qEnvironmentVariable("XDG_CACHE_HOME");
    // An unset or relative XDG_CACHE_HOME is passed over in favour of .cache in the home folder,
    // so the result does not depend on the working directory.
    const QString base =
        QDir::isAbsolutePath(configured) ? QDir::cleanPath(configured) : paths::home() + QStringLiteral("/.cache");
    return base + QStringLiteral("/Quillmoor/KDE Connect");
}

// Images sent earlier than a day ago have long been fetched by the device.
void pruneSentImages(const QString& folder) {
    // A file written at 09:00 is removed by the first image send after 09:00 the next day. Nothing
    // else here calls this, so old files stay until such a send.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-kSentImageKeepSeconds);
    QDirIterator files(folder, {QStringLiteral("*.png")}, QDir::Files | QDir::NoSymLinks | QDir::Hidden);
    while (files.hasNext()) {
        files.next();
        if (files.fileInfo().lastModified().toUTC() < before)
            PrivateFiles::remove(files.filePath());
    }
}

// The menu at the pointer; closing it without a choice answers none.
void chooseDeviceFromMenu(const QList<NearbyDevice>& devices, std::function<void(std::optional<QString>)> done) {
    // A QMenu is a widget and needs a QApplication; without one the answer is the same as for a
    // menu closed without a choice.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        done(std::nullopt);
        return;
    }
    auto* menu = new QMenu;
    // The menu has no parent, so closing it is what frees it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("kdeConnectDeviceMenu"));
    //: Heading of the menu that picks the phone or computer to send to.
    menu->addSection(QCoreApplication::translate("Quillmoor", "Send with KDE Connect to"));
    // A pick and the closing of the menu share this one function. Whichever comes first swaps it
    // for null before calling it, and the other then finds nothing to call, so `done` runs once.
    auto answer = std::make_shared<std::function<void(std::optional<QString>)>>(std::move(done));
    for (const NearbyDevice& device : devices) {
        QAction* entry = menu->addAction(device.name);
        QObject::connect(entry, &QAction::triggered, menu, [answer, id = device.id] {
            if (auto call = std::exchange(*answer, nullptr))
                call(id);
        });
    }
    // A pick's trigger comes after the menu hides: the closing answer waits a turn.
    QObject::connect(menu, &QMenu::aboutToHide, menu, [answer] {
        // The application is the context because the menu may be deleted before the queued turn
        // comes; the closure needs only the shared answer.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [answer] {
                if (auto call = std::exchange(*answer, nullptr))
                    call(std::nullopt);
            },
            Qt::QueuedConnection);
    });
    // popup returns at once, so the caller gets its answer later, through `done`.
    menu->popup(QCursor::pos());
}

// A call to KDE Connect's daemon that never starts it: the sender only talks to a
// daemon the user already runs, and a name without an owner answers at once.
QDBusMessage daemonCall(const QString& path, const char* interface, const QString& member) {
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(AirDropSender::daemonService), path,
                                                       QString::fromLatin1(interface), member);
    call.setAutoStartService(false);
    return call;
}

// Writes `image` as a private PNG file in `folder` for the device to fetch; none when it
// cannot be encoded or kept. Runs on the images pool.
std::optional<QUrl> keepSentImage(const QImage& image, const QString& folder) {
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::nullopt;
    // The device fetches the file after the call returns, so it stays; each send names
    // its own.
    const QString file = folder + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".png");
    // The random name keeps one send from overwriting a file that a device is still fetching for
    // another.
    if (!PrivateFiles::write(png, file)) {
        qCWarning(lcAirDrop) << "could not keep an image to send";
        return std::nullopt;
    }
    return QUrl::fromLocalFile(file);
}

}  // namespace

AirDropSender::AirDropSender(QObject* parent) : QObject(parent), chooseDevice(&chooseDeviceFromMenu) {
    // The daemon's device names come as a{ss}.
    qDBusRegisterMetaType<QMap<QString, QString>>();
}

AirDropSender::~AirDropSender() = default;

// Only a single URL has a name: a local /tmp/report.pdf gives "report.pdf", a web link its host,
// and a URL without a host, such as a mailto one, its whole text. Several items, a text or an
// image give none.
std::optional<QString> AirDropSender::displayName(const QVariantList& items) {
    if (items.size() != 1 || items.first().typeId() != QMetaType::QUrl)
        return std::nullopt;
    const QUrl url = items.first().toUrl();
    if (url.isLocalFile())
        return url.fileName();
    const QString host = url.host(QUrl::FullyEncoded);
    if (!host.isEmpty())
        return host;
    return url.toString(QUrl::FullyEncoded);
}

// Accepts 1 to 255 ASCII letters, digits and underscores, the characters D-Bus allows in one
// element of an object path. A slash would add elements to the path, and a dash would make it
// invalid.
bool AirDropSender::isDeviceId(const QString& id) {
    if (id.isEmpty() || id.size() > 255)
        return false;
    for (const QChar c : id) {
        // isDigit is also true for digits of other scripts, hence the limit to codes below 128.
        if (!(c.isDigit() && c.unicode() < 128) && !(c >= u'a' && c <= u'z') && !(c >= u'A' && c <= u'Z') &&
            c != u'_')
            return false;
    }
    return true;
}

void AirDropSender::send(const QList<QUrl>& items) {
    QVariantList values;
    for (const QUrl& url : items)
        values.append(url);
    send(values);
}

void AirDropSender::send(const QVariantList& items) {
    ++m_sends;
    // Set before the first early return, because report hands both to the callback even when
    // nothing could be sent.
    m_name = displayName(items);
    m_count = int(items.size());
    if (items.isEmpty() || !m_bus || !m_bus->isConnected() || m_devices.isEmpty()) {
        report(false, Failure::unavailable);
        return;
    }
    // With a single device there is nothing to choose, so no menu appears.
    if (m_devices.size() == 1) {
        sendTo(m_devices.first().id, items);
        return;
    }
    // The menu can stay open for long, and the sender may be destroyed before the answer comes.
    QPointer<AirDropSender> self(this);
    chooseDevice(m_devices, [self, items](std::optional<QString> id) {
        // Closing the choice is a cancel: nothing is said.
        if (self && id)
            self->sendTo(*id, items);
    });
}

// Gives the text to send and, through `member`, the method that takes it; `member` is left alone
// on refusal. Relative and invalid URLs are refused, and so are images, which sendTo must have
// replaced with file URLs by now.
std::optional<QString> AirDropSender::shareArgument(const QVariant& item, QString* member) {
    switch (item.typeId()) {
    case QMetaType::QUrl: {
        const QUrl url = item.toUrl();
        if (!url.isValid() || url.isRelative())
            return std::nullopt;
        *member = QStringLiteral("shareUrl");
        return url.toString(QUrl::FullyEncoded);
    }
    case QMetaType::QString:
        *member = QStringLiteral("shareText");
        return item.toString();
    default:
        return std::nullopt;
    }
}

void AirDropSender::sendTo(const QString& deviceId, const QVariantList& items) {
    // Set again although send did so: another send may have changed them while the device menu was
    // open.
    m_name = displayName(items);
    m_count = int(items.size());
    if (items.isEmpty() || !m_bus || !m_bus->isConnected()) {
        report(false, Failure::unavailable);
        return;
    }
    // The id becomes part of an object path: anything else than the daemon's own id form
    // never reaches the bus.
    if (!isDeviceId(deviceId)) {
        report(false, Failure::failed);
        return;
    }
    const bool images = std::ranges::any_of(items, [](const QVariant& item) {
        return item.typeId() == QMetaType::QImage;
    });
    if (!images) {
        share(deviceId, items);
        return;
    }
    // Encoding and writing an image takes a while: on the images pool, never the GUI
    // thread. The calls leave once every image is a file.
    const QString folder = imageFolder.isEmpty() ? kdeConnectImageFolder() : imageFolder;
    QPointer<AirDropSender> self(this);
    // The worker holds copies of everything it uses. It only carries `self` along; the pointer is
    // tested back on the application's thread, since the sender could be destroyed between a test
    // made here and its use.
    BackgroundPools::images().start([self, deviceId, items, folder] {
        // An unset list means failure, and one failure drops the whole send: if the second of
        // three images cannot be kept, none is shared. The file already written for the first
        // stays until a later prune.
        std::optional<QVariantList> kept = QVariantList();
        if (!PrivateFiles::makePrivateFolder(folder)) {
            kept.reset();
        } else {
            pruneSentImages(folder);
            for (const QVariant& item : items) {
                if (item.typeId() != QMetaType::QImage) {
                    // Items that are not images pass through in their place, so the order of the
                    // send is kept.
                    kept->append(item);
                } else if (const std::optional<QUrl> file = keepSentImage(item.value<QImage>(), folder)) {
                    kept->append(*file);
                } else {
                    kept.reset();
                    break;
                }
            }
        }
        // During shutdown the application may be gone, and then there is no thread left to report
        // on.
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [self, deviceId, items, kept] {
                if (!self)
                    return;
                // Taken from the original items, not from `kept`: there a single image has become
                // a file URL, and its random file name would be shown. Another send may also have
                // changed both members during the encoding.
                self->m_name = displayName(items);
                self->m_count = int(items.size());
                if (!kept)
                    self->report(false, Failure::failed);
                else
                    self->share(deviceId, *kept);
            },
            Qt::QueuedConnection);
    });
}

void AirDropSender::share(const QString& deviceId, const QVariantList& items) {
    // Tested again because the bus may have dropped while images were being encoded.
    if (!m_bus || !m_bus->isConnected()) {
        report(false, Failure::unavailable);
        return;
    }
    // The id goes into the path as it is; sendTo has checked it with isDeviceId. It has also
    // refused an empty list, with which no reply would ever come and nothing would be reported.
    const QString path = QString::fromLatin1(daemonPath) + QStringLiteral("/devices/") + deviceId +
                         QStringLiteral("/share");
    // All calls are built before the first one leaves, so an unusable third item means that the
    // first two are not sent either.
    QList<QDBusMessage> calls;
    for (const QVariant& item : items) {
        QString member;
        const std::optional<QString> argument = shareArgument(item, &member);
        if (!argument) {
            report(false, Failure::failed);
            return;
        }
        QDBusMessage call = daemonCall(path, shareInterface, member);
        call << *argument;
        calls << call;
    }
    struct Progress {
        int left = 0;
        bool failed = false;
    };
    // The count starts at the full number of calls and is shared by their watchers. With three
    // items and the second refused, it goes 3, 2, 1, 0 and a single failure is reported, although
    // two items were accepted.
    auto progress = std::make_shared<Progress>(Progress{int(calls.size()), false});
    for (const QDBusMessage& call : calls) {
        auto* watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call, daemonTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, progress](QDBusPendingCallWatcher* done) {
            done->deleteLater();
            // A call that gets no answer within the timeout ends as an error too, so the count
            // still reaches zero.
            if (done->isError()) {
                qCInfo(lcAirDrop) << "KDE Connect refused an item:" << done->error().name();
                progress->failed = true;
            }
            if (--progress->left == 0)
                report(!progress->failed, progress->failed ? Failure::failed : Failure::none);
        });
    }
}

void AirDropSender::report(bool sent, Failure failure) {
    // Stored before the callback runs, so a handler that looks at the failure sees the one for
    // this result.
    m_failure = failure;
    if (onResult)
        onResult(sent, m_count, m_name);
}

void AirDropSender::watch(const QDBusConnection& bus) {
    m_bus = bus;
    // Deleting the old watcher ends its connection, so owner changes on an earlier bus no longer
    // cause a refresh.
    delete m_watcher;
    // An owner change covers the daemon starting, stopping and being replaced, so one signal is
    // enough to keep the list current.
    m_watcher = new QDBusServiceWatcher(QString::fromLatin1(daemonService), bus,
                                        QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { refreshAvailability(); });
    refreshAvailability();
}

void AirDropSender::refreshAvailability() {
    // Without a bus no device can be reached, so the list is emptied at once instead of keeping
    // old entries.
    if (!m_bus || !m_bus->isConnected()) {
        setDevices({});
        return;
    }
    QDBusMessage call = daemonCall(QString::fromLatin1(daemonPath), daemonInterface, QStringLiteral("devices"));
    // Reachable and paired devices only.
    call << true << true;
    // Replies may overlap when the daemon restarts: if question 6 is asked while 5 is open, the
    // reply to 5 no longer matches and is dropped, whenever it arrives.
    const quint64 question = ++m_question;
    auto* watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call, daemonTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, question](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        // Only the newest question counts.
        if (question != m_question)
            return;
        const QDBusPendingReply<QStringList> reply = *done;
        // An error, such as no daemon running, counts as no devices.
        QStringList ids = reply.isError() ? QStringList() : reply.value();
        // Ids that sendTo would refuse are left out here, so the menu never offers a device that
        // cannot be sent to.
        ids.removeIf([](const QString& id) { return !isDeviceId(id); });
        if (ids.isEmpty()) {
            setDevices({});
            return;
        }
        // The names only label the choice; a daemon without them shows the ids.
        QDBusMessage names = daemonCall(QString::fromLatin1(daemonPath), daemonInterface, QStringLiteral("deviceNames"));
        names << true << true;
        auto* named = new QDBusPendingCallWatcher(m_bus->asyncCall(names, daemonTimeoutMs), this);
        connect(named, &QDBusPendingCallWatcher::finished, this,
                [this, question, ids](QDBusPendingCallWatcher* answered) {
                    answered->deleteLater();
                    // Checked a second time, since a newer refresh may have begun between the two
                    // replies.
                    if (question != m_question)
                        return;
                    const QDBusPendingReply<QMap<QString, QString>> reply = *answered;
                    const QMap<QString, QString> known = reply.isError() ? QMap<QString, QString>() : reply.value();
                    QList<NearbyDevice> devices;
                    for (const QString& id : ids) {
                        // A device missing from the map and one whose name is only spaces both end
                        // up empty here and are shown by id.
                        const QString name = known.value(id).trimmed();
                        devices.append({id, name.isEmpty() ? id : name});
                    }
                    setDevices(std::move(devices));
                });
    });
}

// The signal tells only of a change between none and some: going from one device to three is
// silent, going from three to none is not. The list is stored first, so handlers already see the
// new one.
void AirDropSender::setDevices(QList<NearbyDevice> devices) {
    const bool available = !devices.isEmpty();
    m_devices = std::move(devices);
    if (available == m_available)
        return;
    m_available = available;
    Q_EMIT availabilityChanged();
}

// Takes the same path as a daemon reply, signal included. The next refresh that completes replaces
// these devices, and sending to them still needs a connected bus.
void AirDropSender::setDiagnosticDevices(QList<NearbyDevice> devices) {
    setDevices(std::move(devices));
}

}  // namespace quillmoor

#include "moc_air_drop_sender.cpp"
