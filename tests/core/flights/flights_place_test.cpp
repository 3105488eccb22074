/*
 * Checks which places are valid, how aircraft reports turn into sentences, and which arriving
 * aircraft gets called out. Places meet the same radius limit and label cut whether they are made
 * directly or decoded from JSON. The callout tests feed one policy readings in time order: the
 * first live reading only seeds the set of aircraft already inside, later ones can offer an
 * aircraft missing from that set, and the caller then confirms with accepted, which feeds the
 * spacing and the memory of announced aircraft. Sentence tests depend on the process-wide default
 * locale, so they share a fixture that sets and restores it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QtCore/QLocale>

#include "core/flights/flights_callout_policy.h"
#include "core/flights/flights_place.h"
#include "core/flights/flights_reading.h"
#include "core/foundation/json.h"

namespace quillmoor {
namespace {

// Both ends of each range are accepted: latitude from -90 to 90, longitude from -180 to 180,
// radius from 1 to 10.
TEST(FlightsPlace, AcceptsBoundsAndRefusesTheRest) {
    EXPECT_TRUE(FlightsPlace::make(90, 180, QString(), 1).has_value());
    EXPECT_TRUE(FlightsPlace::make(-90, -180, QString(), 10).has_value());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each row spoils one value. The NaN rows matter because every ordered comparison with NaN is
    // false, so a check that only rejects values below or above a limit would let them through.
    const double bad[][3] = {{0, 0, 0.99}, {0, 0, 10.01}, {90.0001, 0, 5}, {0, 180.5, 5},
                             {nan, 0, 5},  {0, inf, 5},   {0, 0, nan}};
    for (const auto& b : bad)
        EXPECT_FALSE(FlightsPlace::make(b[0], b[1], QString(), b[2]).has_value()) << b[0] << " " << b[1] << " " << b[2];
    // The label has 102 characters; cutting it to 80 leaves only the x part. The next label shows
    // that the spaces around a short one are kept.
    const auto place = FlightsPlace::make(1, 2, QString(100, u'x') + QStringLiteral("  "), 3);
    EXPECT_EQ(place->label, QString(80, u'x'));
    EXPECT_EQ(FlightsPlace::make(1, 2, QStringLiteral(" a "), 3)->label, QStringLiteral(" a "));
}

TEST(FlightsPlace, StoredForm) {
    const auto place = json::decode<FlightsPlace>(R"({"latitude": 1, "longitude": 2, "label": "Home"})", json::KeyStyle::Exact);
    ASSERT_TRUE(place.has_value());
    // A stored place without a radius reads with 5.
    EXPECT_EQ(place->radiusKm, 5);
    const auto tooWide =
        json::decode<FlightsPlace>(R"({"latitude": 1, "longitude": 2, "label": "Home", "radiusKm": 12})", json::KeyStyle::Exact);
    ASSERT_FALSE(tooWide.has_value());
    // A radius of 12 is refused as corrupted data rather than pulled back to 10.
    EXPECT_EQ(tooWide.error().kind, json::DecodeError::Kind::dataCorrupted);
    EXPECT_EQ(tooWide.error().message, QStringLiteral("Invalid Flights place"));
    // Unlike the radius, longitude has no default, so leaving it out fails the decode.
    EXPECT_FALSE(json::decode<FlightsPlace>(R"({"latitude": 1, "label": "Home"})", json::KeyStyle::Exact).has_value());

    const QString longLabel = QString(90, u'y');
    const auto cut = json::decode<FlightsPlace>(
        json::toBytes(QJsonObject{{QStringLiteral("latitude"), 1}, {QStringLiteral("longitude"), 2}, {QStringLiteral("label"), longLabel}}),
        json::KeyStyle::Exact);
    EXPECT_EQ(cut->label.size(), 80);
    const auto back = json::decode<FlightsPlace>(json::toBytes(place->toJson()), json::KeyStyle::Exact);
    EXPECT_EQ(*back, *place);
    // The radius is written even though this place got it by default.
    EXPECT_EQ(place->toJson().toObject().keys().size(), 4);
}

// Altitude, type and route hint stay unset, so the summary falls back to "altitude unknown".
// Policy tests must pass an observedAt close to the reading's time, or the report is too old to
// count.
NearbyAircraft aircraft(const char* hex, double observedAt = 100) {
    NearbyAircraft a;
    a.hex = QString::fromLatin1(hex);
    a.identity = a.hex.toUpper();
    a.distanceKm = 2;
    a.direction = QStringLiteral("east");
    a.observedAt = observedAt;
    return a;
}

class FlightsTexts : public ::testing::Test {
protected:
    // m_saved is built with the fixture, before SetUp runs, so it holds the default locale from
    // before the test. Setting the locale in the fixture's constructor instead would still work
    // only after that member is initialized.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(m_saved); }
    QLocale m_saved;
};

TEST_F(FlightsTexts, SummarySentences) {
    NearbyAircraft full = aircraft("abc123");
    full.type = QStringLiteral("A320");
    // Distance is shown with at most one decimal, so 4.26 becomes 4.3.
    full.distanceKm = 4.26;
    full.direction = QStringLiteral("northwest");
    full.altitudeFeet = 900;
    EXPECT_EQ(full.summary(), QStringLiteral("ABC123, A320, 4.3 kilometers northwest, reported altitude 900 feet."));
    EXPECT_EQ(aircraft("abc123").summary(), QStringLiteral("ABC123, 2 kilometers east, altitude unknown."));

    NearbyAircraft one = aircraft("abc123");
    // Singular or plural follows the rounded number: 0.98 rounds to 1 and gives "kilometer", and
    // 1.2 feet rounds to 1 and gives "foot".
    one.distanceKm = 0.98;
    one.altitudeFeet = 1.2;
    one.routeHint = QStringLiteral("Oslo to Bergen");
    EXPECT_EQ(one.summary(),
              QStringLiteral("ABC123, 1 kilometer east, reported altitude 1 foot. Supplied route hint: Oslo to Bergen."));
    NearbyAircraft high = aircraft("abc123");
    high.altitudeFeet = 36000;
    // 2.04 rounds to 2.0 and loses its zero. The altitude of 36000 carries no grouping comma,
    // although US English would normally use one.
    high.distanceKm = 2.04;
    EXPECT_EQ(high.summary(), QStringLiteral("ABC123, 2 kilometers east, reported altitude 36000 feet."));

    // Only the decimal separator follows the locale; the words stay English.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(full.summary(), QStringLiteral("ABC123, A320, 4,3 kilometers northwest, reported altitude 900 feet."));
}

TEST_F(FlightsTexts, Answers) {
    using S = FlightsReading::Status;
    EXPECT_EQ((FlightsReading{S::disabled, {}, {}, false}).answer(), QStringLiteral("Flights is off."));
    EXPECT_EQ((FlightsReading{S::unconfigured, {}, {}, false}).answer(), QStringLiteral("Choose a Flights area in Settings."));
    EXPECT_EQ((FlightsReading{S::unavailable, {}, {}, false}).answer(),
              QStringLiteral("Vantorel does not currently have live coverage for this area."));
    EXPECT_EQ((FlightsReading{S::stale, {}, {}, false}).answer(),
              QStringLiteral("Vantorel\u2019s aircraft reports are unavailable or stale."));
    // The notice about partial data comes before the sentence for an empty list, so both are
    // heard.
    EXPECT_EQ((FlightsReading{S::live, 200, {}, true}).answer(),
              QStringLiteral("Some reports are unavailable. No fresh airborne reports within your nearby radius. "
                             "Coverage is not a guarantee of an empty sky."));
    // Of five aircraft the answer names the first three in list order and does not mention the
    // rest.
    const FlightsReading five{S::live, 200, {aircraft("aaaaa1"), aircraft("aaaaa2"), aircraft("aaaaa3"), aircraft("aaaaa4"), aircraft("aaaaa5")}, false};
    EXPECT_EQ(five.answer(), QStringLiteral("AAAAA1, 2 kilometers east, altitude unknown. AAAAA2, 2 kilometers east, altitude "
                                            "unknown. AAAAA3, 2 kilometers east, altitude unknown."));
}

TEST(NearbyAircraft, LinkNeedsAUsableWebHost) {
    // Default endpoints give no usable web host, so there is no link until flightsWeb is set.
    ServiceEndpoints endpoints;
    EXPECT_FALSE(aircraft("abc123").link(endpoints).has_value());
    endpoints.flightsWeb = *ServiceEndpoints::origin(QStringLiteral("https://flights.example"));
    EXPECT_EQ(aircraft("abc123").link(endpoints)->toString(), QStringLiteral("https://flights.example/?f=abc123&view=dub"));
    // The & and = inside the hex must be percent-encoded, otherwise they would end the f parameter
    // and start another one.
    EXPECT_EQ(aircraft("a&b=c").link(endpoints)->toString(), QStringLiteral("https://flights.example/?f=a%26b%3Dc&view=dub"));
}

TEST(FlightsReading, BareLiveReadingRetimesToStale) {
    const auto bare = json::decode<FlightsReading>(R"({"status": "live"})", json::KeyStyle::Exact);
    ASSERT_TRUE(bare.has_value());
    // Decoding accepts a live reading without an end of validity, but retiming treats the missing
    // end as already over, even at time 0.
    EXPECT_EQ(bare->current(0).status, FlightsReading::Status::stale);
    const QJsonObject stale = FlightsReading{FlightsReading::Status::stale, {}, {}, false}.toJson().toObject();
    // An unset validUntil is left out of the object. QJsonObject returns its keys sorted, hence
    // the alphabetical list.
    EXPECT_EQ(stale.keys(), (QStringList{QStringLiteral("aircraft"), QStringLiteral("partial"), QStringLiteral("status")}));
}

// --- callouts ---

FlightsReading live(QList<NearbyAircraft> aircraft, double validUntil = 1e12) {
    // The default end of validity lies far beyond the test times, so only each aircraft's
    // observedAt decides whether it is fresh.
    return FlightsReading{FlightsReading::Status::live, validUntil, std::move(aircraft), false};
}

TEST(FlightsCalloutPolicy, SeedsThenOffersRealArrivals) {
    FlightsCalloutPolicy policy;
    const QList<NearbyAircraft> three{aircraft("aaaaa1", 0), aircraft("aaaaa2", 0), aircraft("aaaaa3", 0)};
    // Seeding takes all three as already inside, which keeps a first reading from announcing
    // aircraft that were there all along.
    EXPECT_FALSE(policy.candidate(live(three), 0, false));
    EXPECT_FALSE(policy.candidate(live(three), 5, false));
    QList<NearbyAircraft> four = three;
    four.prepend(aircraft("aaaaa4", 10));
    const auto offered = policy.candidate(live(four), 10, false);
    ASSERT_TRUE(offered.has_value());
    EXPECT_EQ(offered->hex, QStringLiteral("aaaaa4"));
}

// Every step builds on the state left by the one before it, so the steps cannot be reordered or
// removed on their own.
TEST(FlightsCalloutPolicy, TheSequenceOfSpacingMemoryAndOutages) {
    FlightsCalloutPolicy policy;
    const double t = 1000;
    const auto at = [](const char* hex, double time) { return aircraft(hex, time); };

    EXPECT_FALSE(policy.candidate(live({}), t, false));  // seeds
    // Two arrive together: the nearer (first) is offered, the other is absorbed.
    auto first = policy.candidate(live({at("aaaaaa", t), at("bbbbbb", t)}), t, false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->hex, QStringLiteral("aaaaaa"));
    // Offering alone does not count as a callout; this call sets the start of the 30 s spacing and
    // the 600 s memory for aaaaaa to t.
    policy.accepted(*first, t);
    EXPECT_FALSE(policy.candidate(live({at("aaaaaa", t + 5), at("bbbbbb", t + 5)}), t + 5, false));

    // Within 30 s of a callout an arrival is absorbed; at 30 s one is offered.
    EXPECT_FALSE(policy.candidate(live({at("cccccc", t + 29)}), t + 29, false));
    EXPECT_FALSE(policy.candidate(live({at("cccccc", t + 30)}), t + 30, false));  // already inside
    auto fourth = policy.candidate(live({at("cccccc", t + 30), at("dddddd", t + 30)}), t + 30, false);
    ASSERT_TRUE(fourth);
    EXPECT_EQ(fourth->hex, QStringLiteral("dddddd"));

    // Suppressed: absorbed.
    EXPECT_FALSE(policy.candidate(live({at("eeeeee", t + 100)}), t + 100, true));
    // The suppressed reading already put eeeeee inside, so lifting the suppression does not bring
    // a late callout.
    EXPECT_FALSE(policy.candidate(live({at("eeeeee", t + 101)}), t + 101, false));

    // Announced aircraft that leaves and returns within 600 s is not offered again.
    EXPECT_FALSE(policy.candidate(live({}), t + 200, false));
    // The empty reading at t + 200 took aaaaaa out of the inside set, so this refusal comes from
    // the memory alone.
    EXPECT_FALSE(policy.candidate(live({at("aaaaaa", t + 599)}), t + 599, false));
    // Needed because the refused aircraft was absorbed as inside at t + 599; without this empty
    // reading it would not be an arrival at t + 600.
    EXPECT_FALSE(policy.candidate(live({}), t + 599.5, false));
    auto back = policy.candidate(live({at("aaaaaa", t + 600)}), t + 600, false);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->hex, QStringLiteral("aaaaaa"));

    // A stale reading in between: the next live one only seeds.
    EXPECT_FALSE(policy.candidate(FlightsReading{FlightsReading::Status::stale, {}, {}, false}, t + 700, false));
    EXPECT_FALSE(policy.seeded());
    EXPECT_FALSE(policy.candidate(live({at("ffffff", t + 701)}), t + 701, false));
    EXPECT_TRUE(policy.seeded());
}

TEST(FlightsCalloutPolicy, OldReportsAreNeitherArrivalsNorInside) {
    FlightsCalloutPolicy policy;
    EXPECT_FALSE(policy.candidate(live({}), 100, false));
    // The report is 100 - 54 = 46 s old, one second over the freshness limit.
    EXPECT_FALSE(policy.candidate(live({aircraft("aaaaaa", 54)}), 100, false));
    EXPECT_TRUE(policy.inside().isEmpty());
}

// Reset clears the seeding but keeps the last start and the announced aircraft, so it cannot be
// used to get around the spacing. At 20 only 19 s have passed since the callout at 1.
TEST(FlightsCalloutPolicy, ResetKeepsSpacingAndMemory) {
    FlightsCalloutPolicy policy;
    policy.candidate(live({}), 0, false);
    const auto first = policy.candidate(live({aircraft("aaaaaa", 1)}), 1, false);
    ASSERT_TRUE(first);
    policy.accepted(*first, 1);
    policy.reset();
    EXPECT_FALSE(policy.seeded());
    EXPECT_EQ(policy.lastStart(), 1);
    EXPECT_TRUE(policy.delivered().contains(QStringLiteral("aaaaaa")));
    policy.candidate(live({}), 10, false);
    EXPECT_FALSE(policy.candidate(live({aircraft("bbbbbb", 20)}), 20, false));  // within 30 s
}

TEST(FlightsCalloutPolicy, RemembersAtMost512) {
    FlightsCalloutPolicy policy;
    // Accepts 513 different aircraft, named 000000 to 000200 in hexadecimal, each a second later
    // than the last. One too many, so the oldest entry is dropped.
    for (int i = 0; i < 513; ++i)
        policy.accepted(aircraft(qPrintable(QStringLiteral("%1").arg(i, 6, 16, QLatin1Char('0'))), 0), 1000 + i);
    EXPECT_EQ(policy.delivered().size(), 512);
    EXPECT_FALSE(policy.delivered().contains(QStringLiteral("000000")));
    EXPECT_TRUE(policy.delivered().contains(QStringLiteral("000001")));
}

}  // namespace
}  // namespace quillmoor
