/*
 * Checks how MixpanelSignals turns a JSON answer into a count of users and how it builds the
 * request. answer() assembles a response from dates, a series and optional extra text, and
 * reading() judges it against a current time passed in by the test, so no real clock is involved.
 * Failures come as one of two kinds, a SignalError or the JSON parser's own error, and the tests
 * pin down which kind each bad answer gives.
 */
#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include "core/foundation/json.h"
#include "core/signals/mixpanel_signals.h"
#include "core/foundation/iso_date.h"

namespace quillmoor {
namespace {

constexpr double kEnd = 1'743'501'600;  // 2025-04-01T10:00:00Z

// The pieces are joined as plain text, so a number such as 12.0 reaches the reader exactly as
// written. extra goes right after the opening brace and must end with its own comma.
QByteArray answer(const QString& from, const QString& to, const QByteArray& series = R"({"$all_events": {"all": 12}})",
                  const QByteArray& extra = {}) {
    return "{" + extra + R"("date_range": {"from_date": ")" + from.toUtf8() + R"(", "to_date": ")" + to.toUtf8() +
           R"("}, "series": )" + series + "}";
}

QString iso(double seconds) {
    return *isodate::formatUtc(seconds);
}

// The order of the tests matters: error() may be read only when there is no value, and std::get
// throws if the variant holds the other kind. A parser error therefore gives false, not an
// exception.
bool failsWith(const std::expected<MixpanelSignals::Reading, SignalFailure>& result, const SignalError& error) {
    return !result && std::holds_alternative<SignalError>(result.error()) && std::get<SignalError>(result.error()) == error;
}

// The current time is 120 seconds past the window, yet windowEnd must be kEnd: it comes from
// to_date, not from the clock.
TEST(MixpanelSignals, ReadsOneWholeWindowCount) {
    const auto reading = MixpanelSignals::reading(answer(iso(kEnd - 86400), iso(kEnd)), kEnd + 120);
    ASSERT_TRUE(reading.has_value());
    EXPECT_EQ(*reading, (MixpanelSignals::Reading{12, kEnd}));
    EXPECT_EQ(MixpanelSignals::uniqueUsers(answer(iso(kEnd - 86400), iso(kEnd)), kEnd), 12);

    // 12:00:00.250 at +02:00 is 10:00:00.250 UTC, so the window is still 86400 seconds long and
    // ends at kEnd + 0.25. Both the offset and the fraction have to survive.
    const auto fractions = MixpanelSignals::reading(
        answer(QStringLiteral("2025-03-31T10:00:00.250+00:00"), QStringLiteral("2025-04-01T12:00:00.250+02:00")), kEnd);
    ASSERT_TRUE(fractions.has_value());
    EXPECT_EQ(fractions->windowEnd, kEnd + 0.25);
}

// A window 120 seconds short of a day passes (86280), while 121 short (86279) or 121 over (86521)
// fails. Its end may lie 300 seconds from the current time either way, but not 301.
TEST(MixpanelSignals, WindowRules) {
    const auto W = SignalError::wrongWindow();
    EXPECT_TRUE(MixpanelSignals::reading(answer(iso(kEnd - 86280), iso(kEnd)), kEnd).has_value());
    EXPECT_TRUE(failsWith(MixpanelSignals::reading(answer(iso(kEnd - 86279), iso(kEnd)), kEnd), W));
    EXPECT_TRUE(failsWith(MixpanelSignals::reading(answer(iso(kEnd - 86521), iso(kEnd)), kEnd), W));
    EXPECT_TRUE(MixpanelSignals::reading(answer(iso(kEnd - 86400), iso(kEnd)), kEnd + 300).has_value());
    EXPECT_TRUE(MixpanelSignals::reading(answer(iso(kEnd - 86400), iso(kEnd)), kEnd - 300).has_value());
    EXPECT_TRUE(failsWith(MixpanelSignals::reading(answer(iso(kEnd - 86400), iso(kEnd)), kEnd + 301), W));
    EXPECT_TRUE(failsWith(MixpanelSignals::reading(answer(iso(kEnd - 86400), iso(kEnd)), kEnd - 301), W));
    // Dates without an offset are refused, as they do not fix a moment in time.
    EXPECT_TRUE(failsWith(
        MixpanelSignals::reading(answer(QStringLiteral("2025-03-31T10:00:00"), QStringLiteral("2025-04-01T10:00:00")), kEnd), W));
    // An "error" key refuses the answer even when its value is null and the rest is well formed.
    EXPECT_TRUE(failsWith(MixpanelSignals::reading(answer(iso(kEnd - 86400), iso(kEnd), R"({"m": {"all": 1}})", R"("error": null, )"), kEnd), W));
    // Valid JSON of the wrong shape is a window error, unlike text that does not parse.
    EXPECT_TRUE(failsWith(MixpanelSignals::reading("[1]", kEnd), W));
    EXPECT_TRUE(failsWith(MixpanelSignals::reading(R"({"series": {}})", kEnd), W));
}

