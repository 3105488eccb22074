/*
 * Checks how the app remembers which display to use and which one it falls back to. Screens are
 * plain descriptions made by hand, so no monitor is needed. refresh() tells the preference what is
 * connected, setRequested() stores the user's choice by UUID, and effectiveScreen() turns both
 * into an index into the list passed to it. The choice outlives a disconnected display, and the
 * settings group has to follow each refresh and each new choice.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include "app/settings_pages/display_settings_group.h"
#include "app/ui/quillmoor_settings_group.h"
#include "app/controllers/lifecycle/display_preference.h"
#include "core/foundation/preferences.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// A built-in notched panel, an external monitor and a screen without a readable UUID.
DisplayScreen screen(const QString& connector, const QString& model, const QString& serial, double inset) {
    // An empty model makes a screen that cannot be identified: the name falls back to the
    // connector and the manufacturer stays empty too. An inset above zero stands for a notch.
    return {.number = DisplayPreference::numberForName(connector),
            .name = model.isEmpty() ? connector : model,
            .connector = connector,
            .manufacturer = model.isEmpty() ? QString() : u"Acme"_s,
            .model = model,
            .serialNumber = serial,
            .topInset = inset};
}

// Preferences are kept in memory, so no choice is carried from one test to another. The external
// screen and its twin share maker and model; the twin has no serial number, which makes it the
// hard case for telling screens apart.
class DisplayPreferenceTest : public ::testing::Test {
protected:
    testing::TempHome m_home;
    Preferences m_defaults = Preferences::inMemory();
    const DisplayScreen m_builtIn = screen(u"eDP-1"_s, u"Built-in Panel"_s, u"B1"_s, 32);
    const DisplayScreen m_external = screen(u"DP-1"_s, u"Studio 27"_s, u"S1"_s, 0);
    const DisplayScreen m_twin = screen(u"DP-2"_s, u"Studio 27"_s, QString(), 0);
    const DisplayScreen m_virtual = screen(u"Xvfb"_s, QString(), QString(), 0);
};

TEST_F(DisplayPreferenceTest, IdentifiersAreStableAndNeedAManufacturerAndModel) {
    // The number comes from the connector name alone: the same name gives the same number, and two
    // ports give different ones.
    EXPECT_EQ(DisplayPreference::numberForName(u"DP-1"_s), DisplayPreference::numberForName(u"DP-1"_s));
    EXPECT_NE(DisplayPreference::numberForName(u"DP-1"_s), DisplayPreference::numberForName(u"DP-2"_s));
    const auto uuid = DisplayPreference::uuidFor(m_external);
    ASSERT_TRUE(uuid);
    EXPECT_EQ(uuid, DisplayPreference::uuidFor(m_external));
    // The usual text form of a UUID: 32 hexadecimal digits and four hyphens, here in capitals.
    EXPECT_EQ(uuid->size(), 36);
    EXPECT_EQ(*uuid, uuid->toUpper());
    // An empty serial falls back to the connector, so twins still differ.
    EXPECT_NE(DisplayPreference::uuidFor(m_twin), DisplayPreference::uuidFor(screen(u"DP-3"_s, u"Studio 27"_s, {}, 0)));
    // Without manufacturer and model there is no UUID, so such a screen can't be stored as a
    // choice.
    EXPECT_FALSE(DisplayPreference::uuidFor(m_virtual));
}

TEST_F(DisplayPreferenceTest, StoresTheChoiceAndCallsBackOnce) {
    DisplayPreference preference(m_defaults);
    EXPECT_FALSE(preference.requested());
    // Building a preference must not write anything; a missing key is what Automatic looks like in
    // storage.
    EXPECT_FALSE(m_defaults.contains(u"preferredDisplayUUID"_s));
    int calls = 0;
    preference.onChange = [&] { ++calls; };
    preference.setRequested(u"ABC"_s);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(m_defaults.string(u"preferredDisplayUUID"_s), u"ABC"_s);
    // A second preference over the same storage finds the value, so the choice would survive a
    // restart of the app.
    EXPECT_EQ(DisplayPreference(m_defaults).requested(), u"ABC"_s);
    // Going back to Automatic removes the key instead of storing an empty text.
    preference.setRequested(std::nullopt);
    EXPECT_FALSE(m_defaults.contains(u"preferredDisplayUUID"_s));
}

TEST_F(DisplayPreferenceTest, EffectiveScreen) {
    DisplayPreference preference(m_defaults);
    const QList<DisplayScreen> both{m_external, m_builtIn};
    preference.refresh(both);
    ASSERT_EQ(preference.screens().size(), 2);
    // The first screen in the list counts as the main one, and the second is notched because of
    // its inset of 32.
    EXPECT_TRUE(preference.screens()[0].main);
    EXPECT_TRUE(preference.screens()[1].notched);

    // Automatic: the notched built-in display; chosen: the external one.
    EXPECT_EQ(preference.effectiveScreen(both, std::nullopt), 1);
    // In this list the external screen is index 0 and the built-in one index 1, so the answer
    // moving from 1 to 0 shows that the request beats the notch.
    preference.setRequested(preference.screens()[0].uuid);
    EXPECT_EQ(preference.effectiveScreen(both, std::nullopt), 0);

    // Unplugged: the notched one, else the main screen; replugged: back.
    const QList<DisplayScreen> builtInOnly{m_builtIn};
    // The request still names the external screen. It can't be met, so the single notched screen
    // at index 0 is used while the request is kept.
    preference.refresh(builtInOnly);
    EXPECT_EQ(preference.effectiveScreen(builtInOnly, std::nullopt), 0);
    const QList<DisplayScreen> plain{m_virtual, m_twin};
    preference.refresh(plain);
    EXPECT_EQ(preference.effectiveScreen(plain, std::nullopt), 0);
    // Nothing has set the request again since the external screen went away, so its return as the
    // answer shows that the fallbacks did not overwrite it.
    preference.refresh(both);
    EXPECT_EQ(preference.effectiveScreen(both, std::nullopt), 0);

    // The notched screen used before wins among notched ones.
    const DisplayScreen second = screen(u"eDP-2"_s, u"Other Panel"_s, u"B2"_s, 32);
    const QList<DisplayScreen> twoNotched{m_builtIn, second};
    // Cleared so that the automatic rule alone decides. Both screens are notched, and passing the
    // second one's number as the screen used before gives index 1, not the first match at 0.
    preference.setRequested(std::nullopt);
    preference.refresh(twoNotched);
    EXPECT_EQ(preference.effectiveScreen(twoNotched, second.number), 1);

    // With no screens there is no index to give, so callers must be ready for an empty result.
    EXPECT_EQ(preference.effectiveScreen({}, std::nullopt), std::nullopt);
}

TEST_F(DisplayPreferenceTest, UnreadableScreensAreAvailableThroughAutomaticOnly) {
    DisplayPreference preference(m_defaults);
    const QList<DisplayScreen> screens{m_virtual, m_external};
    preference.refresh(screens);
    EXPECT_EQ(preference.unavailableNames(), QStringList{u"Xvfb"_s});
    ASSERT_EQ(preference.screens().size(), 1);
    // The unreadable screen comes first and is therefore the main one, although it is missing from
    // screens(). The external screen must not take over that role merely because it is the first
    // one listed.
    EXPECT_FALSE(preference.screens()[0].main);
    // With no notch anywhere, Automatic takes the main screen. The 0 is its place in the full list
    // passed in, not in screens(), where index 0 is the external one.
    EXPECT_EQ(preference.effectiveScreen(screens, std::nullopt), 0);
}

TEST_F(DisplayPreferenceTest, TwinMonitorsAreToldApartByTheirUuid) {
    DisplayPreference preference(m_defaults);
    preference.refresh({m_external, m_twin});
    ASSERT_EQ(preference.screens().size(), 2);
    // Two candidates with the same name get the first eight characters of their UUID added to the
    // label.
    for (const DisplayCandidate& candidate : preference.screens())
        EXPECT_EQ(preference.label(candidate), u"Studio 27 ("_s + candidate.uuid.left(8) + u')');
}

TEST_F(DisplayPreferenceTest, TheSettingsGroupShowsConnectedAndDisconnectedChoices) {
    DisplayPreference preference(m_defaults);
    DisplaySettingsGroup group(preference);
    group.resize(520, 300);
    // The same titled card as the other settings groups, headed "Notch display".
    EXPECT_NE(qobject_cast<QuillmoorSettingsGroup*>(static_cast<QWidget*>(&group)), nullptr);
    const auto* heading = group.findChild<QLabel*>(u"settingsGroupHeading"_s);
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), u"Notch display"_s);
    // No screen here has a notch: the caption says what Automatic picks.
    QStringList captions;
    // All label texts are collected, so the caption is found wherever it sits in the group; if it
    // is missing, the failure message prints what was there.
    for (const QLabel* label : group.findChildren<QLabel*>())
        captions << label->text();
    EXPECT_TRUE(captions.contains(u"Automatic uses the display your desktop's display settings mark as primary. A "
                                  u"disconnected choice returns when that display reconnects."_s))
        << captions.join(u" | "_s).toStdString();
    // Before the first refresh no display is known, and Automatic is the one entry.
    EXPECT_EQ(group.entries(), QStringList{u"Automatic"_s});
    EXPECT_EQ(group.selectedEntry(), 0);

    preference.refresh({m_external, m_builtIn, m_virtual});
    // A copy, needed because the next refresh replaces the list it came from, while the text is
    // compared again afterwards.
    const QString chosen = preference.screens()[0].uuid;
    preference.setRequested(chosen);
    // Automatic takes entry 0, so the display at screens()[0] is entry 1. The unreadable screen is
    // left out.
    EXPECT_EQ(group.entries(), (QStringList{u"Automatic"_s, u"Studio 27"_s, u"Built-in Panel"_s}));
    EXPECT_EQ(group.selectedEntry(), 1);
    // The environment variable can send the pictures elsewhere; otherwise they go to the folder
    // set at build time.
    const QString out = qEnvironmentVariable("QUILLMOOR_RENDER_DIR", QStringLiteral(QUILLMOOR_GALLERY_DIR));
    ASSERT_TRUE(QDir().mkpath(out));
    EXPECT_TRUE(group.grab().toImage().save(out + u"/display_settings_connected.png"_s));

    preference.refresh({m_builtIn});
    EXPECT_EQ(group.entries(),
              (QStringList{u"Automatic"_s, u"Built-in Panel"_s, u"Disconnected display ("_s + chosen.left(8) + u')'}));
    // The chosen display is gone but keeps an entry of its own after the connected ones, named by
    // the start of its UUID. The selection follows it from entry 1 to entry 2 and does not jump to
    // Automatic.
    EXPECT_EQ(group.selectedEntry(), 2);
    EXPECT_EQ(preference.requested(), chosen);
    EXPECT_TRUE(group.grab().toImage().save(out + u"/display_settings_disconnected.png"_s));
}

}  // namespace
}  // namespace quillmoor
