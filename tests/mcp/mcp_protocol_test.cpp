/*
 * Feeds request lines to an McpServer inside the test process and checks its reply bytes, their
 * parsed content and the files it leaves behind. The fixture gives each test a temporary directory
 * that the server works in: a test writes agent-state.json there, sends a request, and looks in
 * the inbox folder for queued cards. Requests go through replyLine; line, respondTo and call build
 * on it and parse the reply with Qt's reader, which is independent of the server's own. The time
 * is an argument of each request, so ageing is tested without waiting. A tool call succeeds only
 * after a fresh, enabled state has been written.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>

#include "core/mcp/agent_state_limits.h"
#include "mcp/mcp_server.h"
#include "mcp/status_cards.h"

namespace quillmoor::mcp::server {
namespace {

using namespace Qt::StringLiterals;

// The clock most tests pass to the server. It is a whole number, so kProtocolNow - 2 appears in a
// reply as 1797240598, without a fraction.
constexpr double kProtocolNow = 1797240600.0;

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

class Protocol : public ::testing::Test {
protected:
    // Must stay declared before m_server, whose initializer reads this path: members are built in
    // order of declaration. They are destroyed in reverse, so the directory also outlives the
    // server.
    QTemporaryDir m_dir;
    McpServer m_server{m_dir.path().toStdString()};
    QString dir() const { return m_dir.path(); }

    // The reply's bytes, as the program writes them without the LF.
    std::optional<QByteArray> replyLine(const QByteArray& text, double now = kProtocolNow) {
        const auto reply = m_server.replyLine(text.toStdString(), now);
        // No reply is kept apart from an empty one, so that tests can tell silence from bytes.
        if (!reply)
            return std::nullopt;
        return QByteArray::fromStdString(*reply);
    }
    // The reply read back as an object.
    std::optional<QJsonObject> respondTo(const QJsonObject& request, double now = kProtocolNow) {
        return line(QJsonDocument(request).toJson(QJsonDocument::Compact), now);
    }
    // The state file as the handler reads it at `now`, or its refusal.
    std::expected<QJsonObject, QString> loadState(double now) {
        // Asks the server's own state file object, past the protocol, so a refusal arrives as its
        // plain message and not wrapped in a reply.
        auto state = m_server.stateFile().load(now);
        if (!state)
            return std::unexpected(qt(state.error()));
        // The server's value is written out and parsed again by Qt, which lets tests compare it
        // with Qt types.
        return QJsonDocument::fromJson(QByteArray::fromStdString(toJson(*state, false))).object();
    }

    void writeState(const QJsonObject& state) { writeRaw(QJsonDocument(state).toJson(QJsonDocument::Compact)); }
    void writeRaw(const QByteArray& bytes) {
        QFile file(dir() + u"/agent-state.json"_s);
        // Truncating keeps the tail of a longer earlier state from trailing a shorter new one. A
        // failed ASSERT leaves this helper alone; the calling test runs on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The bytes reach the file at the latest when QFile closes it on return, before the test
        // sends its next request.
        file.write(bytes);
    }
    // The argument moves writtenAt alone, which decides freshness; sampledAt stays fixed. The
    // slash in "box/1" is there to show how replies escape it.
    static QJsonObject freshState(double writtenAt = kProtocolNow) {
        return QJsonObject{{"enabled"_L1, true},
                           {"writtenAt"_L1, writtenAt},
                           {"health"_L1, "All clear"_L1},
                           {"machine"_L1, "box/1"_L1},
                           {"sampledAt"_L1, kProtocolNow - 2},
                           {"threads"_L1, QJsonArray{QJsonObject{{"id"_L1, "t1"_L1}, {"agent"_L1, "claude"_L1}}}}};
    }

    std::optional<QJsonObject> line(const QByteArray& text, double now = kProtocolNow) {
        const auto reply = replyLine(text, now);
        if (!reply)
            return std::nullopt;
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(*reply, &error);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return one.
        EXPECT_EQ(error.error, QJsonParseError::NoError) << reply->toStdString();
        return document.object();
    }
    QJsonObject call(const QJsonObject& params, double now = kProtocolNow) {
        const QJsonObject request{{"jsonrpc"_L1, "2.0"_L1}, {"id"_L1, 1}, {"method"_L1, "tools/call"_L1}, {"params"_L1, params}};
        // The request carries an id, so a reply is due and the optional is dereferenced unchecked.
        return *respondTo(request, now);
    }
    static QString text(const QJsonObject& reply) {
        // A missing step in the path gives an undefined value and at last an empty string, so an
        // error reply makes a comparison fail instead of crashing the test. The error helpers
        // below rest on the same rule, and errorCode gives 0 for a success.
        return reply["result"_L1]["content"_L1][0]["text"_L1].toString();
    }
    static int errorCode(const QJsonObject& reply) { return reply["error"_L1]["code"_L1].toInt(); }
    static QString errorMessage(const QJsonObject& reply) { return reply["error"_L1]["message"_L1].toString(); }
    QStringList inbox() const {
        // Hidden entries are listed too, so a temporary file left behind would raise the count. A
        // folder that does not exist yet gives an empty list.
        return QDir(dir() + u"/inbox"_s).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

// What could be read decides code and id. A text the reader refuses gives -32700 with a null id.
// An array is good JSON but no request, so it gives -32600. An object with a wrong envelope gives
// -32600 and keeps its id, and an unknown method gives -32601. Method names are case-sensitive:
// "Ping" is unknown.
TEST_F(Protocol, EnvelopeRules) {
    const struct {
        const char* line;
        std::optional<int> code;  // none: a success reply
        QJsonValue id;
    } cases[] = {
        {R"({"jsonrpc":"2.0","id":7,"method":"ping"})", std::nullopt, 7},
        {R"({"jsonrpc":"2.0","id":"1","method":"ping"})", std::nullopt, "1"_L1},
        {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", std::nullopt, QJsonValue::Null},
        {R"({"jsonrpc":"2.0","id":{"a":[1]},"method":"ping"})", std::nullopt, QJsonObject{{"a"_L1, QJsonArray{1}}}},
        {R"({"id":"a","method":"ping"})", -32600, "a"_L1},
        {R"({"jsonrpc":"2.1","id":"a","method":"ping"})", -32600, "a"_L1},
        {R"({"jsonrpc":2,"id":"a","method":"ping"})", -32600, "a"_L1},
        {R"({"jsonrpc":"2.0","id":3,"method":5})", -32600, 3},
        {R"({"jsonrpc":"2.0","id":3,"method":"Ping"})", -32601, 3},
        {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", -32600, QJsonValue::Null},
        {"42", -32700, QJsonValue::Null},
        {R"({"jsonrpc":"2.0","id":1} trailing)", -32700, QJsonValue::Null},
        {"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"\xff\"}", -32700, QJsonValue::Null},
    };
    for (const auto& c : cases) {
        const auto reply = line(c.line);
        ASSERT_TRUE(reply.has_value()) << c.line;
        EXPECT_EQ((*reply)["jsonrpc"_L1], "2.0"_L1) << c.line;
        EXPECT_EQ((*reply)["id"_L1], c.id) << c.line;
        if (c.code) {
            EXPECT_EQ(errorCode(*reply), *c.code) << c.line;
            EXPECT_FALSE(reply->contains("result"_L1)) << c.line;
        } else {
            // A ping succeeds with an empty object. Comparing with one also fails when the result
            // is missing, as an undefined value equals no object.
            EXPECT_EQ((*reply)["result"_L1], QJsonObject()) << c.line;
        }
    }
    EXPECT_EQ(errorMessage(*line("42")), u"Parse error."_s);
    EXPECT_EQ(errorMessage(*line("[]")), u"Invalid JSON-RPC request."_s);
    EXPECT_EQ(errorMessage(*line(R"({"jsonrpc":"2.0","id":1,"method":"nope"})")), u"Method not found."_s);
}

TEST_F(Protocol, LinesTheJsonGrammarRefusesAreParseErrors) {
    // The grammar forbids a raw tab inside a string, the escape \q, a byte order mark before the
    // text and the overlong bytes C0 AF. The reader refuses the whole line for any of them, even
    // where the id itself is readable.
    const QByteArray cases[] = {
        "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"pi\tng\"}",
        QByteArray("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\0\"}", 38),
        R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"note":"\q"}})",
        "\xEF\xBB\xBF{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}",
        "{\"jsonrpc\":\"2.0\",\"id\":\"\xc0\xaf\",\"method\":\"ping\"}",
        // An id beyond a double is not echoed: no strict reader would read the reply.
        R"({"jsonrpc":"2.0","id":1e400,"method":"ping"})",
        R"({"jsonrpc":"2.0","id":-4e5555555555555222222222,"method":"ping"})",
        R"({"jsonrpc":"2.0","id":{"a":[1,2e400]},"method":"ping"})",
    };
    for (const QByteArray& request : cases) {
        const auto reply = line(request);
        ASSERT_TRUE(reply.has_value()) << request.toStdString();
        EXPECT_EQ(errorCode(*reply), -32700) << request.toStdString();
        EXPECT_EQ(errorMessage(*reply), u"Parse error."_s);
        EXPECT_EQ((*reply)["id"_L1], QJsonValue(QJsonValue::Null));
        // The raw bytes are compared as well, because a parsed QJsonObject no longer shows the
        // order the server wrote: id, error, jsonrpc.
        EXPECT_EQ(replyLine(request),
                  QByteArray(R"({"id":null,"error":{"code":-32700,"message":"Parse error."},"jsonrpc":"2.0"})"));
    }
}

// Echoes are compared as bytes, since parsing the reply would round the very ids under test:
// 9007199254740993 would turn into ...992. Numbers keep their spelling, so 1.50 does not become
// 1.5. Spaces inside an object id are dropped, and a plain slash is escaped.
TEST_F(Protocol, RepliesEchoTheIdAsWritten) {
    const struct {
        const char* id;
        const char* echoed;
    } cases[] = {
        {"9007199254740993", "9007199254740993"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"18446744073709551615", "18446744073709551615"},
        {"123456789012345678901234567890", "123456789012345678901234567890"},
        {"1.50", "1.50"},
        {"33333333338428017.64420", "33333333338428017.64420"},  // reads as a whole double
        {"7", "7"},
        {R"("a/b")", R"("a\/b")"},
        {R"("\u00e9\/")", R"("\u00e9\/")"},
        {"null", "null"},
        {R"({ "a" : [ 1 , 2e400000 ] })", nullptr},  // beyond a double: not JSON this server reads
        {R"({ "a" : [ 1 , 99999999999999999999 ] })", R"({"a":[1,99999999999999999999]})"},
    };
    for (const auto& c : cases) {
        const QByteArray request = QByteArray(R"({"jsonrpc":"2.0","id":)") + c.id + R"(,"method":"ping"})";
        const auto reply = replyLine(request);
        ASSERT_TRUE(reply.has_value()) << c.id;
        // A null echo marks an id that makes the line a parse error, so there is no success reply
        // to compare.
        if (!c.echoed) {
            EXPECT_TRUE(reply->contains("-32700")) << reply->toStdString();
            continue;
        }
        EXPECT_EQ(*reply, QByteArray(R"({"id":)") + c.echoed + R"(,"jsonrpc":"2.0","result":{}})") << c.id;
    }
    // A line refused for a number beyond a double elsewhere still echoes its id.
    EXPECT_EQ(replyLine(R"({"jsonrpc":"2.0","id":7,"x":2e400,"method":"ping"})"),
              QByteArray(R"({"id":7,"error":{"code":-32700,"message":"Parse error."},"jsonrpc":"2.0"})"));
    // Errors after the envelope was read echo the id too.
    EXPECT_EQ(replyLine(R"({"jsonrpc":"2.0","id":9007199254740993,"method":"nope"})"),
              QByteArray(R"({"id":9007199254740993,"error":{"code":-32601,"message":"Method not found."},"jsonrpc":"2.0"})"));
    // Without an id the request is a notification and stays unanswered, as does a blank line. An
    // array gets an answer even so, with a null id.
    EXPECT_EQ(replyLine(R"({"jsonrpc":"2.0","method":"ping"})"), std::nullopt);
    EXPECT_EQ(replyLine(" "), std::nullopt);
    EXPECT_EQ(replyLine(R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])"),
              QByteArray(R"({"id":null,"error":{"code":-32600,"message":"Invalid JSON-RPC request."},"jsonrpc":"2.0"})"));
}

// get_status replies, kept or rendered, are the replies Qt's writer gives for the same
// values, whatever the call's shape.
TEST_F(Protocol, KeptStatusRepliesAreTheRepliesAsBuilt) {
    QJsonObject state = freshState();
    // Texts the reply must escape twice, in the status text and in the reply around it.
    state["note"_L1] = u"say \"hi\" \\ a/b caf\u00e9 \U0001F680 \n\t\u0001 \u007f"_s;
    // Half of a surrogate pair without its partner, which is no character by itself and has no
    // UTF-8 form.
    state["lone"_L1] = QString(QString(QChar(0xD800)) + u"x"_s);
    state["flights"_L1] = QJsonObject{{"status"_L1, "live"_L1},
                                      {"validUntil"_L1, kProtocolNow + 30},
                                      {"partial"_L1, false},
                                      {"aircraft"_L1, QJsonArray{QJsonObject{{"hex"_L1, "abc123"_L1},
                                                                             {"identity"_L1, "ABC123"_L1},
                                                                             {"distanceKm"_L1, 2},
                                                                             {"direction"_L1, "east"_L1},
                                                                             {"observedAt"_L1, kProtocolNow}}}}};
    writeState(state);
    // Each line asks for much the same thing in another shape: members reordered, repeated or
    // spelled with escapes, look-alike names nested elsewhere, extra numbers and strings. A
    // shortcut that looks at bytes alone must not answer any of them differently in form from a
    // reply built in full.
    const char* calls[] = {
        R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"get_status"}})",
        R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"get_status","arguments":{}}})",
        R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"get_status","arguments":"x"}})",
        R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"get_status","arguments":{"a":1}}})",
        R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"list_threads"}})",
        R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":"get_status"})",
        R"({"jsonrpc":"1.0","id":7,"method":"tools/call","params":{"name":"get_status"}})",
        R"({"id":7,"method":"tools/call","params":{"name":"get_status"}})",
        R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"get_status"}})",
        // Shapes read from the bytes alone beside those left to the full reader.
        R"( { "params" : { "arguments" : { } , "name" : "get_status" } , "method" : "tools/call" , "id" : 7 , "jsonrpc" : "2.0" } )",
        R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"get_status","arguments":[{"a":1}]}})",
        R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"get_status","arguments":{"a":{}}}})",
        R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"get_status","x":{"arguments":{"a":1}}}})",
        R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"get_status","name":"list_threads"}})",
        R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"list_threads","name":"get_status"}})",
        R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"get_status"},"params":{"name":"nope"}})",
        R"({"jsonrpc":"2.0","id":7,"method":"ping","method":"tools/call","params":{"name":"get_status"}})",
        R"({"jsonrpc":"2.0","id":7,"method":"tools\/call","params":{"n\u0061me":"get_status"}})",
        R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"get_status"},"x":[1.5,-0.0,1e2]})",
        R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"get_status"},"x":"\ud800"})",
        R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"get_status"},"x":99999999999999999999})",
        R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"get_status"}} x)",
        R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"get_status","y":{"z":1}},"q":{}})",
        R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"get_status"},"y":{"name":"x"}})",
        R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"get_status"},"x":{"id":7}})",
    };
    // The state was written at +0, so +0 and +1 find it fresh, while +20, +31 and +46 find it
    // stale and get the refusal. The step from +46 to +20 also turns the clock back, so kept bytes
    // cannot lean on time moving forward.
    for (const double now : {kProtocolNow, kProtocolNow + 1, kProtocolNow + 31, kProtocolNow + 46, kProtocolNow + 20}) {
        for (const char* call : calls) {
            const auto reply = line(call, now);
            std::optional<QByteArray> built;
            if (reply) {
                // The expected bytes come from the reply itself, parsed and written again by Qt.
                // Qt sorts members by key, but the server puts the id first, so the id is taken
                // out here and set in front again below.
                QJsonObject withoutId = *reply;
                withoutId.remove("id"_L1);
                const QByteArray id = reply->value("id"_L1).isNull() ? "null" : "7";  // null: a parse error
                // Qt leaves slashes plain, hence the replacement. mid(1) drops Qt's opening brace,
                // as the new prefix brings its own: {"jsonrpc":"2.0"} becomes
                // {"id":7,"jsonrpc":"2.0"}. Where no reply came, built stays empty and the server
                // must stay silent again.
                built = "{\"id\":" + id + "," + QJsonDocument(withoutId).toJson(QJsonDocument::Compact).replace("/", "\\/").mid(1);
            }
            // Twice: the first may render the kept bytes, the second serves them.
            EXPECT_EQ(replyLine(call, now), built) << call << " at +" << now - kProtocolNow;
            EXPECT_EQ(replyLine(call, now), built) << call << " at +" << now - kProtocolNow;
        }
    }
}

// The missing id is what counts, ahead of the other envelope rules: "{}" lacks a version and a
// method as well, yet gets silence and not -32600.
TEST_F(Protocol, BlankLinesAndNotificationsGetNoReply) {
    for (const char* text : {"", " \t\r ", R"({"jsonrpc":"2.0","method":"ping"})", R"({"method":"x"})", "{}"})
        EXPECT_FALSE(line(text).has_value()) << text;
}

// A version the server knows is echoed exactly. Anything else is answered with 2025-11-25 and not
// with an error: an unknown date, "2025-6-18" without its zero, a number, or params that are an
// array or lack the field.
TEST_F(Protocol, InitializeAnswersASupportedVersion) {
    const struct {
        const char* params;
        const char* version;
    } cases[] = {
        {R"({"protocolVersion":"2025-06-18"})", "2025-06-18"},
        {R"({"protocolVersion":"2024-11-05"})", "2024-11-05"},
        {R"({"protocolVersion":"2026-01-01"})", "2025-11-25"},
        {R"({"protocolVersion":"2025-6-18"})", "2025-11-25"},
        {R"({"protocolVersion":20250618})", "2025-11-25"},
        {R"([1])", "2025-11-25"},
        {"{}", "2025-11-25"},
    };
    for (const auto& c : cases) {
        // The params are spliced in as text, so a case may hold a value of the wrong type.
        const QByteArray request = QByteArray(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":)") + c.params + "}";
        const auto reply = line(request);
        ASSERT_TRUE(reply.has_value());
        const QJsonObject result = (*reply)["result"_L1].toObject();
        EXPECT_EQ(result["protocolVersion"_L1], QLatin1StringView(c.version)) << c.params;
        // Comparing whole objects also fails on a surplus member, not just on a missing or changed
        // one.
        EXPECT_EQ(result["serverInfo"_L1], (QJsonObject{{"name"_L1, "Quillmoor"_L1}, {"version"_L1, "0.2.0"_L1}}));
        EXPECT_EQ(result["capabilities"_L1], (QJsonObject{{"tools"_L1, QJsonObject()}, {"resources"_L1, QJsonObject()}}));
    }
}

TEST_F(Protocol, ListsFourToolsAndOneResource) {
    const auto tools = line(R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":[]})");
    const QJsonArray list = (*tools)["result"_L1]["tools"_L1].toArray();
    ASSERT_EQ(list.size(), 4);
    QStringList names;
    for (const QJsonValue& tool : list)
        names.append(tool["name"_L1].toString());
    // The order of the tools is part of the check, and the lookups by index below rely on it.
    EXPECT_EQ(names, (QStringList{u"get_status"_s, u"get_nearby_aircraft"_s, u"list_threads"_s, u"show_status_card"_s}));
    EXPECT_EQ(list[0]["description"_L1], u"Read Quillmoor\u2019s live machine health, connection and chat counts."_s);
    EXPECT_EQ(list[3]["inputSchema"_L1]["required"_L1], QJsonArray{"title"_L1});
    // The advertised length must agree with the limit the tool enforces, which StatusCardChecks
    // tries with 501 characters.
    EXPECT_EQ(list[3]["inputSchema"_L1]["properties"_L1]["detail"_L1]["maxLength"_L1], 500);

    const auto resources = line(R"({"jsonrpc":"2.0","id":1,"method":"resources/list"})");
    EXPECT_EQ((*resources)["result"_L1]["resources"_L1],
              (QJsonArray{QJsonObject{{"uri"_L1, "quillmoor://status"_L1},
                                      {"name"_L1, "Quillmoor status"_L1},
                                      {"mimeType"_L1, "application/json"_L1}}}));
}

// The two ends differ: an age of 20 is already stale, while a time exactly 5 ahead is still fresh.
// Doubles of this size lie less than a millionth apart, so the offsets of 0.001 survive the
// addition.
TEST_F(Protocol, StateFreshnessWindow) {
    const struct {
        double writtenAt;
        bool fresh;
    } cases[] = {{kProtocolNow - 19.999, true}, {kProtocolNow - 20, false}, {kProtocolNow + 5, true}, {kProtocolNow + 5.001, false}};
    for (const auto& c : cases) {
        writeState(freshState(c.writtenAt));
        const auto state = loadState(kProtocolNow);
        EXPECT_EQ(state.has_value(), c.fresh) << c.writtenAt - kProtocolNow;
        if (!c.fresh) {
            EXPECT_EQ(state.error(), qt(staleMessage()));
        }
    }
}

// Two refusals are told apart. A file that is missing, unreadable, too long or not enabled means
// the program is not running; an enabled state without a usable time is stale.
TEST_F(Protocol, StateMustExistBeEnabledAndFitTheCap) {
    EXPECT_EQ(loadState(kProtocolNow).error(), qt(notRunningMessage()));  // no file

    QJsonObject disabled = freshState();
    disabled["enabled"_L1] = false;
    writeState(disabled);
    EXPECT_EQ(loadState(kProtocolNow).error(), qt(notRunningMessage()));

    // The text "true" does not enable anything; the member has to be the boolean.
    disabled["enabled"_L1] = "true"_L1;
    writeState(disabled);
    EXPECT_EQ(loadState(kProtocolNow).error(), qt(notRunningMessage()));

    writeRaw("[true]");
    EXPECT_EQ(loadState(kProtocolNow).error(), qt(notRunningMessage()));

    // The strict reader refuses what QJsonDocument lets through.
    const QByteArray fresh = QJsonDocument(freshState()).toJson(QJsonDocument::Compact);
    // replace changes the array it is called on, so each variant edits its own copy. The untouched
    // bytes are written after the loop to show that the edits alone caused the refusals.
    for (const QByteArray& bytes : QList<QByteArray>{"\xEF\xBB\xBF" + fresh, QByteArray(fresh).replace("All clear", "All\tclear"),
                                    QByteArray(fresh).replace("All clear", "All\\qclear")}) {
        writeRaw(bytes);
        const auto state = loadState(kProtocolNow);
        ASSERT_FALSE(state.has_value()) << bytes.toStdString();
        EXPECT_EQ(state.error(), qt(notRunningMessage()));
    }
    writeRaw(fresh);
    EXPECT_TRUE(loadState(kProtocolNow).has_value());

    QJsonObject noTime = freshState();
    // No time at all counts as too old, not as a program that is not running.
    noTime.remove("writtenAt"_L1);
    writeState(noTime);
    EXPECT_EQ(loadState(kProtocolNow).error(), qt(staleMessage()));

    // Pad the object with spaces to exactly the cap, then one byte more.
    const QByteArray compact = QJsonDocument(freshState()).toJson(QJsonDocument::Compact);
    QByteArray exact = compact;
    // Spaces just after the opening brace are legal JSON and change no value, so length is the one
    // thing that differs between the accepted file and the refused one.
    exact.insert(1, QByteArray(kStateFileLimit - compact.size(), ' '));
    ASSERT_EQ(exact.size(), kStateFileLimit);
    writeRaw(exact);
    EXPECT_TRUE(loadState(kProtocolNow).has_value());
    exact.insert(1, ' ');
    writeRaw(exact);
    EXPECT_EQ(loadState(kProtocolNow).error(), qt(notRunningMessage()));
}

TEST_F(Protocol, StateThatIsNotARegularFileIsRefusedWithoutBlocking) {
    const QString path = dir() + u"/agent-state.json"_s;
    // Opening a FIFO for reading normally waits for a writer. None ever comes here, so a server
    // that opened it that way would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_EQ(loadState(kProtocolNow).error(), qt(notRunningMessage()));
    // The FIFO has to go first, as the directory takes the same name.
    QFile::remove(path);
    ASSERT_TRUE(QDir().mkdir(path));
    EXPECT_EQ(loadState(kProtocolNow).error(), qt(notRunningMessage()));
}

TEST_F(Protocol, ToolsReadTheState) {
    QJsonObject state = freshState();
    // The aircraft was observed 50 before the request and must be left out, though the flights are
    // valid for another 30. The member "extra" is unknown and must not be passed on.
    state["flights"_L1] = QJsonObject{{"status"_L1, "live"_L1}, {"validUntil"_L1, kProtocolNow + 30}, {"partial"_L1, false},
                                      {"extra"_L1, 1},
                                      {"aircraft"_L1, QJsonArray{QJsonObject{{"hex"_L1, "abc123"_L1},
                                                                             {"identity"_L1, "ABC123"_L1},
                                                                             {"distanceKm"_L1, 2},
                                                                             {"direction"_L1, "east"_L1},
                                                                             {"observedAt"_L1, kProtocolNow - 50}}}}};
    writeState(state);

    // An empty array passes as no arguments.
    const QString status = text(call(QJsonObject{{"name"_L1, "get_status"_L1}, {"arguments"_L1, QJsonArray()}}));
    EXPECT_FALSE(status.contains("threads"_L1));
    EXPECT_TRUE(status.contains(R"("machine":"box\/1")"_L1)) << status.toStdString();
    // The exact prefix proves both omissions: the aircraft list is empty, and no "extra" stands
    // between "aircraft" and "partial", where sorted keys would put it.
    EXPECT_TRUE(status.startsWith(R"({"enabled":true,"flights":{"aircraft":[],"partial":false,"status":"live","validUntil":)"_L1))
        << status.toStdString();

    const QString aircraft = text(call(QJsonObject{{"name"_L1, "get_nearby_aircraft"_L1}}));
    // Seventeen significant digits print this time in full, as 1797240630; the default of six
    // would give an exponent.
    EXPECT_EQ(aircraft, QString(R"({"aircraft":[],"partial":false,"status":"live","validUntil":)"_L1 +
                                QString::number(kProtocolNow + 30, 'g', 17) + u'}'));

    state.remove("flights"_L1);
    state.remove("threads"_L1);
    state.remove("sampledAt"_L1);
    writeState(state);
    EXPECT_EQ(text(call(QJsonObject{{"name"_L1, "get_nearby_aircraft"_L1}})),
              R"({"aircraft":[],"partial":false,"status":"disabled"})"_L1);
    EXPECT_EQ(text(call(QJsonObject{{"name"_L1, "list_threads"_L1}})), R"({"sampledAt":null,"threads":[]})"_L1);
}

// The state is checked before the call. While no state exists even an unknown tool name gets the
// not-running message, as a tool result marked isError. Once the state is fresh, a bad name or
// surplus argument gets a JSON-RPC error instead.
TEST_F(Protocol, ToolRefusalsComeOnlyWhileTheStateIsFresh) {
    const QJsonObject unknown{{"name"_L1, "get_weather"_L1}};
    const QJsonObject stopped = call(unknown);
    EXPECT_EQ(stopped["result"_L1]["isError"_L1], true);
    EXPECT_EQ(text(stopped), qt(notRunningMessage()));

    writeState(freshState());
    EXPECT_EQ(errorMessage(call(unknown)), u"Unknown Quillmoor tool."_s);
    EXPECT_EQ(errorMessage(call(QJsonObject{{"arguments"_L1, QJsonObject()}})), u"A tool name is required."_s);
    const struct {
        const char* tool;
        const char* message;
    } reading[] = {{"get_status", "get_status accepts no arguments."},
                   {"get_nearby_aircraft", "get_nearby_aircraft accepts no arguments."},
                   {"list_threads", "list_threads accepts no arguments."}};
    for (const auto& c : reading) {
        const QJsonObject reply = call(QJsonObject{{"name"_L1, QLatin1StringView(c.tool)}, {"arguments"_L1, QJsonObject{{"x"_L1, 1}}}});
        EXPECT_EQ(errorCode(reply), -32602);
        EXPECT_EQ(errorMessage(reply), QLatin1StringView(c.message));
    }
}

TEST_F(Protocol, ResourceNeedsTheExactUri) {
    writeState(freshState());
    // The comparison is by exact text: a closing slash or a capital letter names another resource.
    for (const char* uri : {"quillmoor://status/", "Quillmoor://status", ""}) {
        const auto reply = respondTo(QJsonObject{{"jsonrpc"_L1, "2.0"_L1}, {"id"_L1, 2}, {"method"_L1, "resources/read"_L1},
                                                 {"params"_L1, QJsonObject{{"uri"_L1, QLatin1StringView(uri)}}}});
        EXPECT_EQ(errorMessage(*reply), u"Unknown resource."_s) << uri;
    }
    const auto reply = line(R"({"jsonrpc":"2.0","id":2,"method":"resources/read","params":{"uri":"quillmoor://status"}})");
    const QJsonObject content = (*reply)["result"_L1]["contents"_L1][0].toObject();
    EXPECT_EQ(content["mimeType"_L1], "application/json"_L1);
    // The resource includes the threads, which the get_status tool leaves out.
    EXPECT_TRUE(content["text"_L1].toString().contains(R"("threads":[{"agent":"claude","id":"t1"}])"_L1));

    const auto stale = line(R"({"jsonrpc":"2.0","id":2,"method":"resources/read","params":{"uri":"quillmoor://status"}})",
                            kProtocolNow + 60);
    // A stale state is a JSON-RPC error here, while a tool call reports it as a result marked
    // isError.
    EXPECT_EQ(errorCode(*stale), -32000);
    EXPECT_EQ(errorMessage(*stale), qt(staleMessage()));
}

TEST_F(Protocol, StatusCardChecks) {
    writeState(freshState());
    // One character, but two UTF-16 units and four UTF-8 bytes, so the cases show which of them a
    // limit counts. 120 of these are accepted as a title, at 240 units and 480 bytes.
    const QString fourByte = u"\U0001F600"_s;
    const struct {
        QJsonObject arguments;
        // A surplus argument such as "colour" is answered with the title message. A null detail is
        // refused too, since it is present and not text; leaving the member out is the way to give
        // none.
        const char* refusal;  // nullptr: queued
    } cases[] = {
        {QJsonObject{{"title"_L1, "   "_L1}}, "Provide a title of 1\u2013120 characters."},
        {QJsonObject{{"title"_L1, 5}}, "Provide a title of 1\u2013120 characters."},
        {QJsonObject{}, "Provide a title of 1\u2013120 characters."},
        {QJsonObject{{"title"_L1, "ok"_L1}, {"colour"_L1, "red"_L1}}, "Provide a title of 1\u2013120 characters."},
        {QJsonObject{{"title"_L1, fourByte.repeated(121)}}, "Provide a title of 1\u2013120 characters."},
        // 120 characters in 481 bytes: the last one is a letter with two combining marks.
        {QJsonObject{{"title"_L1, QString(fourByte.repeated(119) + u"e\u0301\u0301"_s)}},
         "Provide a title of 1\u2013120 characters."},
        {QJsonObject{{"title"_L1, "ok"_L1}, {"detail"_L1, QJsonValue::Null}}, "The detail must be text."},
        {QJsonObject{{"title"_L1, "ok"_L1}, {"detail"_L1, QString(501, u'x')}}, "The detail must fit in 500 characters."},
        {QJsonObject{{"title"_L1, "ok"_L1}, {"detail"_L1, fourByte.repeated(501)}}, "The detail must fit in 500 characters."},
        {QJsonObject{{"title"_L1, fourByte.repeated(120)}}, nullptr},
        {QJsonObject{{"title"_L1, "  spaced  "_L1}, {"detail"_L1, "  "_L1}}, nullptr},
    };
    for (const auto& c : cases) {
        const QJsonObject reply = call(QJsonObject{{"name"_L1, "show_status_card"_L1}, {"arguments"_L1, c.arguments}});
        if (c.refusal) {
            EXPECT_EQ(errorCode(reply), -32602);
            EXPECT_EQ(errorMessage(reply), QString::fromUtf8(c.refusal));
        } else {
            EXPECT_EQ(text(reply), R"({"queued":true})"_L1);
        }
    }
    // Just the two accepted cases may leave a file. Hidden names are counted, so this also shows
    // that no temporary file stayed behind.
    EXPECT_EQ(inbox().size(), 2);
}

// The card keeps the title's outer spaces, gets an empty detail when none was given, and takes
// createdAt from the request's time. The added 0.25 is exact in binary, so the times can be
// compared for equality.
TEST_F(Protocol, StatusCardFileIsOwnerOnlyAndNamedByUuid) {
    writeState(freshState());
    const QJsonObject reply = call(QJsonObject{{"name"_L1, "show_status_card"_L1},
                                               {"arguments"_L1, QJsonObject{{"title"_L1, " Build green "_L1}}}},
                                   kProtocolNow + 0.25);
    ASSERT_EQ(text(reply), R"({"queued":true})"_L1);
    const QStringList files = inbox();
    ASSERT_EQ(files.size(), 1);
    // \A and \z tie the pattern to the whole name, and \z does not let a closing newline through
    // as $ would.
    EXPECT_TRUE(QRegularExpression(u"\\A[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.json\\z"_s)
                    .match(files[0])
                    .hasMatch())
        << files[0].toStdString();
    const QString path = dir() + u"/inbox/"_s + files[0];
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask drops the file type from st_mode and leaves the permission bits: read and write for
    // the owner, and below, for the folder, search as well.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(dir() + u"/inbox"_s).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject card = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(card, (QJsonObject{{"title"_L1, " Build green "_L1}, {"detail"_L1, ""_L1}, {"createdAt"_L1, kProtocolNow + 0.25}}));
}

TEST_F(Protocol, StatusCardQueueHoldsNineteen) {
    writeState(freshState());
    ASSERT_TRUE(QDir().mkpath(dir() + u"/inbox"_s));
    // Nineteen foreign files leave one place. The first card makes twenty entries and is queued;
    // the second finds the queue full. The dot in front does not exempt these names from the
    // count.
    for (int i = 0; i < 19; ++i) {
        QFile file(dir() + u"/inbox/.other-"_s + QString::number(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QJsonObject card{{"name"_L1, "show_status_card"_L1}, {"arguments"_L1, QJsonObject{{"title"_L1, "x"_L1}}}};
    EXPECT_EQ(text(call(card)), R"({"queued":true})"_L1);
    const QJsonObject full = call(card);
    EXPECT_EQ(full["result"_L1]["isError"_L1], true);
    EXPECT_EQ(text(full), qt(queueFullMessage()));
    EXPECT_EQ(inbox().size(), 20);

    // Now the state is stale and one place is free, so the refusal must come from the state.
    // Twenty entries less the removed one are nineteen, which shows that no card was written.
    writeState(freshState(kProtocolNow - 30));
    QFile::remove(dir() + u"/inbox/.other-0"_s);
    EXPECT_EQ(text(call(card)), qt(staleMessage()));
    EXPECT_EQ(inbox().size(), 19);
}

// A card a killed server left half-written holds no place in the queue; other files do.
TEST_F(Protocol, CardTemporariesNeverCountTowardTheQueue) {
    writeState(freshState());
    ASSERT_TRUE(QDir().mkpath(dir() + u"/inbox"_s));
    // There are more temporaries than the queue has places, so if they counted, the first card
    // below would already be refused. With the nineteen other files it takes the last place.
    for (int i = 0; i < 25; ++i) {
        const QString name = u"/inbox/."_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u".json.tmp"_s;
        QFile file(dir() + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    for (int i = 0; i < 19; ++i) {
        QFile file(dir() + u"/inbox/.other-"_s + QString::number(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QJsonObject card{{"name"_L1, "show_status_card"_L1}, {"arguments"_L1, QJsonObject{{"title"_L1, "x"_L1}}}};
    EXPECT_EQ(text(call(card)), R"({"queued":true})"_L1);
    EXPECT_EQ(text(call(card)), qt(queueFullMessage()));

    EXPECT_TRUE(isCardTemporaryFileName(".0A1B2C3D-0000-4000-8000-00000000000F.json.tmp"));
    // Lower-case digits and one closing newline are accepted as well. The names refused below lack
    // the leading dot, the .tmp ending or a UUID, or carry one character too many.
    EXPECT_TRUE(isCardTemporaryFileName(".0a1b2c3d-0000-4000-8000-00000000000f.json.tmp\n"));
    for (const QString& name : {u"0A1B2C3D-0000-4000-8000-00000000000F.json.tmp"_s,
                                u".0A1B2C3D-0000-4000-8000-00000000000F.json"_s, u".x.json.tmp"_s,
                                u".0A1B2C3D-0000-4000-8000-00000000000F.json.tmp2"_s})
        EXPECT_FALSE(isCardTemporaryFileName(name.toStdString())) << name.toStdString();
}

TEST_F(Protocol, RepliesEscapeSlashesAndNestedTextsSortKeys) {
    JsonValue object = JsonValue::makeObject();
    object.insert("a", JsonValue::makeText("x/y"));
    // The flag changes how the slash is spelled and nothing else; both texts read back as x/y.
    EXPECT_EQ(toJson(object, true), R"({"a":"x\/y"})");
    EXPECT_EQ(toJson(object, false), R"({"a":"x/y"})");
    writeState(freshState());
    const auto reply = replyLine(R"({"jsonrpc":"2.0","id":"a/b","method":"tools/call","params":{"name":"list_threads"}})");
    // The tool's answer is itself JSON carried inside a string, so its quotes appear escaped. Its
    // sampledAt is kProtocolNow - 2, and its keys are in sorted order. The slash in the id is
    // escaped like any other.
    EXPECT_EQ(reply, QByteArray(R"({"id":"a\/b","jsonrpc":"2.0","result":{"content":[{"text":"{\"sampledAt\":1797240598,)"
                                R"(\"threads\":[{\"agent\":\"claude\",\"id\":\"t1\"}]}","type":"text"}]}})"));
}

}  // namespace
}  // namespace quillmoor::mcp::server
