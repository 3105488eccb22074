/*
 * Checks how QuillmoorModuleSettings is read from JSON, repaired, reordered, stepped through and
 * written back, and how decodeKeepingValid filters a list. Most tests either push a JSON text
 * through decode or decoded, or start from a default object and call its setters, then compare
 * enabled() and navigationOrder() with literal lists. Two rules run through the expectations:
 * inbox stays enabled and first, and a bad value costs as little of the record as possible. Each
 * test builds its own settings, so the order in which they run doesn't matter.
 */
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include "core/foundation/preferences.h"
#include "core/foundation/lossy.h"
#include "core/modules/module_settings.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

using M = QuillmoorModuleID;
using Modules = QList<QuillmoorModuleID>;

// Returns the whole result, so a test can assert that decoding failed as well as look at the
// value.
json::Result<QuillmoorModuleSettings> decode(const char* text) {
    return json::decode<QuillmoorModuleSettings>(QByteArray(text), json::KeyStyle::Exact);
}

// For texts that must decode. A failure is recorded together with the text, and the caller goes on
// with default settings; ASSERT_TRUE can't be used here because it needs a function returning
// void.
QuillmoorModuleSettings decoded(const char* text) {
    auto result = decode(text);
    EXPECT_TRUE(result.has_value()) << text;
    return result.value_or(QuillmoorModuleSettings{});
}

TEST(QuillmoorModuleSettings, EmptyRecordIsTheDefault) {
    const auto settings = decoded("{}");
    EXPECT_EQ(settings, QuillmoorModuleSettings());
    EXPECT_EQ(settings.enabled(), (Modules{M::inbox, M::focus, M::audio, M::shelf}));
    EXPECT_TRUE(settings.showBatteryReading && settings.showVolumeReading && settings.showMusicActivity &&
                settings.hapticFeedback && settings.swipeNavigation && settings.quietAgentsDuringFocus);
    EXPECT_FALSE(settings.showMusicSlot);
    EXPECT_EQ(settings.noticeLength, NoticeLengthScale::default_);
    EXPECT_EQ(settings.newSessionAlerts(), SessionAlertMode::interrupt);
    // With no stored order, navigation follows the registry order and includes the modules that
    // are off.
    EXPECT_EQ(settings.navigationOrder(), Modules(kAllQuillmoorModules.begin(), kAllQuillmoorModules.end()));
}

TEST(QuillmoorModuleSettings, EnabledListIsRepairedAndNormalised) {
    // An empty list still gives inbox, while null counts as a missing key and gives the defaults.
    // The third row drops the unknown "radio" and the repeated "weather". The last row comes out
    // in navigation order, not in the order written: calendar moves from first to last.
    const struct {
        const char* text;
        Modules enabled;
    } cases[] = {
        {R"({"enabled": []})", {M::inbox}},
        {R"({"enabled": null})", {M::inbox, M::focus, M::audio, M::shelf}},
        {R"({"enabled": ["weather", "radio", "weather"]})", {M::inbox, M::weather}},
        {R"({"enabled": ["calendar", "today", "inbox", "shelf"]})", {M::inbox, M::today, M::shelf, M::calendar}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decoded(c.text).enabled(), c.enabled) << c.text;
}

// An unknown name is merely dropped from the list, but an element that isn't a string, or a value
// that isn't a list, makes the whole decode fail.
TEST(QuillmoorModuleSettings, UnreadableEnabledValueFailsTheWholeRecord) {
    for (const char* text : {R"({"enabled": "inbox"})", R"({"enabled": ["inbox", 3]})",
                             R"({"enabled": ["inbox", null]})", R"(["inbox"])", R"("modules")"})
        EXPECT_FALSE(decode(text).has_value()) << text;

    // load() turns that failure into default settings, so its caller gets no sign that the stored
    // text was unreadable.
    auto defaults = Preferences::inMemory();
    defaults.setData("modules", R"({"enabled": "inbox"})");
    EXPECT_EQ(QuillmoorModuleSettings::load(defaults), QuillmoorModuleSettings());
    // The unreadable value stays in place until the next save.
    EXPECT_EQ(defaults.data(u"modules"_s), QByteArray(R"({"enabled": "inbox"})"));
}

// Unlike the enabled list, a switch or mode of the wrong type or with an unknown word takes its
// own default and leaves its neighbours as read: "yes" for showMusicSlot doesn't disturb the false
// next to it.
TEST(QuillmoorModuleSettings, SwitchesFallBackOneByOne) {
    const auto settings = decoded(R"({"showMusicSlot": "yes", "hapticFeedback": false, "noticeLength": "long",
        "newSessionAlerts": "mute", "swipeNavigation": 0, "quietAgentsDuringFocus": false, "showVolumeReading": null})");
    EXPECT_FALSE(settings.showMusicSlot);
    EXPECT_FALSE(settings.hapticFeedback);
    EXPECT_EQ(settings.noticeLength, NoticeLengthScale::default_);
    // "mute" is a SessionAlertMode, but it isn't accepted for new sessions, so reading it gives
    // interrupt.
    EXPECT_EQ(settings.newSessionAlerts(), SessionAlertMode::interrupt);
    // The number 0 isn't read as false; the default, true, stays.
    EXPECT_TRUE(settings.swipeNavigation);
    EXPECT_FALSE(settings.quietAgentsDuringFocus);
    EXPECT_TRUE(settings.showVolumeReading);

    const auto watching = decoded(R"({"newSessionAlerts": "watch", "noticeLength": "longest"})");
    EXPECT_EQ(watching.newSessionAlerts(), SessionAlertMode::watch);
    EXPECT_EQ(watching.noticeLength, NoticeLengthScale::longest);
}

