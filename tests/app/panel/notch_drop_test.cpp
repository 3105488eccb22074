/*
 * Follows a drag over the notch from the choice between shelf and sending to the tiles that show
 * it. NotchDropRouter makes the choice and passes it to the ModuleCenter, and NotchDropTargets
 * displays what the center holds. The choice is a static function checked as a table, while the
 * router and target tests use a started center with in-memory preferences. A drag runs through
 * entered and updated to either exited or perform, and both endings clear the targeted state, even
 * when the drop is refused.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QMimeData>
#include <QtGui/QPainter>

#include "app/controllers/modules/module_center.h"
#include "app/controllers/shelf/shelf_controller.h"
#include "app/controllers/shelf/air_drop_sender.h"
#include "app/panel/drop_target_tile.h"
#include "app/panel/notch_drop_router.h"
#include "app/panel/notch_drop_targets.h"
#include "app/ui/airdrop_drop_zone.h"
#include "core/foundation/preferences.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

TEST(NotchDropRouter, ChoosesTheHalfFromThePointerAltTheShelfAndASendingDevice) {
    struct Case {
        double x, width;
        bool alt, shelfOn, canSend;
        ShelfDropTarget expected;
    };
    using enum ShelfDropTarget;
    // The rows fix an order of precedence. Alt sends first of all, then a shelf that is off sends,
    // with or without a device. Only after that does position count, and it needs a device, a
    // width above zero and a pointer past the middle: of 768, 384 is still the shelf and 384.5
    // sends.
    const Case cases[] = {
        {384, 768, false, true, true, shelf},       // the middle stays on the shelf
        {384.5, 768, false, true, true, airDrop},   // just past it sends
        {10, 768, true, true, true, airDrop},       // Alt anywhere sends
        {700, 0, false, true, true, shelf},         // no width never sends by position
        {700, 0, true, true, true, airDrop},
        {10, 768, false, false, true, airDrop},     // the shelf off sends everything
        {700, 768, false, true, false, shelf},      // nothing to send to: the shelf
        {700, 768, true, true, false, airDrop},     // Alt still asks to send
        {10, 768, false, false, false, airDrop},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NotchDropRouter::choose(c.x, c.width, c.alt, c.shelfOn, c.canSend), c.expected)
            << c.x << " of " << c.width << " alt " << c.alt << " shelf " << c.shelfOn << " send " << c.canSend;
}

class NotchDropTest : public ::testing::Test {
protected:
    // Declared ahead of the center, so the temporary home exists before it and is removed after
    // it.
    testing::TempHome m_home;
    Preferences m_defaults = Preferences::inMemory();
    std::unique_ptr<ModuleCenter> m_center;
    std::vector<ModuleNotice> m_notices;

    void SetUp() override {
        m_center = std::make_unique<ModuleCenter>(m_defaults, std::nullopt, [] { return 1.8e9; });
        // Attached before start, so that notices raised while starting are collected too.
        m_center->onNotice = [this](const ModuleNotice& notice) { m_notices.push_back(notice); };
        setShelf(true);
        m_center->start();
    }
    // Stops the center while m_notices still exists. Members are destroyed in reverse order, so
    // the vector that the callback writes to goes before the center does.
    void TearDown() override { m_center->stop(); }

    void setShelf(bool on) {
        // Changes one switch on a copy and hands the whole set back, so the other modules keep
        // their state.
        QuillmoorModuleSettings settings = m_center->settings();
        settings.set(QuillmoorModuleID::shelf, on);
        m_center->setSettings(settings);
    }

    // The pictures are for looking at: no test compares them, and a failed write does not fail the
    // test.
    static void save(const QImage& image, const QString& name) {
        const QString folder = QStringLiteral(QUILLMOOR_GALLERY_DIR);
        QDir().mkpath(folder);
        image.save(folder + u'/' + name + u".png"_s);
    }
};

TEST_F(NotchDropTest, TheRouterFollowsTheDragAndHandsTheDropOver) {
    NotchDropRouter router(*m_center);
    bool alt = false;
    // Captured by reference, so the test can press and release Alt in the middle of a drag; the
    // router asks again on each update.
    router.altHeld = [&alt] { return alt; };
    QMimeData text;
    text.setText(u"hello"_s);
    QMimeData nothing;
    nothing.setData(u"application/x-private"_s, "x");
    EXPECT_TRUE(router.validate(text));
    EXPECT_FALSE(router.validate(nothing));

    router.entered(600, 768);  // nothing to send to: position keeps the shelf
    EXPECT_TRUE(m_center->dropTargeted());
    EXPECT_EQ(m_center->shelf().dropTarget(), ShelfDropTarget::shelf);
    alt = true;
    router.updated(100, 768);
    EXPECT_EQ(m_center->shelf().dropTarget(), ShelfDropTarget::airDrop);
    alt = false;
    router.updated(100, 768);
    EXPECT_EQ(m_center->shelf().dropTarget(), ShelfDropTarget::shelf);
    router.exited();
    EXPECT_FALSE(m_center->dropTargeted());
    EXPECT_EQ(m_center->shelf().dropTarget(), ShelfDropTarget::shelf) << "kept between drags";

    router.entered(100, 768);
    EXPECT_FALSE(router.perform(nothing, 100, 768)) << "nothing to hand over";
    EXPECT_FALSE(m_center->dropTargeted());
    router.entered(100, 768);
    // An accepted drop returns before its content has loaded. The test runs no event loop between
    // this drop and the next, so the load is still pending when the second one arrives.
    EXPECT_TRUE(router.perform(text, 100, 768));
    EXPECT_FALSE(m_center->dropTargeted());
    // The first drop still loads: the next is refused and the targets go away all the same.
    router.entered(100, 768);
    EXPECT_FALSE(router.perform(text, 100, 768));
    EXPECT_FALSE(m_center->dropTargeted());
    ASSERT_FALSE(m_notices.empty());
    EXPECT_EQ(m_notices.back().title, u"Drop still loading"_s);

    // The same text was accepted at the start of the test, so the refusal comes from this hook and
    // not from the content.
    router.dragOutActive = [] { return true; };
    EXPECT_FALSE(router.validate(text)) << "the shelf's own drag is never taken back";
}

TEST_F(NotchDropTest, TheTargetsShowTheShelfAloneOrTheSendingZone) {
    NotchDropTargets targets(*m_center, true);
    targets.resize(700, 120);
    EXPECT_FALSE(targets.shelfTile()->isHidden());
    EXPECT_TRUE(targets.sendTile()->isHidden()) << "no device answers in a test";
    EXPECT_TRUE(targets.sendZone()->isHidden());
    EXPECT_EQ(targets.shelfTile()->content().detail, u"Keep it for later"_s);
    EXPECT_TRUE(targets.shelfTile()->content().targeted);
    EXPECT_EQ(targets.accessibleName(), u"Drop on the shelf."_s);
    // The tile already exists, so the new count has to reach it from the shelf controller without
    // the targets being rebuilt.
    m_center->shelf().setShelf(Shelf(QList<ShelfItem>(3, ShelfItem{})));
    EXPECT_EQ(targets.shelfTile()->content().detail, u"3 kept so far"_s);
    setShelf(false);
    EXPECT_TRUE(targets.shelfTile()->isHidden());
    EXPECT_FALSE(targets.sendZone()->isHidden());
    EXPECT_TRUE(targets.sendZone()->targeted());
    // With the shelf off the zone is shown and targeted although no device answers, in line with
    // the router's table; available is what tells the two situations apart.
    EXPECT_FALSE(targets.sendZone()->available());
}

TEST_F(NotchDropTest, TilesDrawAtBothPixelRatios) {
    struct Case {
        const char* name;
        DropTargetTile::Content content;
        bool highContrast;
        QSize size;
    };
    // The two flags that close each content are targeted and then expanded.
    const Case cases[] = {
        {"drop-tile-shelf-targeted",
         {u"tray.and.arrow.down"_s, u"Shelf"_s, u"Keep it for later"_s, true, false}, false, {340, 64}},
        {"drop-tile-send-idle",
         {u"dot.radiowaves.up.forward"_s, u"KDE Connect"_s, u"Send to a nearby device"_s, false, false}, false,
         {340, 64}},
        {"drop-tile-expanded-contrast",
         {u"tray.and.arrow.down"_s, u"Shelf"_s, u"12 kept so far, and a detail long enough to need its second line"_s,
          false, true},
         true, {340, 160}},
    };
    for (const Case& c : cases) {
        for (const qreal ratio : {1.0, 2.0}) {
            // The image holds device pixels while the painter works in logical units: 340 by 64 at
            // ratio 2 is 680 by 128 pixels.
            QImage image(c.size * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(QColor(0, 0, 0));
            {
                // The inner braces end the painter before the image is saved and its pixels are
                // read.
                QPainter painter(&image);
                DropTargetTile::paint(painter, QRectF(QPointF(), QSizeF(c.size)), c.content, c.highContrast);
            }
            save(image, QString::fromLatin1(c.name) + u"@"_s + QString::number(int(ratio)) + u"x"_s);
            // The badge behind the symbol: the text colour when targeted, a faint white otherwise.
            const QRectF tile = DropTargetTile::tileRect(QRectF(QPointF(), QSizeF(c.size)), c.content.expanded);
            // pixelColor counts device pixels, so the logical point is multiplied by the ratio.
            // Three points in from the padding is near the badge's left edge, which keeps the
            // sample away from the symbol in its middle.
            const QPoint inBadge = QPointF((DropTargetTile::padding + 3) * ratio, tile.center().y() * ratio).toPoint();
            const QColor pixel = image.pixelColor(inBadge);
            if (c.content.targeted) {
                EXPECT_GT(pixel.lightness(), 200) << c.name;
            } else {
                EXPECT_LT(pixel.lightness(), 60) << c.name;
            }
            // Expanded tiles stop at 120 high: the rows above and below stay black.
            if (c.content.expanded) {
                // A tile 120 high centred in 160 leaves 20 rows above it, so row 5 lies outside
                // the tile. At ratio 2 the sample is pixel 340, 10.
                EXPECT_EQ(image.pixelColor(QPoint(int(170 * ratio), int(5 * ratio))), QColor(0, 0, 0)) << c.name;
            }
        }
    }
}

}  // namespace
}  // namespace quillmoor
