#include <gtest/gtest.h>

#include "core/hooks/claude_hook_settings.h"
#include "support/temp_home.h"
#include "support/qstring_print.h"

using namespace Qt::StringLiterals;

namespace quillmoor::claude_hook_settings_test {
namespace {

const QString kPython = u"/usr/bin/python3"_s;

QString fixture(const char* name) {
    return QString::fromUtf8(testing::fixture(u"agent_config/claude/"_s + QString::fromUtf8(name)));
}

// Settings files are bytes; the cases here are written as text.
QByteArray utf8(const QString& text) {
    return text.toUtf8();
}
std::optional<QByteArray> utf8(const std::optional<QString>& text) {
    return text ? std::optional(text->toUtf8()) : std::nullopt;
}

QString installed(const std::optional<QString>& text, qint64 wait = 300, const QString& python = kPython) {
    auto result = ClaudeHookSettings::install(utf8(text), wait, python);
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().description().toStdString());
    return QString::fromUtf8(result.value_or(QByteArray()));
}

QString removed(const std::optional<QString>& text) {
    auto result = ClaudeHookSettings::remove(utf8(text));
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().description().toStdString());
    return QString::fromUtf8(result.value_or(QByteArray()));
}

OrderedJSON root(const QString& text) {
    return OrderedJSON::parse(text).value();
}

// The app's handlers under one event, counted.
int appHandlers(const QString& text, QStringView event) {
    int count = 0;
    const auto entries = root(text)[u"hooks"].value_or(OrderedJSON())[event];
    const OrderedJSON list = entries.value_or(OrderedJSON());
    for (const OrderedJSON& entry : list.elements()) {
        for (const OrderedJSON& handler : ClaudeHookSettings::handlers(entry))
            count += ClaudeHookSettings::isAppHandler(handler) ? 1 : 0;
    }
    return count;
}

TEST(ClaudeHookSettingsTest, InstallsIntoAnAbsentFileAsTheGoldenDocument) {
    const QString text = installed(std::nullopt);
    EXPECT_EQ(text, fixture("absent.installed.json"));
    EXPECT_EQ(text.toUtf8().size(), 2122);
    EXPECT_EQ(text.count(u'\n'), 81);
    EXPECT_TRUE(text.contains(u"[ -z \\\"$(ls ~/.quillmoor/approvals/pending 2>/dev/null)\\\" ] ||"));
    EXPECT_EQ(installed(u""_s), text);
    EXPECT_EQ(installed(u"  \n"_s), text);
}

TEST(ClaudeHookSettingsTest, RoundTripsUserFilesByteForByte) {
    struct Case {
        const char* input;
        const char* golden;
    };
    for (const Case& c : {Case{"typical.json", "typical.installed.json"},
                          Case{"formatted.json", "formatted.installed.json"}}) {
        SCOPED_TRACE(c.input);
        const QString original = fixture(c.input);
        const QString withHook = installed(original);
        EXPECT_EQ(withHook, fixture(c.golden));
        EXPECT_TRUE(ClaudeHookSettings::isInstalled(utf8(withHook)));
        EXPECT_EQ(removed(withHook), original);
        // Installing again over our own entries changes nothing.
        EXPECT_EQ(installed(withHook), withHook);
    }
}

TEST(ClaudeHookSettingsTest, MinifiedFileComesBackIndentedWithoutFinalLineFeed) {
    const QString withHook = installed(fixture("minified.json"));
    EXPECT_TRUE(withHook.startsWith(u"{\n  \"model\": \"opus\","));
    EXPECT_FALSE(withHook.endsWith(u'\n'));
    EXPECT_EQ(removed(withHook), fixture("minified.removed.json"));
}

TEST(ClaudeHookSettingsTest, RefusesCommentsWithTheParsersMessage) {
    const auto result = ClaudeHookSettings::install(utf8(fixture("commented.json")), 300, kPython);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), ApprovalError::invalidJSON(u"expected a key"_s));
    EXPECT_EQ(result.error().description(), u"settings.json is not valid JSON (expected a key). Fix it by hand first."_s);
    EXPECT_EQ(ClaudeHookSettings::remove(utf8(fixture("commented.json"))).error(), result.error());
    EXPECT_FALSE(ClaudeHookSettings::isInstalled(utf8(fixture("commented.json"))));
}

