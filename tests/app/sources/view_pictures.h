#pragma once

// Renders a view as a PNG at one and two pixels per point on the notch's black, for
// looking at, and hands the pictures back for pixel checks.

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "app/ui/quillmoor_theme.h"

namespace quillmoor::testing {

inline QString pictureFolder() {
#ifdef QUILLMOOR_GALLERY_DIR
    const QString folder = QStringLiteral(QUILLMOOR_GALLERY_DIR);
#else
    // A folder of this run's own: another run of the suite on the machine uses its own.
    const QString folder = QDir::tempPath() + QStringLiteral("/quillmoor-gallery-") +
                           QString::number(QCoreApplication::applicationPid());
#endif
    QDir().mkpath(folder);
    return folder;
}

// Lays `widget` out at `width` and renders it: at `height` when given (a pane that
// scrolls fills what the panel gives it), else at its own height for that width.
inline QImage picture(QWidget& widget, qreal dpr, int width = -1, int height = -1) {
    widget.ensurePolished();
    if (width > 0 && height > 0) {
        widget.resize(width, height);
    } else if (width > 0) {
        const int height = widget.hasHeightForWidth() ? widget.heightForWidth(width) : widget.sizeHint().height();
        widget.resize(width, height);
    } else {
        widget.resize(widget.sizeHint());
    }
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.show();
    QApplication::processEvents();
    QImage image(widget.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(QuillmoorTheme::notch());
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Renders at 1× and 2× into "<name>@1x.png" and "<name>@2x.png"; returns the 1× picture.
inline QImage savePictures(QWidget& widget, const QString& name, int width = -1, int height = -1) {
    QImage first;
    for (const qreal dpr : {1.0, 2.0}) {
        QImage image = picture(widget, dpr, width, height);
        image.save(pictureFolder() + QStringLiteral("/%1@%2x.png").arg(name).arg(int(dpr)));
        if (dpr == 1.0)
            first = image;
    }
    return first;
}

}  // namespace quillmoor::testing
