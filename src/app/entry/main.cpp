#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <unistd.h>

#include <QtCore/QFile>

#include "app/diagnostics/self_check_request.h"
#include "app/entry/app_entry.h"
#include "app/entry/program_usage.h"

int main(int argc, char** argv) {
    if (quillmoor::ProgramUsage::requested(argc, argv)) {
        const QByteArray usage = quillmoor::ProgramUsage::text().toUtf8();
        std::fwrite(usage.constData(), 1, size_t(usage.size()), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // An option or word nobody knows is a mistake, not a request to start the app.
    if (const auto unknown = quillmoor::ProgramUsage::unknownArgument(argc, argv)) {
        const QByteArray kind = unknown->size() > 1 && unknown->startsWith(u'-') ? "option " : "argument ";
        const QByteArray message = "Quillmoor: unknown " + kind + unknown->toLocal8Bit() + "\n\n" +
                                   quillmoor::ProgramUsage::text().toUtf8();
        std::fwrite(message.constData(), 1, size_t(message.size()), stderr);
        return 2;
    }
    // The application object takes its own options out of argv; the self-check program
    // gets the launch's arguments as they came.
    std::vector<char*> launch(argv, argv + argc);
    launch.push_back(nullptr);
    return quillmoor::runQuillmoor(argc, argv, [&launch](const QStringList& arguments, const auto&) {
        if (!quillmoor::SelfCheckRequest::requested(arguments))
            return false;
        // The self-checks are a program of their own, so the running app never maps them.
        const QByteArray program = QFile::encodeName(quillmoor::SelfCheckRequest::programFile());
        ::execv(program.constData(), launch.data());
        const int error = errno;
        std::fprintf(stderr, "The self-checks could not start (%s): %s.\n", program.constData(), std::strerror(error));
        std::exit(1);
    });
}