TEST(ClaudeHookSettingsTest, KeepsTheUsersEntriesFirstAndLeavesOneEntryOfOurs) {
    const QString user =
        uR"({"hooks":{"PermissionRequest":[{"matcher":"Bash","hooks":[{"type":"command","command":"guard"}]}]}})"_s;
    const QString first = installed(user, 120, u"/opt/py/bin/python3"_s);
    const QString second = installed(first, 900, kPython);
    EXPECT_EQ(appHandlers(second, u"PermissionRequest"), 1);
    for (const QStringView event : ClaudeHookSettings::settledEvents)
        EXPECT_EQ(appHandlers(second, event), 1) << event.toString().toStdString();
    const OrderedJSON entries = *root(second)[u"hooks"]->operator[](u"PermissionRequest");
    ASSERT_EQ(entries.elements().size(), 2);
    EXPECT_EQ(entries.elements()[0], *root(user)[u"hooks"]->operator[](u"PermissionRequest")->elements().begin());
    EXPECT_TRUE(second.contains(u"--timeout 600\""));
    EXPECT_FALSE(second.contains(u"/opt/py"));
}

TEST(ClaudeHookSettingsTest, RemovesMixedHandlersButKeepsTheUsersOnes) {
    const QString text = uR"({
  "hooks": {
    "Stop": [
      {
        "matcher": "",
        "hooks": [
          {
            "type": "command",
            "command": "say done"
          },
          {
            "type": "command",
            "command": "echo quillmoor-approval-hook.py was here"
          },
          {
            "type": "command"
          },
          "not an object"
        ]
      },
      "not an entry",
      {
        "other": true
      }
    ],
    "SessionStart": []
  }
})"_s;
    const QString expected = uR"({
  "hooks": {
    "Stop": [
      {
        "matcher": "",
        "hooks": [
          {
            "type": "command",
            "command": "say done"
          },
          {
            "type": "command"
          },
          "not an object"
        ]
      },
      "not an entry",
      {
        "other": true
      }
    ],
    "SessionStart": []
  }
})"_s;
    EXPECT_EQ(removed(text), expected);
}

TEST(ClaudeHookSettingsTest, RemoveLeavesFilesWithoutOurEntriesUntouched) {
    for (const QString& text : {u"{ \"model\" : \"opus\" }"_s, u"{\n\t\"a\": [1,2]\n}\n\n"_s, u"  "_s, u""_s}) {
        EXPECT_EQ(removed(text), text);
    }
    EXPECT_EQ(removed(std::nullopt), u""_s);
}

