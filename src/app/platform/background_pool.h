#pragma once

// Worker threads owned by one area of the app. Work that can block or run long (a hung
// disk, a slow decode, a child process) goes to its area's pool, never to Qt's global
// pool, which Qt's own painting waits on: a stuck area then holds up only its own next
// jobs. Each pool has a fixed bound on its threads. Pools are made on first use and live
// until the process ends; at quit stopAll() drops what still waits and gives the running
// jobs a bounded time, so a stuck one never holds the exit.

#include <chrono>
#include <functional>

#include <QtCore/QString>

#include "app/platform/thread_names.h"

class QThreadPool;

namespace quillmoor {

class BackgroundPool {
public:
    // The pool's threads and its warnings carry `name`.
    BackgroundPool(ThreadName name, int maxThreads);
    // Waits at most a second for the jobs; still running then, they finish on their own.
    ~BackgroundPool();
    BackgroundPool(const BackgroundPool&) = delete;
    BackgroundPool& operator=(const BackgroundPool&) = delete;

    // Queues `job`; jobs must own what they touch (one may outlive its caller).
    void start(std::function<void()> job);
    // For QtConcurrent::run(pool.threads(), ...).
    QThreadPool* threads() const { return m_pool; }
    const QString& name() const { return m_name; }
    int maxThreads() const;

    // Waits at most `bound` for the queued and running jobs; false when some still run.
    bool waitForDone(std::chrono::milliseconds bound);

    // Drops every pool's waiting jobs and waits at most `bound` in all for the running
    // ones; false when some are still running then (they finish on their own).
    static bool stopAll(std::chrono::milliseconds bound);

private:
    QString m_name;
    QThreadPool* m_pool;  // never deleted: deleting would wait for a stuck job
};

// The areas' pools.
namespace BackgroundPools {
BackgroundPool& approvalScans();    // scans of the approvals folder and the hook
BackgroundPool& approvalAnswers();  // answers written for waiting requests
BackgroundPool& notes();            // quick notes filed to disk
BackgroundPool& images();           // images decoded and encoded for sending
BackgroundPool& machines();            // ~/.ssh/config and the Tailscale status
BackgroundPool& feeds();            // weather and flight answers decoded
BackgroundPool& settings();         // files and programs the settings read
BackgroundPool& sources();          // the agent sources' scripts and interpreter probes
BackgroundPool& sessions();         // terminals prepared for a session
BackgroundPool& recording();        // recording's file work
BackgroundPool& removal();          // the uninstall scan and its edits
BackgroundPool& devices();          // device users read from /proc
}  // namespace BackgroundPools

}  // namespace quillmoor
