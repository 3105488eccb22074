/*
 * Follows the app's Codex hooks from install through mode detection to removal, and then the
 * per-machine record that tells whether Codex has been seen using them. Text cases go through
 * installed, and the result is compared with a fixture or parsed again by root and hooks for a
 * closer look. The record tests depend on call order: installed sets a machine's mode and clears
 * its trust, and a later saw with a Codex permission request turns waiting into on. The last tests
 * pass raw bytes, so bad UTF-8 and CRLF reach the code unchanged.
 */
#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>

#include "core/foundation/json.h"
#include "core/hooks/codex_hook_settings.h"
#include "core/removal/footprint_cleanup.h"
#include "core/hooks/ordered_json.h"
#include "support/temp_home.h"
#include "support/qstring_print.h"

using namespace Qt::StringLiterals;

namespace quillmoor::codex_hook_settings_test {
namespace {

using Mode = CodexHookSettings::Mode;
using Status = CodexHookRecord::Status;

QString fixture(const char* name) {
    return QString::fromUtf8(testing::fixture(u"agent_config/codex/"_s + QString::fromUtf8(name)));
}

// Hook files are bytes; the cases here are written as text.
QByteArray utf8(const QString& text) {
    return text.toUtf8();
}
std::optional<QByteArray> utf8(const std::optional<QString>& text) {
    return text ? std::optional(text->toUtf8()) : std::nullopt;
}

QString installed(const std::optional<QString>& text, Mode mode) {
    // The interpreter is fixed so that the output can be compared with the stored fixtures.
    auto result = CodexHookSettings::install(utf8(text), mode, u"python3");
    EXPECT_TRUE(result.has_value());
    return QString::fromUtf8(result.value_or(QByteArray()));
}

OrderedJSON root(const QString& text) {
    return OrderedJSON::parse(text).value();
}

// The "hooks" object, held here: a loop over a member of a temporary would read freed memory.
OrderedJSON hooks(const QString& text) {
    return root(text)[u"hooks"].value();
}

QStringList eventNames(const QString& text) {
    QStringList names;
    const OrderedJSON events = hooks(text);
    for (const auto& member : events.members())
        names.append(member.key);
    return names;
}

// Counts handlers whose command names the app's script, so a group holding two of them adds two.
// Event values must be arrays and each handler needs a string command, which is dereferenced
// without a check.
int appGroups(const QString& text) {
    int count = 0;
    const OrderedJSON events = hooks(text);
    for (const auto& event : events.members()) {
        for (const OrderedJSON& group : event.value.elements()) {
            const OrderedJSON handlers = group[u"hooks"].value_or(OrderedJSON());
            for (const OrderedJSON& handler : handlers.elements())
                count += handler[u"command"]->stringValue()->contains(u"quillmoor-approval-hook.py") ? 1 : 0;
        }
    }
    return count;
}

// The id is the same for each request; the record tests vary only the kind and the agent.
PendingApproval request(PendingApproval::Kind kind, std::optional<QString> agent) {
    PendingApproval approval;
    approval.id = u"0123456789abcdef0123456789abcdef"_s;
    approval.kind = kind;
    approval.agent = std::move(agent);
    return approval;
}

TEST(CodexHookSettingsTest, InstallsIntoAnAbsentFile) {
    const QString answer = installed(std::nullopt, Mode::answer);
    EXPECT_EQ(answer, fixture("absent.answer.json"));
    EXPECT_EQ(eventNames(answer), (QStringList{u"PermissionRequest"_s, u"PostToolUse"_s, u"Stop"_s, u"UserPromptSubmit"_s}));
    // The line break and indentation in the pattern tie the timeout to the same handler as the
    // command. In answer mode the handler gets 615, which is 15 above the 600 passed to the
    // script.
    EXPECT_TRUE(answer.contains(u"--agent codex --timeout 600\",\n            \"timeout\": 615"));

    const QString notify = installed(std::nullopt, Mode::notifyOnly);
    // Here the handler's timeout drops to 10, although the script is still passed 600.
    EXPECT_TRUE(notify.contains(u"--agent codex --notify-only --timeout 600\",\n            \"timeout\": 10"));
    EXPECT_EQ(CodexHookSettings::mode(utf8(answer)), Mode::answer);
    EXPECT_EQ(CodexHookSettings::mode(utf8(notify)), Mode::notifyOnly);
}

TEST(CodexHookSettingsTest, InstallsBesideTheUsersHooksAndRemovesBackToTheOriginal) {
    const QString original = fixture("hooks.json");
    const QString answer = installed(original, Mode::answer);
    EXPECT_EQ(answer, fixture("hooks.answer.json"));
    // Installs over the answer version to show that changing mode replaces the app's handlers. The
    // count of four below matches the four events a fresh install writes; adding instead of
    // replacing would raise it.
    const QString notify = installed(answer, Mode::notifyOnly);
    EXPECT_EQ(notify, fixture("hooks.notify.json"));
    EXPECT_EQ(appGroups(notify), 4);

    EXPECT_EQ(CodexHookSettings::remove(utf8(notify)).value(), utf8(original));
    EXPECT_EQ(FootprintCleanup::codexHooks(utf8(answer)), FootprintCleanup::Outcome::cleaned(utf8(original)));
    // Text without the app's handlers must report unchanged, not cleaned with identical bytes.
    EXPECT_EQ(FootprintCleanup::codexHooks(utf8(original)), FootprintCleanup::Outcome::unchanged());
}

TEST(CodexHookSettingsTest, DropsASessionEndHandlerOfOursAndWritesNone) {
    // SessionEnd is not among the events install writes, so a handler of the app found there is
    // dropped and not renewed.
    const QString text = uR"({"hooks":{"SessionEnd":[{"hooks":[{"type":"command","command":"python3 ~/.quillmoor/bin/quillmoor-approval-hook.py --settled"}]}]}})"_s;
    const QString fresh = installed(text, Mode::answer);
    EXPECT_FALSE(fresh.contains(u"SessionEnd"));
    // Taking out the only handler leaves its group, its event and then "hooks" empty, and each of
    // them goes too, down to a bare object.
    EXPECT_EQ(CodexHookSettings::remove(utf8(text)).value(), "{}");
}

TEST(CodexHookSettingsTest, HooksHoldingOnlyOurGroupsMoveToTheEndOfTheRoot) {
    const QString ours = installed(std::nullopt, Mode::answer);
    // Puts "hooks" before "version" on purpose. Once the app's groups are taken out nothing is
    // left in "hooks", so the key is removed and added again at the end.
    const QString text = u"{\"hooks\": "_s + root(ours)[u"hooks"]->serialized(u"") + u", \"version\": 1}"_s;
    const OrderedJSON again = root(installed(text, Mode::answer));
    // Has to be an ASSERT, because the indexing below needs both members to exist.
    ASSERT_EQ(again.members().size(), 2);
    EXPECT_EQ(again.members()[0].key, u"version"_s);
    EXPECT_EQ(again.members()[1].key, u"hooks"_s);
}

TEST(CodexHookSettingsTest, RemoveLeavesTextWithoutOurHandlersUnchanged) {
    // Even an empty "hooks" object and unusual spacing stay, since nothing of the app's was
    // removed. Text holding only a newline is no error either.
    for (const QString& text : {u"{ \"hooks\": {} }"_s, u"{\n    \"a\": 1\n}"_s, u"\n"_s})
        EXPECT_EQ(CodexHookSettings::remove(utf8(text)).value(), utf8(text));
    EXPECT_EQ(CodexHookSettings::remove(std::nullopt).value(), "");
}

TEST(CodexHookSettingsTest, EveryFaultIsReportedAsUnreadable) {
    const auto unreadable = ApprovalError::codexHooksUnreadable();
    for (const QString& text : {u"{\"hooks\":\"x\"}"_s, u"[]"_s, u"{"_s, u"{} {}"_s}) {
        EXPECT_EQ(CodexHookSettings::install(utf8(text), Mode::answer, u"python3").error(), unreadable);
        EXPECT_EQ(CodexHookSettings::remove(utf8(text)).error(), unreadable);
    }
    // Install needs an array to add its group to, so it refuses an object here. Remove finds no
    // handler of the app and hands the bytes back.
    const QString objectEvent = u"{\"hooks\":{\"PostToolUse\":{}}}"_s;
    EXPECT_EQ(CodexHookSettings::install(utf8(objectEvent), Mode::answer, u"python3").error(), unreadable);
    EXPECT_EQ(CodexHookSettings::remove(utf8(objectEvent)).value(), utf8(objectEvent));
}

TEST(CodexHookSettingsTest, ModeReadsTheFirstHandlerOfOurs) {
    const QString handler = uR"({"hooks":[{"type":"command","command":"python3 quillmoor-approval-hook.py %1"}]})"_s;
    // The first handler carries --notify-only and the second does not, so the answer shows that
    // order decides. The script is recognised by name, without a directory.
    const QString both = u"{\"hooks\":{\"PermissionRequest\":["_s + handler.arg(u"--notify-only"_s) + u","_s +
                         handler.arg(u"--timeout 600"_s) + u"]}}"_s;
    EXPECT_EQ(CodexHookSettings::mode(utf8(both)), Mode::notifyOnly);
    EXPECT_EQ(CodexHookSettings::mode(std::nullopt), std::nullopt);
    EXPECT_EQ(CodexHookSettings::mode(utf8(u"{"_s)), std::nullopt);
    EXPECT_EQ(CodexHookSettings::mode(utf8(fixture("hooks.json"))), std::nullopt);
    // An event that is not an array gives no mode, the same answer as a missing file, broken JSON
    // or hooks that are only the user's.
    EXPECT_EQ(CodexHookSettings::mode(utf8(u"{\"hooks\":{\"PermissionRequest\":{}}}"_s)), std::nullopt);
}

TEST(CodexHookRecordTest, WaitsForTrustUntilACodexPermissionArrives) {
    CodexHookRecord record;
    const QString machine = u"devbox"_s;
    EXPECT_EQ(record.status(machine), Status::off());
    EXPECT_FALSE(record.saw({request(PendingApproval::Kind::permission, u"codex"_s)}, machine));

    record.installed(Mode::answer, machine);
    EXPECT_EQ(record.status(machine), Status::waitingForTrust(Mode::answer));
    // None of these proves that Codex trusts the hooks: one is a question, one names no agent and
    // one comes from another agent.
    EXPECT_FALSE(record.saw({request(PendingApproval::Kind::question, u"codex"_s),
                             request(PendingApproval::Kind::permission, std::nullopt),
                             request(PendingApproval::Kind::permission, u"claude"_s)},
                            machine));
    // The empty name counts as a machine of its own, and nothing was installed for it, so the
    // request changes nothing.
    EXPECT_FALSE(record.saw({request(PendingApproval::Kind::permission, u"Codex"_s)}, u""_s));
    // The agent name matches regardless of case. The return value reports a change, which is why
    // the same kind of request gives false once trust is recorded.
    EXPECT_TRUE(record.saw({request(PendingApproval::Kind::permission, u"Codex"_s)}, machine));
    EXPECT_EQ(record.status(machine), Status::on(Mode::answer));
    EXPECT_FALSE(record.saw({request(PendingApproval::Kind::permission, u"codex"_s)}, machine));

    // Installing again drops the trust, even with the same mode, and the machine waits for a new
    // request.
    record.installed(Mode::answer, machine);
    EXPECT_EQ(record.status(machine), Status::waitingForTrust(Mode::answer));
    record.installed(std::nullopt, machine);
    EXPECT_EQ(record.status(machine), Status::off());
    // Uninstalling must leave no empty entry behind, or the record would differ from a fresh one.
    EXPECT_EQ(record, CodexHookRecord());
}

TEST(CodexHookRecordTest, StoresAsJsonAndRefusesIncompleteRecords) {
    CodexHookRecord record;
    record.installed(Mode::notifyOnly, u""_s);
    record.installed(Mode::answer, u"me@box"_s);
    record.saw({request(PendingApproval::Kind::permission, u"codex"_s)}, u"me@box"_s);
    const QByteArray bytes = QJsonDocument(record.toJson().toObject()).toJson(QJsonDocument::Compact);
    // The empty machine name is kept as a key, and only the machine that saw a request is listed
    // as trusted. The order is stable because QJsonObject keeps its keys sorted.
    EXPECT_EQ(bytes, R"({"modes":{"":"notify","me@box":"answer"},"trusted":["me@box"]})");
    EXPECT_EQ(json::decode<CodexHookRecord>(bytes, json::KeyStyle::Exact).value(), record);

    // In turn: no trusted list, no modes, an unknown mode word, and modes given as an array.
    for (const QByteArray& bad : {QByteArray(R"({"modes":{}})"), QByteArray(R"({"trusted":[]})"),
                                  QByteArray(R"({"modes":{"":"ask"},"trusted":[]})"),
                                  QByteArray(R"({"modes":[],"trusted":[]})")}) {
        EXPECT_FALSE(json::decode<CodexHookRecord>(bad, json::KeyStyle::Exact).has_value()) << bad.constData();
    }
    EXPECT_EQ(codexHookModeFromRaw(u"notify"), Mode::notifyOnly);
    // The stored word is "notify"; the enumerator's own name is not accepted.
    EXPECT_EQ(codexHookModeFromRaw(u"notifyOnly"), std::nullopt);
}

}  // namespace
}  // namespace quillmoor::codex_hook_settings_test

