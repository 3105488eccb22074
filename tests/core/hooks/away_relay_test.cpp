#include <gtest/gtest.h>

#include <QtCore/QList>

#include "core/hooks/away_relay.h"
#include "support/qstring_print.h"

using namespace Qt::StringLiterals;

namespace quillmoor::presence_test {
namespace {

using AwayRelay::Setting;

// Settings files are bytes; the cases here are written as text.
QByteArray utf8(const QString& text) {
    return text.toUtf8();
}
std::optional<QByteArray> utf8(const std::optional<QString>& text) {
    return text ? std::optional(text->toUtf8()) : std::nullopt;
}

TEST(AwayRelayModel, ReadsTheSetting) {
    struct Case {
        std::optional<QString> text;
        Setting expected;
    };
    const QList<Case> cases{
        {std::nullopt, Setting::absent()},
        {u" "_s, Setting::absent()},
        {u"{"_s, Setting::absent()},
        {u"[]"_s, Setting::absent()},
        {u"{\"env\": []}"_s, Setting::absent()},
        {u"{\"env\": {\"CLAUDE_CLIENT_PRESENCE_FILE\": 1}}"_s, Setting::absent()},
        {u"{\"env\": {\"CLAUDE_CLIENT_PRESENCE_FILE\": \"/home/me/.quillmoor/presence\"}}"_s, Setting::quillmoor()},
        {u"{\"env\": {\"CLAUDE_CLIENT_PRESENCE_FILE\": \"/tmp/presence\"}}"_s, Setting::other(u"/tmp/presence"_s)},
        // Only the first env member counts.
        {u"{\"env\": {}, \"env\": {\"CLAUDE_CLIENT_PRESENCE_FILE\": \"~/.quillmoor/presence\"}}"_s, Setting::absent()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AwayRelay::setting(utf8(c.text)), c.expected) << c.text.value_or(u"<none>"_s).toStdString();
}

TEST(AwayRelayModel, RemovesOnlyTheAppsOwnSetting) {
    struct Case {
        std::optional<QString> text;
        QString expected;
    };
    const QList<Case> cases{
        {std::nullopt, u""_s},
        {u"{ \"env\" : { \"CLAUDE_CLIENT_PRESENCE_FILE\" : \"/tmp/p\" } }"_s,
         u"{ \"env\" : { \"CLAUDE_CLIENT_PRESENCE_FILE\" : \"/tmp/p\" } }"_s},
        {u"not json"_s, u"not json"_s},
        {u"{\"a\": 1, \"env\": {\"CLAUDE_CLIENT_PRESENCE_FILE\": \"/h/.quillmoor/presence\"}, \"b\": 2}\n"_s,
         u"{\n  \"a\": 1,\n  \"b\": 2\n}\n"_s},
        {u"{\"env\": {\"CLAUDE_CLIENT_PRESENCE_FILE\": \"/h/.quillmoor/presence\", \"X\": \"y\"}, \"b\": 2}"_s,
         u"{\n  \"env\": {\n    \"X\": \"y\"\n  },\n  \"b\": 2\n}"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AwayRelay::remove(utf8(c.text)).value(), utf8(c.expected));
}

TEST(AwayRelayModel, PathUnderTheHomeFolder) {
    EXPECT_EQ(AwayRelay::path(u"/Users/ann"), u"/Users/ann/.quillmoor/presence"_s);
    EXPECT_EQ(AwayRelay::path(u"/Users/ann/"), u"/Users/ann/.quillmoor/presence"_s);
    EXPECT_EQ(AwayRelay::path(u""), u"/.quillmoor/presence"_s);
    EXPECT_TRUE(AwayRelay::path(u"/home/bo").endsWith(AwayRelay::ownFileSuffix));
}

TEST(AwayRelayModel, FileExistsWhileTheAppRunsAndTheScreenIsUnlocked) {
    using AwayRelay::Event;
    EXPECT_TRUE(AwayRelay::fileShouldExist(Event::launched(false)));
    EXPECT_FALSE(AwayRelay::fileShouldExist(Event::launched(true)));
    EXPECT_FALSE(AwayRelay::fileShouldExist(Event::locked()));
    EXPECT_TRUE(AwayRelay::fileShouldExist(Event::unlocked()));
    EXPECT_FALSE(AwayRelay::fileShouldExist(Event::quit()));
}

constexpr QStringView kPath = u"/Users/ann/.quillmoor/presence";

TEST(AwayRelayModel, InstallsIntoNoSettings) {
    const QString expected = u"{\n  \"env\": {\n    \"CLAUDE_CLIENT_PRESENCE_FILE\": \"/Users/ann/.quillmoor/presence\"\n  }\n}\n"_s;
    EXPECT_EQ(AwayRelay::install(std::nullopt, kPath).value(), utf8(expected));
    EXPECT_EQ(AwayRelay::install(utf8(u" \n"_s), kPath).value(), utf8(expected));
    // The written text reads back as the app's own setting and installs as itself.
    EXPECT_EQ(AwayRelay::setting(utf8(expected)), Setting::quillmoor());
    EXPECT_EQ(AwayRelay::install(utf8(expected), kPath).value(), utf8(expected));
}

TEST(AwayRelayModel, InstallKeepsTheUsersTextAndStyle) {
    struct Case {
        const char* what;
        QString text;
        QString expected;
    };
    const QList<Case> cases{
        {"the same path, byte for byte",
         u"{\"env\":{\"CLAUDE_CLIENT_PRESENCE_FILE\":\"/Users/ann/.quillmoor/presence\"},  \"x\": 1.50}"_s,
         u"{\"env\":{\"CLAUDE_CLIENT_PRESENCE_FILE\":\"/Users/ann/.quillmoor/presence\"},  \"x\": 1.50}"_s},
        {"the entry of another home, replaced in place",
         u"{\n\t\"a\": 1,\n\t\"env\": {\"X\": \"1\", \"CLAUDE_CLIENT_PRESENCE_FILE\": \"/Users/old/.quillmoor/presence\", \"Y\": \"2\"},\n\t\"b\": 2\n}"_s,
         u"{\n\t\"a\": 1,\n\t\"env\": {\n\t\t\"X\": \"1\",\n\t\t\"CLAUDE_CLIENT_PRESENCE_FILE\": \"/Users/ann/.quillmoor/presence\",\n\t\t\"Y\": \"2\"\n\t},\n\t\"b\": 2\n}"_s},
        {"a new entry after the env members",
         u"{\"env\": {\"X\": \"1\"}, \"b\": true}\n"_s,
         u"{\n  \"env\": {\n    \"X\": \"1\",\n    \"CLAUDE_CLIENT_PRESENCE_FILE\": \"/Users/ann/.quillmoor/presence\"\n  },\n  \"b\": true\n}\n"_s},
        {"a new env at the end",
         u"{\n    \"model\": \"opus\"\n}\n"_s,
         u"{\n    \"model\": \"opus\",\n    \"env\": {\n        \"CLAUDE_CLIENT_PRESENCE_FILE\": \"/Users/ann/.quillmoor/presence\"\n    }\n}\n"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AwayRelay::install(utf8(c.text), kPath).value(), utf8(c.expected)) << c.what;
}

TEST(AwayRelayModel, InstallRefusesWhatIsNotTheAppsToChange) {
    struct Case {
        QString text;
        QString description;
    };
    const QList<Case> cases{
        {u"{\"env\": {\"CLAUDE_CLIENT_PRESENCE_FILE\": \"/opt/mine\"}}"_s,
         u"settings.json has an unexpected “CLAUDE_CLIENT_PRESENCE_FILE” value. Fix it by hand first."_s},
        {u"{\"env\": {\"CLAUDE_CLIENT_PRESENCE_FILE\": \"\"}}"_s,
         u"settings.json has an unexpected “CLAUDE_CLIENT_PRESENCE_FILE” value. Fix it by hand first."_s},
        {u"{\"env\": {\"CLAUDE_CLIENT_PRESENCE_FILE\": true}}"_s,
         u"settings.json has an unexpected “CLAUDE_CLIENT_PRESENCE_FILE” value. Fix it by hand first."_s},
        {u"{\"env\": [\"CLAUDE_CLIENT_PRESENCE_FILE\"]}"_s,
         u"settings.json has an unexpected “env” value. Fix it by hand first."_s},
        {u"[]"_s, u"Claude Code's settings.json is not a JSON object. Fix it by hand first."_s},
        {u"{} x"_s, u"settings.json is not valid JSON (unexpected text after the value). Fix it by hand first."_s},
    };
    for (const Case& c : cases) {
        const auto installed = AwayRelay::install(utf8(c.text), kPath);
        ASSERT_FALSE(installed.has_value()) << c.text.toStdString();
        EXPECT_EQ(installed.error().description(), c.description) << c.text.toStdString();
    }
    // Claude Code reads the last of repeated keys; an edit would change the first.
    const QString envTwice = u"{\"env\": {}, \"env\": {\"CLAUDE_CLIENT_PRESENCE_FILE\": \"/home/a/.quillmoor/presence\"}}"_s;
    const QString variableTwice =
        u"{\"env\": {\"CLAUDE_CLIENT_PRESENCE_FILE\": \"/home/a/.quillmoor/presence\", \"CLAUDE_CLIENT_PRESENCE_FILE\": \"/x\"}}"_s;
    EXPECT_EQ(AwayRelay::install(utf8(envTwice), kPath).error(), ApprovalError::duplicateKey(u"env"_s));
    EXPECT_EQ(AwayRelay::remove(utf8(envTwice)).error(), ApprovalError::duplicateKey(u"env"_s));
    const ApprovalError variable = ApprovalError::duplicateKey(u"env.CLAUDE_CLIENT_PRESENCE_FILE"_s);
    EXPECT_EQ(AwayRelay::install(utf8(variableTwice), kPath).error(), variable);
    EXPECT_EQ(AwayRelay::remove(utf8(variableTwice)).error(), variable);

    const auto broken = AwayRelay::install(utf8(u"{\"env\": "_s), kPath);
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error().kind(), ApprovalError::Kind::invalidJSON);
}

TEST(AwayRelayModel, SettingOfOddValues) {
    EXPECT_EQ(AwayRelay::setting(utf8(u"{\"env\": {\"CLAUDE_CLIENT_PRESENCE_FILE\": \"\"}}"_s)), Setting::other(u""_s));
    EXPECT_EQ(AwayRelay::setting(utf8(u"{\"env\": {\"CLAUDE_CLIENT_PRESENCE_FILE\": \"x/.quillmoor/presence\"}}"_s)),
              Setting::quillmoor());
    EXPECT_EQ(AwayRelay::setting(utf8(u"{} trailing"_s)), Setting::absent());
}

}  // namespace
}  // namespace quillmoor::presence_test
