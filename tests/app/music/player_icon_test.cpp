/*
 * Checks two small music widgets. An icon for a player it has no picture for must still leave ink
 * on the canvas and speak the label it was given, and the level indicator must change its spoken
 * state and its colour between playing and paused.
 */
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "app/views/music/music_level.h"
#include "app/views/music/player_icon.h"
#include "app/ui/quillmoor_theme.h"

using namespace quillmoor;

namespace {

// Any alpha above zero counts, so faint smoothed edges are included, and an image that was only
// filled with transparent gives 0.
int inkedPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return count;
}

}  // namespace

TEST(PlayerIconTest, AnUnknownPlayerDrawsTheNoteAndSpeaksItsLabel) {
    PlayerIcon icon(QStringLiteral("org.example.NoSuchPlayer"), QStringLiteral("Now playing"));
    EXPECT_FALSE(PlayerIcon::hasOwnIcon(QStringLiteral("org.example.NoSuchPlayer")));
    EXPECT_FALSE(PlayerIcon::hasOwnIcon(QString()));
    EXPECT_EQ(icon.accessibleName(), QStringLiteral("Now playing"));
    EXPECT_EQ(icon.sizeHint(), QSize(18, 18));
    QImage image(36, 36, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without this fill the count could pass on leftover
    // memory.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    PlayerIcon::paint(painter, QRectF(0, 0, 36, 36), QStringLiteral("org.example.NoSuchPlayer"));
    painter.end();
    EXPECT_GT(inkedPixels(image), 0);
}

TEST(MusicLevelTest, PlayingIsBrightAndPausedIsDim) {
    MusicLevel level(false);
    EXPECT_EQ(level.accessibleName(), QStringLiteral("Paused"));
    level.setPlaying(true);
    EXPECT_EQ(level.accessibleName(), QStringLiteral("Playing"));
    EXPECT_EQ(MusicLevel::color(true), QuillmoorTheme::text());
    EXPECT_EQ(MusicLevel::color(false), QuillmoorTheme::tertiary());
}
