/*
 * Checks the strip above the inbox from its smallest parts upwards: the words and tones of a usage
 * gauge, the painted bar, the row that groups gauges by agent, and the strip that combines them
 * with the demo badge and the problem rows. The strip is given a whole state at a time and shows
 * or hides its parts to match, while the curtain reaches it through its parent's view context.
 * Some tests read pixels from rendered pictures, because a fill or an outline cannot be asked for
 * in any other way. The last store test connects the strip's signal to a real store.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <QtGui/QAccessible>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/ui/agent_mark.h"
#include "app/views/sources/inbox_status_strip.h"
#include "app/controllers/sources/live_sources.h"
#include "app/views/sources/source_view_parts.h"
#include "app/views/sources/usage_row.h"
#include "app/sources/view_pictures.h"
#include "app/store/store_test_support.h"
#include "support/temp_home.h"
#include "app/ui/curtain_views.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/view_environment.h"

namespace quillmoor {
namespace {

using namespace Qt::StringLiterals;
namespace T = QuillmoorTheme;

// A fixed time in seconds, so that texts such as "resets in 41m" do not depend on when the test
// runs.
constexpr double kNow = 1'700'000'000;

// resetsIn counts seconds from kNow. Passing nullopt leaves the reset time unset, which is a case
// of its own: the texts then say that it is unknown.
UsageReading reading(Agent agent, UsageWindowKind kind, double used, std::optional<double> resetsIn = 3600) {
    UsageReading r;
    r.agent = agent;
    r.kind = kind;
    r.window.usedPercent = used;
    if (resetsIn)
        r.window.resetsAt = kNow + *resetsIn;
    return r;
}

QColor pixel(const QImage& image, QPointF at) { return image.pixelColor(at.toPoint()); }

// Equal up to the rounding of 8-bit channels.
void expectColour(const QColor& actual, const QColor& expected, const char* what) {
    EXPECT_NEAR(actual.red(), expected.red(), 2) << what;
    EXPECT_NEAR(actual.green(), expected.green(), 2) << what;
    EXPECT_NEAR(actual.blue(), expected.blue(), 2) << what;
}

// The printed percent is rounded but the level is not: 79.5 prints as 80% without a word, while 80
// is High; 89.99 prints as 90% and is still High, while 90 is Near limit. Values above 100 are
// printed as they are.
TEST(UsageGauge, WordsTonesAndOutlineFollowTheUnroundedPercent) {
    const struct {
        double used;
        QString percent;
        std::optional<QString> word;
        QColor tone;
        bool outlined;
    } cases[] = {
        {42, u"42%"_s, std::nullopt, T::secondary(), false},
        {79.5, u"80%"_s, std::nullopt, T::secondary(), false},
        {80, u"80%"_s, u"High"_s, T::text(), false},
        {89.99, u"90%"_s, u"High"_s, T::text(), false},
        {90, u"90%"_s, u"Near limit"_s, T::accent(), true},
        {100, u"100%"_s, u"Limit reached"_s, T::accent(), true},
        {130, u"130%"_s, u"Limit reached"_s, T::accent(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.used);
        EXPECT_EQ(UsageGauge::levelWord(c.used), c.word);
        EXPECT_EQ(UsageGauge::tone(c.used), c.tone);
        EXPECT_EQ(UsageGauge::outlined(c.used), c.outlined);
        const UsageReading r = reading(Agent::claude, UsageWindowKind::fiveHour, c.used, 41 * 60);
        const QString spoken = UsageGauge::spokenText(r, kNow);
        // Without a word its comma has to go too, so both are added together.
        EXPECT_EQ(spoken, u"Claude 5-hour limit, "_s + c.percent + u" used, "_s +
                              (c.word ? *c.word + u", "_s : QString()) + u"resets in 41m"_s);
    }
}

TEST(UsageGauge, TooltipNamesAgentLimitAndReset) {
    // (72 + 4) × 3,600 = 273,600 seconds. An hour later 3d 3h are left, which is what the last
    // check expects.
    const double threeDaysFourHours = (3 * 24 + 4) * 3600;
    EXPECT_EQ(UsageGauge::toolTipText(reading(Agent::codex, UsageWindowKind::weekly, 12, threeDaysFourHours), kNow),
              u"Codex weekly limit, resets in 3d 4h"_s);
    const UsageReading unknown = reading(Agent::claude, UsageWindowKind::fiveHour, 92, std::nullopt);
    EXPECT_EQ(UsageGauge::toolTipText(unknown, kNow), u"Claude 5-hour limit, reset time unknown"_s);
    EXPECT_EQ(UsageGauge::spokenText(unknown, kNow), u"Claude 5-hour limit, 92% used, Near limit, reset time unknown"_s);

    UsageGauge gauge(reading(Agent::codex, UsageWindowKind::weekly, 12, threeDaysFourHours), kNow);
    EXPECT_EQ(gauge.toolTip(), u"Codex weekly limit, resets in 3d 4h"_s);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&gauge);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), u"Codex weekly limit, 12% used, resets in 3d 4h"_s);
    // The gauge is read out as one item, so its parts must not appear as children of their own.
    EXPECT_EQ(accessible->childCount(), 0);
    // Moving the time on has to renew the tooltip as well, not only what is painted.
    gauge.setNow(kNow + 3600);
    EXPECT_EQ(gauge.toolTip(), u"Codex weekly limit, resets in 3d 3h"_s);
}

TEST(UsageBar, TheFillNeverLeavesTheTrack) {
    // Half of 26 is 13, and results are kept between 0 and 26. NaN needs care, because it compares
    // false with both limits and would slip through a plain clamp; here it counts as empty.
    EXPECT_EQ(UsageBar::fillWidth(0.5, 26), 13);
    EXPECT_EQ(UsageBar::fillWidth(1.7, 26), 26);
    EXPECT_EQ(UsageBar::fillWidth(-0.2, 26), 0);
    EXPECT_EQ(UsageBar::fillWidth(std::nan(""), 26), 0);
    EXPECT_EQ(UsageBar::fillWidth(INFINITY, 26), 26);
    for (const double fraction : {1.7, -0.3, std::nan("")}) {
        QImage image(40, 10, QImage::Format_ARGB32_Premultiplied);
        // A new QImage starts with undefined contents, so it is filled before the surroundings can
        // be compared with black.
        image.fill(Qt::black);
        QPainter painter(&image);
        UsageBar::paint(painter, QRectF(7, 3, 26, 4), fraction, T::accent(), false);
        painter.end();
        // The track covers x from 7 to 33, so these columns lie on either side of it and must stay
        // untouched.
        for (int x : {0, 5, 35, 39})
            for (int y = 0; y < 10; ++y)
                EXPECT_EQ(image.pixelColor(x, y), QColor(Qt::black)) << fraction << " " << x << "," << y;
    }
}

TEST(UsageRow, GroupsByAgentInTheFixedOrderAndKeepsReadingOrder) {
    // Two readings of one agent share a single mark.
    UsageRow row({reading(Agent::codex, UsageWindowKind::fiveHour, 30), reading(Agent::codex, UsageWindowKind::weekly, 60)},
                 kNow);
    EXPECT_EQ(row.findChildren<AgentMark*>().size(), 1);
    EXPECT_EQ(row.findChildren<AgentMark*>().first()->agent(), Agent::codex);
    EXPECT_EQ(row.height(), UsageRow::rowHeight);

    // Codex is passed first on purpose: the agents' order on screen is fixed and does not follow
    // the input.
    UsageRow both({reading(Agent::codex, UsageWindowKind::weekly, 60), reading(Agent::claude, UsageWindowKind::fiveHour, 92),
                   reading(Agent::claude, UsageWindowKind::weekly, 40)},
                  kNow);
    both.resize(600, UsageRow::rowHeight);
    // Shown and given its events, so that the layout has placed the children before their
    // positions are read.
    both.show();
    QApplication::processEvents();
    QList<AgentMark*> marks = both.findChildren<AgentMark*>();
    // findChildren() does not promise the order on screen, so the marks are sorted by their x
    // position in the window.
    std::sort(marks.begin(), marks.end(), [](auto* a, auto* b) { return a->mapTo(a->window(), QPoint()).x() < b->mapTo(b->window(), QPoint()).x(); });
    ASSERT_EQ(marks.size(), 2);
    EXPECT_EQ(marks[0]->agent(), Agent::claude);
    EXPECT_EQ(marks[1]->agent(), Agent::codex);
    EXPECT_EQ(marks[0]->markSize(), 14);
    QList<UsageGauge*> gauges = both.gauges();
    std::sort(gauges.begin(), gauges.end(), [](auto* a, auto* b) { return a->mapTo(a->window(), QPoint()).x() < b->mapTo(b->window(), QPoint()).x(); });
    ASSERT_EQ(gauges.size(), 3);
    // Within Claude the five-hour reading stays ahead of the weekly one, as they were passed; the
    // Codex reading comes last although it was passed first.
    EXPECT_EQ(gauges[0]->reading().kind, UsageWindowKind::fiveHour);
    EXPECT_EQ(gauges[1]->reading().kind, UsageWindowKind::weekly);
    EXPECT_EQ(gauges[2]->reading().agent, Agent::codex);
    // The groups sit at the leading edge.
    EXPECT_EQ(marks[0]->mapTo(&both, QPoint()).x(), 0);
}

TEST(InboxStatusStrip, TakesNoRoomWhenNothingApplies) {
    QWidget pane;
    auto* strip = new InboxStatusStrip(&pane);
    strip->setState({});
    // With its parent shown, isVisible() depends on the strip's own choice to hide. Under a hidden
    // parent it would be false in every case.
    pane.show();
    EXPECT_FALSE(strip->isVisible());
    // The fields are, in order, demo mode, usage readings, the current time, this machine's
    // problem and the failing SSH machine's text.
    strip->setState({false, {}, kNow, u"No Python"_s, std::nullopt});
    EXPECT_TRUE(strip->isVisible());
    EXPECT_FALSE(strip->demoBadge()->isVisibleTo(strip));
    EXPECT_NE(strip->problemRow(), nullptr);
    strip->setState({false, {}, kNow, std::nullopt, std::nullopt});
    EXPECT_FALSE(strip->isVisible());
}

TEST(InboxStatusStrip, TheDemoHidesTheProblemAndTheBadgeLeavesIt) {
    InboxStatusStrip strip;
    // Both problems are set here, yet neither may get a row, because the demo takes precedence
    // over them.
    strip.setState({true, {}, kNow, u"No Python 3.9 or later was found on this computer."_s, u"Desk isn’t answering."_s});
    EXPECT_TRUE(strip.demoBadge()->isVisibleTo(&strip));
    EXPECT_FALSE(strip.usageRow()->isVisibleTo(&strip));
    EXPECT_EQ(strip.problemRow(), nullptr);
    EXPECT_EQ(strip.failingSourceRow(), nullptr);
    EXPECT_EQ(strip.demoBadge()->toolTip(), u"Sample data. Click to leave demo."_s);
    EXPECT_EQ(strip.demoBadge()->accessibleName(), u"Sample data, demo mode"_s);
    EXPECT_EQ(strip.demoBadge()->accessibleDescription(), u"Leaves demo mode"_s);
    EXPECT_EQ(strip.demoBadge()->text(), u"Demo"_s);
    int left = 0;
    QObject::connect(&strip, &InboxStatusStrip::leaveDemoRequested, [&] { ++left; });
    // The strip only reports the click; leaving the demo is up to whoever is connected to the
    // signal.
    strip.demoBadge()->click();
    EXPECT_EQ(left, 1);
    const QImage image = testing::savePictures(strip, u"strip-demo"_s, 420);
    // The capsule's surface shows behind the badge's text, at the leading edge.
    expectColour(pixel(image, QPointF(3, strip.demoBadge()->height() / 2.0)), T::surface(), "badge surface");
    // Neither a usage row nor a problem row may add to the height in the demo.
    EXPECT_EQ(strip.height(), std::max(InboxStatusStrip::topRowHeight, strip.demoBadge()->height()) +
                                  InboxStatusStrip::bottomPadding);
}

TEST(InboxStatusStrip, TheProblemPassesTheCurtain) {
    const QString problem = u"No Python 3.9 or later was found on this computer."_s;
    ViewContext context;
    QWidget pane;
    // Attached to the parent before the strip is made; the strip gets its curtain from there and
    // has no setter for it in these tests.
    ViewContext::attach(&pane, &context);
    auto* strip = new InboxStatusStrip(&pane);
    strip->setState({false, {}, kNow, problem, std::nullopt});
    auto* shown = qobject_cast<SymbolLabel*>(strip->problemRow());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text()->text(), problem);
    EXPECT_EQ(shown->glyph()->symbol(), u"exclamationmark.triangle"_s);
    EXPECT_TRUE(shown->text()->textInteractionFlags() & Qt::TextSelectableByMouse);
    testing::savePictures(*strip, u"strip-problem"_s, 420);

    context.setCurtain(Curtain(CurtainLevel::details, {CurtainPane::connections}, std::nullopt));
    // The curtain puts a different widget in the row's place without a new setState(), so the row
    // is fetched again and the earlier pointer is not used any more.
    auto* bar = qobject_cast<CurtainBar*>(strip->problemRow());
    ASSERT_NE(bar, nullptr) << "reveals never apply to fields";
    EXPECT_EQ(bar->label(), u"Hidden"_s);
    // Looks at all labels and not only at the row, so that the text cannot live on in a label that
    // is merely out of sight.
    for (const QLabel* label : strip->findChildren<QLabel*>())
        EXPECT_NE(label->text(), problem);
    testing::savePictures(*strip, u"strip-problem-curtain"_s, 420);
}

// A failing SSH machine has a row of its own under this machine's problem, whichever
// comes first, and passes the curtain the same way.
TEST(InboxStatusStrip, AFailingMachineIsARowOfItsOwnAfterThisMachinesProblem) {
    const QString local = u"No Python 3.9 or later was found on this computer."_s;
    const QString failing = u"desk isn’t answering. ssh: Could not resolve hostname desk"_s;
    ViewContext context;
    QWidget pane;
    ViewContext::attach(&pane, &context);
    auto* strip = new InboxStatusStrip(&pane);
    auto* layout = qobject_cast<QVBoxLayout*>(strip->layout());
    ASSERT_NE(layout, nullptr);
    // The failing machine comes first and this machine's problem second, so the order checked
    // below cannot simply be the order of arrival.
    strip->setState({false, {}, kNow, std::nullopt, failing});
    auto* row = qobject_cast<SymbolLabel*>(strip->failingSourceRow());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text()->text(), failing);
    EXPECT_EQ(strip->problemRow(), nullptr);
    strip->setState({false, {}, kNow, local, failing});
    ASSERT_NE(strip->problemRow(), nullptr);
    // The same widget as before: adding the other row must not rebuild this one.
    EXPECT_EQ(strip->failingSourceRow(), row);
    // Compares places in the layout, which are valid although the pane has not been shown.
    EXPECT_LT(layout->indexOf(strip->problemRow()), layout->indexOf(row));
    testing::savePictures(*strip, u"strip-problem-and-failing-machine"_s, 420);

    context.setCurtain(Curtain(CurtainLevel::details, {CurtainPane::connections}, std::nullopt));
    EXPECT_NE(qobject_cast<CurtainBar*>(strip->failingSourceRow()), nullptr);
    for (const QLabel* label : strip->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(u"desk"_s));
    // With nothing left to say the row is removed and the strip hides, even while the curtain is
    // still drawn.
    strip->setState({false, {}, kNow, std::nullopt, std::nullopt});
    EXPECT_EQ(strip->failingSourceRow(), nullptr);
    EXPECT_FALSE(strip->isVisibleTo(&pane));
}

TEST(InboxStatusStrip, UsagePictures) {
    const double threeDaysFourHours = (3 * 24 + 4) * 3600;
    InboxStatusStrip strip;
    // One reading for each level: 79.5 has no word, 80 is High, 90 is Near limit and 100 is Limit
    // reached.
    strip.setState({false,
                    {reading(Agent::claude, UsageWindowKind::fiveHour, 79.5), reading(Agent::claude, UsageWindowKind::weekly, 80),
                     reading(Agent::codex, UsageWindowKind::fiveHour, 90),
                     reading(Agent::codex, UsageWindowKind::weekly, 100, threeDaysFourHours)},
                    kNow,
                    std::nullopt,
                    std::nullopt});
    EXPECT_FALSE(strip.demoBadge()->isVisibleTo(&strip));
    EXPECT_TRUE(strip.usageRow()->isVisibleTo(&strip));
    const QImage image = testing::savePictures(strip, u"strip-usage"_s, 560);
    QList<UsageGauge*> gauges = strip.usageRow()->gauges();
    ASSERT_EQ(gauges.size(), 4);
    for (UsageGauge* gauge : gauges) {
        const double used = gauge->reading().window.usedPercent;
        // barRect() is in the gauge's own coordinates, so it is moved into the strip's, which are
        // those of the picture.
        const QRectF bar = gauge->barRect().translated(gauge->mapTo(&strip, QPoint()));
        // The fill's tone at the bar's start; the track (white at 0.12 over black) at its end when not full.
        const QColor start = pixel(image, QPointF(bar.left() + 3, bar.center().y()));
        expectColour(start, UsageGauge::tone(used), "fill");
        // From 90 on the bar is outlined, so its end is not compared with the bare track. The
        // expected 31 is 0.12 × 255 = 30.6, rounded.
        if (used < 90) {
            const QColor end = pixel(image, QPointF(bar.right() - 2, bar.center().y()));
            EXPECT_NEAR(end.red(), 31, 2) << used;
        }
        if (used >= 100) {
            const QColor end = pixel(image, QPointF(bar.right() - 2, bar.center().y()));
            expectColour(end, T::accent(), "full bar");
        }
        if (gauge->reading().agent == Agent::codex && gauge->reading().kind == UsageWindowKind::weekly) {
            EXPECT_EQ(gauge->toolTip(), u"Codex weekly limit, resets in 3d 4h"_s);
        }
    }
}

TEST(InboxStatusStrip, ReadsTheStoreAndLeavesTheDemoThroughIt) {
    testing::TempHome home;
    testing::FakeClock clock;
    QuillmoorStore store(true, clock.environment());
    store.setDemoMode(true);
    // Watching is switched off, so that leaving the demo later finds no source on this machine.
    store.live().setThisMac(false);
    store.start();
    ASSERT_TRUE(store.snapshot().has_value());
    const InboxStripState state = InboxStripState::read(store, clock.now);
    EXPECT_TRUE(state.demoMode);
    EXPECT_EQ(state.now, clock.now);
    // Limits are turned into readings for a given time, so both sides have to use the same clock
    // value.
    EXPECT_EQ(state.readings, InboxStripState::readingsOf(store.snapshot()->limits, clock.now));
    // Missing limits give an empty list and not an error, which leaves the usage row without
    // gauges.
    EXPECT_TRUE(InboxStripState::readingsOf(std::nullopt, clock.now).isEmpty());

    InboxStatusStrip strip;
    strip.setState(state);
    int settingsOpened = 0;
    store.onSettings = [&] { ++settingsOpened; };
    // Connected before the click; without this the signal would have no effect on the store.
    QObject::connect(&strip, &InboxStatusStrip::leaveDemoRequested, &store, &QuillmoorStore::leaveDemo);
    strip.demoBadge()->click();
    // No source to go back to: the demo ends and the settings are asked for.
    EXPECT_FALSE(store.demoMode());
    EXPECT_EQ(settingsOpened, 1);
    // The strip does not follow the store by itself here: the state is read again and handed over
    // before the badge goes.
    strip.setState(InboxStripState::read(store, clock.now));
    EXPECT_FALSE(strip.demoBadge()->isVisibleTo(&strip));
    store.stop();
}

TEST(InboxStatusStrip, NearLimitBarIsOutlined) {
    UsageGauge near(reading(Agent::codex, UsageWindowKind::fiveHour, 90), kNow);
    UsageGauge high(reading(Agent::codex, UsageWindowKind::fiveHour, 80), kNow);
    // No layout holds these gauges, so each is given its preferred size before it is drawn.
    near.resize(near.sizeHint());
    high.resize(high.sizeHint());
    // Drawn at twice the size, which is why the positions below are multiplied by 2.
    const QImage nearImage = testing::picture(near, 2);
    const QImage highImage = testing::picture(high, 2);
    // The right end of the 90 % bar is unfilled, but its outline is drawn in the tone.
    const QRectF nearBar = near.barRect();
    const QColor outline = nearImage.pixelColor(int((nearBar.right() - 0.3) * 2), int(nearBar.center().y() * 2));
    EXPECT_GT(outline.red(), 150);
    // White or grey would have equal red and blue, so a clear gap between them shows that the
    // outline has the accent's tone.
    EXPECT_GT(outline.red() - outline.blue(), 60) << "amber, not white";
    const QRectF highBar = high.barRect();
    // The same spot on the 80 % bar is neither filled nor outlined, so only the dark track shows.
    const QColor track = highImage.pixelColor(int((highBar.right() - 0.3) * 2), int(highBar.center().y() * 2));
    EXPECT_LT(track.red(), 60);
}

}  // namespace
}  // namespace quillmoor
