#include "app/platform/event_loop_wait.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <pthread.h>

#include <glib.h>

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

namespace quillmoor::EventLoopWait {

namespace {

struct LoopState {
    std::atomic<bool> waiting = false;
    std::atomic<std::uint64_t> turns = 0;
    std::atomic<int> sleepers = 0;
    std::mutex lock;
    std::condition_variable wake;
    std::uint64_t generation = 0;  // under lock: moves on for every wake
    GPollFunc previous = nullptr;
    pthread_t gui{};
    bool installed = false;  // under lock
};

// Never destroyed: GLib may poll through the wrapper until the process ends.
LoopState& state() {
    static auto* loop = new LoopState;
    return *loop;
}

void wakeAll(LoopState& loop) {
    {
        std::lock_guard guard(loop.lock);
        ++loop.generation;
    }
    loop.wake.notify_all();
}

gint markedPoll(GPollFD* fds, guint count, gint timeout) {
    LoopState& loop = state();
    // Another thread that happens to iterate the default context is not the GUI thread.
    if (!pthread_equal(pthread_self(), loop.gui))
        return loop.previous(fds, count, timeout);
    loop.waiting.store(true);
    const gint result = loop.previous(fds, count, timeout);
    loop.waiting.store(false);
    loop.turns.fetch_add(1);
    // Ordered after the turn, so a sleeper that counted itself before reading the turns
    // is always woken; with nobody asleep this is one load.
    if (loop.sleepers.load() > 0)
        wakeAll(loop);
    return result;
}

}  // namespace

bool watch() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return false;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(app->thread());
    // The GUI thread's GLib dispatcher iterates the default main context.
    if (!dispatcher || !dispatcher->inherits("QEventDispatcherGlib"))
        return false;
    LoopState& loop = state();
    std::lock_guard guard(loop.lock);
    if (loop.installed)
        return true;
    GMainContext* context = g_main_context_default();
    GPollFunc previous = g_main_context_get_poll_func(context);
    if (!previous)
        return false;
    loop.previous = previous;
    loop.gui = pthread_self();
    g_main_context_set_poll_func(context, markedPoll);
    loop.installed = true;
    return true;
}

Reading read() {
    const LoopState& loop = state();
    Reading reading;
    reading.turns = loop.turns.load();
    reading.waiting = loop.waiting.load();
    return reading;
}

void sleepWhileWaiting(std::uint64_t seen, const std::function<bool()>& stop) {
    LoopState& loop = state();
    std::unique_lock guard(loop.lock);
    loop.sleepers.fetch_add(1);
    const std::uint64_t generation = loop.generation;
    if (loop.waiting.load() && loop.turns.load() == seen && !stop())
        loop.wake.wait(guard, [&] { return loop.generation != generation || stop(); });
    loop.sleepers.fetch_sub(1);
}

void wakeSleepers() {
    wakeAll(state());
}

}  // namespace quillmoor::EventLoopWait