namespace quillmoor::codex_hook_settings_test {
namespace {

TEST(CodexHookSettingsBytes, RefusesWhatItCannotEditSafely) {
    // A real install result serves as the tail of the spliced cases. mid(1) drops its opening
    // brace, so its "hooks" follows an empty one in the same object, and its closing braces end
    // the text.
    const QByteArray ours = *CodexHookSettings::install(std::nullopt, Mode::answer, u"python3");
    const QByteArray cases[] = {
        "\xEF\xBB\xBF{}",
        "{\"hooks\": {\"Stop\": [{\"hooks\": [{\"type\": \"command\", \"command\": \"say \xff\"}]}]}}",
        // Codex reads the last "hooks", which holds the app's handlers; an edit would change the first.
        QByteArray(R"({"hooks": {}, )") + ours.mid(1),
        // The same one level down, where Codex reads the last PermissionRequest.
        QByteArray(R"({"hooks": {"PermissionRequest": [], )") + ours.mid(ours.indexOf("\"PermissionRequest\"")),
    };
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        // The four entry points must agree on refusing: if one accepted the bytes, it could edit
        // or report on a key Codex does not read.
        EXPECT_EQ(CodexHookSettings::install(bytes, Mode::answer, u"python3").error(), ApprovalError::codexHooksUnreadable());
        EXPECT_EQ(CodexHookSettings::remove(bytes).error(), ApprovalError::codexHooksUnreadable());
        EXPECT_EQ(CodexHookSettings::mode(bytes), std::nullopt);
        EXPECT_EQ(FootprintCleanup::codexHooks(bytes), FootprintCleanup::Outcome::malformed());
    }
}

TEST(CodexHookSettingsBytes, KeepsTheFilesLineEndings) {
    // Expects fixtures with plain LF, since an existing CRLF would gain a second CR. The lambda
    // returns a copy, as auto drops the reference that replace gives to the temporary.
    const auto crlf = [](const char* name) {
        return testing::fixture(u"agent_config/codex/"_s + QString::fromUtf8(name)).replace("\n", "\r\n");
    };
    const QByteArray original = crlf("hooks.json");
    const auto answer = CodexHookSettings::install(original, Mode::answer, u"python3");
    ASSERT_TRUE(answer.has_value());
    // Comparing with the whole converted fixture shows that the added lines use CRLF too, not just
    // the lines that were there before.
    EXPECT_EQ(*answer, crlf("hooks.answer.json"));
    EXPECT_EQ(CodexHookSettings::remove(*answer).value(), original);
    EXPECT_EQ(FootprintCleanup::codexHooks(*answer), FootprintCleanup::Outcome::cleaned(original));
}

}  // namespace
}  // namespace quillmoor::codex_hook_settings_test
