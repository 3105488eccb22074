/*
 * Checks a row of agent badges: its count texts, spoken texts, drawing, clicks and focus reports.
 * Tests pass badges and a hand-made layout to setBadges, then read the resulting cells or sample
 * pixels of a rendered picture. The layout decides how numbers are drawn, while the spoken texts
 * carry the exact count whatever the layout says. Focus is reported together with a notice id, so
 * the order of those reports is checked as well as their content.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QLocale>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include "app/views/inbox/agent_badge_group.h"
#include "app/ui/quillmoor_theme.h"

using namespace quillmoor;
using Badge = AgentNotificationBadge;
using Numerals = CrownBadgeLayout::Numerals;

namespace {

Badge badge(Agent agent, qint64 count, Badge::Tone tone = Badge::Tone::needsYou, bool watched = false) {
    return Badge{agent, count, tone, watched};
}

// Sets numerals and cell widths by hand, so the tests do not depend on how a real layout measures
// text.
CrownBadgeLayout layout(Numerals numerals, QList<double> widths) {
    CrownBadgeLayout result;
    result.numerals = numerals;
    result.cellWidths = widths;
    return result;
}

// The default locale is shared by the whole process and decides digit grouping, so 1234 reads
// "1,234" on any machine. It is set back to the system locale afterwards so that later tests are
// not affected.
class EnglishLocale : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

using AgentBadgeGroupTest = EnglishLocale;

// Draws at twice the size, so a position in points must be doubled to find its pixel. Just the
// children are drawn, on solid black, which means that a pixel nobody painted stays exactly black
// and can be tested for.
QImage render(AgentBadgeGroup& group, const QString& name) {
    group.resize(group.sizeHint());
    QImage image(group.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::black);
    group.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QString folder = QDir::temp().filePath(QStringLiteral("quillmoor-badges"));
    QDir().mkpath(folder);
    image.save(folder + u'/' + name + QStringLiteral(".png"));
    return image;
}

TEST_F(AgentBadgeGroupTest, CountTexts) {
    EXPECT_EQ(AgentBadgeGroup::countText(99, Numerals::abbreviated), QStringLiteral("99"));
    // Abbreviation starts at 100: 99 is still written out, while 100 becomes "99+".
    EXPECT_EQ(AgentBadgeGroup::countText(100, Numerals::abbreviated), QStringLiteral("99+"));
    EXPECT_EQ(AgentBadgeGroup::countText(1234, Numerals::full), QStringLiteral("1,234"));
}

TEST_F(AgentBadgeGroupTest, SpokenTextsCarryTheExactCount) {
    // Speech never abbreviates: 102 stays 102 where a badge would show "99+". A count of one takes
    // the singular.
    EXPECT_EQ(AgentBadgeGroup::valueText(102), QStringLiteral("102 sessions needing you or with unseen updates"));
    EXPECT_EQ(AgentBadgeGroup::valueText(1), QStringLiteral("1 session needing you or with unseen updates"));
    EXPECT_EQ(AgentBadgeGroup::help(badge(Agent::claude, 102)),
              QStringLiteral("Claude Code: 102 sessions needing you or with unseen updates. Open Inbox"));
    EXPECT_EQ(AgentBadgeGroup::help(badge(Agent::claude, 1)),
              QStringLiteral("Claude Code: 1 session needing you or with unseen updates. Open Inbox"));
    EXPECT_EQ(AgentBadgeGroup::hint(badge(Agent::codex, 3, Badge::Tone::finished, true)),
              QStringLiteral("Open Inbox. Finished updates. Watching, no alerts"));
    EXPECT_EQ(AgentBadgeGroup::hint(badge(Agent::codex, 3, Badge::Tone::needsYou)),
              QStringLiteral("Open Inbox. Needs you"));
}

TEST_F(AgentBadgeGroupTest, GlyphsDrawOnlyMarksYetSpeakTheCount) {
    AgentBadgeGroup group;
    // Glyph mode draws no numbers, so the name, spoken value and tooltip are the places left where
    // the count can be learned.
    group.setBadges({badge(Agent::claude, 102), badge(Agent::codex, 1, Badge::Tone::failed)},
                    layout(Numerals::glyphs, {18, 18}), std::nullopt);
    ASSERT_EQ(group.cells().size(), 2);
    AgentBadgeCell* claude = group.cells().at(0);
    EXPECT_EQ(claude->accessibleName(), QStringLiteral("Claude Code"));
    EXPECT_EQ(claude->spokenValue(), QStringLiteral("102 sessions needing you or with unseen updates"));
    EXPECT_EQ(claude->accessibleDescription(), QStringLiteral("Open Inbox. Needs you"));
    EXPECT_EQ(claude->toolTip(), QStringLiteral("Claude Code: 102 sessions needing you or with unseen updates. Open Inbox"));
    EXPECT_EQ(group.cells().at(1)->spokenValue(), QStringLiteral("1 session needing you or with unseen updates"));
    const QImage glyphs = render(group, QStringLiteral("glyphs"));
    // No capsule: nothing drawn above the 14-point mark's top edge.
    const int glyphTop = int((group.height() - 14) / 2.0 * 2);
    // Scans one pixel row, 4 pixels or 2 points above the mark. With a height of 26, for example,
    // the mark would start at (26 - 14) / 2 = 6 points, pixel 12, and the row scanned would be 8.
    for (int x = 0; x < glyphs.width(); ++x)
        ASSERT_EQ(glyphs.pixelColor(x, glyphTop - 4), QColor(Qt::black)) << x;

    group.setBadges({badge(Agent::claude, 100), badge(Agent::codex, 4, Badge::Tone::finished, true),
                     badge(Agent::opencode, 2, Badge::Tone::stopped)},
                    layout(Numerals::abbreviated, {34, 26, 26}), std::nullopt);
    const QImage counts = render(group, QStringLiteral("abbreviated"));
    // Three cells and the two 6-point gaps between them: 34 + 26 + 26 + 12 = 98. The size hint
    // then adds the overhang on both sides.
    EXPECT_EQ(group.rowWidth(), 34 + 26 + 26 + 2 * 6);
    EXPECT_EQ(group.sizeHint().width(), group.rowWidth() + 2 * AgentBadgeGroup::sideOverhang);
    // The unwatched capsule is a solid accent pill above the mark's upper right corner.
    const double markRight = AgentBadgeGroup::sideOverhang + 34 / 2.0 + 9;
    const double markTop = group.height() / 2.0 - 9;
    // The mark spans 9 points either side of the cell's centre, so in the 34-point cell its right
    // edge is at 17 + 9 = 26. The sample lies 4.5 points further right and 2 below the mark's top,
    // doubled for pixels. The exact colour match needs a spot of flat fill, away from smoothed
    // edges and digits.
    const QColor capsule = counts.pixelColor(int((markRight + 6 - 1.5) * 2), int((markTop + 2) * 2));
    EXPECT_EQ(capsule, QuillmoorTheme::accent());
}

TEST_F(AgentBadgeGroupTest, AShortLayoutDoesNotFail) {
    AgentBadgeGroup group;
    // Two badges but a single width. The second cell falls back to 18 points instead of reading
    // past the end of the list, and drawing must cope with it too.
    group.setBadges({badge(Agent::claude, 3), badge(Agent::codex, 4)}, layout(Numerals::full, {26}), std::nullopt);
    EXPECT_EQ(group.cellWidth(1), 18);
    render(group, QStringLiteral("short-layout"));
}

TEST_F(AgentBadgeGroupTest, StoppedIsTheOnlyToneHighContrastChanges) {
    // High contrast must leave these three tones alone; the stopped tone alone moves, from the
    // secondary colour to the full text colour.
    for (const Badge::Tone tone : {Badge::Tone::finished, Badge::Tone::failed, Badge::Tone::needsYou})
        EXPECT_EQ(AgentBadgeGroup::toneColor(tone, true), AgentBadgeGroup::toneColor(tone, false));
    EXPECT_EQ(AgentBadgeGroup::toneColor(Badge::Tone::stopped, false), QuillmoorTheme::secondary());
    EXPECT_EQ(AgentBadgeGroup::toneColor(Badge::Tone::stopped, true), QuillmoorTheme::text());
}

TEST_F(AgentBadgeGroupTest, ClickOpensOnceAndTheOrderNeverFlips) {
    // In a right-to-left window.
    QWidget window;
    // Child widgets inherit the direction of their window unless they set their own, so this would
    // mirror the row if the group did not fix itself to left-to-right.
    window.setLayoutDirection(Qt::RightToLeft);
    AgentBadgeGroup group(&window);
    window.show();
    int opened = 0;
    group.open = [&] { ++opened; };
    group.setBadges({badge(Agent::claude, 1), badge(Agent::codex, 2)}, layout(Numerals::full, {26, 26}),
                    std::nullopt);
    // The window has no layout, so the group is sized by hand, after setBadges because the hint
    // depends on the cells.
    group.resize(group.sizeHint());
    group.show();
    EXPECT_EQ(group.layoutDirection(), Qt::LeftToRight);
    EXPECT_LT(group.cells().at(0)->x(), group.cells().at(1)->x());
    // Clicks the second cell, so the callback has to work from any position, and a full press and
    // release must open just once.
    QTest::mouseClick(group.cells().at(1), Qt::LeftButton);
    EXPECT_EQ(opened, 1);
}

TEST_F(AgentBadgeGroupTest, FocusHoldsTheNoticeAndMovesWithIt) {
    AgentBadgeGroup group;
    QList<std::pair<std::optional<QString>, bool>> reports;
    group.focusChanged = [&](const std::optional<QString>& id, bool focused) { reports.append({id, focused}); };
    group.setBadges({badge(Agent::claude, 1)}, layout(Numerals::full, {26}), QStringLiteral("n1"));
    // Taking the first notice id released the empty one; nothing held focus yet.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.at(0), std::make_pair(std::optional<QString>(), false));
    reports.clear();
    group.resize(group.sizeHint());
    group.show();
    group.activateWindow();
    // Qt delivers keyboard focus to widgets in the active window, so setting focus earlier could
    // go unreported.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&group, 60'000));
    group.cells().at(0)->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.at(0), std::make_pair(std::optional<QString>(QStringLiteral("n1")), true));
    EXPECT_EQ(group.focusedAgent(), Agent::claude);

    // A new notice under focus: the old one is released before the new one is claimed.
    reports.clear();
    // The badge is unchanged and just the notice id moves from n1 to n2. Claiming first would
    // leave both notices held for a moment, so the release has to be the first report.
    group.setBadges({badge(Agent::claude, 1)}, layout(Numerals::full, {26}), QStringLiteral("n2"));
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports.at(0), std::make_pair(std::optional<QString>(QStringLiteral("n1")), false));
    EXPECT_EQ(reports.at(1), std::make_pair(std::optional<QString>(QStringLiteral("n2")), true));

    // Leaving the screen always releases.
    reports.clear();
    group.hide();
    // Hiding may report more than once, so only the last report is compared. The check for an
    // empty list comes first because last() needs at least one entry.
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last(), std::make_pair(std::optional<QString>(QStringLiteral("n2")), false));
}

}  // namespace
