#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtGui/QImage>

#include "app/controllers/modules/module_center.h"
#include "app/controllers/shelf/shelf_controller.h"
#include "app/controllers/shelf/air_drop_sender.h"
#include "app/platform/background_pool.h"
#include "fake_item_providers.h"
#include "support/pool_stall.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

using testing::FakeItemProvider;
using testing::pumpUntil;

int modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Drops on the notch through the module center, with the shelf kept in a temporary home.
class ModuleCenterDropTest : public ::testing::Test {
protected:
    testing::TempHome m_home;
    Preferences m_defaults = Preferences::inMemory();
    std::vector<ModuleNotice> m_notices;
    std::unique_ptr<ModuleCenter> m_center;

    QString shelfFolder() const { return m_home.path() + u"/support/Shelf"_s; }

    void SetUp() override {
        m_center = std::make_unique<ModuleCenter>(m_defaults, std::nullopt, [] { return 1.8e9; });
        m_center->onNotice = [this](const ModuleNotice& notice) { m_notices.push_back(notice); };
        m_center->shelf().setStoreForDiagnostics(ShelfStore(shelfFolder()));
        QuillmoorModuleSettings settings = m_center->settings();
        settings.set(QuillmoorModuleID::shelf, true);
        m_center->setSettings(settings);
        m_center->start();
        settle();
    }

    void TearDown() override { m_center->stop(); }

    void setCapacity(qint64 capacity) {
        m_center->shelf().setPreferences(ShelfPreferences(capacity, 0, false));
        settle();
    }

    void settle() {
        ASSERT_TRUE(pumpUntil([this] { return !m_center->shelf().ingressActive(); }));
        for (int round = 0; round < 3; ++round) {
            bool done = false;
            m_center->shelf().finishPendingDiskWorkForDiagnostics([&done] { done = true; });
            ASSERT_TRUE(pumpUntil([&done] { return done; }));
        }
    }

    static ShelfItemProviders texts(int count) {
        ShelfItemProviders list;
        for (int i = 0; i < count; ++i)
            list.append(FakeItemProvider::text(u"line %1"_s.arg(i)));
        return list;
    }
};

TEST_F(ModuleCenterDropTest, DropsOnEitherHalfSayWhatWasKeptOrSent) {
    struct Case {
        const char* name;
        std::function<ShelfItemProviders()> providers;
        ShelfDropTarget target;
        qint64 capacity;
        const char* title;
        const char* detail;
        qsizetype shelfCount;
        int sends;
    };
    const Case cases[] = {
        {"the same text twice",
         [] { return testing::providers({FakeItemProvider::text(u"same"_s), FakeItemProvider::text(u"same"_s)}); },
         ShelfDropTarget::shelf, 30, "On the shelf", "1 item kept · 1 repeat combined", 1, 0},
        {"twelve texts at capacity 10", [] { return texts(12); }, ShelfDropTarget::shelf, 10, "On the shelf",
         "10 items kept · 2 beyond the limit", 10, 0},
        {"nothing readable",
         [] {
             return testing::providers({FakeItemProvider::text(u"   "_s),
                                        FakeItemProvider::data(u"application/x-unknown"_s, "?")});
         },
         ShelfDropTarget::shelf, 30, "Nothing to keep", "0 items kept · 2 unavailable", 0, 0},
        {"seven to send at capacity 5", [] { return texts(7); }, ShelfDropTarget::airDrop, 5,
         "Partial KDE Connect send", "5 items ready · 2 beyond the limit", 0, 1},
        {"an image that is no image",
         [] { return testing::providers({FakeItemProvider::data(u"image/png"_s, "not a picture")}); },
         ShelfDropTarget::airDrop, 30, "Nothing to send", "0 items ready · 1 unavailable", 0, 0},
        {"a text above 10 MiB to send",
         [] { return testing::providers({FakeItemProvider::text(QString(10 * 1024 * 1024 + 1, u'a'))}); },
         ShelfDropTarget::airDrop, 30, "Nothing to send", "0 items ready · 1 too large", 0, 0},
    };
    for (const Case& c : cases) {
        m_center->shelf().clear();
        setCapacity(c.capacity);
        m_notices.clear();
        const int sendsBefore = m_center->airDrop().sends();
        ASSERT_TRUE(m_center->ingestDrop(c.providers(), c.target)) << c.name;
        settle();
        ASSERT_GE(m_notices.size(), 1u) << c.name;
        EXPECT_EQ(m_notices[0].title, QString::fromUtf8(c.title)) << c.name;
        EXPECT_EQ(m_notices[0].detail, QString::fromUtf8(c.detail)) << c.name;
        EXPECT_EQ(m_center->shelf().shelf().count(), c.shelfCount) << c.name;
        EXPECT_EQ(m_center->airDrop().sends() - sendsBefore, c.sends) << c.name;
    }
}

