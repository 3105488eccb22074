#include "app/controllers/lifecycle/sheet_termination.h"

#include <QtGui/QAction>
#include <QtGui/QKeySequence>
#include <QtWidgets/QDialog>

namespace quillmoor {

namespace {

const char* const kQuitAction = "quillmoor-sheet-quit";

std::function<void()>& quitHook() {
    static std::function<void()> hook;
    return hook;
}

}  // namespace

void allowsApplicationTerminationInSheet(QDialog& sheet) {
    if (sheet.findChild<QAction*>(QString::fromLatin1(kQuitAction), Qt::FindDirectChildrenOnly))
        return;
    // An action, not a widget: the sheet's layout and size stay as they are.
    auto* quit = new QAction(&sheet);
    quit->setObjectName(QString::fromLatin1(kQuitAction));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(quit, &QAction::triggered, &sheet, [] {
        // A copy: the quit may replace the hook while it runs.
        if (const std::function<void()> run = quitHook())
            run();
    });
    sheet.addAction(quit);
}

void setSheetTerminationQuit(std::function<void()> quit) {
    quitHook() = std::move(quit);
}

}  // namespace quillmoor
