/*
 * Checks how approval requests are read from JSON, written back and judged. Builders make a good
 * permission or question object, tests change a key or two, and decodeRequest() or decodeList()
 * sends the result through real JSON bytes. Reading and validity are separate steps: a request can
 * decode and still fail isValid(), and a list drops both kinds of bad element. The later tests
 * skip JSON and build requests from Parts to check the permitted choices, hidden characters, flags
 * and session matching.
 */
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include "core/approvals/pending_approval.h"
#include "core/foundation/json.h"
#include "core/sessions/codex_telemetry.h"

using namespace Qt::StringLiterals;

namespace quillmoor::pending_approval_test {
namespace {

// Has the 32 lower-case hex digits that validID() asks for. Most requests here share it, so tests
// that must tell requests apart use the summary instead.
const QString kId = u"0123456789abcdef0123456789abcdef"_s;

// A permission request as the hook writes it, with snake-case keys.
QJsonObject permissionObject(const QString& id = kId) {
    // Optional keys such as agent, reason, pid, detail and notify_only are left out, so a test
    // that needs one adds it and the others show their defaults.
    return QJsonObject{
        {u"id"_s, id},
        {u"kind"_s, u"permission"_s},
        {u"session_id"_s, u"thread-1"_s},
        {u"project"_s, u"quillmoor"_s},
        {u"tool_name"_s, u"Bash"_s},
        {u"summary"_s, u"npm test"_s},
        {u"created_at"_s, 1700000000.5},
        {u"expires_at"_s, 1700000300.0},
        {u"can_always_allow"_s, false},
    };
}

QJsonObject questionObject() {
    // Starts from the permission object, so both kinds share the required keys. The question has
    // no header or multi_select and its options have no description, which lets other tests check
    // what their absence means.
    QJsonObject object = permissionObject();
    object[u"kind"_s] = u"question"_s;
    object[u"tool_name"_s] = u"AskUserQuestion"_s;
    object[u"questions"_s] = QJsonArray{QJsonObject{
        {u"question"_s, u"Which database?"_s},
        {u"options"_s, QJsonArray{QJsonObject{{u"label"_s, u"Postgres"_s}}, QJsonObject{{u"label"_s, u"SQLite"_s}}}},
    }};
    return object;
}

QByteArray bytes(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// QJsonDocument takes an object or an array but not a bare QJsonValue, hence the two overloads.
QByteArray bytes(const QJsonArray& array) {
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

json::Result<PendingApproval> decodeRequest(const QJsonObject& object) {
    // Going through bytes puts the parser in the path as well, and SnakeCase maps keys such as
    // session_id to the camel-case names that the type uses.
    return json::decode<PendingApproval>(bytes(object), json::KeyStyle::SnakeCase);
}

json::Result<PendingApprovals> decodeList(const QJsonArray& array) {
    return json::decode<PendingApprovals>(bytes(array), json::KeyStyle::SnakeCase);
}

TEST(PendingApprovalId, AcceptsOnlyThirtyTwoLowerCaseHexDigits) {
    // The two accented cases guard against counting in one unit alone. Thirty-one digits and the
    // accented letter are 32 QChars but 33 bytes, while thirty digits and the letter are 31 QChars
    // but 32 bytes, so either count by itself would let one of them through.
    const struct {
        QString id;
        bool valid;
    } cases[] = {
        {kId, true},
        {u"0123456789Abcdef0123456789abcdef"_s, false},
        {kId.left(31), false},
        {kId + u'0', false},
        {kId.left(31) + u'g', false},
        {kId.left(31) + u'-', false},
        {kId.left(31) + QChar(0x00e9), false},  // two bytes in UTF-8
        {kId.left(30) + QChar(0x00e9), false},  // 32 bytes in UTF-8, but not hexadecimal
        {QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PendingApproval::validID(c.id), c.valid) << c.id.toStdString();
}

TEST(PendingApproval, ReadsEveryFieldFromSnakeCaseKeys) {
    QJsonObject object = questionObject();
    object[u"agent"_s] = u"claude"_s;
    object[u"reason"_s] = u"needs a choice"_s;
    object[u"can_always_allow"_s] = true;
    object[u"always_label"_s] = u"Bash(npm test:*)"_s;
    object[u"pid"_s] = 4242;
    object[u"detail"_s] = QJsonObject{{u"kind"_s, u"command"_s}};
    // Qt hands out JSON arrays and objects by value, so this is a copy. The changed options must
    // be put back into the question, and the question into the object, or the edits would be lost.
    QJsonObject question = object[u"questions"_s].toArray().first().toObject();
    question[u"header"_s] = u"Storage"_s;
    question[u"multi_select"_s] = true;
    QJsonArray options = question[u"options"_s].toArray();
    options[0] = QJsonObject{{u"label"_s, u"Postgres"_s}, {u"description"_s, u"server"_s}};
    question[u"options"_s] = options;
    object[u"questions"_s] = QJsonArray{question};

    const auto request = decodeRequest(object);
    // Everything below reads through the result, which holds a request only on success, so a
    // failure has to end the test here and print the reason.
    ASSERT_TRUE(request.has_value()) << request.error().description().toStdString();
    EXPECT_EQ(request->kind, PendingApproval::Kind::question);
    EXPECT_EQ(request->agent, u"claude"_s);
    EXPECT_EQ(request->sessionId, u"thread-1"_s);
    EXPECT_EQ(request->toolName, u"AskUserQuestion"_s);
    EXPECT_EQ(request->reason, u"needs a choice"_s);
    EXPECT_EQ(request->createdAt, 1700000000.5);
    EXPECT_TRUE(request->canAlwaysAllow);
    EXPECT_EQ(request->alwaysLabel, u"Bash(npm test:*)"_s);
    EXPECT_EQ(request->pid, 4242);
    // The detail object held nothing but its kind, so this also pins the defaults: no texts, no
    // lines, zero counts and false flags.
    EXPECT_EQ(request->detail, ApprovalDetail(ApprovalDetail::Kind::command, std::nullopt, std::nullopt, std::nullopt,
                                              {}, 0, 0, 0, false, false, false));
    ASSERT_TRUE(request->questions.has_value());
    // The second option still has no description, which must come back as an absent value and not
    // as an empty string.
    const ApprovalQuestion expected{u"Which database?"_s,
                                    u"Storage"_s,
                                    {ApprovalOption{u"Postgres"_s, u"server"_s},
                                     ApprovalOption{u"SQLite"_s, std::nullopt}},
                                    true};
    EXPECT_EQ(*request->questions, QList<ApprovalQuestion>{expected});
    EXPECT_TRUE(request->isValid());
}

TEST(PendingApproval, OptionalKeysDefaultWhenAbsentOrNull) {
    QJsonObject object = permissionObject();
    // Three ways of having no value are mixed here: null for agent and pid, an empty string for
    // reason, and keys that are not there at all for questions, detail and notify_only. Each ends
    // as the default.
    object[u"agent"_s] = QJsonValue::Null;
    object[u"reason"_s] = u""_s;
    object[u"pid"_s] = QJsonValue::Null;
    const auto request = decodeRequest(object);
    ASSERT_TRUE(request.has_value()) << request.error().description().toStdString();
    EXPECT_EQ(request->agent, std::nullopt);
    EXPECT_EQ(request->reason, std::nullopt);
    EXPECT_EQ(request->pid, std::nullopt);
    EXPECT_EQ(request->questions, std::nullopt);
    EXPECT_EQ(request->detail, std::nullopt);
    EXPECT_FALSE(request->notifyOnly);
    EXPECT_TRUE(request->isValid());
}

TEST(PendingApproval, NotifyOnlyHoldsOnlyForPermissionRequests) {
    QJsonObject permission = permissionObject();
    permission[u"notify_only"_s] = true;
    QJsonObject question = questionObject();
    question[u"notify_only"_s] = true;

    const auto permissionRequest = decodeRequest(permission);
    const auto questionRequest = decodeRequest(question);
    ASSERT_TRUE(permissionRequest.has_value());
    ASSERT_TRUE(questionRequest.has_value());
    EXPECT_TRUE(permissionRequest->notifyOnly);
    // The key is accepted on a question but its value is overridden, so the request still reads
    // and can be answered.
    EXPECT_FALSE(questionRequest->notifyOnly);
}

TEST(PendingApproval, QuestionRequestNeedsAtLeastOneQuestion) {
    QJsonObject withoutQuestions = questionObject();
    withoutQuestions.remove(u"questions"_s);
    QJsonObject emptyQuestions = questionObject();
    emptyQuestions[u"questions"_s] = QJsonArray{};
    QJsonObject permissionWithoutQuestions = permissionObject();

    // A missing list and an empty one are treated alike. Both requests decode, and it is isValid()
    // that turns them down, so a caller that checks only the decode result would let them in.
    const struct {
        QString name;
        QJsonObject object;
        bool valid;
    } cases[] = {
        {u"question without questions"_s, withoutQuestions, false},
        {u"question with empty questions"_s, emptyQuestions, false},
        {u"question with a question"_s, questionObject(), true},
        {u"permission without questions"_s, permissionWithoutQuestions, true},
    };
    for (const auto& c : cases) {
        const auto request = decodeRequest(c.object);
        ASSERT_TRUE(request.has_value()) << c.name.toStdString();
        EXPECT_EQ(request->isValid(), c.valid) << c.name.toStdString();
    }
}

TEST(PendingApproval, NonFiniteTimesAreNotValid) {
    auto request = decodeRequest(permissionObject());
    ASSERT_TRUE(request.has_value());
    ASSERT_TRUE(request->isValid());
    // NaN compares false with every number, so a check built from ordering comparisons alone could
    // miss it. Each time is spoiled on its own copy, which shows that one bad time is enough.
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()}) {
        PendingApproval created = *request;
        created.createdAt = bad;
        EXPECT_FALSE(created.isValid()) << bad;
        PendingApproval expires = *request;
        expires.expiresAt = bad;
        EXPECT_FALSE(expires.isValid()) << bad;
    }
}

TEST(PendingApproval, MalformedObjectsFailToRead) {
    // The three helpers each build a fresh object and change one thing, so a case that fails to
    // read can fail for that reason only. with() starts from a question and without() from a
    // permission request.
    auto with = [](const QString& key, const QJsonValue& value) {
        QJsonObject object = questionObject();
        object[key] = value;
        return object;
    };
    auto without = [](const QString& key) {
        QJsonObject object = permissionObject();
        object.remove(key);
        return object;
    };
    // The change is made to a copy of the question, which is then wrapped in a new array, because
    // editing the value returned by first() would not reach the object.
    auto questionWith = [](const std::function<void(QJsonObject&)>& change) {
        QJsonObject object = questionObject();
        QJsonObject question = object[u"questions"_s].toArray().first().toObject();
        change(question);
        object[u"questions"_s] = QJsonArray{question};
        return object;
    };

    // These are the limits of the lenient reading shown above. Null is fine for an optional key
    // but not for session_id, and a key that is present must have the right type even when it
    // could have been left out, as with notify_only and pid. The kind is matched by exact case. A
    // fault deep inside one option fails the whole request.
    const struct {
        QString name;
        QJsonObject object;
    } cases[] = {
        {u"unknown kind"_s, with(u"kind"_s, u"prompt"_s)},
        {u"kind in upper case"_s, with(u"kind"_s, u"Permission"_s)},
        {u"missing summary"_s, without(u"summary"_s)},
        {u"missing can_always_allow"_s, without(u"can_always_allow"_s)},
        {u"null session_id"_s, with(u"session_id"_s, QJsonValue::Null)},
        {u"created_at as text"_s, with(u"created_at"_s, u"1700000000"_s)},
        {u"pid not an integer"_s, with(u"pid"_s, 1.5)},
        {u"notify_only as text"_s, with(u"notify_only"_s, u"true"_s)},
        {u"questions not an array"_s, with(u"questions"_s, QJsonObject{})},
        {u"question without options"_s, questionWith([](QJsonObject& q) { q.remove(u"options"_s); })},
        {u"options not an array"_s, questionWith([](QJsonObject& q) { q[u"options"_s] = u"Postgres"_s; })},
        {u"option without label"_s, questionWith([](QJsonObject& q) { q[u"options"_s] = QJsonArray{QJsonObject{}}; })},
        {u"multi_select as text"_s, questionWith([](QJsonObject& q) { q[u"multi_select"_s] = u"yes"_s; })},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(decodeRequest(c.object).has_value()) << c.name.toStdString();
}

TEST(PendingApproval, QuestionWithoutMultiSelectAllowsOneAnswer) {
    const auto request = decodeRequest(questionObject());
    ASSERT_TRUE(request.has_value());
    ASSERT_TRUE(request->questions.has_value());
    EXPECT_FALSE(request->questions->first().allowsMany());
}

TEST(PendingApproval, DetailThatCannotBeReadIsDroppedButTheRequestKept) {
    // The values go from things that are not objects, through an object without a kind and one
    // with an unknown kind, to a known kind with a wrongly typed field. Dropping the detail has an
    // effect of its own: a request without one cannot be allowed, though it can still be denied.
    for (const QJsonValue& detail :
         {QJsonValue(u"diff"_s), QJsonValue(QJsonArray{1}), QJsonValue(3), QJsonValue(QJsonObject{}),
          QJsonValue(QJsonObject{{u"kind"_s, u"patch"_s}}),
          QJsonValue(QJsonObject{{u"kind"_s, u"diff"_s}, {u"lines"_s, u"+a"_s}}),
          QJsonValue(QJsonObject{{u"kind"_s, u"diff"_s}, {u"new_file"_s, 1}})}) {
        QJsonObject object = permissionObject();
        object[u"detail"_s] = detail;
        const auto request = decodeRequest(object);
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->detail, std::nullopt);
    }
}

TEST(PendingApproval, WritesCamelCaseKeysAndLeavesOutAbsentOptionals) {
    const auto request = decodeRequest(permissionObject());
    ASSERT_TRUE(request.has_value());
    const QJsonObject written = request->toJson().toObject();
    // Both lists are sorted, so the comparison is about which keys are written and not their
    // order. notifyOnly is among them although the input lacked it, while agent, reason,
    // alwaysLabel, questions, pid and detail have no value and are left out.
    QStringList keys = written.keys();
    keys.sort();
    QStringList expected{u"canAlwaysAllow"_s, u"createdAt"_s, u"expiresAt"_s, u"id"_s,      u"kind"_s,
                         u"notifyOnly"_s,     u"project"_s,   u"sessionId"_s, u"summary"_s, u"toolName"_s};
    expected.sort();
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(written[u"kind"_s], QJsonValue(u"permission"_s));
    EXPECT_EQ(written[u"notifyOnly"_s], QJsonValue(false));

    const auto question = decodeRequest(questionObject());
    ASSERT_TRUE(question.has_value());
    const QJsonObject writtenQuestion = question->toJson()[u"questions"_s].toArray().first().toObject();
    // Like notifyOnly, multiSelect is written as false when the input did not have it, whereas an
    // absent header or description leaves no key.
    EXPECT_EQ(writtenQuestion[u"multiSelect"_s], QJsonValue(false));
    EXPECT_FALSE(writtenQuestion.contains(u"header"_s));
    EXPECT_FALSE(writtenQuestion[u"options"_s].toArray().first().toObject().contains(u"description"_s));
}

TEST(PendingApproval, RoundTripsThroughItsWrittenForm) {
    PendingApproval full;
    full.id = kId;
    full.kind = PendingApproval::Kind::question;
    full.agent = u"opencode"_s;
    full.sessionId = u"ses_1"_s;
    full.project = u"web"_s;
    full.toolName = u"question"_s;
    full.summary = u"Pick one"_s;
    full.reason = u"ambiguous"_s;
    // The fractions .25 and .75 are exact in binary, so the times can be compared for equality
    // after the trip through text.
    full.createdAt = 1700000000.25;
    full.expiresAt = 1700000600.75;
    full.canAlwaysAllow = true;
    full.alwaysLabel = u"Edit(src/*)"_s;
    full.questions = QList<ApprovalQuestion>{
        {u"Which?"_s, u"Choice"_s,
         {{u"A"_s, u"first"_s}, {u"B"_s, std::nullopt}}, true},
        {u"Sure?"_s, std::nullopt, {{u"Yes"_s, std::nullopt}}, false}};
    // This is 2^53 + 1. The nearest doubles are 9007199254740992 and 9007199254740994, so a reader
    // or writer that passed the number through a double would change it and the comparison would
    // fail.
    full.pid = 9007199254740993;  // beyond a double's exact integers
    full.detail = ApprovalDetail(ApprovalDetail::Kind::diff, u"ignored"_s, u"/src"_s, u"/src/a.txt"_s,
                                 {u"@@ -1 +1 @@"_s, u"-old"_s, u"+new"_s}, 1, 1, 2, false, true, true);

    // A second request is needed because notifyOnly holds only for permission requests: set on the
    // question above, it would read back as false and the two would differ.
    PendingApproval notifying;
    notifying.id = kId;
    notifying.sessionId = u"t"_s;
    notifying.createdAt = 1;
    notifying.expiresAt = 2;
    notifying.notifyOnly = true;

    for (const PendingApproval& request : {full, notifying}) {
        const QByteArray written = json::toBytes(request.toJson());
        // Camel-case names are what the snake-case reader accepts unchanged.
        const auto snake = json::decode<PendingApproval>(written, json::KeyStyle::SnakeCase);
        const auto exact = json::decode<PendingApproval>(written, json::KeyStyle::Exact);
        ASSERT_TRUE(snake.has_value()) << snake.error().description().toStdString();
        ASSERT_TRUE(exact.has_value()) << exact.error().description().toStdString();
        EXPECT_EQ(*snake, request);
        EXPECT_EQ(*exact, request);
    }

    // The two requests share an id, and the list must bring both back in the same order.
    const PendingApprovals list{{full, notifying}};
    const auto decodedList = json::decode<PendingApprovals>(json::toBytes(list.toJson()), json::KeyStyle::SnakeCase);
    ASSERT_TRUE(decodedList.has_value());
    EXPECT_EQ(*decodedList, list);
}

TEST(PendingApprovals, KeepsTheFirstSixteenValidRequests) {
    QJsonArray array;
    for (int i = 0; i < 20; ++i) {
        QJsonObject object = permissionObject();
        // The ids are all equal, so the number in the summary is what shows which requests were
        // kept: 0 to 15 stay and 16 to 19 are cut off.
        object[u"summary"_s] = QString::number(i);
        array.append(object);
    }
    const auto list = decodeList(array);
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->items.size(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(list->items[i].summary, QString::number(i));
}

TEST(PendingApprovals, DropsBadElementsAndKeepsTheRestInOrder) {
    auto numbered = [](int n) {
        QJsonObject object = permissionObject();
        object[u"summary"_s] = QString::number(n);
        return object;
    };
    QJsonObject lacksSummary = numbered(1);
    lacksSummary.remove(u"summary"_s);
    // This one and emptyQuestion decode without error and are dropped for not being valid, while
    // the one lacking a summary already fails to decode. The list has to apply both checks.
    QJsonObject badId = numbered(3);
    badId[u"id"_s] = kId.toUpper();
    QJsonObject emptyQuestion = questionObject();
    emptyQuestion[u"questions"_s] = QJsonArray{};

    // The numbers are the expected order of the survivors: 1 and 3 are spoiled, and null, the bare
    // text and the question without entries carry none, which leaves 0, 2, 4 and 4.
    const QJsonArray array{numbered(0), lacksSummary, numbered(2), badId,         QJsonValue::Null,
                           u"text"_s,      emptyQuestion, numbered(4), numbered(4)};
    const auto list = decodeList(array);
    ASSERT_TRUE(list.has_value()) << list.error().description().toStdString();
    QStringList summaries;
    for (const PendingApproval& request : list->items)
        summaries.append(request.summary);
    // Two requests with one id are both kept; choosing between them is not the list's job.
    EXPECT_EQ(summaries, (QStringList{u"0"_s, u"2"_s, u"4"_s, u"4"_s}));
}

TEST(PendingApprovals, DroppedElementsDoNotCountTowardsTheLimit) {
    QJsonArray array;
    // These have an id and nothing else, so they fail to decode. If the limit were applied to the
    // first 16 elements instead of the good ones, 10 places would go to them and only 6 requests
    // would be left.
    for (int i = 0; i < 10; ++i)
        array.append(QJsonObject{{u"id"_s, kId}});
    for (int i = 0; i < 16; ++i)
        array.append(permissionObject());
    const auto list = decodeList(array);
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->items.size(), 16);
}

TEST(PendingApprovals, FailsUnlessTheValueIsAnArray) {
    // The input is a good request by itself, so the error can only come from the missing array
    // around it. A bad element is dropped, but a wrong outer type fails the whole read.
    const auto list = json::decode<PendingApprovals>(bytes(permissionObject()), json::KeyStyle::SnakeCase);
    ASSERT_FALSE(list.has_value());
    EXPECT_EQ(list.error().kind, json::DecodeError::Kind::typeMismatch);
}

TEST(PendingApprovals, WritesABareArray) {
    const auto list = decodeList(QJsonArray{permissionObject()});
    ASSERT_TRUE(list.has_value());
    const QJsonValue written = list->toJson();
    ASSERT_TRUE(written.isArray());
    EXPECT_EQ(written.toArray().size(), 1);
}

// --- derived rules ---

using Choice = ApprovalDecision::Choice;

// The defaults describe a command shown in full. Setting either truncated or omitted marks it as
// incomplete, which is what stops it from being allowed.
ApprovalDetail commandDetail(const QString& command, bool truncated = false, qint64 omitted = 0) {
    return ApprovalDetail(ApprovalDetail::Kind::command, command, std::nullopt, std::nullopt, {}, 0, 0, omitted,
                          truncated, false, false);
}

// Parts can be changed freely before a request is built from them, and building is the step that
// reveals hidden characters and sets the flag. No detail is given here, so a request made from
// these parts alone does not permit allow.
PendingApproval::Parts permissionParts() {
    PendingApproval::Parts parts;
    parts.id = kId;
    parts.sessionId = u"thread-1"_s;
    parts.project = u"quillmoor"_s;
    parts.toolName = u"Bash"_s;
    parts.summary = u"npm test"_s;
    parts.createdAt = 1;
    parts.expiresAt = 2;
    return parts;
}

TEST(PendingApproval, AgentKindIsExactWithClaudeForAbsent) {
    // An absent agent counts as Claude, but a name that is present and not known, including Claude
    // in another case, falls back to Codex.
    const struct {
        std::optional<QString> agent;
        Agent kind;
    } cases[] = {
        {std::nullopt, Agent::claude}, {u"claude"_s, Agent::claude},   {u"Claude"_s, Agent::codex},
        {u"opencode"_s, Agent::opencode}, {u"codex"_s, Agent::codex}, {u"gemini"_s, Agent::codex},
    };
    for (const auto& c : cases) {
        auto parts = permissionParts();
        parts.agent = c.agent;
        EXPECT_EQ(PendingApproval(parts).agentKind(), c.kind) << c.agent.value_or(u"(none)"_s).toStdString();
    }
}

TEST(PendingApproval, PermittedChoicesFollowKindDetailAndAgent) {
    // The starting point permits everything that a permission request can. The variants below copy
    // it and change one thing each, so a difference in their row of the table comes from that
    // change.
    auto complete = permissionParts();
    complete.detail = commandDetail(u"npm test"_s);
    complete.canAlwaysAllow = true;
    auto truncated = complete;
    truncated.detail = commandDetail(u"npm test"_s, true);
    auto omitted = complete;
    omitted.detail = commandDetail(u"npm test"_s, false, 3);
    auto noDetail = complete;
    noDetail.detail.reset();
    auto codex = complete;
    codex.agent = u"codex"_s;
    auto notify = complete;
    notify.notifyOnly = true;
    auto hidden = complete;
    hidden.summary = u"npm\u200Btest"_s;
    PendingApproval::Parts question = permissionParts();
    question.kind = PendingApproval::Kind::question;
    question.questions = QList<ApprovalQuestion>{{u"Q"_s, std::nullopt, {{u"A"_s, std::nullopt}}, false}};

    // Allow needs a detail that is neither truncated nor short of lines, while deny and skip stay
    // open without it, so the user can still refuse what cannot be seen in full. Always allow asks
    // for more: it is also lost for Codex and when hidden characters are present, even with
    // canAlwaysAllow set. Codex takes no note with a denial. A question permits answer alone, and
    // a notify-only request permits nothing.
    const struct {
        const char* name;
        PendingApproval::Parts parts;
        bool allow, deny, always, answer, skip, note;
    } cases[] = {
        {"complete", complete, true, true, true, false, true, true},
        {"truncated", truncated, false, true, false, false, true, true},
        {"omitted lines", omitted, false, true, false, false, true, true},
        {"no detail", noDetail, false, true, false, false, true, true},
        {"codex", codex, true, true, false, false, true, false},
        {"notify only", notify, false, false, false, false, false, false},
        {"hidden characters", hidden, true, true, false, false, true, true},
        {"question", question, false, false, false, true, false, false},
    };
    for (const auto& c : cases) {
        const PendingApproval request(c.parts);
        EXPECT_EQ(request.permits(Choice::allow), c.allow) << c.name;
        EXPECT_EQ(request.permits(Choice::deny), c.deny) << c.name;
        EXPECT_EQ(request.permits(Choice::alwaysAllow), c.always) << c.name;
        EXPECT_EQ(request.permits(Choice::answer), c.answer) << c.name;
        EXPECT_EQ(request.permits(Choice::skip), c.skip) << c.name;
        EXPECT_EQ(request.offersDenyWithNote(), c.note) << c.name;
    }
}

TEST(PendingApproval, HiddenCharactersAreRevealedAndFlagged) {
    auto parts = permissionParts();
    parts.summary = u"rm\u200B -rf"_s;
    parts.reason = u""_s;
    parts.detail = commandDetail(u"ls"_s);
    const PendingApproval request(parts);
    // The constructor replaces the zero-width space with its token, so the stored summary no
    // longer holds the raw character. The empty reason becomes an absent one here, just as it does
    // when read from JSON.
    EXPECT_EQ(request.summary, u"rm⟨ZWSP⟩ -rf"_s);
    EXPECT_EQ(request.hiddenCharacters, HiddenCharacters::Flag::direction);
    EXPECT_EQ(request.reason, std::nullopt);

    // Texts read from a file are revealed too, and the flag survives a round trip.
    QJsonObject object = permissionObject();
    object[u"project"_s] = u"a\u202Eb"_s;
    const auto read = decodeRequest(object);
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->project.contains(QChar(0x202E)));
    EXPECT_TRUE(read->hiddenCharacters.has_value());
    // The flag is not written out. It is worked out again on reading, from the tokens left in the
    // stored texts, which is why flag() has to understand tokens as well as raw characters.
    EXPECT_FALSE(read->toJson().toObject().contains(u"hiddenCharacters"_s));
    const auto again = PendingApproval::decode(json::toBytes(read->toJson()));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *read);

