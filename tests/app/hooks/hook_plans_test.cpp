/*
 * Checks how changes to the Claude Code and Codex hooks are planned, reviewed and applied. A
 * plan's make() has the helper inspect a machine and computes the new settings text; apply() sends
 * that text with the digests seen at inspection and yields an ApprovalApplyResult or a
 * HookChangeError. Plain tests cover the values in between, one fixture runs the real helper
 * script in a temporary home, and another replays a fixed inspection from a fake program. The
 * calls answer through callbacks, which waitFor turns into return values.
 */
#include <gtest/gtest.h>

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QTemporaryDir>

#include "app/approvals/approval_helper_test_support.h"
#include "app/controllers/hooks/approval_apply_result.h"
#include "app/controllers/hooks/approval_hook_plan.h"
#include "app/controllers/hooks/approval_machine.h"
#include "app/controllers/hooks/claude_settings_edit.h"
#include "app/controllers/hooks/codex_hook_plan.h"
#include "app/controllers/hooks/codex_hooks.h"
#include "app/controllers/hooks/hook_review_requests.h"
#include "core/foundation/json.h"
#include "core/hooks/claude_hook_settings.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// toHex() gives lower-case digits, the form a snapshot accepts; the upper-case test below depends
// on that.
QString sha(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Takes the result of make() without a check, so an inspection passed here must be one that make()
// accepts. The script given last is the app's own, which a replace request then carries.
HookReviewSnapshot snapshot(HookScriptInspection inspection) {
    return *HookReviewSnapshot::make(u"box"_s, inspection, "# app hook\n"_ba);
}

// What goes with a state: nothing for missing, text and digest for readable, a reason for blocked.
HookScriptInspection inspection(HookScriptInspection::State state, std::optional<QString> text = std::nullopt,
                                std::optional<QString> digest = std::nullopt,
                                std::optional<QString> reason = std::nullopt) {
    return {u"/home/u/.quillmoor/bin/quillmoor-approval-hook.py"_s, state, text, digest, reason};
}

TEST(ApprovalApplyResultTest, BackupMessage) {
    struct Case {
        std::optional<QString> backup, hookBackup;
        QString outcome;
        QString expected;
    };
    // Each sentence starts with a space so that it can be appended to another message, and no
    // backup with an ordinary outcome gives an empty string. The outcome is compared with its
    // case, so Preserved_shared adds nothing. A path holding %1 must come through unchanged and
    // not be filled in like a QString::arg placeholder.
    const QList<Case> cases{
        {std::nullopt, std::nullopt, u"kept"_s, QString()},
        {std::nullopt, std::nullopt, u"preserved_shared"_s,
         u" The shared hook was kept because another agent may still use it."_s},
        {std::nullopt, std::nullopt, u"Preserved_shared"_s, QString()},
        {u"/a/settings.json.quillmoor-backup-1"_s, u"/b/hook.py.quillmoor-backup-1"_s, u"removed"_s,
         u" Your previous settings are saved at /a/settings.json.quillmoor-backup-1. Your previous approval hook is "
         u"saved at /b/hook.py.quillmoor-backup-1."_s},
        {u"/a/%1"_s, std::nullopt, u"preserved_shared"_s,
         u" Your previous settings are saved at /a/%1. The shared hook was kept because another agent may still use it."_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ((ApprovalApplyResult{c.backup, c.hookBackup, c.outcome}.backupMessage()), c.expected);
}

TEST(ApprovalApplyResultTest, DecodesSnakeCaseAndNeedsTheOutcome) {
    // A null backup decodes as none, and an unknown key such as "more" is ignored.
    auto result = ApprovalApplyResult::decode(R"({"backup":null,"hook_backup":"/h","hook_outcome":"x","more":1})"_ba);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, (ApprovalApplyResult{std::nullopt, u"/h"_s, u"x"_s}));
    EXPECT_FALSE(ApprovalApplyResult::decode(R"({"backup":"/b"})"_ba).has_value());
    // A backup of the wrong type fails the whole decoding instead of counting as none.
    EXPECT_FALSE(ApprovalApplyResult::decode(R"({"backup":1,"hook_outcome":"x"})"_ba).has_value());
}

TEST(HookReviewRequestsTest, RequestPerAction) {
    const auto missing = snapshot(inspection(HookScriptInspection::State::missing));
    const auto readable = snapshot(inspection(HookScriptInspection::State::readable, u"old"_s, sha("old")));
    const auto blocked = snapshot(inspection(HookScriptInspection::State::blocked, {}, {}, u"It is a link."_s));

    // Keeping the script asks nothing of the helper, so it works even when the script is blocked.
    EXPECT_EQ(*HookReviewRequests::request(blocked, HookScriptAction::keep), QJsonObject());
    // The null digest says that no script was there when the machine was inspected.
    EXPECT_EQ(*HookReviewRequests::request(missing, HookScriptAction::replace),
              (QJsonObject{{u"hook"_s, u"# app hook\n"_s}, {u"expected_hook_sha256"_s, QJsonValue::Null}}));
    // Here null stands for the script, meaning that it should go, while the digest names the
    // content that was reviewed.
    EXPECT_EQ(*HookReviewRequests::request(readable, HookScriptAction::remove),
              (QJsonObject{{u"hook"_s, QJsonValue::Null}, {u"expected_hook_sha256"_s, sha("old")}}));
    // A blocked script can be neither replaced nor removed; the request fails with status 5 and
    // the inspection's own reason.
    for (const auto action : {HookScriptAction::replace, HookScriptAction::remove}) {
        const auto refused = HookReviewRequests::request(blocked, action);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), (ApprovalHelper::Failure{5, u"It is a link."_s}));
    }
}

