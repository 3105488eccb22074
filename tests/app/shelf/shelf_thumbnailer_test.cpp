#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVirtualObject>
#include <QtGui/QImage>

#include "app/controllers/shelf/shelf_thumbnails.h"
#include "support/private_bus.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// The desktop's thumbnail service as far as the shelf asks it: Queue writes a cache entry
// for each URI (as a real thumbnailer does), then says Ready and Finished; a refusing one
// says Error and Finished. It answers on a thread of its own, since the asker blocks.
class FakeThumbnailer final : public QDBusVirtualObject {
public:
    // Has to be the same folder the tests hand to generate, or the entries written here would not
    // be found.
    explicit FakeThumbnailer(QString cacheHome) : m_cacheHome(std::move(cacheHome)) {}

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Anything but Queue on the thumbnailer interface is left unhandled and is not recorded.
        if (message.interface() != QLatin1StringView(ShelfThumbnails::serviceName) ||
            message.member() != u"Queue"_s)
            return false;
        const QStringList uris = message.arguments().value(0).toStringList();
        bool refuse = false;
        {
            // Held only to record the request and read the flag, so queued() in the test's thread
            // does not wait for the file work below.
            std::lock_guard lock(m_mutex);
            m_queued.append(message.arguments());
            refuse = m_refuse;
        }
        const uint handle = ++m_handle;
        // The reply goes out before any signal, so the asker can learn its handle before signals
        // carrying that handle arrive.
        connection.send(message.createReply(QVariant::fromValue(handle)));
        const auto signal = [&](const QString& name) {
            return QDBusMessage::createSignal(QString::fromLatin1(ShelfThumbnails::servicePath),
                                              QString::fromLatin1(ShelfThumbnails::serviceName), name);
        };
        if (refuse) {
            QDBusMessage error = signal(u"Error"_s);
            error << handle << uris << 1 << u"cannot"_s;
            connection.send(error);
        } else {
            // The third argument names both the subfolder and the size: "large" gives 256 by 128,
            // any other flavor 128 by 64.
            const QString flavor = message.arguments().value(2).toString();
            for (const QString& uri : uris) {
                const QString file = QUrl(uri).toLocalFile();
                const QString folder = m_cacheHome + u"/thumbnails/"_s + flavor;
                QDir().mkpath(folder);
                QImage picture(flavor == u"large"_s ? QSize(256, 128) : QSize(128, 64), QImage::Format_RGB32);
                // The test files hold no picture of their own, so a magenta pixel in the result
                // proves it came from this entry.
                picture.fill(Qt::magenta);
                // QImage::setText keeps the whole key (QImageWriter's cuts it at the colon).
                picture.setText(u"Thumb::URI"_s, uri);
                // Whole seconds of the file's current modification time. A cached entry counts as
                // current only while this matches the file.
                picture.setText(u"Thumb::MTime"_s,
                                QString::number(QFileInfo(file).lastModified().toSecsSinceEpoch()));
                // The entry's name is the MD5 of the URI in hex, so the URI is hashed exactly as
                // received: a space sent as %20 must stay that way.
                picture.save(folder + u'/' +
                                 QString::fromLatin1(QCryptographicHash::hash(uri.toUtf8(), QCryptographicHash::Md5).toHex()) +
                                 u".png"_s,
                             "png");
            }
            // Sent after the files are saved, since it tells the asker that they can be read.
            QDBusMessage ready = signal(u"Ready"_s);
            ready << handle << uris;
            connection.send(ready);
        }
        // Ends the request after a refusal as well as after a success.
        QDBusMessage finished = signal(u"Finished"_s);
        finished << handle;
        connection.send(finished);
        return true;
    }

    // Returns a copy, so the caller can look through it without the lock while the worker adds
    // more.
    QList<QVariantList> queued() const {
        std::lock_guard lock(m_mutex);
        return m_queued;
    }
    void setRefuse(bool refuse) {
        std::lock_guard lock(m_mutex);
        m_refuse = refuse;
    }

private:
    QString m_cacheHome;
    mutable std::mutex m_mutex;
    QList<QVariantList> m_queued;
    bool m_refuse = false;
    std::atomic<uint> m_handle = 0;
};

