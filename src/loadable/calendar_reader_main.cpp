// quillmoor-calendar-reader: reads one calendar file (its bytes on standard input) or one
// calendar of the calendar service with the calendar engine, or lists the service's
// calendars, and writes the answer on standard output (calendar_reading.h). The app runs
// it with CPU-time and address-space limits and a deadline: libical cannot be stopped
// inside one of its calls, nor the service inside a query, so they work on outside data
// only here, where the whole process can be.
//
//   quillmoor-calendar-reader --file NAME FROM TO BUDGET_MS NOW   (the file's text on stdin)
//   quillmoor-calendar-reader --service-list WAIT_MS REVISION_WAIT_MS
//   quillmoor-calendar-reader --service-calendar UID FROM TO BUDGET_MS NOW
//
// NOW is the time whose nearest meetings an answer keeps when it cannot hold them all.
//   quillmoor-calendar-reader --service-watch   (a line on stdout per change notice)

#include <cstdio>
#include <cstdlib>
#include <new>

#include <dlfcn.h>
#include <unistd.h>

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>

#include "app/platform/calendar_engine.h"
#include "app/platform/calendar_reading.h"

using namespace quillmoor;

namespace {

// Exit codes the app tells apart.
constexpr int kBadArguments = 2;
constexpr int kNoEngine = 3;
constexpr int kOutOfMemory = 4;
constexpr int kNotListed = 5;  // the service's calendar did not open or list its events
constexpr int kNoService = 6;  // the watch could not reach the service

[[noreturn]] void outOfMemory() {
    ::_exit(kOutOfMemory);
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
#define QUILLMOOR_READER_OWN_ALLOCATION 0  // the sanitizer keeps the allocator
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define QUILLMOOR_READER_OWN_ALLOCATION 0
#endif
#endif
#ifndef QUILLMOOR_READER_OWN_ALLOCATION
#define QUILLMOOR_READER_OWN_ALLOCATION 1
#endif

#if QUILLMOOR_READER_OWN_ALLOCATION
// libical and GLib allocate with the C library, and libical goes on after an allocation
// fails, removing what it built one property at a time from the whole component: at the
// address-space limit a large calendar kept the reader busy until its CPU limit, stopped
// as too slow. Every failed allocation of the process ends it as operator new's does.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);

void* malloc(size_t size) {
    void* pointer = __libc_malloc(size);
    if (!pointer && size)
        outOfMemory();
    return pointer;
}

void* calloc(size_t count, size_t size) {
    void* pointer = __libc_calloc(count, size);
    if (!pointer && count && size)
        outOfMemory();
    return pointer;
}

void* realloc(void* pointer, size_t size) {
    void* moved = __libc_realloc(pointer, size);
    if (!moved && size)
        outOfMemory();
    return moved;
}
}
#endif

namespace {

const CalendarEngine* readerEngine() {
    const QString file = QCoreApplication::applicationDirPath() + QStringLiteral("/lib") +
                         QString::fromLatin1(CalendarEngine::kLibrary) + QStringLiteral(".so");
    const QByteArray path = QFile::encodeName(file);
    void* handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return nullptr;
    const auto entry = reinterpret_cast<const CalendarEngine* (*)()>(dlsym(handle, CalendarEngine::kEntry));
    return entry ? entry() : nullptr;
}

QByteArray readerInput(qint64 cap) {
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0)
            return bytes;
        bytes.append(buffer, got);
        if (bytes.size() > cap)
            return bytes.first(cap);
    }
}

bool readerWrite(const QByteArray& bytes) {
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size()) &&
           std::fflush(stdout) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Running out of the address space it was given ends the reader with a code of its own.
    std::set_new_handler(outOfMemory);
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QString mode = arguments.value(1);
    const bool file = arguments.size() == 7 && mode == QLatin1String("--file");
    const bool calendar = arguments.size() == 7 && mode == QLatin1String("--service-calendar");
    const bool listing = arguments.size() == 4 && mode == QLatin1String("--service-list");
    const bool watching = arguments.size() == 2 && mode == QLatin1String("--service-watch");
    if (!file && !calendar && !listing && !watching)
        return kBadArguments;
    const CalendarEngine* engine = readerEngine();
    if (!engine)
        return kNoEngine;
    if (watching) {
        // Each notice is one line; the app gathers them. Once the app has gone (its end of
        // the pipe closed), so does the watch.
        engine->watch([](void*) {
            if (!readerWrite("\n"))
                std::_Exit(0);
        }, nullptr);
        std::_Exit(kNoService);
    }
    CalendarReading::Answer answer;
    if (listing) {
        bool waitOk = false, revisionWaitOk = false;
        const int wait = arguments.at(2).toInt(&waitOk);
        const int revisionWait = arguments.at(3).toInt(&revisionWaitOk);
        if (!waitOk || !revisionWaitOk)
            return kBadArguments;
        answer.answered = engine->listService(&answer.calendars, wait, revisionWait);
        // Calendars still opening are left behind: nothing of them needs an orderly end.
        std::_Exit(readerWrite(CalendarReading::encode(answer)) ? 0 : 1);
    }
    bool fromOk = false, toOk = false, budgetOk = false, nowOk = false;
    const double from = arguments.at(3).toDouble(&fromOk);
    const double to = arguments.at(4).toDouble(&toOk);
    const int budget = arguments.at(5).toInt(&budgetOk);
    const double now = arguments.at(6).toDouble(&nowOk);
    if (!fromOk || !toOk || !budgetOk || !nowOk)
        return kBadArguments;
    CalendarExpansionLimits limits;
    limits.deadline = QDeadlineTimer(budget);
    limits.now = now;
    if (file) {
        const QByteArray text = readerInput(CalendarReading::answerCap);
        answer.answered = true;
        CutSeries cut{arguments.at(2)};
        answer.entries = engine->readText(text, arguments.at(2), from, to, {}, limits, &cut, &answer.crowded);
        if (cut.shownOnce > 0 || cut.leftOut > 0)
            answer.cut.append(cut);
    } else {
        CalendarServiceRead read = engine->readServiceCalendar(arguments.at(2), from, to, limits);
        if (read.found && !read.listed)
            return kNotListed;
        answer.answered = read.found;
        answer.revision = read.revision;
        answer.entries = std::move(read.entries);
        answer.crowded = read.crowded;
        if (read.cut.shownOnce > 0 || read.cut.leftOut > 0)
            answer.cut.append(read.cut);
    }
    // Past the answer's caps, the meetings nearest now stay.
    CalendarReading::orderNearest(answer.entries, now);
    // The service's client threads need no orderly end either.
    std::_Exit(readerWrite(CalendarReading::encode(answer)) ? 0 : 1);
}
