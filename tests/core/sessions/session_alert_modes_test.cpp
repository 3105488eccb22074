/*
 * Checks the per-session alert choices kept in SessionAlertModes, a hash from session id to a mode
 * and the time it was set. Choices enter through set(), which refuses bad input and trims the hash
 * by age and by number, or through decoding a stored record, which is also what load() returns
 * after save(). Times are plain seconds passed in by the caller, so the tests need no clock.
 * defaultMode() stands apart from the hash and turns a link into a mode for new sessions.
 */
#include <gtest/gtest.h>

#include <QtCore/QJsonObject>

#include "core/foundation/json.h"
#include "core/foundation/preferences.h"
#include "core/sessions/session_alert_modes.h"

using namespace Qt::StringLiterals;

namespace quillmoor::session_alert_modes_test {
namespace {

using Mode = SessionAlertMode;

// Goes through the same JSON decoding as a stored record, with key names matched exactly.
json::Result<SessionAlertModes> decode(const char* text) {
    return json::decode<SessionAlertModes>(QByteArray(text), json::KeyStyle::Exact);
}

TEST(SessionAlertModes, SetReplacesAnEarlierChoice) {
    SessionAlertModes modes;
    modes.set(Mode::mute, u"s"_s, 10);
    modes.set(Mode::watch, u"s"_s, 20);
    EXPECT_EQ(modes.entries, (QHash<QString, SessionAlertModes::Entry>{{u"s"_s, {Mode::watch, 20}}}));
    // The second argument is a mode that was not set, so getting watch back shows that the entry
    // was used and not the fallback.
    EXPECT_EQ(modes.mode(u"s"_s, Mode::interrupt), Mode::watch);
}

// The limit counts UTF-8 bytes, not characters: 64 characters of two bytes make 128 and fit, while
// 43 of three bytes make 129 and do not. A refused id leaves the hash untouched.
TEST(SessionAlertModes, IdsMustBeNonEmptyAndAtMost128Bytes) {
    const struct {
        QString id;
        bool kept;
    } cases[] = {
        {QString(), false},
        {QString(128, u'a'), true},
        {QString(129, u'a'), false},
        {QString(64, QChar(0x00E9)), true},   // 128 bytes of UTF-8
        {QString(43, QChar(0x20AC)), false},  // 129 bytes in 43 characters
    };
    for (const auto& c : cases) {
        SessionAlertModes modes;
        modes.set(Mode::mute, c.id, 1);
        EXPECT_EQ(modes.entries.contains(c.id), c.kept) << c.id.size();
        EXPECT_EQ(modes.entries.size(), c.kept ? 1 : 0);
    }
    SessionAlertModes modes;
    // A time that is not a number is refused too, as it could not be compared for age or order.
    modes.set(Mode::mute, u"s"_s, qQNaN());
    EXPECT_TRUE(modes.entries.isEmpty());
}

// Seven days are 7 * 86400 = 604800 seconds. An entry of exactly that age stays, one second more
// removes it, and a time in the future is kept.
TEST(SessionAlertModes, EntriesAreKeptSevenDays) {
    constexpr double now = 1'000'000;
    SessionAlertModes modes;
    modes.entries = {{u"edge"_s, {Mode::watch, now - 604800}},
                     {u"old"_s, {Mode::watch, now - 604801}},
                     {u"future"_s, {Mode::mute, now + 50}}};
    // The copy shows that set() drops old entries by itself; forget() then does the same on the
    // original without adding anything.
    SessionAlertModes set = modes;
    set.set(Mode::interrupt, u"new"_s, now);
    EXPECT_EQ(QSet<QString>(set.entries.keyBegin(), set.entries.keyEnd()),
              (QSet<QString>{u"edge"_s, u"future"_s, u"new"_s}));

    modes.forget(now);
    EXPECT_EQ(QSet<QString>(modes.entries.keyBegin(), modes.entries.keyEnd()), (QSet<QString>{u"edge"_s, u"future"_s}));
}

TEST(SessionAlertModes, NewestTwoHundredFiftySixAreKept) {
    SessionAlertModes modes;
    // Times run from 1000 to 1255, so s0 is the oldest. At 2000 it is far younger than seven days,
    // so its removal below comes from the cap alone.
    for (int i = 0; i < 256; ++i)
        modes.set(Mode::watch, u"s"_s + QString::number(i), 1000 + i);
    ASSERT_EQ(modes.entries.size(), 256);
    modes.set(Mode::mute, u"latest"_s, 2000);
    EXPECT_EQ(modes.entries.size(), 256);
    EXPECT_FALSE(modes.entries.contains(u"s0"_s));
    EXPECT_TRUE(modes.entries.contains(u"s1"_s));
    EXPECT_TRUE(modes.entries.contains(u"latest"_s));
}

TEST(SessionAlertModes, CapKeepsTheEntryJustSetAmongEqualTimes) {
    SessionAlertModes modes;
    // Filled directly and not through set(), so that all 256 share the time 500. Ordering by time
    // alone could then drop the new entry, and the user's latest choice would be lost.
    for (int i = 0; i < 256; ++i)
        modes.entries.insert(u"s"_s + QString::number(i), {Mode::watch, 500});
    modes.set(Mode::mute, u"latest"_s, 500);
    EXPECT_EQ(modes.entries.size(), 256);
    EXPECT_TRUE(modes.entries.contains(u"latest"_s));
}

// The last part of the path names the mode, in exact lower case, and a final slash is ignored. A
// user name or port in the link changes nothing, but without "//" there is no host and the link is
// refused.
TEST(SessionAlertModes, LinksSetTheModeOfNewSessionsButNeverMute) {
    const struct {
        const char* url;
        std::optional<Mode> mode;
    } cases[] = {
        {"quillmoor://alerts/watch", Mode::watch},     {"quillmoor://alerts/interrupt", Mode::interrupt},
        {"quillmoor://alerts/set/watch", Mode::watch}, {"quillmoor://alerts/watch/", Mode::watch},
        {"quillmoor://alerts/mute", std::nullopt},     {"quillmoor://open/watch", std::nullopt},
        {"quillmoor://alerts", std::nullopt},          {"quillmoor://alerts/Watch", std::nullopt},
        {"https://alerts/watch", std::nullopt},        {"alerts/watch", std::nullopt},
        // Scheme and host are compared exactly, though QUrl folds their case.
        {"QUILLMOOR://alerts/watch", std::nullopt},    {"quillmoor://ALERTS/watch", std::nullopt},
        {"Quillmoor://Alerts/interrupt", std::nullopt}, {"quillmoor://Alerts/watch", std::nullopt},
        {"quillmoor://user@alerts/watch", Mode::watch}, {"quillmoor://alerts:80/interrupt", Mode::interrupt},
        {"quillmoor:alerts/watch", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(defaultMode(QString::fromLatin1(c.url)), c.mode) << c.url;
}

TEST(SessionAlertModes, StoredRecordRoundTrips) {
    SessionAlertModes modes;
    // The fraction .25 has an exact binary form, so the time can be compared for equality after
    // writing and reading.
    modes.set(Mode::mute, u"a"_s, 1700000000.25);
    modes.set(Mode::watch, u"b"_s, 1700000001);
    const QJsonObject written = modes.toJson().toObject();
    EXPECT_EQ(written.value(u"entries"_s).toObject().value(u"a"_s).toObject(),
              (QJsonObject{{u"mode"_s, u"mute"_s}, {u"at"_s, 1700000000.25}}));

    auto defaults = Preferences::inMemory();
    // Preferences with nothing stored give an empty record, not a failure.
    EXPECT_EQ(SessionAlertModes::load(defaults), SessionAlertModes());
    modes.save(defaults);
    EXPECT_EQ(SessionAlertModes::load(defaults), modes);
}

// Entries are taken all or none: the unknown mode "loud" in b also discards the valid a. A missing
// time or a time given as text does the same.
TEST(SessionAlertModes, BrokenEntriesEmptyTheRecordButOnlyANonObjectFails) {
    for (const char* text :
         {"{}", R"({"entries": null})", R"({"entries": []})",
          R"({"entries": {"a": {"mode": "watch", "at": 1}, "b": {"mode": "loud", "at": 2}}})",
          R"({"entries": {"a": {"mode": "watch"}}})", R"({"entries": {"a": {"mode": "watch", "at": "1"}}})"}) {
        const auto modes = decode(text);
        ASSERT_TRUE(modes.has_value()) << text;
        EXPECT_TRUE(modes->entries.isEmpty()) << text;
    }
    EXPECT_FALSE(decode("[]").has_value());
    EXPECT_FALSE(decode("3").has_value());

    // The order of keys inside an entry does not matter, and unknown keys beside "entries" are
    // ignored.
    const auto good = decode(R"({"entries": {"a": {"at": 5, "mode": "interrupt"}}, "other": 1})");
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(good->entries.value(u"a"_s), (SessionAlertModes::Entry{Mode::interrupt, 5}));
}

}  // namespace
}  // namespace quillmoor::session_alert_modes_test
