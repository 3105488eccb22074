/*
 * Tests the editor for life data and the settings group that opens it, using real Qt widgets. The
 * first two tests build the editor alone and look at its messages, its confirm button and its
 * lifespan range. The fixture joins an in-memory preference store to a module center; its tests
 * click through a group or switch the module, then read back the module's state, the stored entry
 * or the group's visibility. Today is fixed, so the limits on birth dates do not move with the
 * clock.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include "app/controllers/modules/module_center.h"
#include "app/views/year_view/life_data_editor.h"
#include "app/views/year_view/year_view_settings_group.h"
#include "app/ui/quillmoor_buttons.h"
#include "core/foundation/preferences.h"
#include "../sources/view_pictures.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// One hour east of UTC, in seconds. The calendars in these tests use it too, so the day boundary
// does not depend on the machine's own zone.
const QTimeZone kLifeZone(3600);

// 10:00 on 15 June 2024 in the zone above, as seconds since the epoch. The rows for 15 and 16 June
// 2024 depend on this day: the first is today, the second is tomorrow.
double lifeToday() {
    return double(QDateTime(QDate(2024, 6, 15), QTime(10, 0), kLifeZone).toSecsSinceEpoch());
}

// Without a running event loop, processEvents() does not deliver DeferredDelete events, so widgets
// released with deleteLater() would stay in the tree and still be found by name. Handling one
// event can post another, hence the three rounds.
void settleGroup() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The three texts must not be null, because the test reads their first character and joins them
// into a std::string.
struct DateEntry {
    const char* day;
    const char* month;
    const char* year;
    const char* message;  // nullptr: accepted
};

TEST(YearViewLifeEditor, TheEntriesAreCheckedInOrder) {
    // 2024 has a 29 February; 2023 has none, and neither has 1900, a century year not divisible by
    // 400. The year in the last row does not fit in 64 bits and must fail rather than wrap round
    // to some other number.
    const DateEntry cases[] = {
        {"", "", "", nullptr},  // no message, still not confirmable
        {"", "", "1990", "Enter a valid birth date."},
        {"29", "2", "2024", nullptr},
        {"29", "2", "1900", "Enter a valid birth date."},
        {"29", "2", "2023", "Enter a valid birth date."},
        {"16", "6", "2024", "Your birth date must be today or earlier."},
        {"15", "6", "2024", nullptr},
        {" 12", "5", "1990", "Enter a valid birth date."},
        {"12a", "5", "1990", "Enter a valid birth date."},
        {"1.5", "5", "1990", "Enter a valid birth date."},
        {"+12", "5", "1990", nullptr},
        {"-3", "5", "1990", "Enter a valid birth date."},
        {"12", "5", "99999999999999999999", "Enter a valid birth date."},
    };
    for (const DateEntry& c : cases) {
        // A new editor for each row, so no text or message is carried over from the row before.
        YearViewLifeEditor editor(lifeToday(), Calendar(kLifeZone), std::nullopt, {}, {});
        editor.dayField()->setText(QString::fromUtf8(c.day));
        editor.monthField()->setText(QString::fromUtf8(c.month));
        editor.yearField()->setText(QString::fromUtf8(c.year));
        SCOPED_TRACE(std::string(c.day) + "/" + c.month + "/" + c.year);
        // With all fields empty there is no message, yet the button stays disabled. For 15/6/2024
        // there is no message either, but the button must be enabled, so the two checks below
        // cannot be merged into one.
        const bool empty = !*c.day && !*c.month && !*c.year;
        EXPECT_EQ(editor.confirmButton()->isEnabled(), !c.message && !empty);
        EXPECT_EQ(editor.validationMessage(),
                  c.message ? std::optional(QString::fromUtf8(c.message)) : std::optional<QString>());
    }
    // Both signs are read as part of a number, so -3 is a whole number although it is no valid
    // day. A sign without digits gives nothing.
    EXPECT_EQ(YearViewLifeEditor::wholeNumber(u"+12"_s), 12);
    EXPECT_EQ(YearViewLifeEditor::wholeNumber(u"-3"_s), -3);
    EXPECT_EQ(YearViewLifeEditor::wholeNumber(u"+"_s), std::nullopt);
}

TEST(YearViewLifeEditor, OpensEmptyAtEightyYearsAndKeepsTheLifespanInRange) {
    YearViewLifeEditor editor(lifeToday(), Calendar(kLifeZone), std::nullopt, {}, {});
    EXPECT_EQ(editor.lifespan(), 80);
    EXPECT_TRUE(editor.dayField()->text().isEmpty());
    EXPECT_FALSE(editor.confirmButton()->isEnabled());
    EXPECT_FALSE(editor.validationMessage());
    testing::savePictures(editor, u"perspective-life-editor"_s, YearViewLifeEditor::sheetWidth);
    // Values out of range are clamped and not refused: 500 becomes 120 and 0 becomes 1. A refusal
    // would have left 80.
    editor.setLifespan(500);
    EXPECT_EQ(editor.lifespan(), 120);
    editor.setLifespan(0);
    EXPECT_EQ(editor.lifespan(), 1);
}

class YearViewSettingsGroupTest : public ::testing::Test {
protected:
    // Declared before m_modules, because members are built in this order and the module center is
    // given this store in its constructor.
    Preferences m_defaults = Preferences::inMemory();
    ModuleCenter m_modules{m_defaults, std::nullopt, [] { return lifeToday(); }, Calendar(kLifeZone)};
};

// The steps build on each other: set up, cancel an edit, switch the module off, clear. Each one
// starts from what the step before has stored, so their order matters.
TEST_F(YearViewSettingsGroupTest, SetsUpEditsAndClearsTheLifeData) {
    m_modules.setEnabled(QuillmoorModuleID::yearView, true);
    YearViewSettingsGroup group(m_modules);
    EXPECT_TRUE(YearViewSettingsGroup::shows(m_modules));
    EXPECT_TRUE(group.texts().contains(u"Set up life in weeks…"_s));
    testing::savePictures(group, u"perspective-settings-empty"_s, 560);

    group.findChild<QAbstractButton*>(u"yearViewSetUp"_s)->click();
    ASSERT_NE(group.editor(), nullptr);
    group.editor()->dayField()->setText(u"17"_s);
    group.editor()->monthField()->setText(u"5"_s);
    group.editor()->yearField()->setText(u"1990"_s);
    // Someone born in 1990 is already 34 on the fixed day, so this also shows that a lifespan
    // shorter than the present age can be confirmed.
    group.editor()->setLifespan(1);
    group.editor()->confirmButton()->click();
    settleGroup();
    ASSERT_TRUE(m_modules.yearView().life);
    EXPECT_TRUE(m_defaults.data(u"perspective"_s).has_value());
    EXPECT_TRUE(group.texts().contains(u"Life in weeks uses your chosen lifespan of 1 years."_s));
    EXPECT_FALSE(group.texts().contains(u"Perspective is off. Your saved life data can still be edited or cleared here."_s));

    // Cancel after editing keeps what is stored.
    const auto stored = m_defaults.data(u"perspective"_s);
    // The lookup is by name and may give several buttons, so only those that would show are
    // clicked. isVisibleTo() ignores whether the group itself is on screen, where isVisible()
    // would be false for a group that is not shown.
    for (QAbstractButton* button : group.findChildren<QAbstractButton*>(u"yearViewEdit"_s))
        if (button->isVisibleTo(&group))
            button->click();
    ASSERT_NE(group.editor(), nullptr);
    EXPECT_EQ(group.editor()->yearField()->text(), u"1990"_s) << "prefilled from the saved data";
    group.editor()->yearField()->setText(u"1980"_s);
    group.editor()->cancelButton()->click();
    settleGroup();
    // Compares the whole stored value, so a cancel that changed some other part than the year
    // would be noticed too.
    EXPECT_EQ(m_defaults.data(u"perspective"_s), stored);

    // Off, with data: the note; the group still shows.
    m_modules.setEnabled(QuillmoorModuleID::yearView, false);
    settleGroup();
    EXPECT_TRUE(YearViewSettingsGroup::shows(m_modules));
    EXPECT_TRUE(group.texts().contains(u"Perspective is off. Your saved life data can still be edited or cleared here."_s));
    testing::savePictures(group, u"perspective-settings-off"_s, 560);

    for (QAbstractButton* button : group.findChildren<QAbstractButton*>(u"yearViewClear"_s))
        if (button->isVisibleTo(&group))
            button->click();
    settleGroup();
    // The module's state and the stored entry must both be gone. As the module is already off,
    // losing the data is what takes the group off the list.
    EXPECT_FALSE(m_modules.yearView().life);
    EXPECT_FALSE(m_defaults.data(u"perspective"_s).has_value());
    EXPECT_FALSE(YearViewSettingsGroup::shows(m_modules)) << "off and no data: not listed";
}

}  // namespace
}  // namespace quillmoor

namespace quillmoor {
namespace {

// Visibility is checked straight after each change, with no settling in between, so the group must
// follow the module center at once and not through a posted event.
TEST_F(YearViewSettingsGroupTest, OnAPageTheGroupIsListedWhileTheModuleIsOnOrDataIsKept) {
    QWidget page;
    // The page is the parent and deletes the group. It is local to the test, so this happens
    // before the fixture's module center is destroyed.
    auto* group = new YearViewSettingsGroup(m_modules, &page);
    EXPECT_FALSE(group->isVisibleTo(&page)) << "off and no data";
    m_modules.setEnabled(QuillmoorModuleID::yearView, true);
    EXPECT_TRUE(group->isVisibleTo(&page));
    m_modules.setYearView({*YearViewLifeConfiguration::make(*YearViewBirthDate::make(1990, 5, 17), 80,
                                                                  lifeToday(), Calendar(kLifeZone))});
    m_modules.setEnabled(QuillmoorModuleID::yearView, false);
    EXPECT_TRUE(group->isVisibleTo(&page)) << "data kept";
    m_modules.setYearView({});
    EXPECT_FALSE(group->isVisibleTo(&page));
}

}  // namespace
}  // namespace quillmoor
