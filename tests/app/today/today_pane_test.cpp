/*
 * Drives a TodayPane offscreen through its child widgets and checks both what it shows and what
 * reaches the plan behind it. The fixture holds in-memory preferences, a clock set by hand and the
 * module center; a test sets the clock or the plan, calls open() to build a pane, then types and
 * clicks by object name. The input helpers end in settle(), so assertions see the widgets after
 * queued rebuilds. Moving the clock or dropping the curtain does not settle by itself, so those
 * tests follow up with a refresh, another input or settle(). The last test writes pictures for a
 * person to look at.
 */
#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include "app/controllers/focus/focus_timer_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/today/day_plan_voice_controller.h"
#include "app/controllers/today/today_controller.h"
#include "app/views/today/today_pane.h"
#include "app/views/today/today_pane_parts.h"
#include "app/controllers/today/weekly_summary_controller.h"
#include "app/ui/curtain_views.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/view_environment.h"
#include "core/foundation/preferences.h"
#include "../sources/view_pictures.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// Local time is UTC+1 all year. 14 December 2026 is a Monday.
double local(int day, int hour, int minute = 0) {
    // QTimeZone(3600) is a fixed offset without daylight saving, so local(14, 10) means 09:00 UTC
    // whatever zone the machine runs in. The result counts whole seconds since the epoch, the unit
    // m_now carries.
    return double(QDateTime(QDate(2026, 12, day), QTime(hour, minute), QTimeZone(3600)).toSecsSinceEpoch());
}

// Runs three rounds because handling one event can post another, for example a rebuild that
// schedules its old widgets for deletion. The count is fixed, so a longer chain of posted events
// would need more rounds.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        // processEvents() does not deliver DeferredDelete events when no event loop is running, so
        // they are sent explicitly. Without this, widgets released with deleteLater() would stay
        // among the pane's children and could still be found by name.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class TodayPaneTest : public ::testing::Test {
protected:
    // Declared before m_modules, which is built on it, so it is destroyed after it.
    Preferences m_defaults = Preferences::inMemory();
    // The module center reads this through a lambda, so an assignment moves its clock at once. No
    // signal goes with it: a pane that is already open has to be refreshed or given input.
    double m_now = local(14, 10);
    std::unique_ptr<ModuleCenter> m_modules;
    QWidget m_panel;
    ViewContext m_context;
    // A child of m_panel, null until open() is first called.
    TodayPane* m_pane = nullptr;

    void SetUp() override {
        m_modules = std::make_unique<ModuleCenter>(m_defaults, std::nullopt, [this] { return m_now; },
                                                   Calendar(QTimeZone(3600)));
        m_modules->setEnabled(QuillmoorModuleID::today, true);
        m_modules->setEnabled(QuillmoorModuleID::focus, true);
        // Starts from an empty plan made at the fixture's own time and calendar, so its day is 14
        // December and not the day the test happens to run.
        m_modules->today().setPlan(TodayPlan(m_now, m_modules->calendar()));
        ViewContext::attach(&m_panel, &m_context);
    }

    // Replaces any earlier pane, so a second call shows what a newly built pane takes from the
    // controllers rather than what the old widgets remembered. On the first call m_pane is null
    // and the delete does nothing.
    TodayPane& open() {
        delete m_pane;
        m_pane = new TodayPane(*m_modules, &m_panel);
        m_pane->resize(736, 600);
        m_panel.resize(736, 600);
        // Has to be set before show(). The panel then gets a real layout and counts as visible
        // without a window appearing on the desktop.
        m_panel.setAttribute(Qt::WA_DontShowOnScreen);
        m_panel.show();
        m_pane->show();
        settle();
        return *m_pane;
    }

    // Finds children by object name and type, leaving out those hidden within the pane. An index
    // into the result therefore counts visible widgets only, not rows of the plan.
    template <typename W = QWidget>
    QList<W*> shown(const QString& name) const {
        QList<W*> result;
        for (W* widget : m_pane->findChildren<W*>(name))
            if (widget->isVisibleTo(m_pane))
                result << widget;
        return result;
    }
    // Returns null both for no match and for several, so EXPECT_TRUE(one(...)) demands exactly one
    // visible widget of that name.
    template <typename W = QWidget>
    W* one(const QString& name) const {
        const QList<W*> found = shown<W>(name);
        return found.size() == 1 ? found.front() : nullptr;
    }
    // The index runs over the visible buttons of that name, so rows lacking the button are
    // skipped. A failed ASSERT_LT leaves only this helper; the calling test carries on.
    void click(const QString& name, int index = 0) {
        const QList<QAbstractButton*> buttons = shown<QAbstractButton>(name);
        ASSERT_LT(index, buttons.size()) << name.toStdString();
        buttons[index]->click();
        settle();
    }
    // Puts the whole text in at once and emits returnPressed itself, so neither keyboard focus nor
    // an active window is needed. The test of the long title sends real key events instead.
    void type(const QString& text) {
        m_pane->addField()->setText(text);
        Q_EMIT m_pane->addField()->returnPressed();
        settle();
    }
    void typeStep(const QString& text) {
        m_pane->stepField()->setText(text);
        Q_EMIT m_pane->stepField()->returnPressed();
        settle();
    }
    // Dereferences the result of one() directly, so it may be called only while a single counter
    // is visible, that is, while the add row is there.
    QString counter() const { return one<QLabel>(u"todayAddCounter"_s)->text(); }
    // Reads the plan and not the labels, so it gives the stored titles whatever the pane draws.
    QStringList titles() const {
        QStringList result;
        for (const TodayPlan::Task& task : m_modules->today().plan().tasks())
            result << task.title;
        return result;
    }
    // The curtain is set on the context attached to m_panel, the pane's parent. Call settle()
    // before checking the effect.
    void hideToday() { m_context.setCurtain(Curtain(CurtainLevel::details, {}, std::nullopt)); }

    // The pane goes first, by hand. Members are destroyed in reverse order, so m_context would
    // otherwise be gone before m_panel deletes its child pane.
    void TearDown() override {
        delete m_pane;
        m_pane = nullptr;
    }
};