TEST_F(ModuleCenterDropTest, AnImageDroppedToSendIsDecodedOffTheGuiThread) {
    QImage picture(2400, 1600, QImage::Format_RGB32);
    picture.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    auto image = FakeItemProvider::data(u"image/png"_s, png);
    image->hold = true;
    const int sendsBefore = m_center->airDrop().sends();
    testing::PoolStall stall(BackgroundPools::images().threads());
    ASSERT_TRUE(m_center->ingestDrop(testing::providers({image}), ShelfDropTarget::airDrop));
    ASSERT_TRUE(pumpUntil([&image] { return bool(image->held); }));
    image->release();
    for (int round = 0; round < 3; ++round)
        QCoreApplication::processEvents();
    // Read, but the images pool is stuck: not decoded, so not sent, and the drop still loads.
    EXPECT_EQ(m_center->airDrop().sends(), sendsBefore);
    EXPECT_TRUE(m_center->shelf().ingressActive());
    stall.release();
    ASSERT_TRUE(pumpUntil([&] { return m_center->airDrop().sends() == sendsBefore + 1; }));
    settle();
    EXPECT_EQ(m_center->shelf().shelf().count(), 0);
}

TEST_F(ModuleCenterDropTest, AKeptTextIsOneOwnerOnlyFileInAnOwnerOnlyFolder) {
    ASSERT_TRUE(m_center->ingestDrop(testing::providers({FakeItemProvider::text(u"remember this"_s),
                                                         FakeItemProvider::text(u"remember this"_s)}),
                                     ShelfDropTarget::shelf));
    settle();
    QStringList files;
    QDirIterator it(shelfFolder(), {u"*.txt"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(modeOf(files[0]), 0600);
    EXPECT_EQ(modeOf(QFileInfo(files[0]).absolutePath()), 0700);
    EXPECT_EQ(modeOf(shelfFolder()), 0700);
    EXPECT_EQ(ShelfStore(shelfFolder()).load().shelf.count(), 1);
}

TEST_F(ModuleCenterDropTest, ASecondDropWhileTheFirstLoadsIsRefused) {
    auto slow = FakeItemProvider::text(u"slow"_s);
    slow->hold = true;
    ASSERT_TRUE(m_center->ingestDrop(testing::providers({slow}), ShelfDropTarget::shelf));
    ASSERT_TRUE(pumpUntil([&slow] { return bool(slow->held); }));
    for (ShelfDropTarget target : {ShelfDropTarget::shelf, ShelfDropTarget::airDrop}) {
        m_notices.clear();
        EXPECT_FALSE(m_center->ingestDrop(texts(1), target));
        ASSERT_EQ(m_notices.size(), 1u);
        EXPECT_EQ(m_notices[0].title, u"Drop still loading"_s);
        EXPECT_EQ(m_notices[0].detail, u"This batch was not accepted. Try again when the current drop finishes."_s);
        EXPECT_EQ(m_notices[0].symbol, u"hourglass"_s);
    }
    slow->release();
    settle();
    EXPECT_EQ(m_center->shelf().shelf().count(), 1);
    EXPECT_TRUE(m_center->ingestDrop(texts(1), ShelfDropTarget::shelf)) << "the reservation was released";
    settle();
}

TEST_F(ModuleCenterDropTest, ClearingWhileADropLoadsSendsAndKeepsNothing) {
    for (ShelfDropTarget target : {ShelfDropTarget::shelf, ShelfDropTarget::airDrop}) {
        auto slow = FakeItemProvider::text(u"slow"_s);
        slow->hold = true;
        m_notices.clear();
        const int sendsBefore = m_center->airDrop().sends();
        ASSERT_TRUE(m_center->ingestDrop(testing::providers({slow}), target));
        ASSERT_TRUE(pumpUntil([&slow] { return bool(slow->held); }));
        m_center->shelf().clear();
        slow->release();
        settle();
        EXPECT_TRUE(m_center->shelf().shelf().isEmpty());
        EXPECT_TRUE(m_notices.empty());
        EXPECT_EQ(m_center->airDrop().sends(), sendsBefore);
    }
}

}  // namespace
}  // namespace quillmoor
