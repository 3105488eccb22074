#pragma once

// The names the app gives its own threads. The kernel keeps 15 bytes of a thread's name,
// and that is what top, ps, a debugger and bench/idle_cpu.sh show, so every name fits in
// 15 bytes and no two are alike. Threads are named only through the helpers below.

#include <span>
#include <thread>
#include <string_view>

class QThread;
class QThreadPool;

namespace quillmoor {

enum class ThreadName {
    // Qt threads and pools
    shelf,
    shelfThumbnails,
    downloads,
    sound,
    ssh,
    mirror,
    persistence,
    runRecord,
    process,
    voice,
    dayPlanSpeech,
    dayPlanCapture,
    dayPlanVoices,
    keychain,
    revenueCatKeychain,
    clipboardSelection,
    calendarReads,
    codexInspect,
    approvalScans,
    approvalAnswers,
    notes,
    images,
    machines,
    feeds,
    settings,
    sources,
    sessions,
    recording,
    removal,
    devices,
    // plain threads
    watchdog,
    screenCapture,
    recordingOutput,
    approvalHelper,
    pythonFinder,
};

// The kernel's limit on a thread's name, without the terminating zero.
inline constexpr std::size_t threadNameLimit = 15;

// The text of `name`, zero-terminated.
const char* threadNameText(ThreadName name);
// Every name, in the order of the enumeration.
std::span<const std::string_view> allThreadNames();

// Names a thread before it starts: Qt passes a QThread's object name to the kernel at start.
void nameThread(QThread* thread, ThreadName name);
// Names every thread a pool starts: Qt gives each pooled thread the pool's object name.
void nameThreadPool(QThreadPool* pool, ThreadName name);
// Names a thread Qt does not start, right after it is made (so before anyone can look).
void nameThread(std::thread& thread, ThreadName name);

}  // namespace quillmoor
