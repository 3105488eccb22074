#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>

#include "app/shell/status_glyph.h"

using namespace quillmoor;

namespace {

// The bounds, in points, of the covered pixels of `image` in the rows from `top` down.
QRectF coveredBelow(const QImage& image, double top, double scale) {
    int left = image.width(), right = -1, first = image.height(), last = -1;
    for (int y = int(top * scale); y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).alpha() < 128)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            first = std::min(first, y);
            last = std::max(last, y);
        }
    }
    if (right < 0)
        return {};
    return QRectF(left / scale, first / scale, (right + 1 - left) / scale, (last + 1 - first) / scale);
}

TEST(StatusGlyph, TheGlyphIsAMaskAndItsPillSitsWhereItShouldAtBothScales) {
    const QIcon icon = StatusGlyph::icon();
    EXPECT_TRUE(icon.isMask());
    const QString gallery = QString::fromUtf8(QUILLMOOR_GALLERY_DIR);
    QDir().mkpath(gallery);
    QImage previous;
    for (const double scale : {1.0, 2.0}) {
        const QImage image = icon.pixmap(QSize(18, 18), scale).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(18, 18) * scale);
        // Saved as a light menu bar would tint it, for looking at.
        QImage shown(image.size(), QImage::Format_ARGB32);
        shown.setDevicePixelRatio(scale);
        shown.fill(Qt::white);
        {
            QPainter painter(&shown);
            painter.drawImage(0, 0, StatusGlyph::icon(Qt::black).pixmap(QSize(18, 18), scale).toImage());
        }
        EXPECT_TRUE(shown.save(QDir(gallery).filePath(QStringLiteral("status-glyph@%1x.png").arg(scale)), "PNG"));

        // Below y 12 only the pill is drawn: x 3.5 to 14.5, y 12 to 15.4.
        const QRectF pill = coveredBelow(image, 12, scale);
        const double pixel = 1 / scale;
        EXPECT_NEAR(pill.left(), 3.5, pixel) << scale;
        EXPECT_NEAR(pill.right(), 14.5, pixel) << scale;
        EXPECT_NEAR(pill.top(), 12, pixel) << scale;
        EXPECT_NEAR(pill.bottom(), 15.4, pixel) << scale;

        // The same drawing at both scales, apart from resolution.
        if (!previous.isNull()) {
            const QImage down = image.scaled(previous.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            int differing = 0;
            for (int y = 0; y < down.height(); ++y) {
                for (int x = 0; x < down.width(); ++x)
                    differing += std::abs(down.pixelColor(x, y).alpha() - previous.pixelColor(x, y).alpha()) > 96;
            }
            EXPECT_LE(differing, 6);
        }
        previous = image;
    }
}

}  // namespace