TEST(ClaudeHookSettingsTest, ReportsUnexpectedShapes) {
    struct Case {
        QString text;
        std::optional<QString> installKey;  // none: install succeeds
        std::optional<QString> removeKey;   // none: remove succeeds
    };
    const QList<Case> cases{
        {uR"({"hooks":"on"})"_s, u"hooks"_s, u"hooks"_s},
        {uR"({"hooks":{"PermissionRequest":{}}})"_s, u"PermissionRequest"_s, std::nullopt},
        {uR"({"hooks":{"Stop":7}})"_s, u"Stop"_s, std::nullopt},
        {uR"({"sandbox":[]})"_s, u"sandbox"_s, std::nullopt},
        {uR"({"sandbox":{"filesystem":"x"}})"_s, u"sandbox.filesystem"_s, std::nullopt},
        {uR"({"sandbox":{"filesystem":{"denyWrite":{}}}})"_s, u"sandbox.filesystem.denyWrite"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto install = ClaudeHookSettings::install(utf8(c.text), 300, kPython);
        ASSERT_FALSE(install.has_value());
        EXPECT_EQ(install.error(), ApprovalError::unexpectedShape(*c.installKey));
        const auto remove = ClaudeHookSettings::remove(utf8(c.text));
        if (c.removeKey) {
            ASSERT_FALSE(remove.has_value());
            EXPECT_EQ(remove.error(), ApprovalError::unexpectedShape(*c.removeKey));
        } else {
            EXPECT_EQ(remove.value_or("<failed>"), utf8(c.text));
        }
    }
    EXPECT_EQ(ClaudeHookSettings::install(utf8(u"[]"_s), 300, kPython).error(), ApprovalError::settingsNotObject());
    EXPECT_EQ(ClaudeHookSettings::remove(utf8(u"\"text\""_s)).error(), ApprovalError::settingsNotObject());
}

TEST(ClaudeHookSettingsTest, SandboxEntryIsAddedOnceAndRemovedLevelByLevel) {
    const QString listed = uR"({"sandbox":{"filesystem":{"denyWrite":["~/.quillmoor"]}}})"_s;
    const QString withHook = installed(listed);
    EXPECT_EQ(root(withHook)[u"sandbox"], root(listed)[u"sandbox"]);

    EXPECT_EQ(removed(uR"({"a":1,"sandbox":{"filesystem":{"denyWrite":["~/.quillmoor","~/.quillmoor"]}}})"_s),
              u"{\n  \"a\": 1\n}"_s);
    EXPECT_EQ(removed(uR"({"sandbox":{"enabled":true,"filesystem":{"denyWrite":["~/.quillmoor"],"allowWrite":[]}}})"_s),
              u"{\n  \"sandbox\": {\n    \"enabled\": true,\n    \"filesystem\": {\n      \"allowWrite\": []\n    }\n  }\n}"_s);
    EXPECT_EQ(removed(uR"({"sandbox":{"filesystem":{"denyWrite":["~/.ssh","~/.quillmoor"]}}})"_s),
              u"{\n  \"sandbox\": {\n    \"filesystem\": {\n      \"denyWrite\": [\n        \"~/.ssh\"\n      ]\n    }\n  }\n}"_s);
}

TEST(ClaudeHookSettingsTest, HooksThatHeldOnlyOurEntriesMoveToTheEnd) {
    const QString ours = installed(uR"({"a":1})"_s);
    const QString shuffled = uR"({"hooks":)"_s + root(ours)[u"hooks"]->serialized(u"") + uR"(,"z":2})"_s;
    const OrderedJSON again = root(installed(shuffled));
    ASSERT_EQ(again.members().size(), 3);
    EXPECT_EQ(again.members()[0].key, u"z"_s);
    EXPECT_EQ(again.members()[1].key, u"hooks"_s);
    EXPECT_EQ(again.members()[2].key, u"sandbox"_s);
}

TEST(ClaudeHookSettingsTest, IsInstalledNeedsBothApprovalEvents) {
    const QString handler = uR"({"hooks":[{"type":"command","command":"python3 quillmoor-approval-hook.py"}]})"_s;
    const QString onlyPermission = uR"({"hooks":{"PermissionRequest":[)"_s + handler + u"]}}"_s;
    const QString both = uR"({"hooks":{"PermissionRequest":[)"_s + handler + uR"(],"PreToolUse":[)"_s + handler + u"]}}"_s;
    EXPECT_FALSE(ClaudeHookSettings::isInstalled(utf8(onlyPermission)));
    EXPECT_TRUE(ClaudeHookSettings::isInstalled(utf8(both)));
    EXPECT_FALSE(ClaudeHookSettings::isInstalled(utf8(QString(both + u" x"_s))));
    EXPECT_FALSE(ClaudeHookSettings::isInstalled(std::nullopt));
    EXPECT_FALSE(ClaudeHookSettings::isInstalled(utf8(u" "_s)));
    EXPECT_FALSE(ClaudeHookSettings::isInstalled(utf8(uR"({"hooks":[]})"_s)));
}

TEST(ClaudeHookSettingsTest, CommandsQuoteTheInterpreterAndClampTheWait) {
    struct Case {
        qint64 wait;
        int clamped;
    };
    for (const Case& c : {Case{3, 5}, Case{300, 300}, Case{900, 600}, Case{-7, 5},
                          Case{std::numeric_limits<qint64>::max(), 600}}) {
        EXPECT_EQ(ClaudeHookSettings::clamped(c.wait), c.clamped);
        EXPECT_EQ(ClaudeHookSettings::command(c.wait, u"python3"),
                  u"python3 ~/.quillmoor/bin/quillmoor-approval-hook.py --timeout "_s + QString::number(c.clamped));
    }
    const OrderedJSON handler =
        root(installed(std::nullopt, 3))[u"hooks"]->operator[](u"PermissionRequest")->elements()[0][u"hooks"]->elements()[0];
    EXPECT_EQ(handler[u"timeout"], OrderedJSON::number(u"20"_s));
    EXPECT_TRUE(root(installed(std::nullopt, 900)).serialized(u"").contains(u"\"timeout\": 615"));

    EXPECT_EQ(ClaudeHookSettings::shellWord(u"/usr/bin/python3"), u"/usr/bin/python3"_s);
    EXPECT_EQ(ClaudeHookSettings::shellWord(u"/Applications/My Python/bin/python3"),
              u"'/Applications/My Python/bin/python3'"_s);
    EXPECT_EQ(ClaudeHookSettings::shellWord(u"/opt/it's/python3"), u"'/opt/it'\\''s/python3'"_s);
    EXPECT_EQ(ClaudeHookSettings::shellWord(u""), u"''"_s);
    EXPECT_EQ(ClaudeHookSettings::shellWord(u"$(reboot)"), u"'$(reboot)'"_s);
    EXPECT_EQ(ClaudeHookSettings::settledCommand(u"/usr/bin/python3"),
              u"[ -z \"$(ls ~/.quillmoor/approvals/pending 2>/dev/null)\" ] || /usr/bin/python3 "
              u"~/.quillmoor/bin/quillmoor-approval-hook.py --settled"_s);
}

TEST(ClaudeHookSettingsTest, FormatFollowsTheFilesIndentAndFinalLineFeed) {
    const OrderedJSON value = root(uR"({"a":[1]})"_s);
    struct Case {
        std::optional<QString> like;
        QString expected;
    };
    const QList<Case> cases{
        {std::nullopt, u"{\n  \"a\": [\n    1\n  ]\n}\n"_s},
        {u"   "_s, u"{\n  \"a\": [\n    1\n  ]\n}\n"_s},
        {u"{\"x\":1}"_s, u"{\n  \"a\": [\n    1\n  ]\n}"_s},
        {u"{\n\t\"x\": 1\n}\n"_s, u"{\n\t\"a\": [\n\t\t1\n\t]\n}\n"_s},
        {u"{\n\n    \"x\": 1}"_s, u"{\n    \"a\": [\n        1\n    ]\n}"_s},
        // The first line is never looked at.
        {u"  {\n\"x\": 1\n}\n"_s, u"{\n  \"a\": [\n    1\n  ]\n}\n"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClaudeHookSettings::format(value, utf8(c.like)), utf8(c.expected));
}

}  // namespace
}  // namespace quillmoor::claude_hook_settings_test

