// Cost of one flight board at its limits: 1500 rows of every column, decoded and read
// for an area, as the Flights controller does at most every 20 s off the main thread.

#include <benchmark/benchmark.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include "core/flights/flights_board.h"
#include "core/foundation/json.h"

namespace {

// Seconds since 1970, fixed so that each run decodes the same board at the same age; the board's
// own "generatedAt" takes it times 1000, in milliseconds.
constexpr double kNow = 1'750'000'000;

// Builds the JSON body from the row number alone, so equal counts give equal bytes. Positions form
// a grid 100 steps of latitude high: row 1499 lands at latitude 99 * 0.0009 = 0.0891 and longitude
// 14 * 0.0009 = 0.0126.
QByteArray fullBoard(int rows) {
    QJsonArray list;
    for (int i = 0; i < rows; ++i) {
        // Values stand in the order of "cols" below, so a change to one list needs the same change
        // in the other. The hex stays unique per row: row 1499 gives "a005db".
        list.append(QJsonArray{QStringLiteral("%1").arg(0xa00000 + i, 6, 16), (i % 100) * 0.0009, (i / 100) * 0.0009,
                               i % 30, 0, 1000 + i, 250, QStringLiteral("A20N"), QStringLiteral("SAS%1").arg(i),
                               QStringLiteral("LN-%1").arg(i)});
    }
    const QJsonObject board{
        {QStringLiteral("ok"), true},
        {QStringLiteral("schemaVersion"), 1},
        {QStringLiteral("kind"), QStringLiteral("island-board")},
        {QStringLiteral("cols"), QJsonArray{QStringLiteral("hex"), QStringLiteral("lat"), QStringLiteral("lon"), QStringLiteral("age"),
                                            QStringLiteral("gnd"), QStringLiteral("alt"), QStringLiteral("gs"), QStringLiteral("typ"),
                                            QStringLiteral("cs"), QStringLiteral("reg")}},
        {QStringLiteral("rows"), list},
        {QStringLiteral("generatedAt"), kNow * 1000},
        {QStringLiteral("ageSec"), 1},
        {QStringLiteral("relayedAgeSec"), 1},
        {QStringLiteral("status"), QStringLiteral("live")},
        {QStringLiteral("stale"), false},
        {QStringLiteral("centre"), QJsonObject{{QStringLiteral("lat"), 0}, {QStringLiteral("lon"), 0}}},
        {QStringLiteral("radiusNm"), 100},
        {QStringLiteral("typeNames"), QJsonObject{{QStringLiteral("A20N"), QStringLiteral("Airbus A320neo")}}},
    };
    return quillmoor::json::toBytes(board);
}

void decodeAndRead(benchmark::State& state) {
    // Built before the loop, so the timing covers decoding and reading but not making the JSON.
    const QByteArray body = fullBoard(int(state.range(0)));
    const auto place = *quillmoor::FlightsPlace::make(0.04, 0.04, QStringLiteral("Here"), 10);
    for (auto _ : state) {
        auto board = quillmoor::FlightsBoard::decode(body, kNow);
        benchmark::DoNotOptimize(board->reading(place, kNow));
    }
    state.SetBytesProcessed(state.iterations() * body.size());
}

}  // namespace

// 100 rows fill one grid column and 1500 fill fifteen, so the two times show how cost grows with
// the rows.
BENCHMARK(decodeAndRead)->Arg(100)->Arg(1500)->Unit(benchmark::kMillisecond);