// The two moments lie one minute apart on either side of 05:00. Only the check-in card may differ
// between them; heading, counter and voice button are the same, and with no task there is no focus
// button.
TEST_F(TodayPaneTest, AnEmptyPlanInvitesThreeThingsAndChecksInFromFive) {
    const struct {
        double at;
        bool checkIn;
    } cases[] = {{local(14, 4, 59), false}, {local(14, 5, 0), true}};
    for (const auto& c : cases) {
        m_now = c.at;
        TodayPane& pane = open();
        EXPECT_EQ(pane.header()->heading(),
                  (PaneHeading{u"Today"_s, u"Pick up to three things that would make today good"_s}));
        EXPECT_EQ(pane.addField()->placeholderText(), u"The one thing that matters most today"_s);
        EXPECT_EQ(counter(), u"1 of 3"_s);
        EXPECT_EQ(one(u"todayCheckIn"_s) != nullptr, c.checkIn) << c.at;
        EXPECT_TRUE(one(u"todayPlanWithVoice"_s));
        EXPECT_FALSE(one(u"todayFocus"_s));
    }
}

// The check-in card greets by the local hour it is shown at.
TEST_F(TodayPaneTest, TheCheckInGreetsByTheHour) {
    // Pairs such as 11:59 with 12:00 and 17:59 with 18:00 pin both limits, so moving either one by
    // an hour fails a case.
    const struct {
        double at;
        QString greeting;
    } cases[] = {{local(14, 5, 0), u"Good morning"_s},   {local(14, 11, 59), u"Good morning"_s},
                 {local(14, 12, 0), u"Good afternoon"_s}, {local(14, 17, 59), u"Good afternoon"_s},
                 {local(14, 18, 0), u"Good evening"_s},   {local(14, 23, 30), u"Good evening"_s}};
    for (const auto& c : cases) {
        m_now = c.at;
        m_modules->today().setPlan(TodayPlan(m_now, m_modules->calendar()));
        open();
        QWidget* card = one(u"todayCheckIn"_s);
        ASSERT_TRUE(card) << c.at;
        QStringList texts;
        // Collects the text of all labels in the card, so the test holds wherever in the card the
        // sentence stands.
        for (const QLabel* label : card->findChildren<QLabel*>())
            texts << label->text();
        EXPECT_TRUE(texts.contains(c.greeting + u". What three things would make today a good day? Small is fine."_s))
            << texts.join(u'|').toStdString();
    }
    // Before five it is still the evening; a moment no calendar can place gets a plain hello.
    EXPECT_EQ(TodayController::greeting(4), u"Good evening"_s);
    EXPECT_EQ(TodayController::greeting(std::nullopt), u"Hello"_s);
}