TEST(HookReviewRequestsTest, UpperCaseDigestCountsAsBlocked) {
    // Digests are compared as text, so one in another form is refused up front and the script is
    // treated as blocked.
    const auto review = snapshot(inspection(HookScriptInspection::State::readable, u"old"_s, sha("old").toUpper()));
    EXPECT_EQ(review.installed, HookReviewSnapshot::Installed::blocked(u"The installed hook could not be read exactly."_s));
}

TEST(HookReviewRequestsTest, BackupOfAnApplyHookReply) {
    // An empty object, a reply that is not an object, a null and a number each mean no backup. A
    // string is passed on exactly, spaces included, because it is a path.
    EXPECT_EQ(HookReviewRequests::hookBackup(QJsonObject()), std::nullopt);
    EXPECT_EQ(HookReviewRequests::hookBackup(QJsonArray{1}), std::nullopt);
    EXPECT_EQ(HookReviewRequests::hookBackup(QJsonObject{{u"hook_backup"_s, QJsonValue::Null}}), std::nullopt);
    EXPECT_EQ(HookReviewRequests::hookBackup(QJsonObject{{u"hook_backup"_s, 3}}), std::nullopt);
    EXPECT_EQ(HookReviewRequests::hookBackup(QJsonObject{{u"hook_backup"_s, u" /p "_s}}), u" /p "_s);
}

TEST(ApprovalMachineTest, All) {
    const auto listed = [](QString name, std::optional<QString> destination, bool local = false) {
        ListedMachine machine;
        machine.name = std::move(name);
        machine.sshDestination = std::move(destination);
        machine.isLocal = local;
        return machine;
    };
    // The local computer has an empty destination and comes first in each expected list, even when
    // no machine is listed.
    const ApprovalMachine mac{QString(), u"This computer"_s};
    struct Case {
        const char* name;
        QList<ListedMachine> machines;
        QString destination;
        QList<ApprovalMachine> expected;
    };
    // Machines are told apart by destination: of Box and Box again, both at box, the first stays,
    // and one without a destination is left out. A stored destination missing from the list is
    // added with itself as its name. One that starts with a dash is dropped, since ssh would read
    // it as an option.
    const QList<Case> cases{
        {"nothing", {}, QString(), {mac}},
        {"first of a destination wins",
         {listed(u"Box"_s, u"box"_s), listed(u"Box again"_s, u"box"_s), listed(u"No SSH"_s, std::nullopt)},
         QString(),
         {mac, {u"box"_s, u"Box"_s}}},
        {"local never listed", {listed(u"Me"_s, u"me"_s, true)}, QString(), {mac}},
        {"store destination once", {listed(u"Box"_s, u"box"_s)}, u"box"_s, {mac, {u"box"_s, u"Box"_s}}},
        {"store destination added", {}, u"me@host"_s, {mac, {u"me@host"_s, u"me@host"_s}}},
        {"invalid store destination", {}, u"-oProxyCommand=x"_s, {mac}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ApprovalMachine::all(c.machines, c.destination), c.expected);
    }
}

