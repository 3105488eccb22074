#include <cstdio>
#include <cstdlib>

#include "app/diagnostics/command_line_diagnostics.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/entry/app_entry.h"

// The program the app runs in its place when a launch asks for a self-check. It never
// starts the app: that is the app's own program's.
int main(int argc, char** argv) {
    return quillmoor::runQuillmoor(argc, argv, [](const QStringList& arguments, const auto& emit) {
        quillmoor::installDiagnostics();
        if (quillmoor::QuillmoorCommandLineDiagnostics::run(arguments, emit))
            return true;
        std::fputs("No self-check matches these arguments.\n", stderr);
        std::exit(2);
    });
}
