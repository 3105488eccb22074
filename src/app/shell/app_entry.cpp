#include "app/shell/app_entry.h"

#include <cstdio>

#include <QtWidgets/QApplication>

namespace quillmoor {

int runQuillmoor(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmoor"));
    // The desktop shell (status item, panel and store) is not built yet.
    std::fputs("Quillmoor: the desktop shell is not available in this build yet.\n", stderr);
    return 0;
}

}  // namespace quillmoor
