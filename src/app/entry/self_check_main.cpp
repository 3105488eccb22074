#include <cstdio>
#include <cstdlib>

#include <QtCore/QStringList>

#include "app/diagnostics/command_line_diagnostics.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/self_check_request.h"
#include "app/entry/app_entry.h"
#include "app/entry/program_usage.h"

// The program the app runs in its place when a launch asks for a self-check. It never
// starts the app: that is the app's own program's.
int main(int argc, char** argv) {
    // Answered before the application object exists, which needs a display.
    if (quillmoor::ProgramUsage::requested(argc, argv)) {
        const QByteArray usage = quillmoor::ProgramUsage::selfCheckText().toUtf8();
        std::fwrite(usage.constData(), 1, size_t(usage.size()), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (!quillmoor::SelfCheckRequest::requested(arguments)) {
        const QByteArray message =
            "No self-check matches these arguments.\n\n" + quillmoor::ProgramUsage::selfCheckText().toUtf8();
        std::fwrite(message.constData(), 1, size_t(message.size()), stderr);
        return 2;
    }
    return quillmoor::runQuillmoor(argc, argv, [](const QStringList& arguments, const auto& emit) {
        quillmoor::installDiagnostics();
        if (quillmoor::QuillmoorCommandLineDiagnostics::run(arguments, emit))
            return true;
        std::fputs("No self-check matches these arguments.\n", stderr);
        std::exit(2);
    });
}
