/*
 * Checks how Presence reads and removes the CLAUDE_CLIENT_PRESENCE_FILE entry in the env object of
 * a JSON settings text. Both tests walk a table of texts, the first expecting a Setting and the
 * second the exact text left after removal.
 */
#include <gtest/gtest.h>

#include <QtCore/QList>

#include "core/media/presence.h"

using namespace Qt::StringLiterals;

// GoogleTest finds this by argument-dependent lookup, so it stays outside the namespaces below,
// next to the global QString.
[[maybe_unused]] static void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace quillmoor {
namespace {

using Presence::Setting;

TEST(PresenceTest, ReadsTheSetting) {
    struct Case {
        std::optional<QString> text;
        Setting expected;
    };
    // Broken JSON, an env that is no object and a value that is no string all read as absent, not
    // as errors.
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
        EXPECT_EQ(Presence::setting(c.text), c.expected) << c.text.value_or(u"<none>"_s).toStdString();
}

TEST(PresenceTest, RemovesOnlyTheAppsOwnSetting) {
    struct Case {
        std::optional<QString> text;
        QString expected;
    };
    // Text without the app's own path comes back byte for byte, odd spacing included. A removal
    // lays the text out anew with two-space indents, drops an env left empty, and ends in a
    // newline only if the input did.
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
        EXPECT_EQ(Presence::remove(c.text).value(), c.expected);
}

}  // namespace
}  // namespace quillmoor
