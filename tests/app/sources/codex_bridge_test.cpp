/*
 * Drives CodexBridge from a prompt to its answer without a network. A shell script in place of ssh
 * runs the remote command on this machine, so the bridge script talks to a fake Codex server, and
 * the tests compare the answer with the requests which that server logged. Environment variables
 * choose how the server behaves, so a test sets them before it sends. A second fixture hands bytes
 * straight to a session to test how replies are split, matched by id and rejected. Where a
 * time-out matters, the test advances a fake clock by hand.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include "app/controllers/sources/codex_bridge.h"
#include "support/fake_timers.h"
#include "support/fifo_gate.h"

namespace quillmoor {
namespace {

// The expected requests below spell this id out again inside their JSON, so the two must change
// together. It has to be a well-formed UUID, because send() refuses anything else before it starts
// ssh.
const QString kThread = QStringLiteral("0198c3f2-5b7e-7a10-9c41-3f2d8e6b1a55");

// A fake ssh that runs the remote command here with sh -c, and a fake `codex
// app-server` on PATH that logs what it receives: the real bridge script in between.
class FakeRemote : public ::testing::Test {
protected:
    // The fake's directory goes in front of the old PATH, so the name codex finds the fake first
    // while sh and python3 are still found behind it. An ASSERT that fails here keeps the test
    // body from running.
    void SetUp() override {
        m_bin = m_dir.filePath(QStringLiteral("bin"));
        ASSERT_TRUE(QDir().mkpath(m_bin));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUILLMOOR_TEST_FIXTURES "/../scripts/fake_codex.py"), m_bin + QStringLiteral("/codex")));
        QFile::setPermissions(m_bin + QStringLiteral("/codex"), QFile::ReadOwner | QFile::ExeOwner);
        // The loop leaves the last argument in `last`: for arguments a b c it ends as c, so
        // options and the destination are skipped and the remote command is run. The mark is
        // written before exec, since exec replaces the shell and nothing after it would run.
        m_ssh = script(QStringLiteral("ssh"), "#!/bin/sh\necho ran >> \"$FAKE_SSH_MARK\"\nfor last; do :; done\nexec /bin/sh -c \"$last\"\n");
        set("PATH", m_bin.toUtf8() + ':' + qgetenv("PATH"));
        set("FAKE_CODEX_LOG", m_dir.filePath(QStringLiteral("log")).toUtf8());
        set("FAKE_SSH_MARK", m_dir.filePath(QStringLiteral("ssh-ran")).toUtf8());
        // Checked here so that a missing script stops the test with this message and does not show
        // up as a refused send.
        ASSERT_TRUE(CodexBridge::Session::bundledScript()) << "the bridge script is not beside the build";
    }
    // Puts the environment back as it was before the first set(). The log is found through m_dir
    // and not through FAKE_CODEX_LOG, so logged() still works after the variables are restored.
    void TearDown() override {
        for (auto it = m_saved.begin(); it != m_saved.end(); ++it) {
            if (it.value())
                qputenv(it.key().constData(), *it.value());
            else
                qunsetenv(it.key().constData());
        }
        // Whatever fake server is still running goes with the test.
        for (const QJsonObject& entry : logged()) {
            if (entry.value(QStringLiteral("event")) == QStringLiteral("started"))
                ::kill(pid_t(entry.value(QStringLiteral("pid")).toInt()), SIGKILL);
        }
    }

    // Changes a variable for this process and the children it starts later; a server that is
    // already running does not see it.
    void set(const char* name, const QByteArray& value) {
        // Only the first call for a name saves the old value. A second call would otherwise save
        // the test's own value, and TearDown() would restore that.
        if (!m_saved.contains(name))
            m_saved.insert(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qputenv(name, value);
    }
    // Writes an executable script into the test's directory. A name used before is overwritten,
    // which is how single tests replace the ssh made in SetUp() without changing its path.
    QString script(const QString& name, const QByteArray& body) {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(body);
        // Closing writes out what is buffered, and Linux can refuse to run a file that is still
        // open for writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    // Makes the asynchronous send look synchronous by running the event loop until the callback
    // has stored its reply. The 60 seconds are a ceiling and not a delay. If they pass, the error
    // "no answer" is returned, so the caller's comparison fails too and no empty optional is read.
    CodexBridge::Reply send(const QString& text, const QString& destination = QStringLiteral("me@devbox"),
                            const QString& threadID = kThread) {
        std::optional<CodexBridge::Reply> reply;
        CodexBridge::send(destination, threadID, text, &m_context, [&](const CodexBridge::Reply& r) { reply = r; },
                          m_ssh);
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply.has_value(); }, 60'000));
        return reply.value_or(std::unexpected(QStringLiteral("no answer")));
    }
    // Reads the whole log afresh on each call, one JSON object per line. A log that does not exist
    // yet gives an empty list, so tests can poll this before the server has started. A line caught
    // half written parses to an empty object, which requests() then skips.
    QList<QJsonObject> logged() const {
        QList<QJsonObject> entries;
        QFile file(m_dir.filePath(QStringLiteral("log")));
        if (!file.open(QIODevice::ReadOnly))
            return entries;
        for (const QByteArray& line : file.readAll().split('\n')) {
            // The newline at the end of the log leaves an empty piece after the split.
            if (!line.isEmpty())
                entries.append(QJsonDocument::fromJson(line).object());
        }
        return entries;
    }
    // The messages the fake server received, without "jsonrpc" and "id".
    QList<QJsonObject> requests() const {
        QList<QJsonObject> result;
        for (QJsonObject entry : logged()) {
            // Entries about the server itself, such as the one with its process id, carry no
            // method.
            if (!entry.contains(QStringLiteral("method")))
                continue;
            entry.remove(QStringLiteral("jsonrpc"));
            entry.remove(QStringLiteral("id"));
            result.append(entry);
        }
        return result;
    }
    // Method names in the order they were received. Tests compare the whole list, so an extra
    // request fails them as much as a missing one.
    QStringList methods() const {
        QStringList names;
        for (const QJsonObject& entry : requests())
            names.append(entry.value(QStringLiteral("method")).toString());
        return names;
    }
    // The script itself leaves this mark, so it shows that the process really ran. It is not
    // removed between two sends of the same test.
    bool sshRan() const { return QFileInfo::exists(m_dir.filePath(QStringLiteral("ssh-ran"))); }

    // Deleted with the fixture, which is after TearDown() has read the log for the last time.
    QTemporaryDir m_dir;
    QString m_bin;
    QString m_ssh;
    QObject m_context;
    // What each variable held before the test touched it. An empty optional means it was not set,
    // so TearDown() unsets it and does not leave it as an empty string.
    QHash<QByteArray, std::optional<QByteArray>> m_saved;
};

QStringList names(std::initializer_list<const char*> list) {
    QStringList result;
    for (const char* name : list)
        result.append(QString::fromLatin1(name));
    return result;
}

// Comparing parsed objects makes key order and white space irrelevant, so the literals can be laid
// out freely.
QJsonObject object(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

QJsonArray textInput(const QString& text) {
    return QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), text}}};
}

// Missing params read as an empty object, so a notification without params and one with {} compare
// equal.
QJsonObject inputOf(const QJsonObject& request) {
    return request.value(QStringLiteral("params")).toObject();
}

TEST_F(FakeRemote, AnIdleChatIsResumedAndGetsANewTurnWithThePromptAsTyped) {
    // The blank lines and outer spaces are there to show that the text arrives unchanged, although
    // a prompt of white space alone is refused.
    const QString prompt = QStringLiteral("\n\n  Also cover the retry path.  \n");
    EXPECT_EQ(send(prompt), QStringLiteral("Follow-up sent. Codex is working on it."));
    // An ASSERT, because the lines below index five requests and would read past the end of a
    // shorter list.
    ASSERT_EQ(methods(), names({"initialize", "initialized", "thread/read", "thread/resume", "turn/start"}));
    const QList<QJsonObject> sent = requests();
    EXPECT_EQ(inputOf(sent[0]),
              QJsonDocument::fromJson(R"({"clientInfo":{"name":"quillmoor","title":"Quillmoor","version":"0.2.0"},
                                          "capabilities":{"experimentalApi":true}})").object());
    EXPECT_EQ(inputOf(sent[1]), QJsonObject());
    EXPECT_EQ(inputOf(sent[2]), object(R"({"threadId":"0198c3f2-5b7e-7a10-9c41-3f2d8e6b1a55","includeTurns":false})"));
    EXPECT_EQ(inputOf(sent[3]), object(R"({"threadId":"0198c3f2-5b7e-7a10-9c41-3f2d8e6b1a55","excludeTurns":true})"));
    const QJsonObject start = inputOf(sent[4]);
    EXPECT_EQ(start.value(QStringLiteral("threadId")), kThread);
    EXPECT_EQ(start.value(QStringLiteral("input")),
              textInput(prompt));
    // The id differs from send to send, so only its form as a UUID can be checked.
    EXPECT_TRUE(QUuid::fromString(start.value(QStringLiteral("clientUserMessageId")).toString()).isNull() == false);
}

TEST_F(FakeRemote, AnUnloadedChatTakesTheSamePath) {
    set("FAKE_CODEX_STATUS", "notLoaded");
    EXPECT_EQ(send(QStringLiteral("go on")), QStringLiteral("Follow-up sent. Codex is working on it."));
    // mid(3) skips initialize, initialized and thread/read, which come first whatever the status
    // is.
    EXPECT_EQ(methods().mid(3), names({"thread/resume", "turn/start"}));
}

TEST_F(FakeRemote, AnActiveChatIsSteeredIntoItsRunningTurn) {
    set("FAKE_CODEX_STATUS", "active");
    EXPECT_EQ(send(QStringLiteral("stop and run the tests")), QStringLiteral("Follow-up sent to the active turn."));
    ASSERT_EQ(methods().mid(3), names({"thread/turns/list", "turn/steer"}));
    const QList<QJsonObject> sent = requests();
    EXPECT_EQ(inputOf(sent[3]), object(R"({"threadId":"0198c3f2-5b7e-7a10-9c41-3f2d8e6b1a55","limit":1,"itemsView":"summary",
                                             "sortDirection":"desc"})"));
    const QJsonObject steer = inputOf(sent[4]);
    // The list request asks for one turn, newest first, and the steer request must name that turn
    // as the one it expects to be running.
    EXPECT_EQ(steer.value(QStringLiteral("expectedTurnId")), QStringLiteral("turn-1"));
    EXPECT_EQ(steer.value(QStringLiteral("input")),
              textInput(QStringLiteral("stop and run the tests")));
    EXPECT_TRUE(steer.contains(QStringLiteral("clientUserMessageId")));
}

TEST_F(FakeRemote, AnActiveChatWhoseTurnEndedIsNotSteered) {
    set("FAKE_CODEX_STATUS", "active");
    set("FAKE_CODEX_TURN_STATUS", "completed");
    // The chat still says active but its newest turn is completed. The two answers disagree, so
    // the prompt is neither steered nor sent, and the user is asked to look again.
    EXPECT_EQ(send(QStringLiteral("hi")),
              std::unexpected(QStringLiteral("The active turn changed. Review the chat and send again when you are ready.")));
    EXPECT_FALSE(methods().contains(QStringLiteral("turn/steer")));
}

TEST_F(FakeRemote, AnyOtherStatusSendsNothing) {
    set("FAKE_CODEX_STATUS", "systemError");
    EXPECT_EQ(send(QStringLiteral("hi")),
              std::unexpected(QStringLiteral("This chat cannot accept a prompt right now. Open it in Codex to check its status.")));
    EXPECT_EQ(methods(), names({"initialize", "initialized", "thread/read"}));
}

// The variable names the request that gets an error. Here it is the last one, so all earlier steps
// succeed and the server's own text becomes the answer.
TEST_F(FakeRemote, AnErrorReplyEndsTheDeliveryWithItsMessage) {
    set("FAKE_CODEX_ERROR", "turn/start");
    EXPECT_EQ(send(QStringLiteral("hi")), std::unexpected(QStringLiteral("boom")));
}

// The limit counts bytes of UTF-8 and not characters. 32,769 times "a" is one byte too many, while
// 16,383 times "é" at two bytes each plus "ab" makes exactly 32,768 and is accepted.
TEST_F(FakeRemote, PromptsAreCheckedBeforeSshStarts) {
    const QString refused = QStringLiteral("Choose a session and a prompt under 32 KB.");
    EXPECT_EQ(send(QString(32769, u'a')), std::unexpected(refused));
    EXPECT_EQ(send(QStringLiteral(" \n\t\n ")), std::unexpected(refused));
    EXPECT_EQ(send(QStringLiteral("hi"), QStringLiteral("me@devbox"), QStringLiteral("not-a-uuid")), std::unexpected(refused));
    // ssh takes an argument that starts with a dash as an option, so such a destination has to be
    // refused before ssh is started.
    EXPECT_EQ(send(QStringLiteral("hi"), QStringLiteral("-oProxyCommand=touch x")),
              std::unexpected(QStringLiteral("Use an SSH host alias, or user@hostname.")));
    // Has to stand before the accepted send below, which leaves the mark for good.
    EXPECT_FALSE(sshRan());
    // Exactly 32,768 bytes of UTF-8 go through.
    EXPECT_EQ(send(QString(16383, u'é') + QStringLiteral("ab")), QStringLiteral("Follow-up sent. Codex is working on it."));
    EXPECT_TRUE(sshRan());
}

TEST_F(FakeRemote, AConnectionThatEndsFailsTheWaitingRequestAtOnce) {
    // 255 is the status with which ssh reports its own errors, as opposed to the exit status of
    // the remote command.
    m_ssh = script(QStringLiteral("ssh"), "#!/bin/sh\nexit 255\n");
    // The reply waits run on a clock that never moves: only the connection's end answers.
    auto timers = std::make_shared<FakeTimers>();
    std::optional<CodexBridge::Reply> reply;
    CodexBridge::send(QStringLiteral("me@devbox"), kThread, QStringLiteral("hi"), &m_context,
                      [&](const CodexBridge::Reply& r) { reply = r; }, m_ssh, timers);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply.has_value(); }, 60'000));
    EXPECT_EQ(*reply, std::unexpected(QStringLiteral("The remote Codex daemon is unavailable. Your draft has been kept.")))
        << qPrintable(*reply ? **reply : reply->error());
}

TEST_F(FakeRemote, FifteenSecondsOfSilenceEndTheDelivery) {
    set("FAKE_CODEX_SILENT", "thread/read");
    auto timers = std::make_shared<FakeTimers>();
    std::optional<CodexBridge::Reply> reply;
    CodexBridge::send(QStringLiteral("me@devbox"), kThread, QStringLiteral("hi"), &m_context,
                      [&](const CodexBridge::Reply& r) { reply = r; }, m_ssh, timers);
    // The server has read the request it leaves unanswered; only its wait is armed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return methods().contains(QStringLiteral("thread/read")); }, 60'000));
    EXPECT_EQ(timers->waits(), std::vector<double>{15.0});
    // 14.9 and then 0.1 bracket the limit. Events are processed in between, so an answer queued
    // too early would be noticed.
    timers->advance(14.9);
    QCoreApplication::processEvents();
    EXPECT_FALSE(reply.has_value());
    timers->advance(0.1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply.has_value(); }, 60'000));
    EXPECT_EQ(*reply, std::unexpected(QStringLiteral(
                          "Codex did not reply in time. Your draft is still here; check the chat before sending again.")));
    // The time-out ends the whole delivery: no later step may still reach the chat after the user
    // has been told that it failed.
    EXPECT_FALSE(methods().contains(QStringLiteral("thread/resume")));
}

// A child that runs on but has stopped reading fails the request with the write error,
// once the second it gets for its end of output to come first has passed on the
// session's clock; before that, nothing answers however long the test waits.
TEST_F(FakeRemote, AChildThatStopsReadingFailsTheRequestASecondAfterTheWriteError) {
    // Nothing in this test opens the gate, so the child stays alive with its input closed.
    // Declared before the session, it also outlives it.
    const testing::FifoGate never(m_dir.filePath(QStringLiteral("never")));
    ASSERT_TRUE(never.ready());
    m_ssh = script(QStringLiteral("ssh"),
                   "#!/bin/sh\nexec 0<&-\necho closed >> \"$FAKE_SSH_MARK\"\nexec " + never.waitCommand().toUtf8() + '\n');
    auto timers = std::make_shared<FakeTimers>();
    auto opened = CodexBridge::Session::open(QStringLiteral("me@devbox"), m_ssh, CodexBridge::Session::bundledScript(), timers);
    ASSERT_TRUE(opened);
    const std::unique_ptr<CodexBridge::Session> session = std::move(*opened);
    // The child closes its input before it writes the mark, so from here on a write finds no
    // reader.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sshRan(); }, 60'000));
    std::optional<CodexBridge::Session::Answer> answer;
    session->request(QStringLiteral("thread/read"), {}, [&](const CodexBridge::Session::Answer& a) { answer = a; });
    // The reply's 15 s, then the write error's second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return timers->waits().size() == 2; }, 60'000));
    EXPECT_EQ(timers->waits(), (std::vector<double>{15.0, 1.0}));
    QCoreApplication::processEvents();
    EXPECT_FALSE(answer.has_value());
    // The clock moves one second in all, far short of the reply's 15, so the answer can come only
    // from the write error's wait.
    timers->advance(0.9);
    EXPECT_FALSE(answer.has_value());
    timers->advance(0.1);
    ASSERT_TRUE(answer.has_value());
    // The outer optional says whether an answer came, the inner value whether it was a success;
    // this one must be an error.
    ASSERT_FALSE(*answer);
    EXPECT_EQ(answer->error().kind(), CodexBridgeError::Kind::failed) << qPrintable(answer->error().description());
}

TEST_F(FakeRemote, InspectionReturnsTheStatusAsItIs) {
    set("FAKE_CODEX_STATUS", "somethingNew");
    // The reply waits, armed on the inspection's thread, run on a clock that never moves.
    const auto timers = std::make_shared<ThreadFakeTimers>();
    // Inspection passes on a status it does not know, whereas send() turns one it cannot use into
    // an error.
    EXPECT_EQ(CodexBridge::inspectSync(QStringLiteral("me@devbox"), kThread, m_ssh, timers), QStringLiteral("somethingNew"));
}

TEST_F(FakeRemote, AnInspectionWithoutAReplyEndsAtItsTimeOutOnTheGivenClock) {
    set("FAKE_CODEX_SILENT", "thread/read");
    auto timers = std::make_shared<FakeTimers>();
    std::optional<CodexBridge::Reply> reply;
    CodexBridge::inspect(QStringLiteral("me@devbox"), kThread, &m_context,
                         [&](const CodexBridge::Reply& r) { reply = r; }, m_ssh, timers);
    ASSERT_TRUE(QTest::qWaitFor([&] { return methods().contains(QStringLiteral("thread/read")); }, 60'000));
    EXPECT_EQ(timers->waits(), std::vector<double>{15.0});
    timers->advance(14.9);
    QCoreApplication::processEvents();
    EXPECT_FALSE(reply.has_value());
    timers->advance(0.1);
    // Unlike the delivery above, this answer is expected as soon as advance() returns, without
    // running the event loop.
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, std::unexpected(QStringLiteral(
                          "Codex did not reply in time. Your draft is still here; check the chat before sending again.")));
}

// The session's own reading of its output, fed by hand to a child that never answers.
class QuietSession : public FakeRemote {
protected:
    void SetUp() override {
        FakeRemote::SetUp();
        // cat keeps reading, so requests are written without error, and its output is thrown away,
        // so answers come only from received().
        m_ssh = script(QStringLiteral("ssh"), "#!/bin/sh\nexec cat > /dev/null\n");
        auto opened = CodexBridge::Session::open(QStringLiteral("me@devbox"), m_ssh);
        ASSERT_TRUE(opened);
        m_session = std::move(*opened);
    }
    // Sends a request (id 1, 2, ... in turn) and keeps its answer.
    void ask() {
        // Cleared first, so that the answer to an earlier request cannot pass for this one's.
        m_answer.reset();
        m_session->request(QStringLiteral("thread/read"), {}, [this](const CodexBridge::Session::Answer& a) { m_answer = a; });
    }

    std::unique_ptr<CodexBridge::Session> m_session;
    std::optional<CodexBridge::Session::Answer> m_answer;
};

TEST_F(QuietSession, RepliesAreMatchedByIdAndTheRestWaits) {
    ask();
    // Neither line answers request 1. The first has no id, and the second carries a method, so it
    // is not a reply even though its id and result would fit.
    m_session->received("{\"jsonrpc\":\"2.0\",\"method\":\"note\"}\n{\"id\":1,\"method\":\"x\",\"result\":{}}\n");
    // The text "1" is not the number 1. The second line is cut in the middle of a key and has to
    // be kept until the rest arrives.
    m_session->received("{\"id\":\"1\",\"result\":{}}\n{\"id\":1,\"res");
    EXPECT_FALSE(m_answer);
    // Completes the cut line to a reply for id 1 and brings the reply for id 2 before that request
    // has been made.
    m_session->received("ult\":{\"a\":1}}\n{\"id\":2,\"result\":{\"b\":2}}\n");
    ASSERT_TRUE(m_answer);
    EXPECT_EQ(*m_answer, object(R"({"a":1})"));
    ask();  // id 2: its reply already waits in the buffer
    // A bare newline carries no message, so the answer can come only from the reply that was kept.
    m_session->received("\n");
    ASSERT_TRUE(m_answer);
    EXPECT_EQ(*m_answer, object(R"({"b":2})"));
}

TEST_F(QuietSession, ErrorsAndUnreadableReplies) {
    ask();
    // When a reply has both an error and a result, the error counts.
    m_session->received("{\"id\":1,\"error\":{\"message\":\"nope\"},\"result\":{}}\n");
    EXPECT_EQ(m_answer, std::unexpected(CodexBridgeError::unavailable(QStringLiteral("nope"))));
    ask();
    m_session->received("{\"id\":2,\"error\":{\"code\":1}}\n");
    EXPECT_EQ(m_answer->error().description(), QStringLiteral("Codex rejected the request."));
    ask();
    // Neither field is an object here, so there is nothing to report but an invalid reply.
    m_session->received("{\"id\":3,\"error\":\"text\",\"result\":[]}\n");
    EXPECT_EQ(m_answer, std::unexpected(CodexBridgeError::invalidReply()));
    ask();
    // One byte more than 8 MiB (8 × 1,024 × 1,024 = 8,388,608) without a newline: the waiting
    // request fails instead of the buffer growing further.
    m_session->received(QByteArray(8388609, 'x'));
    EXPECT_EQ(m_answer, std::unexpected(CodexBridgeError::invalidReply()));
}

TEST_F(QuietSession, ClosingEndsTheWaitingRequestAndRefusesLaterOnes) {
    ask();
    m_session->close();
    EXPECT_EQ(m_answer, std::unexpected(CodexBridgeError::cancelled()));
    // Closing a second time is allowed.
    m_session->close();
    ask();
    // The refusal may arrive through the event loop, while close() above answered the waiting
    // request before it returned.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_answer.has_value(); }, 60'000));
    EXPECT_EQ(m_answer->error().description(), QStringLiteral("The Codex connection was interrupted."));
}

TEST(CodexBridgeScript, AMissingOrOversizedScriptIsRefusedBeforeSsh) {
    const QString missing = QStringLiteral("The bundled Codex connection helper is missing.");
    // The ssh path does not exist, so an error about the script shows that the script is checked
    // first.
    EXPECT_EQ(CodexBridge::Session::open(QStringLiteral("host"), QStringLiteral("/nonexistent/ssh"), std::nullopt).error().description(), missing);
    EXPECT_EQ(CodexBridge::Session::open(QStringLiteral("host"), QStringLiteral("/nonexistent/ssh"), QByteArray(32769, '#')).error().description(), missing);
    // Exactly 32,768 bytes are accepted. open() succeeds even with this ssh path, so a failed
    // launch is not reported by its return value.
    EXPECT_TRUE(CodexBridge::Session::open(QStringLiteral("host"), QStringLiteral("/nonexistent/ssh"), QByteArray(32768, '#')));
    // Base64 has no quotes or spaces, so the script survives the remote shell's quoting whatever
    // it contains.
    EXPECT_EQ(CodexBridge::Session::remoteCommand("print(1)"),
              QStringLiteral("python3 -u -c 'import base64; exec(base64.b64decode(\"cHJpbnQoMSk=\"))'"));
}

}  // namespace
}  // namespace quillmoor