TEST(MixpanelSignals, SeriesRules) {
    const auto H = SignalError::hourlyUniques();
    // The window is kept valid, so only the series can cause a failure.
    const auto read = [](const QByteArray& series) {
        return MixpanelSignals::reading(answer(iso(kEnd - 86400), iso(kEnd), series), kEnd);
    };
    EXPECT_EQ(read(R"({"m": {"all": 12.0}})")->users, 12);
    EXPECT_EQ(read(R"({"m": {"all": 0}})")->users, 0);
    // Hourly counts of 3 and 4 cannot be added up, since one user may be in both.
    // 9223372036854775808 is one more than a signed 64-bit integer holds.
    const QByteArray refused[] = {R"({"m": {"all": 12.5}})", R"({"m": {"all": -1}})", R"({"m": {"all": true}})",
                                  R"({"m": {"all": "12"}})", R"({"m": {"2025-04-01T09:00:00": 3, "2025-04-01T10:00:00": 4}})",
                                  R"({"m": {"all": 1}, "n": {"all": 1}})", R"({"m": {"hour": 1}})",
                                  R"({"m": {"all": 9223372036854775808}})", R"([])"};
    for (const QByteArray& series : refused)
        EXPECT_TRUE(failsWith(read(series), H)) << series.constData();
}

TEST(MixpanelSignals, NotJsonIsTheParsersError) {
    const auto result = MixpanelSignals::reading("{", kEnd);
    ASSERT_FALSE(result.has_value());
    ASSERT_TRUE(std::holds_alternative<json::DecodeError>(result.error()));
}

TEST(MixpanelSignals, RequestBody) {
    // 1 is the smallest project id accepted.
    EXPECT_EQ(MixpanelSignals::requestBody(0).error(), SignalError::invalidProject());
    EXPECT_EQ(MixpanelSignals::requestBody(-5).error(), SignalError::invalidProject());
    const auto body = MixpanelSignals::requestBody(1);
    ASSERT_TRUE(body.has_value());
    EXPECT_FALSE(body->contains('\n') || body->contains(": ") || body->contains(", "));
    // Missing keys read as empty objects, 0 or empty strings, so a malformed body fails the checks
    // below without crashing.
    const QJsonObject object = QJsonDocument::fromJson(*body).object();
    EXPECT_EQ(object.value(QLatin1StringView("project_id")).toInteger(), 1);
    EXPECT_EQ(object.value(QLatin1StringView("queryLimits")).toObject().value(QLatin1StringView("limit")).toInteger(), 1);
    const QJsonObject sections = object.value(QLatin1StringView("bookmark")).toObject().value(QLatin1StringView("sections")).toObject();
    const QJsonObject time = sections.value(QLatin1StringView("time")).toArray().at(0).toObject();
    EXPECT_EQ(time.value(QLatin1StringView("window")).toObject().value(QLatin1StringView("value")).toInteger(), 24);
    EXPECT_EQ(time.value(QLatin1StringView("dateRangeType")).toString(), QStringLiteral("in the last"));
    const QJsonObject show = sections.value(QLatin1StringView("show")).toArray().at(0).toObject();
    EXPECT_EQ(show.value(QLatin1StringView("behavior")).toObject().value(QLatin1StringView("name")).toString(),
              QStringLiteral("$all_events"));
    EXPECT_EQ(show.value(QLatin1StringView("measurement")).toObject().value(QLatin1StringView("math")).toString(),
              QStringLiteral("unique"));
    // keys() returns sorted names, so this list must stay alphabetical; an extra section fails
    // too.
    EXPECT_EQ(sections.keys(), (QStringList{QStringLiteral("filter"), QStringLiteral("group"), QStringLiteral("show"), QStringLiteral("time")}));
}

}  // namespace
}  // namespace quillmoor
