#include "app/platform/thread_names.h"

#include <pthread.h>

#include <array>

#include <QtCore/QString>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>

namespace quillmoor {

namespace {

// Short and prefixed with "qm-" so a listing of all processes' threads still tells them apart.
constexpr std::array<std::string_view, std::size_t(ThreadName::pythonFinder) + 1> threadNamesTable{
    "qm-shelf",        "qm-shelf-thumb", "qm-downloads",   "qm-sound",      "qm-ssh",
    "qm-mirror",       "qm-persist",     "qm-run-record",  "qm-process",     "qm-voice",      "qm-plan-speech",
    "qm-plan-capture", "qm-plan-voices", "qm-keychain",    "qm-rc-keychain", "qm-selection",
    "qm-calendar",     "qm-codex",       "qm-appr-scans",  "qm-appr-answer", "qm-notes",
    "qm-images",       "qm-machines",    "qm-feeds",       "qm-settings",   "qm-sources",
    "qm-sessions",     "qm-recording",   "qm-removal",     "qm-devices",    "qm-watchdog",
    "qm-screen-cap",   "qm-rec-output",  "qm-appr-helper", "qm-python",
};

constexpr bool threadNamesFit() {
    for (std::string_view name : threadNamesTable)
        if (name.empty() || name.size() > threadNameLimit)
            return false;
    return true;
}
static_assert(threadNamesFit(), "a thread's name must fit the kernel's 15 bytes");

}  // namespace

const char* threadNameText(ThreadName name) {
    // Each entry is a literal, so its data is zero-terminated.
    return threadNamesTable[std::size_t(name)].data();
}

std::span<const std::string_view> allThreadNames() {
    return threadNamesTable;
}

void nameThread(QThread* thread, ThreadName name) {
    thread->setObjectName(QString::fromLatin1(threadNameText(name)));
}

void nameThreadPool(QThreadPool* pool, ThreadName name) {
    pool->setObjectName(QString::fromLatin1(threadNameText(name)));
}

void nameThread(std::thread& thread, ThreadName name) {
    pthread_setname_np(thread.native_handle(), threadNameText(name));
}

}  // namespace quillmoor
