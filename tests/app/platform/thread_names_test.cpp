// The app's threads carry names the kernel keeps whole and that tell them apart in top,
// ps, a debugger and the idle benchmark.

#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>

#include <QtCore/QMutex>
#include <QtCore/QSemaphore>
#include <QtCore/QThread>

#include "app/controllers/lifecycle/main_thread_watchdog.h"
#include "app/platform/background_pool.h"
#include "app/platform/thread_names.h"

namespace quillmoor {
namespace {

// Gives the first line without its newline, which is how a comm file holds a thread's name, or an
// empty string if the file cannot be opened.
std::string threadNamesRead(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// Collects the ids of this process's threads, one folder entry each; the dot entries are left out.
// The set is empty if the folder cannot be opened.
std::set<std::string> threadNamesTasks() {
    std::set<std::string> tids;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                tids.insert(entry->d_name);
        closedir(dir);
    }
    return tids;
}

TEST(ThreadNames, EveryNameFitsTheKernelAndNoTwoAreAlike) {
    std::set<std::string_view> seen;
    for (std::string_view name : allThreadNames()) {
        EXPECT_LE(name.size(), threadNameLimit) << name;
        EXPECT_TRUE(seen.insert(name).second) << "twice: " << name;
    }
}

TEST(ThreadNames, TheKernelShowsEachAreaThreadUnderItsOwnWholeName) {
    struct Seen {
        std::string kernel;
        std::string object;
    };
    const std::vector<BackgroundPool*> pools{
        &BackgroundPools::approvalScans(), &BackgroundPools::approvalAnswers(), &BackgroundPools::notes(),
        &BackgroundPools::images(),        &BackgroundPools::machines(),           &BackgroundPools::feeds(),
        &BackgroundPools::settings(),      &BackgroundPools::sources(),         &BackgroundPools::sessions(),
        &BackgroundPools::recording(),     &BackgroundPools::removal(),         &BackgroundPools::devices()};
    // The jobs share ownership of these three, so a job that finishes after a failed assertion has
    // ended the test still writes to live objects.
    auto seen = std::make_shared<std::vector<Seen>>();
    auto lock = std::make_shared<QMutex>();
    auto done = std::make_shared<QSemaphore>();
    for (BackgroundPool* pool : pools) {
        pool->start([seen, lock, done] {
            // thread-self resolves to whichever thread opens it, so the read has to happen inside
            // the job.
            Seen mine{threadNamesRead("/proc/thread-self/comm"), QThread::currentThread()->objectName().toStdString()};
            {
                const QMutexLocker locker(lock.get());
                seen->push_back(std::move(mine));
            }
            done->release();
        });
    }
    // Each job releases once, after its push, so taking one permit per pool (12 here) means the
    // list is complete and can be read below without the lock.
    ASSERT_TRUE(done->tryAcquire(int(pools.size()), 60000));

    // Taken once the pools' threads exist, so that an id which appears after start() can be put
    // down to the watchdog. Its name is read before stop(), while the thread still has its entry.
    const std::set<std::string> before = threadNamesTasks();
    MainThreadWatchdog watchdog(QString{});
    watchdog.start();
    std::string watchdogName;
    for (const std::string& tid : threadNamesTasks())
        if (!before.contains(tid))
            watchdogName = threadNamesRead("/proc/self/task/" + tid + "/comm");
    watchdog.stop();

    std::set<std::string> names;
    for (const Seen& thread : *seen) {
        EXPECT_EQ(thread.kernel, thread.object) << "the kernel cut the name short";
        EXPECT_TRUE(names.insert(thread.kernel).second) << "two areas' threads named " << thread.kernel;
    }
    // A new Linux thread inherits the name of the thread that created it, so a watchdog that set
    // no name would show the main thread's.
    EXPECT_NE(watchdogName, threadNamesRead("/proc/self/comm")) << "the watchdog thread has the program's name";
    EXPECT_TRUE(names.insert(watchdogName).second) << watchdogName;
}

}  // namespace
}  // namespace quillmoor