TEST_F(TodayPaneTest, TypedTasksBecomeTheDaysThreeAndTheFieldLetsGoAtTheThird) {
    m_now = local(14, 8);
    TodayPane& pane = open();
    ASSERT_TRUE(one(u"todayCheckIn"_s));
    // The blanks around the title are trimmed before it is stored. The first task also ends the
    // check-in, and the field keeps the focus so that the next title can follow directly.
    type(u"  Write the report  "_s);
    EXPECT_EQ(titles(), QStringList{u"Write the report"_s});
    EXPECT_EQ(pane.header()->heading(), (PaneHeading{u"0 of 1 done"_s, u"Now: Write the report"_s}));
    EXPECT_FALSE(one(u"todayCheckIn"_s));
    EXPECT_TRUE(pane.addField()->text().isEmpty());
    EXPECT_TRUE(pane.fieldFocused());
    EXPECT_EQ(counter(), u"2 of 3"_s);
    EXPECT_EQ(pane.addField()->placeholderText(), u"Another thing for today"_s);
    // A title that differs only in letter case is dropped, and the field emptied all the same.
    type(u"WRITE THE REPORT"_s);
    EXPECT_EQ(titles().size(), 1);
    EXPECT_TRUE(pane.addField()->text().isEmpty());
    type(u"Call the bank"_s);
    // A title of 200 characters is accepted but stored with 120. It is also the third task, which
    // fills the plan, so the add row disappears and the pane gives up its field focus.
    type(QString(200, u'x'));
    EXPECT_EQ(titles().size(), 3);
    EXPECT_EQ(titles()[2].size(), 120);
    EXPECT_FALSE(one(u"todayAddRow"_s));
    EXPECT_FALSE(pane.fieldFocused());
    // Adding alone has written the plan to the preferences; the test never asks for a save.
    EXPECT_EQ(m_defaults.data(u"todayPlan"_s).has_value(), true);
}

// Works on copies of the plan and on static functions of the pane, so no pane is opened and the
// controller's plan stays empty. That is why a second copy taken further down starts without
// tasks.
TEST_F(TodayPaneTest, RowsNameTheirTaskAndCountTheirSteps) {
    TodayPlan plan = m_modules->today().plan();
    plan.add(u"Ship the build"_s, m_now);
    const TodayPlan::Task task = plan.tasks().front();
    EXPECT_EQ(TodayPane::rowLabel(task, 1, true, false), u"Task 1: Ship the build, now"_s);
    EXPECT_EQ(TodayPane::rowLabel(task, 1, true, true), u"Task 1: Hidden, now"_s);
    EXPECT_EQ(TodayPane::stepProgress(task, false), std::nullopt);
    for (const QString& step : {u"Open the draft"_s, u"Fix the tests"_s, u"Tag it"_s})
        plan.addStep(step, task.id);
    // With the first of three steps ticked the progress is 1 of 3, and the next step named is the
    // second. The hidden form keeps the numbers and drops the step's title.
    plan.toggleStep(plan.tasks().front().steps.front().id, task.id, m_now);
    TodayPlan::Task stepped = plan.tasks().front();
    EXPECT_EQ(TodayPane::stepProgress(stepped, false), u"1 of 3 steps · next: Fix the tests"_s);
    EXPECT_EQ(TodayPane::stepProgress(stepped, true), u"1 of 3 steps"_s);
    // One step reads in the singular.
    TodayPlan single = m_modules->today().plan();
    single.add(u"Call back"_s, m_now);
    single.addStep(u"Dial"_s, single.tasks().front().id);
    EXPECT_EQ(TodayPane::stepProgress(single.tasks().front(), true), u"0 of 1 step"_s);
    // The status follows the first open step, then the task again once every step is done.
    EXPECT_EQ(TodayPane::heading(plan, false).status, u"Now: Fix the tests"_s);
    // The loop runs over a copy taken before the changes, so its done flags hold still while plan
    // is altered. The step ticked earlier is passed over, leaving two to tick.
    for (const TodayPlan::Step& step : stepped.steps)
        if (!step.done)
            plan.toggleStep(step.id, task.id, m_now);
    EXPECT_EQ(TodayPane::stepProgress(plan.tasks().front(), false), u"3 of 3 steps"_s);
    EXPECT_EQ(TodayPane::heading(plan, false).status, u"Now: Ship the build"_s);
    stepped = plan.tasks().front();
    // Finishing all steps did not finish the task: the status above still says "Now". Setting
    // doneAt on this copy is what turns the label to "done".
    stepped.doneAt = m_now;
    EXPECT_EQ(TodayPane::rowLabel(stepped, 2, false, false), u"Task 2: Ship the build, done"_s);
}

