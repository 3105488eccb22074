/*
 * Checks the settings for the spoken day plan against a DayPlanVoiceController on in-memory
 * preferences. The group receives two lambdas, one for the installed voices and one for the engine
 * names, so a test decides what the computer seems to offer. Tests change a widget or the
 * controller and look for the effect on the other side, in stored values or in what is visible.
 * The longest test ends by saving pictures of the group at two scales.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>

#include "app/controllers/today/day_plan_voice_controller.h"
#include "app/controllers/today/day_plan_voices.h"
#include "app/views/today/today_settings_group.h"
#include "app/ui/quillmoor_switch.h"
#include "core/foundation/json.h"
#include "core/foundation/preferences.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

QStringList labels(const QComboBox& picker) {
    QStringList result;
    for (int i = 0; i < picker.count(); ++i)
        result << picker.itemText(i);
    return result;
}

class DayPlanSettingsTest : public ::testing::Test {
protected:
    // Comes before m_planner, which is constructed on it and must not outlive it.
    Preferences m_defaults = Preferences::inMemory();
    DayPlanVoiceController m_planner{m_defaults, false};
    QList<QVoice> m_installed;
    // Counts how often the group asks for the installed voices.
    int m_asked = 0;
    QStringList m_engines{u"speechd"_s, u"flite"_s};

    // Both lambdas read the fixture's members at the time they are called, so set m_installed or
    // m_engines before calling this. They capture the fixture, so the group must not outlive the
    // test.
    std::unique_ptr<TodaySettingsGroup> make() {
        auto group = std::make_unique<TodaySettingsGroup>(
            m_planner,
            [this] {
                ++m_asked;
                return m_installed;
            },
            nullptr, [this] { return m_engines; });
        group->resize(560, group->sizeHint().height());
        return group;
    }
};

TEST_F(DayPlanSettingsTest, TheTimePickersOfferHalfHoursWithTwoDigitHours) {
    const auto group = make();
    const QStringList from = labels(*group->fromPicker());
    const QStringList until = labels(*group->untilPicker());
    // Both ends are included: 04:00 to 11:00 is seven hours, or 14 half-hour steps and 15 entries.
    // 08:00 to 14:00 is six hours, giving 13.
    ASSERT_EQ(from.size(), 15);
    ASSERT_EQ(until.size(), 13);
    EXPECT_EQ(from.first(), u"04:00"_s);
    EXPECT_EQ(from.at(1), u"04:30"_s);
    EXPECT_EQ(from.last(), u"11:00"_s);
    EXPECT_EQ(until.first(), u"08:00"_s);
    EXPECT_EQ(until.last(), u"14:00"_s);
    // The defaults are among them.
    EXPECT_EQ(group->fromPicker()->currentText(), u"05:00"_s);
    EXPECT_EQ(group->untilPicker()->currentText(), u"12:00"_s);
}

// With no usable speech engine (flite alone is never used), the reason and what to install
// take the voice picker's place while the questions are to be spoken.
TEST_F(DayPlanSettingsTest, NoUsableEngineIsSaidInPlaceOfTheVoicePicker) {
    const struct {
        QStringList engines;
        bool picker;
    } cases[] = {
        {{u"speechd"_s, u"flite"_s}, true},
        {{u"flite"_s}, false},
        {{}, false},
    };
    m_planner.setSpeakQuestions(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.engines.join(u',').toStdString());
        m_engines = c.engines;
        const auto group = make();
        // isVisible() is true only if the ancestors are shown as well, so the group is shown
        // before checking.
        group->show();
        EXPECT_EQ(group->voicePicker()->isVisible(), c.picker);
        EXPECT_EQ(group->voiceUnavailable()->isVisible(), !c.picker);
        EXPECT_EQ(group->voiceUnavailable()->text(), DayPlanVoices::unavailableReason(c.engines));
        // The group already built follows the controller: with speaking off there is no need for a
        // voice, so the reason goes too. Speaking is turned on again for the next case.
        m_planner.setSpeakQuestions(false);
        EXPECT_FALSE(group->voiceUnavailable()->isVisible());
        m_planner.setSpeakQuestions(true);
    }
}

TEST_F(DayPlanSettingsTest, TheNoteNamesTheRulesAndSaysNothingIsSavedUntilConfirmed) {
    EXPECT_TRUE(TodaySettingsGroup::transcriptionNote().endsWith(
        u"Answers are tidied with rules on this computer, and nothing is saved until you confirm."_s));
    EXPECT_TRUE(TodaySettingsGroup::transcriptionNote().contains(
        u"Install more voices for speech-dispatcher from your distribution’s packages."_s));
}

TEST_F(DayPlanSettingsTest, ChoicesAreStoredAsChosenAndHiddenOnesKeepTheirValues) {
    m_installed = {QVoice()};
    const auto group = make();
    group->show();
    // From 11:00 until 08:00 is stored as chosen.
    group->fromPicker()->setCurrentIndex(group->fromPicker()->findData(660));
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex(), so
    // the test emits it.
    Q_EMIT group->fromPicker()->activated(group->fromPicker()->currentIndex());
    group->untilPicker()->setCurrentIndex(0);
    Q_EMIT group->untilPicker()->activated(0);
    // Reads the stored JSON directly. The start lies after the end, and neither is swapped or
    // adjusted.
    const QJsonObject stored =
        QJsonDocument::fromJson(m_defaults.data(u"morningPlanSettings"_s).value_or(QByteArray())).object();
    EXPECT_EQ(stored.value(u"start"_s).toInt(), 660);
    EXPECT_EQ(stored.value(u"end"_s).toInt(), 480);

    // A stored time that is no option shows none selected and stays stored.
    MorningPlanSettings odd = m_planner.morningSettings();
    // 605 minutes is 10:05, between the options 10:00 and 10:30. The picker then shows index -1
    // and must not write a value of its own back.
    odd.start = 605;
    m_planner.setMorningSettings(odd);
    EXPECT_EQ(group->fromPicker()->currentIndex(), -1);
    EXPECT_EQ(m_planner.morningSettings().start, 605);

    // Speaking off hides the voice picker; the choice stays.
    m_planner.setVoiceIdentifier(u"en_US/kal"_s);
    group->speakSwitch()->click();
    EXPECT_FALSE(m_planner.speakQuestions());
    EXPECT_FALSE(group->voicePicker()->isVisibleTo(group.get()));
    EXPECT_EQ(m_planner.voiceIdentifier(), u"en_US/kal"_s);
    group->morningSwitch()->click();
    EXPECT_FALSE(m_planner.morningSettings().enabled);
    EXPECT_FALSE(group->fromPicker()->isVisibleTo(group.get()));
    EXPECT_EQ(m_planner.morningSettings().start, 605);

    // "Best installed voice" stores no identifier.
    group->speakSwitch()->click();
    group->voicePicker()->setCurrentIndex(0);
    EXPECT_EQ(m_planner.voiceIdentifier(), std::nullopt);
    // At least two requests for the voices are expected; the exact number is left open.
    EXPECT_GE(m_asked, 2);

    QDir().mkpath(QString::fromUtf8(QUILLMOOR_GALLERY_DIR));
    // Turns the morning plan on again so that the time pickers are in the picture, then fits the
    // height to the new size hint.
    group->morningSwitch()->click();
    group->resize(560, group->sizeHint().height());
    for (const int scale : {1, 2}) {
        // The image has more pixels but the same logical size: at scale 2 a width of 560 becomes
        // 1120 pixels, with an unchanged layout.
        QImage image(group->size() * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        // DrawChildren alone leaves out the group's own background, so a dark one is painted
        // first.
        image.fill(QColor(24, 24, 24));
        group->render(&image, {}, {}, QWidget::DrawChildren);
        image.save(QString::fromUtf8(QUILLMOOR_GALLERY_DIR) + u"/day-plan-settings@"_s + QString::number(scale) +
                   u"x.png"_s);
    }
}

}  // namespace
}  // namespace quillmoor