    // Questions are scanned through their stored, revealed labels.
    QJsonObject question = questionObject();
    // The hidden character sits in an option label, the deepest text of a request, and must be
    // both replaced there and reported on the request as a whole.
    question[u"questions"_s] = QJsonArray{QJsonObject{
        {u"question"_s, u"Which?"_s}, {u"options"_s, QJsonArray{QJsonObject{{u"label"_s, u"A\u2066"_s}}}}}};
    const auto asked = decodeRequest(question);
    ASSERT_TRUE(asked.has_value());
    EXPECT_TRUE(asked->hiddenCharacters.has_value());
    EXPECT_FALSE(asked->questions->first().options.first().label.contains(QChar(0x2066)));

    EXPECT_EQ(PendingApproval(permissionParts()).hiddenCharacters, std::nullopt);
}

TEST(PendingApproval, CompactLineIsWholeCommandOnlyForTheSameSingleLine) {
    // The parts already have "npm test" as their summary, so this case matches the command
    // exactly. Each of the others breaks one condition: a line break although the texts are equal,
    // a command longer than the summary, and a command marked as truncated.
    auto same = permissionParts();
    same.detail = commandDetail(u"npm test"_s);
    auto multiLine = permissionParts();
    multiLine.summary = u"npm test\necho"_s;
    multiLine.detail = commandDetail(u"npm test\necho"_s);
    auto different = permissionParts();
    different.detail = commandDetail(u"npm test --all"_s);
    auto truncated = permissionParts();
    truncated.detail = commandDetail(u"npm test"_s, true);
    EXPECT_TRUE(PendingApproval(same).compactLineIsWholeCommand());
    EXPECT_FALSE(PendingApproval(multiLine).compactLineIsWholeCommand());
    EXPECT_FALSE(PendingApproval(different).compactLineIsWholeCommand());
    EXPECT_FALSE(PendingApproval(truncated).compactLineIsWholeCommand());
}

TEST(PendingApproval, PlanFlagsAndBlockedSession) {
    auto plan = permissionParts();
    plan.toolName = u"ExitPlanMode"_s;
    plan.detail = ApprovalDetail(ApprovalDetail::Kind::plan, u"1. go"_s, std::nullopt, std::nullopt, {}, 0, 0, 0,
                                 false, false, false);
    EXPECT_TRUE(PendingApproval(plan).isPlan());
    auto notPlan = plan;
    // The tool name is compared by exact case, so the same plan detail does not make this request
    // a plan.
    notPlan.toolName = u"exitplanmode"_s;
    EXPECT_FALSE(PendingApproval(notPlan).isPlan());

    const PendingApproval plain(permissionParts());
    EXPECT_TRUE(plain.flags().isEmpty());
    EXPECT_FALSE(plain.isFlagged());
    auto risky = permissionParts();
    risky.detail = commandDetail(u"sudo rm -rf /"_s);
    EXPECT_TRUE(PendingApproval(risky).isFlagged());

    // A request blocks a thread when both the session id and the agent match. The plain request
    // names no agent and so counts as Claude, but a thread without an agent counts as Codex: the
    // two absent values do not match each other, even with the same id.
    CodexThread thread;
    thread.id = u"thread-1"_s;
    thread.agent = u"claude"_s;
    EXPECT_TRUE(plain.blocks(thread));
    thread.agent = std::nullopt;  // counts as Codex
    EXPECT_FALSE(plain.blocks(thread));
    thread.agent = u"claude"_s;
    thread.id = u"thread-2"_s;
    EXPECT_FALSE(plain.blocks(thread));
}

}  // namespace
}  // namespace quillmoor::pending_approval_test
