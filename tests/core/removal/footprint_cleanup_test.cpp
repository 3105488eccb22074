/*
 * Checks the removal of the app's own entries from the settings of Claude, Codex and MCP clients
 * while the user's content stays. Each cleaner takes the bytes of a file, or nothing, and answers
 * unchanged, cleaned with the new bytes, or malformed. A companion function reports which kinds of
 * entry a Claude file holds, and another lists the MCP files to look at. A last check searches raw
 * text for a location, so it also works on text that does not parse. None of these calls is given
 * a file to write to; the results are compared as returned.
 */
#include <gtest/gtest.h>

#include "core/hooks/claude_hook_settings.h"
#include "core/removal/footprint_cleanup.h"
#include "support/temp_home.h"
#include "support/qstring_print.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

using FootprintCleanup::ClaudeEntries;
using FootprintCleanup::ClaudeEntry;
using FootprintCleanup::Outcome;

// Decoding to text replaces invalid bytes and would hide them, so the tests about exact bytes read
// their fixtures directly.
QString fixture(const char* name) {
    return QString::fromUtf8(testing::fixture(u"agent_config/footprint/"_s + QString::fromUtf8(name)));
}

// Settings files are bytes; the cases here are written as text.
QByteArray utf8(const QString& text) {
    return text.toUtf8();
}
// Keeps the absence of any text apart from empty text, which a plain conversion would merge.
std::optional<QByteArray> utf8(const std::optional<QString>& text) {
    return text ? std::optional(text->toUtf8()) : std::nullopt;
}

// This is a bare member without outer braces, so that the tables can wrap it alone or next to
// other members.
const QString kPresence = uR"("env": {"CLAUDE_CLIENT_PRESENCE_FILE": "/home/me/.quillmoor/presence"})"_s;

TEST(FootprintCleanupTest, CleansEveryEntryOfOursFromClaudeSettings) {
    const QString full = fixture("settings.json");
    EXPECT_EQ(FootprintCleanup::claudeEntries(utf8(full)),
              ClaudeEntries(ClaudeEntry::approvalHook) | ClaudeEntry::statusLine | ClaudeEntry::presenceFile);
    EXPECT_EQ(FootprintCleanup::claudeSettings(utf8(full)), Outcome::cleaned(utf8(fixture("settings.cleaned.json"))));
    // Cleaning must settle after one pass: its own result holds nothing more to remove and comes
    // back as unchanged, not as cleaned with equal bytes.
    EXPECT_EQ(FootprintCleanup::claudeSettings(utf8(fixture("settings.cleaned.json"))), Outcome::unchanged());
    EXPECT_EQ(FootprintCleanup::claudeEntries(utf8(fixture("settings.cleaned.json"))), ClaudeEntries());
}

