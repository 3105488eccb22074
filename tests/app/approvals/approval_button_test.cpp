#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "app/views/approvals/approval_button.h"
#include "app/ui/quillmoor_theme.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

namespace T = QuillmoorTheme;
using Role = ApprovalButtonRole;

QImage background(Role role, bool multiline, bool highContrast, qreal ratio) {
    QImage image(QSize(120, 28) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    ApprovalButtonStyle::paintBackground(painter, QRectF(0, 0, 120, 28), role, multiline, highContrast);
    painter.end();
    const QString folder = QDir::temp().filePath(u"quillmoor-approval-views"_s);
    QDir().mkpath(folder);
    image.save(QDir(folder).filePath(u"button-%1-%2-%3@%4x.png"_s.arg(int(role)).arg(multiline).arg(highContrast).arg(ratio)));
    return image;
}

TEST(ApprovalButtonStyle, ChromeByRoleAndMode) {
    EXPECT_TRUE(ApprovalButtonStyle::chrome(Role::allow, false, false).prominent);
    EXPECT_TRUE(ApprovalButtonStyle::chrome(Role::safe, false, false).prominent);
    for (Role role : {Role::flagged, Role::deny, Role::quiet})
        EXPECT_FALSE(ApprovalButtonStyle::chrome(role, false, false).prominent);
    EXPECT_EQ(ApprovalButtonStyle::chrome(Role::deny, true, false).actionHeight, 24);
    EXPECT_EQ(ApprovalButtonStyle::chrome(Role::deny, false, false).actionHeight, 28);
    const QuillmoorButtonChrome row = ApprovalButtonStyle::chrome(Role::allow, true, true);
    EXPECT_EQ(row.kind, QuillmoorButtonKind::row);
    EXPECT_FALSE(row.prominent);
    EXPECT_EQ(row.actionHeight, 28);
    EXPECT_EQ(ApprovalButtonStyle::fill(Role::allow, true, false), T::withOpacity(T::text(), 0.12));
    EXPECT_EQ(ApprovalButtonStyle::fill(Role::deny, true, false), T::elevated());
}

TEST(ApprovalButtonStyle, FlaggedTintAndBorderRendered) {
    for (qreal ratio : {1.0, 2.0}) {
        const QImage plain = background(Role::flagged, false, false, ratio);
        const QImage strong = background(Role::flagged, false, true, ratio);
        ASSERT_EQ(plain.size(), QSize(120, 28) * ratio);
        const QPoint centre = QPoint(60, 14) * ratio;
        EXPECT_NEAR(qAlpha(plain.pixel(centre)), 0.12 * 255, 2);
        EXPECT_NEAR(qAlpha(strong.pixel(centre)), 0.32 * 255, 2);
        // The border sits inside the edge, stronger than the tint.
        const QPoint edge = QPoint(60, 0) * ratio;
        EXPECT_GT(qAlpha(plain.pixel(edge)), qAlpha(plain.pixel(centre)) + 60);
        // Multiline flagged: the elevated fill, no tint and no border.
        const QImage row = background(Role::flagged, true, false, ratio);
        EXPECT_EQ(QColor::fromRgba(row.pixel(centre)).rgb(), T::elevated().rgb());
        EXPECT_EQ(qAlpha(row.pixel(edge)), qAlpha(row.pixel(centre)));
    }
}

TEST(ApprovalButton, DisabledKeepsItsRolesLook) {
    ApprovalButton button(u"Run anyway"_s, Role::flagged, true);
    button.resize(button.sizeHint());
    button.setEnabled(false);
    EXPECT_FALSE(button.chromeState().enabled);
    EXPECT_EQ(button.chrome().actionHeight, 24);
    QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    button.render(&image);
    EXPECT_GT(qAlpha(image.pixel(image.width() / 2, 0)), 100) << "the border stays";
}

}  // namespace
}  // namespace quillmoor
