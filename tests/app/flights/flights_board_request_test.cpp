/*
 * Drives single flight board requests through a BoundedNetworkReader against a loopback HTTP
 * server, and checks which answers become a board and which become an error. A test queues an
 * answer, calls fetch() and usually waits in settle() until the callback has stored the outcome.
 * The receipt time and the overall time limit follow the rig's fake clock, while the traffic
 * itself needs the real event loop.
 */
#include <gtest/gtest.h>

#include <QtTest/QTest>

#include "app/controllers/flights/flights_controller.h"
#include "flights_test_boards.h"
#include "support/fake_timers.h"
#include "support/loopback_http_server.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

using testing::LoopbackHttpServer;

constexpr double kBoardRequestNow = 1'750'000'000;
const FlightsPlace kBoardCentre = *FlightsPlace::make(53.35, -6.26, u"Centre"_s, 5);

// call is declared last and so destroyed first, while the outcome its callback writes, the timers
// and the reader still exist.
struct BoardRequestRig {
    LoopbackHttpServer server;
    BoundedNetworkReader reader;
    FakeTimers timers{kBoardRequestNow};
    std::optional<FlightsController::BoardOutcome> outcome;
    std::unique_ptr<NetworkCall> call;

    void fetch(FlightsBoardLimits limits = {}, std::optional<QUrl> host = std::nullopt) {
        ServiceEndpoints endpoints;
        endpoints.flightsBoard = host.value_or(server.origin());
        if (!limits.timers)
            limits.timers = &timers;
        limits.now = [this] { return timers.now(); };
        // The callback may run before fetchBoard returns, as it does without a host, so the
        // outcome is kept apart from call.
        call = FlightsController::fetchBoard(
            reader, endpoints, [this](FlightsController::BoardOutcome result) { outcome = std::move(result); },
            std::move(limits));
    }
    bool settle() {
        // Waits up to 60 seconds of real time and leaves the fake clock where it is.
        return QTest::qWaitFor([this] { return outcome.has_value(); }, 60'000);
    }
};

LoopbackHttpServer::Answer boardAnswer(QByteArray body, int status = 200) {
    LoopbackHttpServer::Answer answer;
    answer.status = status;
    answer.headers = {{"Content-Type", "application/json"}};
    answer.body = std::move(body);
    return answer;
}

// A live board padded with spaces to exactly `size` bytes.
QByteArray boardOfSize(qsizetype size) {
    // Spaces after the value are valid JSON, so only the length changes: a 1,000 byte board asked
    // for at 1,500 gets 500 spaces. size must not be below the board's own length, or nothing is
    // padded and the result is longer than asked.
    QByteArray body = testing::flightsBoardJson(kBoardRequestNow, kBoardCentre);
    body.append(QByteArray(size - body.size(), ' '));
    return body;
}

TEST(FlightsBoardRequest, GetsTheBoardPathAndDecodesItWithTheReceiptTime) {
    BoardRequestRig rig;
    rig.server.enqueue(boardAnswer(testing::flightsBoardJson(kBoardRequestNow, kBoardCentre, {{"abc123", 1}})));
    rig.fetch();
    ASSERT_TRUE(rig.settle());
    ASSERT_TRUE(rig.outcome->has_value()) << rig.outcome->error().toStdString();
    EXPECT_EQ((*rig.outcome)->receivedAt(), kBoardRequestNow);
    EXPECT_EQ((*rig.outcome)->observationCount(), 1);
    ASSERT_EQ(rig.server.requests().size(), 1);
    EXPECT_EQ(rig.server.requests()[0].method, "GET");
    EXPECT_EQ(rig.server.requests()[0].target, "/api/island/board");
}

TEST(FlightsBoardRequest, RefusesEveryAnswerButAWholeBoardWithStatus200UnderTheCap) {
    struct Case {
        const char* name;
        LoopbackHttpServer::Answer answer;
        bool decodes;
    };
    LoopbackHttpServer::Answer declaredOver = boardAnswer("{}");
    // The body is two bytes long; only the announced length breaks the cap.
    declaredOver.declaredLength = FlightsBoard::maximumBytes + 1;
    declaredOver.stall = false;
    // The cap is inclusive. The 201 and 301 answers carry a valid board, so their status alone
    // refuses them.
    const Case cases[] = {
        {"exactly the cap", boardAnswer(boardOfSize(FlightsBoard::maximumBytes)), true},
        {"one byte over the cap", boardAnswer(boardOfSize(FlightsBoard::maximumBytes + 1)), false},
        {"a declared length over the cap", declaredOver, false},
        {"status 201", boardAnswer(testing::flightsBoardJson(kBoardRequestNow, kBoardCentre), 201), false},
        {"a redirect", boardAnswer(testing::flightsBoardJson(kBoardRequestNow, kBoardCentre), 301), false},
        {"not JSON", boardAnswer("<html>"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoardRequestRig rig;
        rig.server.enqueue(c.answer);
        rig.fetch();
        ASSERT_TRUE(rig.settle());
        EXPECT_EQ(rig.outcome->has_value(), c.decodes);
    }
}

TEST(FlightsBoardRequest, WithoutABoardHostFailsAtOnceWithoutConnecting) {
    BoardRequestRig rig;
    rig.fetch({}, QUrl());
    // No settle() here: the outcome must be there when fetch() returns.
    ASSERT_TRUE(rig.outcome.has_value());
    EXPECT_FALSE(rig.outcome->has_value());
    EXPECT_EQ(rig.outcome->error(), u"This copy was built without a flight board host, so there is no board to fetch."_s);
    // Gives a connection, had one been opened, the chance to show up at the server.
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.server.requests().isEmpty());
}

TEST(FlightsBoardRequest, ASilentServerEndsAtTheIdleTimeOut) {
    BoardRequestRig rig;
    LoopbackHttpServer::Answer silent;
    silent.stall = true;
    rig.server.enqueue(silent);
    rig.server.fallback = silent;
    FlightsBoardLimits limits;
    limits.idleMilliseconds = 300;
    rig.fetch(limits);
    // Nothing advances the fake clock, so the 300 ms idle limit runs out in real time.
    ASSERT_TRUE(rig.settle());
    ASSERT_FALSE(rig.outcome->has_value());
    EXPECT_EQ(rig.outcome->error(), BoundedNetworkReader::timedOutDescription());
}

TEST(FlightsBoardRequest, AnyCallEndsAtTheOverallTimeOut) {
    BoardRequestRig rig;
    LoopbackHttpServer::Answer silent;
    silent.stall = true;
    rig.server.enqueue(silent);
    rig.fetch();
    // The request must reach the server before the clock moves, so that the limit ends a call in
    // flight.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.server.requests().isEmpty(); }, 60'000));
    // The overall limit is 20 seconds: still waiting at 19.9, ended at 20 by the timer itself,
    // without settle().
    rig.timers.advance(19.9);
    EXPECT_FALSE(rig.outcome.has_value());
    rig.timers.advance(0.1);
    ASSERT_TRUE(rig.outcome.has_value());
    EXPECT_EQ(rig.outcome->error(), BoundedNetworkReader::timedOutDescription());
}

}  // namespace
}  // namespace quillmoor