TEST(FootprintCleanupTest, ClaudeSettingsOutcomes) {
    struct Case {
        std::optional<QString> text;
        Outcome expected;
    };
    const QString ours = u"/usr/bin/python3 ~/.quillmoor/bin/quillmoor_statusline.py"_s;
    // Blank input has nothing to clean, but a root that is not an object, text after the root or
    // hooks of the wrong type is malformed. Containers left empty go as well: removing the only
    // denyWrite path takes the whole sandbox object and leaves {}. The env object stays while it
    // still holds A. Indentation by tabs is kept, single-line input with members left comes out
    // indented by two spaces, and a final newline is kept only if there was one.
    const QList<Case> cases{
        {std::nullopt, Outcome::unchanged()},
        {u" \n"_s, Outcome::unchanged()},
        {u"{\"hooks\": \"x\"}"_s, Outcome::malformed()},
        {u"[]"_s, Outcome::malformed()},
        {u"{} x"_s, Outcome::malformed()},
        // Someone else's status line and a foreign presence file stay, byte for byte.
        {u"{\"statusLine\": {\"command\": \"date\"},\n \"env\": {\"CLAUDE_CLIENT_PRESENCE_FILE\": \"/tmp/p\"}}"_s,
         Outcome::unchanged()},
        {u"{\n\t\"statusLine\": {\n\t\t\"type\": \"command\",\n\t\t\"command\": \""_s + ours + u"\"\n\t},\n\t\"x\": 1\n}"_s,
         Outcome::cleaned(utf8(u"{\n\t\"x\": 1\n}"_s))},
        {u"{\"sandbox\":{\"filesystem\":{\"denyWrite\":[\"~/.quillmoor\"]}}}"_s, Outcome::cleaned(utf8(u"{}"_s))},
        {u"{"_s + kPresence + u", \"model\": \"opus\"}\n"_s, Outcome::cleaned(utf8(u"{\n  \"model\": \"opus\"\n}\n"_s))},
        {u"{\"env\": {\"A\": \"1\", \"CLAUDE_CLIENT_PRESENCE_FILE\": \"~/.quillmoor/presence\"}}"_s,
         Outcome::cleaned(utf8(u"{\n  \"env\": {\n    \"A\": \"1\"\n  }\n}"_s))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FootprintCleanup::claudeSettings(utf8(c.text)), c.expected) << c.text.value_or(u"<none>"_s).toStdString();
}

TEST(FootprintCleanupTest, ReportsEntriesOneByOne) {
    struct Case {
        std::optional<QString> text;
        ClaudeEntries expected;
    };
    // Malformed settings report no entries instead of an error, so an empty answer alone does not
    // show that a file was readable. A denyWrite path counts as part of the approval hook even
    // when no hook is present. The status line is still recognised when it wraps another command
    // after the two dashes.
    const QList<Case> cases{
        {std::nullopt, ClaudeEntries()},
        {u"{\"hooks\": \"x\"}"_s, ClaudeEntries()},
        {u"{\"sandbox\":{\"filesystem\":{\"denyWrite\":[\"~/.quillmoor\"]}}}"_s, ClaudeEntry::approvalHook},
        {u"{\"statusLine\":{\"command\":\"python3 quillmoor_statusline.py -- date\"}}"_s, ClaudeEntry::statusLine},
        {u"{"_s + kPresence + u"}"_s, ClaudeEntry::presenceFile},
        {u"{\"env\": {\"CLAUDE_CLIENT_PRESENCE_FILE\": \"/tmp/presence\"}}"_s, ClaudeEntries()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FootprintCleanup::claudeEntries(utf8(c.text)), c.expected) << c.text.value_or(u"<none>"_s).toStdString();
}

TEST(FootprintCleanupTest, CodexHooksOutcomes) {
    // Both commands share one group, so the removal has to work on single commands: the entry that
    // runs the approval hook goes together with its timeout, and the group, the event and the
    // other command stay.
    const QString mixed =
        uR"({"hooks":{"Stop":[{"hooks":[{"type":"command","command":"say hi"},{"type":"command","command":"python3 ~/.quillmoor/bin/quillmoor-approval-hook.py --settled","timeout":10}]}]}})"_s;
    EXPECT_EQ(FootprintCleanup::codexHooks(utf8(mixed)),
              Outcome::cleaned(utf8(u"{\n  \"hooks\": {\n    \"Stop\": [\n      {\n        \"hooks\": [\n          {\n"
                               u"            \"type\": \"command\",\n            \"command\": \"say hi\"\n"
                               u"          }\n        ]\n      }\n    ]\n  }\n}"_s)));
    EXPECT_EQ(FootprintCleanup::codexHooks(std::nullopt), Outcome::unchanged());
    EXPECT_EQ(FootprintCleanup::codexHooks(utf8(u"\t"_s)), Outcome::unchanged());
    EXPECT_EQ(FootprintCleanup::codexHooks(utf8(u"{\"hooks\":\"x\"}"_s)), Outcome::malformed());
}

TEST(FootprintCleanupTest, RemovesOurServersFromMcpConfigurations) {
    EXPECT_EQ(FootprintCleanup::mcpConfiguration(utf8(fixture("claude.json"))), Outcome::cleaned(utf8(fixture("claude.cleaned.json"))));
    EXPECT_EQ(FootprintCleanup::mcpConfiguration(utf8(fixture("claude.cleaned.json"))), Outcome::unchanged());

    struct Case {
        QString text;
        Outcome expected;
    };
    // A server is recognised by its command, not by its key, which is just q here. Added arguments
    // or different letter case keep an entry from matching. Servers under each project are cleaned
    // too. An emptied mcpServers object stays as {}, unlike the emptied containers in Claude
    // settings. Members of an unexpected type are left alone, and only text that does not parse as
    // an object is malformed.
    const QList<Case> cases{
        {uR"({"mcpServers":{"q":{"command":"/Applications/Quillmoor.app/Contents/MacOS/QuillmoorMCP"}}})"_s,
         Outcome::cleaned(utf8(u"{\n  \"mcpServers\": {}\n}"_s))},
        {uR"({"mcpServers":{"q":{"command":"/opt/quillmoor/bin/QuillmoorMCP --debug"}}})"_s, Outcome::unchanged()},
        {uR"({"mcpServers":{"q":{"command":"/opt/QUILLMOOR/BIN/QUILLMOORMCP"}},"x":[1]})"_s, Outcome::unchanged()},
        {uR"({"mcpServers":[{"command":"/usr/bin/QuillmoorMCP"}]})"_s, Outcome::unchanged()},
        {uR"({"projects":"x","mcpServers":{"a":"b","c":{"command":1}}})"_s, Outcome::unchanged()},
        {uR"({"projects":{"/p":{"mcpServers":{"q":{"command":"/usr/local/bin/QuillmoorMCP"}}},"/r":{}}})"_s,
         Outcome::cleaned(utf8(u"{\n  \"projects\": {\n    \"/p\": {\n      \"mcpServers\": {}\n    },\n    \"/r\": {}\n  }\n}"_s))},
        {u"{"_s, Outcome::malformed()},
        {u"[]"_s, Outcome::malformed()},
        {u""_s, Outcome::unchanged()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FootprintCleanup::mcpConfiguration(utf8(c.text)), c.expected) << c.text.toStdString();
    // Tested outside the table because the table's text is not optional.
    EXPECT_EQ(FootprintCleanup::mcpConfiguration(std::nullopt), Outcome::unchanged());
}

TEST(FootprintCleanupTest, RecognisesTheRunningServersOwnPath) {
    // The file name quillmoor-mcp is not recognised by itself. The entry goes only once the same
    // path is passed in as the server's own.
    const QString text = uR"({"mcpServers":{"q":{"command":"/home/me/apps/quillmoor-mcp"}}})"_s;
    EXPECT_EQ(FootprintCleanup::mcpConfiguration(utf8(text)), Outcome::unchanged());
    EXPECT_EQ(FootprintCleanup::mcpConfiguration(utf8(text), u"/home/me/apps/quillmoor-mcp"_s),
              Outcome::cleaned(utf8(u"{\n  \"mcpServers\": {}\n}"_s)));
    EXPECT_EQ(FootprintCleanup::mcpConfiguration(utf8(text), u""_s), Outcome::unchanged());
}

TEST(FootprintCleanupTest, ListsTheLinuxMcpClientFiles) {
    // The file in the home directory stays on the list even when CLAUDE_CONFIG_DIR names another
    // directory, whereas XDG_CONFIG_HOME replaces ~/.config. The slash at the end of /srv/claude/
    // must not be doubled in the result.
    EXPECT_EQ(FootprintCleanup::mcpConfigurationFiles(u"/home/me"_s, {}),
              (QStringList{u"/home/me/.claude.json"_s, u"/home/me/.config/Claude/claude_desktop_config.json"_s}));
    const QHash<QString, QString> environment{{u"CLAUDE_CONFIG_DIR"_s, u"/srv/claude/"_s},
                                              {u"XDG_CONFIG_HOME"_s, u"/xdg/config"_s}};
    EXPECT_EQ(FootprintCleanup::mcpConfigurationFiles(u"/home/me"_s, environment),
              (QStringList{u"/home/me/.claude.json"_s, u"/srv/claude/.claude.json"_s,
                           u"/xdg/config/Claude/claude_desktop_config.json"_s}));
    // Relative values are ignored, so the list is the same as with no environment at all.
    const QHash<QString, QString> relative{{u"CLAUDE_CONFIG_DIR"_s, u"claude"_s}, {u"XDG_CONFIG_HOME"_s, u"cfg"_s}};
    EXPECT_EQ(FootprintCleanup::mcpConfigurationFiles(u"/home/me"_s, relative),
              FootprintCleanup::mcpConfigurationFiles(u"/home/me"_s, {}));
}

}  // namespace
}  // namespace quillmoor

namespace quillmoor {
namespace {

TEST(FootprintCleanupBytes, FullRemovalTakesTheHooksObjectOurEntriesLeftEmpty) {
    const QByteArray none = "{\n  \"model\": \"x\"\n}\n";
    // Installing into a file without hooks has to create the hooks object, so removal must take
    // that object away again to give back the exact starting bytes.
    const QByteArray withHook = *ClaudeHookSettings::install(none, 300, u"/usr/bin/python3");
    EXPECT_EQ(FootprintCleanup::claudeSettings(withHook), Outcome::cleaned(none));
    // The user's own empty object, with nothing of the app's in the file, stays.
    const QByteArray empty = "{\n  \"hooks\": {}\n}\n";
    EXPECT_EQ(FootprintCleanup::claudeSettings(empty), Outcome::unchanged());
}

TEST(FootprintCleanupBytes, ReadsBytesStrictlyAndKeepsLineEndings) {
    const QByteArray full = testing::fixture(u"agent_config/footprint/settings.json"_s);
    // A byte order mark makes the file malformed instead of being skipped, so it is not silently
    // lost in a rewrite.
    EXPECT_EQ(FootprintCleanup::claudeSettings("\xEF\xBB\xBF" + full), Outcome::malformed());
    // The copy is needed because replace changes the array in place. The fixture must contain
    // "opus", or nothing would be replaced and the input would stay valid.
    EXPECT_EQ(FootprintCleanup::claudeSettings(QByteArray(full).replace("\"opus\"", "\"op\xffus\"")), Outcome::malformed());
    EXPECT_EQ(FootprintCleanup::mcpConfiguration(QByteArray("\xEF\xBB\xBF{\"mcpServers\": {}}")), Outcome::malformed());
    const QByteArray cleaned = testing::fixture(u"agent_config/footprint/settings.cleaned.json"_s);
    // With CRLF throughout the input, the cleaned result must use CRLF as well and not mix in bare
    // newlines.
    EXPECT_EQ(FootprintCleanup::claudeSettings(QByteArray(full).replace("\n", "\r\n")),
              Outcome::cleaned(QByteArray(cleaned).replace("\n", "\r\n")));
}

}  // namespace
}  // namespace quillmoor

namespace quillmoor {
namespace {

TEST(FootprintCleanupTest, TellsWhetherATextStillNamesALocation) {
    const QString home = u"/home/ada"_s;
    const QString helpers = u"/home/ada/.quillmoor"_s;
    struct Case {
        const char* text;
        bool names;
    };
    // The home part may be written as ~, $HOME, ${HOME} or in full, also with JSON-escaped
    // slashes. The match must end at a name boundary, so .quillmoor-old and .quillmoorx do not
    // count. It must also start at one, so /srv/home/ada does not count as /home/ada. The broken
    // row shows that the text need not be valid JSON.
    const QList<Case> cases{
        {R"({"hooks": {"PermissionRequest": [{"hooks": [{"command": "python3 ~/.quillmoor/bin/quillmoor-approval-hook.py"}]}]}})", true},
        {R"({"statusLine": {"command": "$HOME/.quillmoor/bin/quillmoor_statusline.py"}})", true},
        {R"({"command": "${HOME}/.quillmoor/bin/x"})", true},
        {R"({"command": "/home/ada/.quillmoor/bin/x"})", true},
        {R"({"command": "\/home\/ada\/.quillmoor\/bin\/x"})", true},
        {R"({"sandbox": {"denyWrite": ["~/.quillmoor"]}})", true},
        {"{ broken ~/.quillmoor", true},
        {R"({"command": "~/.quillmoor-old/bin/x"})", false},
        {R"({"command": "/srv/home/ada/.quillmoor/bin/x"})", false},
        {R"({"command": "/home/ada/.quillmoorx"})", false},
        {R"({"model": "opus"})", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FootprintCleanup::namesLocation(QByteArray(c.text), helpers, home), c.names) << c.text;
    // Outside the home only the written-out path counts.
    EXPECT_TRUE(FootprintCleanup::namesLocation("\"/opt/q/share\"", u"/opt/q/share"_s, home));
    EXPECT_FALSE(FootprintCleanup::namesLocation("\"/srv/opt/q/share\"", u"/opt/q/share"_s, home));
}

}  // namespace
}  // namespace quillmoor
