#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTextToSpeech/QTextToSpeech>

#include "app/controllers/today/day_plan_voices.h"
#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/flights_live_diagnostics.h"
#include "app/diagnostics/run_loop_runner.h"
#include "support/loopback_http_server.h"
#include "support/qstring_print.h"
#include "support/private_sound_server.h"

namespace flights_live_diagnostics_test {
namespace {

using namespace quillmoor;
using namespace std::chrono_literals;

namespace {

// A board generated now around 53.4, -7.9, with the given aircraft (hex, age in seconds)
// and status.
QByteArray board(const QList<std::pair<QString, double>>& aircraft, const QString& status = QStringLiteral("live"),
                 double generatedAgo = 0) {
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - generatedAgo;
    QJsonArray rows;
    for (const auto& [hex, age] : aircraft)
        rows.append(QJsonArray{hex, 53.41, -7.9, 0, age, QStringLiteral("RYR123"), QStringLiteral("B738"), 12000});
    const QJsonObject document{
        {QStringLiteral("ok"), true},
        {QStringLiteral("schemaVersion"), 1},
        {QStringLiteral("kind"), QStringLiteral("island-board")},
        {QStringLiteral("generatedAt"), now * 1000},
        {QStringLiteral("status"), status},
        {QStringLiteral("stale"), status != QStringLiteral("live")},
        {QStringLiteral("ageSec"), 3},
        {QStringLiteral("relayedAgeSec"), 3},
        {QStringLiteral("centre"), QJsonObject{{QStringLiteral("lat"), 53.4}, {QStringLiteral("lon"), -7.9}}},
        {QStringLiteral("radiusNm"), 150},
        {QStringLiteral("total"), aircraft.size()},
        {QStringLiteral("cols"), QJsonArray{QStringLiteral("hex"), QStringLiteral("lat"), QStringLiteral("lon"),
                                            QStringLiteral("gnd"), QStringLiteral("age"), QStringLiteral("cs"),
                                            QStringLiteral("typ"), QStringLiteral("alt")}},
        {QStringLiteral("rows"), rows},
    };
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

struct LiveOutcome {
    QString line;
    QString failure;
};

LiveOutcome runLive(quillmoor::testing::LoopbackHttpServer& server) {
    ServiceEndpoints endpoints;
    endpoints.flightsBoard = server.origin();
    LiveOutcome outcome;
    try {
        outcome.line = ModuleDiagnostics::runAsync([&] { return FlightsDiagnostics::checkLive(endpoints); }, 1min);
    } catch (const DiagnosticFailure& failure) {
        outcome.failure = failure.message();
    }
    return outcome;
}

quillmoor::testing::LoopbackHttpServer::Answer answer(QByteArray body, int status = 200) {
    return {status, {{"Content-Type", "application/json"}}, std::move(body), std::nullopt, false, false, false};
}

}  // namespace

TEST(FlightsLiveDiagnosticsTest, ReportsTheLiveReadingAtTheTestPointAsOneSortedLine) {
    quillmoor::testing::LoopbackHttpServer server;
    ASSERT_TRUE(server.listening());
    server.enqueue(answer(board({{QStringLiteral("abcdef"), 3}, {QStringLiteral("a1b2c3"), 5}})));
    const LiveOutcome outcome = runLive(server);
    ASSERT_TRUE(outcome.failure.isEmpty()) << outcome.failure.toStdString();
    EXPECT_TRUE(outcome.line.startsWith(QStringLiteral(R"({"count":2,"observedAt":[)"))) << outcome.line.toStdString();
    EXPECT_TRUE(outcome.line.endsWith(QStringLiteral(R"(],"partial":false,"status":"live"})")));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().target, QByteArray("/api/island/board"));