TEST(QuillmoorModuleSettings, MuteCannotBecomeTheModeOfNewSessions) {
    QuillmoorModuleSettings settings;
    settings.setNewSessionAlerts(SessionAlertMode::watch);
    settings.setNewSessionAlerts(SessionAlertMode::mute);
    // The refused call leaves the earlier choice in place rather than going back to interrupt.
    EXPECT_EQ(settings.newSessionAlerts(), SessionAlertMode::watch);
}

TEST(QuillmoorModuleSettings, PreferredOrderFallsBackToTheOlderFavorites) {
    // What decides is whether preferredOrder can be read, not whether it has entries: an empty
    // list wins over favorites, while null or a list holding the number 4 gives way to them.
    // Unknown names such as "x" are skipped, and modules not listed follow in registry order.
    const struct {
        const char* text;
        Modules startOfOrder;
    } cases[] = {
        {R"({"favorites": ["calendar", "inbox"]})", {M::inbox, M::calendar, M::today, M::focus, M::sounds}},
        {R"({"preferredOrder": [], "favorites": ["calendar"]})", {M::inbox, M::today, M::focus}},
        {R"({"preferredOrder": null, "favorites": ["calendar"]})", {M::inbox, M::calendar, M::today}},
        {R"({"preferredOrder": ["notes", 4], "favorites": ["calendar"]})", {M::inbox, M::calendar, M::today}},
        {R"({"preferredOrder": "notes"})", {M::inbox, M::today, M::focus}},
        {R"({"preferredOrder": ["x", "notes", "inbox"]})", {M::inbox, M::notes, M::today}},
    };
    // Rows give only the start of the expected order, so just that many entries are compared.
    for (const auto& c : cases)
        EXPECT_EQ(decoded(c.text).navigationOrder().mid(0, c.startOfOrder.size()), c.startOfOrder) << c.text;
}

TEST(QuillmoorModuleSettings, PreferredOrderArrangesTheEnabledModules) {
    const auto settings =
        decoded(R"({"enabled": ["shelf", "focus", "weather"], "preferredOrder": ["weather", "shelf"]})");
    // The preferred modules come first in their given order, weather then shelf, and focus follows
    // because it is enabled but not listed.
    EXPECT_EQ(settings.enabled(), (Modules{M::inbox, M::weather, M::shelf, M::focus}));
    // Weather is enabled yet missing here because it isn't a primary module; it leads the overflow
    // list instead.
    EXPECT_EQ(settings.primaryNavigation(), (Modules{M::inbox, M::shelf, M::focus}));
    EXPECT_EQ(settings.moreNavigation().first(), M::weather);
    EXPECT_TRUE(settings.moreNavigation().contains(M::audio));  // off, so in the overflow list
}