namespace quillmoor::claude_hook_settings_test {
namespace {

QByteArray fixtureBytes(const char* name) {
    return testing::fixture(u"agent_config/claude/"_s + QString::fromUtf8(name));
}

TEST(ClaudeHookSettingsBytes, RefusesAByteOrderMarkAndInvalidUtf8) {
    struct Case {
        QByteArray bytes;
        const char* message;
    };
    const Case cases[] = {
        {"\xEF\xBB\xBF{\"model\": \"opus\"}\n", "invalid value"},
        {"\xEF\xBB\xBF", "invalid value"},
        {"{\"model\": \"op\xffus\"}", "invalid UTF-8"},
        {"{\"model\": \"\xc3\"}", "invalid UTF-8"},
        {"{\"model\": \"\xc0\xaf\"}", "invalid UTF-8"},
        {"{\"model\": \"\xed\xa0\x80\"}", "invalid UTF-8"},
        {"{\"model\":\xa0\"opus\"}", "invalid value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        const ApprovalError expected = ApprovalError::invalidJSON(QString::fromLatin1(c.message));
        EXPECT_EQ(ClaudeHookSettings::install(c.bytes, 300, kPython).error(), expected);
        EXPECT_EQ(ClaudeHookSettings::remove(c.bytes).error(), expected);
        EXPECT_FALSE(ClaudeHookSettings::isInstalled(c.bytes));
    }
    // Valid UTF-8 beyond ASCII, in keys and values, passes through unchanged.
    const QByteArray text = "{\n  \"Grüße\": \"世界 😀\",\n  \"hooks\": {}\n}\n";
    const auto withHook = ClaudeHookSettings::install(text, 300, kPython);
    ASSERT_TRUE(withHook.has_value());
    EXPECT_TRUE(withHook->startsWith("{\n  \"Grüße\": \"世界 😀\",\n  \"hooks\": {\n"));
    EXPECT_EQ(ClaudeHookSettings::remove(*withHook).value(), text);
}

TEST(ClaudeHookSettingsBytes, KeepsTheFilesLineEndings) {
    for (const char* name : {"typical.json", "formatted.json"}) {
        SCOPED_TRACE(name);
        const QByteArray crlf = fixtureBytes(name).replace("\n", "\r\n");
        const QByteArray installedName = QByteArray(name).replace(".json", ".installed.json");
        const auto withHook = ClaudeHookSettings::install(crlf, 300, kPython);
        ASSERT_TRUE(withHook.has_value());
        EXPECT_EQ(*withHook, fixtureBytes(installedName.constData()).replace("\n", "\r\n"));
        EXPECT_EQ(ClaudeHookSettings::remove(*withHook).value(), crlf);
        EXPECT_TRUE(ClaudeHookSettings::isInstalled(*withHook));
    }
    // A line break written inside a string stays an escape.
    const auto withHook = ClaudeHookSettings::install("{\r\n  \"note\": \"a\\r\\nb\"\r\n}", 300, kPython);
    ASSERT_TRUE(withHook.has_value());
    EXPECT_TRUE(withHook->startsWith("{\r\n  \"note\": \"a\\r\\nb\",\r\n"));
    EXPECT_FALSE(withHook->endsWith('\n'));
    EXPECT_EQ(withHook->count('\n'), withHook->count("\r\n"));
}

TEST(ClaudeHookSettingsBytes, RefusesAFileWithTwoHooksKeys) {
    const QByteArray single = *ClaudeHookSettings::install(std::nullopt, 300, kPython);
    const QByteArray twice = QByteArray(R"({"hooks": {"Stop": []}, "model": "x", )") + single.mid(1);
    const ApprovalError expected = ApprovalError::duplicateKey(u"hooks"_s);
    EXPECT_EQ(ClaudeHookSettings::install(twice, 300, kPython).error(), expected);
    EXPECT_EQ(ClaudeHookSettings::remove(twice).error(), expected);
    // Claude Code reads the last one, which holds the hook; the first would be edited.
    EXPECT_FALSE(ClaudeHookSettings::isInstalled(twice));
    EXPECT_EQ(expected.description(), u"settings.json has more than one “hooks” key, and Claude Code reads only the "
                                      u"last one. Merge them by hand first."_s);
    // Another key may repeat; only the app's own keys are edited.
    EXPECT_TRUE(ClaudeHookSettings::install(R"({"tag": "a", "tag": "b"})", 300, kPython).has_value());
}

// Claude Code reads the last of repeated keys at every level, so a repeat on the way to
// what the editors change is refused like one at the top, and named by its path.
TEST(ClaudeHookSettingsBytes, RefusesAKeyRepeatedBelowTheTop) {
    const QByteArray ours = *ClaudeHookSettings::install(std::nullopt, 300, kPython);
    struct Case {
        QByteArray text;
        QString key;
    };
    const QList<Case> cases{
        {R"({"hooks": {"PreToolUse": [], "Stop": [], "PreToolUse": []}})", u"hooks.PreToolUse"_s},
        // The app's handler sits in the copy Claude Code reads; remove would edit the first.
        {QByteArray(R"({"hooks": {"PermissionRequest": [], )") + ours.mid(ours.indexOf("\"PermissionRequest\"")),
         u"hooks.PermissionRequest"_s},
        {R"({"hooks": {"Stop": [{"hooks": [], "hooks": []}]}})", u"hooks.Stop.hooks"_s},
        {R"({"hooks": {"Stop": [{"hooks": [{"command": "a", "command": "b"}]}]}})", u"hooks.Stop.hooks.command"_s},
        {R"({"sandbox": {"filesystem": {}, "filesystem": {}}})", u"sandbox.filesystem"_s},
        {R"({"sandbox": {"filesystem": {"denyWrite": [], "denyWrite": ["~/x"]}}})", u"sandbox.filesystem.denyWrite"_s},
        {R"({"sandbox": {}, "sandbox": {}})", u"sandbox"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const ApprovalError expected = ApprovalError::duplicateKey(c.key);
        EXPECT_EQ(ClaudeHookSettings::install(c.text, 300, kPython).error(), expected);
        EXPECT_EQ(ClaudeHookSettings::remove(c.text).error(), expected);
    }
    EXPECT_FALSE(ClaudeHookSettings::isInstalled(cases.at(1).text));
    EXPECT_EQ(ApprovalError::duplicateKey(u"hooks.PreToolUse"_s).description(),
              u"settings.json has more than one “hooks.PreToolUse” key, and Claude Code reads only the last one. "
              u"Merge them by hand first."_s);
    // Keys the editors never read may repeat, at any level.
    EXPECT_TRUE(ClaudeHookSettings::install(R"({"hooks": {"Stop": [{"matcher": "a", "matcher": "b"}]},
                                               "permissions": {"allow": [], "allow": []}})",
                                            300, kPython)
                    .has_value());
}

// A lone surrogate escape in the user's own text is written back as it was.
TEST(ClaudeHookSettingsBytes, ALoneSurrogateEscapeSurvivesInstallThenRemove) {
    const QByteArray text = "{\n  \"hooks\": {},\n  \"note\": \"a\\ud800b\",\n  \"\\udfffkey\": 1\n}\n";
    const auto withHook = ClaudeHookSettings::install(text, 300, kPython);
    ASSERT_TRUE(withHook.has_value());
    EXPECT_TRUE(withHook->contains("\"note\": \"a\\ud800b\""));
    EXPECT_EQ(ClaudeHookSettings::remove(*withHook).value(), text);
}

TEST(ClaudeHookSettingsBytes, TheUsersEmptyHooksSurviveInstallThenRemove) {
    for (const QByteArray& text : {QByteArray("{\n  \"hooks\": {},\n  \"model\": \"x\"\n}\n"),
                                   QByteArray("{\n  \"model\": \"x\",\n  \"hooks\": {}\n}\n"),
                                   QByteArray("{\r\n\t\"hooks\": {}\r\n}")}) {
        SCOPED_TRACE(text.toStdString());
        const auto withHook = ClaudeHookSettings::install(text, 300, kPython);
        ASSERT_TRUE(withHook.has_value());
        EXPECT_EQ(ClaudeHookSettings::remove(*withHook).value(), text);
    }
    // Installed into a file without hooks, the text is the same as into one with an empty
    // "hooks", so remove keeps the object; the full cleanup takes it out with the rest.
    const QByteArray none = "{\n  \"model\": \"x\"\n}\n";
    const QByteArray withHook = *ClaudeHookSettings::install(none, 300, kPython);
    EXPECT_EQ(ClaudeHookSettings::remove(withHook).value(), "{\n  \"model\": \"x\",\n  \"hooks\": {}\n}\n");
}

}  // namespace
}  // namespace quillmoor::claude_hook_settings_test