TEST_F(TodayPaneTest, TickingEveryTaskOffReadsAllDone) {
    open();
    type(u"One"_s);
    type(u"Two"_s);
    ASSERT_EQ(shown(u"todayTaskRow"_s).size(), 2);
    EXPECT_EQ(m_pane->header()->heading().status, u"Now: One"_s);
    click(u"todayTaskCircle"_s, 0);
    // The next open task becomes current.
    EXPECT_EQ(m_pane->header()->heading(), (PaneHeading{u"1 of 2 done"_s, u"Now: Two"_s}));
    // Index 1 is still the second row, because the ticked row keeps both its circle and its place.
    click(u"todayTaskCircle"_s, 1);
    EXPECT_EQ(m_pane->header()->heading(), (PaneHeading{u"All done"_s, u"Anything else today is a bonus"_s}));
    // The ticks also reach the weekly summary's tally, which counts two finished tasks for today.
    EXPECT_EQ(m_modules->weekly().today(DailyTally::Kind::tasksDone), 2);
    // A done row keeps only its remove button.
    EXPECT_TRUE(shown(u"todayTaskNow"_s).isEmpty());
    EXPECT_TRUE(shown(u"todayTaskBreak"_s).isEmpty());
    EXPECT_EQ(shown(u"todayTaskRemove"_s).size(), 2);
}

// One unbroken word must not push the row's buttons past the pane's right edge.
TEST_F(TodayPaneTest, ALongUnbrokenTitleWrapsAndKeepsTheButtonsInReach) {
    open();
    type(u"One"_s);
    // Eight letters forty times make 320 characters without a space, far more than a line of the
    // 736 pixel pane can hold.
    const QString word = QString(u"Refactor"_s).repeated(40);
    m_pane->addField()->setFocus();
    QTest::keyClicks(m_pane->addField(), word);
    QTest::keyClick(m_pane->addField(), Qt::Key_Return);
    settle();
    ASSERT_EQ(titles().size(), 2);
    const QString stored = titles()[1];
    // The plan may shorten the title but not alter it: what is stored must be a prefix of what was
    // typed, and at least 60 characters long so that wrapping is really put to the test.
    ASSERT_GE(stored.size(), 60);
    ASSERT_TRUE(word.startsWith(stored));
    for (const QString& name : {u"todayTaskRow"_s, u"todayTaskNow"_s, u"todayTaskBreak"_s, u"todayTaskRemove"_s}) {
        for (QWidget* widget : shown(name)) {
            // A widget's own coordinates are relative to its parent, so the right edge is mapped
            // into the pane before it is compared with the pane's width.
            const int right = widget->mapTo(m_pane, QPoint(widget->width(), 0)).x();
            EXPECT_LE(right, m_pane->width()) << name.toStdString();
            EXPECT_GT(widget->width(), 0) << name.toStdString();
        }
    }
    // The whole title is still there to read and to hear.
    const QList<QLabel*> shownTitles = shown<QLabel>(u"todayTaskTitle"_s);
    ASSERT_EQ(shownTitles.size(), 2);
    // U+200B is the zero-width space, an invisible place where a line may break. It is taken out
    // before comparing, since the stored title does not contain it.
    EXPECT_EQ(shownTitles[1]->text().remove(QChar(0x200B)), stored);
    // The long title must be taller than the one-word title above it, which shows that it wrapped
    // instead of being cut to one line.
    EXPECT_GT(shownTitles[1]->height(), shownTitles[0]->height());
    EXPECT_TRUE(shown(u"todayTaskRow"_s)[1]->accessibleName().contains(stored));
    testing::savePictures(*m_pane, u"today-long-title"_s, 736);
}

