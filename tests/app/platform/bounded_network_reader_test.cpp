#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtNetwork/QNetworkReply>
#include <QtTest/QTest>

#include "app/platform/bounded_network_reader.h"
#include "support/fake_timers.h"
#include "support/loopback_http_server.h"

namespace quillmoor {
namespace {

using testing::LoopbackHttpServer;

HttpRequest readerRequest(const LoopbackHttpServer& server, QByteArray method = "GET") {
    HttpRequest request;
    request.url = QUrl(server.origin().toString() + QStringLiteral("/path?q=1"));
    request.method = std::move(method);
    request.headers = {{"User-Agent", "Quillmoor/test"}, {"If-Modified-Since", "Tue, 01 Apr 2025 12:30:00 GMT"}};
    return request;
}

// Sends one call and waits (bounded) for its outcome.
std::optional<NetworkResult> sendAndWait(BoundedNetworkReader& reader, const HttpRequest& request,
                                         BoundedNetworkReader::Options options) {
    std::optional<NetworkResult> outcome;
    auto call = reader.send(request, std::move(options), [&](NetworkResult result) { outcome = std::move(result); });
    const bool arrived = QTest::qWaitFor([&] { return outcome.has_value(); }, 60'000);
    EXPECT_TRUE(arrived);
    return outcome;
}

TEST(BoundedNetworkReader, SendsMethodHeadersAndBodyAndReturnsEveryStatusAsItStands) {
    struct Case {
        int status;
        QByteArray method;
        QByteArray sentBody;
    };
    const Case cases[] = {{200, "GET", {}}, {304, "GET", {}}, {302, "GET", {}}, {503, "POST", R"({"q":1})"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        LoopbackHttpServer server;
        ASSERT_TRUE(server.listening());
        LoopbackHttpServer::Answer answer;
        answer.status = c.status;
        answer.headers = {{"Expires", "Tue, 01 Apr 2025 13:00:00 GMT"}, {"Set-Cookie", "id=1"}};
        // A redirect is handed back, not followed.
        if (c.status == 302)
            answer.headers.append(std::pair<QByteArray, QByteArray>("Location", "/elsewhere"));
        answer.body = c.status == 304 ? QByteArray() : QByteArray("answer");
        server.enqueue(answer);
        server.enqueue(answer);
        BoundedNetworkReader reader;
        const auto outcome = sendAndWait(reader, readerRequest(server, c.method), {c.sentBody, 100, std::nullopt});
        ASSERT_TRUE(outcome && outcome->has_value());
        EXPECT_EQ((*outcome)->status, c.status);
        EXPECT_EQ((*outcome)->header("expires"), QByteArray("Tue, 01 Apr 2025 13:00:00 GMT"));
        EXPECT_EQ((*outcome)->body, answer.body);
        ASSERT_EQ(server.requests().size(), 1);
        const auto& seen = server.requests().first();
        EXPECT_EQ(seen.method, c.method);
        EXPECT_EQ(seen.target, "/path?q=1");
        EXPECT_EQ(seen.header("user-agent"), QByteArray("Quillmoor/test"));
        EXPECT_EQ(seen.header("If-Modified-Since"), QByteArray("Tue, 01 Apr 2025 12:30:00 GMT"));
        EXPECT_EQ(seen.body, c.sentBody);

        // The cookie the first answer set is never sent back.
        const auto second = sendAndWait(reader, readerRequest(server, c.method), {c.sentBody, 100, std::nullopt});
        ASSERT_EQ(server.requests().size(), 2);
        EXPECT_FALSE(server.requests()[1].header("Cookie").has_value());
    }
}

TEST(BoundedNetworkReader, TakesABodyUpToTheCapAndRefusesOneByteMore) {
    struct Case {
        const char* name;
        qsizetype size;
        bool chunked;
        bool taken;
    };
    const Case cases[] = {
        {"declared, at the cap", 4096, false, true},
        {"declared, one over", 4097, false, false},
        {"chunked, at the cap", 4096, true, true},
        {"chunked, one over", 4097, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server;
        LoopbackHttpServer::Answer answer;
        answer.body = QByteArray(c.size, 'x');
        answer.chunked = c.chunked;
        server.enqueue(answer);
        BoundedNetworkReader reader;
        const auto outcome = sendAndWait(reader, readerRequest(server), {{}, 4096, std::nullopt});
        ASSERT_TRUE(outcome.has_value());
        if (c.taken) {
            ASSERT_TRUE(outcome->has_value());
            EXPECT_EQ((*outcome)->body.size(), c.size);
        } else {
            ASSERT_FALSE(outcome->has_value());
            EXPECT_EQ(outcome->error().kind, NetworkFailure::Kind::tooLarge);
            EXPECT_EQ(outcome->error().description, QStringLiteral("The answer was larger than the allowed size."));
        }
    }
}

TEST(BoundedNetworkReader, RefusesADeclaredLengthOverTheCapBeforeAnyBodyArrives) {
    // The server claims 10 MB and sends nothing of it: only the declared length can end
    // the call, long before the 60-second time-out.
    LoopbackHttpServer server;
    LoopbackHttpServer::Answer answer;
    answer.body = QByteArray();
    answer.declaredLength = 10'000'000;
    server.enqueue(answer);
    BoundedNetworkReader reader;
    const auto outcome = sendAndWait(reader, readerRequest(server), {{}, 4'194'304, 60'000});
    ASSERT_TRUE(outcome && !outcome->has_value());
    EXPECT_EQ(outcome->error().kind, NetworkFailure::Kind::tooLarge);
}

TEST(BoundedNetworkReader, ReportsAStalledCallAsTimedOutAndAClosedOneAsTransportFailure) {
    // A server each: on a busy machine the first call may time out before its request is
    // even sent, and the second must not meet the answer queued for the first.
    LoopbackHttpServer stalling;
    LoopbackHttpServer::Answer stall;
    stall.stall = true;
    stalling.fallback = stall;
    LoopbackHttpServer hangingUp;
    LoopbackHttpServer::Answer hangUp;
    hangUp.hangUp = true;
    // Qt sends a request again once when the connection closes under it.
    hangingUp.fallback = hangUp;
    BoundedNetworkReader reader;
    const auto timedOut = sendAndWait(reader, readerRequest(stalling), {{}, 100, 50});
    ASSERT_TRUE(timedOut && !timedOut->has_value());
    EXPECT_EQ(timedOut->error().kind, NetworkFailure::Kind::timedOut);
    EXPECT_EQ(timedOut->error().description, QStringLiteral("The request timed out."));
    const auto closed = sendAndWait(reader, readerRequest(hangingUp), {{}, 100, 60'000});
    ASSERT_TRUE(closed && !closed->has_value());
    EXPECT_EQ(closed->error().kind, NetworkFailure::Kind::transport);
    EXPECT_FALSE(closed->error().description.isEmpty());
}

TEST(BoundedNetworkReader, AnAnswerDrippingInUnderItsTimeOutEndsAtTheWholeCallDeadline) {
    LoopbackHttpServer server;
    LoopbackHttpServer::Answer drip;
    drip.declaredLength = 100;
    server.enqueue(drip);
    FakeTimers clock;
    BoundedNetworkReader reader(clock);
    std::optional<NetworkResult> outcome;
    auto call = reader.send(readerRequest(server), {{}, 1000, 2000}, [&](NetworkResult r) { outcome = std::move(r); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.lastConnection() != nullptr; }, 60'000));
    // One body byte every 1.5 s: Qt's own time-out, which restarts at each byte, never passes.
    for (int i = 0; i < 4 && !outcome; ++i) {
        server.lastConnection()->write("x");
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.lastConnection()->bytesToWrite() == 0; }, 60'000));
        QCoreApplication::processEvents();
        clock.advance(1.5);
    }
    ASSERT_TRUE(outcome) << "the call was still open after 6 s of a 2 s time-out";
    ASSERT_FALSE(outcome->has_value());
    EXPECT_EQ(outcome->error().kind, NetworkFailure::Kind::timedOut);
    EXPECT_LE(clock.now(), 3.0);
    EXPECT_EQ(clock.pending(), 0);
}

TEST(BoundedNetworkReader, ABodyCutShortAfterAGoodStatusIsAFailureNotAnAnswer) {
    struct Case {
        const char* name;
        bool closes;  // else the server keeps the connection open and sends nothing more
        NetworkFailure::Kind kind;
    };
    const Case cases[] = {
        {"closed after 10 of 100 bytes", true, NetworkFailure::Kind::transport},
        {"stalled after 10 of 100 bytes", false, NetworkFailure::Kind::timedOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server;
        LoopbackHttpServer::Answer cut;
        cut.body = "0123456789";
        cut.declaredLength = 100;
        cut.hangUpAfterBody = c.closes;
        server.enqueue(cut);
        // Qt sends a request again once when the connection closes under it.
        server.fallback = cut;
        // The time-out is a minute on the test's clock, so only the closed connection or the
        // test moving the clock ends the read.
        FakeTimers clock;
        BoundedNetworkReader reader(clock);
        std::optional<NetworkResult> outcome;
        auto call =
            reader.send(readerRequest(server), {{}, 4096, 60'000}, [&](NetworkResult r) { outcome = std::move(r); });
        if (!c.closes) {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return server.lastConnection() != nullptr && server.lastConnection()->bytesToWrite() == 0 &&
                             !server.requests().isEmpty(); },
                60'000));
            QCoreApplication::processEvents();
            EXPECT_FALSE(outcome.has_value()) << "ended before its time-out";
            clock.advance(60);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 60'000));
        ASSERT_FALSE(outcome->has_value()) << "taken as a whole answer: " << (*outcome)->body.constData();
        EXPECT_EQ(outcome->error().kind, c.kind);
        EXPECT_FALSE(outcome->error().description.isEmpty());
    }
}

TEST(BoundedNetworkReader, ADroppedCallNeverCompletes) {
    LoopbackHttpServer server;
    LoopbackHttpServer::Answer stall;
    stall.stall = true;
    server.enqueue(stall);
    LoopbackHttpServer::Answer answer;
    answer.body = "late";
    server.enqueue(answer);
    BoundedNetworkReader reader;
    bool completed = false;
    auto dropped = reader.send(readerRequest(server), {}, [&](NetworkResult) { completed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, 60'000));
    dropped.reset();
    // Aborting the first must not report it; a second call's answer shows the loop ran.
    const auto later = sendAndWait(reader, readerRequest(server), {});
    ASSERT_TRUE(later && later->has_value());
    QCoreApplication::processEvents();
    EXPECT_FALSE(completed);
}

// The app's callers drop the call in its completion. The reply lives on until Qt deletes it
// later; whatever it still sends then must reach nothing of the dropped call.
TEST(BoundedNetworkReader, ACallDroppedInItsCompletionHearsNothingMoreFromItsReply) {
    LoopbackHttpServer server;
    LoopbackHttpServer::Answer answer;
    answer.body = "whole";
    server.enqueue(answer);
    BoundedNetworkReader reader;
    int completions = 0;
    std::unique_ptr<NetworkCall> call;
    QPointer<QNetworkReply> reply;
    call = reader.send(readerRequest(server), {}, [&](NetworkResult) {
        ++completions;
        call.reset();
        ASSERT_TRUE(reply);
        Q_EMIT reply->metaDataChanged();
        Q_EMIT reply->readyRead();
        Q_EMIT reply->finished();
    });
    const auto replies = reader.findChildren<QNetworkReply*>();
    ASSERT_EQ(replies.size(), 1);
    reply = replies.first();
    ASSERT_TRUE(QTest::qWaitFor([&] { return completions > 0; }, 60'000));
    EXPECT_EQ(completions, 1);
}

}  // namespace
}  // namespace quillmoor