    server.enqueue(answer(board({})));
    EXPECT_EQ(runLive(server).line, QStringLiteral(R"({"count":0,"observedAt":[],"partial":false,"status":"live"})"));
}

TEST(FlightsLiveDiagnosticsTest, ABoardThatIsNotLiveOrFreshAndAFailedRequestFail) {
    const QString notLive = QStringLiteral("Live board smoke did not establish fresh coverage.");
    struct Case {
        const char* what;
        quillmoor::testing::LoopbackHttpServer::Answer reply;
        bool ownSentence;
    };
    const Case cases[] = {
        {"a cached board", answer(board({{QStringLiteral("abcdef"), 3}}, QStringLiteral("cached"))), true},
        {"an old board", answer(board({{QStringLiteral("abcdef"), 3}}, QStringLiteral("live"), 3600)), true},
        {"a server error", answer("{}", 503), false},
    };
    for (const Case& c : cases) {
        quillmoor::testing::LoopbackHttpServer server;
        server.enqueue(c.reply);
        const LiveOutcome outcome = runLive(server);
        EXPECT_TRUE(outcome.line.isEmpty()) << c.what;
        ASSERT_FALSE(outcome.failure.isEmpty()) << c.what;
        // A failed request keeps the request's own error.
        EXPECT_EQ(outcome.failure == notLive, c.ownSentence) << c.what << ": " << outcome.failure.toStdString();
    }
}

// A build without a board host fails the live check with a sentence saying so, before
// any request.
TEST(FlightsLiveDiagnosticsTest, ABuildWithoutABoardHostSaysSo) {
    QString failure;
    try {
        ModuleDiagnostics::runAsync([] { return FlightsDiagnostics::checkLive(ServiceEndpoints()); }, 1min);
    } catch (const DiagnosticFailure& caught) {
        failure = caught.message();
    }
    EXPECT_EQ(failure, QStringLiteral("This copy was built without a flight board host, so there is no board to fetch."));
}

// An engine in error (here one that does not exist) ends each text at once without
// speaking it: the check fails at once with the engine's own reason, not a time-out.
TEST(FlightsLiveDiagnosticsTest, AVoiceInErrorFailsTheCheckWithItsReason) {
    QString failure;
    try {
        ModuleDiagnostics::runAsync([] { return FlightsDiagnostics::checkSystemVoice(QStringLiteral("no-such-engine")); },
                                    1min);
    } catch (const DiagnosticFailure& caught) {
        failure = QString::fromUtf8(caught.what());
    }
    // Qt's engine says why: "Text to speech engine not initialized".
    const QString prefix = QStringLiteral("The system voice is in error: ");
    EXPECT_TRUE(failure.startsWith(prefix)) << failure.toStdString();
    EXPECT_GT(failure.size(), prefix.size() + 3) << failure.toStdString();
}

// The voice the app would speak with (speech-dispatcher; never flite, whose Qt plugin
// crashed on this very path: a text stopped and another one started) speaks a text to
// its end, and a stop releases the next text's completion. How fast is the machine's
// business, not this test's: a busy machine gets a minute to open the voice and one for
// the text.
TEST(FlightsLiveDiagnosticsTest, TheVoiceFinishesAndAStopReleasesTheNextCompletion) {
    const auto& sound = quillmoor::testing::sharedSoundServer();
    if (!sound.problem().empty())
        GTEST_SKIP() << "no sound server: " << sound.problem();
    const QStringList engines = QTextToSpeech::availableEngines();
    if (DayPlanVoices::preferredEngine(engines).isEmpty())
        GTEST_SKIP() << "no usable speech engine (install speech-dispatcher with a voice module, as "
                        "scripts/packages.sh does): "
                     << DayPlanVoices::unavailableReason(engines).toStdString();
    try {
        EXPECT_EQ(ModuleDiagnostics::runAsync(
                      [] { return FlightsDiagnostics::checkSystemVoice({}, 1min, 1min); }, 3min),
                  QStringLiteral("Local text-to-speech completion and cancellation passed. This does not establish "
                                 "audible output at the speakers."));
    } catch (const DiagnosticFailure& failure) {
        FAIL() << failure.what();
    }
}

// Only flite installed: the voice is not opened, and the check fails at once with the
// reason the settings show, instead of bringing the app down.
TEST(FlightsLiveDiagnosticsTest, FliteIsNeverOpenedAndItsReasonIsSaid) {
    QString failure;
    try {
        ModuleDiagnostics::runAsync([] { return FlightsDiagnostics::checkSystemVoice(QStringLiteral("flite")); }, 1min);
    } catch (const DiagnosticFailure& caught) {
        failure = QString::fromUtf8(caught.what());
    }
    EXPECT_EQ(failure, QStringLiteral("The system voice is in error: ") +
                           DayPlanVoices::unavailableReason({QStringLiteral("flite")}));
    EXPECT_TRUE(failure.contains(QStringLiteral("speech-dispatcher"))) << failure.toStdString();
}

}  // namespace
}  // namespace flights_live_diagnostics_test
