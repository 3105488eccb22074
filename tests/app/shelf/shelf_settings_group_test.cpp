/*
 * Checks the shelf's settings card from both sides: stored preferences must appear in its
 * controls, and working the controls must change the preferences. The fixture's shelf() holds the
 * state that the card and the checks share, so a test sets it up first, builds the card, then
 * drives a control and reads shelf() again. What the card learns through callbacks is picked up on
 * sync(). The last test leaves the fixture and goes through a ModuleCenter, where the downloads
 * switch has to start and stop a watcher.
 */
#include <functional>

#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QBoxLayout>
#include <QtTest/QTest>
#include <QtWidgets/QSpinBox>

#include <QtCore/QDir>

#include "app/controllers/modules/module_center.h"
#include "app/controllers/shelf/downloads_watcher.h"
#include "app/views/shelf/shelf_settings_group.h"
#include "app/ui/quillmoor_switch.h"
#include "shelf_fixture.h"
#include "../sources/view_pictures.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

class ShelfSettingsGroupTest : public ::testing::Test, protected testing::ShelfFixture {};

TEST_F(ShelfSettingsGroupTest, EmptySettingsReadTheDefaults) {
    ShelfSettingsGroup group(shelf());
    EXPECT_EQ(group.capacityText()->text(), u"Keep up to 30 items"_s);
    EXPECT_EQ(group.capacityStepper()->value(), 30);
    EXPECT_EQ(group.clearPicker()->currentText(), u"Never"_s);
    EXPECT_FALSE(group.downloadsSwitch()->isChecked());
    QStringList choices;
    // The list is compared whole and in order because the tests below address choices by index: 1
    // is "1 day", 3 is "7 days", 5 is "30 days".
    for (int index = 0; index < group.clearPicker()->count(); ++index)
        choices << group.clearPicker()->itemText(index);
    EXPECT_EQ(choices, (QStringList{u"Never"_s, u"1 day"_s, u"3 days"_s, u"7 days"_s, u"14 days"_s, u"30 days"_s}));
    EXPECT_EQ(group.capacityStepper()->minimum(), 5);
    EXPECT_EQ(group.capacityStepper()->maximum(), 100);
    EXPECT_EQ(group.capacityStepper()->singleStep(), 5);
    testing::savePictures(group, u"shelf-settings"_s, 480);
}

TEST_F(ShelfSettingsGroupTest, StoredValuesAreShownClampedAndAnOddDayCountStays) {
    struct Case {
        qint64 capacity;
        qint64 days;
        int shownCapacity;
        int shownChoice;  // -1: none marked
    };
    // Capacities are pulled into the stepper's 5 to 100: 3 shows as 5 and 250 as 100, while 45
    // stays. Two days matches no choice, so the index is -1; 7 days is index 3.
    for (const Case& c : QList<Case>{{3, 2, 5, -1}, {250, 7, 100, 3}, {45, 30, 45, 5}}) {
        shelf().setPreferences(ShelfPreferences(c.capacity, c.days, false));
        // Built anew in each round, after the preferences are set, so the values come from what
        // the card reads at construction.
        ShelfSettingsGroup group(shelf());
        EXPECT_EQ(group.capacityStepper()->value(), c.shownCapacity);
        EXPECT_EQ(group.clearPicker()->currentIndex(), c.shownChoice);
        // Showing the card must not write the picker's state back: the 2 days survive although no
        // choice stands for them.
        EXPECT_EQ(shelf().preferences().autoClearDays(), c.days);
    }
}

TEST_F(ShelfSettingsGroupTest, ControlsWriteTheControllersPreferences) {
    int reported = 0;
    // Counts notifications, so that the total at the end also catches a control that reports twice
    // or reports without a change.
    shelf().onPreferencesChange = [&reported] { ++reported; };
    ShelfSettingsGroup group(shelf());
    group.capacityStepper()->stepDown();
    EXPECT_EQ(shelf().preferences().capacity(), 25);
    EXPECT_EQ(group.capacityText()->text(), u"Keep up to 25 items"_s);
    // 5 is the stepper's minimum, so the step down that follows leaves the value alone and must
    // not report.
    group.capacityStepper()->setValue(5);
    group.capacityStepper()->stepDown();
    EXPECT_EQ(shelf().preferences().capacity(), 5);

    group.clearPicker()->setCurrentIndex(1);
    // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the test
    // sends it itself.
    Q_EMIT group.clearPicker()->activated(1);
    EXPECT_EQ(shelf().preferences().autoClearDays(), 1);

    group.downloadsSwitch()->click();
    EXPECT_TRUE(shelf().preferences().collectDownloads());
    group.downloadsSwitch()->click();
    EXPECT_FALSE(shelf().preferences().collectDownloads());
    // Step to 25, set to 5, one day, switch on, switch off: five changes. The step below the
    // minimum adds none.
    EXPECT_EQ(reported, 5);
}

TEST_F(ShelfSettingsGroupTest, TheCapacityTrimsTheOldestAtOnce) {
    // 28 items fit the default 30, so nothing goes until the step to 25, which must drop three
    // without any further call.
    put(files(28));
    ShelfSettingsGroup group(shelf());
    group.capacityStepper()->stepDown();
    EXPECT_EQ(shelf().shelf().count(), 25);
}

