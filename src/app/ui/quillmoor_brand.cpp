#include "app/ui/quillmoor_brand.h"

#include <cmath>

#include <QtCore/QFileInfo>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>

#include "core/foundation/paths.h"

namespace quillmoor {

namespace QuillmoorBrand {

namespace {

constexpr double kSmallLimit = 32;

QString brandFileIn(const QString& folder, double height) {
    return folder
           + (height <= kSmallLimit ? QStringLiteral("/Brand/quillmoor-mark-small.png")
                                    : QStringLiteral("/Brand/quillmoor-mark-full.png"));
}

QString fileFor(double height) {
    return brandFileIn(paths::resourcesDirectory(), height);
}

// Two loaded pictures that are not the same picture.
bool brandMarksDistinct(const QImage& small, const QImage& full) {
    return !small.isNull() && !full.isNull() && small != full;
}

const QImage& loaded(bool small) {
    // Each picture is read once; a missing one stays missing for the run.
    static const QImage smallMark = [] {
        const auto path = markPath(kSmallLimit);
        return path ? QImage(*path) : QImage();
    }();
    static const QImage fullMark = [] {
        const auto path = markPath(kSmallLimit + 1);
        return path ? QImage(*path) : QImage();
    }();
    return small ? smallMark : fullMark;
}

}  // namespace

QColor midnight() { return QColor(10, 10, 11); }

std::optional<QString> markPath(double height) {
    const QString file = fileFor(height);
    if (!QFileInfo(file).isFile())
        return std::nullopt;
    return file;
}

bool resourcesValid() {
    return brandMarksDistinct(loaded(true), loaded(false));
}

bool resourcesValid(const QString& resourcesFolder) {
    const QString small = brandFileIn(resourcesFolder, kSmallLimit);
    const QString full = brandFileIn(resourcesFolder, kSmallLimit + 1);
    if (!QFileInfo(small).isFile() || !QFileInfo(full).isFile())
        return false;
    return brandMarksDistinct(QImage(small), QImage(full));
}

QImage mark(double height) { return loaded(height <= kSmallLimit); }

}  // namespace QuillmoorBrand

QuillmoorBrandMark::QuillmoorBrandMark(double height, QWidget* parent)
    : QWidget(parent), m_height(height), m_image(QuillmoorBrand::mark(height)) {
    setAccessibleName(QStringLiteral("Quillmoor"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (m_image.isNull())
        hide();
}

QSizeF QuillmoorBrandMark::markSize() const {
    if (m_image.isNull() || m_image.height() == 0)
        return {0, 0};
    return {m_height * m_image.width() / m_image.height(), m_height};
}

QSize QuillmoorBrandMark::sizeHint() const {
    const QSizeF size = markSize();
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void QuillmoorBrandMark::paintEvent(QPaintEvent*) {
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF size = markSize();
    painter.drawImage(QRectF((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height()),
                      m_image);
}

}  // namespace quillmoor

#include "moc_quillmoor_brand.cpp"
