/*
 * Drives the year view pane through whole user flows and checks what it shows, then checks the dot
 * fields' geometry and texts on their own. The fixture owns a module center, a hidden panel and a
 * context. A pane test sets the time, lens, life data or curtain there, opens a pane and reads
 * back its content kind, texts and child widgets. Time comes either from the fixture's clock or
 * pinned values, or from fake timers passed in as sources. Widget updates are asynchronous, so the
 * helpers run the event queue before anything is checked or pictured.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>

#include <QtTest/QTest>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>
#include <QtDBus/QDBusMessage>
#include <QtGui/QFontMetricsF>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include "app/controllers/modules/module_center.h"
#include "app/controllers/year_view/day_refresh.h"
#include "app/views/year_view/dot_fields.h"
#include "app/views/year_view/life_data_editor.h"
#include "app/views/year_view/year_view_pane.h"
#include "app/platform/system_time_changes.h"
#include "app/ui/module_chrome.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/view_environment.h"
#include "core/foundation/preferences.h"
#include "../sources/view_pictures.h"
#include "support/fake_timers.h"
#include "support/private_bus.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// Local time is UTC+1 all year.
const QTimeZone kYearViewZone(3600);

// Seconds since the epoch for a wall-clock hour in the test zone. The default of 10:00 is 09:00
// UTC, so the date is the same in both.
double localAt(int year, int month, int day, int hour = 10) {
    return double(QDateTime(QDate(year, month, day), QTime(hour, 0), kYearViewZone).toSecsSinceEpoch());
}

// Both results are dereferenced unchecked, so callers must pass a real date and a lifespan that
// make accepts at the given now.
YearViewLifeConfiguration lifeOf(int year, int month, int day, qint64 lifespan, double now) {
    return *YearViewLifeConfiguration::make(*YearViewBirthDate::make(year, month, day), lifespan, now,
                                               Calendar(kYearViewZone));
}

// processEvents alone leaves deleteLater objects alive when no event loop is running, so deferred
// deletions are sent explicitly. Repeating the pair three times lets work posted by one round,
// such as a new layout after a deletion, run in the next.
void settleYearView() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Each test gets a fresh fixture, but one test may open several panes in turn on the same panel
// and module center.
class YearViewPaneTest : public ::testing::Test {
protected:
    // The module center stores into this same object, so tests can look up the stored key
    // directly.
    Preferences m_defaults = Preferences::inMemory();
    // Read by the module center's clock on each call, so assigning it moves the time without
    // rebuilding anything.
    double m_now = localAt(2024, 1, 1);
    std::unique_ptr<ModuleCenter> m_modules;
    QWidget m_panel;
    ViewContext m_context;
    // Also a child of m_panel, but deleted by hand in open and TearDown.
    YearViewPane* m_pane = nullptr;

    void SetUp() override {
        m_modules = std::make_unique<ModuleCenter>(m_defaults, std::nullopt, [this] { return m_now; },
                                                   Calendar(kYearViewZone));
        ViewContext::attach(&m_panel, &m_context);
        // Lets show() run the real layout and visibility steps without a window appearing on the
        // screen.
        m_panel.setAttribute(Qt::WA_DontShowOnScreen);
    }
    // The pane has to go before the members do. Members are destroyed in reverse order, so
    // m_context would already be gone by the time m_panel deleted its remaining children.
    void TearDown() override { delete m_pane; }

    // Pins date, calendar and lens together, and moves the fixture's clock to the same instant so
    // that the two agree. Tests call it before open, so the pane is built with these values.
    void fix(double now, YearViewLens lens) {
        m_now = now;
        m_modules->diagnosticYearView = YearViewFixture{now, Calendar(kYearViewZone), lens};
    }
    // Replaces any earlier pane, so references and child pointers taken from that one are dead
    // after this call. Without sources the pane is given none and relies on the module center.
    YearViewPane& open(std::optional<YearViewDayRefresh::Sources> sources = std::nullopt) {
        delete m_pane;
        m_pane = new YearViewPane(*m_modules, false, &m_panel, sources);
        m_panel.resize(704, 420);
        m_pane->resize(704, 420);
        m_panel.show();
        // A child added to a panel that is already visible stays hidden until it is shown itself,
        // which is the case from the second open in a test onwards.
        m_pane->show();
        settleYearView();
        return *m_pane;
    }
    void picture(const QString& name) {
        settleYearView();
        testing::savePictures(*m_pane, name, 704);
    }
    // Matches a whole entry of the list, not a part of one: "366" is not found by way of "0 of 366
    // days complete".
    bool shows(const QString& text) const { return m_pane->texts().contains(text); }
    // Looks the button up by object name and takes the last one visible within the pane, so hidden
    // buttons of the same name are passed over.
    void click(const QString& name) {
        QAbstractButton* found = nullptr;
        for (QAbstractButton* button : m_pane->findChildren<QAbstractButton*>(name))
            if (button->isVisibleTo(m_pane))
                found = button;
        // A failed assertion leaves only this helper, not the calling test, so callers still check
        // for themselves what the click should have produced.
        ASSERT_NE(found, nullptr) << name.toStdString();
        found->click();
        settleYearView();
    }
};

// Today counts as remaining, not as finished. On 10 June 2023 the finished days are 31 + 28 + 31 +
// 30 + 31 + 9 = 160, which leaves 365 - 160 = 205, and 160 / 365 = 43.8% shows as 44%. On 31
// December 2024, 365 / 366 = 99.7% shows as 100% although one day remains.
TEST_F(YearViewPaneTest, TheYearCountsTodayAsRemainingAndOnlyFinishedDaysAsProgress) {
    const struct {
        double at;
        const char* remaining;
        const char* progress;
        const char* complete;
        const char* picture;
    } cases[] = {
        {localAt(2024, 1, 1), "366", "0% of the year", "0 of 366 days complete", "perspective-year-first-day"},
        {localAt(2024, 12, 31), "1", "100% of the year", "365 of 366 days complete", "perspective-year-last-day"},
        {localAt(2023, 6, 10), "205", "44% of the year", "160 of 365 days complete", "perspective-year-june"},
    };
    for (const auto& c : cases) {
        fix(c.at, YearViewLens::year);
        open();
        SCOPED_TRACE(c.picture);
        EXPECT_EQ(m_pane->content(), YearViewPane::Content::year);
        EXPECT_TRUE(shows(QString::fromUtf8(c.remaining))) << m_pane->texts().join(u" | "_s).toStdString();
        EXPECT_TRUE(shows(QString::fromUtf8(c.progress)));
        EXPECT_TRUE(shows(QString::fromUtf8(c.complete)));
        picture(QString::fromUtf8(c.picture));
    }
    ASSERT_NE(m_pane->yearField(), nullptr);
    // The pane from the last case is still open, so the expected year depends on the order of the
    // table.
    EXPECT_EQ(m_pane->yearField()->accessibleName(), u"Day calendar for 2023"_s);
}

TEST_F(YearViewPaneTest, SavingLifeDataShowsTheWeeksAndClearingReturnsToTheYear) {
    // Used here for the clock alone: m_now keeps this date after the pinned values are dropped.
    fix(localAt(2024, 3, 5), YearViewLens::year);
    m_modules->diagnosticYearView.reset();  // the pane's own lens and date, from the module center's clock
    open();
    m_pane->chooseLens(YearViewLens::life);
    EXPECT_EQ(m_pane->content(), YearViewPane::Content::invitation);
    picture(u"perspective-invitation"_s);
    click(u"yearViewSetUp"_s);
    YearViewLifeEditor* editor = m_pane->editor();
    ASSERT_NE(editor, nullptr);
    editor->dayField()->setText(u"17"_s);
    editor->monthField()->setText(u"5"_s);
    editor->yearField()->setText(u"1990"_s);
    editor->confirmButton()->click();
    settleYearView();
    EXPECT_EQ(m_pane->lens(), YearViewLens::life);
    EXPECT_EQ(m_pane->content(), YearViewPane::Content::life);
    EXPECT_TRUE(shows(u"weeks remaining"_s));
    // The test types no lifespan, so 80 is the value the editor supplies itself.
    EXPECT_TRUE(shows(u"Chosen lifespan: 80 years"_s));
    // Checks the preferences as well as the pane, so life data held only in memory would fail
    // here.
    EXPECT_TRUE(m_defaults.data(u"perspective"_s).has_value());
    picture(u"perspective-life"_s);

    click(u"yearViewClear"_s);
    EXPECT_FALSE(m_modules->yearView().life.has_value());
    EXPECT_FALSE(m_defaults.data(u"perspective"_s).has_value()) << "the stored key is removed";
    EXPECT_EQ(m_pane->lens(), YearViewLens::year);
    EXPECT_EQ(m_pane->content(), YearViewPane::Content::year);

    // Cleared elsewhere (the settings) while the life lens shows: back to the year too.
    m_modules->setYearView({lifeOf(1990, 5, 17, 80, m_now)});
    // The clearing above went back to the year, so the life lens has to be chosen again before the
    // data disappears a second time.
    m_pane->chooseLens(YearViewLens::life);
    m_modules->setYearView({});
    settleYearView();
    EXPECT_EQ(m_pane->lens(), YearViewLens::year);
}

// On the short panel of a 720-high screen the dot field gives up some of its height, so the
// legend and the footer show whole above the scroll's fading edge; shorter still, the year
// scrolls, and the legend and the footer stay below the dots instead of over their last
// months.
TEST_F(YearViewPaneTest, AShortPaneKeepsTheLegendInSightOrScrollsBelowTheDots) {
    fix(localAt(2026, 12, 16), YearViewLens::year);
    YearViewPane& pane = open();
    const struct {
        int height;
        int field;      // the field's height, or 0 for any between the shortest and the preferred
        bool wholeYear; // the legend and the footer show above the fade without scrolling
    } cases[] = {{560, YearViewYearField::preferredHeight, true},
                 {370, 0, true},
                 {260, YearViewYearField::shortestHeight, false}};
    // One pane is resized from tall to short, so the layout also has to adapt while open, not only
    // when first built.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        m_pane->resize(704, c.height);
        settleYearView();
        ASSERT_NE(pane.yearField(), nullptr);
        ASSERT_NE(pane.legend(), nullptr);
        // Both rectangles are mapped into the pane's coordinates, since the widgets may sit in
        // different parents.
        const QRect field(pane.yearField()->mapTo(m_pane, QPoint()), pane.yearField()->size());
        const QRect legend(pane.legend()->mapTo(m_pane, QPoint()), pane.legend()->size());
        // QRect::bottom() is the last row inside the rectangle, so the legend may start one below
        // it at the earliest.
        EXPECT_GE(legend.top(), field.bottom() + 1);
        if (c.field != 0) {
            EXPECT_EQ(pane.yearField()->height(), c.field);
        }
        EXPECT_GE(pane.yearField()->height(), YearViewYearField::shortestHeight);
        EXPECT_LE(pane.yearField()->height(), YearViewYearField::preferredHeight);
        // Every month label shows whole in its row, descenders included ("May", "Sep").
        const QSizeF area = pane.yearField()->size();
        // The label font is derived from the field's size, so it is asked for again at every
        // height.
        const QFont labels = YearViewYearField::labelFont(area);
        const QFontMetricsF metrics(labels);
        const QStringList months = YearViewYearField::monthSymbols();
        ASSERT_EQ(months.size(), 12);
        for (int month = 1; month <= 12; ++month) {
            // Each month gets a twelfth of the field's height; the row for month 1 starts at 0.
            const QRectF row(0, area.height() * (month - 1) / 12, YearViewYearField::labelColumn, area.height() / 12);
            // tightBoundingRect measures the inked pixels relative to the baseline origin, so it
            // is moved to where the label is drawn before being compared with the row.
            const QRectF ink = metrics.tightBoundingRect(months[month - 1])
                                   .translated(YearViewYearField::labelOrigin(month, area, labels));
            EXPECT_TRUE(row.contains(ink)) << months[month - 1].toStdString() << " at " << ink.top() << "-"
                                           << ink.bottom() << " in a row " << row.top() << "-" << row.bottom();
        }
        const auto* scroll = m_pane->findChild<ModuleScroll*>();
        ASSERT_NE(scroll, nullptr);
        const auto* footer = m_pane->findChild<QLabel*>(u"yearViewComplete"_s);
        ASSERT_NE(footer, nullptr);
        // The lowest position in the visible area that the fading edge does not cover.
        const int clear = scroll->viewport()->height() - int(ModuleScroll::fade);
        // Mapping a point one row past the widget's last, at y = height, gives an exclusive end
        // that can be compared directly with the start of the fade.
        const int legendBottom = pane.legend()->mapTo(scroll->viewport(), QPoint(0, pane.legend()->height())).y();
        const int footerBottom = footer->mapTo(scroll->viewport(), QPoint(0, footer->height())).y();
        // Tested in both directions: with wholeYear set both ends must clear the fade, and at 260
        // at least one of them must not, which proves that the year really has to scroll there.
        EXPECT_EQ(legendBottom <= clear && footerBottom <= clear, c.wholeYear)
            << "legend ends at " << legendBottom << ", footer at " << footerBottom << ", fade from " << clear;
        picture(u"perspective-short-%1"_s.arg(c.height));
    }
}

// The problem line makes the sheet taller; the fields keep their height and their digits.
TEST_F(YearViewPaneTest, AnInvalidBirthDateKeepsTheDateFieldsWhole) {
    fix(localAt(2024, 3, 5), YearViewLens::year);
    m_modules->diagnosticYearView.reset();
    open();
    m_pane->chooseLens(YearViewLens::life);
    click(u"yearViewSetUp"_s);
    YearViewLifeEditor* editor = m_pane->editor();
    ASSERT_NE(editor, nullptr);
    settleYearView();
    // Taken before anything is typed, so it is the height without the problem line.
    const int fieldHeight = editor->yearField()->height();
    // Day 31, month 2 and year 2023 are each plausible alone, but February has no day 31, so only
    // the complete date is invalid.
    for (auto [field, typed] : {std::pair{editor->dayField(), u"31"_s}, std::pair{editor->monthField(), u"2"_s},
                                std::pair{editor->yearField(), u"2023"_s}}) {
        field->setFocus();
        // Goes through key events rather than setText, and no button is pressed afterwards: typing
        // alone must bring up the message.
        QTest::keyClicks(field, typed);
    }
    settleYearView();
    ASSERT_EQ(editor->validationMessage(), std::optional(u"Enter a valid birth date."_s));
    for (QLineEdit* field : {editor->dayField(), editor->monthField(), editor->yearField()}) {
        EXPECT_GE(field->height(), fieldHeight);
        EXPECT_GE(field->height(), field->minimumSizeHint().height());
        // The inner width must hold the typed digits in the field's own font, or they would be cut
        // off.
        EXPECT_GE(field->contentsRect().width(), field->fontMetrics().horizontalAdvance(field->text()));
    }
    QImage image(editor->size(), QImage::Format_ARGB32_Premultiplied);
    editor->render(&image);
    // QImage::save does not create missing folders.
    QDir().mkpath(QString::fromUtf8(QUILLMOOR_GALLERY_DIR));
    image.save(QString::fromUtf8(QUILLMOOR_GALLERY_DIR) + u"/perspective-editor-invalid@1x.png"_s);
}

// The life data is made with its own birth date, 1 June 2024, as now, and the time is then pinned
// a month earlier. The pane therefore holds well-formed data whose birth lies ahead of its date.
TEST_F(YearViewPaneTest, ABirthDateAfterTheDateAsksToCheckTheDate) {
    m_modules->setYearView({lifeOf(2024, 6, 1, 80, localAt(2024, 6, 1))});
    fix(localAt(2024, 5, 1), YearViewLens::life);
    open();
    EXPECT_EQ(m_pane->content(), YearViewPane::Content::checkDate);
    EXPECT_TRUE(shows(u"Check the date"_s));
    EXPECT_TRUE(shows(u"Edit life data…"_s));
    EXPECT_TRUE(shows(u"Clear life data"_s));
    picture(u"perspective-check-date"_s);
}

// Only the life is private: under the same curtain the year lens shows its normal content, while
// the life lens gives way to a notice with a button that asks for the pane to be revealed.
TEST_F(YearViewPaneTest, TheCurtainKeepsTheYearAndHidesTheLife) {
    m_modules->setYearView({lifeOf(1990, 5, 17, 80, localAt(2024, 3, 5))});
    QList<CurtainPane> revealed;
    m_context.setRevealCurtainPane({[&revealed](CurtainPane pane) { revealed << pane; }});
    m_context.setCurtain(Curtain(CurtainLevel::details, {}, u"Show for this share"_s));
    fix(localAt(2024, 3, 5), YearViewLens::year);
    open();
    EXPECT_EQ(m_pane->content(), YearViewPane::Content::year);
    fix(localAt(2024, 3, 5), YearViewLens::life);
    open();
    EXPECT_EQ(m_pane->content(), YearViewPane::Content::curtained);
    auto* empty = m_pane->findChild<ModuleEmptyState*>();
    ASSERT_NE(empty, nullptr);
    // The label holds rich text, so the notice is found there only in its escaped form.
    EXPECT_TRUE(empty->messageLabel()->text().contains(Curtain::notice().toHtmlEscaped()));
    ASSERT_NE(empty->actionButton(), nullptr);
    EXPECT_EQ(empty->actionButton()->text(), u"Show for this share"_s);
    picture(u"perspective-curtained"_s);
    empty->actionButton()->click();
    // Exactly one request, and for this pane: a second callback would make the list longer.
    EXPECT_EQ(revealed, QList<CurtainPane>{CurtainPane::yearView});

    // Without life data the invitation shows even under the curtain.
    m_modules->setYearView({});
    m_modules->diagnosticYearView->lens = YearViewLens::life;
    open();
    EXPECT_EQ(m_pane->content(), YearViewPane::Content::invitation);

    // The curtain lifts: the life again.
    m_modules->setYearView({lifeOf(1990, 5, 17, 80, localAt(2024, 3, 5))});
    // The pane is not reopened here, so it has to pick up both the new life data and the lifted
    // curtain by itself.
    m_context.setCurtain(Curtain());
    settleYearView();
    EXPECT_EQ(m_pane->content(), YearViewPane::Content::life);
}

// Works on computed marks, without a pane. The list runs from 1 January to 31 December, so front
// and back are the year's first and last day.
TEST(YearViewFields, ALeapYearDrawsEveryDayMonthByMonth) {
    const Calendar calendar(kYearViewZone);
    const struct {
        double at;
        qsizetype total;
        qsizetype february;
    } cases[] = {{localAt(2024, 1, 1), 366, 29}, {localAt(2023, 1, 1), 365, 28}};
    for (const auto& c : cases) {
        const YearViewSnapshot reading(c.at, calendar);
        const QList<YearViewMark> marks = YearViewYearField::marks(reading, calendar, QSizeF(650, 156));
        EXPECT_EQ(marks.size(), c.total);
        // Rows are 156 / 12 = 13 high and February is the second, so its centres lie at 13 * 1.5 =
        // 19.5. That value is exact in a double, which lets the count below compare with ==.
        const double februaryRow = 156.0 / 12 * 1.5;
        EXPECT_EQ(std::ranges::count_if(marks, [&](const YearViewMark& m) { return m.centre.y() == februaryRow; }),
                  c.february);
        // 1 January: the first dot is the diamond and nothing is filled.
        EXPECT_EQ(marks.front().kind, YearViewMark::Kind::current);
        EXPECT_EQ(std::ranges::count(marks, YearViewMark::Kind::complete, &YearViewMark::kind), 0);
    }
    // 31 December: all but the last are filled, the last is today.
    const YearViewSnapshot last(localAt(2024, 12, 31), calendar);
    const QList<YearViewMark> marks = YearViewYearField::marks(last, calendar, QSizeF(650, 156));
    EXPECT_EQ(std::ranges::count(marks, YearViewMark::Kind::complete, &YearViewMark::kind), 365);
    EXPECT_EQ(marks.back().kind, YearViewMark::Kind::current);
    EXPECT_EQ(YearViewYearField::spokenLabel(last), u"Day calendar for 2024"_s);
    EXPECT_EQ(YearViewYearField::spokenValueFor(last),
              u"365 days complete, 1 days remaining including today. Today is an outlined diamond."_s);
}

// The cases sit around the row limit: 468 weeks fill 3 rows exactly, 469 open a fourth with a
// single dot, and 6,262 fill 40 rows (6,240) and leave 22 dots in the 41st.
TEST(YearViewFields, WeeksRunInRowsOf156) {
    const struct {
        qint64 total;
        qint64 rows;
        qsizetype lastRowDots;
    } cases[] = {{6262, 41, 6262 - 40 * 156}, {156 * 3, 3, 156}, {156 * 3 + 1, 4, 1}, {1, 1, 1}};
    for (const auto& c : cases) {
        // Built by hand with only the lifespan and total set, so the case depends on no birth date
        // or clock.
        YearViewSnapshot::Life life;
        life.lifespanYears = 120;
        life.totalWeeks = c.total;
        EXPECT_EQ(YearViewWeekField::rows(c.total), c.rows) << c.total;
        const QList<YearViewMark> marks = YearViewWeekField::marks(life, QSizeF(704, 136));
        ASSERT_EQ(marks.size(), c.total);
        // The last mark stands for the last row, and the count takes those sharing its exact
        // height.
        const double lastRow = marks.back().centre.y();
        EXPECT_EQ(std::ranges::count_if(marks, [&](const YearViewMark& m) { return m.centre.y() == lastRow; }),
                  c.lastRowDots)
            << c.total;
    }
    // 120 years from a birth date: 6,262 weeks in 41 rows.
    const double now = localAt(2024, 3, 5);
    // From 1 January 2000 to 1 January 2120 there are 43,829 days, 29 of them leap days since 2100
    // has none. That is 6,261 weeks and 2 days, and the week begun counts as the 6,262nd.
    const YearViewSnapshot snapshot(now, Calendar(kYearViewZone), lifeOf(2000, 1, 1, 120, now));
    ASSERT_TRUE(snapshot.life);
    EXPECT_EQ(YearViewWeekField::rows(snapshot.life->totalWeeks), 41);
    // Narrow: the dots still measure 0.75.
    EXPECT_EQ(YearViewWeekField::dotDiameter(6262, QSizeF(40, 20)), 0.75);
    EXPECT_GT(YearViewWeekField::dotDiameter(6262, QSizeF(704, 136)), 0.75);
}

// Born in 1940 with 80 years chosen, the horizon falls in 2020, before the date used here. No week
// is the current one, so all marks are complete.
TEST(YearViewFields, BeyondTheHorizonEveryWeekIsCompleteWithoutADiamond) {
    const double now = localAt(2024, 3, 5);
    const YearViewSnapshot snapshot(now, Calendar(kYearViewZone), lifeOf(1940, 1, 1, 80, now));
    ASSERT_TRUE(snapshot.life);
    const YearViewSnapshot::Life& life = *snapshot.life;
    ASSERT_TRUE(life.isBeyondHorizon);
    const QList<YearViewMark> marks = YearViewWeekField::marks(life, QSizeF(704, 136));
    EXPECT_EQ(std::ranges::count(marks, YearViewMark::Kind::complete, &YearViewMark::kind), life.totalWeeks);
    EXPECT_EQ(YearViewWeekField::spokenValueFor(life),
              u"Beyond this chosen horizon. All %1 week intervals are complete."_s.arg(life.totalWeeks));
    // Without a current title the middle entry is dropped, not left blank.
    EXPECT_EQ(YearViewLegend(std::nullopt).titles(), (QStringList{u"Complete"_s, u"Remaining"_s}));
    EXPECT_EQ(YearViewLegend(u"This week"_s).titles(),
              (QStringList{u"Complete"_s, u"This week"_s, u"Remaining"_s}));
}

// The same horizon seen through the whole pane: its legend must have no current entry, to match a
// field without a diamond.
TEST_F(YearViewPaneTest, TheHorizonPanePicture) {
    m_modules->setYearView({lifeOf(1940, 1, 1, 80, localAt(2024, 3, 5))});
    fix(localAt(2024, 3, 5), YearViewLens::life);
    open();
    EXPECT_TRUE(shows(u"Beyond this horizon"_s));
    ASSERT_NE(m_pane->legend(), nullptr);
    EXPECT_FALSE(m_pane->legend()->current().has_value());
    EXPECT_TRUE(shows(u"A chosen perspective, not a prediction."_s));
    picture(u"perspective-horizon"_s);
}

// timedate1 on a bus of the test's own, announcing a new zone as the daemon does.
void announceZone(QDBusConnection& bus) {
    QDBusMessage changed = QDBusMessage::createSignal(u"/org/freedesktop/timedate1"_s,
                                                      u"org.freedesktop.DBus.Properties"_s, u"PropertiesChanged"_s);
    changed << u"org.freedesktop.timedate1"_s << QVariantMap{{u"Timezone"_s, u"Europe/Oslo"_s}} << QStringList();
    bus.send(changed);
}

// Walks one open pane through each event that can move the day. The fake clock makes every step
// exact, and only the zone announcement travels over a real bus.
TEST_F(YearViewPaneTest, TheDayFollowsMidnightClockSetsAndZoneChangesWhileOpen) {
    testing::PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon is not installed";
    QDBusConnection daemon = bus.connect();
    // Owning this name makes the test's connection the sender that watchers of timedate1 listen
    // to.
    ASSERT_TRUE(daemon.registerService(u"org.freedesktop.timedate1"_s));
    SystemTimeChanges changes(bus.connect());
    ASSERT_TRUE(changes.watchesTimeZone());

    FakeTimers timers(localAt(2024, 3, 5, 23));
    const YearViewDayRefresh::Sources sources{[&timers] { return timers.now(); },
                                                 [] { return Calendar(kYearViewZone); }, &timers, &changes,
                                                 nullptr};
    // Showing the widget is not enough to start the refresh; that waits for setPanelVisible below.
    open(sources);
    EXPECT_FALSE(m_pane->refresh().running()) << "closed panel: no refresh";
    timers.sleep(3600 * 5);  // closed across midnight
    m_pane->setPanelVisible(true);
    EXPECT_EQ(m_pane->now(), timers.now()) << "opening takes the new day at once";
    // 23:00 on 5 March plus five hours is 04:00 on 6 March, with 31 + 29 + 5 = 65 finished days
    // before it.
    EXPECT_EQ(m_pane->snapshot().elapsedDays, 65);  // 6 March 2024

    // 04:00 plus 20 hours is exactly 00:00 on 7 March, so the wait must fire on the boundary
    // itself and not a moment after.
    timers.advance(3600 * 20);  // to the next midnight
    EXPECT_EQ(m_pane->snapshot().elapsedDays, 66);
    EXPECT_EQ(m_pane->now(), localAt(2024, 3, 7, 0));
    EXPECT_EQ(timers.pending(), 1) << "one wait for the next day";

    // Two minutes cross no midnight, so the pane's time can only catch up through the clockSet
    // signal.
    timers.sleep(120);
    Q_EMIT changes.clockSet();
    EXPECT_EQ(m_pane->now(), timers.now());

    timers.sleep(60);
    announceZone(daemon);
    // The signal crosses the bus asynchronously, so the test runs the event loop until the pane
    // catches up and gives up after a minute. The plain comparison after it prints both values on
    // a failure.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_pane->now() == timers.now(); }, 60'000));
    EXPECT_EQ(m_pane->now(), timers.now());

    m_pane->setPanelVisible(false);
    EXPECT_EQ(timers.pending(), 0) << "a closed panel waits for nothing";
    daemon.unregisterService(u"org.freedesktop.timedate1"_s);
}

}  // namespace
}  // namespace quillmoor
