#include "app/entry/program_usage.h"

#include <cstring>

#include <QtCore/QStringList>

#include "app/diagnostics/self_check_request.h"
#include "app/shell/instance_link.h"
#include "core/modules/quillmoor_modules.h"

namespace quillmoor::ProgramUsage {

namespace {

// Qt's own options, which the application object takes out of the arguments before the
// app sees them; each is also accepted with two dashes.
struct QtOption {
    const char* name;
    bool takesValue;
};
constexpr QtOption kQtOptions[] = {
    {"platform", true},   {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true}, {"qwindowtitle", true},  {"geometry", true},
    {"title", true},      {"icon", true},               {"session", true},      {"display", true},
    {"name", true},       {"visual", true},             {"style", true},        {"stylesheet", true},
    {"reverse", false},   {"widgetcount", false},       {"nograb", false},      {"dograb", false},
    {"sync", false},      {"testability", false},
};

// The Qt option an argument names, if any ("-style", "--style", "-style=fusion").
const QtOption* qtOption(const char* argument, bool* valueAttached) {
    const char* name = argument + 1;
    if (*name == '-')
        ++name;
    const char* equals = std::strchr(name, '=');
    const size_t length = equals ? size_t(equals - name) : std::strlen(name);
    if (equals && length == std::strlen("qmljsdebugger") && std::strncmp(name, "qmljsdebugger", length) == 0) {
        static constexpr QtOption debugger{"qmljsdebugger", true};
        *valueAttached = true;
        return &debugger;
    }
    for (const QtOption& option : kQtOptions) {
        if (std::strlen(option.name) == length && std::strncmp(name, option.name, length) == 0 &&
            (!equals || option.takesValue)) {
            *valueAttached = equals != nullptr;
            return &option;
        }
    }
    return nullptr;
}

// One line per self-check flag with its arguments.
QString flagList() {
    QString list;
    for (const SelfCheckRequest::FlagUsage& flag : SelfCheckRequest::usages()) {
        list += QStringLiteral("  ") + flag.flag;
        if (!flag.arguments.isEmpty())
            list += u' ' + flag.arguments;
        list += u'\n';
    }
    return list;
}

}  // namespace

QString text() {
    QStringList modules;
    for (const QuillmoorModuleID module : kAllQuillmoorModules)
        modules.append(toRaw(module));
    QString usage = QStringLiteral(
                        "Usage: Quillmoor [--help] [quillmoor://LINK...]\n"
                        "       Quillmoor SELF-CHECK [ARGUMENT...]\n"
                        "\n"
                        "Without arguments, starts Quillmoor; a launch while it runs hands its links to it and ends.\n"
                        "Qt's own options (-platform, -style, -display and the like) go to Qt.\n"
                        "\n"
                        "Links:\n"
                        "  quillmoor://open/MODULE        open the panel on a module: %1\n"
                        "  quillmoor://integrations       open Settings on Connections\n"
                        "  quillmoor://alerts/interrupt   new sessions' alert mode: Interrupt\n"
                        "  quillmoor://alerts/watch       new sessions' alert mode: Watch (no link mutes)\n"
                        "\n"
                        "Self-checks (each runs in the app's place and ends with its status; DIR is an output\n"
                        "folder, [..] may be left out):\n")
                        .arg(modules.join(QStringLiteral(", ")));
    return usage + flagList();
}

QString selfCheckText() {
    return QStringLiteral("Usage: quillmoor-self-check SELF-CHECK [ARGUMENT...]\n"
                          "\n"
                          "Runs one self-check and ends with its status: 0 when it passed, 1 when it failed, 2 when\n"
                          "no self-check matches the arguments. Quillmoor starts it in its place for these flags\n"
                          "(DIR is an output folder, [..] may be left out):\n") +
           flagList();
}

bool requested(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    return false;
}

std::optional<QString> unknownArgument(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // A self-check reads its own arguments and says what is wrong with them.
    if (SelfCheckRequest::requested(arguments))
        return std::nullopt;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        // Anything else that is not an option is a link or a mistake ("help", "-").
        if (argument[0] != '-' || argument[1] == '\0') {
            if (!InstanceLink::isLink(arguments.at(i)))
                return arguments.at(i);
            continue;
        }
        bool valueAttached = false;
        if (const QtOption* option = qtOption(argument, &valueAttached)) {
            if (option->takesValue && !valueAttached)
                ++i;
            continue;
        }
        return arguments.at(i);
    }
    return std::nullopt;
}

}  // namespace quillmoor::ProgramUsage
