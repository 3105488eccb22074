// The Downloads folder at its largest: 100,000 files already there when the shelf's
// watcher starts (real inotify, the debounce on a fake clock), then six new downloads,
// handed to the shelf the way the module centre hands them and shown by the shelf pane,
// while the app's main-thread watchdog looks for stalls.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/modules/module_center.h"
#include "app/controllers/shelf/downloads_watcher.h"
#include "app/controllers/shelf/shelf_controller.h"
#include "app/ui/view_environment.h"
#include "app/views/shelf/shelf_pane.h"
#include "app/views/shelf/shelf_tile.h"
#include "core/foundation/preferences.h"
#include "support/fake_timers.h"
#include "support/main_thread_stall_probe.h"
#include "support/temp_home.h"

namespace quillmoor {
namespace {

using namespace Qt::StringLiterals;

constexpr int kDownloadsScaleOldFiles = 100'000;
constexpr int kDownloadsScaleNewFiles = 6;

TEST(DownloadsScale, SixNewDownloadsBesideAHundredThousandFilesAllReachTheShelfWithoutStalling) {
    testing::TempHome home;
    const QString folder = home.path() + u"/Downloads"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int i = 0; i < kDownloadsScaleOldFiles; ++i) {
        const int fd = ::open(QFile::encodeName(folder + u"/old-%1.bin"_s.arg(i)).constData(),
                              O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "x", 1), 1);
        ::close(fd);
    }

    Preferences defaults = Preferences::inMemory();
    ModuleCenter center(defaults, std::nullopt, [] { return 1.8e9; });
    QuillmoorModuleSettings settings = center.settings();
    settings.set(QuillmoorModuleID::shelf, true);
    center.setSettings(settings);
    // The centre's own watcher stays off: the one here runs on a fake clock and hands
    // its names to the centre's handler, as the centre's own would.
    center.shelf().setPreferences(ShelfPreferences(30, 0, false));
    center.start();
    ASSERT_FALSE(center.downloads().watching());
    FakeTimers timers;
    DownloadsWatcher watcher(&timers);
    watcher.folder = [folder] { return std::optional<QString>(folder); };
    watcher.onFinished = center.downloads().onFinished;

    QWidget host;
    ViewContext context;
    ViewContext::attach(&host, &context);
    auto* layout = new QVBoxLayout(&host);
    auto* pane = new ShelfPane(center.shelf(), &host);
    layout->addWidget(pane);
    host.resize(520, 420);
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.show();

    testing::MainThreadStallProbe probe;
    watcher.start();
    ASSERT_TRUE(watcher.watching());
    ASSERT_TRUE(probe.runUntil([&] { return watcher.armed(); }, std::chrono::seconds(60)));
    QStringList fresh;
    for (int i = 0; i < kDownloadsScaleNewFiles; ++i) {
        fresh.append(u"download-%1.zip"_s.arg(i));
        QFile file(folder + u'/' + fresh.last());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("data");
    }
    // The folder's events are read and the debounce is armed; then its time passes.
    ASSERT_TRUE(probe.runUntil([&] { return timers.pending() == 1; }));
    probe.runFor(std::chrono::milliseconds(20));
    timers.advance(DownloadsWatcher::debounceSeconds);
    ASSERT_TRUE(probe.runUntil([&] { return center.shelf().shelf().count() == kDownloadsScaleNewFiles; },
                               std::chrono::seconds(60)))
        << center.shelf().shelf().count() << " of " << kDownloadsScaleNewFiles << " downloads on the shelf";
    QStringList shelved;
    for (const ShelfItem& item : center.shelf().shelf().items)
        shelved.append(QFileInfo(item.path.value_or(QString())).fileName());
    shelved.sort();
    EXPECT_EQ(shelved, fresh);
    ASSERT_TRUE(probe.runUntil([&] { return pane->tiles().size() == kDownloadsScaleNewFiles; }));
    EXPECT_TRUE(probe.noStall("downloads"));
    watcher.stop();
    center.stop();
}

}  // namespace
}  // namespace quillmoor
