/*
 * Checks how a board of aircraft in JSON is decoded and how a decoded board answers for one place
 * at one time. Most tests start from the valid document of board(), change one thing and send it
 * through decode(), which turns it into bytes first, so the size check and the parser take part.
 * Three outcomes are kept apart: a refused board, an accepted board marked partial because
 * something is missing from it, and a complete one. Readings then depend on the place, the clock
 * passed in and the ages in the document; no real clock is used.
 */
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include "core/flights/flights_board.h"
#include "core/foundation/json.h"

namespace quillmoor {
namespace {

// Seconds since the epoch, also used as the time of receipt. The document's generatedAt is in
// milliseconds, hence the factor of 1000 in board().
constexpr double kNow = 1'750'000'000;
// About 0.009 degrees of latitude per kilometre.
constexpr double kDegreesPerKm = 1 / 111.19492664455873;

// The cells follow the first five names in the cols list of board(), and the order must stay the
// same in both. The later columns are optional, so a row may stop here.
QJsonArray row(const char* hex, double latitude, double longitude, double ageSec = 1, double ground = 0) {
    return QJsonArray{QString::fromLatin1(hex), latitude, longitude, ageSec, ground};
}

// The centre is 0, 0 and the radius 50 nautical miles, or 92.6 km, which amply covers the 10 km
// around kPlace. The two ages differ, 1 and 2, so that tests can tell which one decides.
QJsonObject board(QJsonArray rows = {}) {
    return QJsonObject{
        {QStringLiteral("ok"), true},
        {QStringLiteral("schemaVersion"), 1},
        {QStringLiteral("kind"), QStringLiteral("island-board")},
        {QStringLiteral("cols"), QJsonArray{QStringLiteral("hex"), QStringLiteral("lat"), QStringLiteral("lon"),
                                            QStringLiteral("age"), QStringLiteral("gnd"), QStringLiteral("alt"),
                                            QStringLiteral("gs"), QStringLiteral("typ"), QStringLiteral("cs"),
                                            QStringLiteral("reg")}},
        {QStringLiteral("rows"), rows},
        {QStringLiteral("generatedAt"), kNow * 1000},
        {QStringLiteral("ageSec"), 1},
        {QStringLiteral("relayedAgeSec"), 2},
        {QStringLiteral("status"), QStringLiteral("live")},
        {QStringLiteral("stale"), false},
        {QStringLiteral("centre"), QJsonObject{{QStringLiteral("lat"), 0}, {QStringLiteral("lon"), 0}}},
        {QStringLiteral("radiusNm"), 50},
    };
}

std::expected<FlightsBoard, FlightsBoard::Failure> decode(const QJsonObject& object, double receivedAt = kNow) {
    return FlightsBoard::decode(json::toBytes(object), receivedAt);
}

// True for a broken board rule but not for bytes that fail to parse, which carry a
// json::DecodeError instead. The check on the result comes first because error() may not be called
// when there is a value.
bool refused(const std::expected<FlightsBoard, FlightsBoard::Failure>& result) {
    return !result && std::holds_alternative<FlightsBoard::Invalid>(result.error());
}

// Shares its centre with the board, so distances and directions in the rows can be read straight
// from their coordinates.
const FlightsPlace kPlace = *FlightsPlace::make(0, 0, QStringLiteral("Here"), 10);

TEST(FlightsBoard, SizeCapComesBeforeParsing) {
    QByteArray exact = json::toBytes(board());
    // Spaces after the document are legal JSON, so the padding changes the size and nothing else.
    // Exactly maximumBytes is accepted, and one byte more is refused.
    exact.append(QByteArray(FlightsBoard::maximumBytes - exact.size(), ' '));
    EXPECT_TRUE(FlightsBoard::decode(exact, kNow).has_value());
    exact.append(' ');
    EXPECT_TRUE(refused(FlightsBoard::decode(exact, kNow)));

    // Short enough to reach the parser, so the error is of the other kind.
    const auto notJson = FlightsBoard::decode("<html>", kNow);
    ASSERT_FALSE(notJson.has_value());
    ASSERT_TRUE(std::holds_alternative<json::DecodeError>(notJson.error()));
    EXPECT_EQ(std::get<json::DecodeError>(notJson.error()).kind, json::DecodeError::Kind::invalidJson);
}

TEST(FlightsBoard, TopLevelRules) {
    // Builds a fresh board with one key replaced, or removed when the value is undefined, so a
    // refusal can be traced to that key.
    const auto with = [](const char* key, QJsonValue value) {
        QJsonObject b = board();
        if (value.isUndefined())
            b.remove(QLatin1StringView(key));
        else
            b.insert(QLatin1StringView(key), value);
        return decode(b);
    };
    // JSON has a single number type, so 1.0 equals 1. A Boolean true is not taken for 1.
    EXPECT_TRUE(with("schemaVersion", 1.0).has_value());
    EXPECT_TRUE(refused(with("schemaVersion", 2)));
    EXPECT_TRUE(refused(with("schemaVersion", true)));
    EXPECT_TRUE(refused(with("ok", false)));
    EXPECT_TRUE(refused(with("stale", QJsonValue(QJsonValue::Undefined))));
    EXPECT_TRUE(refused(with("kind", QStringLiteral("board"))));
    EXPECT_TRUE(refused(with("status", QStringLiteral("down"))));
    EXPECT_TRUE(with("radiusNm", 500).has_value());
    // 500 × 1.852 = 926. The upper limit of 500 itself is allowed, while 0 is not.
    EXPECT_DOUBLE_EQ(with("radiusNm", 500)->radiusKm(), 926);
    EXPECT_TRUE(refused(with("radiusNm", 0)));
    EXPECT_TRUE(refused(with("radiusNm", 500.5)));
    EXPECT_TRUE(refused(with("generatedAt", 0)));
    EXPECT_TRUE(refused(with("ageSec", -1)));
    EXPECT_TRUE(refused(with("centre", QJsonObject{{QStringLiteral("lat"), 91}, {QStringLiteral("lon"), 0}})));

    QJsonArray many;
    for (int i = 0; i < 65; ++i)
        many.append(QStringLiteral("c%1").arg(i));
    EXPECT_TRUE(refused(with("cols", many)));
    // All five needed names are present here, so the repeated "hex" is the reason for the refusal.
    // The list after it has no repeats but lacks "gnd".
    EXPECT_TRUE(refused(with("cols", QJsonArray{QStringLiteral("hex"), QStringLiteral("hex"), QStringLiteral("lat"),
                                                QStringLiteral("lon"), QStringLiteral("age"), QStringLiteral("gnd")})));
    EXPECT_TRUE(refused(with("cols", QJsonArray{QStringLiteral("hex"), QStringLiteral("lat"), QStringLiteral("lon"),
                                                QStringLiteral("age")})));
    // Too many rows refuse the whole board, whereas a bad row in a board of allowed size is merely
    // left out, as the next test shows.
    QJsonArray rows;
    for (int i = 0; i < 1501; ++i)
        rows.append(QJsonArray());
    EXPECT_TRUE(refused(with("rows", rows)));
}

TEST(FlightsBoard, RowRulesMarkTheBoardPartial) {
    QJsonArray upper = row("ABC123", 0.01, 0.01);
    const auto accepted = decode(board({upper}));
    ASSERT_TRUE(accepted.has_value());
    EXPECT_FALSE(accepted->partial());
    ASSERT_EQ(accepted->observations().size(), 1);
    // The hex is stored in lower case, while the identity, for want of a "cs" cell, shows it in
    // capitals.
    EXPECT_EQ(accepted->observations()[0].hex, QStringLiteral("abc123"));
    EXPECT_EQ(accepted->observations()[0].identity, QStringLiteral("ABC123"));

    // Columns count from 0 in the order of cols, so 5 is "alt" and 6 is "gs". The row is filled up
    // with nulls first because replace() needs an index that exists.
    const auto withCell = [](int column, QJsonValue value) {
        QJsonArray r = row("abc123", 0.01, 0.01);
        while (r.size() <= column)
            r.append(QJsonValue::Null);
        r.replace(column, value);
        return r;
    };
    // In turn: a ground flag that is neither 0 nor 1, an altitude out of range, a negative speed,
    // a latitude given as text, a hex with a "g", and a negative age. Each drops its row and marks
    // the board partial, but the board is still accepted.
    const QJsonArray rejected[] = {withCell(4, 2), withCell(5, 65001), withCell(6, -1), withCell(1, QStringLiteral("0.01")),
                                   withCell(0, QStringLiteral("abc12g")), withCell(3, -1)};
    for (const QJsonArray& r : rejected) {
        const auto result = decode(board({r}));
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(result->partial()) << QString::fromUtf8(json::toBytes(QJsonObject{{QStringLiteral("r"), r}})).toStdString();
        EXPECT_EQ(result->observations().size(), 0);
    }
    // An altitude of the wrong type counts as not given and the row is kept, unlike a number out
    // of range, which costs the whole row.
    const auto textAltitude = decode(board({withCell(5, QStringLiteral("900"))}));
    ASSERT_TRUE(textAltitude.has_value());
    EXPECT_FALSE(textAltitude->partial());
    EXPECT_FALSE(textAltitude->observations()[0].altitude.has_value());
}

TEST(FlightsBoard, PartialFromTruncatedOrTotal) {
    QJsonObject truncated = board({row("aaaaaa", 0, 0)});
    truncated.insert(QStringLiteral("truncated"), true);
    EXPECT_TRUE(decode(truncated)->partial());
    QJsonObject total = board({row("aaaaaa", 0, 0)});
    // One row against a total of 2 means that one is missing. Given as text, the total is ignored,
    // even though "9" would also exceed the row count.
    total.insert(QStringLiteral("total"), 2);
    EXPECT_TRUE(decode(total)->partial());
    total.insert(QStringLiteral("total"), QStringLiteral("9"));
    EXPECT_FALSE(decode(total)->partial());
}

TEST(FlightsBoard, TextsTypesAndRoutes) {
    // The callsign is wrapped in spaces, a zero-width space, a bell and a line break. It has to be
    // cleaned before the lookup, because the key in routes is the bare "SAS12".
    QJsonObject b = board({QJsonArray{QStringLiteral("abc123"), 0.01, 0.01, 1, 0, 900, 200, QStringLiteral("A20N"),
                                      QStringLiteral(" \u200bSAS12\u0007\n "), QStringLiteral("LN-ABC")}});
    b.insert(QStringLiteral("typeNames"), QJsonObject{{QStringLiteral("A20N"), QStringLiteral("Airbus A320neo")}});
    b.insert(QStringLiteral("routes"),
             QJsonObject{{QStringLiteral("SAS12"), QJsonArray{QStringLiteral("OSL"), QStringLiteral("CPH"), QStringLiteral("X")}}});
    b.insert(QStringLiteral("airports"),
             QJsonObject{{QStringLiteral("OSL"), QJsonObject{{QStringLiteral("city"), QStringLiteral("Oslo")}}},
                         {QStringLiteral("CPH"), QJsonObject{{QStringLiteral("iata"), QStringLiteral("CPH")}}}});
    const auto result = decode(b);
    ASSERT_TRUE(result.has_value());
    const auto& o = result->observations()[0];
    EXPECT_EQ(o.identity, QStringLiteral("SAS12"));
    EXPECT_EQ(o.type, QStringLiteral("Airbus A320neo"));
    EXPECT_EQ(o.registration, QStringLiteral("LN-ABC"));
    // An airport shows its city if it has one, otherwise its code: "Oslo" for OSL, but "CPH" for
    // the entry without a city. The third code, "X", has no entry in airports and does not appear.
    EXPECT_EQ(o.routeHint, QStringLiteral("Oslo to CPH"));
    EXPECT_EQ(o.altitude, 900);
    EXPECT_EQ(o.observedAt, kNow - 1);
}

// The age decides, not the position: age 1 is a later report than age 5 and replaces it, while
// equal ages keep the row that came first. Dropping a duplicate loses no aircraft, so the board is
// not partial.
TEST(FlightsBoard, DuplicateHexKeepsTheLaterReportOrTheFirst) {
    QJsonArray first = row("aaaaaa", 0.01, 0, 5);
    QJsonArray same = row("aaaaaa", 0.02, 0, 5);
    QJsonArray later = row("aaaaaa", 0.03, 0, 1);
    const auto tie = decode(board({first, same}));
    EXPECT_FALSE(tie->partial());
    ASSERT_EQ(tie->observations().size(), 1);
    EXPECT_EQ(tie->observations()[0].latitude, 0.01);
    EXPECT_EQ(decode(board({first, later}))->observations()[0].latitude, 0.03);
}

TEST(FlightsBoard, CoverageTouchesFromInside) {
    QJsonObject b = board();
    b.insert(QStringLiteral("radiusNm"), 20 / 1.852);  // 20 km
    const auto decoded = decode(b);
    ASSERT_TRUE(decoded.has_value());
    // Place of radius 10 whose centre is 10 km from the board's centre.
    const double tenKm = 10 * kDegreesPerKm;
    EXPECT_NEAR(FlightsBoard::distanceKm(0, 0, tenKm, 0), 10, 1e-9);
    // A place is covered when its distance plus its own radius fits in the board's radius of 20
    // km. One metre nearer gives 9.999 + 10 = 19.999, which fits; one metre farther gives 20.001,
    // which does not.
    const FlightsPlace inside = *FlightsPlace::make(tenKm - 0.001 * kDegreesPerKm, 0, QString(), 10);
    const FlightsPlace outside = *FlightsPlace::make(tenKm + 0.001 * kDegreesPerKm, 0, QString(), 10);
    EXPECT_TRUE(decoded->covers(inside));
    EXPECT_FALSE(decoded->covers(outside));
    // The board is fresh at this moment, so the missing coverage alone makes the reading
    // unavailable.
    EXPECT_EQ(decoded->reading(outside, kNow).status, FlightsReading::Status::unavailable);
}

TEST(FlightsBoard, FreshnessDecidesLiveOrStale) {
    const auto status = [](const QJsonObject& b, double receivedAt, double now) {
        return decode(b, receivedAt)->reading(kPlace, now).status;
    };
    EXPECT_EQ(status(board(), kNow, kNow), FlightsReading::Status::live);
    // Past the 45 seconds that a board stays valid.
    EXPECT_EQ(status(board(), kNow, kNow + 46), FlightsReading::Status::stale);
    QJsonObject cached = board();
    cached.insert(QStringLiteral("status"), QStringLiteral("cached"));
    // A cached board is accepted but reads as stale even at the moment of receipt.
    EXPECT_EQ(status(cached, kNow, kNow), FlightsReading::Status::stale);
    QJsonObject old = board();
    old.insert(QStringLiteral("ageSec"), 36);
    // The age at receipt counts against the limit: 36 + 10 = 46 seconds, although the board was
    // generated just 10 seconds before.
    EXPECT_EQ(status(old, kNow, kNow + 10), FlightsReading::Status::stale);
    // Received "after" now: treated as just received.
    EXPECT_EQ(status(board(), kNow + 100, kNow), FlightsReading::Status::live);
}

TEST(FlightsBoard, ReadingListsTheNearestAirborneAircraft) {
    QJsonArray rows;
    // Forty aircraft due north, 0.2 km apart, from 0.2 to 8 km, so all lie within the 10 km of
    // kPlace and the limit on the list decides which are kept.
    for (int i = 0; i < 40; ++i)
        rows.append(row(qPrintable(QStringLiteral("%1").arg(0xa00000 + i, 6, 16)), (i + 1) * 0.2 * kDegreesPerKm, 0));
    // At 10 metres this would head the list if aircraft on the ground were not left out.
    rows.append(row("bbbbbb", 0, 0.01 * kDegreesPerKm, 1, 1));  // on the ground
    rows.append(row("cccccc", 0, 20 * kDegreesPerKm));          // outside the area
    // About 0.11 km away, so it too would come before a00000 if its age of 50 seconds did not rule
    // it out.
    rows.append(row("dddddd", 0.001, 0, 50));                     // report too old
    const auto decoded = decode(board(rows));
    ASSERT_TRUE(decoded.has_value());
    const FlightsReading reading = decoded->reading(kPlace, kNow);
    EXPECT_EQ(reading.status, FlightsReading::Status::live);
    EXPECT_TRUE(reading.partial);
    ASSERT_EQ(reading.aircraft.size(), 32);
    EXPECT_EQ(reading.aircraft.first().hex, QStringLiteral("a00000"));
    EXPECT_EQ(reading.aircraft.first().direction, QStringLiteral("north"));
    EXPECT_NEAR(reading.aircraft.first().distanceKm, 0.2, 1e-9);
    // The list stops at 32 entries, numbered from 0, and 31 is 1f in hexadecimal.
    EXPECT_EQ(reading.aircraft.last().hex, QStringLiteral("a0001f"));
    // The earlier of generation + 45 s and receipt + 45 s − max(age, relay age).
    EXPECT_EQ(reading.validUntil, kNow + 43);

    // Exactly on the radius is inside; the ground is left out without partial.
    const auto edge = decode(board({row("eeeeee", 0, 10 * kDegreesPerKm), row("bbbbbb", 0, 0, 1, 1)}));
    const FlightsReading edgeReading = edge->reading(kPlace, kNow);
    // A degree of longitude on the equator is as long as a degree of latitude, so kDegreesPerKm
    // places this aircraft exactly 10 km to the east.
    ASSERT_EQ(edgeReading.aircraft.size(), 1);
    EXPECT_EQ(edgeReading.aircraft[0].direction, QStringLiteral("east"));
    EXPECT_FALSE(edgeReading.partial);
}

TEST(FlightsBoard, CompassWords) {
    // Each word covers 45 degrees around its direction, and a border belongs to the next sector
    // clockwise: 22.5 is already northeast, and 337.5 already north. Bearings outside 0 to 360 are
    // wrapped first, so -45 is read as 315 and -720 as 0.
    const std::pair<double, const char*> cases[] = {{0, "north"},       {22.4999, "north"}, {22.5, "northeast"},
                                                    {90, "east"},       {180, "south"},     {-45, "northwest"},
                                                    {337.5, "north"},   {359.9, "north"},   {-720, "north"}};
    for (const auto& [bearing, word] : cases)
        EXPECT_EQ(FlightsBoard::compassWord(bearing), QString::fromLatin1(word)) << bearing;
}

}  // namespace
}  // namespace quillmoor
