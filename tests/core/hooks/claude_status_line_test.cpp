/*
 * Covers how the app's status line command gets into Claude settings, how it is recognised there,
 * and how the user's own command comes back. Most cases start as text, pass through utf8 into
 * install or detect, and are compared as whole documents, so member order, indentation and line
 * ends count as much as values. The expected command is kOurs throughout, which holds only while
 * install is given kPython. The byte cases at the end skip the text helpers, because they need
 * input that is not valid UTF-8 or has a byte order mark.
 */
#include <gtest/gtest.h>

#include "core/hooks/claude_status_line.h"
#include "core/removal/footprint_cleanup.h"
#include "core/hooks/ordered_json.h"
#include "support/temp_home.h"
#include "support/qstring_print.h"

using namespace Qt::StringLiterals;

namespace quillmoor::claude_status_line_test {
namespace {

using ClaudeStatusLine::Detection;

const QString kPython = u"/usr/bin/python3"_s;
// This is what command() builds for kPython with nothing to wrap. Change the two constants
// together, since expected texts use this one while install is handed the other.
const QString kOurs = u"/usr/bin/python3 ~/.quillmoor/bin/quillmoor_statusline.py"_s;

QString fixture(const char* name) {
    return QString::fromUtf8(testing::fixture(u"agent_config/status_line/"_s + QString::fromUtf8(name)));
}

// Settings files are bytes; the cases here are written as text.
QByteArray utf8(const QString& text) {
    return text.toUtf8();
}
// Keeps a missing file (nullopt) apart from an empty one, which becomes an engaged optional
// holding no bytes.
std::optional<QByteArray> utf8(const std::optional<QString>& text) {
    return text ? std::optional(text->toUtf8()) : std::nullopt;
}

QString installed(const std::optional<QString>& text, const QString& python = kPython) {
    auto result = ClaudeStatusLine::install(utf8(text), python);
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().description().toStdString());
    // EXPECT_TRUE does not stop the test, so a failed install yields an empty string here and the
    // caller's comparison fails as well.
    return QString::fromUtf8(result.value_or(QByteArray()));
}

// Has the same layout that install writes into an absent file, so the result can serve both as
// input and as expected output. The command goes through OrderedJSON to have its quotes escaped.
QString settingsWith(const QString& command) {
    return u"{\n  \"statusLine\": {\n    \"type\": \"command\",\n    \"command\": "_s +
           OrderedJSON::string(command).serialized(u"") + u"\n  }\n}\n"_s;
}

TEST(ClaudeStatusLineTest, InstallsIntoAnAbsentFile) {
    const QString text = installed(std::nullopt);
    EXPECT_EQ(text, u"{\n  \"statusLine\": {\n    \"type\": \"command\",\n    \"command\": \""_s + kOurs +
                        u"\"\n  }\n}\n"_s);
    EXPECT_EQ(ClaudeStatusLine::detect(utf8(text)), Detection::installed(kOurs));
}

TEST(ClaudeStatusLineTest, WrapsAQuotedUserCommandAndGivesItBackOnCleanup) {
    const QString original = fixture("wrapped_user.json");
    const QString withHelper = installed(original);
    EXPECT_EQ(withHelper, fixture("wrapped_user.installed.json"));

    // Contains both kinds of quotes, so detect must undo the JSON escaping and then the shell
    // quoting before found.own can match.
    const QString own = u"printf '%s' \"$(git branch --show-current)\""_s;
    const Detection found = ClaudeStatusLine::detect(utf8(withHelper));
    EXPECT_EQ(found.kind, Detection::Kind::wrapped);
    EXPECT_EQ(found.own, own);
    // Installing again keeps the same wrapped command and the text itself.
    EXPECT_EQ(installed(withHelper), withHelper);
    // The cleanup puts the user's command back, byte for byte.
    EXPECT_EQ(FootprintCleanup::claudeSettings(utf8(withHelper)), FootprintCleanup::Outcome::cleaned(utf8(original)));
}

TEST(ClaudeStatusLineTest, BuildsCommandsFromPlainAndShellCommands) {
    struct Case {
        std::optional<QString> previous;
        QString suffix;
    };
    // Plain words follow " -- " as they are, while quotes, pipes, semicolons or the non-ASCII é
    // send the command through sh -c in single quotes. Each inner quote becomes '\'', so printf
    // 'x' turns into 'printf '\''x'\'''. An empty previous command counts the same as none.
    const QList<Case> cases{
        {std::nullopt, u""_s},
        {u""_s, u""_s},
        {u"~/.claude/statusline.sh"_s, u" -- ~/.claude/statusline.sh"_s},
        {u"bun x ccusage statusline --cost-source=both,@x %s"_s, u" -- bun x ccusage statusline --cost-source=both,@x %s"_s},
        {u"a | b"_s, u" -- sh -c 'a | b'"_s},
        {u"echo \"$HOME\"; date"_s, u" -- sh -c 'echo \"$HOME\"; date'"_s},
        {u"printf 'x'"_s, u" -- sh -c 'printf '\\''x'\\'''"_s},
        {u"café"_s, u" -- sh -c 'café'"_s},
    };
    for (const Case& c : cases) {
        const QString command = ClaudeStatusLine::command(kPython, c.previous);
        EXPECT_EQ(command, kOurs + c.suffix);
        // Whatever was wrapped comes back unchanged.
        const Detection found = ClaudeStatusLine::classify(command);
        // Cases without a suffix may have no previous command to dereference, so they expect plain
        // installed.
        if (c.suffix.isEmpty())
            EXPECT_EQ(found, Detection::installed(command));
        else
            EXPECT_EQ(found, Detection::wrapped(command, *c.previous));
    }
    // Only the interpreter path is quoted for its space. The script path stays bare because a
    // shell does not expand a quoted tilde.
    EXPECT_EQ(ClaudeStatusLine::command(u"/My Python/python3", std::nullopt),
              u"'/My Python/python3' ~/.quillmoor/bin/quillmoor_statusline.py"_s);
}

TEST(ClaudeStatusLineTest, ClassifiesCommands) {
    struct Case {
        QString command;
        Detection expected;
    };
    const QString ours = kOurs;
    // The tail after the separator is trimmed: "   plain  " gives "plain", and a tail of only
    // blanks wraps nothing. An empty sh -c '' is not unquoted either, as command() adds no suffix
    // for an empty command.
    const QList<Case> cases{
        {u"~/.claude/statusline.sh"_s, Detection::someoneElse(u"~/.claude/statusline.sh"_s)},
        {ours, Detection::installed(ours)},
        {ours + u" --  \t "_s, Detection::installed(ours + u" --  \t "_s)},
        {ours + u" --   plain  "_s, Detection::wrapped(ours + u" --   plain  "_s, u"plain"_s)},
        // Not quoting that the app writes: the tail stands as the user's own.
        {ours + u" -- sh -c 'a'b'"_s, Detection::wrapped(ours + u" -- sh -c 'a'b'"_s, u"sh -c 'a'b'"_s)},
        {ours + u" -- sh -c ''"_s, Detection::wrapped(ours + u" -- sh -c ''"_s, u"sh -c ''"_s)},
        // The separator counts only after the script name.
        {u"x -- y quillmoor_statusline.py"_s, Detection::installed(u"x -- y quillmoor_statusline.py"_s)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClaudeStatusLine::classify(c.command), c.expected) << c.command.toStdString();
}

TEST(ClaudeStatusLineTest, DetectsWhatTheSettingsHold) {
    struct Case {
        std::optional<QString> text;
        Detection expected;
    };
    // Blank text and an object without statusLine are absent, not faults. A statusLine that is no
    // object, or whose command is missing or not a string, is malformed.
    const QList<Case> cases{
        {std::nullopt, Detection::absent()},
        {u" \n"_s, Detection::absent()},
        {u"{\"model\":\"x\"}"_s, Detection::absent()},
        {u"{"_s, Detection::malformed()},
        {u"[]"_s, Detection::malformed()},
        {u"{\"statusLine\":\"ours\"}"_s, Detection::malformed()},
        {u"{\"statusLine\":{\"command\":7}}"_s, Detection::malformed()},
        {u"{\"statusLine\":{\"type\":\"command\"}}"_s, Detection::malformed()},
        {settingsWith(u"date"_s), Detection::someoneElse(u"date"_s)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClaudeStatusLine::detect(utf8(c.text)), c.expected) << c.text.value_or(u"<none>"_s).toStdString();
}

TEST(ClaudeStatusLineTest, StatusComparesWithTheRecordedCommand) {
    const QString ours = settingsWith(kOurs);
    EXPECT_EQ(ClaudeStatusLine::status(utf8(ours), kOurs), ClaudeStatusLine::Status::installed);
    // Both commands run the app's script and differ only in the interpreter, which is enough to
    // count as changed.
    EXPECT_EQ(ClaudeStatusLine::status(utf8(ours), u"/opt/python3 ~/.quillmoor/bin/quillmoor_statusline.py"_s),
              ClaudeStatusLine::Status::changedSinceInstall);
    // With a recorded command, a missing file means the install was altered; without a record, the
    // settings alone decide.
    EXPECT_EQ(ClaudeStatusLine::status(std::nullopt, kOurs), ClaudeStatusLine::Status::changedSinceInstall);
    EXPECT_EQ(ClaudeStatusLine::status(utf8(ours), std::nullopt), ClaudeStatusLine::Status::installed);
    EXPECT_EQ(ClaudeStatusLine::status(utf8(settingsWith(u"date"_s)), std::nullopt), ClaudeStatusLine::Status::notInstalled);
}

TEST(ClaudeStatusLineTest, ReplacesOurOwnCommandInsteadOfWrappingIt) {
    // An older command of the app must be recognised and replaced. Wrapping it would make the
    // helper run itself as the user's command.
    const QString old = settingsWith(u"/opt/python3 ~/.quillmoor/bin/quillmoor_statusline.py"_s);
    EXPECT_EQ(installed(old), settingsWith(kOurs));
    const QString unchanged = settingsWith(kOurs);
    EXPECT_EQ(installed(unchanged), unchanged);
}

TEST(ClaudeStatusLineTest, AddsAMissingTypeAfterTheOtherMembers) {
    // The input has no final newline, and the expected text has none either: the edit adds the
    // member and leaves the rest alone.
    const QString text = u"{\n  \"statusLine\": {\n    \"command\": \""_s + kOurs + u"\",\n    \"padding\": 0\n  }\n}"_s;
    EXPECT_EQ(installed(text), u"{\n  \"statusLine\": {\n    \"command\": \""_s + kOurs +
                                   u"\",\n    \"padding\": 0,\n    \"type\": \"command\"\n  }\n}"_s);
}

TEST(ClaudeStatusLineTest, RefusesUnexpectedShapes) {
    for (const QString& text : {u"{\"statusLine\":\"x\"}"_s, u"{\"statusLine\":{\"command\":1}}"_s}) {
        EXPECT_EQ(ClaudeStatusLine::install(utf8(text), kPython).error(), ApprovalError::unexpectedShape(u"statusLine"_s));
    }
    // With a repeated key it is unclear which value an edit should change, so install refuses and
    // names the key, using a dotted path for the nested one.
    EXPECT_EQ(ClaudeStatusLine::install(utf8(u"{\"statusLine\":{},\"statusLine\":{}}"_s), kPython).error(),
              ApprovalError::duplicateKey(u"statusLine"_s));
    EXPECT_EQ(ClaudeStatusLine::install(utf8(u"{\"statusLine\":{\"command\":\"a\",\"command\":\"b\"}}"_s), kPython).error(),
              ApprovalError::duplicateKey(u"statusLine.command"_s));
    EXPECT_EQ(ClaudeStatusLine::install(utf8(u"[1]"_s), kPython).error(), ApprovalError::settingsNotObject());
    EXPECT_EQ(ClaudeStatusLine::install(utf8(u"{} {}"_s), kPython).error(),
              ApprovalError::invalidJSON(u"unexpected text after the value"_s));
}

}  // namespace
}  // namespace quillmoor::claude_status_line_test

namespace quillmoor::claude_status_line_test {
namespace {

TEST(ClaudeStatusLineBytes, ReadsBytesStrictlyAndKeepsLineEndings) {
    const QByteArray bom = "\xEF\xBB\xBF{\"statusLine\": {\"type\": \"command\", \"command\": \"date\"}}";
    EXPECT_EQ(ClaudeStatusLine::install(bom, kPython).error(), ApprovalError::invalidJSON(u"invalid value"_s));
    EXPECT_EQ(ClaudeStatusLine::detect(bom).kind, Detection::Kind::malformed);
    // The literal is split after \xff because e is a hex digit and would otherwise be read as part
    // of the escape.
    const QByteArray invalid = "{\"statusLine\": {\"type\": \"command\", \"command\": \"dat\xff" "e\"}}";
    EXPECT_EQ(ClaudeStatusLine::install(invalid, kPython).error(), ApprovalError::invalidJSON(u"invalid UTF-8"_s));

    // The file uses CRLF and four spaces, and the added lines must take both from it instead of
    // the two-space default.
    const QByteArray crlf = "{\r\n    \"model\": \"opus\"\r\n}\r\n";
    EXPECT_EQ(ClaudeStatusLine::install(crlf, kPython).value(),
              "{\r\n    \"model\": \"opus\",\r\n    \"statusLine\": {\r\n        \"type\": \"command\",\r\n"
              "        \"command\": \"" + kOurs.toUtf8() + "\"\r\n    }\r\n}\r\n");
}

}  // namespace
}  // namespace quillmoor::claude_status_line_test