TEST(QuillmoorModuleSettings, InboxCannotBeTurnedOffOrMoved) {
    QuillmoorModuleSettings settings;
    const QuillmoorModuleSettings before = settings;
    settings.set(M::inbox, false);
    settings.moveNavigation(M::inbox, 3);
    // Both calls must change nothing at all, including the stored order that the comparison of
    // whole objects may reveal.
    EXPECT_EQ(settings, before);
}

TEST(QuillmoorModuleSettings, TurningModulesOnAndOffKeepsNavigationOrder) {
    QuillmoorModuleSettings settings;
    settings.set(M::focus, false);
    EXPECT_FALSE(settings.isEnabled(M::focus));
    EXPECT_EQ(settings.primaryNavigation(), (Modules{M::inbox, M::audio, M::shelf}));
    EXPECT_TRUE(settings.moreNavigation().contains(M::focus));

    // Calendar is still off when it moves. Its new place right behind inbox is kept, so turning it
    // on later puts it second among the enabled modules; the repeated call must not add it twice.
    settings.moveNavigation(M::calendar, -100);
    settings.set(M::calendar, true);
    settings.set(M::calendar, true);
    EXPECT_EQ(settings.enabled(), (Modules{M::inbox, M::calendar, M::audio, M::shelf}));
}

TEST(QuillmoorModuleSettings, MovingIsClampedBehindInbox) {
    // There are 14 modules and inbox holds index 0, so the others can stand at 1 to 13. Sounds
    // starts at 3 and moves by 2 to 5; today starts at 1 and can't go lower. With the largest
    // offset, a plain addition to index 1 would overflow a qint64, so the clamping has to avoid
    // that sum.
    const struct {
        M module;
        qint64 offset;
        qsizetype index;
    } cases[] = {
        {M::today, -1, 1},
        {M::focus, -1, 1},
        {M::focus, 100, 13},
        {M::calendar, std::numeric_limits<qint64>::min(), 1},
        {M::today, std::numeric_limits<qint64>::max(), 13},
        {M::sounds, 2, 5},
    };
    for (const auto& c : cases) {
        // Fresh settings for each row, so the indexes are counted from the registry order and not
        // from the previous move.
        QuillmoorModuleSettings settings;
        settings.moveNavigation(c.module, c.offset);
        const Modules order = settings.navigationOrder();
        EXPECT_EQ(order.size(), 14);
        EXPECT_EQ(order.first(), M::inbox);
        EXPECT_EQ(order.indexOf(c.module), c.index) << toRaw(c.module).toStdString() << " " << c.offset;
    }
}

TEST(QuillmoorModuleSettings, AfterAMoveTheStoredOrderListsAllModules) {
    QuillmoorModuleSettings settings;
    // Shelf goes from index 7 to 2, which is behind inbox and today but ahead of focus. Today is
    // off, so shelf becomes second among the enabled modules.
    settings.moveNavigation(M::shelf, -5);
    EXPECT_EQ(settings.enabled(), (Modules{M::inbox, M::shelf, M::focus, M::audio}));

    const QJsonObject stored = settings.toJson().toObject();
    EXPECT_EQ(stored.size(), 11);
    // The older key is read as a fallback but not written back.
    EXPECT_FALSE(stored.contains(u"favorites"_s));
    const QJsonArray order = stored.value(u"preferredOrder"_s).toArray();
    ASSERT_EQ(order.size(), 14);
    EXPECT_EQ(order.first().toString(), u"inbox"_s);
    EXPECT_EQ(stored.value(u"enabled"_s).toArray(), (QJsonArray{u"inbox"_s, u"shelf"_s, u"focus"_s, u"audio"_s}));

    // The byte array is a temporary that lives until the end of this statement; decode copies the
    // text into its own QByteArray.
    const auto again = decode(json::toBytes(stored).constData());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->navigationOrder(), settings.navigationOrder());
    EXPECT_EQ(again->enabled(), settings.enabled());
}