// Typing "50" passes through 5 on its way: nothing may be trimmed until the value is
// committed with Return, while the stepper's arrows still apply at once.
TEST_F(ShelfSettingsGroupTest, TypedCapacitiesApplyOnlyWhenCommitted) {
    // Exactly as many files as the default capacity, so applying a half-typed 5 would show up as
    // lost items.
    put(files(30));
    QWidget window;
    auto* group = new ShelfSettingsGroup(shelf(), [] { return false; }, [] { return true; }, &window);
    // Gives Tab another field to move to.
    auto* other = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(group);
    layout->addWidget(other);
    window.show();
    window.activateWindow();
    // Key presses and focus changes need an active window, so the test goes no further without
    // one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60'000));
    QSpinBox* stepper = group->capacityStepper();
    stepper->setFocus();

    // Selects the old number, so that the typed digits replace it instead of being added to it.
    QTest::keyClick(stepper, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(stepper, u"50"_s);
    EXPECT_EQ(shelf().shelf().count(), 30);
    EXPECT_EQ(shelf().preferences().capacity(), 30);
    QTest::keyClick(stepper, Qt::Key_Return);
    EXPECT_EQ(shelf().preferences().capacity(), 50);
    EXPECT_EQ(shelf().shelf().count(), 30);

    // Leaving the field half-typed (Tab to the next field, another window taking the
    // focus, the page hidden as a link changes it) applies nothing and shows the stored
    // capacity again.
    QWidget elsewhere;
    const struct {
        const char* how;
        std::function<void()> leave;
    } ways[] = {
        {"tab", [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); }},
        {"window", [&] {
             elsewhere.show();
             elsewhere.activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere, 60'000));
         }},
        {"hidden", [&] {
             // Hiding takes the focus from the stepper inside the card, and showing the card again
             // does not give it back.
             group->hide();
             group->show();
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        // The "window" way leaves the other window active, so each round first brings this one
        // back.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60'000));
        stepper->setFocus();
        ASSERT_TRUE(stepper->hasFocus());
        QTest::keyClick(stepper, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(stepper, u"5"_s);
        way.leave();
        EXPECT_FALSE(stepper->hasFocus());
        EXPECT_EQ(shelf().preferences().capacity(), 50);
        EXPECT_EQ(shelf().shelf().count(), 30);
        // The text is checked beside the value, since a leftover "5" in the field could hide
        // behind a correct number.
        EXPECT_EQ(stepper->text(), u"50"_s);
        EXPECT_EQ(stepper->value(), 50);
    }

    // The arrows commit a typed value at once.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60'000));
    stepper->setFocus();
    QTest::keyClick(stepper, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(stepper, u"10"_s);
    QTest::keyClick(stepper, Qt::Key_Up);
    // The step starts from the typed 10, not the stored 50, which gives 15; the 30 items are
    // trimmed to match.
    EXPECT_EQ(shelf().preferences().capacity(), 15);
    EXPECT_EQ(shelf().shelf().count(), 15);
}

TEST_F(ShelfSettingsGroupTest, TheAltHintFollowsKdeConnectAndTheCardFollowsTheModule) {
    bool available = false;
    bool enabled = true;
    QWidget page;
    auto* group = new ShelfSettingsGroup(shelf(), [&available] { return available; }, [&enabled] { return enabled; },
                                         &page);
    EXPECT_FALSE(group->explanationText()->text().contains(u"Alt"_s));
    EXPECT_TRUE(group->explanationText()->text().endsWith(u"deleted when they leave the shelf."_s));
    available = true;
    // The card does not watch the callbacks' answers; the test changes the variable and then calls
    // sync() to have them asked again.
    group->sync();
    EXPECT_TRUE(group->explanationText()->text().endsWith(u" Hold Alt while dropping to send with KDE Connect instead."_s));
    // The page is never shown, so isVisible() would be false either way; isVisibleTo tells whether
    // the card itself is hidden.
    EXPECT_TRUE(group->isVisibleTo(&page));
    enabled = false;
    group->sync();
    EXPECT_FALSE(group->isVisibleTo(&page));
}

TEST(ShelfSettingsCard, TheSwitchStartsAndStopsTheDownloadsWatcher) {
    testing::TempHome home;
    ASSERT_TRUE(QDir().mkpath(home.path() + u"/Downloads"_s));
    Preferences defaults = Preferences::inMemory();
    ModuleCenter modules(defaults, std::nullopt);
    modules.setEnabled(QuillmoorModuleID::shelf, true);
    modules.start();
    // Made without a parent, so the test owns the card. Declared after modules, it is destroyed
    // before them.
    std::unique_ptr<ShelfSettingsGroup> group(ShelfSettingsGroup::forModules(modules));
    EXPECT_FALSE(group->downloadsSwitch()->isChecked());
    EXPECT_FALSE(modules.downloads().watching());
    group->downloadsSwitch()->click();
    EXPECT_TRUE(modules.downloads().watching());
    group->downloadsSwitch()->click();
    EXPECT_FALSE(modules.downloads().watching());
    // On while the module is off: nothing is watched until the module is back.
    group->downloadsSwitch()->click();
    modules.setEnabled(QuillmoorModuleID::shelf, false);
    // Watching needs both the switch and the module. The switch stays on through this, so enabling
    // the module alone resumes it.
    EXPECT_FALSE(modules.downloads().watching());
    modules.setEnabled(QuillmoorModuleID::shelf, true);
    EXPECT_TRUE(modules.downloads().watching());
    modules.stop();
    EXPECT_FALSE(modules.downloads().watching());
}

}  // namespace
}  // namespace quillmoor
