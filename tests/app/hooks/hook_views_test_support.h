#pragma once

// The real approvals helper and hook script run through the local runner, a wait for a
// condition on the event loop, and the gallery the hook views are rendered into.

#include <functional>
#include <optional>

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "app/controllers/approvals/approval_helper.h"
#include "app/ui/quillmoor_theme.h"
#include "core/hooks/approval_hook_contract.h"
#include "core/approvals/approvals_helper_commands.h"

namespace quillmoor::testing_support {

inline QByteArray resourceBytes(const QString& name) {
    QFile file(QStringLiteral(QUILLMOOR_TEST_FIXTURES "/../../resources/Resources/") + name + u".py");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The shipped helper and hook, run by `python`.
inline ApprovalHelper::Launcher realLauncher(const QString& python) {
    ApprovalHelper::Launcher launcher;
    const QByteArray helper = resourceBytes(ApprovalHelperCommand::resourceName.toString());
    const QByteArray hook = resourceBytes(ApprovalHookContract::resourceName.toString());
    launcher.findPython = [python] { return std::optional<QString>(python); };
    launcher.resource = [helper, hook](QStringView name) -> std::optional<QByteArray> {
        if (name == ApprovalHelperCommand::resourceName)
            return helper;
        if (name == ApprovalHookContract::resourceName)
            return hook;
        return std::nullopt;
    };
    return launcher;
}

// Runs the event loop until `done` holds, at most `seconds`.
inline bool waitUntil(const std::function<bool()>& done, int seconds = 60) {
    QDeadlineTimer deadline(seconds * 1000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Renders `widget` at its size into the gallery as `name`.png and returns the picture.
inline QImage render(QWidget* widget, const QString& name) {
    widget->ensurePolished();
    // Wrapped texts settle their heights over a few layout passes.
    for (int pass = 0; pass < 12; ++pass)
        QApplication::processEvents();
    // On the panel's surface colour, as the views are seen.
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QuillmoorTheme::surface());
    widget->render(&image, QPoint(), QRegion(), widget->isWindow() && widget->autoFillBackground() ? QWidget::DrawWindowBackground | QWidget::DrawChildren : QWidget::DrawChildren);
    QDir().mkpath(QStringLiteral(QUILLMOOR_GALLERY_DIR));
    image.save(QDir(QStringLiteral(QUILLMOOR_GALLERY_DIR)).filePath(name + u".png"));
    return image;
}

}  // namespace quillmoor::testing_support