TEST(QuillmoorModuleSettings, EveryFieldSurvivesSavingAndLoading) {
    // Each switch and mode below is set away from its default. One that was not saved or not
    // loaded would come back as the default and fail the last comparison.
    QuillmoorModuleSettings settings({M::notes, M::weather});
    settings.showBatteryReading = false;
    settings.showMusicSlot = true;
    settings.showVolumeReading = false;
    settings.showMusicActivity = false;
    settings.hapticFeedback = false;
    settings.swipeNavigation = false;
    settings.noticeLength = NoticeLengthScale::longer;
    settings.quietAgentsDuringFocus = false;
    settings.setNewSessionAlerts(SessionAlertMode::watch);

    auto defaults = Preferences::inMemory();
    EXPECT_EQ(QuillmoorModuleSettings::load(defaults), QuillmoorModuleSettings());
    settings.save(defaults);
    EXPECT_EQ(QuillmoorModuleSettings::load(defaults), settings);
}

TEST(QuillmoorModuleSettings, SteppingWrapsAroundTheEnabledModules) {
    QuillmoorModuleSettings settings;  // inbox, focus, audio, shelf
    // Steps count around a list of four. From focus at index 1, a step of 6 reaches 7, which wraps
    // to 3, shelf; a step of -9 reaches -8, which wraps to 0, inbox. The smallest qint64 is a
    // multiple of 4 and so returns to audio, but it can't be negated without overflow. Weather is
    // off, and a step of 1 from it lands on inbox.
    const struct {
        M from;
        qint64 step;
        M expected;
    } cases[] = {
        {M::inbox, 1, M::focus},
        {M::shelf, 1, M::inbox},
        {M::inbox, -1, M::shelf},
        {M::focus, 6, M::shelf},
        {M::focus, -9, M::inbox},
        {M::weather, 1, M::inbox},
        {M::audio, std::numeric_limits<qint64>::min(), M::audio},
        {M::audio, 0, M::audio},
    };
    for (const auto& c : cases)
        EXPECT_EQ(settings.module(c.from, c.step), c.expected) << toRaw(c.from).toStdString() << " " << c.step;
}

// The smallest element that can fail to decode: its one key is required, so an object without
// "name" is an error.
struct Named {
    QString name;
    static json::Result<Named> fromJson(const json::Value& value) {
        json::ObjectReader r(value);
        Named n;
        n.name = r.required<QString>(u"name");
        return r.finish(std::move(n));
    }
    // Needed by the comparison of whole QList values below.
    bool operator==(const Named&) const = default;
};

struct Shelf {
    QList<Named> items;
    static json::Result<Shelf> fromJson(const json::Value& value) {
        json::ObjectReader r(value);
        Shelf s;
        s.items = decodeKeepingValid<Named>(r, u"items");
        return r.finish(std::move(s));
    }
};

TEST(DecodeKeepingValid, DropsTheElementsThatDoNotDecode) {
    const auto shelf = json::decode<Shelf>(R"({"items": [{"name": "a"}, {"title": "b"}, null, 7, {"name": "c"}]})",
                                           json::KeyStyle::Exact);
    ASSERT_TRUE(shelf.has_value());
    // Two of five elements remain, in their original order; a missing key, a null and a number
    // each cost only that element.
    EXPECT_EQ(shelf->items, (QList<Named>{{u"a"_s}, {u"c"_s}}));
}

TEST(DecodeKeepingValid, MissingOrNullIsEmptyButAnotherTypeFails) {
    for (const char* text : {"{}", R"({"items": null})"}) {
        const auto shelf = json::decode<Shelf>(text, json::KeyStyle::Exact);
        ASSERT_TRUE(shelf.has_value()) << text;
        EXPECT_TRUE(shelf->items.isEmpty()) << text;
    }
    // Tolerance covers the elements, not the container: an object where a list belongs is an error
    // that carries the key's path.
    const auto broken = json::decode<Shelf>(R"({"items": {"name": "a"}})", json::KeyStyle::Exact);
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error().path, u"items"_s);
}

}  // namespace
}  // namespace quillmoor