TEST(ApprovalMachineTest, PlanIdsDifferByDirection) {
    ApprovalHookPlan plan;
    plan.machine = {u"box"_s, u"Box"_s};
    // A new plan installs by default, so the sign is a plus until installing is cleared.
    EXPECT_EQ(plan.id(), u"box+"_s);
    plan.installing = false;
    EXPECT_EQ(plan.id(), u"box-"_s);
}

PendingApproval planRequest(std::optional<QString> agent, PendingApproval::Kind kind) {
    PendingApproval approval;
    approval.agent = std::move(agent);
    approval.kind = kind;
    return approval;
}

TEST(CodexHooksTest, InstalledSawAndStoredForm) {
    auto defaults = Preferences::inMemory();
    const QString key = CodexHookRecord::defaultsKey.toString();
    {
        // Lives in its own block so that the stored form is read back by a fresh object and not
        // from this one's memory.
        CodexHooks hooks(defaults);
        int changes = 0;
        QObject::connect(&hooks, &CodexHooks::changed, [&] { ++changes; });
        hooks.saw({planRequest(u"codex"_s, PendingApproval::Kind::permission)}, u"box"_s);
        EXPECT_FALSE(defaults.contains(key));  // no mode: nothing written

        hooks.installed(CodexHookSettings::Mode::notifyOnly, u"box"_s);
        EXPECT_EQ(hooks.status(u"box"_s), CodexHookRecord::Status::waitingForTrust(CodexHookSettings::Mode::notifyOnly));
        // Neither request proves that Codex trusts the hook: the first names no agent and the
        // second is a question, not a permission.
        hooks.saw({planRequest(std::nullopt, PendingApproval::Kind::permission),
                   planRequest(u"codex"_s, PendingApproval::Kind::question)},
                  u"box"_s);
        EXPECT_EQ(hooks.status(u"box"_s).kind, CodexHookRecord::Status::Kind::waitingForTrust);
        // An agent name that is not known counts as Codex, so this permission request turns
        // waiting into on.
        hooks.saw({planRequest(u"somebody"_s, PendingApproval::Kind::permission)}, u"box"_s);
        EXPECT_EQ(hooks.status(u"box"_s), CodexHookRecord::Status::on(CodexHookSettings::Mode::notifyOnly));
        // One change came from installed() and one from the request that proved trust; the
        // requests that proved nothing raised no signal.
        EXPECT_EQ(changes, 2);

        // Installing another mode starts over: the trust gained for notifyOnly does not carry over
        // to answer.
        hooks.installed(CodexHookSettings::Mode::answer, u"box"_s);
        EXPECT_EQ(hooks.status(u"box"_s), CodexHookRecord::Status::waitingForTrust(CodexHookSettings::Mode::answer));
    }
    ASSERT_TRUE(defaults.data(key).has_value());
    EXPECT_EQ(CodexHooks(defaults).record().modes.value(u"box"_s), CodexHookSettings::Mode::answer);

    // Text that is not JSON, a missing trusted list and an unknown mode each give an empty record;
    // nothing is salvaged from the parts that could be read.
    for (const QByteArray& stored : {"not json"_ba, R"({"modes":{"box":"answer"}})"_ba,
                                     R"({"modes":{"box":"sometimes"},"trusted":[]})"_ba}) {
        defaults.setData(CodexHookRecord::defaultsKey, stored);
        EXPECT_EQ(CodexHooks(defaults).record(), CodexHookRecord()) << stored.toStdString();
    }
}

