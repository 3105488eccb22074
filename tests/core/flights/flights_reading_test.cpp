/*
 * Checks how a flights reading ages and how it is stored. Retiming with current keeps a live
 * reading only up to its end of validity and filters out aircraft that are no longer fresh; a
 * reading with another status, or one past its end, loses its contents. The stored form fills in
 * missing optional fields but refuses the whole reading when one aircraft is incomplete.
 */
#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>

#include "core/flights/flights_reading.h"
#include "core/foundation/json.h"

namespace quillmoor {
namespace {

NearbyAircraft readingAircraft(const char* hex, double observedAt) {
    NearbyAircraft a;
    a.hex = QString::fromLatin1(hex);
    a.identity = a.hex.toUpper();
    a.distanceKm = 3.5;
    a.direction = QStringLiteral("north");
    a.observedAt = observedAt;
    return a;
}

TEST(NearbyAircraft, IsFreshFromTwoSecondsAheadToFortyFiveBehind) {
    // The moment is 100, so 55 is exactly 45 s behind and 102 exactly 2 s ahead. Both ends still
    // count as fresh.
    const struct {
        double observedAt;
        bool fresh;
    } cases[] = {{55, true}, {54.999, false}, {100, true}, {102, true}, {102.001, false}};
    for (const auto& c : cases)
        EXPECT_EQ(readingAircraft("a", c.observedAt).isFresh(100), c.fresh) << c.observedAt;
}

TEST(FlightsReading, RetimesToTheMoment) {
    FlightsReading live;
    live.status = FlightsReading::Status::live;
    live.validUntil = 100;
    live.partial = true;
    // At moment 100 the ages are 1, 60 and -1 s, so only bbbbbb is dropped and the other two keep
    // their order.
    live.aircraft = {readingAircraft("aaaaaa", 99), readingAircraft("bbbbbb", 40), readingAircraft("cccccc", 101)};

    // The end of validity is inclusive: 100 is still live, 101 is stale.
    const FlightsReading atEnd = live.current(100);
    EXPECT_EQ(atEnd.status, FlightsReading::Status::live);
    EXPECT_EQ(atEnd.validUntil, 100);
    EXPECT_TRUE(atEnd.partial);
    ASSERT_EQ(atEnd.aircraft.size(), 2);
    EXPECT_EQ(atEnd.aircraft[0].hex, QStringLiteral("aaaaaa"));
    EXPECT_EQ(atEnd.aircraft[1].hex, QStringLiteral("cccccc"));

    // A default reading is disabled, and retiming leaves that status alone instead of making it
    // stale.
    const FlightsReading stale = FlightsReading{}.current(0);
    EXPECT_EQ(stale.status, FlightsReading::Status::disabled);
    const FlightsReading late = live.current(101);
    // Expiry also drops aircraft that are fresh on their own, such as cccccc, observed at this
    // very moment.
    EXPECT_EQ(late, (FlightsReading{FlightsReading::Status::stale, std::nullopt, {}, false}));

    FlightsReading noValidity = live;
    noValidity.validUntil.reset();
    EXPECT_EQ(noValidity.current(50).status, FlightsReading::Status::stale);

    FlightsReading unavailable = live;
    unavailable.status = FlightsReading::Status::unavailable;
    EXPECT_EQ(unavailable.current(50), (FlightsReading{FlightsReading::Status::unavailable, std::nullopt, {}, false}));
}

TEST(FlightsReading, CodedFormReadsDefaultsAndFailsOnOneBadAircraft) {
    const auto minimal = json::decode<FlightsReading>(R"({"status": "live"})", json::KeyStyle::Exact);
    ASSERT_TRUE(minimal.has_value());
    EXPECT_EQ(*minimal, (FlightsReading{FlightsReading::Status::live, std::nullopt, {}, false}));

    EXPECT_FALSE(json::decode<FlightsReading>(R"({"status": "landed"})", json::KeyStyle::Exact));
    EXPECT_FALSE(json::decode<FlightsReading>(R"({"aircraft": []})", json::KeyStyle::Exact));
    // The aircraft lacks observedAt. It is not skipped; the whole reading fails.
    EXPECT_FALSE(json::decode<FlightsReading>(
        R"({"status": "live", "aircraft": [{"hex": "a", "identity": "A", "distanceKm": 1, "direction": "east"}]})",
        json::KeyStyle::Exact));

    const QJsonObject stale = FlightsReading{FlightsReading::Status::stale, std::nullopt, {}, false}.toJson().toObject();
    EXPECT_EQ(QJsonDocument(stale).toJson(QJsonDocument::Compact), QByteArray(R"({"aircraft":[],"partial":false,"status":"stale"})"));

    // The fractions .25 and .5 are exact in a double, so plain equality can be used after the
    // round trip.
    FlightsReading full{FlightsReading::Status::live, 1797240600.25, {readingAircraft("abc123", 1797240590.5)}, true};
    full.aircraft[0].type = QStringLiteral("A320");
    full.aircraft[0].altitudeFeet = 900;
    const auto again = json::Value(full.toJson(), json::KeyStyle::Exact).as<FlightsReading>();
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, full);
}

}  // namespace
}  // namespace quillmoor