TEST_F(TodayPaneTest, NowAndRemoveMoveTheCurrentTask) {
    open();
    type(u"One"_s);
    type(u"Two"_s);
    type(u"Three"_s);
    click(u"todayTaskNow"_s, 1);  // the third row: the first row has no Now button
    EXPECT_EQ(m_modules->today().plan().current()->title, u"Three"_s);
    EXPECT_EQ(shown(u"todayTaskRow"_s)[2]->accessibleName(), u"Task 3: Three, now"_s);
    // Removing the current task makes One current again, and with two of three places taken the
    // add row returns.
    click(u"todayTaskRemove"_s, 2);
    EXPECT_EQ(titles(), (QStringList{u"One"_s, u"Two"_s}));
    EXPECT_EQ(m_modules->today().plan().current()->title, u"One"_s);
    EXPECT_TRUE(one(u"todayAddRow"_s));
}

TEST_F(TodayPaneTest, ABreakdownTakesUpToEightStepsAndOnlyOneIsOpen) {
    open();
    // hasFocus() is true only inside the active window. The panel never appears on screen, so it
    // is activated by hand.
    QApplication::setActiveWindow(&m_panel);
    type(u"One"_s);
    type(u"Two"_s);
    EXPECT_TRUE(m_pane->addField()->hasFocus());
    click(u"todayTaskBreak"_s, 0);
    ASSERT_TRUE(one(u"todayBreakdown"_s));
    EXPECT_TRUE(m_pane->stepFocused());
    // The keys typed next land in the step field.
    EXPECT_TRUE(m_pane->stepField()->hasFocus());
    EXPECT_EQ(m_pane->stepField()->placeholderText(), u"Open the document"_s);
    EXPECT_EQ(m_pane->stepField()->accessibleName(), u"First step for One"_s);
    // A step of blanks alone is not stored, so the next entry is still the first.
    typeStep(u"   "_s);
    EXPECT_TRUE(m_modules->today().plan().tasks()[0].steps.isEmpty());
    typeStep(u"Open it"_s);
    EXPECT_EQ(m_pane->stepField()->placeholderText(), u"Then…"_s);
    // "Open it" was step one, so the loop brings the count from two to seven with the entry field
    // still offered. The eighth step fills the list and takes the field away.
    for (int i = 2; i <= 7; ++i) {
        typeStep(u"Step %1"_s.arg(i));
        EXPECT_TRUE(one(u"todayStepEntry"_s)) << i;
    }
    typeStep(u"Step 8"_s);
    EXPECT_EQ(m_modules->today().plan().tasks()[0].steps.size(), 8);
    EXPECT_FALSE(one(u"todayStepEntry"_s));
    EXPECT_EQ(shown(u"todayStep"_s).size(), 8);
    click(u"todayStep"_s, 0);
    EXPECT_TRUE(m_modules->today().plan().tasks()[0].steps[0].done);
    EXPECT_EQ(one<QLabel>(u"todayTaskProgress"_s)->text(), u"1 of 8 steps · next: Step 2"_s);
    // The second task's breakdown closes the first; its button again closes it.
    click(u"todayTaskBreak"_s, 1);
    EXPECT_EQ(m_pane->breakingDown(), m_modules->today().plan().tasks()[1].id);
    // The second task has no steps yet, so its open breakdown consists of the entry field alone.
    EXPECT_EQ(shown(u"todayStep"_s).size(), 0);
    EXPECT_TRUE(one(u"todayStepEntry"_s));
    click(u"todayTaskBreak"_s, 1);
    EXPECT_FALSE(m_pane->breakingDown().has_value());
    EXPECT_FALSE(one(u"todayBreakdown"_s));
    EXPECT_TRUE(m_pane->stepFocused());
}

TEST_F(TodayPaneTest, TheEveningWrapUpKeepsOnlyWhatIsNotLetGo) {
    m_now = local(14, 16, 59);
    open();
    type(u"Draft"_s);
    type(u"Review"_s);
    EXPECT_FALSE(one(u"todayWrapUp"_s));
    m_now = local(14, 17, 0);
    // Changing m_now notifies nobody; refresh() makes the pane read the clock again and find that
    // it is 17:00.
    m_pane->refresh();
    settle();
    ASSERT_TRUE(one(u"todayWrapUp"_s));
    QList<TodayChip*> chips = shown<TodayChip>(u"todayWrapUpChip"_s);
    ASSERT_EQ(chips.size(), 2);
    EXPECT_EQ(chips[0]->accessibleDescription(), u"Tomorrow"_s);
    // Marked, unmarked, marked again.
    for (int i = 0; i < 3; ++i)
        click(u"todayWrapUpChip"_s, 0);
    // Fetched again because a click may have rebuilt the chips, which would leave the earlier
    // pointers dangling.
    chips = shown<TodayChip>(u"todayWrapUpChip"_s);
    EXPECT_EQ(chips[0]->accessibleDescription(), u"Let go"_s);
    EXPECT_TRUE(chips[0]->letGo());
    EXPECT_EQ(m_pane->letGo().size(), 1);
    click(u"todayWrapUpDone"_s);
    // Draft was let go, so only Review is planned for tomorrow. Both tasks stay in today's list,
    // and the marks are cleared once the wrap-up is done.
    EXPECT_EQ(m_modules->today().plan().plannedForTomorrow(), QStringList{u"Review"_s});
    EXPECT_TRUE(m_pane->letGo().isEmpty());
    EXPECT_FALSE(one(u"todayWrapUp"_s));
    EXPECT_EQ(titles().size(), 2);
}