// End to end through the real helper script on this computer, in a temporary home.
class HookPlansEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // Values inherited from the shell could point Claude Code or Codex at folders outside the
        // temporary home.
        qunsetenv("CLAUDE_CONFIG_DIR");
        qunsetenv("CODEX_HOME");
        python = ApprovalHelper::localPython();
        if (!python)
            GTEST_SKIP() << "no Python 3.9 or later";
        QFile script(QStringLiteral(QUILLMOOR_TEST_FIXTURES "/../../resources/Resources/quillmoor_approvals_remote.py"));
        ASSERT_TRUE(script.open(QIODevice::ReadOnly));
        const QByteArray helper = script.readAll();
        // Hands back the interpreter already found. The tests compare hook commands with this same
        // path, so a second search must not turn up another one.
        launcher.findPython = [p = *python] { return std::optional<QString>(p); };
        // The helper's name yields the real script; any other name yields a short hook text that
        // the tests later look for in the home.
        launcher.resource = [helper](QStringView name) -> std::optional<QByteArray> {
            if (name == ApprovalHelperCommand::resourceName)
                return helper;
            return "# the app's hook\n"_ba;
        };
    }

    QString file(const QString& relative) const { return home.path() + u'/' + relative; }
    // A missing file reads as empty here, so tests that care about the difference ask
    // QFile::exists().
    QByteArray read(const QString& relative) const {
        QFile f(file(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void write(const QString& relative, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(file(relative)).path());
        QFile f(file(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // The 600 goes into the generated hook settings, so expected texts built with
    // ClaudeHookSettings::install() must use the same number.
    std::expected<ApprovalHookPlan, HookChangeError> makeClaude(bool installing) {
        return *testing_support::waitFor<std::expected<ApprovalHookPlan, HookChangeError>>([&](auto done) {
            ApprovalHookPlan::make(ApprovalMachine::thisMac(), installing, 600, false, nullptr, done, launcher);
        });
    }
    // Serves Claude and Codex plans alike, as their apply() functions take the same arguments.
    template <typename Plan>
    std::expected<ApprovalApplyResult, HookChangeError> apply(const Plan& plan) {
        return *testing_support::waitFor<std::expected<ApprovalApplyResult, HookChangeError>>(
            [&](auto done) { plan.apply(nullptr, done, launcher); });
    }

    testing::TempHome home;
    std::optional<QString> python;
    ApprovalHelper::Launcher launcher;
};

TEST_F(HookPlansEndToEnd, ClaudePlanWritesTheEditorsText) {
    write(u".claude/settings.json"_s, "{\n  \"theme\": \"dark\"\n}\n"_ba);
    const auto plan = makeClaude(true);
    ASSERT_TRUE(plan.has_value()) << describe(plan.error()).toStdString();
    EXPECT_EQ(plan->settingsPath, file(u".claude/settings.json"_s));
    EXPECT_EQ(plan->original, u"{\n  \"theme\": \"dark\"\n}\n"_s);
    // On this computer the hook command names the interpreter that was found, whereas a machine
    // reached over SSH gets plain python3.
    EXPECT_EQ(plan->updated.toUtf8(), *ClaudeHookSettings::install(plan->original->toUtf8(), 600, *python));
    EXPECT_EQ(plan->hookReview.installed.kind, HookReviewSnapshot::Installed::Kind::missing);

    const auto result = apply(*plan);
    ASSERT_TRUE(result.has_value()) << describe(result.error()).toStdString();
    EXPECT_EQ(read(u".claude/settings.json"_s), plan->updated.toUtf8());
    EXPECT_EQ(read(u".quillmoor/bin/quillmoor-approval-hook.py"_s), "# the app's hook\n"_ba);
    ASSERT_TRUE(result->backup.has_value());
    // The backup lies next to the settings file it was made from.
    EXPECT_EQ(QFileInfo(*result->backup).path(), file(u".claude"_s));

    // Turning it off takes the entries out again and removes the unused hook.
    const auto off = makeClaude(false);
    ASSERT_TRUE(off.has_value());
    const auto removed = apply(*off);
    ASSERT_TRUE(removed.has_value()) << describe(removed.error()).toStdString();
    EXPECT_EQ(removed->hookOutcome, u"removed"_s);
    EXPECT_FALSE(QFile::exists(file(u".quillmoor/bin/quillmoor-approval-hook.py"_s)));
}

TEST_F(HookPlansEndToEnd, EditBeforeApplyIsRefused) {
    write(u".claude/settings.json"_s, "{}"_ba);
    const auto plan = makeClaude(true);
    ASSERT_TRUE(plan.has_value());
    // The plan holds the digest of the text it was made from. This edit makes that digest stale,
    // and the helper answers with status 6.
    write(u".claude/settings.json"_s, "{\"changed\": true}"_ba);
    const auto result = apply(*plan);
    ASSERT_FALSE(result.has_value());
    const auto* failure = std::get_if<ApprovalHelper::Failure>(&result.error());
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->status, 6);
    EXPECT_EQ(failure->message, u"settings.json changed after Quillmoor looked at it. Review the change again."_s);
    EXPECT_EQ(read(u".claude/settings.json"_s), "{\"changed\": true}"_ba);
    // The refusal comes before anything is written, so not even the folder for the hook script
    // exists.
    EXPECT_FALSE(QFile::exists(file(u".quillmoor"_s)));
}

TEST_F(HookPlansEndToEnd, CodexAnswerModeOnAndOff) {
    // A mode installs the hook in that mode; no mode means turning it off.
    const auto make = [&](std::optional<CodexHookSettings::Mode> mode) {
        return *testing_support::waitFor<std::expected<CodexHookPlan, HookChangeError>>([&](auto done) {
            CodexHookPlan::make(ApprovalMachine::thisMac(), mode, nullptr, done, launcher);
        });
    };
    const auto on = make(CodexHookSettings::Mode::answer);
    ASSERT_TRUE(on.has_value()) << describe(on.error()).toStdString();
    EXPECT_FALSE(on->original.has_value());
    EXPECT_EQ(on->updated.toUtf8(), *CodexHookSettings::install(std::nullopt, CodexHookSettings::Mode::answer, *python));
    ASSERT_TRUE(apply(*on).has_value());
    EXPECT_EQ(read(u".codex/hooks.json"_s), on->updated.toUtf8());

    const auto off = make(std::nullopt);
    ASSERT_TRUE(off.has_value());
    // Turning off starts from the text that turning on wrote, so both plans have to agree on it to
    // the byte.
    EXPECT_EQ(off->original, on->updated);
    const auto result = apply(*off);
    ASSERT_TRUE(result.has_value()) << describe(result.error()).toStdString();
    EXPECT_EQ(read(u".codex/hooks.json"_s), off->updated.toUtf8());
    EXPECT_FALSE(read(u".codex/hooks.json"_s).contains("quillmoor-approval-hook"));
    // Nothing else in this home uses the script, so it goes together with the entries.
    EXPECT_FALSE(QFile::exists(file(u".quillmoor/bin/quillmoor-approval-hook.py"_s)));
}

TEST_F(HookPlansEndToEnd, ClaudeSettingsEditKeepsTheHook) {
    // A script that differs from the app's own, so that an unwanted replacement would show in the
    // last check.
    write(u".quillmoor/bin/quillmoor-approval-hook.py"_s, "mine"_ba);
    const auto inspected = *testing_support::waitFor<std::expected<ClaudeSettingsEdit::Inspection, HookChangeError>>(
        [&](auto done) { ClaudeSettingsEdit::inspect(ApprovalMachine::thisMac(), nullptr, done, launcher); });
    ASSERT_TRUE(inspected.has_value()) << describe(inspected.error()).toStdString();
    EXPECT_FALSE(inspected->settings.has_value());
    EXPECT_EQ(inspected->hook.state, HookScriptInspection::State::readable);

    ClaudeSettingsEdit edit(ApprovalMachine::thisMac(), *inspected, u"{\"a\": 1}"_s);
    // The review is set by hand, since the edit is built from an inspection and the new text
    // alone.
    edit.hookReview = *HookReviewRequests::review(QString(), inspected->hook, launcher);
    const QByteArray body = *edit.applyRequest(HookScriptAction::keep);
    // With keep, the request has no hook fields at all, so the helper gets no instruction about
    // the script. The null digest says that there was no settings file. The comparison is by byte,
    // so key order and spacing count too.
    EXPECT_EQ(body, R"({"expected_sha256":null,"settings":"{\"a\": 1}"})"_ba);
    const auto result = *testing_support::waitFor<std::expected<ApprovalApplyResult, HookChangeError>>(
        [&](auto done) { edit.apply(HookScriptAction::keep, nullptr, done, launcher); });
    ASSERT_TRUE(result.has_value()) << describe(result.error()).toStdString();
    // The text is written as typed, without being reformatted.
    EXPECT_EQ(read(u".claude/settings.json"_s), "{\"a\": 1}"_ba);
    EXPECT_EQ(read(u".quillmoor/bin/quillmoor-approval-hook.py"_s), "mine"_ba);
}

}  // namespace
}  // namespace quillmoor

namespace quillmoor {
namespace {

// Plans against a fake helper that prints a fixed inspection.
class HookPlansWithFakeHelper : public ::testing::Test {
protected:
    // Holds the fake program, the reply it prints and the file "stdin" with the input of its last
    // run.
    QTemporaryDir dir;
    int pythonSearches = 0;

    // Builds a program that saves its input and prints the given answer whatever its arguments
    // are. It serves both as ssh and as Python, so local and remote plans take the same route. A
    // second call overwrites reply.json, so an older launcher from the same test would then give
    // the newer answer. The launcher captures the fixture and must not outlive it.
    ApprovalHelper::Launcher launcher(const QByteArray& answer) {
        QFile reply(dir.filePath(u"reply.json"_s));
        EXPECT_TRUE(reply.open(QIODevice::WriteOnly));
        reply.write(answer);
        // Closed before the program can run, so that the whole answer is on disk when it is
        // printed.
        reply.close();
        const QString program = testing_support::writeFakeProgram(
            dir.path(), u"fake"_s, u"cat > '"_s + dir.filePath(u"stdin"_s) + u"'\ncat '"_s + reply.fileName() + u"'"_s);
        ApprovalHelper::Launcher l;
        l.ssh = program;
        l.findPython = [this, program] {
            ++pythonSearches;
            return std::optional<QString>(program);
        };
        l.resource = [](QStringView) { return std::optional<QByteArray>("# app hook\n"_ba); };
        return l;
    }

    std::expected<ApprovalHookPlan, HookChangeError> make(const ApprovalMachine& machine, bool installing,
                                                          const ApprovalHelper::Launcher& l) {
        return *testing_support::waitFor<std::expected<ApprovalHookPlan, HookChangeError>>(
            [&](auto done) { ApprovalHookPlan::make(machine, installing, 600, false, nullptr, done, l); });
    }
};

// Without "settings" and "sha256" the reply describes a machine that has no settings file yet.
constexpr auto kNoSettings =
    R"({"path":"/r/.claude/settings.json","python":"3.12.1","hook":{"path":"/r/h.py","state":"missing"}})";

TEST_F(HookPlansWithFakeHelper, SSHInstallAlwaysNamesPython3) {
    const auto plan = make({u"box"_s, u"Box"_s}, true, launcher(QByteArray(kNoSettings)));
    ASSERT_TRUE(plan.has_value()) << describe(plan.error()).toStdString();
    // A remote machine's interpreter cannot be found by looking on this one, so no search takes
    // place. The version in the reply is kept in the plan but does not enter the command.
    EXPECT_EQ(pythonSearches, 0);
    EXPECT_EQ(plan->python, u"3.12.1"_s);
    EXPECT_EQ(plan->updated.toUtf8(), *ClaudeHookSettings::install(std::nullopt, 600, u"python3"));
    EXPECT_FALSE(plan->original.has_value());
    EXPECT_FALSE(plan->expectedSHA256.has_value());

    const auto body = json::parse(*plan->applyRequest());
    ASSERT_TRUE(body.has_value());
    // Compared as a whole object, so an extra field would fail too. Both digests are null because
    // neither the settings nor the script existed at inspection.
    EXPECT_EQ(body->toObject(), (QJsonObject{{u"settings"_s, plan->updated},
                                             {u"expected_sha256"_s, QJsonValue::Null},
                                             {u"hook"_s, u"# app hook\n"_s},
                                             {u"expected_hook_sha256"_s, QJsonValue::Null}}));
}

TEST_F(HookPlansWithFakeHelper, TurningOffSearchesNoFurtherPython) {
    const auto l = launcher(QByteArray(kNoSettings));
    ASSERT_TRUE(make(ApprovalMachine::thisMac(), false, l).has_value());
    EXPECT_EQ(pythonSearches, 1);  // the run itself
    ASSERT_TRUE(make(ApprovalMachine::thisMac(), true, l).has_value());
    // The count runs on from the first plan: 1 for turning off plus 2 for installing.
    EXPECT_EQ(pythonSearches, 3);  // the run and the hook command
}

TEST_F(HookPlansWithFakeHelper, InspectionErrorsPassThrough) {
    struct Case {
        const char* name;
        QByteArray answer;
        // A predicate instead of a value, since the cases end in different alternatives of the
        // error type.
        std::function<bool(const HookChangeError&)> expected;
    };
    // The first reply lacks the Python version, which a Claude plan needs, so decoding fails. The
    // second holds valid JSON, but an array where an object is required.
    const QList<Case> cases{
        {"no python", R"({"path":"/p","hook":{"path":"/h","state":"missing"}})"_ba,
         [](const HookChangeError& e) { return std::holds_alternative<json::DecodeError>(e); }},
        {"settings not an object", R"({"path":"/p","python":"3","settings":"[]","hook":{"path":"/h","state":"missing"}})"_ba,
         [](const HookChangeError& e) {
             return describe(e) == u"Claude Code's settings.json is not a JSON object. Fix it by hand first."_s;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = make({u"box"_s, u"Box"_s}, true, launcher(c.answer));
        ASSERT_FALSE(plan.has_value());
        EXPECT_TRUE(c.expected(plan.error())) << describe(plan.error()).toStdString();
    }
}

TEST_F(HookPlansWithFakeHelper, CodexOffWithoutAFileSendsEmptySettings) {
    const auto l = launcher(R"({"path":"/r/.codex/hooks.json","hook":{"path":"/r/h.py","state":"missing"}})"_ba);
    const auto plan = *testing_support::waitFor<std::expected<CodexHookPlan, HookChangeError>>(
        [&](auto done) { CodexHookPlan::make({u"box"_s, u"Box"_s}, std::nullopt, nullptr, done, l); });
    ASSERT_TRUE(plan.has_value()) << describe(plan.error()).toStdString();
    // With no file there is nothing to take out, so the new text is empty, and the request still
    // sends it as an empty string and not as null.
    EXPECT_EQ(plan->updated, QString());
    // Unlike a Claude plan's id, this one is the destination alone, with no sign for the
    // direction.
    EXPECT_EQ(plan->id(), u"box"_s);
    const auto body = json::parse(*plan->applyRequest());
    EXPECT_EQ(body->toObject().value(u"settings"_s), QJsonValue(QString()));
    EXPECT_EQ(body->toObject().value(u"expected_sha256"_s), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(body->toObject().value(u"hook"_s), QJsonValue(QJsonValue::Null));

    // Text that does not parse is refused while the plan is being made, so there is no plan that
    // could overwrite it.
    const auto unreadable = launcher(
        R"({"path":"/r/.codex/hooks.json","settings":"not json","sha256":"ab","hook":{"path":"/r/h.py","state":"missing"}})"_ba);
    const auto refused = *testing_support::waitFor<std::expected<CodexHookPlan, HookChangeError>>([&](auto done) {
        CodexHookPlan::make({u"box"_s, u"Box"_s}, CodexHookSettings::Mode::answer, nullptr, done, unreadable);
    });
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(describe(refused.error()),
              u"Codex’s hooks.json isn’t valid JSON or has an unexpected shape, so Quillmoor left it alone. Fix it by hand first."_s);
}

TEST_F(HookPlansWithFakeHelper, BlockedHookRefusesApplyBeforeAnythingRuns) {
    const auto l = launcher(
        R"({"path":"/p","python":"3","hook":{"path":"/h","state":"blocked","reason":"It is a link."}})"_ba);
    const auto plan = make({u"box"_s, u"Box"_s}, true, l);
    // A blocked script does not stop the plan from being made, so the change can still be shown;
    // the refusal comes with apply().
    ASSERT_TRUE(plan.has_value());
    // Making the plan ran the program once and left this file. With it removed, another run would
    // create it again, so its absence at the end shows that apply() started nothing.
    ASSERT_TRUE(QFile::remove(dir.filePath(u"stdin"_s)));
    const auto result = *testing_support::waitFor<std::expected<ApprovalApplyResult, HookChangeError>>(
        [&](auto done) { plan->apply(nullptr, done, l); });
    ASSERT_FALSE(result.has_value());
    // Status 5 with the inspection's reason, the same failure that HookReviewRequests gives for a
    // blocked script.
    EXPECT_EQ(std::get<ApprovalHelper::Failure>(result.error()), (ApprovalHelper::Failure{5, u"It is a link."_s}));
    EXPECT_FALSE(QFile::exists(dir.filePath(u"stdin"_s)));
}

}  // namespace
}  // namespace quillmoor
