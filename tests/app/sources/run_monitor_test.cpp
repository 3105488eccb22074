#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include "app/sources/run_monitor.h"
#include "core/foundation/paths.h"
#include "core/sessions/app_run.h"
#include "support/temp_home.h"

namespace quillmoor {
namespace {

void leave(const QString& path, int ageSeconds) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"pid\":");
    ASSERT_TRUE(file.flush());
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
}

// A record write cut short by a kill leaves its temporary; the next run removes it
// (once a minute old) before writing its own record.
TEST(RunMonitor, LeftoversOfAnInterruptedRecordWriteGoAtStart) {
    testing::TempHome home;
    const QString record = AppRun::path(paths::home());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(record).absolutePath()));
    leave(record + QStringLiteral(".tmp-1f3a"), 120);
    leave(record + QStringLiteral(".tmp-2b"), 5);

    RunMonitor& monitor = RunMonitor::shared();
    monitor.stop();  // a start after a stop begins a new record
    monitor.start();
    EXPECT_FALSE(QFileInfo::exists(record + QStringLiteral(".tmp-1f3a")));
    EXPECT_TRUE(QFileInfo::exists(record + QStringLiteral(".tmp-2b")));
    EXPECT_TRUE(QFileInfo::exists(record));
    monitor.stop();
}

}  // namespace
}  // namespace quillmoor
