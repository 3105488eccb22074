/*
 * Pins down the agents' marks: their paths, pen widths, tile opacities, spoken names and painted
 * pixels. The shape functions are checked first as plain geometry, without a widget; later tests
 * render an AgentMark into an image and read single pixels. An installed app's icon takes the
 * place of the drawn mark, so the fixture points the system data folder at an empty place and
 * clears the icon cache, and the last test installs an entry on purpose.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <QtGui/QAccessible>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>

#include "app/ui/agent_app_icon.h"
#include "app/ui/agent_mark.h"
#include "app/sources/view_pictures.h"
#include "app/ui/quillmoor_theme.h"
#include "core/sessions/agent.h"
#include "support/temp_home.h"

namespace quillmoor {
namespace {

using namespace Qt::StringLiterals;
namespace S = AgentMarkShapes;

// Marks drawn with no agent app installed anywhere.
class AgentMarkTest : public ::testing::Test {
protected:
    // Nothing here creates the folder named, so no system app is found in it. The cache is cleared
    // after the change, because an icon remembered from an earlier test would otherwise still be
    // used.
    void SetUp() override {
        m_dirs = qgetenv("XDG_DATA_DIRS");
        m_hadDirs = qEnvironmentVariableIsSet("XDG_DATA_DIRS");
        qputenv("XDG_DATA_DIRS", (m_home.path() + u"/system"_s).toUtf8());
        AgentAppIcon::clearCacheForTesting();
    }
    void TearDown() override {
        if (m_hadDirs)
            qputenv("XDG_DATA_DIRS", m_dirs);
        else
            qunsetenv("XDG_DATA_DIRS");
        AgentAppIcon::clearCacheForTesting();
    }

    testing::TempHome m_home;
    QByteArray m_dirs;
    bool m_hadDirs = false;
};

// Turns a path into its straight strokes by pairing each line element with the point before it.
// The jump to a new subpath is a move element, so it yields no line: move, line, move, line gives
// two strokes.
QList<QLineF> strokes(const QPainterPath& path) {
    QList<QLineF> lines;
    for (int i = 0; i + 1 < path.elementCount(); ++i)
        if (path.elementAt(i + 1).isLineTo())
            lines << QLineF(QPointF(path.elementAt(i)), QPointF(path.elementAt(i + 1)));
    return lines;
}

TEST_F(AgentMarkTest, TheSparkHasTenRaysAlternatelyLongAndShortFromAnEmptyCentre) {
    const QRectF frame(0, 0, 100, 100);
    const QPainterPath spark = S::claudeSpark(frame);
    const QList<QLineF> rays = strokes(spark);
    ASSERT_EQ(rays.size(), 10);
    // Ten lines could also be one joined zigzag; ten moves show that each ray starts afresh.
    int moves = 0;
    for (int i = 0; i < spark.elementCount(); ++i)
        moves += spark.elementAt(i).isMoveTo();
    EXPECT_EQ(moves, 10) << "each ray is its own stroke";
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        // In a frame of 100 the rays begin 8 from the centre. Even ones reach 50, the edge of the
        // frame, and odd ones 36, which is 0.72 of that.
        EXPECT_NEAR(QLineF(frame.center(), rays[k].p1()).length(), 8, 1e-9);
        EXPECT_NEAR(QLineF(frame.center(), rays[k].p2()).length(), k % 2 == 0 ? 50 : 36, 1e-9);
        // Clockwise from straight up in steps of 36°.
        const double expected = std::fmod(90 - 36.0 * k + 720, 360);
        // QLineF measures angles counter-clockwise from three o'clock, so a clockwise step
        // subtracts. Adding 720 keeps the value positive for fmod: k = 3 gives 90 - 108 + 720 =
        // 702, which becomes 342.
        EXPECT_NEAR(rays[k].angle(), expected, 1e-6);
    }
}

TEST_F(AgentMarkTest, ThePromptIsAChevronAndAnUnderscore) {
    const QPainterPath prompt = S::codexPrompt(QRectF(10, 20, 50, 40));
    // Move, line, line for the chevron, then move, line for the underscore. In this frame the tip
    // lies at 10 + 0.38 × 50 = 29, half way down, and the underscore runs along the bottom from 10
    // + 0.56 × 50 = 38 to the right edge at 60.
    ASSERT_EQ(prompt.elementCount(), 5);
    EXPECT_EQ(QPointF(prompt.elementAt(0)), QPointF(10, 20));
    EXPECT_EQ(QPointF(prompt.elementAt(1)), QPointF(29, 40));
    EXPECT_EQ(QPointF(prompt.elementAt(2)), QPointF(10, 60));
    EXPECT_TRUE(prompt.elementAt(3).isMoveTo());
    EXPECT_EQ(QPointF(prompt.elementAt(3)), QPointF(38, 60));
    EXPECT_EQ(QPointF(prompt.elementAt(4)), QPointF(60, 60));
}

TEST_F(AgentMarkTest, StrokesNeverFallBelowOnePointTwo) {
    // The widths fit a share of the size with a floor. For Claude 0.085 × 20 is 1.7, while 0.085 ×
    // 14 is 1.19 and is raised to 1.2. For Codex 0.075 × 40 is 3.0, and size 16 meets the floor
    // exactly. OpenCode has 1.45 at both sizes.
    const struct {
        Agent agent;
        double size;
        double width;
    } cases[] = {
        {Agent::claude, 8, 1.2},   {Agent::claude, 14, 1.2},  {Agent::claude, 20, 1.7},
        {Agent::codex, 10, 1.2},   {Agent::codex, 16, 1.2},   {Agent::codex, 40, 3.0},
        {Agent::opencode, 8, 1.45}, {Agent::opencode, 64, 1.45},
    };
    for (const auto& c : cases) {
        const QPen pen = S::glyphPen(c.agent, c.size);
        EXPECT_NEAR(pen.widthF(), c.width, 1e-9) << toRaw(c.agent).toStdString() << " " << c.size;
        EXPECT_GE(pen.widthF(), 1.2);
        EXPECT_EQ(pen.capStyle(), Qt::RoundCap);
    }
    EXPECT_EQ(S::glyphPen(Agent::claude, 14).joinStyle(), Qt::MiterJoin);
    EXPECT_EQ(S::glyphPen(Agent::codex, 14).joinStyle(), Qt::RoundJoin);
}

TEST_F(AgentMarkTest, GlyphFramesAndTiles) {
    const QRectF square(0, 0, 50, 50);
    // Glyphs are centred on the tile: 0.56 × 50 = 28 leaves 11 on each side, and the prompt takes
    // half the width and 0.4 of the height.
    EXPECT_EQ(S::glyphFrame(Agent::claude, square), QRectF(11, 11, 28, 28));
    EXPECT_EQ(S::glyphFrame(Agent::codex, square), QRectF(12.5, 15, 25, 20));
    // The code sign keeps its size on a large tile.
    const QRectF big = S::glyphFrame(Agent::opencode, QRectF(0, 0, 64, 64));
    const QRectF small = S::glyphFrame(Agent::opencode, QRectF(0, 0, 20, 20));
    EXPECT_EQ(big.size(), small.size());
    EXPECT_EQ(big.center(), QPointF(32, 32));
    // The tolerance leaves room for an alpha kept in steps of 1/255, about 0.004.
    EXPECT_NEAR(S::tileColor(Agent::claude).alphaF(), 0.16, 0.005);
    EXPECT_NEAR(S::tileColor(Agent::codex).alphaF(), 0.08, 0.005);
    EXPECT_NEAR(S::tileColor(Agent::opencode).alphaF(), 0.08, 0.005);
}

TEST_F(AgentMarkTest, ScreenReadersHearTheAgent) {
    AgentMark mark(Agent::claude, 14);
    EXPECT_EQ(mark.size(), QSize(14, 14));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&mark);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), u"Claude"_s);
    // The interface fetched before the change is asked again, so the name has to follow the mark's
    // present agent.
    mark.setAgent(Agent::opencode);
    EXPECT_EQ(accessible->text(QAccessible::Name), u"OpenCode"_s);
    EXPECT_EQ(AgentMark::accessibleLabel(Agent::codex), u"Codex"_s);
}

TEST_F(AgentMarkTest, DrawnMarksPictures) {
    QWidget sheet;
    auto* layout = new QHBoxLayout(&sheet);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(10);
    for (const double size : {10.0, 14.0, 20.0, 32.0, 64.0})
        for (const Agent agent : {Agent::claude, Agent::codex, Agent::opencode})
            layout->addWidget(new AgentMark(agent, size, &sheet), 0, Qt::AlignVCenter);
    testing::savePictures(sheet, u"agent-marks"_s);

    // A 64-point Claude mark: the tile around the spark, the top ray in white, the tile
    // between two rays.
    AgentMark claude(Agent::claude, 64);
    const QImage image = testing::picture(claude, 1);
    EXPECT_EQ(image.size(), QSize(64, 64));
    // The glyph's frame starts about 14 points down, so at 4 this pixel shows bare tile. Full red
    // at 0.16 opacity over black comes to about 41.
    const QColor tile = image.pixelColor(32, 4);
    EXPECT_NEAR(tile.red(), int(std::round(255 * 0.16)), 3);
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black)) << "rounded corner";
    EXPECT_GT(image.pixelColor(32, 16).red(), 200) << "the top ray";
    EXPECT_NEAR(image.pixelColor(37, 15).red(), tile.red(), 3) << "between the first two rays";
}

TEST_F(AgentMarkTest, AnInstalledAppsIconIsStretchedToTheMark) {
    const QString iconPath = m_home.path() + u"/codex.png"_s;
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::blue);
    ASSERT_TRUE(icon.save(iconPath));
    QDir().mkpath(m_home.path() + u"/.local/share/applications"_s);
    QFile entry(m_home.path() + u"/.local/share/applications/com.openai.codex.desktop"_s);
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Codex\nIcon=" + iconPath.toUtf8() + "\n");
    // Closing flushes the entry to disk. It has to be there before the icon is first looked up,
    // since a miss is remembered.
    entry.close();
    AgentMark mark(Agent::codex, 30);
    // A 30-point mark at scale 2 is 60 pixels wide, so the 16-pixel icon has to be enlarged to
    // reach the corners.
    const QImage image = testing::picture(mark, 2);
    EXPECT_EQ(image.size(), QSize(60, 60));
    // The whole square, corners included: no tile, no clipping.
    for (const QPoint p : {QPoint(0, 0), QPoint(59, 59), QPoint(30, 30)})
        EXPECT_EQ(image.pixelColor(p), QColor(Qt::blue)) << p.x() << "," << p.y();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&mark)->text(QAccessible::Name), u"Codex"_s);
}

}  // namespace
}  // namespace quillmoor