TEST_F(TodayPaneTest, CarriedTitlesAddWithOneClickUnlessOneIsThereAlready) {
    TodayPlan yesterday(local(13, 9), m_modules->calendar());
    yesterday.add(u"Pay rent"_s, local(13, 9));
    yesterday.add(u"Email Sam"_s, local(13, 9));
    // Rolling over from the 13th to the 14th turns the two unfinished tasks into carried titles,
    // and the new day's list starts empty.
    yesterday.rollOver(local(14, 9), m_modules->calendar());
    ASSERT_EQ(yesterday.carryOver().size(), 2);
    // A task named like a carried title but for letter case (renamed, so the carried
    // title stays).
    yesterday.add(u"Placeholder"_s, local(14, 9));
    yesterday.rename(yesterday.tasks().front().id, u"EMAIL SAM"_s);
    m_modules->today().setPlan(yesterday);
    open();
    ASSERT_TRUE(one(u"todayCarryOver"_s));
    // The title already on the list in another case changes nothing.
    click(u"todayCarryChip"_s, 1);
    EXPECT_EQ(titles(), QStringList{u"EMAIL SAM"_s});
    click(u"todayCarryChip"_s, 0);
    EXPECT_EQ(titles(), (QStringList{u"EMAIL SAM"_s, u"Pay rent"_s}));
    // The chip left is "Email Sam": its click added nothing, so it stayed, while "Pay rent" left
    // the row on joining the list.
    EXPECT_EQ(shown(u"todayCarryChip"_s).size(), 1);
    click(u"todayLetThemGo"_s);
    EXPECT_FALSE(one(u"todayCarryOver"_s));
    EXPECT_TRUE(m_modules->today().plan().carryOver().isEmpty());
}

TEST_F(TodayPaneTest, TheCurtainHidesTitlesTheWrapUpAndTheCarryOver) {
    TodayPlan yesterday(local(13, 9), m_modules->calendar());
    yesterday.add(u"Old thing"_s, local(13, 9));
    yesterday.rollOver(local(14, 9), m_modules->calendar());
    m_modules->today().setPlan(yesterday);
    m_now = local(14, 18);
    open();
    type(u"Secret project"_s);
    click(u"todayTaskBreak"_s, 0);
    // These sections must be visible before the curtain falls, or their absence afterwards would
    // prove nothing. The clock at 18:00 brings the wrap-up and the rolled-over plan brings the
    // carried titles.
    ASSERT_TRUE(one(u"todayWrapUp"_s));
    ASSERT_TRUE(one(u"todayCarryOver"_s));
    hideToday();
    settle();
    EXPECT_EQ(m_pane->header()->heading().status, u"Now: Hidden"_s);
    EXPECT_EQ(m_pane->header()->heading().title, u"0 of 1 done"_s);
    EXPECT_FALSE(one(u"todayWrapUp"_s));
    EXPECT_FALSE(one(u"todayCarryOver"_s));
    EXPECT_FALSE(one(u"todayBreakdown"_s));
    EXPECT_TRUE(one(u"todayAddRow"_s));
    // The object name stays the same under the curtain, but the widget bearing it is now a
    // CurtainBar and not a label.
    EXPECT_TRUE(one<CurtainBar>(u"todayTaskTitle"_s));
    EXPECT_EQ(one(u"todayTaskRow"_s)->accessibleName(), u"Task 1: Hidden, now"_s);
    EXPECT_EQ(one(u"todayFocus"_s)->toolTip(), u"Start a focus session on what you’re on now"_s);
    // Sweeps all visible labels, so a title leaking anywhere in the pane is caught, not just in
    // the places checked above. The label's object name tells which one leaked.
    for (QLabel* text : m_pane->findChildren<QLabel*>()) {
        if (text->isVisibleTo(m_pane)) {
            EXPECT_FALSE(text->text().contains(u"Secret"_s)) << text->objectName().toStdString();
        }
    }
}

