// quillmoor-calendar-reader: reads one calendar file (its bytes on standard input) or
// the calendar service's calendars with the calendar engine, and writes the entries on
// standard output (calendar_reading.h). The app runs it with CPU-time and address-space
// limits and a deadline: libical cannot be stopped inside one of its calls, so it works
// on outside data only here, where the whole process can be.
//
//   quillmoor-calendar-reader --file NAME FROM TO BUDGET_MS   (the file's text on stdin)
//   quillmoor-calendar-reader --service FROM TO BUDGET_MS

#include <cstdio>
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
    std::set_new_handler([] { ::_exit(kOutOfMemory); });
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const bool file = arguments.size() == 6 && arguments.at(1) == QLatin1String("--file");
    const bool service = arguments.size() == 5 && arguments.at(1) == QLatin1String("--service");
    if (!file && !service)
        return kBadArguments;
    const qsizetype at = file ? 3 : 2;
    bool fromOk = false, toOk = false, budgetOk = false;
    const double from = arguments.at(at).toDouble(&fromOk);
    const double to = arguments.at(at + 1).toDouble(&toOk);
    const int budget = arguments.at(at + 2).toInt(&budgetOk);
    if (!fromOk || !toOk || !budgetOk)
        return kBadArguments;
    const CalendarEngine* engine = readerEngine();
    if (!engine)
        return kNoEngine;
    CalendarExpansionLimits limits;
    limits.deadline = QDeadlineTimer(budget);
    CalendarReading::Answer answer;
    if (file) {
        const QByteArray text = readerInput(CalendarReading::answerCap);
        answer.answered = true;
        CutSeries cut{arguments.at(2)};
        answer.entries = engine->readText(text, arguments.at(2), from, to, {}, limits, &cut);
        if (cut.shownOnce > 0 || cut.leftOut > 0)
            answer.cut.append(cut);
    } else {
        const EventRead read = engine->readService(from, to, limits);
        answer.answered = read.answered;
        answer.entries = read.entries;
        answer.cut = read.cut;
    }
    return readerWrite(CalendarReading::encode(answer)) ? 0 : 1;
}
