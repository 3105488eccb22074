#include "app/entry/program_usage.h"

#include <cstring>

#include <QtCore/QStringList>

#include "app/diagnostics/self_check_request.h"
#include "core/modules/quillmoor_modules.h"

namespace quillmoor::ProgramUsage {

QString text() {
    QStringList modules;
    for (const QuillmoorModuleID module : kAllQuillmoorModules)
        modules.append(toRaw(module));
    QString usage = QStringLiteral(
                        "Usage: Quillmoor [--help] [quillmoor://LINK...]\n"
                        "       Quillmoor SELF-CHECK [ARGUMENT...]\n"
                        "\n"
                        "Without arguments, starts Quillmoor; a launch while it runs hands its links to it and ends.\n"
                        "\n"
                        "Links:\n"
                        "  quillmoor://open/MODULE        open the panel on a module: %1\n"
                        "  quillmoor://integrations       open Settings on Connections\n"
                        "  quillmoor://alerts/interrupt   new sessions' alert mode: Interrupt\n"
                        "  quillmoor://alerts/watch       new sessions' alert mode: Watch (no link mutes)\n"
                        "\n"
                        "Self-checks (each runs in the app's place and ends with its status):\n")
                        .arg(modules.join(QStringLiteral(", ")));
    for (const QString& flag : SelfCheckRequest::flags())
        usage += QStringLiteral("  ") + flag + u'\n';
    return usage;
}

bool requested(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    return false;
}

}  // namespace quillmoor::ProgramUsage