class ShelfThumbnailerTest : public ::testing::Test {
protected:
    // The object is on its running thread and registered before the service name is claimed, so
    // whoever finds the name can already reach it.
    void SetUp() override {
        if (!m_bus.running())
            GTEST_SKIP() << "no dbus-daemon";
        m_thread.start();
        m_fake = std::make_unique<FakeThumbnailer>(cacheHome());
        m_fake->moveToThread(&m_thread);
        m_serviceBus = m_bus.connect();
        ASSERT_TRUE(m_serviceBus->registerVirtualObject(QString::fromLatin1(ShelfThumbnails::servicePath), m_fake.get()));
        ASSERT_TRUE(m_serviceBus->registerService(QString::fromLatin1(ShelfThumbnails::serviceName)));
    }
    // Also runs when SetUp skipped, hence the check for a bus. Name and object are withdrawn
    // before the thread that serves them stops.
    void TearDown() override {
        if (m_serviceBus) {
            m_serviceBus->unregisterService(QString::fromLatin1(ShelfThumbnails::serviceName));
            m_serviceBus->unregisterObject(QString::fromLatin1(ShelfThumbnails::servicePath));
        }
        m_thread.quit();
        m_thread.wait();
    }

    QString cacheHome() const { return m_home.path() + u"/cache"_s; }
    // The file is closed as this returns, so its bytes are written before the caller uses the URL.
    QUrl write(const QString& name, const QByteArray& bytes) {
        QFile out(m_home.path() + u'/' + name);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return QUrl::fromLocalFile(out.fileName());
    }
    ShelfThumbnails::Service service() { return {m_bus.connect(), 60'000}; }

    testing::TempHome m_home;
    testing::PrivateBus m_bus;
    QThread m_thread;
    std::unique_ptr<FakeThumbnailer> m_fake;
    std::optional<QDBusConnection> m_serviceBus;
};

TEST_F(ShelfThumbnailerTest, AFileWithoutAPictureIsAskedOfTheServiceAndItsEntryRead) {
    struct Case {
        QString name;
        int pixels;
        QString flavor;
        QSize size;
    };
    // The two sizes ask for different flavors. The entry for 64 pixels is 128 by 64 and comes back
    // halved, as 64 by 32; the one for 256 fits as it is. The space in the names brings
    // percent-encoding into the test.
    const QList<Case> cases{{u"report one.pdf"_s, 64, u"normal"_s, {64, 32}},
                            {u"report two.pdf"_s, 256, u"large"_s, {256, 128}}};
    for (const Case& c : cases) {
        const QUrl report = write(c.name, "%PDF-1.4");
        const QImage picture = ShelfThumbnails::generate(report, c.pixels, cacheHome(), service());
        ASSERT_FALSE(picture.isNull()) << c.pixels;
        EXPECT_EQ(picture.size(), c.size);
        EXPECT_EQ(picture.pixelColor(5, 5), QColor(Qt::magenta));
        ASSERT_FALSE(m_fake->queued().isEmpty());
        EXPECT_EQ(m_fake->queued().last(),
                  (QVariantList{QStringList{QString::fromLatin1(report.toEncoded())}, QStringList{u"application/pdf"_s},
                                c.flavor, u"default"_s, 0u}));
        // Now the entry is current: the cache answers and the service is not asked again.
        const qsizetype asked = m_fake->queued().size();
        EXPECT_FALSE(ShelfThumbnails::generate(report, c.pixels, cacheHome(), service()).isNull());
        EXPECT_EQ(m_fake->queued().size(), asked);
    }
}

TEST_F(ShelfThumbnailerTest, ImagesNeverReachTheServiceAndAFailureGivesNoPicture) {
    QImage small(10, 10, QImage::Format_RGB32);
    small.fill(Qt::red);
    const QString path = m_home.path() + u"/small.png"_s;
    ASSERT_TRUE(small.save(path));
    EXPECT_FALSE(ShelfThumbnails::generate(QUrl::fromLocalFile(path), 64, cacheHome(), service()).isNull());
    // The image file yields its own picture, so no request may have been recorded.
    EXPECT_TRUE(m_fake->queued().isEmpty());

    m_fake->setRefuse(true);
    const QUrl archive = write(u"a.zip"_s, "PK");
    EXPECT_TRUE(ShelfThumbnails::generate(archive, 64, cacheHome(), service()).isNull());
    // Exactly one request: the archive did reach the service, and the refusal was not followed by
    // another try.
    EXPECT_EQ(m_fake->queued().size(), 1);
    // Without a service on the bus there is no picture either, and no wait.
    m_serviceBus->unregisterService(QString::fromLatin1(ShelfThumbnails::serviceName));
    EXPECT_TRUE(ShelfThumbnails::generate(write(u"b.zip"_s, "PK"), 64, cacheHome(), service()).isNull());
}

}  // namespace
}  // namespace quillmoor
