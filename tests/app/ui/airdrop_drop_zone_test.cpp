/*
 * Checks the drop zone's texts, brightness, wave animation and painted symbol. Availability picks
 * the texts, while being targeted picks the opacities and sets the waves going, unless the desktop
 * asks for reduced motion. That flag is shared by the whole process, so a test that changes it
 * holds a SystemFlags for its duration. Colours are read from a black canvas, where white at some
 * opacity shows as that share of 255.
 */
#include <gtest/gtest.h>

#include <QtGui/QAccessible>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/ui/airdrop_drop_zone.h"
#include "app/ui/view_environment.h"

namespace quillmoor {
namespace {

// Restores the desktop's flags a test changed.
struct SystemFlags {
    // Taken at construction and put back by the destructor. The tests declare it before their
    // widgets, so it is destroyed after them and no zone is left to react to the restored flags.
    SystemAccessibilityFlags saved = SystemAccessibility::shared().flags();
    ~SystemFlags() { SystemAccessibility::shared().setFlags(saved); }
    void reduceMotion(bool on) {
        // Starts from the saved flags each time, so the desktop's other settings stay as they were
        // found.
        SystemAccessibilityFlags flags = saved;
        flags.reduceMotion = on;
        SystemAccessibility::shared().setFlags(flags);
    }
};

QImage onCanvas(QWidget* widget) {
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    // DrawChildren without DrawWindowBackground keeps the window's own background from covering
    // the black that the colour checks count on.
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(AirDropDropZone, TextsFollowAvailabilityOnly) {
    const struct {
        bool targeted;
        bool available;
        const char* title;
        const char* subtitle;
    } cases[] = {
        {false, true, "Drop to send with KDE Connect", "Choose a nearby device next"},
        {true, true, "Drop to send with KDE Connect", "Choose a nearby device next"},
        {false, false, "Sending to a device is unavailable", "Start KDE Connect with a paired device nearby"},
        {true, false, "Sending to a device is unavailable", "Start KDE Connect with a paired device nearby"},
    };
    for (const auto& c : cases) {
        AirDropDropZone zone(c.targeted, c.available);
        EXPECT_EQ(zone.titleLabel()->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(zone.subtitleLabel()->text(), QString::fromUtf8(c.subtitle));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&zone);
        EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromUtf8(c.title));
        EXPECT_EQ(accessible->text(QAccessible::Description), QString::fromUtf8(c.subtitle));
        // The labels aren't offered as children, so a screen reader doesn't meet the same texts
        // again below the zone.
        EXPECT_EQ(accessible->childCount(), 0);
    }
    AirDropDropZone zone(false, true);
    zone.setAvailable(false);
    EXPECT_EQ(zone.titleLabel()->text(), QStringLiteral("Sending to a device is unavailable"));
}

TEST(AirDropDropZone, TargetedBrightensBackgroundAndCircle) {
    SystemFlags system;
    // Set explicitly, or the waves would stay still on a desktop that reduces motion.
    system.reduceMotion(false);
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* zone = new AirDropDropZone(false, false, &root);
    layout->addWidget(zone);
    root.resize(360, 40);
    root.show();
    // Applies the layout at once instead of waiting for events, so the sizes below are final. The
    // 40 asked for is less than the zone's least height of 60.
    layout->activate();
    EXPECT_GE(zone->height(), 60);
    EXPECT_EQ(zone->width(), 360);
    EXPECT_DOUBLE_EQ(zone->backgroundOpacity(), 0.04);
    EXPECT_DOUBLE_EQ(zone->circleOpacity(), 0.08);
    QImage image = onCanvas(zone);
    // This point near the right edge shows background alone: 0.04 × 255 is about 10, and 0.08
    // gives about 20 once targeted.
    EXPECT_NEAR(image.pixelColor(zone->width() - 10, zone->height() / 2).red(), 10, 1);
    EXPECT_FALSE(zone->wavesAnimating());
    // Unavailable yet targeted: the targeted look all the same.
    zone->setTargeted(true);
    EXPECT_DOUBLE_EQ(zone->backgroundOpacity(), 0.08);
    EXPECT_DOUBLE_EQ(zone->circleOpacity(), 0.16);
    image = onCanvas(zone);
    EXPECT_NEAR(image.pixelColor(zone->width() - 10, zone->height() / 2).red(), 20, 1);
    EXPECT_TRUE(zone->wavesAnimating());
    EXPECT_TRUE(zone->litWave());
    // A subtitle that needs two lines makes the zone taller.
    EXPECT_TRUE(zone->hasHeightForWidth());
    // At 600 the subtitle fits on one line; at 150 it wraps.
    EXPECT_LE(zone->heightForWidth(600), 60);
    EXPECT_GT(zone->heightForWidth(150), 60);
}

TEST(AirDropDropZone, TheSystemsReduceMotionStillsTheWavesButThePreviewDoesNot) {
    SystemFlags system;
    QWidget root;
    ViewContext context;
    ViewContext::attach(&root, &context);
    context.setPreview(QuillmoorAccessibilityPreview{false, false, true});
    auto* zone = new AirDropDropZone(true, true, &root);
    root.show();
    // The preview's last flag stays true throughout, yet the waves run as soon as the desktop's
    // flag is off.
    system.reduceMotion(false);
    EXPECT_TRUE(zone->wavesAnimating());
    EXPECT_TRUE(zone->litWave());
    // The zone on show has to follow the change by itself, and only the motion goes: the targeted
    // background stays at 0.08.
    system.reduceMotion(true);
    EXPECT_FALSE(zone->wavesAnimating());
    EXPECT_FALSE(zone->litWave());
    EXPECT_DOUBLE_EQ(zone->backgroundOpacity(), 0.08);
}

TEST(AirDropDropZone, TheWavesLightInTurn) {
    QImage image(30, 30, QImage::Format_ARGB32_Premultiplied);
    const auto litPixels = [&](std::optional<int> lit, double radius) {
        image.fill(Qt::black);
        QPainter painter(&image);
        AirDropDropZone::paintSymbol(painter, QRectF(0, 0, 30, 30), Qt::white, lit);
        painter.end();
        // A point on the arc's middle, 45° up from the dot.
        const QPointF origin(5, 25);
        const double r = radius * 2;
        // Radii are doubled for the 30-pixel square, and 0.7071 is the cosine of 45°. For 8.75 the
        // distance is 17.5, which leads from (5, 25) to about (17, 13).
        return image.pixelColor(QPointF(origin.x() + r * 0.7071, origin.y() - r * 0.7071).toPoint()).red();
    };
    EXPECT_GT(litPixels(std::nullopt, 8.75), 200);
    // With no wave chosen the outer arc is bright. Choosing wave 1 keeps it so, while choosing
    // wave 0 dims it and lights the inner arc at 5.5.
    EXPECT_GT(litPixels(1, 8.75), 200);
    EXPECT_LT(litPixels(0, 8.75), 120);
    EXPECT_GT(litPixels(0, 5.5), 200);
}

}  // namespace
}  // namespace quillmoor