TEST_F(TodayPaneTest, FocusShowsForTheCurrentTaskWhileThePomodoroIsNotRunning) {
    open();
    EXPECT_FALSE(one(u"todayFocus"_s));
    type(u"Deep work"_s);
    ASSERT_TRUE(one(u"todayFocus"_s));
    EXPECT_EQ(one(u"todayFocus"_s)->toolTip(), u"Start a focus session on “Deep work”"_s);
    click(u"todayFocus"_s);
    // One click starts the pomodoro and also switches the selected module to focus. While the
    // timer runs, the button is gone.
    EXPECT_TRUE(m_modules->focus().timer().isRunning(FocusMode::pomodoro));
    EXPECT_EQ(m_modules->selected(), QuillmoorModuleID::focus);
    EXPECT_FALSE(one(u"todayFocus"_s));
}

TEST_F(TodayPaneTest, VoiceButtonsStartTheDayPlanAndItsCardTakesTheCardsPlace) {
    // At six the check-in card is on offer, so both voice buttons can be tried in one test.
    m_now = local(14, 6);
    open();
    click(u"todayPlanWithVoice"_s);
    EXPECT_EQ(m_modules->dayPlanner().starts(), 1);
    EXPECT_TRUE(m_modules->dayPlanner().hasConversation());
    settle();
    EXPECT_TRUE(one(u"dayPlanCard"_s));
    m_modules->dayPlanner().dismiss();
    settle();
    EXPECT_FALSE(one(u"dayPlanCard"_s));
    click(u"todayCheckInVoice"_s);
    EXPECT_EQ(m_modules->dayPlanner().starts(), 2);
    settle();
    EXPECT_TRUE(one(u"dayPlanCard"_s));
    EXPECT_FALSE(one(u"todayPlanWithVoice"_s));
    EXPECT_FALSE(one(u"todayCheckIn"_s));
    EXPECT_TRUE(one(u"todayAddRow"_s));
    // A start while a conversation runs does nothing.
    m_modules->dayPlanner().start();
    EXPECT_EQ(m_modules->dayPlanner().starts(), 2);
    // Ending the conversation brings the check-in back, which the next click needs in order to
    // find its button.
    m_modules->dayPlanner().setConversation(false);
    settle();
    click(u"todayNotToday"_s);
    EXPECT_FALSE(one(u"todayCheckIn"_s));
    // Also when the pane is built again.
    open();
    EXPECT_FALSE(one(u"todayCheckIn"_s));
}

// Pictures to look at: a morning with the check-in and yesterday's titles, an evening
// with steps and the wrap-up, and the same evening under the curtain.
TEST_F(TodayPaneTest, Pictures) {
    TodayPlan yesterday(local(13, 9), m_modules->calendar());
    yesterday.add(u"Renew the passport"_s, local(13, 9));
    yesterday.add(u"Reply to the landlord about the broken heater in the hallway"_s, local(13, 9));
    yesterday.rollOver(local(14, 9), m_modules->calendar());
    m_modules->today().setPlan(yesterday);
    m_now = local(14, 7);
    open();
    testing::savePictures(*m_pane, u"today-morning"_s, 736);

    // The clock jumps to 17:30 without a new pane; the input that follows brings the open one up
    // to date, so the wrap-up's chips are there to be clicked.
    m_now = local(14, 17, 30);
    type(u"Finish the quarterly report"_s);
    type(u"Call the dentist"_s);
    type(u"Water the plants"_s);
    click(u"todayTaskBreak"_s, 0);
    typeStep(u"Open the draft"_s);
    typeStep(u"Fill in the March numbers"_s);
    typeStep(u"Send it to Priya"_s);
    click(u"todayStep"_s, 0);
    click(u"todayTaskCircle"_s, 2);
    click(u"todayWrapUpChip"_s, 1);
    const QImage evening = testing::savePictures(*m_pane, u"today-evening"_s, 736);
    EXPECT_FALSE(evening.isNull());
    hideToday();
    settle();
    testing::savePictures(*m_pane, u"today-curtained"_s, 736);
}

}  // namespace
}  // namespace quillmoor
